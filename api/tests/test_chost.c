/* A host program written in C: it includes the public header as C, finds the
   exported device functions by name and drives the simulated receiver through
   them, with plain callbacks and the user value. Exit status 0 on success. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "HalvexAPI.h"

/* One pointer per exported device function, typed from the header. */
#define HOST_POINTER(name, params, args) static BOOL(HALVEXAPI_CALL* p##name) params;
/* The header's list is expanded here to declare one static pointer per function and again in Load
   to fill it, so a function added to the list is declared and loaded with no edit in this program. */
HALVEX_DEVICE_FUNCTIONS(HOST_POINTER)
#undef HOST_POINTER
static HalvexDeviceHandle(HALVEXAPI_CALL* pOpenDevice)(const char* serialNumber);
static BOOL(HALVEXAPI_CALL* pCloseDevice)(HalvexDeviceHandle handle);
static BOOL(HALVEXAPI_CALL* pSetCallbacks)(HalvexDeviceHandle handle, const HalvexCallbacks* callbacks,
                                            uintptr_t user);
static uint32_t(HALVEXAPI_CALL* pGetDeviceList)(HalvexDeviceInfo* buffer, uint32_t bufferSize);

static int failures = 0;
/* Counts a failure and carries on, so one run can report several. The condition is evaluated once,
   and the last error is fetched before fprintf itself runs, so the message shows the code the
   failed call left. */
#define CHECK(e)                                                                           \
  do {                                                                                     \
    if (!(e)) {                                                                            \
      fprintf(stderr, "%s:%d: %s failed (last error %lu)\n", __FILE__, __LINE__, #e, \
              (unsigned long)GetLastError());                                              \
      ++failures;                                                                          \
    }                                                                                      \
  } while (0)

/* Shared between main and the callbacks, which get its address back through the user value. The
   counters are LONG because InterlockedIncrement needs that type. */
typedef struct {
  HANDLE audio;      /* set by the first audio block of channel 0 */
  LONG ddc1Blocks;
  LONG badArguments;
} HostState;

/* Checks against what main sets up: 1024 is the count given to pStartDDC1, and 32 bits is what
   pGetDDC1 must report for mode 0. A mismatch is only counted here; main judges it at the end. */
static void HALVEXAPI_CALL OnDDC1(const void* buffer, uint32_t count, uint32_t bitsPerSample, uintptr_t user) {
  HostState* s = (HostState*)user;
  if (!buffer || count != 1024 || bitsPerSample != 32) InterlockedIncrement(&s->badArguments);
  InterlockedIncrement(&s->ddc1Blocks);
}

/* The event is set even after a bad argument, so main goes on to report badArguments instead of
   sitting out its 20 second wait. */
static void HALVEXAPI_CALL OnAudio(uint32_t channel, uint32_t type, const float* buffer, uint32_t count,
                                   uintptr_t user) {
  HostState* s = (HostState*)user;
  (void)type;
  if (channel != 0 || !buffer || count == 0) InterlockedIncrement(&s->badArguments);
  SetEvent(s->audio);
}

/* Returns the number of exports not found, naming each on stderr. memcpy moves the address into a
   pointer of whatever type the header declares, so no cast per function is needed. */
static int Load(HMODULE m) {
  int missing = 0;
#define HOST_LOAD(name, params, args)                                   \
  {                                                                     \
    FARPROC f = GetProcAddress(m, #name);                               \
    memcpy(&p##name, &f, sizeof f);                                     \
  }                                                                     \
  if (!p##name) {                                                       \
    fprintf(stderr, "missing export %s\n", #name);                      \
    ++missing;                                                          \
  }
  HALVEX_DEVICE_FUNCTIONS(HOST_LOAD)
  HOST_LOAD(OpenDevice, , )
  HOST_LOAD(CloseDevice, , )
  HOST_LOAD(SetCallbacks, , )
  HOST_LOAD(GetDeviceList, , )
#undef HOST_LOAD
  return missing;
}

int main(void) {
  HMODULE m = LoadLibraryA("HalvexAPI.dll");
  HalvexCallbacks callbacks;
  HostState state;
  HalvexDeviceHandle h;
  uint32_t power = 0, mode = 0;
  int32_t frequency = 0;
  HalvexDDCInfo info;
  if (!m) {
    fprintf(stderr, "HalvexAPI.dll does not load (%lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  /* The pointers are called without a null check from here on, so a single missing export has to
     end the program. */
  if (Load(m)) return 1;

  CHECK(pGetDeviceList(NULL, 0) == 0);
  h = pOpenDevice(NULL);
  CHECK(h == 1024);

  /* Clearing comes first: it leaves the unused callbacks NULL, and done later it would wipe the
     event handle and the two function pointers set below. */
  memset(&callbacks, 0, sizeof callbacks);
  memset(&state, 0, sizeof state);
  /* Manual reset and initially unsignalled, so a block that arrives before main starts waiting is
     not lost. */
  state.audio = CreateEventA(NULL, TRUE, FALSE, NULL);
  callbacks.DDC1StreamCallback = OnDDC1;
  callbacks.AudioStreamCallback = OnAudio;
  CHECK(pSetCallbacks(h, &callbacks, (uintptr_t)&state));

  CHECK(pSetPower(h, 1));
  CHECK(pGetPower(h, &power) && power == 1);
  CHECK(pSetDDC1(h, 0));
  CHECK(pGetDDC1(h, &mode, &info) && mode == 0 && info.BitsPerSample == 32);
  CHECK(pSetDemodulatorMode(h, 0, DEMODULATOR_MODE_AM));
  CHECK(pGetDemodulatorMode(h, 0, &mode) && mode == DEMODULATOR_MODE_AM);
  CHECK(pSetDDC2Frequency(h, 0, -2500));
  CHECK(pGetDDC2Frequency(h, 0, &frequency) && frequency == -2500);
  CHECK(pSetAGCParams(h, 0, 0.002, 0.5, -15.0));
  /* The streams are started from DDC1 through DDC2 to audio and stopped in the reverse order. */
  CHECK(pStartDDC1(h, 1024));
  CHECK(pStartDDC2(h, 0, 512));
  CHECK(pStartAudio(h, 0, 512));
  CHECK(WaitForSingleObject(state.audio, 20000) == WAIT_OBJECT_0);
  CHECK(pStopAudio(h, 0));
  CHECK(pStopDDC2(h, 0));
  CHECK(pStopDDC1(h));
  CHECK(state.ddc1Blocks > 0);
  CHECK(state.badArguments == 0);

  /* A handle that is not open is refused with 6. */
  SetLastError(0);
  /* 1024 is the one handle opened in this program, so 1088 names no device. Clearing the last
     error first proves that the 6 comes from this call. */
  CHECK(!pSetPower(1088, 1) && GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(pCloseDevice(h));
  SetLastError(0);
  /* A second close of the same number must fail, which shows that the first one really gave up the
     handle. */
  CHECK(!pCloseDevice(h) && GetLastError() == ERROR_INVALID_HANDLE);

  CloseHandle(state.audio);
  printf("%d failure(s)\n", failures);
  return failures ? 1 : 0;
}
