// The tool strips' slide (see sidestrip.h).
#include "sidestrip.h"

#include "mycontrol.h"

bool AnimateSidePanel(TmyControl* strip, bool open) {
  if (!strip) return true;
  const int width = strip->GetBoundsWidth();
  int next = width;
  // Opening from 14 goes 18, 19, 20; closing from 6 goes 2, 1, 0. The step that arrives still
  // returns false.
  if (open && width < kSideStripWidth)
    next = width < kSideStripWidth - 4 ? width + 4 : width + 1;
  else if (!open && width > 0)
    next = width > 4 ? width - 4 : width - 1;
  if (next == width) return true;
  strip->Resize(next, strip->GetBoundsHeight());
  return false;
}
