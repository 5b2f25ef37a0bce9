// TmyHoveringMonitor: a hidden window with one timer that turns a pointer
// resting on a control for the delay into one call of its DoOnHover.
#pragma once

#include "mycomponent.h"

class TmyHoveringMonitor : public TmyComponent {
public:
  explicit TmyHoveringMonitor(unsigned delayMs);
  ~TmyHoveringMonitor() override;

  // A new control starts a new watch; the watched one keeps its watch.
  void Watch(TmyControl* control);
  void Forget(TmyControl* control);
  TmyControl* GetWatched() const { return watched; }
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  enum : UINT { kTimer = 1 };

private:
  void Stop();

  TmyControl* watched;
  DWORD startTick;
  unsigned delay;
};
