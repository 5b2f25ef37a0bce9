// Runs every message waiting for the test's thread, so windows created,
// moved or invalidated by a test have painted and answered before it reads
// their state back.
#pragma once

#include <windows.h>

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
