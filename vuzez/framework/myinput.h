// The one seam through which the framework reads the state of time, mouse
// and keyboard that a test must control: tick count, double-click time and
// size, asynchronous key state, the cursor position (read and set) and the
// controls' timers. Tests install their own functions; null members fall back
// to the system's.
#pragma once

#include <windows.h>

class TmyControl;

struct TmyInputSeam {
  DWORD (*tickCount)();
  UINT (*doubleClickTime)();
  int (*systemMetrics)(int index);  // SM_CXDOUBLECLK and SM_CYDOUBLECLK
  SHORT (*asyncKeyState)(int key);
  BOOL (*cursorPos)(POINT* p);
  BOOL (*setCursorPos)(int x, int y) = nullptr;
  // Controls' timers (TmyControl::StartTimer and StopTimer): a test that
  // sets both hands out its own ids, starts no system timer and ticks the
  // control itself through DoOnTimer.
  int (*startTimer)(TmyControl* control, int milliseconds) = nullptr;
  void (*stopTimer)(TmyControl* control, int timerId) = nullptr;
  // The local date and time ("today" of the calendars).
  void (*localTime)(SYSTEMTIME* out) = nullptr;
};

// Null restores the system's functions. The seam is copied.
void SetInputSeam(const TmyInputSeam* seam);

DWORD InputTickCount();
void InputLocalTime(SYSTEMTIME* out);
UINT InputDoubleClickTime();
int InputSystemMetrics(int index);
SHORT InputAsyncKeyState(int key);
BOOL InputCursorPos(POINT* p);
// Moves the pointer (a test's seam sees where it was put).
BOOL InputSetCursorPos(int x, int y);

// Bit 0 Alt, bit 1 Shift, bit 2 Ctrl, each set while the key is down.
int GetModifierKeys();
