// The exported device and set functions called from their own callbacks
// while other threads open, close and stop: no export waits for another
// thread while it holds a handle table's lock, and the two calls that would
// end or wait for the calling callback itself are refused with 170. Every
// wait here is bounded; a hang ends the program with a failure instead of
// holding up the run.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HalvexAPI.h"
#include "exportstest.h"

namespace {

using exportstest::Library;

// A wait that must end: on time-out the failure is printed and the process
// ends at once, since the hung threads would keep it from ever exiting.
void MustEnd(HANDLE h, DWORD ms, const char* what) {
  if (WaitForSingleObject(h, ms) == WAIT_OBJECT_0) return;
  fprintf(stderr, "[  FAILED  ] hung: %s\n", what);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
}

// --- calls from a device's own callback ------------------------------------------------

struct TInside {
  int32_t Handle = -1;  // a device's or a set's
  HANDLE Done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> Asked{false};
  BOOL Close = TRUE, Null = TRUE, Replace = TRUE, Power = FALSE;
  DWORD CloseError = 0, NullError = 0, ReplaceError = 0;
  ~TInside() { CloseHandle(Done); }
};
const HalvexCallbacks* gInsideCallbacks = nullptr;

// The first block asks for the close and the removal of the callbacks, with
// the family's two functions; false for every later block.
template <typename Close, typename Set>
bool AskOnce(TInside& t, Close close, Set setCallbacks, uintptr_t user) {
  if (t.Asked.exchange(true)) return false;
  t.Close = close(t.Handle);
  t.CloseError = GetLastError();
  t.Null = setCallbacks(t.Handle, nullptr, user);
  t.NullError = GetLastError();
  return true;
}

void AskFromInside(uintptr_t user) {
  TInside& t = *reinterpret_cast<TInside*>(user);
  if (!AskOnce(t, API(CloseDevice), API(SetCallbacks), user)) return;
  t.Replace = API(SetCallbacks)(t.Handle, gInsideCallbacks, user);
  t.ReplaceError = GetLastError();
  uint32_t power = 0;
  t.Power = API(GetPower)(t.Handle, &power);
  SetEvent(t.Done);
}
void HALVEXAPI_CALL InsideDDC1(const void*, uint32_t, uint32_t, uintptr_t user) { AskFromInside(user); }
void HALVEXAPI_CALL InsideAudio(uint32_t, uint32_t, const float*, uint32_t, uintptr_t user) { AskFromInside(user); }

struct TInsideCase {
  const char* Thread;
  HalvexCallbacks Callbacks;
  bool Audio;
};
const TInsideCase kInsideCases[] = {
    {"DDC1 stream", {nullptr, InsideDDC1, nullptr, nullptr, nullptr, nullptr, nullptr}, false},
    {"audio (processing thread)", {nullptr, nullptr, nullptr, nullptr, nullptr, InsideAudio, nullptr}, true},
};

TEST(ExportsFromCallbacks, CloseAndSetCallbacksOfTheCallingDeviceAreRefusedWith170) {
  ASSERT_NE(Library(), nullptr);
  for (const TInsideCase& c : kInsideCases) {
    TInside t;
    gInsideCallbacks = &c.Callbacks;
    t.Handle = API(OpenDevice)(nullptr);
    ASSERT_NE(t.Handle, -1);
    ASSERT_TRUE(API(SetCallbacks)(t.Handle, &c.Callbacks, reinterpret_cast<uintptr_t>(&t)));
    ASSERT_TRUE(API(SetPower)(t.Handle, 1));
    ASSERT_TRUE(API(StartDDC1)(t.Handle, 256));
    if (c.Audio) {
      ASSERT_TRUE(API(StartDDC2)(t.Handle, 0, 256));
      ASSERT_TRUE(API(StartAudio)(t.Handle, 0, 256));
    }
    MustEnd(t.Done, 30000, c.Thread);
    EXPECT_FALSE(t.Close) << c.Thread;
    EXPECT_EQ(t.CloseError, DWORD(ERROR_BUSY)) << c.Thread;
    EXPECT_FALSE(t.Null) << c.Thread;
    EXPECT_EQ(t.NullError, DWORD(ERROR_BUSY)) << c.Thread;
    EXPECT_FALSE(t.Replace) << c.Thread;
    EXPECT_EQ(t.ReplaceError, DWORD(ERROR_BUSY)) << c.Thread;
    EXPECT_TRUE(t.Power) << c.Thread;  // the device stayed open and usable
    // From outside, the same calls do what they always did.
    EXPECT_TRUE(API(SetCallbacks)(t.Handle, nullptr, 0));
    EXPECT_TRUE(API(CloseDevice)(t.Handle));
  }
}

// --- three threads: callbacks calling exports against open, close and stop -----------------

// One device of the stress: its callback calls exports on its own handle
// for every block, and counts the blocks.
struct TBusy {
  std::atomic<HalvexDeviceHandle> Handle{-1};
  std::atomic<uint32_t> Blocks{0};
  std::atomic<uint32_t> Refused{0};  // calls that met a closed handle (6)
  HANDLE Block = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ~TBusy() { CloseHandle(Block); }
};
void HALVEXAPI_CALL BusyDDC1(const void*, uint32_t, uint32_t, uintptr_t user) {
  TBusy& b = *reinterpret_cast<TBusy*>(user);
  const HalvexDeviceHandle h = b.Handle;
  // A run of calls, so that some of them meet a stop and an open or close
  // under way on the other threads.
  for (int k = 0; k < 20; ++k) {
    uint32_t value = 0;
    if (!API(GetDDC1Frequency)(h, &value) && GetLastError() == ERROR_INVALID_HANDLE) ++b.Refused;
    API(GetPower)(h, &value);
    SwitchToThread();
  }
  ++b.Blocks;
  SetEvent(b.Block);
}
const HalvexCallbacks kBusyCallbacks = {nullptr, BusyDDC1, nullptr, nullptr, nullptr, nullptr, nullptr};

// Thread 1 runs `rounds` of `round` (false: a failure); threads 2 and 3 run
// `churn` until it is done, so that a writer waits for the handle table now
// and then while a round's stop joins its stream. The failures counted, or
// the end of the process when the rounds do not end in time.
template <typename Round, typename Churn>
uint32_t ThreeThreads(int rounds, Round round, Churn churn, const char* what) {
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> failures{0};
  HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread streams([&] {
    for (int r = 0; r < rounds; ++r)
      if (!round(r)) ++failures;
    stop = true;
    SetEvent(finished);
  });
  auto others = [&] {
    while (!stop) churn();
  };
  std::thread other1(others), other2(others);
  MustEnd(finished, 120000, what);
  streams.join();
  other1.join();
  other2.join();
  CloseHandle(finished);
  return failures;
}

// A round runs a device's DDC1 stream and stops it while its callback calls
// exports; every fourth round closes the running device instead.
TEST(ExportsFromCallbacks, StopOpenAndCloseOnOtherThreadsNeverHangACallingCallback) {
  ASSERT_NE(Library(), nullptr);
  TBusy busy;
  std::atomic<uint32_t> opened{0};
  auto round = [&](int r) {
    const HalvexDeviceHandle h = API(OpenDevice)(nullptr);
    if (h == -1) return false;
    busy.Handle = h;
    bool ok = API(SetCallbacks)(h, &kBusyCallbacks, reinterpret_cast<uintptr_t>(&busy)) && API(SetPower)(h, 1) &&
              API(StartDDC1)(h, 64) && WaitForSingleObject(busy.Block, 20000) == WAIT_OBJECT_0;
    if (r % 4 != 3) ok = API(StopDDC1)(h) && ok;
    return API(CloseDevice)(h) && ok;
  };
  auto churn = [&] {
    const HalvexDeviceHandle h = API(OpenDevice)(nullptr);
    if (h == -1) return;
    ++opened;
    API(CloseDevice)(h);
  };
  EXPECT_EQ(ThreeThreads(60, round, churn, "stop, open and close against callbacks calling exports"), 0u);
  EXPECT_GT(opened.load(), 0u);
}

// The same against a coherent set: its DDC1 callback calls set exports
// while the set's stream stops and other sets open and close.
struct TBusySet {
  std::atomic<HalvexDeviceSetHandle> Handle{-1};
  HANDLE Block = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ~TBusySet() { CloseHandle(Block); }
};
void HALVEXAPI_CALL BusySetDDC1(uint32_t, const void* const*, uint32_t, uint32_t, uintptr_t user) {
  TBusySet& b = *reinterpret_cast<TBusySet*>(user);
  for (int k = 0; k < 40; ++k) {
    uint32_t count = 0;
    API(CohGetDeviceCount)(b.Handle, &count);
    SwitchToThread();
  }
  SetEvent(b.Block);
}
const HalvexCohCallbacks kBusySetCallbacks = {BusySetDDC1, nullptr, nullptr, nullptr, nullptr};

TEST(ExportsFromCallbacks, SetStopsOpensAndClosesNeverHangACallingSetCallback) {
  ASSERT_NE(Library(), nullptr);
  TBusySet busy;
  auto round = [&](int r) {
    const HalvexDeviceSetHandle h = API(CohOpenDeviceSet)(nullptr, 2);
    if (h == -1) return false;
    busy.Handle = h;
    bool ok = API(CohSetCallbacks)(h, &kBusySetCallbacks, reinterpret_cast<uintptr_t>(&busy)) &&
              API(CohSetPower)(h, 1) && API(CohStartDDC1)(h, 128) &&
              WaitForSingleObject(busy.Block, 20000) == WAIT_OBJECT_0;
    if (r % 4 != 3) ok = API(CohStopDDC1)(h) && ok;
    return API(CohCloseDeviceSet)(h) && ok;
  };
  auto churn = [] {
    const HalvexDeviceSetHandle h = API(CohOpenDeviceSet)(nullptr, 1);
    if (h != -1) API(CohCloseDeviceSet)(h);
  };
  EXPECT_EQ(ThreeThreads(150, round, churn, "set stop, open and close against set callbacks calling exports"), 0u);
}

// A set callback may not close its own set or replace its callbacks (the
// record of the device case, its handle a set's).
void HALVEXAPI_CALL SetInsideDDC1(uint32_t, const void* const*, uint32_t, uint32_t, uintptr_t user) {
  TInside& t = *reinterpret_cast<TInside*>(user);
  if (AskOnce(t, API(CohCloseDeviceSet), API(CohSetCallbacks), user)) SetEvent(t.Done);
}

TEST(ExportsFromCallbacks, CloseAndSetCallbacksOfTheCallingSetAreRefusedWith170) {
  ASSERT_NE(Library(), nullptr);
  TInside t;
  const HalvexCohCallbacks callbacks = {SetInsideDDC1, nullptr, nullptr, nullptr, nullptr};
  t.Handle = API(CohOpenDeviceSet)(nullptr, 2);
  ASSERT_NE(t.Handle, -1);
  ASSERT_TRUE(API(CohSetCallbacks)(t.Handle, &callbacks, reinterpret_cast<uintptr_t>(&t)));
  ASSERT_TRUE(API(CohSetPower)(t.Handle, 1));
  ASSERT_TRUE(API(CohStartDDC1)(t.Handle, 1024));
  MustEnd(t.Done, 30000, "set callback closing its own set");
  EXPECT_FALSE(t.Close);
  EXPECT_EQ(t.CloseError, DWORD(ERROR_BUSY));
  EXPECT_FALSE(t.Null);
  EXPECT_EQ(t.NullError, DWORD(ERROR_BUSY));
  EXPECT_TRUE(API(CohSetCallbacks)(t.Handle, nullptr, 0));
  EXPECT_TRUE(API(CohCloseDeviceSet)(t.Handle));
}

}  // namespace
