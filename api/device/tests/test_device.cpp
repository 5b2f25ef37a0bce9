// TDevice: construction that runs out of memory, the prologue, open/close
// of the simulated receiver, the last release, front-end clamping, DDC1
// type, block length and phase rules, and the DDC1 intake.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <new>
#include <vector>

#include "apicore.h"
#include "device.h"
#include "devicekernels.h"
#include "fir_f32_2ch.h"
#include "oscillator.h"

using namespace halvex;

// Every allocation of this test program goes through here, so a test can
// count live blocks and make the k-th allocation from now on fail.
namespace {
// Read only as a difference between two moments, since the test runner's own blocks are in it too.
std::atomic<long> gLiveBlocks{0};
// The number of allocations still let through before one fails. With 2, two succeed, the third
// throws and the value ends at -1, so exactly one allocation fails each time it is set.
std::atomic<long> gFailCountdown{-1};  // -1: never fail
// Shared by the plain and the aligned operator new. An align of 0 selects malloc, any other value
// _aligned_malloc, and the matching operator delete has to use the same family.
void* CountedAllocation(size_t size, size_t align) {
  long k = gFailCountdown.load();
  // A failed exchange reloads k, so the test for k >= 0 is made again on the fresh value. After a
  // successful one k still holds the value from before the decrement, which is what the check
  // below needs.
  while (k >= 0 && !gFailCountdown.compare_exchange_weak(k, k - 1)) {
  }
  // The countdown is already back at -1 here, so allocations made while the exception unwinds are
  // not failed as well.
  if (k == 0) throw std::bad_alloc();
  // A size of 0 asks for one byte, because malloc(0) may return null and that would look like
  // exhausted memory.
  void* p = align ? _aligned_malloc(size ? size : 1, align) : malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++gLiveBlocks;
  return p;
}
}  // namespace

// The default array and nothrow forms of operator new call these two, so they are counted as well
// without being replaced here.
void* operator new(size_t size) { return CountedAllocation(size, 0); }
void* operator new(size_t size, std::align_val_t a) { return CountedAllocation(size, static_cast<size_t>(a)); }
void operator delete(void* p) noexcept {
  if (!p) return;
  --gLiveBlocks;
  free(p);
}
// Memory from _aligned_malloc cannot go to free, so the aligned form needs its own release. Null
// is skipped before the count changes, as deleting null frees nothing.
void operator delete(void* p, std::align_val_t) noexcept {
  if (!p) return;
  --gLiveBlocks;
  _aligned_free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, size_t, std::align_val_t a) noexcept { operator delete(p, a); }

namespace {

// A clock that never advances: the simulated streams then produce nothing,
// so a test can feed the intake by hand.
class StillClock : public IApiClock {
 public:
  // With a constant count the time elapsed between two calls is zero, whatever the frequency
  // below.
  int64_t Now() override { return 1000; }
  int64_t Frequency() override { return 1000000; }
  // The requested timeout is ignored in favour of 1 ms: a thread waiting here still notices its
  // event at once, and otherwise gets a timeout quickly instead of sleeping for its full interval.
  DWORD WaitFor(HANDLE event, DWORD) override { return WaitForSingleObject(event, 1); }
};

// Owns the one reference a new device starts with and gives it back at the end of the scope. A
// copy would release that same reference twice, so keep it as a single local or fixture member.
struct DeviceRef {
  DeviceRef() : d(new TDevice()) {}
  ~DeviceRef() { d->Release(); }
  TDevice* operator->() { return d; }
  TDevice* d;
};

// The handle value the system gives out next: handles are handed out from
// the lowest free slot, so any handle left open moves it.
uintptr_t NextHandleValue() {
  // The event is closed at once, so the probe leaves the table as it found it and the returned
  // value serves only as a number to compare.
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(h);
  return reinterpret_cast<uintptr_t>(h);
}

// Building a device makes its locks and three channels; whichever
// allocation fails, CreateInstance can only report 14, so nothing made
// before it may stay behind (memory blocks or handles).
TEST(DeviceConstruction, AFailedAllocationLeavesNothingBehind) {
  // First-use state of the run-time (a device, a thrown exception) stays
  // out of the count.
  (new TDevice())->Release();
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  int failures = 0;
  // Round k lets k allocations pass and fails the next one, so round 0 fails the device's own
  // block and later rounds fail deeper inside the constructor. The loop ends in the first round
  // that needs no more than k allocations.
  for (long k = 0;; ++k) {
    // Both readings are taken before the countdown is armed, so they describe the state the failed
    // construction has to return to.
    const long blocks = gLiveBlocks.load();
    const uintptr_t handle = NextHandleValue();
    TDevice* d = nullptr;
    // Armed directly before the constructor and disarmed directly after it, so that no allocation
    // of the test framework is made to fail.
    gFailCountdown = k;
    try {
      d = new TDevice();
    } catch (const std::bad_alloc&) {
    }
    // Needed after a success too: if a device takes N allocations, round k = N leaves the
    // countdown at 0 and the very next allocation in the program would throw.
    gFailCountdown = -1;
    if (d) {  // k passed the last allocation: a whole device
      EXPECT_EQ(d->Release(), 0u);
      break;
    }
    ++failures;
    EXPECT_EQ(gLiveBlocks.load(), blocks) << "allocation " << k;
    EXPECT_EQ(NextHandleValue(), handle) << "allocation " << k;
  }
  // The device itself, then at least one allocation per channel.
  EXPECT_GE(failures, 1 + int(HALVEX_CHANNEL_COUNT));
}

// The arguments are zeros and null pointers on purpose. Getting 6 rather than an argument error
// shows that the check for an open device comes before the arguments are looked at. The slot
// number only labels a failure message.
TEST(DeviceClosed, EveryOperationButTheSevenExemptFailsWithInvalidHandle) {
  DeviceRef dev;
  struct Call {
    int slot;
    std::function<BOOL(IHalvexDevice*)> run;
  };
  const Call calls[] = {
      {5, [](IHalvexDevice* d) { return d->IsDeviceConnected(); }},
      {8, [](IHalvexDevice* d) { return d->GetDeviceInfo(nullptr, 0); }},
      {9, [](IHalvexDevice* d) { return d->SetPower(0); }},
      {10, [](IHalvexDevice* d) { return d->GetPower(nullptr); }},
      {11, [](IHalvexDevice* d) { return d->SetExternalReference(0); }},
      {12, [](IHalvexDevice* d) { return d->GetExternalReference(nullptr); }},
      {13, [](IHalvexDevice* d) { return d->SetAttenuator(0); }},
      {14, [](IHalvexDevice* d) { return d->GetAttenuator(nullptr); }},
      {15, [](IHalvexDevice* d) { return d->SetPreselectors(0, 0); }},
      {16, [](IHalvexDevice* d) { return d->GetPreselectors(nullptr, nullptr); }},
      {17, [](IHalvexDevice* d) { return d->SetPreamp(0); }},
      {18, [](IHalvexDevice* d) { return d->GetPreamp(nullptr); }},
      {19, [](IHalvexDevice* d) { return d->SetInverted(0); }},
      {20, [](IHalvexDevice* d) { return d->GetInverted(nullptr); }},
      {21, [](IHalvexDevice* d) { return d->SetADCNoiseBlanker(0); }},
      {22, [](IHalvexDevice* d) { return d->GetADCNoiseBlanker(nullptr); }},
      {23, [](IHalvexDevice* d) { return d->SetADCNoiseBlankerThreshold(0); }},
      {24, [](IHalvexDevice* d) { return d->GetADCNoiseBlankerThreshold(nullptr); }},
      {25, [](IHalvexDevice* d) { return d->StartIF(0); }},
      {26, [](IHalvexDevice* d) { return d->StopIF(); }},
      {27, [](IHalvexDevice* d) { return d->GetDDCInfo(0, nullptr); }},
      {28, [](IHalvexDevice* d) { return d->GetDDC1Count(nullptr); }},
      {29, [](IHalvexDevice* d) { return d->SetDDC1(0); }},
      {30, [](IHalvexDevice* d) { return d->GetDDC1(nullptr, nullptr); }},
      {31, [](IHalvexDevice* d) { return d->StartDDC1(0); }},
      {32, [](IHalvexDevice* d) { return d->StopDDC1(); }},
      {33, [](IHalvexDevice* d) { return d->StartDDC1Playback(0, 0); }},
      {34, [](IHalvexDevice* d) { return d->PauseDDC1Playback(); }},
      {35, [](IHalvexDevice* d) { return d->ResumeDDC1Playback(); }},
      {36, [](IHalvexDevice* d) { return d->SetDDC1Frequency(0); }},
      {37, [](IHalvexDevice* d) { return d->GetDDC1Frequency(nullptr); }},
      {38, [](IHalvexDevice* d) { return d->GetDDC2(nullptr, nullptr); }},
      {39, [](IHalvexDevice* d) { return d->StartDDC2(0, 0); }},
      {40, [](IHalvexDevice* d) { return d->StopDDC2(0); }},
      {41, [](IHalvexDevice* d) { return d->SetDDC2Frequency(0, 0); }},
      {42, [](IHalvexDevice* d) { return d->GetDDC2Frequency(0, nullptr); }},
      {43, [](IHalvexDevice* d) { return d->SetDDC2NoiseBlanker(0, 0); }},
      {44, [](IHalvexDevice* d) { return d->GetDDC2NoiseBlanker(0, nullptr); }},
      {45, [](IHalvexDevice* d) { return d->SetDDC2NoiseBlankerThreshold(0, 0); }},
      {46, [](IHalvexDevice* d) { return d->GetDDC2NoiseBlankerThreshold(0, nullptr); }},
      {47, [](IHalvexDevice* d) { return d->GetDDC2NoiseBlankerExcessValue(0, nullptr); }},
      {48, [](IHalvexDevice* d) { return d->GetSignalLevel(0, nullptr, nullptr); }},
      {49, [](IHalvexDevice* d) { return d->SetAGC(0, 0); }},
      {50, [](IHalvexDevice* d) { return d->GetAGC(0, nullptr); }},
      {51, [](IHalvexDevice* d) { return d->SetAGCParams(0, 0, 0, 0); }},
      {52, [](IHalvexDevice* d) { return d->GetAGCParams(0, nullptr, nullptr, nullptr); }},
      {53, [](IHalvexDevice* d) { return d->SetMaxAGCGain(0, 0); }},
      {54, [](IHalvexDevice* d) { return d->GetMaxAGCGain(0, nullptr); }},
      {55, [](IHalvexDevice* d) { return d->SetGain(0, 0); }},
      {56, [](IHalvexDevice* d) { return d->GetGain(0, nullptr); }},
      {57, [](IHalvexDevice* d) { return d->GetCurrentGain(0, nullptr); }},
      {58, [](IHalvexDevice* d) { return d->SetNotchFilter(0, 0, 0); }},
      {59, [](IHalvexDevice* d) { return d->GetNotchFilter(0, 0, nullptr); }},
      {60, [](IHalvexDevice* d) { return d->SetNotchFilterFrequency(0, 0, 0); }},
      {61, [](IHalvexDevice* d) { return d->GetNotchFilterFrequency(0, 0, nullptr); }},
      {62, [](IHalvexDevice* d) { return d->SetNotchFilterBandwidth(0, 0, 0); }},
      {63, [](IHalvexDevice* d) { return d->GetNotchFilterBandwidth(0, 0, nullptr); }},
      {64, [](IHalvexDevice* d) { return d->SetNotchFilterLength(0, 0, 0); }},
      {65, [](IHalvexDevice* d) { return d->GetNotchFilterLength(0, 0, nullptr); }},
      {66, [](IHalvexDevice* d) { return d->SetDemodulatorMode(0, 0); }},
      {67, [](IHalvexDevice* d) { return d->GetDemodulatorMode(0, nullptr); }},
      {68, [](IHalvexDevice* d) { return d->SetDemodulatorFrequency(0, 0); }},
      {69, [](IHalvexDevice* d) { return d->GetDemodulatorFrequency(0, nullptr); }},
      {70, [](IHalvexDevice* d) { return d->SetDemodulatorFilterBandwidth(0, 0); }},
      {71, [](IHalvexDevice* d) { return d->GetDemodulatorFilterBandwidth(0, nullptr); }},
      {72, [](IHalvexDevice* d) { return d->SetDemodulatorFilterShift(0, 0); }},
      {73, [](IHalvexDevice* d) { return d->GetDemodulatorFilterShift(0, nullptr); }},
      {74, [](IHalvexDevice* d) { return d->SetDemodulatorFilterLength(0, 0); }},
      {75, [](IHalvexDevice* d) { return d->GetDemodulatorFilterLength(0, nullptr); }},
      {76, [](IHalvexDevice* d) { return d->SetDemodulatorParam(0, 0, nullptr, 0); }},
      {77, [](IHalvexDevice* d) { return d->GetDemodulatorParam(0, 0, nullptr, 0); }},
      {78, [](IHalvexDevice* d) { return d->GetDemodulatorState(0, 0, nullptr, 0); }},
      {79, [](IHalvexDevice* d) { return d->StartAudio(0, 0); }},
      {80, [](IHalvexDevice* d) { return d->StopAudio(0); }},
      {81, [](IHalvexDevice* d) { return d->StartAudioPlayback(0, 0); }},
      {82, [](IHalvexDevice* d) { return d->PauseAudioPlayback(0); }},
      {83, [](IHalvexDevice* d) { return d->ResumeAudioPlayback(0); }},
      {84, [](IHalvexDevice* d) { return d->SetAudioFilter(0, 0); }},
      {85, [](IHalvexDevice* d) { return d->GetAudioFilter(0, nullptr); }},
      {86, [](IHalvexDevice* d) { return d->SetAudioFilterParams(0, 0, 0, 0); }},
      {87, [](IHalvexDevice* d) { return d->GetAudioFilterParams(0, nullptr, nullptr, nullptr); }},
      {88, [](IHalvexDevice* d) { return d->SetAudioFilterLength(0, 0); }},
      {89, [](IHalvexDevice* d) { return d->GetAudioFilterLength(0, nullptr); }},
      {90, [](IHalvexDevice* d) { return d->SetAudioGain(0, 0); }},
      {91, [](IHalvexDevice* d) { return d->GetAudioGain(0, nullptr); }},
      {92, [](IHalvexDevice* d) { return d->SetVolume(0, 0); }},
      {93, [](IHalvexDevice* d) { return d->GetVolume(0, nullptr); }},
      {94, [](IHalvexDevice* d) { return d->SetMute(0, 0); }},
      {95, [](IHalvexDevice* d) { return d->GetMute(0, nullptr); }},
      {96, [](IHalvexDevice* d) { return d->Reserved96(); }},
      {97, [](IHalvexDevice* d) { return d->Reserved97(); }},
      {98, [](IHalvexDevice* d) { return d->GetSpectrumCompensation(0, 0, nullptr, 0); }},
      {99, [](IHalvexDevice* d) { return d->SetFrequency(0, 0); }},
      {100, [](IHalvexDevice* d) { return d->GetFrequency(0, nullptr); }},
      {101, [](IHalvexDevice* d) { return d->GetTemperature(nullptr); }},
      {102, [](IHalvexDevice* d) { return d->GetDeviceState(nullptr); }},
      {103, [](IHalvexDevice* d) { return d->SetDAC(0); }},
      {104, [](IHalvexDevice* d) { return d->GetDAC(nullptr); }},
      {105, [](IHalvexDevice* d) { return d->SetBuiltInTest(0); }},
      {106, [](IHalvexDevice* d) { return d->GetBuiltInTest(nullptr); }},
  };
  // Slot 5 and slots 8 to 106 make 1 + 99 = 100 rows, so a row lost in an edit is noticed.
  EXPECT_EQ(sizeof(calls) / sizeof(calls[0]), 100u);
  for (const Call& c : calls) {
    // Cleared before each call, so the 6 read afterwards was set by this call and is not left over
    // from the row before.
    SetLastError(0);
    EXPECT_FALSE(c.run(dev.d)) << "slot " << c.slot;
    EXPECT_EQ(GetLastError(), 6u) << "slot " << c.slot;
  }
  // IsOpen returns FALSE as a plain answer, not as a failure: it replaces the 5 planted here with
  // 0.
  SetLastError(5);
  EXPECT_FALSE(dev->IsOpen());
  EXPECT_EQ(GetLastError(), 0u);
}

// Gives each test an open but unpowered device on the still clock. The clock is declared before
// dev, so dev is destroyed first, while the clock object still exists.
class OpenDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is in place before Open, so the simulated receiver runs on it from the start.
    SetApiClock(&clock);
    ASSERT_TRUE(dev->Open(nullptr));
  }
  void TearDown() override { SetApiClock(nullptr); }
  StillClock clock;
  DeviceRef dev;
};

TEST_F(OpenDevice, OpenWithoutPathGivesTheSimulatedReceiver) {
  HalvexDeviceInfo info;
  // A size of 286 is refused with 87 while the real size of the structure passes, so the size
  // argument is checked.
  EXPECT_FALSE(dev->GetDeviceInfo(&info, 286));
  EXPECT_EQ(GetLastError(), 87u);
  ASSERT_TRUE(dev->GetDeviceInfo(&info, sizeof info));
  EXPECT_STREQ(info.SerialNumber, "DEMO  ");
  EXPECT_EQ(info.ChannelCount, 3u);
  EXPECT_EQ(info.DDCTypeCount, 33u);
  // The starting values differ from the expected ones, so a getter that returns TRUE without
  // writing anything is caught.
  uint32_t count = 0, type = 99, hz = 0;
  HalvexDDCInfo ddc{};
  ASSERT_TRUE(dev->GetDDC1Count(&count));
  EXPECT_EQ(count, 33u);
  ASSERT_TRUE(dev->GetDDC1(&type, &ddc));
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(ddc.SampleRate, 25000u);
  EXPECT_EQ(ddc.BitsPerSample, 32u);
  ASSERT_TRUE(dev->GetDDC1Frequency(&hz));
  EXPECT_EQ(hz, 15000000u);
  // The default frequency is held by the device and has also reached the driver's first stream.
  EXPECT_EQ(dev->Driver()->Streams[0].Frequency.load(), 15000000u);
  // With 33 types the valid indices are 0 to 32, so 33 is the first one out of range.
  EXPECT_FALSE(dev->GetDDCInfo(33, &ddc));
  EXPECT_EQ(GetLastError(), 87u);
}

TEST_F(OpenDevice, AttenuatorClampsToThreeDecibelSteps) {
  // Values are rounded down to a multiple of 3 and capped at 21: 20 gives 6 * 3 = 18, and 22 and
  // 100 both give 21. Too large a value is corrected, not refused, so SetAttenuator returns TRUE
  // for all of them.
  const uint32_t cases[][2] = {{0, 0}, {2, 0}, {3, 3}, {20, 18}, {21, 21}, {22, 21}, {100, 21}};
  for (auto& c : cases) {
    uint32_t got = 99;
    ASSERT_TRUE(dev->SetAttenuator(c[0]));
    ASSERT_TRUE(dev->GetAttenuator(&got));
    EXPECT_EQ(got, c[1]) << c[0];
  }
}

TEST_F(OpenDevice, PreselectorsChooseFilterEdges) {
  // The chosen edges enclose the range asked for: 1 to 3 MHz becomes 0.85 to 3.1 MHz. Between the
  // words 0x00 and 0x80 only the upper hex digit and only the low edge change, so that digit goes
  // with the low edge.
  struct Case {
    uint32_t low, high, word, gotLow, gotHigh;
  } cases[] = {
      {1000000, 3000000, 0x11, 850000, 3100000},
      {0, 50000000, 0x00, 0, 50000000},
      {30000000, 40000000, 0x80, 11800000, 50000000},
  };
  for (const Case& c : cases) {
    uint32_t lo = 1, hi = 1;
    ASSERT_TRUE(dev->SetPreselectors(c.low, c.high));
    ASSERT_TRUE(dev->GetPreselectors(&lo, &hi));
    EXPECT_EQ(dev->Driver()->Preselectors, c.word);
    EXPECT_EQ(lo, c.gotLow);
    EXPECT_EQ(hi, c.gotHigh);
  }
  // A low edge above the high one is a bad argument; it is not swapped.
  EXPECT_FALSE(dev->SetPreselectors(5, 4));
  EXPECT_EQ(GetLastError(), 87u);
}

TEST_F(OpenDevice, NoiseBlankerThresholdIsLimited) {
  uint16_t t = 0;
  // 40000 fits the 16-bit argument but exceeds 32767, the largest signed 16-bit value, so it is
  // cut to that limit. The 1200 below passes unchanged.
  ASSERT_TRUE(dev->SetADCNoiseBlankerThreshold(40000));
  ASSERT_TRUE(dev->GetADCNoiseBlankerThreshold(&t));
  EXPECT_EQ(t, 32767);
  ASSERT_TRUE(dev->SetADCNoiseBlankerThreshold(1200));
  ASSERT_TRUE(dev->GetADCNoiseBlankerThreshold(&t));
  EXPECT_EQ(t, 1200);
}

TEST_F(OpenDevice, SetDDC1PicksDDC2TypeAndResamplingStages) {
  EXPECT_FALSE(dev->SetDDC1(33));
  EXPECT_EQ(GetLastError(), 87u);
  // Type 6 is the first one fed by resampling: its DDC2 type stays at 5 and one stage is enough.
  // Type 10 below needs the second stage as well.
  ASSERT_TRUE(dev->SetDDC1(6));
  EXPECT_EQ(dev->DDC2Type(), 5u);
  EXPECT_TRUE(dev->ResampleStage1Active());
  EXPECT_FALSE(dev->ResampleStage2Active());
  EXPECT_EQ(dev->Channel(1).FeedMode, FEED_RESAMPLE);
  ASSERT_TRUE(dev->SetDDC1(10));
  EXPECT_TRUE(dev->ResampleStage2Active());
  ASSERT_TRUE(dev->SetDDC1(21));
  // 100 MHz / 30 is 3333333.33... Hz, which no whole number of hertz holds, so the exact rate is a
  // double. This type also uses stream 1 in place of stream 0.
  EXPECT_DOUBLE_EQ(dev->ExactDDC1SampleRate(), 100000000.0 / 30);
  EXPECT_EQ(dev->ActiveDDC1Stream(), 1u);
}

TEST_F(OpenDevice, StreamsNeedPower) {
  // The device is open but SetPower has not been called, so both streams answer 21, the system's
  // code for a device that is not ready.
  EXPECT_FALSE(dev->StartIF(10));
  EXPECT_EQ(GetLastError(), 21u);
  EXPECT_FALSE(dev->StartDDC1(1024));
  EXPECT_EQ(GetLastError(), 21u);
}

TEST_F(OpenDevice, StartDDC1RoundsTheBlockLength) {
  ASSERT_TRUE(dev->SetPower(1));
  struct Case {
    // Lengths round up to a multiple of 64 for types 0 and 23, and of 1024 for type 24. So 1500
    // becomes 24 * 64 = 1536 or 2 * 1024 = 2048, and 0 becomes one whole unit instead of an empty
    // block.
    uint32_t type, asked, length;
  } cases[] = {{0, 1000, 1024}, {24, 1000, 1024}, {0, 1500, 1536}, {24, 1500, 2048}, {0, 0, 64}, {23, 0, 64},
               {24, 0, 1024}};
  for (const Case& c : cases) {
    // The case before left DDC1 running, and SetDDC1 refuses a running stream. In the first round
    // nothing runs yet and StopDDC1 still succeeds.
    ASSERT_TRUE(dev->StopDDC1());
    ASSERT_TRUE(dev->SetDDC1(c.type));
    ASSERT_TRUE(dev->StartDDC1(c.asked));
    EXPECT_EQ(dev->DDC1BlockLength(), c.length) << c.type << " " << c.asked;
  }
  // The last case is still running, so a change of type is answered with 170, busy.
  EXPECT_FALSE(dev->SetDDC1(3));
  EXPECT_EQ(GetLastError(), 170u);
  // Switching the power off also ends DDC1, without a StopDDC1 first.
  ASSERT_TRUE(dev->SetPower(0));
  EXPECT_FALSE(dev->DDC1Running());
}

TEST_F(OpenDevice, PhaseShiftIsKeptInOneTurn) {
  double p = 0;
  // A negative phase within one turn is kept as it is and not moved to 270. Only whole turns are
  // taken off, so 540 below becomes 540 - 360 = 180.
  ASSERT_TRUE(dev->SetDDC1PhaseShift(-90));
  ASSERT_TRUE(dev->GetDDC1PhaseShift(&p));
  EXPECT_DOUBLE_EQ(p, -90);
  ASSERT_TRUE(dev->SetDDC1PhaseShift(540));
  ASSERT_TRUE(dev->GetDDC1PhaseShift(&p));
  EXPECT_DOUBLE_EQ(p, 180);
  // A phase that is not a number of degrees is refused and the old one stays.
  for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) {
    EXPECT_FALSE(dev->SetDDC1PhaseShift(bad));
    EXPECT_EQ(GetLastError(), 87u);
  }
  ASSERT_TRUE(dev->GetDDC1PhaseShift(&p));
  EXPECT_DOUBLE_EQ(p, 180);
}

// Block lengths come from the caller as 32-bit counts; the buffers they size
// are worked out in 64 bits, so a length whose bytes would wrap the 32-bit
// build's address arithmetic (0x20000400 pairs x 8 bytes is 8 KB after the
// wrap) is refused rather than given a short buffer, and what runs stays: a
// DDC1 length past what any buffer can hold is a bad argument (87), as in
// playback; the channels' lengths fail their allocation (14).
TEST_F(OpenDevice, BlockLengthsWhoseBuffersCannotExistAreRefused) {
  ASSERT_TRUE(dev->SetPower(1));
  ASSERT_TRUE(dev->StartDDC1(1024));
  ASSERT_TRUE(dev->StartDDC2(0, 1024));
  ASSERT_TRUE(dev->StartAudio(0, 1024));
  // The second length would round up to 2^32, which is 0 in 32 bits. The third is the smallest one
  // that would do so when rounded to 1024; with the 64-pair unit of type 0 it becomes 0xFFFFFC40.
  for (uint32_t asked : {0x20000400u, 0xFFFFFFFFu, 0xFFFFFC01u}) {
    EXPECT_FALSE(dev->StartDDC1(asked)) << asked;
    EXPECT_EQ(GetLastError(), 87u);
    // The length is judged before the running stream is touched, so a refused call leaves the
    // stream running at its old length.
    EXPECT_TRUE(dev->DDC1Running());
    EXPECT_EQ(dev->DDC1BlockLength(), 1024u);
  }
  // Channel 1 is not running here, while the audio call below asks for a new length on channel 0,
  // which is. Both report 14, out of memory.
  EXPECT_FALSE(dev->StartDDC2(1, 0xFFFFFFFFu));
  EXPECT_EQ(GetLastError(), 14u);
  EXPECT_FALSE(dev->StartAudio(0, 0xFFFFFFFFu));
  EXPECT_EQ(GetLastError(), 14u);
  // The length below rounds up to 0x40000040, and times 4 bytes that is 0x100000100, which would
  // wrap to 256 bytes. A 64-bit build might really get such a buffer, so the case is checked with
  // 4-byte pointers only.
  if (sizeof(void*) == 4) {
    // 0x40000040 floats are 4 GB: beyond the 32-bit address space.
    EXPECT_FALSE(dev->StartAudio(0, 0x40000001u));
    EXPECT_EQ(GetLastError(), 14u);
  }
  // A length that fits still starts.
  ASSERT_TRUE(dev->StartDDC1(2048));
  EXPECT_EQ(dev->DDC1BlockLength(), 2048u);
}

TEST_F(OpenDevice, SetFrequencyKeepsThePassBandAboveZero) {
  uint32_t hz = 0;
  ASSERT_TRUE(dev->SetFrequency(0, 10000000));
  ASSERT_TRUE(dev->GetDDC1Frequency(&hz));
  EXPECT_EQ(hz, 10000000u);
  ASSERT_TRUE(dev->GetFrequency(0, &hz));
  EXPECT_EQ(hz, 10000000u);
  // Two limits apply in turn: the DDC1 centre is raised to 10000, then the tuned frequency to the
  // lowest one its pass band allows.
  ASSERT_TRUE(dev->SetFrequency(0, 1000));
  ASSERT_TRUE(dev->GetDDC1Frequency(&hz));
  EXPECT_EQ(hz, 10000u);  // half the DDC1 bandwidth
  // The default 6000 Hz AM pass band keeps its lower 3000 Hz above 0 Hz;
  // the tuned frequency is the demodulator's offset from DDC1.
  ASSERT_TRUE(dev->GetFrequency(0, &hz));
  EXPECT_EQ(hz, 3000u);
  int32_t offset = 0;
  // 3000 - 10000 = -7000: the offset makes up for the DDC1 centre, which could not follow the
  // tuning down.
  ASSERT_TRUE(dev->GetDemodulatorFrequency(0, &offset));
  EXPECT_EQ(offset, -7000);
  // The channel's own mode and 2400 Hz bandwidth set the sides: LSB lies
  // wholly below the tuned frequency, USB wholly above, AM around it.
  const struct {
    uint32_t Mode, Tuned;
  } sides[] = {{DEMODULATOR_MODE_LSB, 2400}, {DEMODULATOR_MODE_USB, 1000}, {DEMODULATOR_MODE_AM, 1200}};
  // With 2400 Hz, LSB reaches 2400 Hz below the tuned frequency and is raised to 2400; USB reaches
  // nothing below it, so 1000 stands; AM reaches 1200 below and is raised to 1200.
  ASSERT_TRUE(dev->SetDemodulatorFilterBandwidth(1, 2400));
  for (const auto& c : sides) {
    // The mode is set before the frequency because SetFrequency works out its lower limit from the
    // mode in force at the time of the call.
    ASSERT_TRUE(dev->SetDemodulatorMode(1, c.Mode));
    ASSERT_TRUE(dev->SetFrequency(1, 1000));
    ASSERT_TRUE(dev->GetFrequency(1, &hz));
    EXPECT_EQ(hz, c.Tuned) << c.Mode;
  }
  // The DDC1 centre is still at 10000, so an offset of 500 reads back as 10500.
  ASSERT_TRUE(dev->SetDemodulatorFrequency(1, 500));
  ASSERT_TRUE(dev->GetFrequency(1, &hz));
  EXPECT_EQ(hz, 10500u);
  // Channels are numbered 0 to 2, so 3 is the first one out of range.
  EXPECT_FALSE(dev->SetFrequency(3, 1000));
  EXPECT_EQ(GetLastError(), 87u);
}

TEST_F(OpenDevice, LostPowerIsSwitchedOffBeforeTheNextOperation) {
  ASSERT_TRUE(dev->SetPower(1));
  ASSERT_TRUE(dev->StartIF(10));
  // Set by hand to stand for a driver that has lost its power. Nothing happens at this moment; the
  // next operation notices it.
  dev->Driver()->PowerLost = 1;
  uint32_t hz = 0, on = 1;
  // The operation that finds the loss still does its own work and succeeds. The power and the IF
  // stream are off by the time it returns.
  ASSERT_TRUE(dev->GetDDC1Frequency(&hz));
  ASSERT_TRUE(dev->GetPower(&on));
  EXPECT_EQ(on, 0u);
  EXPECT_EQ(dev->Driver()->IFRunning, 0);
}

TEST_F(OpenDevice, LaterPipelineSlotsAreNotSupportedYet) {
  // Channel 3 is past the last one, so this is a bad argument (87), whereas SetDAC answers 50, not
  // supported, even on an open device.
  EXPECT_FALSE(dev->StartDDC2(3, 1024));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_FALSE(dev->SetDAC(1));
  EXPECT_EQ(GetLastError(), 50u);
}

// A device that notes every SetPower it is asked for (through the slot, as
// Close and the last Release call it) and the driver state it leaves.
struct PowerCall {
  uint32_t On;
  // 99 means there was no driver at the time of the call, which neither 0 nor 1 can be taken for.
  uint32_t PoweredBefore;
  uint32_t PoweredAfter;
  uint8_t IFRunningAfter;
};
// It sees these calls only because they are virtual and made while the object is still whole. Were
// the last Release to leave the power-off to the base destructor, the call would reach
// TDevice::SetPower and the log would stay empty.
class ProbeDevice : public TDevice {
 public:
  explicit ProbeDevice(std::vector<PowerCall>* log) : log_(log) {}
  BOOL SetPower(uint32_t on) override {
    // The old state is read before the base class changes it. The two later fields start at 0 and
    // keep that if no driver is left afterwards.
    PowerCall c{on, Driver() ? Driver()->Powered : 99u, 0, 0};
    BOOL r = TDevice::SetPower(on);
    if (Driver()) c.PoweredAfter = Driver()->Powered, c.IFRunningAfter = Driver()->IFRunning;
    log_->push_back(c);
    return r;
  }

 private:
  // Belongs to the fixture, not to the device, so the entries can be read after the device has
  // deleted itself.
  std::vector<PowerCall>* log_;
};

// Starts each test with a powered device whose IF stream runs, so that a switch-off has something
// to stop. The device is a bare pointer because one of the tests releases it itself.
class DeviceLife : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApiClock(&clock);
    dev = new ProbeDevice(&log);
    ASSERT_TRUE(dev->Open(nullptr));
    ASSERT_TRUE(dev->SetPower(1));
    ASSERT_TRUE(dev->StartIF(10));
    ASSERT_TRUE(dev->Driver()->IFRunning);
    // Drops the entry made by the SetPower(1) above, so the log holds only calls made by the test.
    log.clear();
  }
  void TearDown() override {
    // A test that has already given up the last reference sets dev to null, which prevents a
    // second release here.
    if (dev) dev->Release();
    SetApiClock(nullptr);
  }
  StillClock clock;
  std::vector<PowerCall> log;
  ProbeDevice* dev = nullptr;
};

TEST_F(DeviceLife, OpenOnAnOpenDeviceClosesItFirst) {
  // Both values differ from the defaults, so the checks at the end show that they were reset and
  // not merely left alone.
  ASSERT_TRUE(dev->SetDDC1Frequency(7000000));
  ASSERT_TRUE(dev->SetDDC1(3));
  ASSERT_TRUE(dev->Open(nullptr));
  // The old receiver was switched off, streams stopped, before it went.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].On, 0u);
  EXPECT_EQ(log[0].PoweredBefore, 1u);
  EXPECT_EQ(log[0].PoweredAfter, 0u);
  EXPECT_EQ(log[0].IFRunningAfter, 0);
  // The new one starts from the defaults.
  uint32_t on = 1, hz = 0, type = 9;
  ASSERT_TRUE(dev->GetPower(&on));
  EXPECT_EQ(on, 0u);
  ASSERT_TRUE(dev->GetDDC1Frequency(&hz));
  EXPECT_EQ(hz, 15000000u);
  // The information pointer may be null when only the type is wanted.
  ASSERT_TRUE(dev->GetDDC1(&type, nullptr));
  EXPECT_EQ(type, 0u);
}

TEST_F(DeviceLife, OnlyTheLastReleaseOfAPoweredDevicePowersItOff) {
  // A new device counts 1, so AddRef gives 2. The first Release goes back to 1 and must leave the
  // power alone; the second reaches 0 and deletes the object.
  EXPECT_EQ(dev->AddRef(), 2u);
  EXPECT_EQ(dev->Release(), 1u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(dev->Release(), 0u);
  dev = nullptr;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].On, 0u);
  EXPECT_EQ(log[0].PoweredBefore, 1u);
  EXPECT_EQ(log[0].PoweredAfter, 0u);
  EXPECT_EQ(log[0].IFRunningAfter, 0);
}

// --- intake ------------------------------------------------------------------------

class Intake : public OpenDevice {
 protected:
  // Opening comes first, then power, since StartDDC1 fails with 21 on an unpowered device.
  void SetUp() override {
    OpenDevice::SetUp();
    ASSERT_TRUE(dev->SetPower(1));
  }
  // Starts DDC1 and feeds channel `ch` with DDC2 blocks of ddc2 pairs.
  void Start(uint32_t type, uint32_t ddc1) {
    // The type has to be chosen while DDC1 is stopped, so a test calling this twice must stop it
    // in between.
    ASSERT_TRUE(dev->SetDDC1(type));
    ASSERT_TRUE(dev->StartDDC1(ddc1));
  }
  // Connects a channel to the intake by hand, without StartDDC2, so the test itself takes blocks
  // from the queues and returns them. Start has to come first, because the feed is sized from the
  // current DDC1 block length.
  TDDC2Channel& Feed(uint32_t ch, uint32_t type, uint32_t ddc2) {
    TDDC2Channel& c = dev->Channel(ch);
    // Direct channels receive finished DDC2 blocks in FullDDC2; resampling ones receive the
    // converted DDC1 block in FullInput.
    c.FeedMode = type <= 5 ? FEED_DIRECT : FEED_RESAMPLE;
    // With no frequency shift the samples keep their values, so a test can compare them with what
    // it fed in.
    c.FeedMixer.Frequency = 0;
    c.FeedMixer.Retune(true);
    EXPECT_TRUE(c.AllocateFeed(dev->DDC1BlockLength(), ddc2));
    // Added last: from here on ProcessDDC1Block delivers to this channel, so its blocks must
    // already exist.
    dev->AddFeedChannel(&c);
    return c;
  }
};

TEST_F(Intake, DirectFeedReblocksAcrossDDC1Blocks) {
  Start(0, 1024);
  // 1024 pairs fill two blocks of 384 and leave 1024 - 768 = 256 in a third. The next 1024
  // complete the third with 128 and fill a fourth with 384; the other 512 find no free block.
  TDDC2Channel& c = Feed(0, 0, 384);
  std::vector<int32_t> block(2048);
  // Each value carries its own index in the upper 16 bits, so a sample's position can be read back
  // from its converted value.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int32_t>(i) << 16;
  dev->ProcessDDC1Block(block.data(), 1024);
  EXPECT_EQ(c.FullDDC2.Count(), 2u);
  ASSERT_NE(c.Filling, nullptr);
  EXPECT_EQ(c.Filling->Count, 256u);
  dev->ProcessDDC1Block(block.data(), 1024);
  EXPECT_EQ(c.FullDDC2.Count(), 4u);
  EXPECT_EQ(c.Filling, nullptr);  // no free block is left for the rest
  auto* first = static_cast<TBlockDescriptor*>(c.FullDDC2.Pop());
  EXPECT_FLOAT_EQ(first->Data[2], float(2 << 16) / 2147483648.0f);
  auto* second = static_cast<TBlockDescriptor*>(c.FullDDC2.Pop());
  // The second block starts at pair 384, which is value 768 of the input, so no pair was lost or
  // repeated at the seam.
  EXPECT_FLOAT_EQ(second->Data[0], float(768 << 16) / 2147483648.0f);  // contiguous
  dev->RemoveFeedChannel(&c);
}

TEST_F(Intake, ResampleFeedMissesABlockWhenBothInputsAreQueued) {
  Start(8, 1024);
  TDDC2Channel& c1 = Feed(1, 8, 1024);
  TDDC2Channel& c2 = Feed(2, 8, 1024);
  std::vector<int32_t> block(2048, 1 << 30);
  dev->ProcessDDC1Block(block.data(), 1024);
  dev->ProcessDDC1Block(block.data(), 1024);
  // Two queued blocks use up all the inputs of a channel.
  EXPECT_EQ(c1.FullInput.Count(), 2u);
  c2.FullInput.Pop();  // channel 2 kept up, channel 1 did not
  c2.FreeInput.Push(&c2.InputBlocks[0]);
  // Channel 1 has no free input, misses this block and stays at two, while channel 2 goes from one
  // back to two. A slow channel does not hold up the other.
  dev->ProcessDDC1Block(block.data(), 1024);
  EXPECT_EQ(c1.FullInput.Count(), 2u);
  EXPECT_EQ(c2.FullInput.Count(), 2u);
  auto* d = static_cast<TBlockDescriptor*>(c2.FullInput.Pop());
  EXPECT_EQ(d->Count, 1024u);
  EXPECT_FLOAT_EQ(d->Data[0], 0.5f);
  dev->RemoveFeedChannel(&c1);
  dev->RemoveFeedChannel(&c2);
}

TEST_F(Intake, ResampleChannelsShareOneConversionAndNoHeldBlockIsOverwritten) {
  Start(8, 1024);
  TDDC2Channel& c1 = Feed(1, 8, 1024);
  TDDC2Channel& c2 = Feed(2, 8, 1024);
  EXPECT_EQ(dev->FeedBlockCount(), 5u);  // two per channel and one for the intake
  std::vector<int32_t> block(2048);
  // Samples are divided by 2^31 on conversion, so 1 << 30 arrives as 0.5, 1 << 29 as 0.25 and 1 <<
  // 28 as 0.125. The value therefore tells which feed a block came from.
  auto feed = [&](int32_t value) {
    std::fill(block.begin(), block.end(), value);
    dev->ProcessDDC1Block(block.data(), 1024);
  };
  feed(1 << 30);
  auto* a = static_cast<TBlockDescriptor*>(c1.FullInput.Pop());
  auto* b = static_cast<TBlockDescriptor*>(c2.FullInput.Pop());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Data, b->Data);  // converted once for both
  // 2047 is the last of the 1024 * 2 values, so the block was converted to its end.
  EXPECT_FLOAT_EQ(a->Data[2047], 0.5f);
  ASSERT_NE(a->Source, nullptr);
  // One use for each channel that holds the block; it may be filled again only when both have
  // released it.
  EXPECT_EQ(a->Source->Users.load(), 2u);
  // The shared block is released before the descriptor goes back to the free queue, because the
  // intake may point a free descriptor at another block.
  TDDC2Channel::ReleaseInput(b);
  c2.FreeInput.Push(b);
  // Channel 1 holds its first block and gets a second; channel 2 keeps up.
  // However long channel 1 holds them, the intake converts elsewhere.
  feed(1 << 29);
  TBlockDescriptor* held[2] = {a, static_cast<TBlockDescriptor*>(c1.FullInput.Pop())};
  ASSERT_NE(held[1], nullptr);
  EXPECT_FLOAT_EQ(held[1]->Data[0], 0.25f);
  // Six rounds are more than the five shared blocks, so an intake that merely took them in turn
  // would come round to one that channel 1 holds.
  for (int k = 0; k < 6; ++k) {
    auto* d = static_cast<TBlockDescriptor*>(c2.FullInput.Pop());
    ASSERT_NE(d, nullptr) << k;
    TDDC2Channel::ReleaseInput(d);
    c2.FreeInput.Push(d);
    feed(1 << 28);
    EXPECT_FLOAT_EQ(held[0]->Data[0], 0.5f) << k;
    EXPECT_FLOAT_EQ(held[1]->Data[0], 0.25f) << k;
  }
  // Both inputs of channel 1 are held throughout the loop, so it misses one block in each of the
  // six rounds.
  EXPECT_EQ(c1.DroppedBlocks, 6u);
  EXPECT_EQ(c2.DroppedBlocks, 0u);
  // Ends the two uses of channel 1, so its blocks no longer have to be kept when it leaves.
  for (TBlockDescriptor* d : held) TDDC2Channel::ReleaseInput(d);
  dev->RemoveFeedChannel(&c1);
  EXPECT_EQ(dev->FeedBlockCount(), 3u);
  dev->RemoveFeedChannel(&c2);
  EXPECT_EQ(dev->FeedBlockCount(), 1u);  // the block channel 2 still has queued
  // Releases the block still queued. The second RemoveFeedChannel, on a channel already removed,
  // is accepted and lets the last shared block go.
  c2.FreeFeed();
  dev->RemoveFeedChannel(&c2);
  EXPECT_EQ(dev->FeedBlockCount(), 0u);
}

// The channel thread mixes and resamples a block piece by piece; the
// stages continue across pieces, so only the mixer's rounding may differ
// from one mix and one filter call over the whole block.
TEST(FeedPieces, MixAndResampleGivesTheWholeBlocksOutput) {
  // No device is made here, so the kernels are initialised by hand before the mixer and filters
  // are used.
  const uint32_t features = dsp::GetCpuFeatures();
  dsp::InitFIR_F32_2CHKernels(features);
  dsp::InitOscillatorKernels(features);
  struct Feed {
    dsp::TOscillator mixer;
    dsp::TFIR_F32_2CH s1, s2;
    // Both chains are set up alike but carry separate state, since the oscillator phase and the
    // filter history move on with every sample processed.
    Feed() {
      mixer.SampleRate = 2000000;
      mixer.Frequency = -123457;
      mixer.Retune(true);
      for (auto* s : {&s1, &s2}) {
        s->SetType(dsp::FIR_LOWPASS);
        s->SetRatio(1, 1);
        s->SetLength(96);
      }
      // The rates chain: 2 MHz * 2/5 = 800 kHz, then 800 kHz / 4 = 200 kHz. The second stage's
      // sample rate must equal the first one's output, and each high cut lies below half of its
      // stage's output rate.
      s1.SetSampleRate(2000000);
      s1.SetRatio(2, 5);
      s1.SetHighCut(300000);
      s2.SetSampleRate(800000);
      s2.SetRatio(1, 4);
      s2.SetHighCut(80000);
    }
  } pieces, whole;
  // Two whole pieces, a half one and 7 odd pairs, so the loop sees full pieces and a shorter,
  // uneven last one.
  const uint32_t n = 2 * kFeedPiecePairs + kFeedPiecePairs / 2 + 7;
  // The work buffer is sized by kFeedWorkPairs and not by n, so it does not grow with the block.
  std::vector<float> x(2 * size_t(n)), mixed(x.size()), work(2 * size_t(kFeedWorkPairs));
  for (uint32_t i = 0; i < n; ++i) {
    x[2 * i] = std::sin(0.01f * float(i)) + 0.3f * std::cos(0.37f * float(i));
    x[2 * i + 1] = std::cos(0.013f * float(i));
  }
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  std::vector<float> got;
  MixAndResample(pieces.mixer, &lock, &pieces.s1, &pieces.s2, work.data(), x.data(), n,
                 [&](const float* iq, uint32_t pairs) { got.insert(got.end(), iq, iq + 2 * size_t(pairs)); });
  // The reference: one mix over the whole block, then both stages in place, the first one's output
  // count being the second one's input count.
  dsp::OscillatorMixToKernel(&whole.mixer, mixed.data(), x.data(), int32_t(n), false);
  uint32_t m = whole.s1.Filter(mixed.data(), static_cast<const float*>(mixed.data()), n);
  m = whole.s2.Filter(mixed.data(), static_cast<const float*>(mixed.data()), m);
  // Fatal on a mismatch, since the loop below uses the same index for both buffers.
  ASSERT_EQ(got.size(), 2 * size_t(m));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], mixed[i], 1e-5f) << i;
  // Without stages the pieces are the mix itself.
  got.clear();
  // With null for both stages the pair count is unchanged: 100 pairs come out as 200 values.
  MixAndResample(pieces.mixer, &lock, nullptr, nullptr, work.data(), x.data(), 100,
                 [&](const float* iq, uint32_t pairs) { got.insert(got.end(), iq, iq + 2 * size_t(pairs)); });
  EXPECT_EQ(got.size(), 200u);
  DeleteCriticalSection(&lock);
}

// Channel 0 was neither started nor given a feed, so it has no block to take the data and its
// queue stays empty.
TEST_F(Intake, AuxBlocksForAStoppedChannelAreDropped) {
  std::vector<int32_t> block(2048, 0);
  dev->QueueAuxDDC1Block(block.data(), 1024);
  EXPECT_EQ(dev->Channel(0).FullDDC2.Count(), 0u);
}

// Keeps the DDC1 callbacks it gets.
class DDC1Recorder : public IHalvexDeviceCallback {
 public:
  struct Call {
    IHalvexDevice* Device;
    // Only the address is kept, which is enough to show that the very buffer of the caller was
    // passed on; the samples are not copied.
    const void* Block;
    uint32_t Pairs, Bits;
  };
  std::vector<Call> calls;
  void Halvex_IFCallback(IHalvexDevice*, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_DDC1StreamCallback(IHalvexDevice* d, const void* b, uint32_t n, uint32_t bits) override {
    calls.push_back({d, b, n, bits});
  }
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t) override {}
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t, float,
                                             float) override {}
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t, const float*, uint32_t) override {}
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }
};

TEST_F(Intake, WithNoChannelABlockIsNotConvertedYetReachesTheCallback) {
  struct Case {
    // Types 0 and 21 deliver 32-bit samples, 22 and 32 deliver 16-bit ones, so the callback's bit
    // count has to follow the type.
    uint32_t Type, Bits;
  } cases[] = {{0, 32}, {21, 32}, {22, 16}, {32, 16}};
  DDC1Recorder rec;
  dev->SetCallback(&rec);
  std::vector<int32_t> block(2048, 0x12345678);
  for (const Case& c : cases) {
    ASSERT_TRUE(dev->StopDDC1());
    Start(c.Type, 1024);
    const uint32_t n = dev->DDC1BlockLength();
    ASSERT_EQ(n, 1024u);
    float* f = dev->DDC1FloatBuffer();
    ASSERT_NE(f, nullptr);
    // 7.0 serves as a marker: converted samples lie between -1 and 1, so one converted value
    // anywhere would show.
    std::fill(f, f + 2 * n, 7.0f);
    rec.calls.clear();
    // Fewer pairs than the block length of 1024, so the count the callback gets must come from
    // this call and not from the configured length.
    dev->ProcessDDC1Block(block.data(), 1000);
    EXPECT_TRUE(std::all_of(f, f + 2 * n, [](float v) { return v == 7.0f; })) << c.Type;
    ASSERT_EQ(rec.calls.size(), 1u) << c.Type;
    EXPECT_EQ(rec.calls[0].Device, static_cast<IHalvexDevice*>(dev.d));
    EXPECT_EQ(rec.calls[0].Block, block.data());  // the caller's block, untouched
    EXPECT_EQ(rec.calls[0].Pairs, 1000u);
    EXPECT_EQ(rec.calls[0].Bits, c.Bits) << c.Type;
  }
  // The recorder is a local while the device lives on in the fixture, so the device must forget it
  // before the test returns.
  dev->SetCallback(nullptr);
}

TEST_F(Intake, WidebandBlocksQueueForChannelZeroUntilItsBlocksRunOut) {
  TDDC2Channel& c = dev->Channel(0);
  std::vector<float> wide(2 * 1024);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = 0.001f * float(i);
  dev->QueueWidebandBlock(wide.data(), 1024);  // stopped: no block to take it
  EXPECT_EQ(c.FullDDC2.Count(), 0u);
  // A block offered to a stopped channel is ignored without being counted as dropped; the count is
  // for a running channel that falls behind.
  EXPECT_EQ(c.DroppedBlocks, 0u);

  // The running state is made by hand, with Running set last, once the channel has blocks to take
  // data.
  c.FeedMode = FEED_HARDWARE;
  ASSERT_TRUE(c.AllocateFeed(1024, 1024));
  c.Running = 1;
  for (int b = 0; b < 4; ++b) dev->QueueWidebandBlock(wide.data(), 1024);
  EXPECT_EQ(c.FullDDC2.Count(), 4u);
  dev->QueueWidebandBlock(wide.data(), 1024);  // a fifth finds none free
  EXPECT_EQ(c.DroppedBlocks, 1u);
  auto* d = static_cast<TBlockDescriptor*>(c.FullDDC2.Pop());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Count, 1024u);
  // The whole contents are compared, not just the count, so both the order and the last value must
  // be right.
  EXPECT_EQ(std::vector<float>(d->Data, d->Data + wide.size()), wide);
  // Running is cleared before the blocks are freed, the reverse of the order they were set up in.
  c.Running = 0;
  c.FreeFeed();
}

// --- kernels -------------------------------------------------------------------------------

TEST(DeviceKernels, EveryLevelConvertsLikeTheGenericForm) {
  using dsp::KernelLevel;
  uint32_t features = dsp::GetCpuFeatures();
  for (KernelLevel level : {KernelLevel::SSE, KernelLevel::SSE2, KernelLevel::SSE3, KernelLevel::AVX}) {
    // Calling a kernel the processor lacks would end the program with an illegal instruction, so
    // such levels are skipped.
    if (!dsp::LevelAvailable(features, level)) continue;
    TDeviceKernels k = DeviceKernelsAt(level);
    // Starts at an empty block and goes one pair at a time past several vector widths, so each
    // possible remainder after the vector loop occurs.
    for (int pairs = 0; pairs <= 70; ++pairs) {
      std::vector<int16_t> a(pairs * 2 + 1);
      std::vector<int32_t> b(pairs * 2 + 1);
      for (size_t i = 0; i < a.size(); ++i) {
        // Multiplying the index by a large odd number and keeping part of the bits gives values
        // spread over the whole range, of both signs.
        a[i] = static_cast<int16_t>(i * 2654435761u >> 16);
        b[i] = static_cast<int32_t>(i * 2654435761u);
      }
      if (!a.empty()) a[0] = -32768, b[0] = INT32_MIN;
      // Two values beyond the output hold 7.0 in both buffers. Comparing whole vectors then also
      // catches a kernel that writes past the end.
      std::vector<float> x(pairs * 2 + 2, 7.0f), y(pairs * 2 + 2, 7.0f);
      ConvertInt16ToFloat_Generic(x.data(), a.data(), pairs);
      k.ConvertInt16ToFloat(y.data(), a.data(), pairs);
      EXPECT_EQ(x, y) << dsp::KernelLevelName(level) << " " << pairs;
      ConvertInt32ToFloat_Generic(x.data(), b.data(), pairs);
      k.ConvertInt32ToFloat(y.data(), b.data(), pairs);
      EXPECT_EQ(x, y) << dsp::KernelLevelName(level) << " " << pairs;
    }
  }
  float f[2];
  const int16_t s[2] = {-32768, 32767};
  // The divisor is 32768, so the lowest value gives exactly -1 while the highest gives 32767 /
  // 32768, just short of 1.
  ConvertInt16ToFloat_Generic(f, s, 1);
  EXPECT_EQ(f[0], -1.0f);
  EXPECT_NEAR(f[1], 0.999969f, 1e-6f);
}

TEST(DeviceKernels, SignalLevelOfEveryLevelMatchesAndZeroGivesFloor) {
  using dsp::KernelLevel;
  std::vector<float> iq(128);
  for (size_t i = 0; i < iq.size(); ++i) iq[i] = std::sin(0.1f * i);
  float peak = 0, rms = 0;
  MeasureSignalLevel_Generic(iq.data(), 64, 1.0f, &peak, &rms);
  uint32_t features = dsp::GetCpuFeatures();
  for (KernelLevel level : {KernelLevel::SSE, KernelLevel::SSE3, KernelLevel::AVX}) {
    if (!dsp::LevelAvailable(features, level)) continue;
    float p = 0, r = 0;
    DeviceKernelsAt(level).MeasureSignalLevel(iq.data(), 64, 1.0f, &p, &r);
    EXPECT_FLOAT_EQ(p, peak);
    // The RMS gets a small tolerance because adding the squares in a different order rounds
    // differently; the peak is a single value and needs hardly any.
    EXPECT_NEAR(r, rms, 1e-6f);
  }
  std::fill(iq.begin(), iq.end(), 0.0f);
  // Silence gives 2e-16 and not 0, so both levels are above zero even for an empty signal.
  MeasureSignalLevel_Generic(iq.data(), 64, 1.0f, &peak, &rms);
  EXPECT_EQ(peak, 2e-16f);
  EXPECT_EQ(rms, 2e-16f);
}

TEST(DeviceKernels, GainsOfEveryLevelMatchTheGenericFormAndLimitToUnity) {
  using dsp::KernelLevel;
  const uint32_t features = dsp::GetCpuFeatures();
  for (KernelLevel level : {KernelLevel::SSE, KernelLevel::SSE2, KernelLevel::SSE3, KernelLevel::AVX}) {
    if (!dsp::LevelAvailable(features, level)) continue;
    const TDeviceKernels k = DeviceKernelsAt(level);
    for (uint32_t n = 0; n <= 70; ++n) {
      // One spare value past the end must stay untouched by every form.
      std::vector<float> a(2 * n + 1), b;
      for (size_t i = 0; i < a.size(); ++i) a[i] = std::sin(0.37f * float(i)) * 0.3f;
      b = a;
      // Values reach 0.3 * 5 = 1.5, so some are limited and others only scaled, and both paths are
      // compared.
      ApplyGainClampedIQ_Generic(a.data(), n, 5.0f);
      k.ApplyGainClampedIQ(b.data(), n, 5.0f);
      EXPECT_EQ(a, b) << dsp::KernelLevelName(level) << " " << n;
      // Works on the result of the first gain, so both buffers must have matched up to here. The
      // negative gain also exercises the limit with signs reversed.
      ApplyGainClamped_Generic(a.data(), n, -4.0f);
      k.ApplyGainClamped(b.data(), n, -4.0f);
      EXPECT_EQ(a, b) << dsp::KernelLevelName(level) << " " << n;
      // The spare value at the end is left out, as no gain was meant to reach it.
      for (size_t i = 0; i + 1 < a.size(); ++i) ASSERT_LE(std::fabs(a[i]), 1.0f);
    }
  }
  float x[2] = {0.5f, -0.1f};
  // 0.5 * 3 = 1.5 is cut to 1, while -0.1 * 3 = -0.3 stays. Each value is limited on its own; the
  // other half of the pair is not scaled down with it.
  ApplyGainClampedIQ_Generic(x, 1, 3.0f);
  EXPECT_EQ(x[0], 1.0f);
  EXPECT_FLOAT_EQ(x[1], -0.3f);
}

}  // namespace
