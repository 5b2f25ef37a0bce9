// Demodulator tests: the kernel family at every level against Generic, mode
// selection, parameters and state readings, the detectors on synthetic
// signals, the DRM input path and the synchronous detector's carrier loop.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "HalvexAPI.h"
#include "ddc2alloc.h"
#include "ddc2testsignals.h"
#include "demodulator.h"
#include "demodulatorkernels.h"

namespace halvex {
namespace {

using testsig::TSource;

// Drives a demodulator directly, with no channel filter or mixers in front of it. The link, which
// the chain would otherwise supply, is filled in by hand, and the audio stage's output is recorded
// for the tests to measure.
class DemodulatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsig::InitKernels(); }

  // A demodulator at `rate` with its audio stage running on blocks of
  // `length` pairs and audio blocks of 1024 samples.
  void Start(uint32_t mode, uint32_t rate, uint32_t length = 1024) {
    phasors = testsig::Phasors(rate);
    link.SampleRate = rate;
    // Four fifths of the rate, for example 20000 Hz at 25000 and 40000 Hz at 50000.
    link.Bandwidth = rate * 4 / 5;
    link.BlockLength = length;
    link.Phasors = phasors.data();
    d.Link = &link;
    d.Audio = &audio;
    audio.Sink = &taps;
    // The mode comes first because it decides the rate the demodulator delivers. Configure then
    // sizes its buffers for the link, and the audio stage is allocated last.
    ASSERT_TRUE(d.SetMode(mode));
    audio.Running = 1;
    ASSERT_TRUE(d.Configure(false));
    ASSERT_EQ(audio.Allocate(1024, rate, length), 0u);
    block.assign(2 * size_t(length), 0.0f);
  }

  void Run(TSource& src, double seconds) {
    // At least one block is always fed, and usually a little more than the time asked for: 0.2 s
    // at 25000 Hz is 4.9 blocks, cut to 4 and raised to 5.
    const uint32_t blocks = uint32_t(seconds * link.SampleRate / link.BlockLength) + 1;
    for (uint32_t b = 0; b < blocks; ++b) {
      src.Fill(block.data(), link.BlockLength);
      d.Demodulate(block.data());
    }
  }

  // Amplitude at f of tap 0 (48000 Hz), after the first `skip` seconds.
  double TapTone(double f, double skip = 0.3) {
    const auto& t = taps.Taps[0];
    const size_t from = size_t(skip * 48000);
    // A tap that is too short gives -1. That passes a check for a small amplitude, so such a check
    // needs another one beside it that proves the tone is there.
    if (t.size() <= from + 4800) return -1;
    return testsig::ToneAmplitude(t.data() + from, t.size() - from, f, 48000);
  }

  template <typename T>
  T State(uint32_t code) {
    // The size passed on is that of T, and GetState compares it with the size of the code. Asking
    // with the wrong type therefore fails here instead of returning half a value.
    T v{};
    EXPECT_EQ(d.GetState(code, &v, sizeof v), 0u);
    return v;
  }

  TDemodulator d;
  TDDC2Link link;
  TAudioStage audio;
  testsig::TTapRecorder taps;
  std::vector<float> phasors, block;
};

// --- the kernel family -------------------------------------------------------------

struct KernelCase {
  const char* Name;
  // A pointer to a table member and not to a function, so that one case picks the same kernel out
  // of every level's table.
  DemodulatorKernel TDemodulatorKernels::*Kernel;
};

class DemodulatorKernelLevels : public ::testing::TestWithParam<KernelCase> {
 protected:
  static void SetUpTestSuite() { testsig::InitKernels(); }
};

// Puts a demodulator into a reproducible mid-stream state.
void Prime(TDemodulator& d, const TDDC2Link& link, float* work, uint32_t n) {
  d.Link = &link;
  d.Audio = nullptr;  // Emit goes nowhere
  d.BlockLength = n;
  d.InputRate = link.SampleRate;
  d.Phasors = link.Phasors;
  d.WorkBuffer = work;
  // The running values are set away from zero here and below, so a kernel that ignores, resets or
  // forgets to store one of them differs from Generic.
  d.DcA = 0.99f, d.DcB = 0.01f, d.DcState = 0.1f, d.DcState2 = -0.05f;
  d.Depth = 0.3f;
  d.FmA = 0.999f, d.FmB = 0.001f, d.FmPrevI = 0.2f, d.FmPrevQ = -0.1f;
  d.MixIndex = 17, d.MixStep = 1200;
  // LoopBeta is LoopAlpha squared over four, 0.0096 x 0.0096 / 4 = 0.00002304.
  d.LoopAlpha = 0.0096f, d.LoopBeta = 0.00002304f, d.LockA = 0.9997f, d.LockB = 0.0003f;
  // At 50000 Hz, 0.19 radians per pair is about 1512 Hz on either side.
  d.FrequencyMin = -0.19f, d.FrequencyMax = 0.19f, d.CarrierPhase = 0.4f, d.CarrierFrequency = 0.01f;
  d.Mode = DEMODULATOR_MODE_AMS;
  d.LockDelay = 100;
  // Both demodulators get the Generic helpers, whichever level is under test. Anything a kernel
  // reaches through these pointers is the same on both sides, and a difference comes from the
  // kernel itself.
  d.CombineKernel = DemodulatorKernelsAt(dsp::KernelLevel::Generic).CombineBoth;
  d.SyncOutputKernel = DemodulatorKernelsAt(dsp::KernelLevel::Generic).SyncOutputBoth;
}

// Every level against Generic on the same mid-stream state, over lengths
// around each vector step (4, 8 and 16 pairs: below, at and past each, and
// a channel's block) and with the block and the work buffer at every float
// offset from a 32-byte boundary. A guard zone behind the block and the
// work buffer shows any write past what the kernel owns.
TEST_P(DemodulatorKernelLevels, EveryLevelMatchesGeneric) {
  const KernelCase& kc = GetParam();
  const uint32_t features = dsp::GetCpuFeatures();
  std::vector<float> phasors = testsig::Phasors(50000);
  TDDC2Link link;
  link.SampleRate = 50000;
  link.Phasors = phasors.data();
  // A fixed seed gives the same samples on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-0.7f, 0.7f);
  constexpr uint32_t kGuard = 40;
  constexpr float kGuardValue = 12345.0f;
  const TDemodulatorKernels& generic = DemodulatorKernelsAt(dsp::KernelLevel::Generic);
  for (dsp::KernelLevel level : {dsp::KernelLevel::SSE, dsp::KernelLevel::SSE3, dsp::KernelLevel::AVX,
                                 dsp::KernelLevel::AVX_FMA}) {
    // Running a level the processor lacks would stop the whole program with an illegal
    // instruction, so it is passed over.
    if (!dsp::LevelAvailable(features, level)) continue;
    for (uint32_t n : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 31u, 32u, 33u, 64u, 333u, 1024u}) {
      for (uint32_t offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(std::string(dsp::KernelLevelName(level)) + " n=" + std::to_string(n) +
                     " offset=" + std::to_string(offset));
        // 32-byte aligned storage; the kernels see it `offset` floats in.
        struct alignas(32) Chunk {
          float v[8];
        };
        // Room for two areas of 2n floats, each with its guard, plus the offset: at most 4n + 87
        // floats. For n = 1 the 16 chunks give 128 floats against 91 needed.
        std::vector<Chunk> store1(4 * n / 8 + 16), store2(4 * n / 8 + 16);
        auto at = [&](std::vector<Chunk>& v, uint32_t from) { return v.data()->v + from; };
        // The work buffer starts behind the block's guard. Its own alignment is the offset moved
        // by 2n floats, so the two buffers are aligned alike only when n is a multiple of 4, and
        // the odd lengths test them apart.
        const uint32_t workAt = 2 * n + kGuard + offset;
        float* b1 = at(store1, offset);
        float* b2 = at(store2, offset);
        float* w1 = at(store1, workAt);
        float* w2 = at(store2, workAt);
        for (uint32_t i = 0; i < 2 * n; ++i) b1[i] = b2[i] = u(rng);
        for (uint32_t i = 0; i < 2 * n; ++i) w1[i] = w2[i] = u(rng);
        // Every guard float gets the same known value, far outside the sample range of +-0.7, so
        // that a stray write cannot go unseen.
        for (uint32_t i = 0; i < kGuard; ++i) b1[2 * n + i] = b2[2 * n + i] = w1[2 * n + i] = w2[2 * n + i] = kGuardValue;
        TDemodulator ref, dut;
        link.BlockLength = n;
        Prime(ref, link, w1, n);
        Prime(dut, link, w2, n);
        (generic.*kc.Kernel)(&ref, b1);
        (DemodulatorKernelsAt(level).*kc.Kernel)(&dut, b2);
        // Close, not equal: a fused multiply-add rounds once where separate operations round
        // twice, and wider registers add in another order. The bound grows with the reference
        // value.
        for (uint32_t i = 0; i < 2 * n; ++i) {
          ASSERT_NEAR(b1[i], b2[i], 2e-6f * (1.0f + std::fabs(b1[i]))) << "block " << i;
          ASSERT_NEAR(w1[i], w2[i], 2e-6f * (1.0f + std::fabs(w1[i]))) << "work " << i;
        }
        // The guards are compared exactly. Even one element written past 2n floats, as a vector
        // step that runs over a short tail would do, is an error.
        for (uint32_t i = 0; i < kGuard; ++i) {
          ASSERT_EQ(b2[2 * n + i], kGuardValue) << "behind the block " << i;
          ASSERT_EQ(w2[2 * n + i], kGuardValue) << "behind the work buffer " << i;
        }
        EXPECT_NEAR(ref.DcState, dut.DcState, 1e-6f);
        EXPECT_NEAR(ref.DcState2, dut.DcState2, 1e-6f);
        EXPECT_NEAR(ref.Depth, dut.Depth, 1e-6f);
        EXPECT_NEAR(ref.FmMean, dut.FmMean, 1e-6f);
        EXPECT_NEAR(ref.FmDeviation, dut.FmDeviation, 1e-6f);
        // The previous pair is copied from the input, and the oscillator index and lock delay are
        // integers, so these must agree exactly where the filtered values may differ slightly.
        EXPECT_EQ(ref.FmPrevI, dut.FmPrevI);
        EXPECT_EQ(ref.FmPrevQ, dut.FmPrevQ);
        EXPECT_EQ(ref.MixIndex, dut.MixIndex);
        EXPECT_NEAR(ref.CarrierPhase, dut.CarrierPhase, 1e-5f);
        EXPECT_NEAR(ref.CarrierFrequency, dut.CarrierFrequency, 1e-6f);
        EXPECT_NEAR(ref.LockLevel, dut.LockLevel, 1e-5f);
        EXPECT_EQ(ref.LockDelay, dut.LockDelay);
        ref.WorkBuffer = dut.WorkBuffer = nullptr;  // owned by the vectors
      }
    }
  }
}

// The lambda at the end names each test after its kernel. The names must be unique and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    All, DemodulatorKernelLevels,
    ::testing::Values(KernelCase{"DiscriminateFM", &TDemodulatorKernels::DiscriminateFM},
                      KernelCase{"DetectAM", &TDemodulatorKernels::DetectAM},
                      KernelCase{"DetectUSB", &TDemodulatorKernels::DetectUSB},
                      KernelCase{"DetectLSB", &TDemodulatorKernels::DetectLSB},
                      KernelCase{"MixToReal", &TDemodulatorKernels::MixToReal},
                      KernelCase{"CombineBoth", &TDemodulatorKernels::CombineBoth},
                      KernelCase{"CombineLower", &TDemodulatorKernels::CombineLower},
                      KernelCase{"CombineUpper", &TDemodulatorKernels::CombineUpper},
                      KernelCase{"TrackCarrier", &TDemodulatorKernels::TrackCarrier},
                      KernelCase{"SyncOutputBoth", &TDemodulatorKernels::SyncOutputBoth},
                      KernelCase{"SyncOutputSingle", &TDemodulatorKernels::SyncOutputSingle}),
    [](const auto& info) { return std::string(info.param.Name); });

// The beat oscillator's index wraps at the rate: steps from 0 to the rate
// itself (a tone folded to a whole turn) from an index just below the wrap.
TEST(DemodulatorKernelTable, MixToRealWrapsItsIndexAlikeAtEveryLevel) {
  testsig::InitKernels();
  const uint32_t features = dsp::GetCpuFeatures();
  // The rate is also the number of steps in one turn of the oscillator, so the index must stay
  // below 25000.
  const uint32_t rate = 25000, n = 1024;
  std::vector<float> phasors = testsig::Phasors(rate);
  std::vector<float> in(2 * n);
  for (uint32_t i = 0; i < 2 * n; ++i) in[i] = float(std::sin(0.37 * i));
  auto run = [&](dsp::KernelLevel level, uint32_t step) {
    TDemodulator d;
    std::vector<float> b = in;
    d.BlockLength = n;
    d.InputRate = rate;
    d.Phasors = phasors.data();
    // The first step already reaches the wrap. With step 1, 24999 goes to 25000 and so to 0; with
    // a step of the whole rate it goes to 49999 and comes back to 24999.
    d.MixIndex = rate - 1;
    d.MixStep = step;
    (DemodulatorKernelsAt(level).MixToReal)(&d, b.data());
    // The kernel writes one real sample for each pair to the front of the block, so the second
    // half is cut off. The final index is added at the end, so one comparison covers both; a float
    // holds it exactly.
    b.resize(n);
    b.push_back(float(d.MixIndex));
    return b;
  };
  for (uint32_t step : {0u, 1u, 7u, rate / 2, rate - 1, rate}) {
    const std::vector<float> ref = run(dsp::KernelLevel::Generic, step);
    // Only the AVX levels are run, because the lower ones use the generic function itself, as the
    // table in the next test states.
    for (dsp::KernelLevel level : {dsp::KernelLevel::AVX, dsp::KernelLevel::AVX_FMA}) {
      if (!dsp::LevelAvailable(features, level)) continue;
      EXPECT_EQ(run(level, step), ref) << dsp::KernelLevelName(level) << " step " << step;  // same sums: exact
    }
  }
}

// Which implementation each level's entry holds, by the kernel table's
// columns: entries the table names alike are one function (an alias, not a
// copy), entries it names apart are different code.
TEST(DemodulatorKernelTable, EachLevelHoldsTheImplementationItsColumnNames) {
  using K = TDemodulatorKernels;
  const struct {
    const char* Name;
    DemodulatorKernel K::*Kernel;
    // The words are labels. Only whether two of them in a row are the same matters to the test.
    const char* Impl[5];  // Generic, SSE, SSE3, AVX, AVX_FMA
  } rows[] = {
      {"DiscriminateFM", &K::DiscriminateFM, {"generic", "SSE", "SSE", "AVX", "FMA"}},
      {"DetectAM", &K::DetectAM, {"generic", "SSE", "SSE3", "AVX", "FMA"}},
      {"DetectUSB", &K::DetectUSB, {"generic", "SSE", "SSE3", "AVX", "AVX"}},
      {"DetectLSB", &K::DetectLSB, {"generic", "SSE", "SSE3", "AVX", "AVX"}},
      {"MixToReal", &K::MixToReal, {"generic", "generic", "generic", "AVX", "AVX"}},
      {"CombineBoth", &K::CombineBoth, {"generic", "SSE", "SSE", "AVX", "FMA"}},
      {"CombineLower", &K::CombineLower, {"generic", "SSE", "SSE", "AVX", "FMA"}},
      {"CombineUpper", &K::CombineUpper, {"generic", "SSE", "SSE", "AVX", "FMA"}},
      {"TrackCarrier", &K::TrackCarrier, {"generic", "generic", "generic", "AVX", "AVX"}},
      {"SyncOutputBoth", &K::SyncOutputBoth, {"generic", "SSE", "SSE", "AVX", "FMA"}},
      {"SyncOutputSingle", &K::SyncOutputSingle, {"generic", "SSE", "SSE", "AVX", "AVX"}},
  };
  // The order must match the columns of Impl, since one index is used for both.
  const dsp::KernelLevel levels[5] = {dsp::KernelLevel::Generic, dsp::KernelLevel::SSE, dsp::KernelLevel::SSE3,
                                      dsp::KernelLevel::AVX, dsp::KernelLevel::AVX_FMA};
  // Compares each pair of levels, ten for a kernel. The functions are only compared and never
  // called, so no check of the processor's features is needed.
  for (const auto& row : rows) {
    for (int i = 0; i < 5; ++i) {
      for (int j = i + 1; j < 5; ++j) {
        const bool same = DemodulatorKernelsAt(levels[i]).*row.Kernel == DemodulatorKernelsAt(levels[j]).*row.Kernel;
        // One side is made a string so that the text is compared. Two equal literals need not have
        // the same address.
        EXPECT_EQ(same, std::string(row.Impl[i]) == row.Impl[j])
            << row.Name << " at " << dsp::KernelLevelName(levels[i]) << " and " << dsp::KernelLevelName(levels[j]);
      }
    }
  }
  // SSE2 is not on the ladder: it takes the SSE set.
  EXPECT_EQ(DemodulatorKernelsAt(dsp::KernelLevel::SSE2).DetectAM, DemodulatorKernelsAt(dsp::KernelLevel::SSE).DetectAM);
}

// The vector levels' own atan2 against the run-time library's on the
// angles where a reduction goes wrong: the axes, the diagonals, both sides
// of the turn at tan(pi/8), both sides of the negative real axis (+-pi),
// zero, extreme ratios, and a NaN. After the pair (1, 0) a pair (x, y)
// gives atan2(y, x); the pair after it gives atan2(-y, x).
TEST(DemodulatorKernelTable, DiscriminatorAngleFollowsAtan2AtEveryLevel) {
  testsig::InitKernels();
  // The tangent of pi / 8 is the square root of 2 less 1. The list holds the ratio itself, one
  // just above it and its mirror image across the diagonal.
  const float t8 = 0.41421356f;
  const std::vector<std::pair<float, float>> xy = {
      {1, 0},      {0, 1},          {-1, 0},          {0, -1},         {1, 1},          {-1, 1},
      {-1, -1},    {1, -1},         {1, t8},          {1, t8 * 1.0001f}, {t8, 1},       {-1, 1e-30f},
      {-1, -1e-30f}, {-0.5f, 1e-7f}, {-0.5f, -1e-7f}, {1e-6f, 1},      {1, 1e-6f},      {-3, 0.2f},
      {0.25f, -0.75f}, {0, 0},      {-0.3f, -0.4f},   {5, -12},        {1e-20f, -1e-20f}, {0.7f, 0.2f}};
  std::vector<float> block;
  // The discriminator gives the angle from one pair to the next. Putting (1, 0), at angle 0,
  // before each test pair makes that angle the pair's own.
  for (auto [x, y] : xy) block.insert(block.end(), {1.0f, 0.0f, x, y});
  // The NaN comes last of the test pairs, because it spoils two results: its own and that of the
  // pair after it.
  block.insert(block.end(), {1.0f, 0.0f, std::nanf(""), 0.0f});
  while (block.size() % 16) block.insert(block.end(), {0.6f, 0.8f});  // whole groups of eight
  // 24 test pairs and the NaN, each with its (1, 0), make 50 pairs. The padding brings them to 56,
  // seven groups of eight, so the widest vector step has no remainder here.
  const uint32_t n = uint32_t(block.size() / 2);
  const uint32_t features = dsp::GetCpuFeatures();
  TDDC2Link link;
  link.BlockLength = n;
  auto run = [&](dsp::KernelLevel level) {
    TDemodulator d;
    std::vector<float> b = block, work(2 * size_t(n));
    d.BlockLength = n;
    d.WorkBuffer = work.data();
    // The state starts at (1, 0) as well, so the first result is a plain zero.
    d.FmA = 0.5f, d.FmB = 0.5f, d.FmPrevI = 1.0f, d.FmPrevQ = 0.0f;
    (DemodulatorKernelsAt(level).DiscriminateFM)(&d, b.data());
    // The buffer belongs to the local vector, so the pointer is taken away before the demodulator
    // is destroyed.
    d.WorkBuffer = nullptr;
    work.resize(n);
    return work;
  };
  const std::vector<float> ref = run(dsp::KernelLevel::Generic);
  for (dsp::KernelLevel level : {dsp::KernelLevel::SSE, dsp::KernelLevel::SSE3, dsp::KernelLevel::AVX,
                                 dsp::KernelLevel::AVX_FMA}) {
    if (!dsp::LevelAvailable(features, level)) continue;
    const std::vector<float> got = run(level);
    for (uint32_t k = 0; k < n; ++k) {
      SCOPED_TRACE(std::string(dsp::KernelLevelName(level)) + " pair " + std::to_string(k));
      // NaN compares unequal to everything, itself included, so it needs its own branch. It must
      // turn up at the same pairs as in the reference.
      if (std::isnan(ref[k])) {
        EXPECT_TRUE(std::isnan(got[k]));
      } else {
        // Near pi, neighbouring floats are 2.4e-7 apart, so the bound allows about one step there.
        EXPECT_NEAR(got[k], ref[k], 3e-7f);
        // The tolerance cannot tell -0 from +0 or a tiny negative angle from a tiny positive one;
        // the sign bit can.
        EXPECT_EQ(std::signbit(got[k]), std::signbit(ref[k])) << got[k] << " " << ref[k];
      }
    }
  }
}

TEST(DemodulatorKernelTable, SineTableHoldsOneTurnAt48000) {
  testsig::InitKernels();
  EXPECT_EQ(SineTable48000[0], 0.0f);
  // A quarter turn is entry 12000 and three quarters is entry 36000. Entry 1000 is 7.5 degrees,
  // with a sine of 0.1305; a table shifted by one entry would miss it.
  EXPECT_NEAR(SineTable48000[12000], 1.0f, 1e-7f);
  EXPECT_NEAR(SineTable48000[36000], -1.0f, 1e-7f);
  EXPECT_NEAR(SineTable48000[1000], float(sin(2 * M_PI / 48)), 1e-7f);
}

// --- modes, parameters, state ------------------------------------------------------

TEST_F(DemodulatorTest, SetModeAcceptsNineCodesAndLeavesTheModeOnRefusal) {
  // Indexed by mode code: 0, 1, 2, 4, 5, 8, 13, 14 and 18 are accepted.
  const bool accepted[21] = {1, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0};
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_USB, 25000));
  // Goes past the end of the table to try codes above 20 too. The comparison with 21 comes first
  // in the expectation and keeps the index within the array.
  for (uint32_t mode = 0; mode < 25; ++mode) {
    SCOPED_TRACE(mode);
    // Taken anew in each round, so a refused code must leave the last accepted one: after code 3
    // the mode is still 2.
    const uint32_t before = d.Mode;
    const bool ok = d.SetMode(mode);
    EXPECT_EQ(ok, mode < 21 && accepted[mode]);
    EXPECT_EQ(d.Mode, ok ? mode : before);
  }
}

TEST_F(DemodulatorTest, DRMModeWithoutDecoderStaysSelectedAndReportsZeroStatus) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_DRM, 25000));
  EXPECT_EQ(d.Mode, DEMODULATOR_MODE_DRM);
  EXPECT_EQ(d.OutputRate, 48000u);
  EXPECT_EQ(audio.ResamplerNeeded, 0);
  EXPECT_NE(d.DRMStartError, 0u);
  // Filled with a value other than zero first, so the zeros below must have been written by
  // GetState.
  std::vector<uint8_t> status(kDRMStatusSize, 0xAB);
  ASSERT_EQ(d.GetState(DEMODULATOR_STATE_DRM_STATUS, status.data(), kDRMStatusSize), 0u);
  for (uint8_t b : status) ASSERT_EQ(b, 0);
  TSource src{25000, {{3000, 0.3}}};
  // Blocks must still be taken without a decoder, and nothing may reach the audio output.
  Run(src, 0.2);
  EXPECT_EQ(taps.Blocks[0], 0u);  // no decoder, no audio
}

struct CWCase {
  uint32_t Rate;
  int32_t Tone;
  uint32_t Step;
};
class CWStep : public DemodulatorTest, public ::testing::WithParamInterface<CWCase> {};
// The step counts table entries per pair, and one turn has as many entries as the rate, so a tone
// in Hz is its own step. A negative tone goes the other way round: -800 at 50000 is 49200. A tone
// of 30000 lies past half the rate and becomes 30000 - 25000 = 5000.
TEST_P(CWStep, ToneFoldsIntoTheFirstNyquistZone) {
  const CWCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_CW, c.Rate));
  ASSERT_EQ(d.SetParam(DEMODULATOR_PARAM_TONE_FREQUENCY, &c.Tone, 4), 0u);
  EXPECT_EQ(d.MixStep, c.Step);
}
INSTANTIATE_TEST_SUITE_P(Table, CWStep,
                         ::testing::Values(CWCase{50000, -800, 49200}, CWCase{50000, 30000, 5000},
                                           CWCase{25000, 800, 800}, CWCase{25000, 0, 0}));

TEST_F(DemodulatorTest, ToneChangeOutsideCWWaitsForTheNextCWSetup) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AM, 50000));
  const int32_t tone = 1500;
  ASSERT_EQ(d.SetParam(DEMODULATOR_PARAM_TONE_FREQUENCY, &tone, 4), 0u);
  // Outside CW the value is only stored, and the oscillator step stays as the current mode needs
  // it. SetMode applies it on entering CW.
  EXPECT_EQ(d.MixStep, 0u);
  ASSERT_TRUE(d.SetMode(DEMODULATOR_MODE_CW));
  EXPECT_EQ(d.MixStep, 1500u);
}

struct ParamCase {
  uint32_t Code;
  // Always two words, so the same pointer serves the 4-byte and the 8-byte codes.
  uint32_t Values[2];
  uint32_t Size;
  uint32_t Error;
};
class DemodulatorParams : public DemodulatorTest, public ::testing::WithParamInterface<ParamCase> {};
TEST_P(DemodulatorParams, SetParamChecksCodeSizeAndValue) {
  const ParamCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AM, 25000));
  EXPECT_EQ(d.SetParam(c.Code, c.Values, c.Size), c.Error);
}
// Code 7 answers a wrong size with its own error, where code 1 gives 87. Code 2 takes two words
// and accepts 10 and 20000, which it limits instead of refusing. Codes 0 and 8 lie just outside
// the valid range.
INSTANTIATE_TEST_SUITE_P(
    Table, DemodulatorParams,
    ::testing::Values(ParamCase{7, {2, 0}, 8, ERROR_INVALID_USER_BUFFER}, ParamCase{1, {2, 0}, 8, 87},
                      ParamCase{2, {10, 20000}, 8, 0}, ParamCase{4, {5, 0}, 4, 87}, ParamCase{4, {4, 0}, 4, 0},
                      ParamCase{5, {0, 0}, 4, 0}, ParamCase{6, {0, 0}, 4, 87}, ParamCase{1, {3, 0}, 4, 0},
                      ParamCase{0, {1, 0}, 4, 87}, ParamCase{8, {1, 0}, 4, 87}, ParamCase{7, {4, 0}, 4, 87}));

TEST_F(DemodulatorTest, GetParamReadsStoredValuesAndRangesAreLimited) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AM, 25000));
  // One value below and one above the limits: 10 is stored as 50 and 20000 as 10000.
  const uint32_t ranges[2] = {10, 20000};
  ASSERT_EQ(d.SetParam(DEMODULATOR_PARAM_AMS_RANGES, ranges, 8), 0u);
  uint32_t got[2];
  ASSERT_EQ(d.GetParam(DEMODULATOR_PARAM_AMS_RANGES, got, 8), 0u);
  EXPECT_EQ(got[0], 50u);
  EXPECT_EQ(got[1], 10000u);
  EXPECT_EQ(d.GetParam(DEMODULATOR_PARAM_AMS_RANGES, got, 4), 87u);
  EXPECT_EQ(d.GetParam(9, got, 4), 87u);
  EXPECT_EQ(d.GetParam(1, nullptr, 4), 87u);
  // 3 differs from both set-up values, so the reset by Configure shows for each service.
  const uint32_t service = 3;
  ASSERT_EQ(d.SetParam(DEMODULATOR_PARAM_DRM_AUDIO_SERVICE, &service, 4), 0u);
  ASSERT_EQ(d.SetParam(DEMODULATOR_PARAM_DRM_DATA_SERVICE, &service, 4), 0u);
  d.Configure(false);  // every set-up puts the services back to 1 and 0
  ASSERT_EQ(d.GetParam(DEMODULATOR_PARAM_DRM_AUDIO_SERVICE, got, 4), 0u);
  EXPECT_EQ(got[0], 1u);
  ASSERT_EQ(d.GetParam(DEMODULATOR_PARAM_DRM_DATA_SERVICE, got, 4), 0u);
  EXPECT_EQ(got[0], 0u);
}

TEST_F(DemodulatorTest, StateCodesCheckSizeAndReadZeroOutsideTheirModes) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_USB, 25000));
  // The carrier is modulated to 50 percent, so a depth of zero comes from the mode and not from a
  // signal without modulation.
  TSource src{25000, {{0, 0.3}}, 0.5};
  Run(src, 0.2);
  EXPECT_EQ(State<double>(DEMODULATOR_STATE_AM_DEPTH), 0.0);
  EXPECT_EQ(State<uint32_t>(DEMODULATOR_STATE_AMS_LOCK), 0u);
  EXPECT_EQ(State<double>(DEMODULATOR_STATE_DSB_CARRIER_OFFSET), 0.0);
  uint32_t v;
  // The depth is a double, so a buffer of 4 bytes must be refused and not written past its end.
  EXPECT_EQ(d.GetState(DEMODULATOR_STATE_AM_DEPTH, &v, 4), 87u);
  EXPECT_EQ(d.GetState(9, &v, 4), 87u);
  EXPECT_EQ(d.GetState(0, &v, 4), 87u);
  EXPECT_EQ(d.GetState(1, nullptr, 4), 87u);
}

// --- detectors ---------------------------------------------------------------------

TEST_F(DemodulatorTest, AMGivesTheModulatingToneAndItsDepth) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AM, 25000));
  TSource src{25000, {{0, 0.4}}, 0.5, 1000};
  Run(src, 1.0);
  EXPECT_NEAR(State<double>(DEMODULATOR_STATE_AM_DEPTH), 50.0, 1.5);
  EXPECT_NEAR(TapTone(1000), 0.2, 0.01);  // 0.4 x 0.5
  // Nothing at twice the tone shows that the detector follows the envelope without distorting it.
  EXPECT_LT(TapTone(2000), 0.01);
  // Each 1024-pair block at 25000 Hz gives about 1966 samples at 48000 Hz.
  EXPECT_NEAR(double(taps.Taps[0].size()) / (25 * 1024), 48000.0 / 25000 * 1024 / 1024, 0.01);
}

TEST_F(DemodulatorTest, ZeroBlocksHalveTheDepthAndGiveSilence) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AM, 25000));
  d.Depth = 0.8f;
  TSource silent{25000, {}};
  // Half a block's time is cut to 0 blocks and raised to 1. A second block would halve the depth
  // again, to 0.2.
  Run(silent, 1024.0 / 25000 * 0.5);  // one block
  EXPECT_FLOAT_EQ(d.Depth, 0.4f);
  EXPECT_EQ(d.FmMean, 0.0f);
}

TEST_F(DemodulatorTest, FMDiscriminatorReportsTuningErrorAndDeviation) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_FM, 25000));
  TSource src{25000, {{1000, 0.3}}};
  Run(src, 1.5);
  // The sign is that of the correction: a signal 1000 Hz above the tuned frequency reads as -1000.
  // The carrier is unmodulated, so the deviation must be near zero.
  EXPECT_NEAR(State<int32_t>(DEMODULATOR_STATE_TUNING_ERROR), -1000, 5);
  EXPECT_LT(State<uint32_t>(DEMODULATOR_STATE_FM_DEVIATION), 10u);
  // The output is the frequency in units of half the rate: 1000 / 12500.
  const auto& t = taps.Taps[0];
  ASSERT_GT(t.size(), 1000u);
  EXPECT_NEAR(t[t.size() - 10], 0.08f, 0.002f);
}

TEST_F(DemodulatorTest, CWTurnsACarrierIntoItsTone) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_CW, 25000));
  TSource src{25000, {{0, 0.3}}};
  Run(src, 1.0);
  // No tone is set here, so the 800 Hz is the default.
  EXPECT_NEAR(TapTone(800), 0.3, 0.015);
}

struct ISBCase {
  uint32_t Sideband;
  double Tone;
  double Gain;  // output amplitude / input amplitude
};
class ISBPath : public DemodulatorTest, public ::testing::WithParamInterface<ISBCase> {};
// Sideband 2 passes the tone above the carrier and 1 the tone below it, each at twice the input
// amplitude while the opposite one cancels. With 3 both pass at gain 1.
TEST_P(ISBPath, SidebandCombinerPassesOrCancelsTheTone) {
  const ISBCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_ISB, 25000));
  ASSERT_EQ(d.SetParam(DEMODULATOR_PARAM_ISB_SIDEBAND, &c.Sideband, 4), 0u);
  TSource src{25000, {{c.Tone, 0.25}}};
  Run(src, 1.0);
  // The output is real, so a tone at -1000 Hz is looked for at 1000. The tolerance follows the
  // input amplitude and not the expected output, which is 0 in two rows.
  EXPECT_NEAR(TapTone(fabs(c.Tone)), 0.25 * c.Gain, 0.25 * 0.03);
}
INSTANTIATE_TEST_SUITE_P(Table, ISBPath,
                         ::testing::Values(ISBCase{2, 1000, 2.0}, ISBCase{2, -1000, 0.0}, ISBCase{1, -1000, 2.0},
                                           ISBCase{1, 1000, 0.0}, ISBCase{3, 1000, 1.0}, ISBCase{3, -1000, 1.0}));

// --- DRM input path ----------------------------------------------------------------

struct DRMPlanCase {
  uint32_t Rate, Interpolation, Decimation, Taps, Step;
  uint8_t LowRate;
};
class DRMPlan : public DemodulatorTest, public ::testing::WithParamInterface<DRMPlanCase> {};
TEST_P(DRMPlan, ResamplerFollowsTheDDC2Rate) {
  const DRMPlanCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_DRM, c.Rate));
  // Each ratio leads to 48000 Hz: 25000 x 48 / 25, 32000 x 3 / 2, 50000 x 24 / 25 and 80000 x 3 /
  // 5.
  EXPECT_EQ(d.DRMResampler.GetInterpolation(), c.Interpolation);
  EXPECT_EQ(d.DRMResampler.GetDecimation(), c.Decimation);
  EXPECT_EQ(d.DRMResampler.GetLength(), c.Taps);
  // The two lower rates mix to 6000 Hz and not to 12000. At 25000 Hz, half the rate is 12500,
  // which leaves almost no room above 12000.
  EXPECT_EQ(d.MixStep, c.Step);
  EXPECT_EQ(d.DRMLowRate, c.LowRate);
}
INSTANTIATE_TEST_SUITE_P(Table, DRMPlan,
                         ::testing::Values(DRMPlanCase{25000, 48, 25, 4096, 6000, 1},
                                           DRMPlanCase{32000, 3, 2, 512, 6000, 1},
                                           DRMPlanCase{50000, 24, 25, 3072, 12000, 0},
                                           DRMPlanCase{80000, 3, 5, 1024, 12000, 0}));

TEST_F(DemodulatorTest, DRMSamplesSaturateToSixteenBits) {
  // At 50000 Hz the low-rate path is off, so the samples are only scaled and limited, with no
  // shift or high-pass in between.
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_DRM, 50000));
  const float in[6] = {2.0f, -2.0f, 0.5f, -0.5f, 1.0f, -1.0f};
  memcpy(d.WorkBuffer, in, sizeof in);
  const int16_t* s = d.ShapeDRMSamples(6);
  // The scale is 32767 and the fraction is cut off: 0.5 gives 16383.5 and so 16383. -1.0 therefore
  // gives -32767, and only a value beyond it reaches -32768.
  const int16_t want[6] = {32767, -32768, 16383, -16383, 32767, -32767};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i], want[i]) << i;
}

TEST_F(DemodulatorTest, DRMLowRatePathMovesTheIntermediateFrequencyTo12kHz) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_DRM, 25000));
  // A carrier 1000 Hz above the tuned frequency sits at 6000 + 1000 Hz after
  // the mix, and at 12000 + 1000 Hz after the 6 kHz shift and high-pass.
  TSource src{25000, {{1000, 0.2}}};
  std::vector<float> out;
  for (int b = 0; b < 30; ++b) {
    src.Fill(block.data(), link.BlockLength);
    // Returns the number of samples at 48000 Hz, which differs from the number of pairs put in and
    // must be used for the next call and the loop below.
    const uint32_t m = d.ResampleDRM(block.data());
    const int16_t* s = d.ShapeDRMSamples(m);
    for (uint32_t k = 0; k < m; ++k) out.push_back(s[k] / 32767.0f);
  }
  // The first third is left out so that the filters' start does not count.
  const size_t from = out.size() / 3;
  const double at13 = testsig::ToneAmplitude(out.data() + from, out.size() - from, 13000, 48000);
  // Shifting a real 7000 Hz tone by 6000 gives the sum, 13000, and the difference, 1000. The
  // high-pass must take the difference away, here to 40 dB below the sum.
  const double at1 = testsig::ToneAmplitude(out.data() + from, out.size() - from, 1000, 48000);
  EXPECT_GT(at13, 0.05);
  EXPECT_LT(at1, at13 * 0.01);
}

// --- synchronous detector ----------------------------------------------------------

TEST_F(DemodulatorTest, AMSLocksOnAnOffsetCarrierAndNarrowsItsWindow) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AMS, 50000));
  EXPECT_FLOAT_EQ(d.LoopAlpha, 0.0096f);
  // Half the capture range of 3000 Hz on each side: 2 pi x 1500 / 50000 = 0.1885 radians per pair.
  // The lock delay checked next is 25000 pairs, half a second at this rate.
  EXPECT_NEAR(d.FrequencyMax, 0.18849556f, 1e-7f);
  EXPECT_EQ(d.LockDelay, 25000);
  TSource src{50000, {{200, 0.3}}, 0.3, 1000};
  Run(src, 1.5);
  EXPECT_NEAR(State<double>(DEMODULATOR_STATE_AMS_CARRIER_OFFSET), 200.0, 1.0);
  EXPECT_EQ(State<uint32_t>(DEMODULATOR_STATE_AMS_LOCK), 1u);
  // Both modes share one loop, so the lock is reported only under the code of the mode that is
  // running.
  EXPECT_EQ(State<uint32_t>(DEMODULATOR_STATE_DSB_LOCK), 0u);
  EXPECT_EQ(d.Locked, 1);
  const double toHz = 50000 / (2 * M_PI);
  // Once locked, the window is as wide as the lock range, 100 Hz in all, in place of the 3000 Hz
  // used to find the carrier.
  EXPECT_NEAR((d.FrequencyMax - d.FrequencyMin) * toHz, 100.0, 0.5);
  EXPECT_NEAR(State<double>(DEMODULATOR_STATE_AM_DEPTH), 30.0, 2.0);
  // The skip of 0.8 s goes past the half second of lock delay, so the tone is measured with the
  // loop locked. Its amplitude is carrier times depth, 0.09.
  EXPECT_NEAR(TapTone(1000, 0.8), 0.3 * 0.3, 0.01);
}

TEST_F(DemodulatorTest, AMSDoesNotCaptureACarrierOutsideTheCaptureRange) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AMS, 50000));
  // 2000 Hz lies outside the window of +-1500 Hz, so the loop may pull up to the edge but no
  // further. The extra 0.5 Hz in the last check allows for rounding.
  TSource src{50000, {{2000, 0.3}}};
  Run(src, 1.0);
  EXPECT_EQ(d.Locked, 0);
  EXPECT_EQ(State<uint32_t>(DEMODULATOR_STATE_AMS_LOCK), 0u);
  EXPECT_LE(d.CarrierFrequency, d.FrequencyMax);
  EXPECT_LT(State<double>(DEMODULATOR_STATE_AMS_CARRIER_OFFSET), 1500.5);
}

TEST_F(DemodulatorTest, ResetSyncLoopActsInAMSOnly) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AMS, 50000));
  TSource src{50000, {{200, 0.3}}};
  Run(src, 1.0);
  // Without a lock beforehand, the cleared values below would prove nothing.
  ASSERT_EQ(d.Locked, 1);
  d.ResetSyncLoop();
  EXPECT_EQ(d.Locked, 0);
  EXPECT_EQ(d.LockLevel, 0.0f);
  EXPECT_EQ(d.CarrierFrequency, 0.0f);
  EXPECT_NEAR(d.FrequencyMax, 0.18849556f, 1e-7f);
  EXPECT_EQ(d.LockDelay, 25000);

  ASSERT_TRUE(d.SetMode(DEMODULATOR_MODE_DSB));
  // DSB searches the whole band, +-pi radians per pair, which is +-25000 Hz here.
  EXPECT_FLOAT_EQ(d.FrequencyMax, float(M_PI));
  Run(src, 0.5);
  const float w = d.CarrierFrequency;
  d.ResetSyncLoop();
  // Exact equality is right, because the reset must not touch the loop at all in this mode. A
  // restart would set the frequency to 0 and lose the carrier.
  EXPECT_EQ(d.CarrierFrequency, w);
  EXPECT_EQ(State<uint32_t>(DEMODULATOR_STATE_DSB_LOCK), 1u);
  EXPECT_NEAR(State<double>(DEMODULATOR_STATE_DSB_CARRIER_OFFSET), 200.0, 1.0);
}

TEST_F(DemodulatorTest, NewSyncRangesRestartTheLockDelayAndEqualOnesChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AMS, 50000));
  // A marker that no set-up would give. If it survives, the call with the ranges already in force
  // has left the loop alone.
  d.LockDelay = 7;
  d.SetSyncRanges(3000, 100);
  EXPECT_EQ(d.LockDelay, 7);
  d.SetSyncRanges(10, 20000);
  EXPECT_EQ(d.CaptureRange, 50u);
  EXPECT_EQ(d.LockRange, 10000u);
  EXPECT_EQ(d.LockDelay, 25000);
  // The window follows the limited value and not the 10 asked for: half of 50 Hz is 25 Hz, or
  // 0.00314 radians per pair.
  EXPECT_NEAR(d.FrequencyMax, float(25 * 2 * M_PI / 50000), 1e-7f);
}

TEST_F(DemodulatorTest, WorkBufferFailureKeepsTheOldBufferAndDropsForeignBlocks) {
  ASSERT_NO_FATAL_FAILURE(Start(DEMODULATOR_MODE_AM, 25000, 1024));
  float* old = d.WorkBuffer;
  // The link already announces the longer block, as after a change of length, while the
  // demodulator still holds the buffer for the old one.
  link.BlockLength = 2048;
  SetAllocationFailure(0, 1);
  EXPECT_FALSE(d.Configure(false));
  SetAllocationFailure(0, 0);
  EXPECT_EQ(d.WorkBuffer, old);
  // The demodulator's own length keeps describing the buffer it really has. Demodulate compares
  // the two lengths, and that protects the old buffer.
  EXPECT_EQ(d.BlockLength, 1024u);
  std::vector<float> big(4096, 0.5f);
  d.Demodulate(big.data());  // 2048 pairs against a 1024-pair buffer: dropped
  EXPECT_EQ(big[0], 0.5f);
  // With memory available, the same call succeeds, so the failure has left nothing that blocks a
  // later attempt.
  EXPECT_TRUE(d.Configure(false));
  EXPECT_EQ(d.BlockLength, 2048u);
}

}  // namespace
}  // namespace halvex
