// DDC2 chain tests: mixer plan, setting clamps, channel filter and notch on
// synthetic carriers, noise blanker, AGC and fixed gain, the whole chain to
// 48 kHz audio, and the failure paths that must keep the old state.
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>

#include "HalvexAPI.h"
#include "ddc2alloc.h"
#include "ddc2chain.h"
#include "ddc2testsignals.h"
#include "devicekernels.h"

namespace halvex {
namespace {

using testsig::TSource;

// Keeps every pair of both taps for the whole run, so a test can judge the settled end of the
// signal or, as the AGC test does, every pair from the first one on.
struct TPreSink : TChainSink {
  std::vector<float> Raw, Pre;
  uint32_t Blocks = 0;
  void OnDDC2(const float* iq, uint32_t n) override { Raw.insert(Raw.end(), iq, iq + 2 * n); }
  void OnPreprocessedDDC2(const float* iq, uint32_t n, float, float) override {
    Pre.insert(Pre.end(), iq, iq + 2 * n);
    // The two level arguments are ignored. The block count, times the block length and divided by
    // the rate, gives the signal time really fed in.
    ++Blocks;
  }
  // Amplitude of the complex component at f Hz in the last `pairs` pairs.
  double Tone(double f, double rate, size_t pairs) const {
    // The request must not exceed the pairs recorded, because the subtraction is unsigned. A run
    // of 0.5 s at 50000 Hz records 25 blocks of 1024, or 25600 pairs, enough for a window of 8192
    // or 16384.
    const size_t n = Pre.size() / 2, from = n - pairs;
    double re = 0, im = 0;
    for (size_t k = from; k < n; ++k) {
      // The phase uses the absolute index k. A different starting point would only turn the
      // result, and the magnitude taken below does not depend on that. The correlation is complex,
      // so +f and -f are told apart.
      const double ph = -2 * M_PI * f * double(k) / rate;
      re += Pre[2 * k] * cos(ph) - Pre[2 * k + 1] * sin(ph);
      im += Pre[2 * k] * sin(ph) + Pre[2 * k + 1] * cos(ph);
    }
    // A component a x e^(j2 pi f t) adds a for each pair, so dividing by the number of pairs gives
    // a itself, without the factor 2 a real tone would need.
    return sqrt(re * re + im * im) / double(pairs);
  }
};

class DDC2ChainTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsig::InitKernels(); }

  // Sets the chain running by hand, without audio: a test that reads the audio taps must call
  // StartAudio itself. The phasor table is a fixture member because the link keeps only a pointer
  // to it.
  void Start(uint32_t rate, uint32_t bandwidth, uint32_t length = 1024) {
    phasors = testsig::Phasors(rate);
    chain.Link.Phasors = phasors.data();
    chain.SetRate(rate, bandwidth);
    // A failed ASSERT leaves only this helper. The test is marked as failed, but its body still
    // goes on after the call.
    ASSERT_EQ(chain.AllocateWork(length), 0u);
    chain.Running = 1;
    chain.Sink = &sink;
    chain.Audio.Sink = &taps;
    block.assign(2 * size_t(length), 0.0f);
  }
  void Run(TSource& src, double seconds) {
    const uint32_t n = chain.Link.BlockLength;
    // Whole blocks only, cut down and then one added, so even a very short time gives one block.
    // For 0.5 s at 50000 Hz and 1024 pairs, 24.4 becomes 24 + 1 = 25 blocks.
    const uint32_t blocks = uint32_t(seconds * chain.Link.SampleRate / n) + 1;
    for (uint32_t b = 0; b < blocks; ++b) {
      src.Fill(block.data(), n);
      chain.ProcessBlock(block.data(), n);
    }
  }
  double TapTone(double f, double skip = 0.3) {
    const auto& t = taps.Taps[0];
    const size_t from = size_t(skip * 48000);
    // At least 0.1 s (4800 samples) must remain after the skipped start. The -1 is no possible
    // amplitude, so a missing output fails the comparisons with an expected value, including those
    // that expect 0.
    if (t.size() <= from + 4800) return -1;
    return testsig::ToneAmplitude(t.data() + from, t.size() - from, f, 48000);
  }

  TDDC2Chain chain;
  TPreSink sink;
  testsig::TTapRecorder taps;
  std::vector<float> phasors, block;
};

// --- mixer plan and setting clamps --------------------------------------------------

struct MixerCase {
  uint32_t Mode;
  int32_t D;
  uint32_t W;
  int32_t S;
  uint32_t Notch0On;
  int32_t F0;
  // Expected mixer readings for the settings above. In each row A + B + N0 + E equals -D, so after
  // the last mixer the tuned frequency is at 0 Hz: for the AM row -1000 - 200 - 1800 + 2000 =
  // -1000.
  int32_t A, B, N0, E;
};
class MixerPlan : public DDC2ChainTest, public ::testing::WithParamInterface<MixerCase> {};
TEST_P(MixerPlan, MixersMoveThePassBandAndNotchesToZero) {
  const MixerCase& c = GetParam();
  Start(50000, 40000);
  ASSERT_EQ(chain.SetMode(c.Mode), 0u);
  chain.SetFilterBandwidth(c.W);
  chain.SetFilterShift(c.S);
  chain.SetDemodulatorFrequency(c.D);
  chain.SetNotchFrequency(0, c.F0);
  chain.SetNotch(0, c.Notch0On);
  EXPECT_EQ(chain.MixerA.Frequency, c.A);
  EXPECT_EQ(chain.MixerB.Frequency, c.B);
  EXPECT_EQ(chain.MixerN[0].Frequency, c.N0);
  EXPECT_EQ(chain.MixerN[1].Frequency, 0);
  EXPECT_EQ(chain.MixerE.Frequency, c.E);
}
// In the AM row the notch is set to 3000 Hz. Mixer A moves that to 2000, B to 1800 and N[0] to 0,
// where the notch works. E then brings it to 2000, which is 3000 less the tuned 1000.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerPlan,
    ::testing::Values(
        // LSB 3000 Hz: P = -1500, the pass band D - 3000 .. D.
        MixerCase{DEMODULATOR_MODE_LSB, 2000, 3000, 0, 0, 0, -2000, 1500, 0, -1500},
        MixerCase{DEMODULATOR_MODE_USB, 2000, 3000, 0, 0, 0, -2000, -1500, 0, 1500},
        MixerCase{DEMODULATOR_MODE_AM, 1000, 6000, 200, 1, 3000, -1000, -200, -1800, 2000}));

TEST_F(DDC2ChainTest, SettersClampTheirValues) {
  Start(80000, 64000);
  chain.SetNotchBandwidth(0, 0);
  EXPECT_EQ(chain.NotchBandwidth[0], 1u);
  chain.SetNotchBandwidth(0, 5000);
  EXPECT_EQ(chain.NotchBandwidth[0], 3000u);
  // The notch filter gets its edge at half the limited width, 3000 / 2, since the carrier to
  // remove has been mixed to 0 Hz.
  EXPECT_EQ(chain.Notch[0]->GetLowEdge(), 1500.0);
  // Only indices 0 and 1 name a notch. Index 2 must be refused with 87 (ERROR_INVALID_PARAMETER)
  // before it reaches the arrays.
  EXPECT_EQ(chain.SetNotch(2, 1), 87u);
  EXPECT_EQ(chain.SetNotchLength(2, 64), 87u);
  // The upper limit is the bandwidth given to Start, 64000, not the sample rate of 80000.
  chain.SetFilterBandwidth(100000);
  EXPECT_EQ(chain.DemodulatorBandwidth, 64000u);
  chain.SetFilterBandwidth(0);
  EXPECT_EQ(chain.DemodulatorBandwidth, 1u);
  chain.SetFilterLength(1);
  EXPECT_EQ(chain.ChannelFilter->GetLength(), 64u);
  chain.SetFilterLength(40000);
  EXPECT_EQ(chain.ChannelFilter->GetLength(), 32768u);
  // A length between two powers of two is raised to the next one, here 100 to 128.
  chain.SetNotchLength(1, 100);
  EXPECT_EQ(chain.Notch[1]->GetLength(), 128u);
  chain.SetNoiseBlankerThreshold(0.5);
  EXPECT_EQ(chain.NoiseBlanker.Threshold, 1.0);
  chain.SetNoiseBlankerThreshold(1000);
  EXPECT_EQ(chain.NoiseBlanker.Threshold, 400.0);
  // The threshold is a percentage and the factor is its hundredth: 400 gives 4.0.
  EXPECT_FLOAT_EQ(chain.NoiseBlanker.ThresholdFactor, 4.0f);
  chain.SetAGCParams(0, 0, -20);
  EXPECT_EQ(chain.AGC.Attack, 0.001);
  EXPECT_EQ(chain.AGC.Decay, 0.001);
  chain.SetVolume(200);
  EXPECT_EQ(chain.Audio.Volume, 31);
  EXPECT_EQ(chain.SetMode(DEMODULATOR_MODE_USB), 0u);
  // A valid mode is set first, so that a refused code has something to leave alone. A setter that
  // stored the code before checking it would fail on the second expectation.
  for (uint32_t bad : {3u, 7u, 15u, 20u, 21u}) {
    EXPECT_EQ(chain.SetMode(bad), 87u) << bad;
    EXPECT_EQ(chain.Demodulator.Mode, uint32_t(DEMODULATOR_MODE_USB));
  }
}

TEST_F(DDC2ChainTest, FailedLengthChangesKeepTheRunningFilters) {
  Start(50000, 40000);
  // The addresses are kept for comparison only. A filter replaced by an equal one would pass the
  // length checks below but not the pointer checks.
  const auto* channel = chain.ChannelFilter.get();
  const auto* notch = chain.Notch[0].get();
  // Armed for the two calls that follow, each of which must return 14 (ERROR_OUTOFMEMORY). The
  // setting is global, so it has to be cleared before anything else allocates.
  SetAllocationFailure(0, 2);
  EXPECT_EQ(chain.SetFilterLength(2048), 14u);
  EXPECT_EQ(chain.SetNotchLength(0, 1024), 14u);
  SetAllocationFailure(0, 0);
  EXPECT_EQ(chain.ChannelFilter.get(), channel);
  EXPECT_EQ(chain.ChannelFilter->GetLength(), 512u);
  EXPECT_TRUE(chain.ChannelFilter->IsAllocated());
  EXPECT_EQ(chain.Notch[0].get(), notch);
  EXPECT_EQ(chain.Notch[0]->GetLength(), 256u);
  // A failed work-buffer allocation keeps the old one too.
  float* work = chain.WorkBuffer;
  SetAllocationFailure(0, 1);
  EXPECT_EQ(chain.AllocateWork(4096), 14u);
  SetAllocationFailure(0, 0);
  EXPECT_EQ(chain.WorkBuffer, work);
  // Buffer and block length must change together. A length of 4096 recorded beside the old buffer
  // for 1024 pairs would let the next block run past its end.
  EXPECT_EQ(chain.Link.BlockLength, 1024u);
}

TEST_F(DDC2ChainTest, ModeWhoseAudioRateCannotBeServedIsRefusedAndTheOldModeStays) {
  Start(50000, 40000);
  // Audio is started first, so that each mode change below has to carry the audio stage along with
  // the demodulator.
  ASSERT_EQ(chain.StartAudio(1024), 0u);
  ASSERT_EQ(chain.SetMode(DEMODULATOR_MODE_DRM), 0u);  // 48000 Hz: no resampler
  EXPECT_EQ(chain.Audio.ResamplerNeeded, 0);
  // Leaving DRM for AM changes the audio input from 48000 to 50000 Hz, which needs a resampler and
  // so memory. The failure comes in the middle of the change, and mode, demodulator rate and audio
  // rate must all read as before.
  SetAllocationFailure(0, 1);
  EXPECT_EQ(chain.SetMode(DEMODULATOR_MODE_AM), 14u);
  SetAllocationFailure(0, 0);
  EXPECT_EQ(chain.Demodulator.Mode, uint32_t(DEMODULATOR_MODE_DRM));
  EXPECT_EQ(chain.Demodulator.OutputRate, 48000u);
  EXPECT_EQ(chain.Audio.OutputRate, 48000u);
  // With memory again the change goes through and the stage resamples.
  ASSERT_EQ(chain.SetMode(DEMODULATOR_MODE_AM), 0u);
  EXPECT_EQ(chain.Demodulator.OutputRate, 50000u);
  EXPECT_EQ(chain.Audio.ResamplerNeeded, 1);
  EXPECT_NE(chain.Audio.ResamplerBuffer, nullptr);
  TSource src{50000, {{0, 0.1}}};
  // Running the chain shows that the stage works after the earlier failure, not only that its
  // fields look right.
  Run(src, 0.2);
  EXPECT_GT(taps.Taps[2].size(), 0u);
}

// --- the chain on carriers ----------------------------------------------------------

TEST_F(DDC2ChainTest, ChannelFilterKeepsThePassBandAroundTheTunedFrequency) {
  Start(50000, 40000);
  // A width of 6000 Hz around 5000 Hz passes 2000 to 8000 Hz, so the carrier at 6000 is kept and
  // the one at 12000 is cut. The tuning moves them to 1000 and 7000 Hz in the output.
  chain.SetDemodulatorFrequency(5000);
  chain.SetFilterBandwidth(6000);
  TSource src{50000, {{6000, 0.2}, {12000, 0.2}}};
  Run(src, 0.5);
  // After the last mixer the tuned frequency sits at 0 Hz.
  EXPECT_NEAR(sink.Tone(1000, 50000, 8192), 0.2, 0.01);
  // The limit is one hundredth of the input amplitude, 40 dB down.
  EXPECT_LT(sink.Tone(7000, 50000, 8192), 0.002);
  EXPECT_EQ(sink.Raw.size(), sink.Pre.size());
}

TEST_F(DDC2ChainTest, NotchRemovesOneCarrierAndLeavesTheOther) {
  Start(50000, 40000);
  // The pass band of -4000 to 4000 Hz holds both carriers, so only the notch, 1400 to 1600 Hz, can
  // take one of them away.
  chain.SetFilterBandwidth(8000);
  chain.SetNotchFrequency(0, 1500);
  chain.SetNotchBandwidth(0, 200);
  chain.SetNotch(0, 1);
  TSource src{50000, {{1500, 0.2}, {-2500, 0.2}}};
  Run(src, 1.0);
  EXPECT_LT(sink.Tone(1500, 50000, 16384), 0.002);
  EXPECT_NEAR(sink.Tone(-2500, 50000, 16384), 0.2, 0.01);
  chain.SetNotch(0, 0);
  // These 25 blocks give 25600 pairs and the check reads the last 16384, which leaves 9216 pairs
  // for the notch's tail to pass.
  Run(src, 0.5);
  EXPECT_NEAR(sink.Tone(1500, 50000, 16384), 0.2, 0.01);
}

TEST_F(DDC2ChainTest, AMChannelDeliversTheToneAt48000SamplesPerSecond) {
  Start(25000, 20000);
  ASSERT_EQ(chain.StartAudio(1024), 0u);
  TSource src{25000, {{0, 0.3}}, 0.8, 1000};
  Run(src, 2.0);
  // Taken from the blocks counted and not from the 2.0 s asked for, because Run rounds up: 49
  // blocks are 2.007 s, or about 96338 samples at 48000 Hz.
  const double seconds = double(sink.Blocks) * 1024 / 25000;
  EXPECT_NEAR(taps.Taps[0].size() / seconds, 48000, 48000 * 0.02);
  EXPECT_EQ(taps.Taps[0].size(), taps.Taps[2].size());
  // The detected tone is the carrier times the modulation depth, 0.3 x 0.8 = 0.24.
  EXPECT_NEAR(TapTone(1000), 0.3 * 0.8, 0.02);
  double depth = 0;
  ASSERT_EQ(chain.Demodulator.GetState(DEMODULATOR_STATE_AM_DEPTH, &depth, 8), 0u);
  EXPECT_NEAR(depth, 80.0, 3.0);
}

struct BeatCase {
  uint32_t Mode;
  int32_t Tuned;  // demodulator frequency; the carrier is at 0 Hz
  double Beat;    // expected tone amplitude ratio
};
class SidebandBeat : public DDC2ChainTest, public ::testing::WithParamInterface<BeatCase> {};
// Tuned to -1000 Hz, the carrier lies 1000 Hz above the tuned frequency, inside the USB pass band
// of 0 to 3000 Hz, and is heard as 1000 Hz. Tuned to +1000 it lies below, where only LSB passes
// it, so the other two rows expect silence.
TEST_P(SidebandBeat, TuningBesideTheCarrierGivesTheBeatTone) {
  const BeatCase& c = GetParam();
  Start(50000, 40000);
  ASSERT_EQ(chain.SetMode(c.Mode), 0u);
  chain.SetFilterBandwidth(3000);
  chain.SetDemodulatorFrequency(c.Tuned);
  ASSERT_EQ(chain.StartAudio(1024), 0u);
  TSource src{50000, {{0, 0.2}}};
  Run(src, 1.5);
  // I +/- Q of a complex tone of amplitude a is a real tone of a x sqrt 2.
  EXPECT_NEAR(TapTone(1000), 0.2 * sqrt(2.0) * c.Beat, 0.02);
}
INSTANTIATE_TEST_SUITE_P(Table, SidebandBeat,
                         ::testing::Values(BeatCase{DEMODULATOR_MODE_USB, -1000, 1.0},
                                           BeatCase{DEMODULATOR_MODE_LSB, 1000, 1.0},
                                           BeatCase{DEMODULATOR_MODE_USB, 1000, 0.0},
                                           BeatCase{DEMODULATOR_MODE_LSB, -1000, 0.0}));

TEST_F(DDC2ChainTest, AGCKeepsTheOutputBoundedAndReportsItsGain) {
  Start(50000, 40000);
  chain.SetAGCOn(1);
  EXPECT_EQ(chain.AGC.Gain, 1.0f);  // the fixed gain: 0 dB
  TSource strong{50000, {{500, 3.0}}};
  Run(strong, 0.5);
  // The peak is taken over the whole run, start included, because the output must stay within 1.0
  // even before the gain has come down for an input of 3.0.
  float mx = 0;
  for (size_t k = 0; k < sink.Pre.size() / 2; ++k)
    mx = std::max(mx, sqrtf(sink.Pre[2 * k] * sink.Pre[2 * k] + sink.Pre[2 * k + 1] * sink.Pre[2 * k + 1]));
  EXPECT_LE(mx, 1.0f + 1e-6f);
  // A weak signal settles near the reference level (-15 dB) after the decay.
  TSource weak{50000, {{500, 0.001}}};
  // The gain left by the strong signal is low, so the weak one needs a long run to climb to its
  // level.
  Run(weak, 3.0);
  EXPECT_NEAR(sink.Tone(500, 50000, 8192), pow(10.0, -15 / 20.0), 0.03);
  // The reference of -15 dB is an amplitude of 0.178. Reaching it from 0.001 takes a gain of 178,
  // which reads as 45 dB.
  EXPECT_NEAR(chain.CurrentGain(), 20 * log10(pow(10.0, -15 / 20.0) / 0.001), 1.0);
}

TEST_F(DDC2ChainTest, ARunningGainOfZeroReadsAsTheFloorNotMinusInfinity) {
  Start(50000, 40000);
  chain.SetAGCOn(1);
  // The logarithm of the smallest normal float gives about -758.6 dB. Zero, a smaller denormal and
  // NaN must all read as this value, so that a caller always gets a finite number.
  const double floorDB = 20.0 * log10(double(FLT_MIN));
  for (float g : {0.0f, -0.0f, FLT_MIN / 4, NAN}) {
    chain.AGC.Gain = g;
    const double dB = chain.CurrentGain();
    EXPECT_TRUE(isfinite(dB)) << g;
    EXPECT_DOUBLE_EQ(dB, floorDB) << g;
  }
  chain.AGC.Gain = 0.5f;  // an ordinary gain is read as it is
  EXPECT_DOUBLE_EQ(chain.CurrentGain(), 20.0 * log10(0.5));
}

// The chain's AGC is the device table's entry, so the variant the library
// chose at load is the one that runs.
namespace {
uint32_t gAGCCalls = 0, gAGCPairs = 0;
// A table entry is a plain function pointer and can carry no context, hence the file-level
// counters. The call is passed on to the generic kernel so that the chain's output stays real.
void CountingAGC(TDDC2AGC* agc, float* iq, uint32_t n) {
  ++gAGCCalls;
  gAGCPairs = n;
  RunAGC_Generic(agc, iq, n);
}
}  // namespace

TEST_F(DDC2ChainTest, AGCRunsThroughTheDeviceKernelTable) {
  const AGCFn chosen = DeviceKernels.RunAGC;
  // The table is global and outlives this test, so the former entry is saved above and put back
  // before the results are checked. The swap comes before Start, so it holds whether the chain
  // reads the entry at set-up or at each block.
  DeviceKernels.RunAGC = CountingAGC;
  gAGCCalls = 0;
  Start(50000, 40000, 512);
  TSource src{50000, {{500, 0.5}}};
  for (int b = 0; b < 3; ++b) {
    src.Fill(block.data(), 512);
    chain.ProcessBlock(block.data(), 512);
  }
  EXPECT_EQ(gAGCCalls, 0u);  // AGC off: the table entry is not used
  chain.SetAGCOn(1);
  for (int b = 0; b < 3; ++b) {
    src.Fill(block.data(), 512);
    chain.ProcessBlock(block.data(), 512);
  }
  DeviceKernels.RunAGC = chosen;
  EXPECT_EQ(gAGCCalls, 3u);
  // The kernel's count is in pairs: 512, not the 1024 floats of the block.
  EXPECT_EQ(gAGCPairs, 512u);
}

TEST_F(DDC2ChainTest, FixedGainLimitsEveryComponent) {
  Start(50000, 40000);
  chain.SetGain(20);
  EXPECT_EQ(chain.CurrentGain(), 20.0);
  TSource src{50000, {{500, 0.5}}};
  Run(src, 0.2);
  for (float v : sink.Pre) ASSERT_LE(fabsf(v), 1.0f);
  // Switching the AGC on while running starts from the fixed gain.
  chain.SetAGCOn(1);
  EXPECT_FLOAT_EQ(chain.AGC.Gain, 10.0f);
}

// --- values that are not finite ------------------------------------------------------

// A gain whose linear factor is infinite or NaN would reach the AGC, the
// demodulator and the audio filter and keep the channel at NaN after a good
// value came back: each is refused with 87, the setting stays, and the
// audio and pre-processed taps stay finite throughout.
struct BadValueCase {
  const char* Name;
  bool AGC;
  // Plain function pointers, so the lambdas in the table may not capture anything and get the
  // chain as an argument.
  uint32_t (*Set)(TDDC2Chain& chain);
  double (*Read)(const TDDC2Chain& chain);
};
// Without this, the test framework would print a failing parameter as raw bytes.
void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.Name; }
class NonFiniteValue : public DDC2ChainTest, public ::testing::WithParamInterface<BadValueCase> {};
TEST_P(NonFiniteValue, IsRefusedAndTheChannelStaysFinite) {
  const BadValueCase& c = GetParam();
  Start(50000, 40000);
  ASSERT_EQ(chain.StartAudio(1024), 0u);
  chain.SetAGCOn(c.AGC);
  TSource src{50000, {{0, 0.3}}, 0.5, 1000};
  Run(src, 0.2);
  // Read after a first run, so the value is a setting in use. The equality below also needs it to
  // be finite, since NaN never equals itself.
  const double before = c.Read(chain);
  EXPECT_EQ(c.Set(chain), uint32_t(ERROR_INVALID_PARAMETER)) << c.Name;
  EXPECT_EQ(c.Read(chain), before) << c.Name;
  Run(src, 0.2);
  // Good values follow the refused one, and the last run must still give finite output with them.
  chain.SetGain(6);
  chain.SetAudioGain(3);
  Run(src, 0.2);
  for (float v : sink.Pre) ASSERT_TRUE(isfinite(v)) << c.Name;
  for (const auto& tap : taps.Taps) {
    ASSERT_FALSE(tap.empty());
    for (float v : tap) ASSERT_TRUE(isfinite(v)) << c.Name;
  }
  // Silence would be finite as well, so the second half of the tap must also carry a signal.
  EXPECT_GT(testsig::Rms(taps.Taps[2].data() + taps.Taps[2].size() / 2, taps.Taps[2].size() / 2), 1e-3) << c.Name;
}
// 1e300 is a finite double, but as a number of dB its linear factor 10^(1e300 / 20) overflows to
// infinity. A check of the argument with isfinite alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Table, NonFiniteValue,
    ::testing::Values(
        BadValueCase{"gain NaN", false, [](TDDC2Chain& ch) { return ch.SetGain(NAN); },
                     [](const TDDC2Chain& ch) { return ch.Gain; }},
        BadValueCase{"gain 1e300", false, [](TDDC2Chain& ch) { return ch.SetGain(1e300); },
                     [](const TDDC2Chain& ch) { return ch.Gain; }},
        BadValueCase{"gain -inf", false, [](TDDC2Chain& ch) { return ch.SetGain(-INFINITY); },
                     [](const TDDC2Chain& ch) { return ch.Gain; }},
        BadValueCase{"maximum AGC gain inf", true, [](TDDC2Chain& ch) { return ch.SetMaxAGCGain(INFINITY); },
                     [](const TDDC2Chain& ch) { return ch.AGC.MaxGain; }},
        BadValueCase{"maximum AGC gain NaN", true, [](TDDC2Chain& ch) { return ch.SetMaxAGCGain(NAN); },
                     [](const TDDC2Chain& ch) { return ch.AGC.MaxGain; }},
        BadValueCase{"AGC reference inf", true, [](TDDC2Chain& ch) { return ch.SetAGCParams(0.01, 0.2, INFINITY); },
                     [](const TDDC2Chain& ch) { return ch.AGC.ReferenceLevel; }},
        BadValueCase{"AGC reference NaN", true, [](TDDC2Chain& ch) { return ch.SetAGCParams(0.01, 0.2, NAN); },
                     [](const TDDC2Chain& ch) { return ch.AGC.ReferenceLevel; }},
        BadValueCase{"AGC reference 1e300", true, [](TDDC2Chain& ch) { return ch.SetAGCParams(0.01, 0.2, 1e300); },
                     [](const TDDC2Chain& ch) { return ch.AGC.ReferenceLevel; }},
        BadValueCase{"AGC attack inf", true, [](TDDC2Chain& ch) { return ch.SetAGCParams(INFINITY, 0.2, -10); },
                     [](const TDDC2Chain& ch) { return ch.AGC.Attack; }},
        BadValueCase{"AGC decay NaN", true, [](TDDC2Chain& ch) { return ch.SetAGCParams(0.01, NAN, -10); },
                     [](const TDDC2Chain& ch) { return ch.AGC.Decay; }},
        BadValueCase{"audio gain NaN", false, [](TDDC2Chain& ch) { return ch.SetAudioGain(NAN); },
                     [](const TDDC2Chain& ch) { return ch.Audio.Gain; }},
        BadValueCase{"audio gain 1e300", false, [](TDDC2Chain& ch) { return ch.SetAudioGain(1e300); },
                     [](const TDDC2Chain& ch) { return ch.Audio.Gain; }}));

// --- noise blanker ------------------------------------------------------------------

class NoiseBlankerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsig::InitKernels();
    nb.SetRate(50000, 40000);
  }
  TDDC2NoiseBlanker nb;
};

TEST_F(NoiseBlankerTest, SteadyCarrierPassesDelayedBy512Pairs) {
  nb.On = 1;
  const uint32_t n = 1024;
  std::vector<float> in, out;
  for (int b = 0; b < 8; ++b) {
    std::vector<float> x(2 * n);
    for (uint32_t k = 0; k < n; ++k) {
      x[2 * k] = float(0.3 * cos(0.01 * (b * n + k)));
      x[2 * k + 1] = float(0.3 * sin(0.01 * (b * n + k)));
    }
    in.insert(in.end(), x.begin(), x.end());
    std::vector<float> work = x;  // stands for the filter's output
    nb.Run(x.data(), work.data(), n);
    out.insert(out.end(), x.begin(), x.end());
  }
  // The first 4096 pairs are skipped to let the running average settle. They also keep k - 512
  // from going below zero. Equality is exact because a delayed sample is moved, not computed.
  for (size_t k = 4096; k < in.size() / 2; ++k) {
    ASSERT_EQ(out[2 * k], in[2 * (k - 512)]) << k;
  }
  // A block in which no pair rises above the running average has no excess.
  std::vector<float> quiet(2 * n, 0.0f), work(2 * n, 0.0f);
  nb.Run(quiet.data(), work.data(), n);  // the detector runs 256 pairs behind
  nb.Run(quiet.data(), work.data(), n);
  EXPECT_EQ(nb.Excess, 0.0f);
}

TEST_F(NoiseBlankerTest, ImpulseIsBlankedWithOnePairEachSide) {
  nb.On = 1;
  const uint32_t n = 1024;
  std::vector<float> out;
  for (int b = 0; b < 12; ++b) {
    std::vector<float> x(2 * n, 0.1f);
    // Pair 300 is ten times as strong as the steady level. With the detector 256 pairs behind, it
    // is met at 556, still inside this block, so Excess can be read straight after the call.
    if (b == 10) x[2 * 300] = x[2 * 300 + 1] = 1.0f;  // far above (1 + 1.4) x average
    std::vector<float> work = x;
    nb.Run(x.data(), work.data(), n);
    if (b == 10) {
      EXPECT_GT(nb.Excess, 1.4f);
    }
    out.insert(out.end(), x.begin(), x.end());
  }
  // The pair comes out 512 later, at 10240 + 300 + 512 = 11052. Pairs 11051 to 11053 must be zero,
  // while 11050 and 11054 keep their 0.1.
  const size_t at = 10 * n + 300 + 512;
  EXPECT_EQ(out[2 * at], 0.0f);
  EXPECT_EQ(out[2 * (at - 1)], 0.0f);
  EXPECT_EQ(out[2 * (at + 1)], 0.0f);
  EXPECT_EQ(out[2 * (at - 2)], 0.1f);
  EXPECT_EQ(out[2 * (at + 2)], 0.1f);
}

TEST_F(NoiseBlankerTest, OffLeavesTheBlockUntouched) {
  // The two buffers hold different values, so copying the work buffer into the block would be
  // noticed.
  std::vector<float> x(2048, 0.25f), work(2048, 0.5f);
  nb.Run(x.data(), work.data(), 1024);
  for (float v : x) ASSERT_EQ(v, 0.25f);
}

}  // namespace
}  // namespace halvex
