// The main window's time seams (see mainclock.h): the system's clock unless
// a test has put its own in place.
#include "mainclock.h"

#include "mydatetime.h"

namespace {

DWORD SystemTickCount() { return GetTickCount(); }
int64_t SystemNow(bool local) { return TmyDateTime::Now(local).GetValue(); }
// On failure it leaves both outputs untouched, so a caller may read them only after TRUE.
BOOL SystemProcessTimes(int64_t* kernel, int64_t* user) {
  FILETIME created, ended, k, u;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &k, &u)) return FALSE;
  *kernel = static_cast<int64_t>((static_cast<uint64_t>(k.dwHighDateTime) << 32) | k.dwLowDateTime);
  *user = static_cast<int64_t>((static_cast<uint64_t>(u.dwHighDateTime) << 32) | u.dwLowDateTime);
  return TRUE;
}

int64_t SystemMonotonic() {
  LARGE_INTEGER count, frequency;
  // Without a usable performance counter the tick count stands in: one millisecond is 10000 units
  // of 100 ns.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 || !QueryPerformanceCounter(&count))
    return static_cast<int64_t>(GetTickCount64()) * 10000;
  // Whole seconds and the rest apart, so that the product never overflows.
  const int64_t f = frequency.QuadPart, c = count.QuadPart;
  // With f = 3000000 and c = 7500000, the 2 whole seconds give 20000000 and the remaining 1500000
  // counts give 5000000, together 25000000 or 2.5 s.
  return c / f * 10000000 + c % f * 10000000 / f;
}

constexpr TK418ClockSeam kSystemClock{&SystemTickCount, &SystemNow, &SystemProcessTimes, &SystemMonotonic};

// The seam is a local static, so it is ready at the first call, even one from another file's
// static constructor.
TK418ClockSeam& Clock() {
  static TK418ClockSeam seam = kSystemClock;
  return seam;
}

}  // namespace

void SetMainClockSeam(const TK418ClockSeam* seam) {
  TK418ClockSeam next = seam ? *seam : kSystemClock;
  // Filling the gaps here lets the Main functions call through the pointers without a null check.
  if (!next.tickCount) next.tickCount = kSystemClock.tickCount;
  if (!next.now) next.now = kSystemClock.now;
  if (!next.processTimes) next.processTimes = kSystemClock.processTimes;
  if (!next.monotonic) next.monotonic = kSystemClock.monotonic;
  Clock() = next;
}
DWORD MainTickCount() { return Clock().tickCount(); }
int64_t MainNow(bool local) { return Clock().now(local); }
BOOL MainProcessTimes(int64_t* kernel, int64_t* user) { return Clock().processTimes(kernel, user); }
int64_t MainMonotonic() { return Clock().monotonic(); }
