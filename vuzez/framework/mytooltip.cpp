// The application's tool tip and hover monitor as the control tree reaches
// them. Neither exists before the hint window and the hover monitor are
// built, so the application reports none and the calls do nothing.
#include "mytooltip.h"

#include "myapplication.h"

TmyToolTip* TmyApplication::GetToolTip() { return static_cast<TmyToolTip*>(GetToolTipObject()); }

void TmyApplication::UntrackHover(TmyControl* control) {
  (void)control;  // no hover monitor yet: nothing is tracked
}

void TmyApplication::TrackHover(TmyControl* control) {
  (void)control;  // no hover monitor yet: nothing is tracked
}
