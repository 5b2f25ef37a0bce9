// The globals that start-up fills and the rest of the program reads: the
// libraries' entry points, the network modes, the split sizes, the splash
// window and the performance counter's scale.
#pragma once

#include <windows.h>

#include <cstdint>

#include "HalvexAPI.h"
#include "ruzodu.h"
#include "vmqwave.h"

class TmyPanel;

// --- globals that start-up fills --------------------------------------------
extern PVMQWAVE_CREATE_INSTANCE gVmqWaveCreateInstance;
extern PRUZODU_CREATE_INSTANCE gRuzOduCreateInstance;
extern PHALVEX_CREATE_INSTANCE gHalvexCreateInstance;
extern bool gNetServerMode;
extern bool gNetClientMode;
extern int32_t gDDCSplitFileSize;    // 0: not given
extern int32_t gAudioSplitFileSize;  // 0: not given
extern TmyPanel* gSplashPanel;
extern double gSecondsPerCount;
extern double gMillisecondsPerCount;

// Performance counter in milliseconds (or seconds) since an arbitrary origin.
long double GetPreciseTimeMs();
long double GetPreciseTimeSeconds();
// Reads the counter frequency into the two globals above.
void InitPreciseTime();
