// Spectrum engines, single and double precision: the Generic transforms
// against a direct double-precision DFT, the spectrum's conventions (sign of
// the exponent, one-sided scaling, bins 0 and N/2, level floor, 16-bit
// narrowing), and every processor form against the Generic form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsptables.h"
#include "fft_kernels.h"
#include "fftplan.h"

using namespace halvex::dsp;

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Gives the typed tests one set of names for the single-precision engine. kTol is the base error
// for values near 1; the transform tests multiply it by the square root of the length and a small
// factor.
struct F32Engine {
  using T = float;
  using Plan = FFTPlanF32;
  using Table = FFTKernelTableF32;
  using Owner = TFFTPlanOwnerF32;
  static Table Set(KernelLevel l) { return FFTKernelSetF32(l); }
  static constexpr KernelLadder Ladder() { return kLadderFftF32; }
  static constexpr double kTol = 3e-6;
};
struct F64Engine {
  using T = double;
  using Plan = FFTPlanF64;
  using Table = FFTKernelTableF64;
  using Owner = TFFTPlanOwnerF64;
  static Table Set(KernelLevel l) { return FFTKernelSetF64(l); }
  static constexpr KernelLadder Ladder() { return kLadderFftF64; }
  static constexpr double kTol = 1e-13;
};

// A fixed seed makes the sequence repeatable within one standard library. Values lie in [lo, hi).
std::vector<double> Random(size_t n, unsigned seed, double lo = -1, double hi = 1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

// Direct DFT with exponent sign `sign`.
std::vector<cd> Dft(const std::vector<cd>& x, int sign) {
  const size_t n = x.size();
  std::vector<cd> out(n);
  for (size_t k = 0; k < n; ++k) {
    cd s = 0;
    // Reducing j * k modulo n keeps the angle below one turn, so large products cost no precision.
    // For n = 2048 and j = k = 2047 the product 4190209 reduces to 1. The cost grows with n
    // squared, which limits the sizes compared with this reference.
    for (size_t j = 0; j < n; ++j) s += x[j] * std::polar(1.0, sign * 2 * kPi * double((j * k) % n) / double(n));
    out[k] = s;
  }
  return out;
}

// The levels of the ladder that this processor can run.
std::vector<KernelLevel> RunnableLevels(KernelLadder ladder) {
  std::vector<KernelLevel> out;
  // Calling a kernel above the processor's level would stop the test run with an illegal
  // instruction. The ladder's order is kept.
  for (KernelLevel l : ladder)
    if (LevelAvailable(GetCpuFeatures(), l)) out.push_back(l);
  return out;
}

// Bit-exact comparison of two arrays of n values.
template <class T>
::testing::AssertionResult SameBits(const T* a, const T* b, size_t n) {
  // Comparing bytes is stricter than ==, since +0 and -0 count as different, while two NaNs with
  // the same bits count as equal. With n of 0 the result is success.
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(a + i, b + i, sizeof(T)) != 0)
      return ::testing::AssertionFailure() << "first difference at " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

template <class E>
class FFTEngine : public ::testing::Test {
 protected:
  using T = typename E::T;
  static void SetUpTestSuite() { InitDspTables(); }
  // A private copy of the Generic table, so the reference does not depend on what the global
  // kernel tables currently hold. Typed tests reach it through this-> because the base class
  // depends on the template parameter.
  const typename E::Table gen = E::Set(KernelLevel::Generic);
};
using Engines = ::testing::Types<F32Engine, F64Engine>;
TYPED_TEST_SUITE(FFTEngine, Engines);

TYPED_TEST(FFTEngine, ComplexPassesIsTheUnscaledPositiveExponentDft) {
  using T = typename TypeParam::T;
  for (uint32_t n : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 256u, 512u, 2048u}) {
    SCOPED_TRACE(n);
    const std::vector<double> r = Random(2 * n, n);
    std::vector<cd> x(n);
    for (uint32_t k = 0; k < n; ++k) x[k] = cd(r[2 * k], r[2 * k + 1]);
    // Twiddles of a larger transform serve this one too.
    TAlignedArray<T> tw(2048), a(2 * n);
    // The table is built for 4096 points and takes half as many values, 2048. The largest
    // transform run with it below has 2048 points.
    MakeComplexTwiddles(tw.data(), 4096);
    std::vector<uint32_t> idx(n);
    MakeBitReversedIndex(idx.data(), n);
    // The index counts scalars, not points: it is the place of the real part, and the imaginary
    // part follows it. The passes expect their input in bit-reversed order and leave the bins in
    // natural order, which is why the results are read by plain k.
    for (uint32_t k = 0; k < n; ++k) a[idx[k]] = T(x[k].real()), a[idx[k] + 1] = T(x[k].imag());
    // The length argument is also in scalars, two for each complex point.
    this->gen.ComplexPasses(a.data(), tw.data(), int32_t(2 * n));
    const std::vector<cd> ref = Dft(x, +1);
    // Rounding error is allowed to grow with the square root of the length. For 256 points in
    // single precision this gives 3e-6 * 16 * 4, about 1.9e-4.
    const double tol = TypeParam::kTol * std::sqrt(double(n)) * 4;
    for (uint32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(a[2 * k], ref[k].real(), tol) << k;
      ASSERT_NEAR(a[2 * k + 1], ref[k].imag(), tol) << k;
    }
  }
}

// With a positive exponent, bin k sums exp(2*pi*i*(f + k)*j/64), which adds up just where f + k is
// a multiple of 64. For f = 5 that is bin 59, and the unscaled sum is 64. No window is set, so the
// result also relies on a new plan's float window being all ones.
TYPED_TEST(FFTEngine, ComplexToneLandsInTheMirrorBin) {
  using T = typename TypeParam::T;
  typename TypeParam::Owner o(64);
  const uint32_t f = 5;
  std::vector<T> frame(128);
  for (uint32_t j = 0; j < 64; ++j) {
    frame[2 * j] = T(std::cos(2 * kPi * f * j / 64));
    frame[2 * j + 1] = T(std::sin(2 * kPi * f * j / 64));
  }
  // Each load takes one sample type and frame holds T, so the branch that does not fit must be
  // dropped at compile time; a plain if would not compile.
  if constexpr (sizeof(T) == 4)
    this->gen.LoadComplexF32(&o.plan, frame.data());
  else
    this->gen.LoadComplexF64(&o.plan, frame.data());
  this->gen.ComplexPasses(o.work.data(), o.complexTwiddles.data(), 128);
  for (uint32_t k = 0; k < 64; ++k)
    EXPECT_NEAR(std::hypot(o.work[2 * k], o.work[2 * k + 1]), k == 64 - f ? 64.0 : 0.0, 1e-4) << k;
}

TYPED_TEST(FFTEngine, RealTransformIsTheOneSidedSpectrum) {
  using T = typename TypeParam::T;
  for (uint32_t points : {8u, 16u, 32u, 64u, 128u, 1024u}) {
    SCOPED_TRACE(points);
    const uint32_t L = 2 * points;
    typename TypeParam::Owner o(L);
    const std::vector<double> r = Random(L, points);
    std::vector<T> frame(r.begin(), r.end());
    if constexpr (sizeof(T) == 4)
      this->gen.LoadRealF32(&o.plan, frame.data());
    else
      this->gen.LoadRealF64(&o.plan, frame.data());
    // The 2 * points real samples are treated as that many packed complex points, and the result
    // replaces them in work. The scratch array and the real twiddles must belong to the same
    // length.
    this->gen.RealTransform(o.work.data(), o.scratch.data(), o.realTwiddles.data(), points);
    std::vector<cd> x(L);
    // The reference reads the frame after its narrowing to T, so both transforms see the same
    // input and the tolerance covers the transform alone.
    for (uint32_t m = 0; m < L; ++m) x[m] = double(frame[m]);
    const std::vector<cd> ref = Dft(x, -1);
    const double tol = TypeParam::kTol * std::sqrt(double(L)) * 8;
    // Bin 0 has no mirror partner, so it keeps the plain DFT value while the bins after it are
    // doubled. Its imaginary part must be exactly zero, not just small.
    EXPECT_NEAR(o.work[0], ref[0].real(), tol);
    EXPECT_EQ(o.work[1], T(0));
    for (uint32_t k = 1; k < points; ++k) {
      ASSERT_NEAR(o.work[2 * k], 2 * ref[k].real(), tol) << k;
      ASSERT_NEAR(o.work[2 * k + 1], 2 * ref[k].imag(), tol) << k;
    }
  }
}

TYPED_TEST(FFTEngine, RealImpulseAndCosineGiveTheDefinedBins) {
  using T = typename TypeParam::T;
  typename TypeParam::Owner o(32);  // 16 points, the smallest real transform is 8
  std::vector<T> frame(32, T(0));
  frame[0] = 1;
  // The transform works in place on o.work, so the frame has to be loaded again before each run.
  auto run = [&] {
    if constexpr (sizeof(T) == 4)
      this->gen.LoadRealF32(&o.plan, frame.data());
    else
      this->gen.LoadRealF64(&o.plan, frame.data());
    this->gen.RealTransform(o.work.data(), o.scratch.data(), o.realTwiddles.data(), 16);
  };
  run();
  EXPECT_EQ(o.work[0], T(1));
  EXPECT_EQ(o.work[1], T(0));
  // A unit impulse has a DFT of 1 in each bin. Doubling makes that 2 here, while bin 0 above stays
  // at 1.
  for (uint32_t k = 1; k < 16; ++k) {
    EXPECT_NEAR(o.work[2 * k], 2.0, 1e-6) << k;
    EXPECT_NEAR(o.work[2 * k + 1], 0.0, 1e-6) << k;
  }
  // A cosine of amplitude A with f whole cycles: bin f of magnitude A x 2N.
  for (uint32_t m = 0; m < 32; ++m) frame[m] = T(0.5 * std::cos(2 * kPi * 3 * m / 32));
  run();
  // The plain DFT of this cosine is 0.5 * 32 / 2 = 8 at bin 3, and the one-sided doubling makes it
  // 16.
  for (uint32_t k = 0; k < 16; ++k)
    EXPECT_NEAR(std::hypot(o.work[2 * k], o.work[2 * k + 1]), k == 3 ? 16.0 : 0.0, 1e-5) << k;
}

// Bins of known power, then the level rules shared by both engines.
template <class T>
std::vector<T> BinsOfPower(std::initializer_list<double> re) {
  std::vector<T> b;
  // The imaginary part is zero, so the power is the square of the argument: 2.0 gives power 4, a
  // level of about 6.02.
  for (double r : re) b.push_back(T(r)), b.push_back(T(0));
  return b;
}

TYPED_TEST(FFTEngine, LevelsHaveTheirFloorAndKnownValues) {
  using T = typename TypeParam::T;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  std::vector<T> bins = BinsOfPower<T>({0.0, 1.0, 1.0, 2.0, 5.0, 0.0, 1e-16, 0.0});
  // Bins are pairs, so index 5 is the imaginary part of bin 2, and indices 10 and 11 together make
  // bin 5 NaN.
  bins[5] = 1;  // (1, 1): power 2
  bins[11] = nan;
  bins[10] = nan;
  for (KernelLevel level : RunnableLevels(TypeParam::Ladder())) {
    SCOPED_TRACE(KernelLevelName(level));
    const auto k = TypeParam::Set(level);
    float out[8];
    k.LevelsToF32(out, bins.data(), 8, -1000.0f);
    // A power of zero is raised to MinPower before the logarithm, which puts the lowest level near
    // -300. The floor of -1000 passed here is lower still and has no effect.
    EXPECT_FLOAT_EQ(out[0], -300.000244f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 3.0102999210357666f);
    EXPECT_NEAR(out[3], 6.0206, 1e-4);
    EXPECT_NEAR(out[4], 13.9794, 1e-3);
    EXPECT_FLOAT_EQ(out[5], -300.000244f);  // NaN power
    EXPECT_FLOAT_EQ(out[6], -300.000244f);  // 1e-32 is below MinPower
    // Now the floor lies above the lowest level and replaces it, while a level of 0 passes
    // unchanged.
    k.LevelsToF32(out, bins.data(), 8, -10.0f);
    EXPECT_EQ(out[0], -10.0f);
    EXPECT_EQ(out[1], 0.0f);
    int16_t o16[8];
    k.LevelsToI16(o16, bins.data(), 8, -1000.0f);
    // These levels lie so close to whole numbers that truncation and rounding agree, so one
    // expected value serves all forms: -300.000244 gives -300 and 6.02 gives 6.
    EXPECT_EQ(o16[0], -300);
    EXPECT_EQ(o16[1], 0);
    EXPECT_EQ(o16[3], 6);
    // A count of 3 writes nothing.
    float guard[4] = {7, 7, 7, 7};
    int16_t guard16[4] = {7, 7, 7, 7};
    // The level loops work on whole groups of four bins, so 3 rounds down to none and the guard
    // values must survive.
    k.LevelsToF32(guard, bins.data(), 3, -1000.0f);
    k.LevelsToI16(guard16, bins.data(), 3, -1000.0f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(guard[i], 7.0f);
      EXPECT_EQ(guard16[i], 7);
    }
  }
}

TYPED_TEST(FFTEngine, LargestPowersGiveTheTopLevel) {
  using T = typename TypeParam::T;
  std::vector<T> bins(8, T(0));
  if constexpr (sizeof(T) == 4) {
    // The factor keeps the square just below FLT_MAX, so the power stays finite and its level is
    // about 385.31.
    bins[0] = std::sqrt(FLT_MAX) * 0.999999f;
  } else {
    bins[0] = 1e20, bins[1] = 1e20;  // power 2e40 rounds to +infinity in float
  }
  for (KernelLevel level : RunnableLevels(TypeParam::Ladder())) {
    const auto k = TypeParam::Set(level);
    float out[4], power[4];
    k.LevelsToF32(out, bins.data(), 4, -1000.0f);
    k.PowerToF32(power, bins.data(), 4);
    if constexpr (sizeof(T) == 8) {
      EXPECT_TRUE(std::isinf(power[0]));
      // The true level of 2e40 would be about 403. The result is held at the level of the largest
      // float instead, so it stays finite even though the power output is infinite.
      EXPECT_NEAR(out[0], 385.32, 0.01);
    } else {
      EXPECT_NEAR(out[0], 385.31, 0.01);
    }
  }
}

TEST(FFTEngineF64, PowerAndCopyOfKnownBins) {
  InitDspTables();
  const double bins[8] = {3, 4, 1.5, -2, 0.1, 0.2, -7, 0};
  for (KernelLevel level : RunnableLevels(kLadderFftF64)) {
    const FFTKernelTableF64 k = FFTKernelSetF64(level);
    float p[4], c[8];
    k.PowerToF32(p, bins, 4);
    EXPECT_EQ(p[0], 25.0f);
    EXPECT_EQ(p[1], 6.25f);
    // The sum is formed in double and narrowed once. Narrowing the squares first could change the
    // last bit.
    EXPECT_EQ(p[2], static_cast<float>(0.1 * 0.1 + 0.2 * 0.2));
    EXPECT_EQ(p[3], 49.0f);
    // The count is in bins, so 4 bins fill 8 floats.
    k.CopyBinsToF32(c, bins, 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], static_cast<float>(bins[i]));
  }
}

// 16-bit narrowing: truncation (Generic) against rounding to nearest (vector
// forms) on the float level, floor included.
int16_t RoundNarrow(float level, float floor, bool saturate) {
  // The floor is applied before rounding. The comparison is false for a NaN level, which therefore
  // also takes the floor.
  const float v = level >= floor ? level : floor;
  const long r = std::lrintf(v);
  // Saturation holds 40000 at 32767. Without it the low 16 bits are kept, which turns 40000 into
  // -25536.
  if (saturate) return int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
  return int16_t(uint16_t(uint32_t(r)));
}
int16_t TruncNarrow(float level, float floor) {
  // Level and floor are cut to integers separately and compared afterwards, the reverse of the
  // order in RoundNarrow. A level of -150.9 with a floor of -150.7 gives -150 for both. The inputs
  // must fit in int32, or the conversion is undefined.
  const int16_t l = int16_t(uint16_t(uint32_t(int32_t(level)))), f = int16_t(uint16_t(uint32_t(int32_t(floor))));
  return l > f ? l : f;
}

TYPED_TEST(FFTEngine, SixteenBitLevelsTruncateInGenericAndRoundInVectorForms) {
  using T = typename TypeParam::T;
  const std::vector<double> r = Random(2 * 64, 9, -3, 3);
  std::vector<T> bins(r.begin(), r.end());
  bins[0] = bins[1] = 0;  // the floor's own narrowing: -150.7 gives -150 and -151
  float levels[64];
  // The floor is far below any level, so these are the bare Generic levels, and the narrowing
  // helpers apply the real floor themselves. They serve as reference for the vector forms too,
  // whose float levels have the same bits.
  this->gen.LevelsToF32(levels, bins.data(), 64, -1e9f);
  for (KernelLevel level : RunnableLevels(TypeParam::Ladder())) {
    SCOPED_TRACE(KernelLevelName(level));
    int16_t out[64];
    TypeParam::Set(level).LevelsToI16(out, bins.data(), 64, -150.7f);
    // The double engine saturates in each vector form, the float engine just in AVX and SSE3; its
    // other vector forms keep the low 16 bits. The two ways part beyond the 16-bit range, and the
    // levels here stay between about -151 and 13.
    const bool saturate = sizeof(T) == 8 || level == KernelLevel::AVX || level == KernelLevel::SSE3;
    for (int i = 0; i < 64; ++i) {
      const int16_t want = level == KernelLevel::Generic ? TruncNarrow(levels[i], -150.7f)
                                                         : RoundNarrow(levels[i], -150.7f, saturate);
      ASSERT_EQ(out[i], want) << i << " level " << levels[i];
    }
    EXPECT_EQ(out[0], level == KernelLevel::Generic ? -150 : -151);
  }
}

// Every form of every slot against the Generic form on the same input.
template <class E>
class FFTForms : public FFTEngine<E> {};
// The derived fixture inherits the table setup and the Generic reference, and its tests run under
// their own suite name.
TYPED_TEST_SUITE(FFTForms, Engines);

TYPED_TEST(FFTForms, TransformsAndOutputsAreBitIdenticalToGeneric) {
  using T = typename TypeParam::T;
  for (uint32_t n : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u, 4096u, 8192u, 16384u}) {
    SCOPED_TRACE(n);
    const std::vector<double> r = Random(2 * n, n + 1);
    // A transform of n points takes n / 2 twiddle values, but for n of 1 or 2 that would be less
    // than one complex value, hence the minimum of 2.
    TAlignedArray<T> tw(std::max(2u, n / 2)), rtw(2 * n), ref(2 * n), scratch(n), refScratch(n);
    MakeComplexTwiddles(tw.data(), n);
    MakeRealTwiddles(rtw.data(), n);
    for (uint32_t i = 0; i < 2 * n; ++i) ref[i] = T(r[i]);
    TAlignedArray<T> in(2 * n);
    std::memcpy(in.data(), ref.data(), 2 * n * sizeof(T));
    this->gen.ComplexPasses(ref.data(), tw.data(), int32_t(2 * n));
    TAlignedArray<T> rref(2 * n);
    std::memcpy(rref.data(), in.data(), 2 * n * sizeof(T));
    // The real transform starts at 8 points, so smaller sizes check the complex passes and the
    // outputs alone.
    if (n >= 8) this->gen.RealTransform(rref.data(), refScratch.data(), rtw.data(), n);
    // Static storage keeps these large arrays off the stack. Their length must cover the largest n
    // in the list above.
    static float refPow[16384], refLev[16384];
    this->gen.PowerToF32(refPow, in.data(), n);
    this->gen.LevelsToF32(refLev, in.data(), n, -50.0f);
    for (KernelLevel level : RunnableLevels(TypeParam::Ladder())) {
      SCOPED_TRACE(KernelLevelName(level));
      const auto k = TypeParam::Set(level);
      TAlignedArray<T> a(2 * n);
      std::memcpy(a.data(), in.data(), 2 * n * sizeof(T));
      k.ComplexPasses(a.data(), tw.data(), int32_t(2 * n));
      EXPECT_TRUE(SameBits(a.data(), ref.data(), 2 * n));
      if (n >= 8) {
        // The complex passes have overwritten the array, so the input is copied in again before
        // the next transform.
        std::memcpy(a.data(), in.data(), 2 * n * sizeof(T));
        k.RealTransform(a.data(), scratch.data(), rtw.data(), n);
        EXPECT_TRUE(SameBits(a.data(), rref.data(), 2 * n));
      }
      static float pow[16384], lev[16384];
      k.PowerToF32(pow, in.data(), n);
      k.LevelsToF32(lev, in.data(), n, -50.0f);
      EXPECT_TRUE(SameBits(pow, refPow, n));
      // Levels are written for whole groups of four bins, so the tail is left out: n = 2 compares
      // nothing and n = 4 compares all four. Power has no such limit and is compared over the full
      // n.
      EXPECT_TRUE(SameBits(lev, refLev, n & ~3u));
    }
  }
}

// Loads: the same frame through every form; frames at odd addresses.
template <class E, class In>
void RunLoad(const typename E::Table& k, typename E::Plan* p, const In* f, bool complex) {
  // The sample type picks the pair of loads at compile time, because a slot for another type would
  // not accept the pointer. Real or complex is chosen at run time.
  if constexpr (std::is_same_v<In, int16_t>)
    complex ? k.LoadComplexI16(p, f) : k.LoadRealI16(p, f);
  else if constexpr (std::is_same_v<In, int32_t>)
    complex ? k.LoadComplexI32(p, f) : k.LoadRealI32(p, f);
  else if constexpr (std::is_same_v<In, float>)
    complex ? k.LoadComplexF32(p, f) : k.LoadRealF32(p, f);
  else
    complex ? k.LoadComplexF64(p, f) : k.LoadRealF64(p, f);
}

// Tests the loads for one sample type in two steps: the Generic form against the load rule written
// out directly, then each runnable form against Generic.
template <class E, class In>
void CheckLoads(uint32_t L, double scale) {
  using T = typename E::T;
  typename E::Owner o(L);
  const std::vector<double> w = Random(L, 3, 0.1, 1.0);
  // The three windows differ by factors of 1, 0.5 and 2, so a load that used the window of another
  // sample type would miss the expected values.
  for (uint32_t i = 0; i < L; ++i) o.window16[i] = T(w[i]), o.window32[i] = T(w[i] * 0.5), o.windowFloat[i] = T(w[i] * 2);
  const std::vector<double> r = Random(2 * L + 1, L, -scale, scale);
  std::vector<In> frame(2 * L + 1);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = In(r[i]);
  // The frame has one element to spare, so 2 * L samples remain after the skip, enough for L
  // complex ones. The address suits the sample type but not a vector register, so a form using
  // aligned loads on the frame would fault.
  const In* f = frame.data() + 1;  // not aligned
  const auto gen = E::Set(KernelLevel::Generic);
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    const size_t n = complex ? 2 * L : L;
    // Clearing the whole work area keeps results of an earlier load from passing as this one's.
    std::fill(o.work.data(), o.work.data() + 2 * L, T(0));
    RunLoad<E>(gen, &o.plan, f, complex);
    std::vector<T> ref(o.work.data(), o.work.data() + n);
    // The Generic form against a direct reading of the load rule.
    for (uint32_t s = 0; s < n / 2; ++s) {
      // As in the passes test, the index is a scalar offset: pair s of the frame lands at that
      // place and the one after it.
      const uint32_t i = complex ? o.complexIndex[s] : o.realIndex[s];
      const T* win = std::is_same_v<In, int16_t> ? o.window16.data()
                     : std::is_same_v<In, int32_t> ? o.window32.data()
                                                   : o.windowFloat.data();
      for (int c = 0; c < 2; ++c) {
        // A complex sample has one weight for both of its parts, while a real frame has a weight
        // for each scalar.
        const T wv = complex ? win[s] : win[2 * s + c];
        // The sample is converted to T before the product, so a large int32 value takes the same
        // rounding to float as in the load.
        const double want = double(T(f[2 * s + c])) * double(wv);
        ASSERT_NEAR(ref[i + c], want, std::abs(want) * 1e-6 + 1e-30) << s;
      }
    }
    for (KernelLevel level : RunnableLevels(E::Ladder())) {
      SCOPED_TRACE(KernelLevelName(level));
      std::fill(o.work.data(), o.work.data() + 2 * L, T(0));
      RunLoad<E>(E::Set(level), &o.plan, f, complex);
      // The 16-bit loads above SSE deliver values 65536 times those of Generic. Scaling by a power
      // of two changes just the exponent, so exact equality can still be asked for.
      const bool shifted16 = std::is_same_v<In, int16_t> && level != KernelLevel::Generic && level != KernelLevel::SSE;
      // Here the conversion from double to float can happen at a different step than in Generic,
      // so the last bits may differ. The allowance of 2.5e-7 is about twice the float epsilon.
      const bool roundsDouble = sizeof(T) == 4 && std::is_same_v<In, double> && level != KernelLevel::Generic;
      for (size_t i = 0; i < n; ++i) {
        if (shifted16) {
          ASSERT_EQ(o.work[i], ref[i] * T(65536)) << i;
        } else if (roundsDouble) {
          ASSERT_NEAR(o.work[i], ref[i], std::abs(ref[i]) * 2.5e-7) << i;
        } else {
          ASSERT_TRUE(SameBits(&o.work[i], &ref[i], 1)) << i;
        }
      }
    }
  }
}

TYPED_TEST(FFTForms, LoadsOfEveryFormatMatchGeneric) {
  for (uint32_t L : {8u, 16u, 64u, 1024u, 16384u}) {
    SCOPED_TRACE(L);
    CheckLoads<TypeParam, int16_t>(L, 32767);
    // The scale stays below the int32 limit of 2147483647, so converting the random doubles to
    // samples cannot overflow.
    CheckLoads<TypeParam, int32_t>(L, 2147483000.0);
    CheckLoads<TypeParam, float>(L, 1000);
    CheckLoads<TypeParam, double>(L, 1000);
  }
}

// The kernels are compared by address and not called here, so a word may name features this
// processor lacks. A level's table may reuse a form named after another level: with SSE alone, the
// float passes are the SSE2 form. The 64-bit passes stay Generic until AVX.
TEST(FFTKernelTables, InitialisersFollowTheirLadders) {
  struct Case {
    uint32_t word;
    void (*passes32)(float*, const float*, int32_t);
    void (*loadI16)(FFTPlanF32*, const int16_t*);
    void (*levels64)(float*, const double*, uint32_t, float);
    void (*passes64)(double*, const double*, int32_t);
  } cases[] = {
      {0, fft32::ComplexPasses_Generic, fft32::LoadRealI16_Generic, fft64::LevelsToF32_Generic,
       fft64::ComplexPasses_Generic},
      {CPU_FEATURE_SSE, fft32::ComplexPasses_SSE2, fft32::LoadRealI16_SSE, fft64::LevelsToF32_Generic,
       fft64::ComplexPasses_Generic},
      {CPU_FEATURE_SSE | CPU_FEATURE_SSE2, fft32::ComplexPasses_SSE2, fft32::LoadRealI16_SSE2,
       fft64::LevelsToF32_SSE2, fft64::ComplexPasses_Generic},
      {CPU_FEATURE_SSE2 | CPU_FEATURE_SSE3, fft32::ComplexPasses_SSE3, fft32::LoadRealI16_SSE2,
       fft64::LevelsToF32_SSE3, fft64::ComplexPasses_Generic},
      {CPU_FEATURE_AVX, fft32::ComplexPasses_AVX, fft32::LoadRealI16_AVX, fft64::LevelsToF32_AVX,
       fft64::ComplexPasses_AVX},
      {CPU_FEATURE_FMA | CPU_FEATURE_SSE3, fft32::ComplexPasses_SSE3, fft32::LoadRealI16_SSE2,
       fft64::LevelsToF32_SSE3, fft64::ComplexPasses_Generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // These calls overwrite the global tables, and the choice for the last word stays in them
    // after the loop.
    InitFFTKernelsF32(c.word);
    InitFFTKernelsF64(c.word);
    EXPECT_EQ(FFTKernelsF32.ComplexPasses, c.passes32);
    EXPECT_EQ(FFTKernelsF32.LoadRealI16, c.loadI16);
    EXPECT_EQ(FFTKernelsF64.LevelsToF32, c.levels64);
    EXPECT_EQ(FFTKernelsF64.ComplexPasses, c.passes64);
  }
  // Every slot is filled at every level.
  for (KernelLevel level : {KernelLevel::Generic, KernelLevel::SSE, KernelLevel::SSE2, KernelLevel::SSE3,
                            KernelLevel::AVX}) {
    const FFTKernelTableF32 t32 = FFTKernelSetF32(level);
    const FFTKernelTableF64 t64 = FFTKernelSetF64(level);
    // The lengths must equal the slot counts of the two table types, since the copies below use
    // the size of the table. A table that gains a slot needs a longer array here, or the copy runs
    // past its end.
    void* slots32[13];
    void* slots64[14];
    std::memcpy(slots32, &t32, sizeof t32);
    std::memcpy(slots64, &t64, sizeof t64);
    for (void* s : slots32) EXPECT_NE(s, nullptr);
    for (void* s : slots64) EXPECT_NE(s, nullptr);
  }
}

}  // namespace
