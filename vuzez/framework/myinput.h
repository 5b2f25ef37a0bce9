// The one seam through which the framework reads the state of time, mouse
// and keyboard that a test must control: tick count, double-click time and
// size, asynchronous key state and cursor position. Tests install their own
// functions; null members fall back to the system's.
#pragma once

#include <windows.h>

struct TmyInputSeam {
  DWORD (*tickCount)();
  UINT (*doubleClickTime)();
  int (*systemMetrics)(int index);  // SM_CXDOUBLECLK and SM_CYDOUBLECLK
  SHORT (*asyncKeyState)(int key);
  BOOL (*cursorPos)(POINT* p);
};

// Null restores the system's functions. The seam is copied.
void SetInputSeam(const TmyInputSeam* seam);

DWORD InputTickCount();
UINT InputDoubleClickTime();
int InputSystemMetrics(int index);
SHORT InputAsyncKeyState(int key);
BOOL InputCursorPos(POINT* p);

// Bit 0 Alt, bit 1 Shift, bit 2 Ctrl, each set while the key is down.
int GetModifierKeys();
