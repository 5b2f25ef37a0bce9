// TFIR_F32_2CH and its kernel family: every level this processor runs, in
// every form and format, against a double-precision model of each channel
// and against Generic; pair independence, rate patterns, in-place use,
// saturation, reset and the table selection rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fir_f32_2ch.h"
#include "fir_testsupport.h"

using namespace halvex::dsp;
using namespace firtest;

namespace {

// One filter setup: taps is the length N, L and M the rate factors, type a FIR_ design constant.
// The name goes into the gtest case name and must be unique and free of punctuation.
struct Config {
  const char* name;
  int32_t taps;
  uint32_t L, M;
  uint32_t type;
};

const Config kConfigs[] = {
    {"Single4", 4, 1, 1, FIR_LOWPASS},         {"Single24", 24, 1, 1, FIR_BANDPASS},
    {"Single128", 128, 1, 1, FIR_BANDPASS},    {"Decim5", 44, 1, 5, FIR_LOWPASS},
    {"Decim4", 256, 1, 4, FIR_BANDPASS},       {"Interp2by1", 64, 2, 1, FIR_LOWPASS},
    {"Interp3by2", 48, 3, 2, FIR_BANDPASS},    {"Interp2by3", 40, 2, 3, FIR_LOWPASS},
    {"Interp5by1Taps4", 4, 5, 1, FIR_LOWPASS}, {"Interp4by1Taps160", 160, 4, 1, FIR_LOWPASS},
    {"Interp7by3", 100, 7, 3, FIR_HILBERT},
    // Decimation longer than the delay line: the inputs between two kept
    // outputs wrap around it more than once.
    {"Decim13Taps8", 8, 1, 13, FIR_LOWPASS},
    // Short decimation, an odd number of steps of four pairs: most outputs
    // come from the blocked decimator, the rest one by one.
    {"Decim3Taps36", 36, 1, 3, FIR_LOWPASS},
};

// The ASSERT macros need a function returning void. A failure ends Configure and marks the test as
// failed, but the caller carries on.
void Configure(TFIR_F32_2CH& f, const Config& c) {
  ASSERT_TRUE(f.SetLength(c.taps));
  ASSERT_TRUE(f.SetRatio(c.L, c.M));
  f.SetType(c.type);
}

// Rounds the double design to float, as the kernels hold it, so the model and the kernels work
// from identical taps.
std::vector<double> KernelTaps(const TFIR_F32_2CH& f) {
  std::vector<double> c(f.GetLength());
  for (size_t i = 0; i < c.size(); ++i) c[i] = double(float(f.GetTaps()[i]));
  return c;
}

// Feeds the interleaved pairs x through the format's slot in irregular
// blocks; outputs (interleaved) as doubles.
template <FirFormat F>
std::vector<double> RunBlocks(TFIR_F32_2CH& f, const std::vector<typename Fmt<F>::In>& x) {
  using Out = typename Fmt<F>::Out;
  // Kernel counts are in pairs while vector sizes and indices are in single values, hence the
  // factors of 2 from here on.
  const uint32_t L = f.GetInterpolation(), M = f.GetDecimation();
  const size_t pairs = x.size() / 2;
  std::vector<double> y;
  size_t pos = 0, b = 0;
  while (pos < pairs) {
    const uint32_t n = uint32_t(std::min<size_t>(kBlocks[b++ % std::size(kBlocks)], pairs - pos));
    // Room for ceil(L/M) output pairs per input pair plus one guard pair. Five pairs at 3/2 get 2
    // * (5 * 2 + 1) = 22 values, of which the last two must keep the value 77.
    std::vector<Out> out(2 * (size_t(n) * ((L + M - 1) / M) + 1), Out(77));
    const uint32_t got = f.Kernels[F](&f, out.data(), x.data() + 2 * pos, n);
    EXPECT_LE(2 * size_t(got), out.size() - 2);
    EXPECT_EQ(out[2 * got], Out(77)) << "kernel wrote past its result count";
    for (uint32_t i = 0; i < 2 * got; ++i) y.push_back(double(out[i]));
    pos += n;
  }
  return y;
}

// The size test comes first so that memcmp stays within both vectors. The values are exact
// widenings of what the kernels wrote, so equal doubles mean equal outputs, down to the sign of a
// zero.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class KernelLevels : public testing::TestWithParam<std::tuple<int, KernelLevel>> {
 protected:
  const Config& config() const { return kConfigs[std::get<0>(GetParam())]; }
  KernelLevel level() const { return std::get<1>(GetParam()); }

  // Builds a new filter for each run, so runs at different levels start from the same zero state.
  // The format arrives as an integral_constant, whose type carries the value that RunBlocks needs
  // as a template argument. The parameter level hides the member function of that name.
  std::vector<double> RunAt(KernelLevel level, const auto& x, auto format) {
    TFIR_F32_2CH f;
    Configure(f, config());
    f.SelectKernels(FIR_F32_2CHKernelsAt(level));
    return RunBlocks<decltype(format)::value>(f, x);
  }

  template <FirFormat F>
  void Check(uint32_t seed) {
    using In = typename Fmt<F>::In;
    using Out = typename Fmt<F>::Out;
    const auto x = Signal<In>(2 * 230, seed);
    const std::integral_constant<FirFormat, F> format;
    const auto y = RunAt(level(), x, format);
    const auto yg = RunAt(KernelLevel::Generic, x, format);

    TFIR_F32_2CH f;
    Configure(f, config());
    std::vector<double> xi(x.size() / 2), xq(x.size() / 2);
    // Splits the pairs into two streams, passing each value through float as the kernels do. The
    // model is then run once per channel and knows nothing of interleaving.
    for (size_t i = 0; i < xi.size(); ++i) {
      xi[i] = double(float(x[2 * i]));
      xq[i] = double(float(x[2 * i + 1]));
    }
    const Model mi = ModelOutputs(KernelTaps(f), xi, f.GetInterpolation(), f.GetDecimation());
    const Model mq = ModelOutputs(KernelTaps(f), xq, f.GetInterpolation(), f.GetDecimation());
    ASSERT_EQ(y.size(), 2 * mi.y.size());
    ASSERT_EQ(yg.size(), y.size());
    for (size_t i = 0; i < y.size(); ++i) {
      // Value i belongs to output pair i / 2, with even values from the first channel and odd ones
      // from the second: y[7] is compared with mq.y[3].
      const Model& m = (i % 2) ? mq : mi;
      const double ref = m.y[i / 2], tol = 1e-5 * m.mag[i / 2] + 1e-30;
      if constexpr (std::is_same_v<Out, float>) {
        EXPECT_NEAR(y[i], ref, tol) << "output value " << i;
        EXPECT_NEAR(y[i], yg[i], 2 * tol) << "output value " << i << " against Generic";
      } else {
        // The extra unit covers a sum that lies beside a rounding boundary and may be taken to
        // either neighbour. It also covers Generic truncating where the vector levels round.
        EXPECT_NEAR(y[i], ExpectedInteger<Out>(ref, level() == KernelLevel::Generic), 1.0 + tol) << i;
        EXPECT_NEAR(y[i], yg[i], 1.0 + 2 * tol) << "output value " << i << " against Generic";
      }
    }
    // SSE3 sums exactly as SSE and only converts in packed form: same bits.
    if (level() == KernelLevel::SSE3) {
      EXPECT_TRUE(SameBits(y, RunAt(KernelLevel::SSE, x, format)));
    }
  }
};

TEST_P(KernelLevels, EveryFormatMatchesTheModelAndGeneric) {
  Check<I16ToI16>(21);
  Check<I16ToF32>(22);
  Check<I32ToI32>(23);
  Check<I32ToF32>(24);
  Check<F32ToF32>(25);
  Check<F32ToI16>(26);
  Check<F32ToI32>(27);
}

TEST_P(KernelLevels, AnySplitOfTheStreamGivesTheSameOutputs) {
  const auto x = Signal<float>(2 * 300, 31);
  const auto split = RunAt(level(), x, std::integral_constant<FirFormat, F32ToF32>());
  TFIR_F32_2CH f;
  Configure(f, config());
  f.SelectKernels(FIR_F32_2CHKernelsAt(level()));
  std::vector<float> whole(x.size() * 8);
  // The count passed in and the one returned are in pairs. The result must equal the block-wise
  // run exactly, so ring position, phase and order of addition may not depend on where a call
  // ends.
  const uint32_t n = f.Filter(whole.data(), x.data(), uint32_t(x.size() / 2));
  ASSERT_EQ(2 * n, split.size());
  for (uint32_t i = 0; i < 2 * n; ++i) EXPECT_EQ(double(whole[i]), split[i]) << i;
}

// Uses two inputs: one with the same signal on both channels, one with the second channel silent.
// Equal channels must give equal outputs, a silent channel must stay at zero, and the first
// channel's output must not change with what the second one carries.
TEST_P(KernelLevels, ChannelsStayApart) {
  TFIR_F32_2CH a, b;
  Configure(a, config());
  Configure(b, config());
  a.SelectKernels(FIR_F32_2CHKernelsAt(level()));
  b.SelectKernels(FIR_F32_2CHKernelsAt(level()));
  const auto s = Signal<float>(200, 41);
  std::vector<float> same(400), iOnly(400, 0.0f), ya(400 * 7), yb(400 * 7);
  for (int i = 0; i < 200; ++i) same[2 * i] = same[2 * i + 1] = iOnly[2 * i] = s[i];
  const uint32_t na = a.Filter(ya.data(), same.data(), 200), nb = b.Filter(yb.data(), iOnly.data(), 200);
  ASSERT_EQ(na, nb);
  for (uint32_t i = 0; i < na; ++i) {
    EXPECT_EQ(ya[2 * i], ya[2 * i + 1]) << i;
    EXPECT_EQ(yb[2 * i + 1], 0.0f) << i;
    EXPECT_EQ(yb[2 * i], ya[2 * i]) << i;
  }
}

// Yields names such as Decim5_ followed by the level. gtest accepts only letters, digits and
// underscores here and wants each name once.
std::string LevelCaseName(const testing::TestParamInfo<std::tuple<int, KernelLevel>>& info) {
  return std::string(kConfigs[std::get<0>(info.param)].name) + "_" + KernelLevelName(std::get<1>(info.param));
}

// Combines each config with the levels of RunnableLevels, so no instruction is executed that the
// processor does not have.
INSTANTIATE_TEST_SUITE_P(Runnable, KernelLevels,
                         testing::Combine(testing::Range(0, int(std::size(kConfigs))), testing::ValuesIn(RunnableLevels())),
                         LevelCaseName);

// ---- forms and state -------------------------------------------------------

TEST(FirF32_2CH, ImpulseOnBothChannelsGivesTheTapsReversed) {
  TFIR_F32_2CH f;
  std::vector<float> x(2 * 128, 0.0f), y(2 * 128);
  x[0] = x[1] = 1.0f;
  ASSERT_EQ(f.Filter(y.data(), x.data(), 128), 128u);
  // The newest pair meets the last tap, so an impulse at pair 0 reads the taps backwards: y[0] is
  // c[127] and pair 127 is c[0].
  for (int n = 0; n < 128; ++n) {
    EXPECT_EQ(y[2 * n], float(f.GetTaps()[127 - n])) << n;
    EXPECT_EQ(y[2 * n + 1], float(f.GetTaps()[127 - n])) << n;
  }
}

TEST(FirF32_2CH, DecimatorByFourAnswersInputsOneFiveNine) {
  TFIR_F32_2CH f;
  ASSERT_TRUE(f.SetRatio(1, 4));
  std::vector<float> x(20, 1.0f), y(20);
  EXPECT_EQ(f.Filter(y.data(), x.data(), 10), 3u);
  // Pairs 11 and 12 lie between two answers. Pair 13 opens the next call and gives its one output,
  // so the decimation count must survive from call to call.
  EXPECT_EQ(f.Filter(y.data(), x.data(), 2), 0u);
  EXPECT_EQ(f.Filter(y.data(), x.data(), 3), 1u);
  f.Reset();
  EXPECT_EQ(f.Filter(y.data(), x.data(), 1), 1u);  // fresh again: the next input answers
}

TEST(FirF32_2CH, InterpolatorPatternsFollowTheRatio) {
  struct {
    uint32_t L, M;
    // Outputs per single input pair. For 2/3 the phase steps by 3 and each input takes off 2:
    // input 1 has phase 0, input 2 has 3 - 2 = 1, then 4 - 2 = 2 is not below L and input 3 gives
    // nothing, and input 4 is back at phase 0.
    std::vector<uint32_t> perInput;
  } cases[] = {{2, 1, {2, 2, 2}}, {2, 3, {1, 1, 0, 1, 1, 0}}, {3, 2, {2, 1, 2, 1}}};
  for (const auto& c : cases) {
    TFIR_F32_2CH f;
    ASSERT_TRUE(f.SetRatio(c.L, c.M));
    std::vector<float> x(2, 0.5f), y(16);
    for (uint32_t expect : c.perInput) EXPECT_EQ(f.Filter(y.data(), x.data(), 1), expect) << c.L << "/" << c.M;
  }
}

TEST(FirF32_2CH, EmptyPhaseBranchGivesZero) {
  TFIR_F32_2CH f;
  ASSERT_TRUE(f.SetLength(4));
  ASSERT_TRUE(f.SetRatio(5, 1));  // B = 1: phase 4 has no tap below N
  const auto x = Signal<float>(2 * 20, 51);
  std::vector<float> y(2 * 100);
  // The phase without taps must still produce its output, as a zero pair, or the count would fall
  // short of 5 per input.
  ASSERT_EQ(f.Filter(y.data(), x.data(), 20), 100u);
  for (int n = 0; n < 20; ++n) {
    EXPECT_EQ(y[2 * (5 * n + 4)], 0.0f) << n;
    EXPECT_EQ(y[2 * (5 * n + 4) + 1], 0.0f) << n;
    // In the interpolating form phase 0 starts at c[0], which meets the newest pair, whereas the
    // single-rate form puts the last tap there. The outer float cast rounds the product as a float
    // kernel does, which allows an exact comparison.
    EXPECT_EQ(y[2 * (5 * n)], float(float(f.GetTaps()[0]) * x[2 * n])) << n;  // phase 0: c[0] on the newest
  }
}

TEST(FirF32_2CH, FiltersInPlaceWhereOutputsNeverRunAhead) {
  // The last case is the widest receiver rate's first stage: its outputs
  // soon fall far enough behind the inputs to be read in place, and the
  // first call ends just after a stretch read there.
  struct {
    int32_t taps;
    uint32_t L, M, pairs, firstCall;
  } cases[] = {{128, 1, 1, 300, 300}, {128, 1, 3, 300, 300}, {128, 2, 3, 300, 300}, {128, 3, 3, 300, 300},
               {272, 1, 50, 4000, 2701}};
  // Every ratio here is at most 1, so after k input pairs there are at most k output pairs and the
  // writing stays behind the reading.
  for (KernelLevel level : RunnableLevels())
    for (const auto& c : cases) {
      TFIR_F32_2CH a, b;
      for (TFIR_F32_2CH* f : {&a, &b}) {
        ASSERT_TRUE(f->SetLength(c.taps));
        ASSERT_TRUE(f->SetRatio(c.L, c.M));
        f->SelectKernels(FIR_F32_2CHKernelsAt(level));
      }
      const auto x = Signal<float>(2 * c.pairs, 61);
      std::vector<float> buf = x, y(x.size());
      const uint32_t n = a.Filter(y.data(), x.data(), c.pairs);
      // In the last case the first call ends on pair 2701 = 1 + 54 * 50, which itself gives an
      // output. That makes 55 outputs, the remaining 1299 pairs give 25 more, and the total is 80.
      // In the other cases firstCall equals pairs and the second call has nothing to do.
      uint32_t got = b.Filter(buf.data(), buf.data(), c.firstCall);
      float* rest = buf.data() + 2 * size_t(c.firstCall);
      const uint32_t more = b.Filter(rest, rest, c.pairs - c.firstCall);
      // The second call writes at the start of its own input, far beyond the first call's outputs.
      // Its results are moved down to follow them directly, so that buf can be compared with y in
      // one pass.
      std::memmove(buf.data() + 2 * size_t(got), rest, 2 * size_t(more) * sizeof(float));
      got += more;
      ASSERT_EQ(got, n);
      for (uint32_t i = 0; i < 2 * n; ++i)
        ASSERT_EQ(buf[i], y[i]) << KernelLevelName(level) << " " << c.L << "/" << c.M << " " << i;
    }
}

// Decimators over long streams, where the vector levels compute many
// outputs together and group them as the call's length allows: the two
// resampling stages of the widest receiver type (272 taps by 50, 352 by
// 10) and decimations of every residue modulo four, with several windows
// per output or one. Every cut of the stream gives the bits of one call,
// and every level agrees with Generic to within float rounding.
TEST(FirF32_2CH, LongDecimatorsGiveOneCallsBitsAtAnyCutAndMatchGeneric) {
  struct {
    int32_t taps;
    uint32_t M;
  } cases[] = {{272, 50}, {352, 10}, {200, 25}, {36, 3}, {64, 2}, {96, 4}, {24, 7}, {128, 200}};
  // The cuts repeat until the stream is used up. One round covers 7539 pairs, and the second ends
  // inside the 4096 cut with the 1021 pairs that are left.
  const uint32_t cuts[] = {1, 1000, 7, 2049, 50, 333, 4096, 3};
  constexpr uint32_t kPairs = 12000;
  const auto x = Signal<float>(2 * kPairs, 71);
  for (const auto& c : cases) {
    // Makes a new filter in its initial state for each run, so nothing carries over between levels
    // or between the whole and the cut stream.
    auto makeAt = [&](KernelLevel level) {
      auto f = std::make_unique<TFIR_F32_2CH>();
      EXPECT_TRUE(f->SetLength(c.taps));
      EXPECT_TRUE(f->SetRatio(1, c.M));
      f->SetType(FIR_LOWPASS);
      f->SelectKernels(FIR_F32_2CHKernelsAt(level));
      return f;
    };
    // A decimator answers pair 1 and then every Mth, which makes ceil(kPairs / M) outputs. For M =
    // 7 that is 1714 + 1, so the added pair of room is needed.
    std::vector<float> generic(2 * (kPairs / c.M + 1));
    const uint32_t n = makeAt(KernelLevel::Generic)->Filter(generic.data(), x.data(), kPairs);
    // Each output's scale: the sum of |c||x| over its window.
    std::vector<double> scale(n, 0.0);
    {
      auto f = makeAt(KernelLevel::Generic);
      const double* t = f->GetTaps();
      for (uint32_t o = 0; o < n; ++o)
        for (int32_t j = 0; j < c.taps; ++j) {
          // Output o has input pair o * M as its newest, and the pair j places back meets tap N -
          // 1 - j. The arithmetic is signed 64-bit because the index goes below zero for the first
          // outputs, where the zero history contributes nothing.
          const int64_t at = int64_t(o) * c.M - j;
          // Adds the magnitudes of both channels, which gives one bound valid for either of them.
          if (at >= 0) scale[o] += std::fabs(t[c.taps - 1 - j]) * (std::fabs(x[2 * at]) + std::fabs(x[2 * at + 1]));
        }
    }
    // Each level's own set too: AVX_FMA's fused decimators, which its
    // installed set leaves to AVX's.
    std::vector<std::pair<KernelLevel, bool>> sets;
    for (KernelLevel level : RunnableLevels()) sets.push_back({level, false});
    // The own set bypasses the choice made for the installed table, so the processor's features
    // are checked here before it is used.
    if (LevelAvailable(GetCpuFeatures(), KernelLevel::AVX_FMA)) sets.push_back({KernelLevel::AVX_FMA, true});
    for (const auto& [level, own] : sets) {
      // The assertions below sit in nested loops and print just an index, so the trace adds the
      // length, ratio and kernel set to a failure.
      SCOPED_TRACE(::testing::Message() << c.taps << " taps by " << c.M << ", " << KernelLevelName(level)
                                        << (own ? " (own set)" : ""));
      auto make = [&] {
        auto f = makeAt(level);
        if (own) f->SelectKernels(FIR_F32_2CHOwnKernelsAt(level));
        return f;
      };
      std::vector<float> whole(generic.size());
      ASSERT_EQ(make()->Filter(whole.data(), x.data(), kPairs), n);
      // Levels may add in a different order or fuse the multiplications, so they are compared with
      // Generic within rounding. The cuts below, within one level, must match bit for bit.
      for (uint32_t i = 0; i < 2 * n; ++i) ASSERT_NEAR(whole[i], generic[i], 1e-6 * scale[i / 2] + 1e-30) << i;
      // The same stream cut into irregular calls, filtered in place.
      auto f = make();
      std::vector<float> buf = x, cut;
      for (uint32_t pos = 0, b = 0; pos < kPairs; ++b) {
        const uint32_t len = std::min(cuts[b % std::size(cuts)], kPairs - pos);
        float* at = buf.data() + 2 * size_t(pos);
        const uint32_t got = f->Filter(at, at, len);
        // The outputs of a call lie at the start of its own stretch of buf, with leftover inputs
        // behind them. They are gathered here into one run that lines up with whole.
        cut.insert(cut.end(), at, at + 2 * size_t(got));
        pos += len;
      }
      ASSERT_EQ(cut.size(), 2 * size_t(n));
      ASSERT_EQ(0, std::memcmp(cut.data(), whole.data(), cut.size() * sizeof(float)));
    }
  }
}

TEST(FirF32_2CH, ResetOfAnInterpolatorKeepsItsPhase) {
  TFIR_F32_2CH f, fresh;
  ASSERT_TRUE(f.SetRatio(2, 3));
  ASSERT_TRUE(fresh.SetRatio(2, 3));
  std::vector<float> x = Signal<float>(2 * 40, 71), y(200), z(200);
  EXPECT_EQ(f.Filter(y.data(), x.data(), 2), 2u);  // phases 0 then 1; the next input gives none
  f.Reset();
  // At 2/3 the third input gives no output. Getting 0 here, and 1 for the next pair, shows that
  // Reset cleared the history but left the phase where it was.
  EXPECT_EQ(f.Filter(y.data(), x.data(), 1), 0u);
  EXPECT_EQ(f.Filter(y.data(), x.data() + 2, 1), 1u);
  // From zero history and phase 0 a fresh filter would answer at once.
  EXPECT_EQ(fresh.Filter(z.data(), x.data(), 1), 1u);
}

TEST(FirF32_2CH, CountZeroReturnsZeroAndKeepsTheStream) {
  TFIR_F32_2CH a, b;
  ASSERT_TRUE(a.SetRatio(3, 2));
  ASSERT_TRUE(b.SetRatio(3, 2));
  const auto x = Signal<float>(2 * 50, 81);
  std::vector<float> ya(400), yb(400);
  // Seven pairs at 3/2 give 11 outputs and stop in the middle of the 2, 1 pattern. A zero-count
  // call that touched the phase would then change the count or the values of the rest, which
  // starts at pair 7, that is value 14.
  uint32_t na = a.Filter(ya.data(), x.data(), 7);
  EXPECT_EQ(a.Filter(ya.data() + 2 * na, x.data(), 0), 0u);
  na += a.Filter(ya.data() + 2 * na, x.data() + 14, 43);
  const uint32_t nb = b.Filter(yb.data(), x.data(), 50);
  ASSERT_EQ(na, nb);
  for (uint32_t i = 0; i < 2 * na; ++i) EXPECT_EQ(ya[i], yb[i]) << i;
}

// ---- output conversion -----------------------------------------------------

class IntegerOutputs : public testing::TestWithParam<KernelLevel> {};

// The two channels of a pair carry different cases, so a conversion that mixed lanes, or let a NaN
// or an overflow spread to its neighbour, would show up.
TEST_P(IntegerOutputs, SaturateAndRoundAsTheLevelPrescribes) {
  const bool generic = GetParam() == KernelLevel::Generic;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float i, q;
    int16_t g16i, g16q, v16i, v16q;
  } c16[] = {{40000.7f, -40000.0f, 32767, -32768, 32767, -32768},
             {2.7f, -2.7f, 2, -2, 3, -3},
             {2.5f, nan, 2, -32768, 2, -32768}};
  // 2147483520 is 2^31 - 128, the largest float below 2^31. It must pass unchanged, while 3.0e9
  // saturates to INT32_MAX.
  struct {
    float i, q;
    int32_t gi, gq, vi, vq;
  } c32[] = {{100000.0f, 3.0e9f, 100000, INT32_MAX, 100000, INT32_MAX},
             {-3.0e9f, nan, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
             {-2.7f, 2147483520.0f, -2, 2147483520, -3, 2147483520}};
  auto unitImpulse = [&] {
    auto f = std::make_unique<TFIR_F32_2CH>();
    f->SetType(FIR_NONE);  // c[3] = 1 of 8 taps: the sum is the input 4 pairs back
    f->SetLength(8);
    f->SelectKernels(FIR_F32_2CHKernelsAt(GetParam()));
    return f;
  };
  for (const auto& c : c16) {
    auto f = unitImpulse();
    std::vector<float> x(16, 0.0f);
    x[0] = c.i;
    x[1] = c.q;
    int16_t y[16];
    f->Kernels[F32ToI16](f.get(), y, x.data(), 8);
    // The input pair 0 emerges as output pair 4, so its channels are at values 8 and 9.
    EXPECT_EQ(y[8], generic ? c.g16i : c.v16i) << c.i;
    EXPECT_EQ(y[9], generic ? c.g16q : c.v16q) << c.q;
  }
  for (const auto& c : c32) {
    auto f = unitImpulse();
    std::vector<float> x(16, 0.0f);
    x[0] = c.i;
    x[1] = c.q;
    int32_t y[16];
    f->Kernels[F32ToI32](f.get(), y, x.data(), 8);
    EXPECT_EQ(y[8], generic ? c.gi : c.vi) << c.i;
    EXPECT_EQ(y[9], generic ? c.gq : c.vq) << c.q;
  }
}

TEST_P(IntegerOutputs, IntegerInputsEnterAtTheirOwnScale) {
  TFIR_F32_2CH f;
  f.SetType(FIR_NONE);
  f.SetLength(8);
  f.SelectKernels(FIR_F32_2CHKernelsAt(GetParam()));
  int16_t x16[16] = {-32768, 32767, -5, 7}, y16[16];
  f.Kernels[I16ToI16](&f, y16, x16, 8);
  EXPECT_EQ(y16[8], -32768);
  // Full-scale 16-bit values come back unchanged, so input and output are not scaled on the way
  // through float.
  EXPECT_EQ(y16[9], 32767);
  EXPECT_EQ(y16[10], -5);
  EXPECT_EQ(y16[11], 7);
  f.Reset();
  int32_t x32[16] = {INT32_MAX, -123456789}, y32[16];
  f.Kernels[I32ToI32](&f, y32, x32, 8);
  // INT32_MAX becomes 2^31 as a float, one more than an int32_t can hold, and has to saturate
  // back. The other value is rounded to the nearest float, -123456792.
  EXPECT_EQ(y32[8], INT32_MAX);
  EXPECT_EQ(y32[9], int32_t(float(-123456789)));
}

INSTANTIATE_TEST_SUITE_P(Runnable, IntegerOutputs, testing::ValuesIn(RunnableLevels()),
                         [](const auto& info) { return std::string(KernelLevelName(info.param)); });

// ---- ratio, allocation and the table ---------------------------------------

TEST(FirF32_2CH, SetRatioPicksTheFormFromTheReducedRatio) {
  TFIR_F32_2CH f;
  struct {
    uint32_t L, M, rL, rM;
    FirForm form;
  } cases[] = {{6, 4, 3, 2, Interpolating}, {1, 1, 1, 1, SingleRate}, {2, 8, 1, 4, Decimating}, {4, 4, 1, 1, SingleRate}};
  for (const auto& c : cases) {
    ASSERT_TRUE(f.SetRatio(c.L, c.M));
    EXPECT_EQ(f.GetInterpolation(), c.rL);
    EXPECT_EQ(f.GetDecimation(), c.rM);
    EXPECT_EQ(f.GetForm(), c.form);
    // The form applies to the whole filter, so the slots of all formats have to change with it.
    for (uint32_t fmt = 0; fmt < FIR_FORMAT_COUNT; ++fmt)
      EXPECT_EQ(f.Kernels[fmt], FIR_F32_2CHKernelTable[FirKernelIndex(FirFormat(fmt), c.form)]);
  }
  // A refused ratio sets LastError and leaves the form of the last accepted one, which is 4/4 and
  // so SingleRate.
  EXPECT_FALSE(f.SetRatio(3, 0));
  EXPECT_EQ(f.LastError, 87u);
  EXPECT_EQ(f.GetForm(), SingleRate);
}

TEST(FirF32_2CH, FailedAllocationLeavesAnInertFilterThatRecovers) {
  TFIR_F32_2CH f;
  ASSERT_TRUE(f.SetRatio(1, 2));
  EXPECT_FALSE(f.SetRatio(0x7FFFFFFF, 1));  // 2^31 phase blocks cannot be had
  EXPECT_EQ(f.LastError, 8u);
  EXPECT_FALSE(f.IsAllocated());
  // Design and reset calls must tolerate the missing buffers, and Filter must return 0 without
  // writing. Here it was a ratio that failed, and setting a modest ratio is enough to allocate
  // again.
  f.SetWindow(3);
  f.Reset();
  float x[8] = {1, 2, 3, 4, 5, 6, 7, 8}, y[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(f.Filter(y, x, 4), 0u);
  EXPECT_EQ(y[0], 9.0f);
  ASSERT_TRUE(f.SetRatio(1, 1));
  EXPECT_TRUE(f.IsAllocated());
  EXPECT_EQ(f.Filter(y, x, 4), 4u);
}

// Installs the table for invented feature words and compares pointers without calling a kernel,
// since the processor may lack the level. FMA without AVX does not lift the level, nor does SSE2
// without SSE.
TEST(FirF32_2CH, InitialiserFollowsTheLadder) {
  struct {
    uint32_t word;
    KernelLevel level;
  } cases[] = {
      {0, KernelLevel::Generic},
      {CPU_FEATURE_SSE2, KernelLevel::Generic},
      {CPU_FEATURE_SSE | CPU_FEATURE_SSE2, KernelLevel::SSE},
      {CPU_FEATURE_SSE3 | CPU_FEATURE_FMA, KernelLevel::SSE3},
      {CPU_FEATURE_AVX | CPU_FEATURE_SSE3, KernelLevel::AVX},
      {CPU_FEATURE_AVX | CPU_FEATURE_FMA, KernelLevel::AVX_FMA},
  };
  for (const auto& c : cases) {
    InitFIR_F32_2CHKernels(c.word);
    for (uint32_t i = 0; i < kFirKernelCount; ++i)
      EXPECT_EQ(FIR_F32_2CHKernelTable[i], FIR_F32_2CHKernelsAt(c.level)[i]) << std::hex << c.word << " entry " << i;
    TFIR_F32_2CH f;
    // Moves the filter to the decimating form, so its slot must match the decimating entry of the
    // table. For AVX_FMA that is an entry shared with AVX.
    ASSERT_TRUE(f.SetRatio(1, 2));
    EXPECT_EQ(f.Kernels[F32ToF32], FIR_F32_2CHKernelsAt(c.level)[FirKernelIndex(F32ToF32, Decimating)]);
  }
  // Puts the processor's real kernels back into the global table, from which filters built later
  // take theirs.
  InitFIR_F32_2CHKernels(GetCpuFeatures());
}

// Every entry holds a level's own kernel, but for the decimators on float
// input, which AVX_FMA takes from AVX.
TEST(FirF32_2CH, EveryLevelFillsEveryEntryWithItsOwnKernel) {
  // Tells whether table entry i is a decimator for one of the formats in
  // kFirPlainDecimatorFormats, by comparing it with the index of each.
  const auto shared = [](uint32_t i) {
    for (FirFormat f : kFirPlainDecimatorFormats)
      if (i == FirKernelIndex(f, Decimating)) return true;
    return false;
  };
  for (KernelLevel a : kAllLevels) {
    for (uint32_t i = 0; i < kFirKernelCount; ++i) {
      EXPECT_NE(FIR_F32_2CHKernelsAt(a)[i], nullptr);
      for (KernelLevel b : kAllLevels) {
        if (a == b) continue;
        // The loops visit both (AVX, AVX_FMA) and (AVX_FMA, AVX), so the pair is tested in both
        // orders. Shared entries must be equal, not merely allowed to be, so a change to which
        // level supplies them fails here.
        const bool pair = (a == KernelLevel::AVX && b == KernelLevel::AVX_FMA) ||
                          (a == KernelLevel::AVX_FMA && b == KernelLevel::AVX);
        if (pair && shared(i))
          EXPECT_EQ(FIR_F32_2CHKernelsAt(a)[i], FIR_F32_2CHKernelsAt(b)[i]) << i;
        else
          EXPECT_NE(FIR_F32_2CHKernelsAt(a)[i], FIR_F32_2CHKernelsAt(b)[i]) << i;
      }
    }
  }
}

}  // namespace
