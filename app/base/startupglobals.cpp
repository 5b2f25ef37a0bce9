// The globals start-up fills for the rest of the program (see
// startupglobals.h) and the performance counter they time with.
#include "startupglobals.h"

PVMQWAVE_CREATE_INSTANCE gVmqWaveCreateInstance = nullptr;
PHALVEX_CREATE_INSTANCE gHalvexCreateInstance = nullptr;
bool gNetServerMode = false;
bool gNetClientMode = false;
int32_t gDDCSplitFileSize = 0;
int32_t gAudioSplitFileSize = 0;
TmyPanel* gSplashPanel = nullptr;
double gSecondsPerCount = 0.0;
double gMillisecondsPerCount = 0.0;

void InitPreciseTime() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  gSecondsPerCount = 1.0 / static_cast<double>(frequency.QuadPart);
  gMillisecondsPerCount = gSecondsPerCount * 1000.0;
}

long double GetPreciseTimeMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<long double>(now.QuadPart) * gMillisecondsPerCount;
}

long double GetPreciseTimeSeconds() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<long double>(now.QuadPart) * gSecondsPerCount;
}
