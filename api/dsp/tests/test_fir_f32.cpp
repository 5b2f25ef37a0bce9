// TFIR_F32 and its kernel family: every level this processor runs, in every
// form and format, against a double-precision model and against Generic;
// the rate forms' output patterns, saturation, the delay-only path, reset
// and the table selection rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fir_f32.h"
#include "fir_testsupport.h"

using namespace halvex::dsp;
using namespace firtest;

namespace {

// One filter setup: taps is the length N, L and M the interpolation and decimation factors, type
// one of the FIR_ design constants. The name becomes part of a gtest case name, so it may hold
// only letters, digits and underscores and must be unique in the table.
struct Config {
  const char* name;
  int32_t taps;
  uint32_t L, M;
  uint32_t type;
};

// Lengths run from 4 to 128 and are multiples of 4. Interp5by1Taps4 has more phases than taps, so
// one phase has no tap at all. Interp7by3 spreads 100 taps over 7 phases, which does not divide
// evenly: some phases get 15 taps and some 14.
const Config kConfigs[] = {
    {"Single4", 4, 1, 1, FIR_LOWPASS},         {"Single20", 20, 1, 1, FIR_BANDPASS},
    {"Single128", 128, 1, 1, FIR_BANDPASS},    {"Decim3", 36, 1, 3, FIR_LOWPASS},
    {"Decim4", 128, 1, 4, FIR_BANDPASS},       {"Interp2by1", 64, 2, 1, FIR_LOWPASS},
    {"Interp3by2", 48, 3, 2, FIR_BANDPASS},    {"Interp2by3", 40, 2, 3, FIR_LOWPASS},
    {"Interp5by1Taps4", 4, 5, 1, FIR_LOWPASS}, {"Interp7by3", 100, 7, 3, FIR_HILBERT},
};

// Returns void because the gtest ASSERT macros return from the function they stand in. That ends
// Configure but not its caller, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop before using
// a filter that was not set up.
void Configure(TFIR_F32& f, const Config& c) {
  ASSERT_TRUE(f.SetLength(c.taps));
  ASSERT_TRUE(f.SetRatio(c.L, c.M));
  f.SetType(c.type);
}

// The taps as the kernels hold them (rounded to float).
std::vector<double> KernelTaps(const TFIR_F32& f) {
  std::vector<double> c(f.GetLength());
  for (size_t i = 0; i < c.size(); ++i) c[i] = double(float(f.GetTaps()[i]));
  return c;
}

// Feeds x through the format's slot in irregular blocks; outputs as doubles.
template <FirFormat F>
std::vector<double> RunBlocks(TFIR_F32& f, const std::vector<typename Fmt<F>::In>& x) {
  using Out = typename Fmt<F>::Out;
  // L and M are read back from the filter, so they are the reduced factors that the kernel really
  // runs with.
  const uint32_t L = f.GetInterpolation(), M = f.GetDecimation();
  std::vector<double> y;
  size_t pos = 0, b = 0;
  while (pos < x.size()) {
    const uint32_t n = uint32_t(std::min<size_t>(kBlocks[b++ % std::size(kBlocks)], x.size() - pos));
    // Room for ceil(L/M) outputs per input plus one guard element. At 3/2 that is (3+2-1)/2 = 2
    // per input, at 2/3 it is 4/3 = 1. The guard keeps the value 77 unless the kernel writes
    // beyond the count it returns.
    std::vector<Out> out(size_t(n) * ((L + M - 1) / M) + 1, Out(77));
    const uint32_t got = f.Kernels[F](&f, out.data(), x.data() + pos, n);
    EXPECT_LE(got, out.size() - 1);
    EXPECT_EQ(out[got], Out(77)) << "kernel wrote past its result count";
    for (uint32_t i = 0; i < got; ++i) y.push_back(double(out[i]));
    pos += n;
  }
  return y;
}

// The parameter is a pair: an index into kConfigs and a kernel level. Passing the index rather
// than the Config keeps the parameter cheap to copy and lets LevelCaseName look the name up again.
class KernelLevels : public testing::TestWithParam<std::tuple<int, KernelLevel>> {
 protected:
  const Config& config() const { return kConfigs[std::get<0>(GetParam())]; }
  KernelLevel level() const { return std::get<1>(GetParam()); }

  // Runs one format at this level and at Generic; checks both against the
  // model and against each other.
  template <FirFormat F>
  void Check(uint32_t seed) {
    using In = typename Fmt<F>::In;
    using Out = typename Fmt<F>::Out;
    const auto x = Signal<In>(260, seed);
    TFIR_F32 f, g;
    ASSERT_NO_FATAL_FAILURE(Configure(f, config()));
    ASSERT_NO_FATAL_FAILURE(Configure(g, config()));
    // The slots in Kernels are indexed by format alone and so hold the kernels of one form. The
    // level is therefore selected after Configure has set the ratio that decides the form.
    f.SelectKernels(FIR_F32KernelsAt(level()));
    g.SelectKernels(FIR_F32KernelsAt(KernelLevel::Generic));
    const auto y = RunBlocks<F>(f, x);
    const auto yg = RunBlocks<F>(g, x);

    std::vector<double> xd(x.size());
    // Integer samples pass through float here because the kernels compute in float. A 32-bit
    // sample can lose its low bits in that step, and the model has to lose the same ones.
    for (size_t i = 0; i < x.size(); ++i) xd[i] = double(float(x[i]));
    const Model m = ModelOutputs(KernelTaps(f), xd, f.GetInterpolation(), f.GetDecimation());
    ASSERT_EQ(y.size(), m.y.size());
    ASSERT_EQ(yg.size(), m.y.size());
    for (size_t i = 0; i < y.size(); ++i) {
      // The tolerance follows the model's magnitude for this output, since float rounding grows
      // with the terms summed and not with the result, which may nearly cancel. The 1e-30 keeps
      // the bound above zero where that magnitude is zero. Two results that each lie within tol of
      // the model can differ by 2 * tol, hence the wider bound against Generic.
      const double tol = 1e-5 * m.mag[i] + 1e-30;
      if constexpr (std::is_same_v<Out, float>) {
        EXPECT_NEAR(y[i], m.y[i], tol) << "output " << i;
        EXPECT_NEAR(y[i], yg[i], 2 * tol) << "output " << i << " against Generic";
      } else {
        const bool generic = level() == KernelLevel::Generic;
        // One whole unit is allowed on top of tol, because a sum right beside a rounding boundary
        // may fall on either side of it. Against Generic the unit is needed anyway: Generic
        // truncates and the vector levels round, so 2.7 gives 2 in one and 3 in the other.
        EXPECT_NEAR(y[i], ExpectedInteger<Out>(m.y[i], generic), 1.0 + tol) << "output " << i;
        EXPECT_NEAR(y[i], yg[i], 1.0 + 2 * tol) << "output " << i << " against Generic";
      }
    }
    // AVX runs the SSE3 sums VEX-encoded: the same bits.
    if (level() == KernelLevel::AVX) {
      TFIR_F32 s;
      ASSERT_NO_FATAL_FAILURE(Configure(s, config()));
      s.SelectKernels(FIR_F32KernelsAt(KernelLevel::SSE3));
      const auto ys = RunBlocks<F>(s, x);
      ASSERT_EQ(ys.size(), y.size());
      // memcmp is stricter than ==: it tells -0 from +0 and accepts equal NaN patterns. Widening
      // float to double is exact, so comparing the doubles loses nothing.
      for (size_t i = 0; i < y.size(); ++i) EXPECT_EQ(std::memcmp(&ys[i], &y[i], sizeof(double)), 0) << i;
    }
  }
};

TEST_P(KernelLevels, EveryFormatMatchesTheModelAndGeneric) {
  Check<I16ToI16>(1);
  Check<I16ToF32>(2);
  Check<I32ToI32>(3);
  Check<I32ToF32>(4);
  Check<F32ToF32>(5);
  Check<F32ToI16>(6);
  Check<F32ToI32>(7);
}

// The split run goes through the kernel slot in irregular blocks, the whole run through one call
// of Filter. Equality is exact, so where a block ends may not change even the order in which a sum
// is added up, let alone the ring position or the phase carried between calls.
TEST_P(KernelLevels, AnySplitOfTheStreamGivesTheSameOutputs) {
  const auto x = Signal<float>(300, 11);
  TFIR_F32 a, b;
  ASSERT_NO_FATAL_FAILURE(Configure(a, config()));
  ASSERT_NO_FATAL_FAILURE(Configure(b, config()));
  a.SelectKernels(FIR_F32KernelsAt(level()));
  b.SelectKernels(FIR_F32KernelsAt(level()));
  const auto split = RunBlocks<F32ToF32>(a, x);
  std::vector<float> whole(x.size() * 8);  // up to 7 outputs per input here
  const uint32_t n = b.Filter(whole.data(), x.data(), uint32_t(x.size()));
  ASSERT_EQ(n, split.size());
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(double(whole[i]), split[i]) << i;
}

// Joins the config name and the level name with an underscore, for example Decim3_ followed by the
// level. gtest rejects duplicate names and characters other than letters, digits and underscores.
std::string LevelCaseName(const testing::TestParamInfo<std::tuple<int, KernelLevel>>& info) {
  return std::string(kConfigs[std::get<0>(info.param)].name) + "_" + KernelLevelName(std::get<1>(info.param));
}

// Runs each config at each level from RunnableLevels. Levels the processor lacks must stay out of
// the list, since executing their instructions would end the whole test program.
INSTANTIATE_TEST_SUITE_P(Runnable, KernelLevels,
                         testing::Combine(testing::Range(0, int(std::size(kConfigs))), testing::ValuesIn(RunnableLevels())),
                         LevelCaseName);

// ---- forms and state -------------------------------------------------------

TEST(FirF32, NewFilterOutputsTheTapsReversedAndDelayedByOne) {
  TFIR_F32 f;
  EXPECT_EQ(f.LastError, 0u);
  std::vector<float> x(130, 0.0f), y(130);
  x[0] = 1.0f;
  ASSERT_EQ(f.Filter(y.data(), x.data(), 130), 130u);
  // The newest sample meets the last tap, so y[0] is c[127], which the default design is expected
  // to make exactly zero. From there y[n] is c[127 - n] up to y[127] = c[0], and at n = 128 the
  // impulse has left the window.
  EXPECT_EQ(y[0], 0.0f);
  for (int n = 1; n <= 127; ++n) EXPECT_EQ(y[n], float(f.GetTaps()[127 - n])) << n;
  EXPECT_EQ(y[128], 0.0f);
}

TEST(FirF32, LowPassSettlesToItsDcGainOnAConstant) {
  TFIR_F32 f;
  f.SetType(FIR_LOWPASS);
  std::vector<float> x(200, 0.5f), y(200);
  f.Filter(y.data(), x.data(), 200);
  double dc = 0;
  for (uint32_t i = 0; i < 128; ++i) dc += f.GetTaps()[i];
  // The 128-tap window is filled with the constant from n = 127 on. Earlier outputs still include
  // zeros from the initial history and have not settled.
  for (int n = 127; n < 200; ++n) EXPECT_NEAR(y[n], 0.5 * dc, 1e-6) << n;
}

TEST(FirF32, DecimatorAnswersItsFirstInputThenEveryMth) {
  TFIR_F32 f;
  f.SetType(FIR_NONE);  // impulse: output = input N/2 samples back
  ASSERT_TRUE(f.SetRatio(1, 4));
  ASSERT_EQ(f.GetForm(), Decimating);
  std::vector<float> x(10, 1.0f), y(10);
  EXPECT_EQ(f.Filter(y.data(), x.data(), 10), 3u);  // after inputs 1, 5, 9
  // The count carries over between calls: inputs 11 and 12 give nothing, and input 13, the first
  // of the next call, gives the fourth output.
  EXPECT_EQ(f.Filter(y.data(), x.data(), 2), 0u);
  EXPECT_EQ(f.Filter(y.data(), x.data(), 3), 1u);
  f.Reset();
  EXPECT_EQ(f.Filter(y.data(), x.data(), 1), 1u);  // a reset decimator answers at once
}

TEST(FirF32, ResamplerByThreeHalvesGivesTwoOneTwoOne) {
  TFIR_F32 f;
  ASSERT_TRUE(f.SetRatio(3, 2));
  std::vector<float> x(1000, 0.25f), y(2000);
  // The phase steps by M = 2 and an input is used up when it reaches L = 3. Input 1 gives phases 0
  // and 2, the next phase 4 - 3 = 1 falls to input 2, then 3 - 3 = 0 starts over. Four inputs thus
  // end on phase 0, and the 996 that follow give exactly 1494.
  for (uint32_t expect : {2u, 1u, 2u, 1u}) EXPECT_EQ(f.Filter(y.data(), x.data(), 1), expect);
  EXPECT_EQ(f.Filter(y.data(), x.data(), 996), 1494u);  // 1.5 per input in the long run
}

TEST(FirF32, CountZeroLeavesTheStateUnchanged) {
  TFIR_F32 f;
  ASSERT_TRUE(f.SetRatio(1, 3));
  std::vector<float> x = Signal<float>(50, 3), a(50), b(50);
  TFIR_F32 g;
  ASSERT_TRUE(g.SetRatio(1, 3));
  // Five inputs at M = 3 stop in mid cycle: outputs came after inputs 1 and 4, and the next is due
  // after input 7. If a call with count zero moved the counter or the ring, f would part from its
  // twin g in what follows.
  f.Filter(a.data(), x.data(), 5);
  g.Filter(b.data(), x.data(), 5);
  EXPECT_EQ(f.Filter(a.data(), x.data(), 0), 0u);
  const uint32_t na = f.Filter(a.data(), x.data() + 5, 45), nb = g.Filter(b.data(), x.data() + 5, 45);
  ASSERT_EQ(na, nb);
  for (uint32_t i = 0; i < na; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(FirF32, SingleRateAndDecimatingFilterInPlace) {
  for (uint32_t M : {1u, 3u}) {
    TFIR_F32 a, b;
    ASSERT_TRUE(a.SetRatio(1, M));
    ASSERT_TRUE(b.SetRatio(1, M));
    std::vector<float> x = Signal<float>(400, 9), buf = x, y(400);
    const uint32_t n = a.Filter(y.data(), x.data(), 400);
    // The same buffer is source and destination. Output i is made from inputs up to index M * i,
    // so writing to index i never overtakes the reading, provided a kernel has read an input
    // before it stores over it. Only the first n entries are outputs afterwards.
    ASSERT_EQ(b.Filter(buf.data(), buf.data(), 400), n);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(buf[i], y[i]) << "M=" << M << " i=" << i;
  }
}

TEST(FirF32, ResetClearsHistoryButKeepsThePolyphaseRow) {
  TFIR_F32 f, fresh;
  ASSERT_TRUE(f.SetRatio(3, 2));
  ASSERT_TRUE(fresh.SetRatio(3, 2));
  std::vector<float> x = Signal<float>(40, 5), y(100), z(100);
  f.Filter(y.data(), x.data(), 1);  // two outputs: row now 1 (of 0..2, after stepping back)
  f.Reset();
  // The fresh filter reaches the same row after one zero input.
  const float zero[1] = {0.0f};
  fresh.Filter(z.data(), zero, 1);
  // Forty inputs give 60 outputs whether they start on row 0 or row 1, so the equal counts do not
  // prove that the row was kept. The values compared below do.
  const uint32_t a = f.Filter(y.data(), x.data(), 40), b = fresh.Filter(z.data(), x.data(), 40);
  ASSERT_EQ(a, b);
  // Same sums from a rotated history: equal up to the order of additions.
  for (uint32_t i = 0; i < a; ++i) EXPECT_NEAR(y[i], z[i], 0.05) << i;
}

TEST(FirF32, SampleRateChangeKeepsHistoryAndRestartsTheRing) {
  TFIR_F32 f;
  std::vector<float> x = Signal<float>(300, 8), y(300);
  f.Filter(y.data(), x.data(), 70);
  // The rate change moves the ring index but leaves the delay line as it is, unlike Reset, which
  // clears it. The taps for the reference are read after this call, so they are the ones the
  // filter then uses.
  ASSERT_TRUE(f.SetSampleRate(48000));
  // With the ring back at N-1 the old history sits in the wrong order, so the
  // model is: the delay line as the 70 samples left it, read from the start.
  std::vector<float> delay(128);
  for (int i = 0; i < 70; ++i) delay[i] = x[i];  // positions 0..69 written in order
  delay[127] = 0;
  f.Filter(y.data(), x.data() + 70, 1);
  delay[0] = x[70];  // written at N-1-r with r = N-1
  double ref = 0;
  // The index wraps at the newest sample: k = 0 takes c[127], then k = 1 takes c[0], k = 2 takes
  // c[1] and so on to k = 127 with c[126]. The new sample has replaced x[0] at position 0. The sum
  // is in double and in another order than the kernel's, hence a tolerance.
  for (int k = 0; k < 128; ++k) ref += double(float(f.GetTaps()[127 + k < 128 ? 127 + k : k - 1])) * delay[k];
  EXPECT_NEAR(y[0], ref, 0.05);
}

TEST(FirF32, BandChangeOnARunningFilterKeepsItsHistory) {
  TFIR_F32 a, b;
  std::vector<float> x = Signal<float>(300, 4), ya(300), yb(300);
  a.Filter(ya.data(), x.data(), 150);
  a.SetBand(500, 3000, 0);
  // b gets the new band before any input and a after 150 samples. Their second halves must agree
  // bit for bit, so SetBand may neither clear the delay line nor move the ring index, in contrast
  // to SetSampleRate.
  b.SetBand(500, 3000, 0);
  b.Filter(yb.data(), x.data(), 150);  // same history, new taps from the start
  a.Filter(ya.data(), x.data() + 150, 150);
  b.Filter(yb.data(), x.data() + 150, 150);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(ya[i], yb[i]) << i;
}

TEST(FirF32, HilbertTurnsSineIntoDelayedCosine) {
  TFIR_F32 f;
  f.SetType(FIR_HILBERT);
  const double w = 2 * 3.14159265358979 * 4000.0 / 32000.0;  // mid band
  std::vector<float> x(600), y(600);
  for (int n = 0; n < 600; ++n) x[n] = float(std::sin(w * n));
  f.Filter(y.data(), x.data(), 600);
  // 4000 of 32000 is an eighth of the rate, so w is pi/4. The check starts well after the 128-tap
  // window has filled, and 64 is half the length. The sign matters too: taps of opposite sign
  // would give a negated cosine.
  for (int n = 300; n < 600; ++n) EXPECT_NEAR(y[n], std::cos(w * (n - 64)), 0.02) << n;
}

TEST(FirF32, DelayOnlyPathDelaysByHalfTheLengthLessOne) {
  TFIR_F32 f;
  std::vector<float> x = Signal<float>(200, 6), y(200);
  // With 128 taps the delay is 128/2 - 1 = 63, so the first 63 outputs are the zeros of the
  // initial history.
  ASSERT_EQ(f.ProcessDelayOnly(y.data(), x.data(), 200), 200);
  for (int n = 0; n < 200; ++n) EXPECT_EQ(y[n], n >= 63 ? x[n - 63] : 0.0f) << n;
  // In place, continuing the same history.
  std::vector<float> buf = Signal<float>(50, 7);
  const std::vector<float> in = buf;
  f.ProcessDelayOnly(buf.data(), buf.data(), 50);
  // The second call has 50 samples and the delay is 63, so what comes out here was all stored by
  // the first call: buf[0] is x[137] and buf[49] is x[186].
  for (int n = 0; n < 50; ++n) EXPECT_EQ(buf[n], n >= 63 ? in[n - 63] : x[200 - 63 + n]) << n;
}

TEST(FirF32, DelayOnlyIsOneSampleAheadOfTheFilterAndSharesItsHistory) {
  TFIR_F32 a, b;
  a.SetType(FIR_NONE);  // impulse with gain 1: the filter itself delays by N/2
  b.SetType(FIR_NONE);
  std::vector<float> x = Signal<float>(300, 12), ya(300), yb(300);
  a.Filter(ya.data(), x.data(), 100);
  b.ProcessDelayOnly(yb.data(), x.data(), 100);
  // Both paths read and write one delay line. At n = 100 a must deliver x[37], which Filter
  // stored, and b must deliver x[36], which ProcessDelayOnly stored.
  a.ProcessDelayOnly(ya.data() + 100, x.data() + 100, 100);  // switch paths
  b.Filter(yb.data() + 100, x.data() + 100, 100);
  for (int n = 100; n < 200; ++n) {
    EXPECT_EQ(ya[n], x[n - 63]) << n;
    EXPECT_EQ(yb[n], x[n - 64]) << n;
  }
}

TEST(FirF32, DelayOnlyRefusesAResampler) {
  TFIR_F32 f;
  ASSERT_TRUE(f.SetRatio(2, 1));
  std::vector<float> x(10, 1.0f), y(10, 5.0f);
  // Refusal means a return of 0 and an untouched output buffer, which the fill value 5 makes
  // visible.
  EXPECT_EQ(f.ProcessDelayOnly(y.data(), x.data(), 10), 0);
  for (float v : y) EXPECT_EQ(v, 5.0f);
}

// ---- output conversion -----------------------------------------------------

struct SaturationCase {
  float sum;
  int16_t i16Generic, i16Vector;
  int32_t i32Generic, i32Vector;
};
const SaturationCase kSaturation[] = {
    {40000.7f, 32767, 32767, 40000, 40001},
    {-40000.0f, -32768, -32768, -40000, -40000},
    {2.5f, 2, 2, 2, 2},
    {2.7f, 2, 3, 2, 3},
    {-2.7f, -2, -3, -2, -3},
    {3.0e9f, 32767, 32767, INT32_MAX, INT32_MAX},
    {-3.0e9f, -32768, -32768, INT32_MIN, INT32_MIN},
    {std::numeric_limits<float>::quiet_NaN(), -32768, -32768, INT32_MIN, INT32_MIN},
};

class IntegerOutputs : public testing::TestWithParam<KernelLevel> {};

TEST_P(IntegerOutputs, SaturateAndRoundAsTheLevelPrescribes) {
  const bool generic = GetParam() == KernelLevel::Generic;
  for (const auto& c : kSaturation) {
    TFIR_F32 f;
    f.SetType(FIR_NONE);  // at single rate a unit impulse: the sum is the input itself
    f.SetLength(8);       // centre tap 3 meets the sample 4 places back
    f.SelectKernels(FIR_F32KernelsAt(GetParam()));
    std::vector<float> x(8, 0.0f);
    x[0] = c.sum;
    int16_t o16[8];
    int32_t o32[8];
    f.Kernels[F32ToI16](&f, o16, x.data(), 8);
    // Clears the samples of the first format so that the second starts from the same zero history.
    f.Reset();
    f.Kernels[F32ToI32](&f, o32, x.data(), 8);
    EXPECT_EQ(o16[4], generic ? c.i16Generic : c.i16Vector) << c.sum;
    EXPECT_EQ(o32[4], generic ? c.i32Generic : c.i32Vector) << c.sum;
  }
}

TEST_P(IntegerOutputs, IntegerInputsEnterAtTheirOwnScale) {
  TFIR_F32 f;
  f.SetType(FIR_NONE);
  f.SetLength(8);
  f.SelectKernels(FIR_F32KernelsAt(GetParam()));
  const int16_t x16[8] = {-32768, 32767, 5, 0, 0, 0, 0, 0};
  int16_t y16[8];
  f.Kernels[I16ToI16](&f, y16, x16, 8);
  EXPECT_EQ(y16[4], -32768);
  EXPECT_EQ(y16[5], 32767);
  EXPECT_EQ(y16[6], 5);
  f.Reset();
  const int32_t x32[8] = {INT32_MAX, -123456789, 0, 0, 0, 0, 0, 0};
  int32_t y32[8];
  f.Kernels[I32ToI32](&f, y32, x32, 8);
  EXPECT_EQ(y32[4], INT32_MAX);  // rounds to 2^31 as a float, saturates back
  // A float holds 24 significant bits, and near this value its step is 8, so -123456789 enters as
  // -123456792 and comes out as that.
  EXPECT_EQ(y32[5], int32_t(float(-123456789)));
}

INSTANTIATE_TEST_SUITE_P(Runnable, IntegerOutputs, testing::ValuesIn(RunnableLevels()),
                         [](const auto& info) { return std::string(KernelLevelName(info.param)); });

// ---- ratio, allocation and the table ---------------------------------------

TEST(FirF32, SetRatioPicksTheFormFromTheReducedRatio) {
  TFIR_F32 f;
  struct {
    uint32_t L, M;
    FirForm form;
  } cases[] = {{6, 4, Interpolating}, {1, 1, SingleRate}, {2, 8, Decimating}, {4, 4, SingleRate}, {5, 1, Interpolating}};
  // The form follows from the reduced ratio: 6/4 becomes 3/2 and interpolates, 2/8 becomes 1/4 and
  // decimates, 4/4 becomes 1/1. The slots must be picked anew with it. The 5/1 case comes last, so
  // the refused ratio below must leave Interpolating in place.
  for (const auto& c : cases) {
    ASSERT_TRUE(f.SetRatio(c.L, c.M));
    EXPECT_EQ(f.GetForm(), c.form) << c.L << "/" << c.M;
    EXPECT_EQ(f.Kernels[F32ToF32], FIR_F32KernelTable[FirKernelIndex(F32ToF32, c.form)]);
  }
  EXPECT_FALSE(f.SetRatio(0, 3));
  EXPECT_EQ(f.LastError, 87u);
  EXPECT_EQ(f.GetForm(), Interpolating);
}

TEST(FirF32, FailedAllocationLeavesAnInertFilterThatRecovers) {
  TFIR_F32 f;
  EXPECT_FALSE(f.SetLength(0x7FFFFFF0));
  EXPECT_EQ(f.LastError, 8u);
  EXPECT_FALSE(f.IsAllocated());
  f.SetType(FIR_LOWPASS);  // no design block: nothing to design into, no crash
  f.SetBand(100, 200, 0);
  f.Reset();
  float x[4] = {1, 2, 3, 4}, y[4] = {9, 9, 9, 9};
  // Without buffers Filter consumes nothing, returns 0 and leaves y alone. A later SetLength that
  // succeeds is enough to bring the filter back.
  EXPECT_EQ(f.Filter(y, x, 4), 0u);
  EXPECT_EQ(y[0], 9.0f);
  EXPECT_EQ(f.ProcessDelayOnly(y, x, 4), 0);
  ASSERT_TRUE(f.SetLength(64));
  EXPECT_TRUE(f.IsAllocated());
  EXPECT_EQ(f.Filter(y, x, 4), 4u);
}

// The feature words are made up, so a level may be installed that this processor cannot run; the
// test therefore compares pointers and calls no kernel. FMA counts only together with AVX, and
// SSE2 without SSE stays at Generic.
TEST(FirF32, InitialiserFollowsTheLadder) {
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
    InitFIR_F32Kernels(c.word);
    for (uint32_t i = 0; i < kFirKernelCount; ++i)
      EXPECT_EQ(FIR_F32KernelTable[i], FIR_F32KernelsAt(c.level)[i]) << std::hex << c.word << " entry " << i;
    TFIR_F32 f;  // objects copy from the table
    EXPECT_EQ(f.Kernels[F32ToF32], FIR_F32KernelsAt(c.level)[FirKernelIndex(F32ToF32, SingleRate)]);
  }
  // The table is global and later tests build their filters from it, so the processor's real set
  // has to be put back.
  InitFIR_F32Kernels(GetCpuFeatures());
}

TEST(FirF32, EveryLevelFillsEveryEntryWithItsOwnKernel) {
  for (KernelLevel a : kAllLevels) {
    for (uint32_t i = 0; i < kFirKernelCount; ++i) {
      EXPECT_NE(FIR_F32KernelsAt(a)[i], nullptr);
      for (KernelLevel b : kAllLevels)
        if (a != b) {
          // Compares the same entry across two levels, which catches a table row filled with
          // another level's kernel by mistake.
          EXPECT_NE(FIR_F32KernelsAt(a)[i], FIR_F32KernelsAt(b)[i]);
        }
    }
  }
}

}  // namespace
