// The FFT objects of "ruzodu.dll" (kinds 1 and 2): where tones land and at
// which level, the three sample forms against each other, the exact bin
// count at every size, and the floor.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

#include "ruzodu_testing.h"

using namespace ruzodu_test;

namespace {

// The sample layouts that Frame writes and Transform picks a method for.
enum class Form { Int16, Int32, Float };

// One frame of values v (full scale 1.0) in a sample form; I/Q frames hold
// interleaved pairs.
std::vector<uint8_t> Frame(const std::vector<double>& v, Form form) {
  // Two bytes a value for the 16-bit form, four for the other two.
  std::vector<uint8_t> bytes(v.size() * (form == Form::Int16 ? 2 : 4));
  for (size_t i = 0; i < v.size(); ++i) {
    if (form == Form::Int16) {
      // All three forms round to the same 16-bit step first, so they carry one identical signal
      // and their spectra can be compared closely. A value of 0.5 gives lround(16383.5) = 16384
      // here, 16384 * 65536 = 1073741824 as 32-bit, and 16384 / 32768 = 0.5 as float. Values must
      // stay within -1.0 to 1.0 or the 16-bit cast no longer holds them.
      const int16_t s = int16_t(std::lround(v[i] * 32767));
      std::memcpy(&bytes[2 * i], &s, 2);
    } else if (form == Form::Int32) {
      const int32_t s = int32_t(std::lround(v[i] * 32767)) * 65536;  // the same value as the 16-bit form
      std::memcpy(&bytes[4 * i], &s, 4);
    } else {
      // Division by 32768, not 32767, gives the float that a 16-bit sample stands for. A
      // full-scale 1.0 therefore becomes 32767 / 32768, a loss of about 0.0003 dB that the
      // tolerances swallow.
      const float s = float(std::lround(v[i] * 32767) / 32768.0);
      std::memcpy(&bytes[4 * i], &s, 4);
    }
  }
  return bytes;
}

// Returns the bin count the object reports: half the size for real frames, the full size for I/Q.
// The caller must give `in` the layout that `form` and `iq` name, since the pointer is untyped.
uint32_t Transform(IRuzOduFFT* fft, Form form, bool iq, float* out, const void* in) {
  switch (form) {
    case Form::Int16: return iq ? fft->SpectrumFromInt16IQ(out, in) : fft->SpectrumFromInt16(out, in);
    case Form::Int32: return iq ? fft->SpectrumFromInt32IQ(out, in) : fft->SpectrumFromInt32(out, in);
    default: return iq ? fft->SpectrumFromFloatIQ(out, in) : fft->SpectrumFromFloat(out, in);
  }
}

// One parameter set; `kind` is the id handed to CreateInstance and `window` the code handed to
// SetWindow.
struct TCase {
  uint32_t kind;
  Form form;
  int32_t window;
};

class FFTLevels : public ::testing::TestWithParam<TCase> {};

TEST_P(FFTLevels, RealToneLandsInItsBinAtItsAmplitude) {
  const TCase c = GetParam();
  TObject<IRuzOduFFT> fft(c.kind);
  ASSERT_TRUE(fft);
  // The tone makes 37 whole cycles in the 1024 samples, so it sits on the centre of bin 37 and its
  // level can be read there without loss between bins.
  const uint32_t n = 1024, k = 37;
  ASSERT_TRUE(fft->SetSize(n));
  ASSERT_TRUE(fft->SetWindow(c.window));
  const auto frame = Frame(Tones(n, {{0.5, double(k) / n, 0.3}}), c.form);
  std::vector<float> out(n / 2);
  ASSERT_EQ(Transform(fft.get(), c.form, false, out.data(), frame.data()), n / 2);
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), k);
  EXPECT_NEAR(out[k], 20 * std::log10(0.5), 0.05);  // amplitude 0.5 of full scale: -6.02 dB
  // The window spreads the tone over neighbouring bins, so eight on either side are left out; bins
  // 0 to 28 and 46 to 511 are held to the limit. Writing b + 8 < k avoids an unsigned subtraction
  // that would wrap for a small k.
  for (uint32_t b = 0; b < n / 2; ++b)
    if (b + 8 < k || b > k + 8) {
      ASSERT_LT(out[b], -60.0f) << b;
    }
}

TEST_P(FFTLevels, IQTonesAtPlusAndMinusFLandEitherSideOfTheCentre) {
  const TCase c = GetParam();
  TObject<IRuzOduFFT> fft(c.kind);
  const uint32_t n = 2048, f = 100;
  ASSERT_TRUE(fft->SetSize(n));
  ASSERT_TRUE(fft->SetWindow(c.window));
  for (int sign : {+1, -1}) {
    SCOPED_TRACE(sign);
    // e^(i 2 pi sign f t / n) at magnitude 0.25: I = cos, Q = sin.
    std::vector<double> v(2 * n);
    for (uint32_t j = 0; j < n; ++j) {
      v[2 * j] = 0.25 * std::cos(2 * kPi * sign * f * j / n);
      v[2 * j + 1] = 0.25 * std::sin(2 * kPi * sign * f * j / n);
    }
    const auto frame = Frame(v, c.form);
    std::vector<float> out(n);
    ASSERT_EQ(Transform(fft.get(), c.form, true, out.data(), frame.data()), n);
    // The spectrum is centred, with zero frequency at n / 2 = 1024: +f peaks at 1124 and -f at
    // 924. For the negative sign the int turns into a large unsigned value, and the wrap of
    // unsigned addition still gives 924.
    const uint32_t bin = n / 2 + sign * int(f), mirror = n / 2 - sign * int(f);
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), bin);
    // A magnitude of 0.25 reads -12.04 dB, so a complex tone is scaled by its magnitude just as a
    // real one is by its amplitude.
    EXPECT_NEAR(out[bin], 20 * std::log10(0.25), 0.05);
    EXPECT_LT(out[mirror], -60.0f);
  }
}

// A selection, not the full product: each kind meets every sample form, and the windows vary among
// them.
INSTANTIATE_TEST_SUITE_P(KindsFormsWindows, FFTLevels,
                         ::testing::Values(TCase{1, Form::Int16, 4}, TCase{1, Form::Int32, 4},
                                           TCase{1, Form::Float, 4}, TCase{2, Form::Int16, 4},
                                           TCase{2, Form::Int32, 0}, TCase{2, Form::Float, 0},
                                           TCase{1, Form::Float, 0}, TCase{2, Form::Int16, 11}));

TEST(FFTForms, SixteenThirtyTwoBitAndFloatFormsAgreeOnOneSignal) {
  const uint32_t n = 4096;
  // The fixed seed repeats the same noise on each run. The noise gives level to bins that the
  // three tones leave empty, so the comparison covers more than a few peaks. The sum stays well
  // inside full scale, as Frame requires.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.001);
  // 2 * n values serve both cases: an I/Q frame takes them as n pairs, a real frame needs the
  // first n.
  std::vector<double> v = Tones(2 * n, {{0.3, 0.0123, 0}, {0.01, 0.2, 1}, {0.001, 0.377, 2}});
  for (double& x : v) x += noise(rng);
  for (uint32_t kind : {1u, 2u}) {
    for (bool iq : {false, true}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << (iq ? " I/Q" : " real"));
      TObject<IRuzOduFFT> fft(kind);
      ASSERT_TRUE(fft->SetSize(n));
      const uint32_t bins = iq ? n : n / 2;
      std::vector<float> ref(bins), out(bins);
      // The 16-bit spectrum is the reference for the other two forms.
      const auto f16 = Frame(v, Form::Int16);
      Transform(fft.get(), Form::Int16, iq, ref.data(), f16.data());
      for (Form form : {Form::Int32, Form::Float}) {
        const auto frame = Frame(v, form);
        Transform(fft.get(), form, iq, out.data(), frame.data());
        // Very low bins are skipped, because there a tiny rounding difference already makes a
        // large one in dB.
        for (uint32_t b = 0; b < bins; ++b)
          if (ref[b] > -110) {
            ASSERT_NEAR(out[b], ref[b], 0.02) << b;
          }
      }
    }
  }
}

TEST(FFTSizes, EverySizeWritesExactlyItsBinCount) {
  // Marks floats that must stay untouched. The value is exact in binary, so comparing with == is
  // sound, and no level of a silent frame comes near it.
  const float guard = 12345.5f;
  for (uint32_t kind : {1u, 2u}) {
    TObject<IRuzOduFFT> fft(kind);
    for (uint32_t n = 1024; n <= 65536; n *= 2) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << n);
      ASSERT_TRUE(fft->SetSize(n));
      EXPECT_EQ(fft->GetSize(), n);
      const std::vector<uint8_t> in(2 * n * sizeof(float), 0);  // room for I/Q frames of every form
      for (bool iq : {false, true}) {
        for (Form form : {Form::Int16, Form::Int32, Form::Float}) {
          const uint32_t bins = iq ? n : n / 2;
          // The call writes from index 1, so out[0] guards the front, out[1] to out[bins] take the
          // levels, and the 63 floats after them guard the end.
          std::vector<float> out(bins + 64, guard);
          // The output need not be aligned.
          EXPECT_EQ(Transform(fft.get(), form, iq, out.data() + 1, in.data()), bins);
          EXPECT_EQ(out[0], guard);
          EXPECT_NE(out[bins], guard);
          for (uint32_t i = bins + 1; i < out.size(); ++i) ASSERT_EQ(out[i], guard) << i;
        }
      }
    }
  }
}

TEST(FFTSizes, RefusesSizesThatAreNotPowersOfTwoInRange) {
  TObject<IRuzOduFFT> fft(RUZODU_ID_FFT);
  EXPECT_EQ(fft->GetSize(), 1024u);
  // 8 and 524288 are powers of two outside the accepted range; 1000 and 3072 lie inside it but are
  // not powers of two. After each refusal the size must still be the initial 1024.
  for (uint32_t n : {0u, 8u, 1000u, 3072u, 524288u}) {
    EXPECT_FALSE(fft->SetSize(n)) << n;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(fft->GetSize(), 1024u);
  }
  EXPECT_FALSE(fft->SetWindow(13));
  EXPECT_FALSE(fft->SetWindow(-1));
  // Far smaller than the 512 bins of the default size, so the call must refuse the null input
  // before it writes.
  float out[8];
  EXPECT_EQ(fft->SpectrumFromFloat(out, nullptr), 0u);
}

TEST(FFTFloor, LevelsNeverGoBelowTheFloor) {
  for (uint32_t kind : {1u, 2u}) {
    TObject<IRuzOduFFT> fft(kind);
    // Must match the default size, since SetSize is not called here.
    const uint32_t n = 1024;
    // Silence reads exactly the default floor.
    std::vector<float> zeros(2 * n, 0.0f), out(n);
    fft->SpectrumFromFloatIQ(out.data(), zeros.data());
    for (float x : out) ASSERT_EQ(x, -200.0f);
    // A tone with the floor raised: every bin at or above it, the skirts on it.
    ASSERT_TRUE(fft->SetFloorLevel(-50));
    std::vector<float> tone(n);
    // 102 whole cycles in the frame put the tone on bin 102, and amplitude 0.1 reads -20 dB.
    const auto v = Tones(n, {{0.1, 102.0 / n, 0}});
    for (uint32_t i = 0; i < n; ++i) tone[i] = float(v[i]);
    fft->SpectrumFromFloat(out.data(), tone.data());
    // Only the first n / 2 entries belong to the real spectrum. The upper half still holds -200
    // from the I/Q call, which would spoil the minimum.
    EXPECT_EQ(*std::min_element(out.begin(), out.begin() + n / 2), -50.0f);
    EXPECT_NEAR(out[102], -20.0, 0.05);
  }
}

}  // namespace
