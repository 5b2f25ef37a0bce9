// The main window's time seams: one clock for tick counts and wall time, a
// monotonic one, and one for the process's own kernel and user times. Tests
// replace them to drive the automatic attenuator and the processor-load
// figure.
#pragma once

#include <windows.h>

#include <cstdint>

struct TK418ClockSeam {
  DWORD (*tickCount)() = nullptr;
  // Wall time in 100 ns units since 1601 (local when local is set).
  int64_t (*now)(bool local) = nullptr;
  // Kernel and user time of this process in 100 ns units.
  BOOL (*processTimes)(int64_t* kernel, int64_t* user) = nullptr;
  // 100 ns units since a start of its own; never goes back, whatever
  // happens to the wall clock.
  int64_t (*monotonic)() = nullptr;
};

// Null restores the system's functions; the seam is copied, and each field
// left null stays the system's.
void SetMainClockSeam(const TK418ClockSeam* seam);
DWORD MainTickCount();
int64_t MainNow(bool local);
BOOL MainProcessTimes(int64_t* kernel, int64_t* user);
int64_t MainMonotonic();
