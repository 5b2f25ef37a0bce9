// The application's one hover-hint window, as far as the control tree needs
// it: a control being destroyed switches the tip off when it is the tip's
// active control. The hint window itself comes with the menus and tips.
#pragma once

#include "myobject.h"

class TmyControl;

class TmyToolTip : public TmyObject {
public:
  TmyToolTip() : activeControl(nullptr), activeHint(0) {}

  TmyControl* GetActiveControl() const { return activeControl; }
  // Shows the hint of the given index for the control; 0 switches it off.
  void Activate(int hintIndex, TmyControl* control = nullptr) {
    activeHint = hintIndex;
    activeControl = hintIndex ? control : nullptr;
  }
  int GetActiveHint() const { return activeHint; }

private:
  TmyControl* activeControl;
  int activeHint;
};
