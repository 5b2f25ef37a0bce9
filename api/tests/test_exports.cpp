// The exported device functions as a host program reaches them: by plain
// name from HalvexAPI.dll, with integer handles and plain callbacks, on the
// simulated receiver.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "HalvexAPI.h"
#include "exportstest.h"

namespace {

using exportstest::Library;
using exportstest::TForwarder;

// One entry for each function the list macro names, holding its name and a call that takes just a
// handle. The invalid-handle test walks this table, so a function added to the list is covered
// there at once.
const TForwarder kForwarders[] = {HALVEX_DEVICE_FUNCTIONS(HALVEX_FORWARDER)};

// Keeps the handles a test has open and closes what is left afterwards. Tests compare exact handle
// numbers, so each one needs to start with no device open from the one before.
class Exports : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Library(), nullptr); }
  void TearDown() override {
    for (HalvexDeviceHandle h : open_) API(CloseDevice)(h);
  }
  // Without a serial this opens the simulated receiver. A failed open returns -1, which is not
  // recorded, so open_ holds real handles alone.
  HalvexDeviceHandle Open(const char* serial = nullptr) {
    HalvexDeviceHandle h = API(OpenDevice)(serial);
    if (h != -1) open_.push_back(h);
    return h;
  }
  void Close(HalvexDeviceHandle h) {
    EXPECT_TRUE(API(CloseDevice)(h));
    // Forgotten here, or TearDown would close the number again, by then free or given to another
    // open.
    std::erase(open_, h);
  }
  std::vector<HalvexDeviceHandle> open_;
};

TEST_F(Exports, EveryDeviceFunctionIsExportedByPlainName) {
  // The device interface has 107 slots; the nine names refused below have no export, which leaves
  // 98.
  EXPECT_EQ(sizeof kForwarders / sizeof kForwarders[0], 98u);
  for (const char* name : {"GetDeviceList", "OpenDevice", "CloseDevice", "SetCallbacks", "CreateInstance"})
    EXPECT_NE(GetProcAddress(Library(), name), nullptr) << name;
  for (const char* name : {"AddRef", "Release", "Open", "Close", "IsOpen", "SetCallback", "GetCallback",
                           "Reserved96", "Reserved97"})
    EXPECT_EQ(GetProcAddress(Library(), name), nullptr) << name;
}

TEST_F(Exports, DeviceListCountsAndRefusesANullBufferWithASize) {
  // A leftover error is planted first, so the 0 read afterwards shows that a successful call
  // clears it.
  SetLastError(1234);
  const uint32_t n = API(GetDeviceList)(nullptr, 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(n, 0u);  // no cards in this machine
  HalvexDeviceInfo one[2];
  EXPECT_EQ(API(GetDeviceList)(one, 300), 0u);
  SetLastError(0);
  // A size without a buffer is an error, told apart from an empty list by the return value:
  // 0xFFFFFFFF instead of 0.
  EXPECT_EQ(API(GetDeviceList)(nullptr, 287), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Exports, HandlesStartAt1024AndTheLowestFreeOneIsReused) {
  const HalvexDeviceHandle a = Open();
  ASSERT_EQ(a, 1024);
  EXPECT_EQ(GetLastError(), 0u);
  const HalvexDeviceHandle b = Open();
  ASSERT_EQ(b, 1025);
  // With 1024 closed and 1025 still open, the next open fills the gap instead of going on to 1026.
  Close(a);
  EXPECT_EQ(Open(), 1024);
  Close(1024);
  Close(1025);
  EXPECT_EQ(Open(), 1024);
}

TEST_F(Exports, The65thOpenFailsWith4AndAnUnknownSerialWith20KeepingTheCount) {
  // Takes 1024 to 1086, leaving one of the 64 places for the failing open to touch.
  for (int i = 0; i < 63; ++i) ASSERT_EQ(Open(), 1024 + i);
  EXPECT_EQ(Open("ZZ999999"), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_UNIT));
  EXPECT_EQ(Open(), 1024 + 63);  // the failed open left no reserved place behind
  // All 64 places are taken now, so this is the 65th open.
  EXPECT_EQ(Open(), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_OPEN_FILES));
  // Starts at a value that is not a power state, so a call that reports success without writing
  // the result is noticed.
  uint32_t power = 7;
  for (HalvexDeviceHandle h : open_) {
    ASSERT_TRUE(API(GetPower)(h, &power)) << h;
    EXPECT_EQ(power, 0u);
  }
}

TEST_F(Exports, HandlesThatAreNotOpenGive6InEveryFunction) {
  const HalvexDeviceHandle closed = Open();
  ASSERT_EQ(closed, 1024);
  const HalvexDeviceHandle live = Open();  // 1025 stays open: only the handle counts
  ASSERT_EQ(live, 1025);
  Close(closed);
  // Just below the first handle, just above the last (1024 + 64 = 1088), in range but closed, and
  // the value a failed open returns.
  for (HalvexDeviceHandle h : {0, 1023, 1088, closed, -1}) {
    for (const TForwarder& f : kForwarders) {
      SetLastError(0);
      EXPECT_FALSE(f.Call(h)) << f.Name << " " << h;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << f.Name << " " << h;
    }
    SetLastError(0);
    EXPECT_FALSE(API(SetCallbacks)(h, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(API(CloseDevice)(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(Exports, ForwardedOperationsKeepTheirResultAndLastError) {
  const HalvexDeviceHandle h = Open();
  ASSERT_NE(h, -1);
  SetLastError(1234);
  EXPECT_TRUE(API(SetPower)(h, 1));
  EXPECT_EQ(GetLastError(), 0u);
  uint32_t power = 0;
  EXPECT_TRUE(API(GetPower)(h, &power));
  EXPECT_EQ(power, 1u);
  // The receiver has three channels, 0 to 2, so 3 is the first one refused.
  EXPECT_FALSE(API(SetDemodulatorMode)(h, 3, 0));  // channel out of range
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HalvexDeviceInfo info = {};
  EXPECT_TRUE(API(GetDeviceInfo)(h, &info, sizeof info));
  EXPECT_EQ(info.DevicePath[0], 0);
  EXPECT_EQ(info.ChannelCount, 3u);
  // Wide arguments arrive whole: a double and a 16-bit value.
  EXPECT_TRUE(API(SetGain)(h, 1, 12.5));
  // 12.5 has an exact binary form, so the round trip can be compared for equality.
  double gain = 0;
  EXPECT_TRUE(API(GetGain)(h, 1, &gain));
  EXPECT_EQ(gain, 12.5);
  // The two bytes differ, so a value cut to one byte or with its bytes swapped would not match.
  EXPECT_TRUE(API(SetADCNoiseBlankerThreshold)(h, 0x1234));
  uint16_t threshold = 0;
  EXPECT_TRUE(API(GetADCNoiseBlankerThreshold)(h, &threshold));
  EXPECT_EQ(threshold, 0x1234);
}

// --- the callback adapter ------------------------------------------------------

// What one set of plain callbacks saw; the user value points at it.
struct TSeen {
  // Manual-reset events, one per callback, indexed 0 to 6 in the order of the members in
  // kCallbacks.
  HANDLE Event[7];
  std::atomic<uint32_t> Calls[7] = {};
  std::atomic<uint32_t> BadArgument{0};
  // Not atomic, yet read inside the callbacks, so it has to be set before a stream starts.
  uint32_t Expected = 0;  // samples per buffer of every stream
  TSeen() {
    for (HANDLE& e : Event) e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~TSeen() {
    for (HANDLE e : Event) CloseHandle(e);
  }
  // The event comes last: a test that wakes on it then finds the call and any bad argument already
  // counted.
  void Saw(int slot, bool good) {
    if (!good) ++BadArgument;
    ++Calls[slot];
    SetEvent(Event[slot]);
  }
  bool WaitFor(int slot) { return WaitForSingleObject(Event[slot], 20000) == WAIT_OBJECT_0; }
};
TSeen& Of(uintptr_t user) { return *reinterpret_cast<TSeen*>(user); }

// Any positive count will do here, since StartIF is not given the buffer size that Expected holds.
void HALVEXAPI_CALL OnIF(const int16_t* buffer, uint32_t count, uint16_t, uint32_t rate, uintptr_t user) {
  Of(user).Saw(0, buffer && count > 0 && rate == HALVEX_ADC_SAMPLING_RATE);
}
void HALVEXAPI_CALL OnDDC1(const void* buffer, uint32_t count, uint32_t bits, uintptr_t user) {
  Of(user).Saw(1, buffer && count == Of(user).Expected && bits == 32);
}
BOOL HALVEXAPI_CALL OnDDC1Playback(void*, uint32_t, uint32_t, uintptr_t user) {
  Of(user).Saw(2, true);
  return FALSE;
}
void HALVEXAPI_CALL OnDDC2(uint32_t channel, const float* buffer, uint32_t count, uintptr_t user) {
  Of(user).Saw(3, channel == 0 && buffer && count == Of(user).Expected);
}
void HALVEXAPI_CALL OnDDC2Pre(uint32_t channel, const float* buffer, uint32_t count, float peak, float rms,
                              uintptr_t user) {
  // The peak of a block cannot lie below its RMS value, and a NaN in either would fail these
  // comparisons too.
  Of(user).Saw(4, channel == 0 && buffer && count == Of(user).Expected && peak >= rms && rms >= 0);
}
void HALVEXAPI_CALL OnAudio(uint32_t channel, uint32_t type, const float* buffer, uint32_t count, uintptr_t user) {
  Of(user).Saw(5, channel == 0 && type <= 2 && buffer && count > 0);
}
BOOL HALVEXAPI_CALL OnAudioPlayback(uint32_t, float*, uint32_t, uintptr_t user) {
  Of(user).Saw(6, true);
  return FALSE;
}
// Filled by position, so the order must match the members of HalvexCallbacks as well as the slot
// numbers passed to Saw.
const HalvexCallbacks kCallbacks = {OnIF, OnDDC1, OnDDC1Playback, OnDDC2, OnDDC2Pre, OnAudio, OnAudioPlayback};

TEST_F(Exports, EachPlainCallbackGetsItsArgumentsAndTheUserValue) {
  const HalvexDeviceHandle h = Open();
  ASSERT_NE(h, -1);
  TSeen seen;
  seen.Expected = 512;
  ASSERT_TRUE(API(SetCallbacks)(h, &kCallbacks, reinterpret_cast<uintptr_t>(&seen)));
  ASSERT_TRUE(API(SetPower)(h, 1));
  ASSERT_TRUE(API(StartIF)(h, 50));
  ASSERT_TRUE(API(StartDDC1)(h, 512));
  ASSERT_TRUE(API(StartDDC2)(h, 0, 512));
  ASSERT_TRUE(API(StartAudio)(h, 0, 512));
  // Slots 2 and 6 are left out: they are pull functions for playback, and no playback is started
  // here.
  for (int slot : {0, 1, 3, 4, 5}) EXPECT_TRUE(seen.WaitFor(slot)) << slot;
  EXPECT_EQ(seen.BadArgument.load(), 0u);
  EXPECT_TRUE(API(StopAudio)(h, 0));
  EXPECT_TRUE(API(StopDDC1)(h));
  EXPECT_TRUE(API(StopIF)(h));
}

TEST_F(Exports, NullCallbacksSilenceTheOldFunctionsForGood) {
  const HalvexDeviceHandle h = Open();
  ASSERT_NE(h, -1);
  TSeen first, second;
  first.Expected = second.Expected = 256;
  ASSERT_TRUE(API(SetCallbacks)(h, &kCallbacks, reinterpret_cast<uintptr_t>(&first)));
  ASSERT_TRUE(API(SetPower)(h, 1));
  ASSERT_TRUE(API(StartDDC1)(h, 256));
  ASSERT_TRUE(first.WaitFor(1));
  ASSERT_TRUE(API(SetCallbacks)(h, nullptr, reinterpret_cast<uintptr_t>(&first)));
  // Read after SetCallbacks returned. From then on no call may reach the first set, so the number
  // must stay as it is.
  const uint32_t frozen = first.Calls[1];
  // Blocks go on arriving (seen through a second set installed later), and
  // none of them reaches the first set once SetCallbacks(NULL) returned.
  ASSERT_TRUE(API(SetCallbacks)(h, &kCallbacks, reinterpret_cast<uintptr_t>(&second)));
  for (int i = 0; i < 3; ++i) {
    // The event stays set once signalled, so it is cleared to make each round wait for a new
    // block.
    ResetEvent(second.Event[1]);
    ASSERT_TRUE(second.WaitFor(1));
  }
  EXPECT_EQ(first.Calls[1].load(), frozen);
  EXPECT_EQ(second.BadArgument.load(), 0u);
  EXPECT_TRUE(API(StopDDC1)(h));
}

TEST_F(Exports, CloseDeviceStopsARunningReceiverAndASecondCloseGets6) {
  const HalvexDeviceHandle h = Open();
  ASSERT_NE(h, -1);
  TSeen seen;
  seen.Expected = 256;
  ASSERT_TRUE(API(SetCallbacks)(h, &kCallbacks, reinterpret_cast<uintptr_t>(&seen)));
  ASSERT_TRUE(API(SetPower)(h, 1));
  ASSERT_TRUE(API(StartDDC1)(h, 256));
  ASSERT_TRUE(API(StartDDC2)(h, 0, 256));
  ASSERT_TRUE(API(StartAudio)(h, 0, 256));
  // Audio was started last, so its first block shows the streams running when the close comes.
  ASSERT_TRUE(seen.WaitFor(5));
  Close(h);
  // Taken after the close has returned; a callback still running would raise the sum before the
  // last check.
  const uint32_t after = seen.Calls[1] + seen.Calls[5];
  SetLastError(0);
  EXPECT_FALSE(API(CloseDevice)(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(seen.Calls[1] + seen.Calls[5], after);  // nothing runs any more
}

// Playback without a pull function: the adapter answers with one block of
// silence and the end, which the chain still plays.
struct TSilence {
  HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<uint32_t> Blocks{0}, NonZero{0};
  ~TSilence() { CloseHandle(Event); }
};
void HALVEXAPI_CALL SilentAudio(uint32_t, uint32_t type, const float* x, uint32_t n, uintptr_t user) {
  // The audio callback can come with several types for the same block. Counting type 0 alone makes
  // one block count once.
  if (type != 0) return;
  TSilence& s = *reinterpret_cast<TSilence*>(user);
  for (uint32_t i = 0; i < n; ++i)
    if (x[i] != 0) ++s.NonZero;
  ++s.Blocks;
  SetEvent(s.Event);
}
void HALVEXAPI_CALL SilentDDC1(const void* x, uint32_t n, uint32_t bits, uintptr_t user) {
  TSilence& s = *reinterpret_cast<TSilence*>(user);
  // The count is in pairs, so the buffer holds 2 * n values, read in the width that bits names.
  for (uint32_t i = 0; i < 2 * n; ++i)
    if (bits == 32 ? static_cast<const int32_t*>(x)[i] : static_cast<const int16_t*>(x)[i]) ++s.NonZero;
  ++s.Blocks;
  SetEvent(s.Event);
}

TEST_F(Exports, PlaybackWithoutAPullFunctionPlaysOneSilentBlockAndEnds) {
  const HalvexDeviceHandle h = Open();
  ASSERT_NE(h, -1);
  TSilence audio, ddc1;
  // Every other member stays null, the playback pull function included, and that is the case under
  // test.
  HalvexCallbacks only = {};
  only.AudioStreamCallback = SilentAudio;
  ASSERT_TRUE(API(SetCallbacks)(h, &only, reinterpret_cast<uintptr_t>(&audio)));
  ASSERT_TRUE(API(StartAudioPlayback)(h, 1, 64));
  ASSERT_EQ(WaitForSingleObject(audio.Event, 20000), WAIT_OBJECT_0);
  // Stopped before the counters are read, so a second block could not arrive after the check.
  ASSERT_TRUE(API(StopAudio)(h, 1));
  EXPECT_EQ(audio.Blocks.load(), 1u);
  EXPECT_EQ(audio.NonZero.load(), 0u);

  // Emptied again, so the audio function does not stay installed beside the DDC1 one.
  only = {};
  only.DDC1StreamCallback = SilentDDC1;
  ASSERT_TRUE(API(SetCallbacks)(h, &only, reinterpret_cast<uintptr_t>(&ddc1)));
  ASSERT_TRUE(API(SetPower)(h, 1));
  ASSERT_TRUE(API(StartDDC1Playback)(h, 64, 16));
  ASSERT_EQ(WaitForSingleObject(ddc1.Event, 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(API(StopDDC1)(h));
  EXPECT_EQ(ddc1.Blocks.load(), 1u);
  EXPECT_EQ(ddc1.NonZero.load(), 0u);
}

}  // namespace
