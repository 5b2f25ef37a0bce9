// DDC2 channels of a device on the simulated receiver (carriers at
// 14999000, 15000000 and 15001000 Hz: an AM signal with a 1 kHz tone at 50 %
// depth): setter clamps and refusals, every tap at 48000 samples per second,
// AM, USB/LSB, notch, synchronous detector, mute, AGC, and three channels at
// once at the widest DDC1 type that every channel resamples in software.
// HALVEX_SERIAL_TEST: streams in real time and checks rates and drops.
#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <vector>

#include "HalvexAPI.h"
#include "cpufeatures.h"
#include "ddc2alloc.h"
#include "ddc2nb.h"
#include "demodulatorkernels.h"
#include "device.h"
#include "devicekernels.h"
#include "fir_f32.h"
#include "fir_f32_2ch.h"
#include "kerneltables.h"
#include "oscillator.h"
#include "tests/ddc2testsignals.h"

using namespace halvex;

namespace {

constexpr double kCarrier = 1.0 / 64;  // the 15 MHz carrier's amplitude (2^-6 of full scale)

// Keeps the taps of every channel; `target` samples at tap 2 of every
// channel in `waitFor` set `ready`. A test that changes a running channel
// marks where the change reached the audio, or stops keeping audio before
// it, so that what it measures never depends on how long the machine took
// to get there.
class Recorder : public IHalvexDeviceCallback {
 public:
  struct Channel {
    std::vector<float> Audio[3];
    std::vector<float> Pre;
    uint64_t DDC2Pairs = 0;
    float MaxMagnitude = 0;
  };
  Channel ch[3];
  std::atomic<uint32_t> waitFor{1}, target{48000};
  std::atomic<bool> markNext{false};  // the next audio of channel 0 sets `mark`...
  std::atomic<size_t> mark{0};        // ...to the length of its tap 0 then,
  std::atomic<size_t> markTap2{0};    // and `target` counts its tap 2 from there
  std::atomic<bool> keeping{true};    // cleared: no more audio is kept
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~Recorder() { CloseHandle(ready); }

  void Halvex_IFCallback(IHalvexDevice*, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void*, uint32_t, uint32_t) override {}
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t c, const float*, uint32_t n) override { ch[c].DDC2Pairs += n; }
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t c, const float* x, uint32_t n, float,
                                             float) override {
    Channel& r = ch[c];
    if (r.Pre.size() < 2 * 400000) r.Pre.insert(r.Pre.end(), x, x + 2 * n);
    for (uint32_t k = 0; k < n; ++k) r.MaxMagnitude = std::max(r.MaxMagnitude, hypotf(x[2 * k], x[2 * k + 1]));
  }
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t c, uint32_t type, const float* x, uint32_t n) override {
    if (!keeping) return;
    if (c == 0 && type == 0 && markNext) {
      markTap2 = ch[0].Audio[2].size();
      mark = ch[0].Audio[0].size();
      markNext = false;
    }
    ch[c].Audio[type].insert(ch[c].Audio[type].end(), x, x + n);
    if (type == 2) {
      bool all = true;
      for (uint32_t i = 0; i < 3; ++i)
        if ((waitFor >> i & 1) && (ch[i].Audio[2].size() < target + (i == 0 ? markTap2.load() : 0) ||
                                   (i == 0 && markNext)))
          all = false;
      if (all) SetEvent(ready);
    }
  }
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }

  // Amplitude at f of a channel's tap, skipping the first `skip` samples.
  double Tone(uint32_t c, uint32_t tap, double f, size_t skip = 9600) const {
    const auto& a = ch[c].Audio[tap];
    if (a.size() <= skip + 4800) return -1;
    return testsig::ToneAmplitude(a.data() + skip, a.size() - skip, f, 48000);
  }
};

// Time for the simulated receiver's stream threads. None passes for them
// until the fixture has started every channel and its audio: a stream let go
// at the first start would run on through the later starts, which a loaded
// machine can hold up for long, and hand the first channels DDC2 data that
// comes before their audio, which the rates are measured against.
// From then on it is the system's time, or, paced, each thread's clock moves
// on only by its own waits, and a wait moves it only once every running
// channel has taken up all it was given. Paced streams never run ahead of
// the channels, however long a loaded machine keeps the channel threads off
// a core, so a dropped block is the chain's own loss. Each stream still gets
// one wait's worth of time per wait, so none of them hands over more than a
// block or two at once.
class TStreamClock : public IApiClock {
 public:
  // Before the streams start.
  void Pace(TDevice* device) {
    device_ = device;
    paced_ = true;
  }
  void Release() {
    releasedAt_ = SystemClock().Now();
    held_ = false;
  }
  int64_t Now() override {
    if (paced_) return now_;
    return held_ ? 0 : SystemClock().Now() - releasedAt_;
  }
  int64_t Frequency() override { return paced_ ? 1000000 : SystemClock().Frequency(); }
  DWORD WaitFor(HANDLE event, DWORD ms) override {
    if (held_) return WaitForSingleObject(event, 1) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    if (!paced_) return WaitForSingleObject(event, ms);
    // The channels' rings have no event for "empty", so they are looked at
    // each millisecond; the stream's own event still ends the wait at once.
    while (!ChannelsCaughtUp())
      if (WaitForSingleObject(event, 1) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    now_ += int64_t(ms) * 1000;
    return WAIT_TIMEOUT;
  }

 private:
  bool ChannelsCaughtUp() {
    for (uint32_t i = 0; i < HALVEX_CHANNEL_COUNT; ++i) {
      TDDC2Channel& c = device_->Channel(i);
      if (!c.Running) continue;
      if (c.FeedMode == FEED_RESAMPLE && (c.FullInput.Count() || c.FreeInput.Count() < c.FreeInput.Capacity()))
        return false;
      // All DDC2 blocks free but the one the intake may be filling.
      if (c.FullDDC2.Count() || c.FreeDDC2.Count() + 1 < c.FreeDDC2.Capacity()) return false;
    }
    return true;
  }
  TDevice* device_ = nullptr;
  std::atomic<bool> paced_{false}, held_{true};
  std::atomic<int64_t> releasedAt_{0};
  static inline thread_local int64_t now_ = 1;
};

class DeviceChannel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitKernelTables(dsp::GetCpuFeatures());
  }
  void SetUp() override {
    SetApiClock(&clock);
    dev = new TDevice();
    ASSERT_TRUE(dev->Open(nullptr));
    ASSERT_TRUE(dev->SetPower(1));
    dev->SetCallback(&rec);
  }
  void TearDown() override {
    dev->SetCallback(nullptr);
    dev->Release();
    SetApiClock(nullptr);  // after the streams' threads have ended
  }
  // Lets the streams go no faster than the channels keep up with.
  void PaceStreamsByTheChannels() { clock.Pace(dev); }
  // DDC1 of `type` at 15 MHz and the channels of `mask` started with audio.
  void Start(uint32_t type, uint32_t mask, uint32_t block = 1024, uint32_t ddc1Block = 0) {
    ASSERT_TRUE(dev->SetDDC1(type));
    ASSERT_TRUE(dev->SetDDC1Frequency(15000000));
    ASSERT_TRUE(dev->StartDDC1(ddc1Block ? ddc1Block : type > 5 ? 16384 : 1024));
    for (uint32_t c = 0; c < 3; ++c)
      if (mask >> c & 1) {
        ASSERT_TRUE(dev->StartDDC2(c, block)) << GetLastError();
        ASSERT_TRUE(dev->StartAudio(c, 1024)) << GetLastError();
      }
    rec.waitFor = mask;
    clock.Release();
  }
  // Waits for `seconds` of audio on every started channel (never hangs).
  // The streams keep running unless `stop` is set.
  void Listen(double seconds, bool stop = true) {
    rec.target = uint32_t(seconds * 48000);
    ASSERT_EQ(WaitForSingleObject(rec.ready, DWORD(seconds * 1000) * 4 + 5000), WAIT_OBJECT_0);
    if (stop) {
      ASSERT_TRUE(dev->StopDDC1());
    }
  }
  template <typename T>
  T State(uint32_t c, uint32_t code) {
    T v{};
    EXPECT_TRUE(dev->GetDemodulatorState(c, code, &v, sizeof v));
    return v;
  }

  TDevice* dev = nullptr;
  Recorder rec;
  TStreamClock clock;
};

TEST_F(DeviceChannel, StartRefusalsAndBlockLengths) {
  EXPECT_FALSE(dev->StartDDC2(0, 1024));
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_NOT_READY));
  EXPECT_FALSE(dev->StartDDC2(3, 1024));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_FALSE(dev->StartAudio(0, 1024));
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_NOT_READY));
  ASSERT_TRUE(dev->StartDDC1(1024));
  ASSERT_TRUE(dev->StartDDC2(0, 100));
  EXPECT_EQ(dev->Channel(0).DDC2BlockLength, 128u);
  ASSERT_TRUE(dev->StartDDC2(0, 0));
  EXPECT_EQ(dev->Channel(0).DDC2BlockLength, 64u);
  ASSERT_TRUE(dev->StartAudio(0, 1000));
  EXPECT_EQ(dev->Channel(0).Chain.Audio.BlockLength, 1024u);
  uint32_t type = 9;
  HalvexDDCInfo info{};
  ASSERT_TRUE(dev->GetDDC2(&type, &info));
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(info.SampleRate, 25000u);
  ASSERT_TRUE(dev->StopDDC2(0));
  EXPECT_EQ(dev->Channel(0).Chain.Audio.Running, 0);
  float peak = 0, rms = 0;
  ASSERT_TRUE(dev->GetSignalLevel(0, &peak, &rms));
  EXPECT_EQ(peak, 2e-16f);
  EXPECT_EQ(rms, 2e-16f);
}

TEST_F(DeviceChannel, SettersClampAndRefuse) {
  ASSERT_TRUE(dev->SetDDC1(5));  // DDC2 bandwidth 64000
  // The type change re-rates every channel's chain and demodulator.
  for (uint32_t c = 0; c < 3; ++c) {
    const TDDC2Chain& chain = dev->Channel(c).Chain;
    EXPECT_EQ(chain.ChannelFilter->GetInputRate(), 80000.0);
    EXPECT_EQ(chain.NoiseBlanker.Filter.GetInputRate(), 80000.0);
    EXPECT_EQ(chain.NoiseBlanker.Filter.GetHighEdge(), 15000.0);
    EXPECT_EQ(chain.MixerA.SampleRate, 80000u);
    EXPECT_EQ(chain.Demodulator.InputRate, 80000u);
    EXPECT_EQ(chain.Audio.Resampler->GetDecimation(), 5u);
  }
  uint32_t u = 0;
  int32_t i = 0;
  double d = 0;
  uint8_t v = 0;
  ASSERT_TRUE(dev->SetDemodulatorFilterBandwidth(1, 100000));
  ASSERT_TRUE(dev->GetDemodulatorFilterBandwidth(1, &u));
  EXPECT_EQ(u, 64000u);
  ASSERT_TRUE(dev->SetDemodulatorFilterLength(1, 1));
  ASSERT_TRUE(dev->GetDemodulatorFilterLength(1, &u));
  EXPECT_EQ(u, 64u);
  ASSERT_TRUE(dev->SetDemodulatorFilterLength(1, 40000));
  ASSERT_TRUE(dev->GetDemodulatorFilterLength(1, &u));
  EXPECT_EQ(u, 32768u);
  ASSERT_TRUE(dev->SetNotchFilterBandwidth(1, 0, 0));
  ASSERT_TRUE(dev->GetNotchFilterBandwidth(1, 0, &u));
  EXPECT_EQ(u, 1u);
  ASSERT_TRUE(dev->SetNotchFilterBandwidth(1, 1, 5000));
  ASSERT_TRUE(dev->GetNotchFilterBandwidth(1, 1, &u));
  EXPECT_EQ(u, 3000u);
  ASSERT_TRUE(dev->SetNotchFilterLength(1, 1, 100));
  ASSERT_TRUE(dev->GetNotchFilterLength(1, 1, &u));
  EXPECT_EQ(u, 128u);
  EXPECT_FALSE(dev->SetNotchFilter(1, 2, 1));
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_FALSE(dev->GetNotchFilterFrequency(1, 2, &i));
  EXPECT_EQ(GetLastError(), 87u);
  ASSERT_TRUE(dev->SetVolume(1, 200));
  ASSERT_TRUE(dev->GetVolume(1, &v));
  EXPECT_EQ(v, 31);
  ASSERT_TRUE(dev->SetAudioFilterLength(1, 10));
  ASSERT_TRUE(dev->GetAudioFilterLength(1, &u));
  EXPECT_EQ(u, 64u);
  ASSERT_TRUE(dev->SetDDC2NoiseBlankerThreshold(1, 0.5));
  ASSERT_TRUE(dev->GetDDC2NoiseBlankerThreshold(1, &d));
  EXPECT_EQ(d, 1.0);
  ASSERT_TRUE(dev->SetAGCParams(1, 0, 0, -20));
  double a = 0, dc = 0, ref = 0;
  ASSERT_TRUE(dev->GetAGCParams(1, &a, &dc, &ref));
  EXPECT_EQ(a, 0.001);
  EXPECT_EQ(dc, 0.001);
  EXPECT_EQ(ref, -20.0);
  ASSERT_TRUE(dev->SetDemodulatorMode(1, DEMODULATOR_MODE_LSB));
  for (uint32_t bad : {7u, 15u, 20u, 99u}) {
    EXPECT_FALSE(dev->SetDemodulatorMode(1, bad));
    EXPECT_EQ(GetLastError(), 87u);
  }
  ASSERT_TRUE(dev->GetDemodulatorMode(1, &u));
  EXPECT_EQ(u, uint32_t(DEMODULATOR_MODE_LSB));
  const uint32_t sideband = 2;
  EXPECT_FALSE(dev->SetDemodulatorParam(1, DEMODULATOR_PARAM_ISB_SIDEBAND, &sideband, 8));
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_INVALID_USER_BUFFER));
  EXPECT_FALSE(dev->SetDemodulatorParam(1, DEMODULATOR_PARAM_AMS_SIDEBAND, nullptr, 4));
  EXPECT_EQ(GetLastError(), 87u);
  // Open puts every setting back to its default.
  ASSERT_TRUE(dev->Open(nullptr));
  ASSERT_TRUE(dev->GetDemodulatorMode(1, &u));
  EXPECT_EQ(u, uint32_t(DEMODULATOR_MODE_AM));
  ASSERT_TRUE(dev->GetDemodulatorFilterBandwidth(1, &u));
  EXPECT_EQ(u, 6000u);
  ASSERT_TRUE(dev->GetVolume(1, &v));
  EXPECT_EQ(v, 20);
}

TEST_F(DeviceChannel, AMAt15MHzGivesTheToneAtEveryTapAt48000SamplesPerSecond) {
  ASSERT_NO_FATAL_FAILURE(Start(0, 0b11));
  ASSERT_TRUE(dev->SetMute(1, 1));
  ASSERT_NO_FATAL_FAILURE(Listen(1.5, false));
  const double depth = State<double>(0, DEMODULATOR_STATE_AM_DEPTH);
  ASSERT_TRUE(dev->StopDDC1());
  for (uint32_t c = 0; c < 2; ++c) {
    const double seconds = double(rec.ch[c].DDC2Pairs) / 25000;
    for (uint32_t tap = 0; tap < 3; ++tap)
      EXPECT_NEAR(rec.ch[c].Audio[tap].size() / seconds, 48000, 48000 * 0.03) << c << " " << tap;
  }
  EXPECT_NEAR(depth, 50.0, 3.0);
  EXPECT_NEAR(rec.Tone(0, 0, 1000), kCarrier * 0.5, kCarrier * 0.05);
  EXPECT_LT(rec.Tone(0, 0, 3000), kCarrier * 0.01);
  // Volume 20 of 31 at tap 2.
  EXPECT_NEAR(rec.Tone(0, 2, 1000) / rec.Tone(0, 1, 1000), pow(20.0 / 31, 3), 0.01);
  // Mute silences tap 2 only.
  EXPECT_NEAR(rec.Tone(1, 0, 1000), kCarrier * 0.5, kCarrier * 0.05);
  EXPECT_GT(rec.Tone(1, 1, 1000), kCarrier * 0.4);
  for (float x : rec.ch[1].Audio[2]) ASSERT_EQ(x, 0.0f);
}

TEST_F(DeviceChannel, USBAndLSBBesideTheCarrierGiveTheBeatTone) {
  // USB tuned 1200 Hz below the carrier and LSB 1200 Hz above it: the
  // carrier beats at 1200 Hz, one sideband at 200 Hz, the other at 2200 Hz.
  ASSERT_TRUE(dev->SetDemodulatorMode(0, DEMODULATOR_MODE_USB));
  ASSERT_TRUE(dev->SetDemodulatorMode(1, DEMODULATOR_MODE_LSB));
  for (uint32_t c = 0; c < 2; ++c) ASSERT_TRUE(dev->SetDemodulatorFilterBandwidth(c, 2600));
  ASSERT_TRUE(dev->SetDemodulatorFrequency(0, -1200));
  ASSERT_TRUE(dev->SetDemodulatorFrequency(1, 1200));
  ASSERT_NO_FATAL_FAILURE(Start(0, 0b11));
  ASSERT_NO_FATAL_FAILURE(Listen(1.5));
  for (uint32_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_NEAR(rec.Tone(c, 0, 1200), kCarrier * sqrt(2.0), kCarrier * 0.1);
    EXPECT_NEAR(rec.Tone(c, 0, 200), kCarrier / 4 * sqrt(2.0), kCarrier * 0.05);
    EXPECT_NEAR(rec.Tone(c, 0, 2200), kCarrier / 4 * sqrt(2.0), kCarrier * 0.05);
    EXPECT_LT(rec.Tone(c, 0, 1000), kCarrier * 0.02);
  }
}

TEST_F(DeviceChannel, NotchOnTheCarrierRemovesIt) {
  ASSERT_TRUE(dev->SetNotchFilterFrequency(0, 0, 0));
  ASSERT_TRUE(dev->SetNotchFilterBandwidth(0, 0, 200));
  ASSERT_TRUE(dev->SetNotchFilter(0, 0, 1));
  ASSERT_NO_FATAL_FAILURE(Start(0, 0b11));
  ASSERT_NO_FATAL_FAILURE(Listen(1.0));
  auto tone = [&](uint32_t c, double f) {
    const auto& p = rec.ch[c].Pre;
    const size_t n = p.size() / 2, from = n / 2;
    double re = 0, im = 0;
    for (size_t k = from; k < n; ++k) {
      const double ph = -2 * M_PI * f * double(k) / 25000;
      re += p[2 * k] * cos(ph) - p[2 * k + 1] * sin(ph);
      im += p[2 * k] * sin(ph) + p[2 * k + 1] * cos(ph);
    }
    return hypot(re, im) / double(n - from);
  };
  EXPECT_LT(tone(0, 0), kCarrier * 0.01);
  EXPECT_NEAR(tone(0, 1000), kCarrier / 4, kCarrier * 0.03);
  EXPECT_NEAR(tone(1, 0), kCarrier, kCarrier * 0.05);  // the other channel keeps it
}

TEST_F(DeviceChannel, SyncDetectorLocksOnAnOffsetCarrierAndReportsIt) {
  ASSERT_TRUE(dev->SetDemodulatorMode(0, DEMODULATOR_MODE_AMS));
  ASSERT_TRUE(dev->SetDemodulatorFrequency(0, -300));  // the carrier lies 300 Hz above
  ASSERT_NO_FATAL_FAILURE(Start(0, 0b1));
  rec.target = 48000 * 3 / 2;
  ASSERT_EQ(WaitForSingleObject(rec.ready, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(State<uint32_t>(0, DEMODULATOR_STATE_AMS_LOCK), 1u);
  EXPECT_NEAR(State<double>(0, DEMODULATOR_STATE_AMS_CARRIER_OFFSET), 300.0, 2.0);
  EXPECT_EQ(dev->Channel(0).Chain.Demodulator.Locked, 1);
  // Retuning restarts the search; the tone below is the locked one's.
  rec.keeping = false;
  ASSERT_TRUE(dev->SetDemodulatorFrequency(0, -200));
  EXPECT_EQ(dev->Channel(0).Chain.Demodulator.Locked, 0);
  ASSERT_TRUE(dev->StopDDC1());
  EXPECT_NEAR(rec.Tone(0, 0, 1000, 48000), kCarrier * 0.5, kCarrier * 0.05);
}

TEST_F(DeviceChannel, AGCKeepsTheOutputBounded) {
  ASSERT_TRUE(dev->SetAGC(0, 1));
  ASSERT_TRUE(dev->SetMaxAGCGain(0, 120));
  ASSERT_TRUE(dev->SetAGCParams(0, 0.002, 0.05, 0));
  ASSERT_TRUE(dev->SetGain(1, 60));  // fixed gain, limited to [-1, 1]
  ASSERT_NO_FATAL_FAILURE(Start(0, 0b11));
  ASSERT_NO_FATAL_FAILURE(Listen(1.5));
  EXPECT_LE(rec.ch[0].MaxMagnitude, 1.0f + 1e-5f);
  double g = 0;
  ASSERT_TRUE(dev->GetCurrentGain(0, &g));
  EXPECT_GT(g, 20.0);
  for (size_t k = 0; k < rec.ch[1].Pre.size(); ++k) ASSERT_LE(fabsf(rec.ch[1].Pre[k]), 1.0f);
  ASSERT_TRUE(dev->GetCurrentGain(1, &g));
  EXPECT_EQ(g, 60.0);
  float level = 0;
  for (float x : rec.ch[0].Audio[0]) level = std::max(level, fabsf(x));
  // The envelope is held near full scale; the audio stays within a small
  // overshoot of it (DC blocker and 48 kHz resampler).
  EXPECT_LE(level, 1.5f);
  EXPECT_GT(level, 0.1f);
}

TEST_F(DeviceChannel, ThreeChannelsInDifferentModesRunWithoutDrops) {
  // Type 18 (1666667 Hz) is the widest DDC1 type that every channel brings
  // to its DDC2 rate itself; all three resample through both stages.
  ASSERT_TRUE(dev->SetDemodulatorMode(0, DEMODULATOR_MODE_AM));
  ASSERT_TRUE(dev->SetDemodulatorMode(1, DEMODULATOR_MODE_USB));
  ASSERT_TRUE(dev->SetDemodulatorMode(2, DEMODULATOR_MODE_AMS));
  ASSERT_TRUE(dev->SetDemodulatorFrequency(1, -1200));
  PaceStreamsByTheChannels();
  ASSERT_NO_FATAL_FAILURE(Start(18, 0b111));
  for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(dev->Channel(c).FeedMode, uint32_t(FEED_RESAMPLE));
  ASSERT_NO_FATAL_FAILURE(Listen(3.0));
  for (uint32_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(dev->Channel(c).DroppedBlocks.load(), 0u);
    EXPECT_NEAR(double(rec.ch[c].Audio[2].size()) / (double(rec.ch[c].DDC2Pairs) / 80000), 48000, 48000 * 0.03);
  }
  EXPECT_NEAR(rec.Tone(0, 0, 1000), kCarrier * 0.5, kCarrier * 0.06);
  EXPECT_NEAR(rec.Tone(1, 0, 1200), kCarrier * sqrt(2.0), kCarrier * 0.15);
}

TEST_F(DeviceChannel, FailedLengthChangesKeepTheChannelRunningOnItsOldFilters) {
  ASSERT_NO_FATAL_FAILURE(Start(0, 0b1));
  SetAllocationFailure(0, 1);
  EXPECT_FALSE(dev->SetDemodulatorFilterLength(0, 2048));
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_OUTOFMEMORY));
  SetAllocationFailure(0, 1);
  EXPECT_FALSE(dev->SetAudioFilterLength(0, 2048));
  EXPECT_EQ(GetLastError(), uint32_t(ERROR_OUTOFMEMORY));
  SetAllocationFailure(0, 0);
  uint32_t taps = 0;
  ASSERT_TRUE(dev->GetDemodulatorFilterLength(0, &taps));
  EXPECT_EQ(taps, 512u);
  ASSERT_TRUE(dev->GetAudioFilterLength(0, &taps));
  EXPECT_EQ(taps, 512u);
  EXPECT_EQ(dev->Channel(0).Chain.Audio.Running, 1);  // audio goes on
  // A change that succeeds while streaming swaps the filter in place. The
  // tone is measured from where the new filter's audio starts (the swap's
  // step in the delay lies before it), however long the steps above took.
  rec.target = UINT32_MAX;
  ASSERT_TRUE(dev->SetDemodulatorFilterLength(0, 1000));
  ResetEvent(rec.ready);
  rec.markNext = true;
  ASSERT_TRUE(dev->GetDemodulatorFilterLength(0, &taps));
  EXPECT_EQ(taps, 1024u);
  ASSERT_NO_FATAL_FAILURE(Listen(1.0));
  EXPECT_NEAR(rec.Tone(0, 0, 1000, rec.mark + 9600), kCarrier * 0.5, kCarrier * 0.05);
}

TEST_F(DeviceChannel, ChannelZeroTakesTheHardwareStreamAtTheWideTypes) {
  // From type 19 on channel 0 gets its DDC2 from the receiver's other
  // stream; channels 1 and 2 still resample DDC1 themselves, in blocks of
  // 65536 pairs (about 10 ms at 6.25 MHz, as type 18 with 16384 pairs).
  ASSERT_TRUE(dev->SetDemodulatorMode(1, DEMODULATOR_MODE_FM));
  PaceStreamsByTheChannels();
  ASSERT_NO_FATAL_FAILURE(Start(24, 0b111, 1024, 65536));
  EXPECT_EQ(dev->Channel(0).FeedMode, uint32_t(FEED_HARDWARE));
  EXPECT_EQ(dev->Channel(1).FeedMode, uint32_t(FEED_RESAMPLE));
  ASSERT_NO_FATAL_FAILURE(Listen(2.0));
  for (uint32_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(dev->Channel(c).DroppedBlocks.load(), 0u);
    EXPECT_NEAR(double(rec.ch[c].Audio[0].size()) / (double(rec.ch[c].DDC2Pairs) / 80000), 48000, 48000 * 0.03);
  }
  EXPECT_NEAR(rec.Tone(0, 0, 1000), kCarrier * 0.5, kCarrier * 0.06);
  EXPECT_NEAR(rec.Tone(2, 0, 1000), kCarrier * 0.5, kCarrier * 0.06);
}

}  // namespace
