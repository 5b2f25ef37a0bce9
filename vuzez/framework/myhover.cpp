#include "myhover.h"

#include "myinput.h"

TmyHoveringMonitor::TmyHoveringMonitor(unsigned delayMs)
    : TmyComponent("myHoverMonitor", 0, 0, 0, 0, 0, 0, nullptr), watched(nullptr), startTick(0), delay(delayMs) {
  RegisterTypeId(this, 33, "HoverMonitor");
  handsOnClose = true;
}

TmyHoveringMonitor::~TmyHoveringMonitor() { KillTimer(kTimer); }

void TmyHoveringMonitor::Stop() {
  KillTimer(kTimer);
  watched = nullptr;
}

void TmyHoveringMonitor::Watch(TmyControl* control) {
  if (control == watched) return;
  if (watched) KillTimer(kTimer);
  watched = control;
  startTick = InputTickCount();
  SetTimer(kTimer, delay);
}

void TmyHoveringMonitor::Forget(TmyControl* control) {
  if (control == watched) Stop();
}

LRESULT TmyHoveringMonitor::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && watched && InputTickCount() - startTick > delay) {
    TmyControl* control = watched;
    POINT at;
    control->GetScreenPosition(&at, true);
    POINT cursor = {0, 0};
    InputCursorPos(&cursor);
    Stop();
    if (cursor.x >= at.x && cursor.x <= at.x + control->GetBoundsWidth() && cursor.y >= at.y &&
        cursor.y <= at.y + control->GetBoundsHeight())
      control->DoOnHover();
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}
