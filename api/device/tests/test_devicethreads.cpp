// One device on the simulated receiver driven from several threads at once
// and from inside its own IF, DDC1, DDC2, pre-processed and audio
// callbacks: control operations serialise, an operation that would have to
// join the calling thread is refused with 170 (a stop of the audio from its
// own tap completes without one), and the device works afterwards. Every
// sequence is seeded and every wait is bounded: a deadlock ends the program
// with a message instead of holding up the run.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <atomic>
#include <random>
#include <vector>

#include "HalvexAPI.h"
#include "cpufeatures.h"
#include "device.h"
#include "kerneltables.h"

using namespace halvex;

namespace {

constexpr DWORD kBound = 30000;  // ms: far beyond any healthy wait, even on a loaded machine

// A deadlock would hold the device's threads and the test with them, and a
// teardown that joins them would hang too: report it and end the program.
void WaitOrDie(HANDLE h, const char* what) {
  if (WaitForSingleObject(h, kBound) == WAIT_OBJECT_0) return;
  fprintf(stderr, "device threads test: no progress within %lu ms: %s\n", kBound, what);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
}

template <typename F>
struct TJob {
  F* f;
  uint32_t index;
};
template <typename F>
DWORD WINAPI RunJob(void* p) {
  auto* j = static_cast<TJob<F>*>(p);
  (*j->f)(j->index);
  return 0;
}

// Runs `f(index)` for index 0 .. count - 1 on threads of their own, joined
// within the bound.
template <typename F>
void RunThreads(uint32_t count, F f, const char* what) {
  std::vector<TJob<F>> jobs(count);
  std::vector<HANDLE> threads(count);
  for (uint32_t i = 0; i < count; ++i) {
    jobs[i] = {&f, i};
    threads[i] = CreateThread(nullptr, 0, RunJob<F>, &jobs[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  for (HANDLE t : threads) {
    WaitOrDie(t, what);
    CloseHandle(t);
  }
}

enum TWhere : uint32_t { IN_IF, IN_DDC1, IN_DDC2, IN_PREPROCESSED, IN_AUDIO, IN_NOWHERE };

// The codes a control operation may end with when others race it: success,
// not open (a Close of another thread), not ready (the stream it needs was
// stopped), an invalid value and busy (refused from a callback, or DDC1 type
// change while running).
bool Allowed(DWORD code) { return code == 0 || code == 6 || code == 21 || code == 87 || code == 170; }

// Records what arrives and, when armed, calls one operation from inside the
// first callback of one kind (channel 0 for the channel taps, tap 0 for the
// audio) and keeps its result and last error.
class Prober : public IHalvexDeviceCallback {
 public:
  using Operation = BOOL (*)(IHalvexDevice* d);

  ~Prober() {
    CloseHandle(done);
    CloseHandle(audio);
  }
  void Arm(TWhere w, Operation o) {
    ResetEvent(done);
    op = o;
    where.store(w);
  }

  void Halvex_IFCallback(IHalvexDevice* d, const int16_t*, uint32_t, uint16_t, uint32_t) override { Hit(IN_IF, d); }
  void Halvex_DDC1StreamCallback(IHalvexDevice* d, const void*, uint32_t, uint32_t) override { Hit(IN_DDC1, d); }
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice* d, uint32_t c, const float*, uint32_t) override {
    if (c == 0) Hit(IN_DDC2, d);
  }
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice* d, uint32_t c, const float*, uint32_t, float,
                                             float) override {
    if (c == 0) Hit(IN_PREPROCESSED, d);
  }
  void Halvex_AudioStreamCallback(IHalvexDevice* d, uint32_t c, uint32_t type, const float*, uint32_t) override {
    if (c < 3 && type == 2) {
      ++audioBlocks[c];
      SetEvent(audio);
    }
    if (c == 0 && type == 0) Hit(IN_AUDIO, d);
  }
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }

  std::atomic<uint32_t> where{IN_NOWHERE};
  Operation op = nullptr;
  BOOL result = FALSE;
  DWORD error = 0;
  std::atomic<uint32_t> audioBlocks[3] = {};
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE audio = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // auto-reset: one tap-2 block

 private:
  void Hit(TWhere w, IHalvexDevice* d) {
    uint32_t expected = w;
    if (!where.compare_exchange_strong(expected, IN_NOWHERE)) return;
    result = op(d);
    error = GetLastError();
    SetEvent(done);
  }
};

class DeviceThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitKernelTables(dsp::GetCpuFeatures()); }
  void SetUp() override {
    dev = new TDevice();
    ASSERT_TRUE(dev->Open(nullptr));
    dev->SetCallback(&prober);
  }
  void TearDown() override {
    // The last release powers off and joins every thread; bounded like the rest.
    TDevice* d = dev;
    dev = nullptr;
    RunThreads(1, [d](uint32_t) { d->Release(); }, "the last release");
  }
  // IF, DDC1 at type 0 and channels 0 and 1 with audio.
  void StartAll() {
    ASSERT_TRUE(dev->SetPower(1));
    ASSERT_TRUE(dev->StartIF(5));
    ASSERT_TRUE(dev->StartDDC1(1024));
    for (uint32_t c = 0; c < 2; ++c) {
      ASSERT_TRUE(dev->StartDDC2(c, 512)) << GetLastError();
      ASSERT_TRUE(dev->StartAudio(c, 512)) << GetLastError();
    }
  }
  // Waits for `blocks` more tap-2 audio blocks of channel `c`.
  void AwaitAudio(uint32_t c, uint32_t blocks) {
    const uint32_t target = prober.audioBlocks[c] + blocks;
    while (prober.audioBlocks[c] < target) WaitOrDie(prober.audio, "audio blocks");
  }
  // From outside every callback the device still does all it did: stop,
  // power cycle, start again, and audio arrives.
  void ExpectRecovers() {
    ASSERT_TRUE(dev->IsOpen());
    ASSERT_TRUE(dev->StopDDC1()) << GetLastError();
    ASSERT_TRUE(dev->SetPower(0)) << GetLastError();
    ASSERT_TRUE(dev->SetPower(1)) << GetLastError();
    ASSERT_TRUE(dev->SetDDC1(0)) << GetLastError();
    ASSERT_TRUE(dev->StartDDC1(1024)) << GetLastError();
    ASSERT_TRUE(dev->StartDDC2(0, 512)) << GetLastError();
    ASSERT_TRUE(dev->SetGain(0, 0)) << GetLastError();
    ASSERT_TRUE(dev->StartAudio(0, 512)) << GetLastError();
    AwaitAudio(0, 3);
  }

  TDevice* dev = nullptr;
  Prober prober;
};

// --- an operation from inside a callback ---------------------------------------------------

struct CalloutCase {
  const char* Name;
  TWhere Where;
  Prober::Operation Op;
  BOOL Result;
  DWORD Error;
  bool (*After)(TDevice* d);  // the state the call left, read from outside
};
void PrintTo(const CalloutCase& c, std::ostream* os) { *os << c.Name; }

class FromCallback : public DeviceThreads, public ::testing::WithParamInterface<CalloutCase> {};

TEST_P(FromCallback, NeitherHangsNorCrashesAndTheDeviceRecovers) {
  const CalloutCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAll());
  prober.Arm(c.Where, c.Op);
  WaitOrDie(prober.done, c.Name);
  EXPECT_EQ(prober.result, c.Result);
  EXPECT_EQ(prober.error, c.Error);
  EXPECT_TRUE(c.After(dev));
  ExpectRecovers();
}

bool IFRuns(TDevice* d) { return d->Driver()->IFRunning != 0; }
bool DDC1Runs(TDevice* d) { return d->DDC1Running(); }
bool DDC1Stopped(TDevice* d) { return !d->DDC1Running() && !d->Channel(0).Running; }
bool StillOpen(TDevice* d) { return d->IsOpen() && d->DDC1Running(); }
bool Channel0Runs(TDevice* d) { return d->Channel(0).Running && d->Channel(0).DDC2BlockLength == 512; }
bool Channel0Stopped(TDevice* d) { return !d->Channel(0).Running; }
bool Channel1Stopped(TDevice* d) { return !d->Channel(1).Running && d->Channel(0).Running; }
bool Audio0Stopped(TDevice* d) {
  TDDC2Chain& ch = d->Channel(0).Chain;
  TDDC2Chain::Lock lock(ch);
  return !ch.Audio.Running && !ch.Audio.Block && !ch.AudioStopPending;
}
bool Audio0Runs(TDevice* d) { return d->Channel(0).Chain.Audio.Running && d->Channel(0).Chain.Audio.BlockLength == 512; }
bool Audio1Stopped(TDevice* d) { return !d->Channel(1).Chain.Audio.Running && d->Channel(0).Chain.Audio.Running; }
bool StillAM(TDevice* d) { return d->Channel(0).Chain.Demodulator.Mode == DEMODULATOR_MODE_AM; }
bool Volume10(TDevice* d) { return d->Channel(0).Chain.Audio.Volume == 10; }

bool CallbackKept(TDevice* d) { return d->GetCallback() != nullptr; }

BOOL ClearCallback(IHalvexDevice* d) {
  d->SetCallback(nullptr);
  return FALSE;  // no result either: the last error tells
}

BOOL CloseDevice(IHalvexDevice* d) {
  d->Close();
  return FALSE;  // Close has no result; its last error tells
}

INSTANTIATE_TEST_SUITE_P(
    Table, FromCallback,
    ::testing::Values(
        CalloutCase{"StopIF in the IF callback", IN_IF, [](IHalvexDevice* d) { return d->StopIF(); }, FALSE, 170,
                    IFRuns},
        CalloutCase{"StartIF with another period in the IF callback", IN_IF,
                    [](IHalvexDevice* d) { return d->StartIF(7); }, FALSE, 170, IFRuns},
        CalloutCase{"SetPower off in the IF callback", IN_IF, [](IHalvexDevice* d) { return d->SetPower(0); }, FALSE,
                    170, IFRuns},
        CalloutCase{"Close in the IF callback", IN_IF, CloseDevice, FALSE, 170, StillOpen},
        CalloutCase{"StopDDC1 in the IF callback", IN_IF, [](IHalvexDevice* d) { return d->StopDDC1(); }, TRUE, 0,
                    DDC1Stopped},
        CalloutCase{"StopDDC1 in the DDC1 callback", IN_DDC1, [](IHalvexDevice* d) { return d->StopDDC1(); }, FALSE,
                    170, DDC1Runs},
        CalloutCase{"StartDDC1 with another length in the DDC1 callback", IN_DDC1,
                    [](IHalvexDevice* d) { return d->StartDDC1(2048); }, FALSE, 170, DDC1Runs},
        CalloutCase{"Open in the DDC1 callback", IN_DDC1, [](IHalvexDevice* d) { return d->Open(nullptr); }, FALSE, 170,
                    StillOpen},
        CalloutCase{"Close in the DDC1 callback", IN_DDC1, CloseDevice, FALSE, 170, StillOpen},
        CalloutCase{"SetCallback in the DDC1 callback", IN_DDC1, ClearCallback, FALSE, 170, CallbackKept},
        CalloutCase{"SetCallback in the audio callback", IN_AUDIO, ClearCallback, FALSE, 170, CallbackKept},
        CalloutCase{"StopDDC2 in the DDC1 callback", IN_DDC1, [](IHalvexDevice* d) { return d->StopDDC2(0); }, TRUE,
                    0, Channel0Stopped},
        CalloutCase{"StopDDC2 of its own channel in the DDC2 callback", IN_DDC2,
                    [](IHalvexDevice* d) { return d->StopDDC2(0); }, FALSE, 170, Channel0Runs},
        CalloutCase{"StopDDC2 of another channel in the DDC2 callback", IN_DDC2,
                    [](IHalvexDevice* d) { return d->StopDDC2(1); }, TRUE, 0, Channel1Stopped},
        CalloutCase{"StopDDC1 in the DDC2 callback", IN_DDC2, [](IHalvexDevice* d) { return d->StopDDC1(); }, FALSE,
                    170, DDC1Runs},
        CalloutCase{"StopAudio in the DDC2 callback", IN_DDC2, [](IHalvexDevice* d) { return d->StopAudio(0); }, TRUE,
                    0, Audio0Stopped},
        CalloutCase{"StartDDC2 with another length in the pre-processed callback", IN_PREPROCESSED,
                    [](IHalvexDevice* d) { return d->StartDDC2(0, 1024); }, FALSE, 170, Channel0Runs},
        CalloutCase{"Close in the pre-processed callback", IN_PREPROCESSED, CloseDevice, FALSE, 170, StillOpen},
        CalloutCase{"StopAudio of its own channel in the audio callback", IN_AUDIO,
                    [](IHalvexDevice* d) { return d->StopAudio(0); }, TRUE, 0, Audio0Stopped},
        CalloutCase{"StopAudio of another channel in the audio callback", IN_AUDIO,
                    [](IHalvexDevice* d) { return d->StopAudio(1); }, TRUE, 0, Audio1Stopped},
        CalloutCase{"StartAudio with another length in the audio callback", IN_AUDIO,
                    [](IHalvexDevice* d) { return d->StartAudio(0, 1024); }, FALSE, 170, Audio0Runs},
        CalloutCase{"SetDemodulatorMode in the audio callback", IN_AUDIO,
                    [](IHalvexDevice* d) { return d->SetDemodulatorMode(0, DEMODULATOR_MODE_USB); }, FALSE, 170,
                    StillAM},
        CalloutCase{"SetVolume in the audio callback", IN_AUDIO,
                    [](IHalvexDevice* d) { return d->SetVolume(0, 10); }, TRUE, 0, Volume10},
        CalloutCase{"StopDDC2 of its own channel in the audio callback", IN_AUDIO,
                    [](IHalvexDevice* d) { return d->StopDDC2(0); }, FALSE, 170, Channel0Runs},
        CalloutCase{"StopDDC1 in the audio callback", IN_AUDIO, [](IHalvexDevice* d) { return d->StopDDC1(); }, FALSE,
                    170, DDC1Runs},
        CalloutCase{"Close in the audio callback", IN_AUDIO, CloseDevice, FALSE, 170, StillOpen}));

// A stop of the audio from its own tap 0 ends the audio at once: the block
// being assembled reaches neither tap 1 nor tap 2, and no later block comes.
TEST_F(DeviceThreads, AudioStoppedFromItsOwnTapDeliversNothingMore) {
  ASSERT_NO_FATAL_FAILURE(StartAll());
  AwaitAudio(0, 2);
  prober.Arm(IN_AUDIO, [](IHalvexDevice* d) { return d->StopAudio(0); });
  WaitOrDie(prober.done, "StopAudio in the audio callback");
  ASSERT_TRUE(prober.result);
  const uint32_t delivered = prober.audioBlocks[0];
  AwaitAudio(1, 8);
  EXPECT_EQ(prober.audioBlocks[0].load(), delivered);
  EXPECT_TRUE(Audio0Stopped(dev));
  ExpectRecovers();
}

// The last reference may go inside a callback: the device is not destroyed
// under its running thread, nor does the release wait for that thread; it
// is closed and destroyed once the callback has returned.
class WatchedDevice : public TDevice {
 public:
  explicit WatchedDevice(HANDLE gone) : gone_(gone) {}

 protected:
  ~WatchedDevice() override { SetEvent(gone_); }

 private:
  HANDLE gone_;
};

TEST_F(DeviceThreads, LastReleaseInACallbackDestroysTheDeviceAfterItReturns) {
  HANDLE gone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Prober local;
  auto* watched = new WatchedDevice(gone);
  ASSERT_TRUE(watched->Open(nullptr));
  watched->SetCallback(&local);
  ASSERT_TRUE(watched->SetPower(1));
  ASSERT_TRUE(watched->StartDDC1(1024));
  ASSERT_TRUE(watched->StartDDC2(0, 512));
  local.Arm(IN_DDC2, [](IHalvexDevice* d) { return BOOL(d->Release() == 0); });
  WaitOrDie(local.done, "the last release in a DDC2 callback");
  EXPECT_TRUE(local.result);
  WaitOrDie(gone, "the device's end after the callback");
  CloseHandle(gone);
}

// A setting from inside an audio callback waits for the control lock like
// any other call while another thread runs operations that need no
// channel's processing lock; it is refused only when the holder stops the
// device's threads or waits for a processing lock the callback may hold.
TEST_F(DeviceThreads, SettingFromAnAudioCallbackWaitsForOtherThreadsOperations) {
  struct Setter : Prober {
    std::atomic<uint32_t> calls{0}, refused{0};
    HANDLE enough = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Setter() { CloseHandle(enough); }
    void Halvex_AudioStreamCallback(IHalvexDevice* d, uint32_t c, uint32_t type, const float*, uint32_t) override {
      if (c != 0 || type != 0 || calls >= 40) return;
      if (!d->SetVolume(0, uint8_t(calls % 32))) ++refused;
      if (++calls == 40) SetEvent(enough);
    }
  } setter;
  ASSERT_TRUE(dev->SetPower(1));
  ASSERT_TRUE(dev->StartDDC1(1024));
  ASSERT_TRUE(dev->StartDDC2(0, 64));
  ASSERT_TRUE(dev->StartAudio(0, 64));
  dev->SetCallback(&setter);
  std::atomic<bool> done{false};
  RunThreads(
      2,
      [&](uint32_t index) {
        if (index == 0) {
          WaitOrDie(setter.enough, "settings from the audio callback");
          done = true;
          return;
        }
        uint32_t hz = 0, low = 0, high = 0;
        while (!done) {
          dev->GetDDC1Frequency(&hz);
          dev->GetPreselectors(&low, &high);
        }
      },
      "settings from an audio callback beside another thread");
  dev->SetCallback(&prober);
  EXPECT_EQ(setter.refused.load(), 0u);
}

// --- several threads ----------------------------------------------------------------

// Two threads starting and stopping DDC1 and the channels on one device:
// each operation completes whole (the stop never frees what a start is
// still setting up, a start never finds the other's half-stopped thread),
// and afterwards the device starts as before.
TEST_F(DeviceThreads, StartsAndStopsFromTwoThreadsSerialise) {
  ASSERT_TRUE(dev->SetPower(1));
  std::atomic<uint32_t> bad{0}, lastBad{0};
  RunThreads(
      2,
      [&](uint32_t index) {
        std::mt19937 rng(0x5EED0 + index);
        const uint32_t lengths[] = {64, 1024, 2048, 4096};
        for (int i = 0; i < 400; ++i) {
          BOOL ok;
          switch (rng() % 4) {
            case 0: ok = dev->StartDDC1(lengths[rng() % 4]); break;
            case 1: ok = dev->StopDDC1(); break;
            case 2: ok = dev->StartDDC2(rng() % 3, lengths[rng() % 3]); break;
            default: ok = dev->StopDDC2(rng() % 3); break;
          }
          const DWORD code = ok ? 0 : GetLastError();
          // Racing the other thread only ever leaves a channel without DDC1.
          if (code != 0 && code != 21) {
            ++bad;
            lastBad = code;
          }
        }
      },
      "two threads starting and stopping DDC1");
  EXPECT_EQ(bad.load(), 0u) << "last unexpected code " << lastBad.load();
  ExpectRecovers();
}

// Three threads run seeded mixes of every kind of operation, while each
// callback now and then calls one itself (stops, restarts, Close, power,
// settings with values that are not finite). Every result is one a caller
// can expect, nothing hangs or crashes, and the device works afterwards.
TEST_F(DeviceThreads, StressFromThreadsAndCallbacksLeavesAWorkingDevice) {
  struct Stress : Prober {
    std::atomic<bool> on{true};
    std::atomic<uint32_t> calls{0}, bad{0}, lastBad{0}, fromCallbacks{0};
    void Check(BOOL ok) {
      const DWORD code = ok ? 0 : GetLastError();
      if (!Allowed(code)) {
        ++bad;
        lastBad = code;
      }
    }
    // Every 5th callback of the device calls one operation, chosen by the
    // call's number (the streams' timing decides which callback gets it).
    void Act(IHalvexDevice* d) {
      if (!on) return;
      const uint32_t n = ++calls;
      if (n % 5) return;
      ++fromCallbacks;
      std::mt19937 rng(n);
      const uint32_t ch = rng() % 3;
      switch (rng() % 12) {
        case 0: Check(d->StopIF()); break;
        case 1: Check(d->StartIF(uint16_t(3 + rng() % 5))); break;
        case 2: Check(d->StopDDC1()); break;
        case 3: Check(d->StartDDC1(64u << (rng() % 3))); break;
        case 4: Check(d->StopDDC2(ch)); break;
        case 5: Check(d->StartDDC2(ch, 64u << (rng() % 2))); break;
        case 6: Check(d->StopAudio(ch)); break;
        case 7: Check(d->StartAudio(ch, 64u << (rng() % 3))); break;
        case 8: Check(d->SetDemodulatorMode(ch, rng() % 2 ? DEMODULATOR_MODE_AM : DEMODULATOR_MODE_USB)); break;
        case 9: Check(d->SetGain(ch, rng() % 2 ? NAN : 6.0)); break;
        case 10:
          d->Close();  // never from a callback: the device stays open
          if (GetLastError() != 170 || !d->IsOpen()) {
            ++bad;
            lastBad = 0xC105E;
          }
          break;
        default: Check(d->SetPower(0)); break;
      }
    }
    void Halvex_IFCallback(IHalvexDevice* d, const int16_t*, uint32_t, uint16_t, uint32_t) override { Act(d); }
    void Halvex_DDC1StreamCallback(IHalvexDevice* d, const void*, uint32_t, uint32_t) override { Act(d); }
    void Halvex_DDC2StreamCallback(IHalvexDevice* d, uint32_t, const float*, uint32_t) override { Act(d); }
    void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice* d, uint32_t, const float*, uint32_t, float,
                                               float) override {
      Act(d);
    }
    void Halvex_AudioStreamCallback(IHalvexDevice* d, uint32_t c, uint32_t type, const float* x,
                                    uint32_t n) override {
      Prober::Halvex_AudioStreamCallback(d, c, type, x, n);
      Act(d);
    }
  } stress;
  dev->SetCallback(&stress);
  ASSERT_TRUE(dev->SetPower(1));
  std::atomic<uint32_t> bad{0}, lastBad{0};
  RunThreads(
      3,
      [&](uint32_t index) {
        std::mt19937 rng(0xC0FFEE + index);
        for (int i = 0; i < 600; ++i) {
          const uint32_t ch = rng() % 3;
          BOOL ok = TRUE;
          switch (rng() % 20) {
            case 0: ok = dev->SetPower(rng() % 4 != 0); break;
            case 1: ok = dev->StartIF(uint16_t(2 + rng() % 4)); break;
            case 2: ok = dev->StopIF(); break;
            case 3: ok = dev->SetDDC1(rng() % 6); break;
            case 4:
            case 5: ok = dev->StartDDC1(64u << (rng() % 3)); break;
            case 6: ok = dev->StopDDC1(); break;
            case 7:
            case 8: ok = dev->StartDDC2(ch, 64u << (rng() % 2)); break;
            case 9: ok = dev->StopDDC2(ch); break;
            case 10:
            case 11: ok = dev->StartAudio(ch, 64u << (rng() % 3)); break;
            case 12: ok = dev->StopAudio(ch); break;
            case 13: ok = dev->SetDemodulatorMode(ch, rng() % 3 ? DEMODULATOR_MODE_AM : DEMODULATOR_MODE_FM); break;
            case 14: ok = dev->SetFrequency(ch, 14990000 + rng() % 20000); break;
            case 15: ok = dev->SetMaxAGCGain(ch, rng() % 2 ? INFINITY : 60.0); break;
            case 16: ok = dev->SetAGC(ch, rng() % 2); break;
            case 17: {
              float peak, rms;
              ok = dev->GetSignalLevel(ch, &peak, &rms);
              break;
            }
            case 18:
              if (rng() % 8 == 0) {
                dev->Close();
                ok = dev->Open(nullptr);
              }
              break;
            default: ok = dev->SetVolume(ch, uint8_t(rng() % 32)); break;
          }
          const DWORD code = ok ? 0 : GetLastError();
          if (!Allowed(code)) {
            ++bad;
            lastBad = code;
          }
        }
      },
      "threads and callbacks driving one device");
  stress.on = false;
  dev->SetCallback(&prober);  // before `stress` goes
  EXPECT_EQ(bad.load(), 0u) << "last unexpected code " << lastBad.load();
  EXPECT_EQ(stress.bad.load(), 0u) << "last unexpected code in a callback " << stress.lastBad.load();
  EXPECT_GT(stress.fromCallbacks.load(), 0u);
  if (!dev->IsOpen()) {
    ASSERT_TRUE(dev->Open(nullptr));
  }
  ExpectRecovers();
}

}  // namespace
