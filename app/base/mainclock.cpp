// The main window's time seams (see mainclock.h): the system's clock unless
// a test has put its own in place.
#include "mainclock.h"

#include "mydatetime.h"

namespace {

DWORD SystemTickCount() { return GetTickCount(); }
int64_t SystemNow(bool local) { return TmyDateTime::Now(local).GetValue(); }
BOOL SystemProcessTimes(int64_t* kernel, int64_t* user) {
  FILETIME created, ended, k, u;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &k, &u)) return FALSE;
  *kernel = static_cast<int64_t>((static_cast<uint64_t>(k.dwHighDateTime) << 32) | k.dwLowDateTime);
  *user = static_cast<int64_t>((static_cast<uint64_t>(u.dwHighDateTime) << 32) | u.dwLowDateTime);
  return TRUE;
}

TK418ClockSeam& Clock() {
  static TK418ClockSeam seam{&SystemTickCount, &SystemNow, &SystemProcessTimes};
  return seam;
}

}  // namespace

void SetMainClockSeam(const TK418ClockSeam* seam) {
  Clock() = seam ? *seam : TK418ClockSeam{&SystemTickCount, &SystemNow, &SystemProcessTimes};
}
DWORD MainTickCount() { return Clock().tickCount(); }
int64_t MainNow(bool local) { return Clock().now(local); }
BOOL MainProcessTimes(int64_t* kernel, int64_t* user) { return Clock().processTimes(kernel, user); }
