// TFIRBase: design setters (clamping, reduction, last-error codes,
// when a redesign happens and with which reset flag), every design against a
// direct double-precision evaluation of its formula, and the designs'
// frequency responses computed from their taps: pass band, -6 dB edges,
// stop band per window, the Hilbert turn, the moving average's zeros, the
// tilt's slope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "firdesign.h"
#include "windowfunc.h"

using namespace halvex::dsp;

namespace {

constexpr double kPi = std::numbers::pi;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A subclass that records what the base hands over.
class Probe : public TFIRBase {
 public:
  Probe() {
    Allocate();
    Redesign(true);
  }
  void LoadCoefficients(const double* t, bool reset) override {
    ++loads;
    lastReset = reset;
    taps.assign(t, t + GetLength());
  }
  int loads = 0;
  bool lastReset = false;
  std::vector<double> taps;
};

std::vector<double> HalfWindow(const TFIRBase& f) {
  std::vector<double> w(f.GetLength() / 2);
  MakeWindow(f.WindowParams, f.GetWindow(), w.data(), f.GetLength() - 1);
  return w;
}

// Windowed-sinc designs evaluated tap by tap from their closed forms.
std::vector<double> ReferenceSinc(const TFIRBase& f, uint32_t type, double f1, double f2) {
  const int N = int(f.GetLength()), h = N / 2 - 1;
  const double fs = f.GetDesignRate(), g = f.GetDesignGain();
  const auto w = HalfWindow(f);
  std::vector<double> c(N, 0.0);
  if (type == FIR_LOWPASS || type == FIR_HIGHPASS) {
    const double v = (type == FIR_LOWPASS ? f2 : f1) / (fs / 2);
    double S = 0;
    for (int i = 0; i < N - 1; ++i) {
      const int k = std::abs(i - h);
      c[i] = k == 0 ? v : std::sin(k * kPi * v) * w[k] / (k * kPi);
      S += c[i];
    }
    for (int i = 0; i < N - 1; ++i) c[i] = (S == 0) ? 0 : c[i] * g / S;
    if (type == FIR_HIGHPASS) {
      for (auto& x : c) x = -x;
      c[h] += g;
    }
  } else if (type == FIR_BANDPASS || type == FIR_BANDSTOP) {
    for (int i = 0; i < N - 1; ++i) {
      const int k = std::abs(i - h);
      c[i] = k == 0 ? 2 * (f2 - f1) / fs * g * w[0]
                    : 2 * g * w[k] * std::sin(k * kPi * (f2 - f1) / fs) * std::cos(k * kPi * (f2 + f1) / fs) / (k * kPi);
    }
    if (type == FIR_BANDSTOP) {
      for (int i = 0; i < N - 1; ++i) c[i] = -c[i];
      c[h] += g;
    }
  } else if (type == FIR_HILBERT) {
    for (int i = 0; i < N - 1; ++i) {
      const int k = i - h;
      const double x = std::abs(k) * kPi;
      if (k != 0) c[i] = (k > 0 ? 1 : -1) * g * (0.54 + 0.46 * std::cos(x / h)) * (1 - std::cos(x)) / x;
    }
  } else if (type == FIR_MOVING_AVERAGE) {
    for (int i = 0; i < N - 1; ++i) c[i] = g / (N - 1);
  } else {
    c[h] = g;
  }
  return c;
}

// Frequency sampling from a response of N/2 entries, with cosines computed
// directly rather than from a table.
std::vector<double> ReferenceFs(const TFIRBase& f, const std::vector<double>& resp) {
  const int N = int(f.GetLength()), h = N / 2 - 1;
  const auto w = HalfWindow(f);
  std::vector<double> c(N, 0.0);
  for (int i = 0; i < N - 1; ++i) {
    const int m = std::abs(i - h);
    double s = 0;
    for (int j = 0; j <= h; ++j) s += std::cos(2 * kPi * double(j) * m / (N - 1)) * resp[j];
    c[i] = 2 * f.GetDesignGain() * w[m] * s;
  }
  return c;
}

void ExpectTaps(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "tap " << i;
  EXPECT_EQ(got.back(), 0.0);
}

TEST(FirDesign, NewObjectIsA128TapBandPassFor300To5000Hz) {
  Probe f;
  EXPECT_EQ(f.GetType(), uint32_t(FIR_BANDPASS));
  EXPECT_EQ(f.GetLength(), 128u);
  EXPECT_EQ(f.GetInputRate(), 32000.0);
  EXPECT_EQ(f.GetOutputRate(), 32000.0);
  EXPECT_EQ(f.GetLowEdge(), 300.0);
  EXPECT_EQ(f.GetHighEdge(), 5000.0);
  EXPECT_EQ(f.GetWindow(), uint32_t(WINDOW_BLACKMAN_HARRIS));
  EXPECT_EQ(f.BandLimit, 16000.0);
  EXPECT_EQ(f.LastError, 0u);
  EXPECT_EQ(f.loads, 1);
  EXPECT_TRUE(f.lastReset);
  for (int k = 1; k <= 63; ++k) EXPECT_EQ(f.taps[63 + k], f.taps[63 - k]) << k;
  ExpectTaps(f.taps, ReferenceSinc(f, FIR_BANDPASS, 300, 5000));
}

TEST(FirDesign, LengthIsRoundedUpToAMultipleOfFourOfAtLeastFour) {
  const struct {
    int32_t asked;
    uint32_t got;
  } cases[] = {{0, 4}, {1, 4}, {-5, 4}, {4, 4}, {5, 8}, {129, 132}, {1024, 1024}};
  for (const auto& c : cases) {
    Probe f;
    EXPECT_TRUE(f.SetLength(c.asked));
    EXPECT_EQ(f.GetLength(), c.got) << c.asked;
    EXPECT_EQ(f.loads, 2);
    EXPECT_TRUE(f.lastReset);
    EXPECT_EQ(f.taps.size(), c.got);
  }
  Probe f;
  ASSERT_TRUE(f.SetLength(8));
  f.LastError = 87;
  EXPECT_TRUE(f.SetLength(7));  // rounds to the current length: nothing happens
  EXPECT_EQ(f.loads, 2);
  EXPECT_EQ(f.LastError, 0u);
}

TEST(FirDesign, RatioIsReducedAndSetsTheDerivedRates) {
  Probe f;
  ASSERT_TRUE(f.SetRatio(6, 4));
  EXPECT_EQ(f.GetInterpolation(), 3u);
  EXPECT_EQ(f.GetDecimation(), 2u);
  EXPECT_EQ(f.GetOutputRate(), 48000.0);
  EXPECT_EQ(f.GetDesignRate(), 96000.0);
  EXPECT_EQ(f.GetDesignGain(), 3.0);
  EXPECT_EQ(f.GetGain(), 1.0);
  EXPECT_EQ(f.BandLimit, 16000.0);
  EXPECT_TRUE(f.lastReset);
  const int loads = f.loads;
  EXPECT_TRUE(f.SetRatio(9, 6));  // the same reduced pair
  EXPECT_EQ(f.loads, loads);
}

TEST(FirDesign, EqualFactorsOnASingleRateFilterChangeNothing) {
  Probe f;
  EXPECT_TRUE(f.SetRatio(4, 4));
  EXPECT_EQ(f.loads, 1);
  EXPECT_EQ(f.LastError, 0u);
}

TEST(FirDesign, ZeroFactorIsRefusedWith87) {
  Probe f;
  EXPECT_FALSE(f.SetRatio(0, 4));
  EXPECT_EQ(f.LastError, 87u);
  EXPECT_FALSE(f.SetRatio(2, 0));
  EXPECT_EQ(f.GetInterpolation(), 1u);
  EXPECT_EQ(f.GetDecimation(), 1u);
  EXPECT_EQ(f.loads, 1);
}

TEST(FirDesign, DecimationLowersTheBandLimitAndTheEdges) {
  Probe f;
  ASSERT_TRUE(f.SetRatio(1, 4));
  EXPECT_EQ(f.BandLimit, 4000.0);
  EXPECT_EQ(f.GetHighEdge(), 4000.0);
  EXPECT_EQ(f.GetLowEdge(), 300.0);
  EXPECT_EQ(f.GetDesignGain(), 1.0);
}

TEST(FirDesign, SampleRateMustBePositive) {
  for (double bad : {0.0, -1.0, kNaN}) {
    Probe f;
    EXPECT_FALSE(f.SetSampleRate(bad));
    EXPECT_EQ(f.LastError, 87u);
    EXPECT_EQ(f.GetInputRate(), 32000.0);
  }
  Probe f;
  ASSERT_TRUE(f.SetRatio(3, 2));
  ASSERT_TRUE(f.SetSampleRate(12000));
  EXPECT_EQ(f.GetOutputRate(), 18000.0);
  EXPECT_EQ(f.GetDesignRate(), 36000.0);
  EXPECT_EQ(f.GetDesignGain(), 3.0);
  EXPECT_EQ(f.BandLimit, 6000.0);
  EXPECT_EQ(f.GetHighEdge(), 5000.0);
  EXPECT_TRUE(f.lastReset);
  const int loads = f.loads;
  EXPECT_TRUE(f.SetSampleRate(12000));
  EXPECT_EQ(f.loads, loads);
}

TEST(FirDesign, BandSettingsAreClampedNotRefused) {
  const struct {
    double lo, hi, tilt;
    double wantLo, wantHi, wantTilt;
  } cases[] = {
      {5000, 300, 0, 299, 300, 0},      {-5, 20000, 0, 0, 16000, 0},     {kNaN, kNaN, 0, -1, 0, 0},
      {100, 2000, 3, 100, 2000, 0},     {100, 2000, -20, 100, 2000, -9.9}, {100, 2000, kNaN, 100, 2000, -9.9},
      {100, 100, -1, 99, 100, -1},
  };
  for (const auto& c : cases) {
    Probe f;
    f.LastError = 87;  // the band setters leave the code alone
    f.SetBand(c.lo, c.hi, c.tilt);
    EXPECT_EQ(f.GetLowEdge(), c.wantLo) << c.lo << " " << c.hi;
    EXPECT_EQ(f.GetHighEdge(), c.wantHi) << c.lo << " " << c.hi;
    EXPECT_EQ(f.GetTilt(), c.wantTilt) << c.tilt;
    EXPECT_EQ(f.LastError, 87u);
    EXPECT_EQ(f.loads, 2);
    EXPECT_FALSE(f.lastReset);
    for (double t : f.taps) EXPECT_TRUE(std::isfinite(t));
  }
}

TEST(FirDesign, BandRedesignsOnlyTheBandTypesAndOnlyOnChange) {
  Probe f;
  f.SetBand(300, 5000, 0);
  EXPECT_EQ(f.loads, 1);
  f.SetType(FIR_MOVING_AVERAGE);
  EXPECT_EQ(f.loads, 2);
  f.SetBand(400, 3000, 0);  // stored for later, no redesign
  EXPECT_EQ(f.loads, 2);
  EXPECT_EQ(f.GetLowEdge(), 400.0);
  f.SetType(FIR_LOWPASS);
  ExpectTaps(f.taps, ReferenceSinc(f, FIR_LOWPASS, 400, 3000));
}

TEST(FirDesign, MovingOneEdgeDragsTheOther) {
  Probe f;
  f.SetHighCut(200);  // below the low edge of 300
  EXPECT_EQ(f.GetHighEdge(), 200.0);
  EXPECT_EQ(f.GetLowEdge(), 200.0);
  f.SetLowCut(7000);
  EXPECT_EQ(f.GetLowEdge(), 7000.0);
  EXPECT_EQ(f.GetHighEdge(), 7000.0);
  f.SetHighCut(99999);
  EXPECT_EQ(f.GetHighEdge(), 16000.0);
  f.SetLowCut(kNaN);
  EXPECT_EQ(f.GetLowEdge(), 0.0);
  EXPECT_FALSE(f.lastReset);
  EXPECT_EQ(f.loads, 5);
  f.SetLowCut(0);  // unchanged
  EXPECT_EQ(f.loads, 5);
}

// ---- designs ---------------------------------------------------------------

struct SincCase {
  uint32_t type;
  int32_t taps;
  uint32_t window;
  double lo, hi;
};
class SincDesigns : public testing::TestWithParam<SincCase> {};

TEST_P(SincDesigns, MatchTheirClosedForms) {
  const SincCase& c = GetParam();
  Probe f;
  f.SetLength(c.taps);
  f.SetWindow(c.window);
  f.SetBand(c.lo, c.hi, 0);
  f.SetType(c.type);
  ExpectTaps(f.taps, ReferenceSinc(f, c.type, f.GetLowEdge(), f.GetHighEdge()));
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SincDesigns,
                         testing::Values(SincCase{FIR_LOWPASS, 4, 10, 300, 5000}, SincCase{FIR_LOWPASS, 128, 3, 300, 3000},
                                         SincCase{FIR_HIGHPASS, 64, 10, 2000, 5000},
                                         SincCase{FIR_BANDPASS, 36, 5, 1000, 9000},
                                         SincCase{FIR_BANDSTOP, 128, 10, 1000, 3000},
                                         SincCase{FIR_HILBERT, 128, 0, 300, 5000}, SincCase{FIR_HILBERT, 4, 0, 300, 5000},
                                         SincCase{FIR_MOVING_AVERAGE, 20, 10, 300, 5000},
                                         SincCase{FIR_NONE, 32, 10, 300, 5000}, SincCase{9, 32, 10, 300, 5000}));

TEST(FirDesign, LowPassIsNormalisedToTheDesignGainAndVanishesAtZeroEdge) {
  Probe f;
  f.SetType(FIR_LOWPASS);
  double sum = 0;
  for (double t : f.taps) sum += t;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  f.SetHighCut(0);
  for (double t : f.taps) EXPECT_EQ(t, 0.0);
}

TEST(FirDesign, HilbertHasZeroEvenTapsAndTheKnownFirstPair) {
  Probe f;
  f.SetType(FIR_HILBERT);
  const int h = 63;
  EXPECT_EQ(f.taps[h], 0.0);
  for (int k = 2; k <= h; k += 2) EXPECT_NEAR(f.taps[h + k], 0.0, 1e-18) << k;
  EXPECT_NEAR(f.taps[h + 1], (0.54 + 0.46 * std::cos(kPi / h)) * 2 / kPi, 1e-15);
  EXPECT_EQ(f.taps[h - 1], -f.taps[h + 1]);
}

TEST(FirDesign, ResamplingTypesBecomeBandLimitedDesigns) {
  Probe a, b;
  ASSERT_TRUE(a.SetRatio(2, 1));
  ASSERT_TRUE(b.SetRatio(2, 1));
  a.SetType(FIR_NONE);
  ExpectTaps(a.taps, ReferenceSinc(a, FIR_LOWPASS, 0, a.BandLimit));
  double sum = 0;
  for (double t : a.taps) sum += t;
  EXPECT_NEAR(sum, 2.0, 1e-12);  // the design gain L makes up for the stuffed zeros
  b.SetType(FIR_HIGHPASS);
  ExpectTaps(b.taps, ReferenceSinc(b, FIR_BANDPASS, 300, b.BandLimit));
}

TEST(FirDesign, ResamplingBandStopIsAFrequencySamplingDesign) {
  Probe f;
  f.SetLength(64);
  ASSERT_TRUE(f.SetRatio(1, 2));  // band limit 8000, design rate 32000
  f.SetBand(2000, 4000, 0);
  f.SetType(FIR_BANDSTOP);
  const int n = 32;
  const double q = (n - 1) / 16000.0;
  std::vector<double> resp(n);
  for (int j = 0; j < n; ++j) {
    const bool pass = j <= int(2000 * q) || (j >= int(4000 * q) && j <= int(8000 * q));
    resp[j] = pass ? 1.0 / n : 0.0;
  }
  ExpectTaps(f.taps, ReferenceFs(f, resp), 1e-9);
}

std::vector<double> TiltResponse(const TFIRBase& f, bool highPass) {
  const int N = int(f.GetLength()), h = N / 2 - 1;
  const double top = highPass ? f.BandLimit : f.GetHighEdge();
  const double bottom = f.GetLowEdge() > 0 ? f.GetLowEdge() : 1.0;
  const double step = 0.5 * f.GetDesignRate() / h;
  std::vector<double> r(N / 2, 0.0);
  int i = int(bottom / step);
  r[i] = 1.0 / h;
  double last = r[i];
  for (double fr = bottom + step; fr <= top && i + 1 <= h; fr += step)
    r[++i] = last = std::pow(10.0, f.GetTilt() * 0.05 * (std::log2(fr) - std::log2(bottom))) / (N - 1);
  if (highPass)
    while (i + 1 <= h) r[++i] = last;
  return r;
}

TEST(FirDesign, TiltedBandPassAndHighPassFollowTheSlope) {
  for (uint32_t type : {FIR_BANDPASS, FIR_HIGHPASS}) {
    for (double lo : {300.0, 0.0}) {
      Probe f;
      f.SetLength(96);
      f.SetType(type);
      f.SetBand(lo, 6000, -20);
      EXPECT_EQ(f.GetTilt(), -9.9);
      ExpectTaps(f.taps, ReferenceFs(f, TiltResponse(f, type == FIR_HIGHPASS)), 1e-9);
    }
  }
}

TEST(FirDesign, TiltWithAZeroHighEdgeStaysFinite) {
  Probe f;
  f.SetBand(0, 0, -3);  // low becomes -1: no octave scale below 1 Hz
  EXPECT_EQ(f.GetLowEdge(), -1.0);
  for (double t : f.taps) EXPECT_TRUE(std::isfinite(t));
}

TEST(FirDesign, CustomResponseSamplesTheMagnitudeTable) {
  Probe f;
  f.SetLength(40);
  for (int k = 0; k < 20; ++k) f.MagnitudeTable[k] = (k < 8) ? 1.0 : 0.25;
  f.SetType(FIR_CUSTOM_RESPONSE);
  std::vector<double> resp(20);
  for (int k = 0; k < 20; ++k) resp[k] = f.MagnitudeTable[k] / 40;
  ExpectTaps(f.taps, ReferenceFs(f, resp), 1e-12);
  f.SetLength(44);  // a new block starts from magnitudes of 1
  for (int k = 0; k < 22; ++k) EXPECT_EQ(f.MagnitudeTable[k], 1.0);
}

TEST(FirDesign, WindowChangeRedesignsWithoutResetAndUnknownWindowsClamp) {
  Probe f;
  f.SetWindow(WINDOW_HAMMING);
  EXPECT_EQ(f.loads, 2);
  EXPECT_FALSE(f.lastReset);
  ExpectTaps(f.taps, ReferenceSinc(f, FIR_BANDPASS, 300, 5000));
  f.SetWindow(99);
  EXPECT_EQ(f.GetWindow(), uint32_t(WINDOW_FLAT_TOP));
  ExpectTaps(f.taps, ReferenceSinc(f, FIR_BANDPASS, 300, 5000));
  f.WindowParams[0] = 0.2;  // Blackman alpha, used at the next window computation
  f.SetWindow(WINDOW_BLACKMAN);
  ExpectTaps(f.taps, ReferenceSinc(f, FIR_BANDPASS, 300, 5000));
}

TEST(FirDesign, FailedAllocationKeepsTheLengthAndDesignsNothingUntilALaterChange) {
  Probe f;
  EXPECT_FALSE(f.SetLength(0x7FFFFFF0));
  EXPECT_EQ(f.LastError, 8u);
  EXPECT_EQ(f.GetLength(), 0x7FFFFFF0u);
  EXPECT_EQ(f.GetTaps(), nullptr);
  f.SetType(FIR_LOWPASS);
  f.SetWindow(3);
  f.SetSampleRate(8000);
  EXPECT_EQ(f.loads, 1);
  EXPECT_TRUE(f.SetLength(16));
  EXPECT_EQ(f.loads, 2);
  ExpectTaps(f.taps, ReferenceSinc(f, FIR_LOWPASS, 300, 4000));
}

// ---- responses -------------------------------------------------------------
// The designs checked by what they do: the frequency response computed from
// the taps alone (a DFT in double precision at any frequency), not by the
// formulas that made them.

// H(f) of the taps at the rate fs, with the linear phase of the centre
// delay h = N/2 - 1 taken out: real for symmetric designs, imaginary for the
// antisymmetric Hilbert transformer.
std::complex<double> CentredResponse(const std::vector<double>& c, double f, double fs) {
  const double h = double(c.size()) / 2 - 1;
  std::complex<double> s = 0;
  for (size_t n = 0; n < c.size(); ++n) s += c[n] * std::polar(1.0, -2 * kPi * f * (double(n) - h) / fs);
  return s;
}

double Gain(const TFIRBase& f, const std::vector<double>& c, double hz) {
  return std::abs(CentredResponse(c, hz, f.GetDesignRate()));
}

// Largest and smallest |H| over [lo, hi], sampled every 5 Hz.
struct Extent {
  double min, max;
};
Extent GainOver(const TFIRBase& f, const std::vector<double>& c, double lo, double hi) {
  Extent e{1e300, 0};
  for (double hz = lo; hz <= hi; hz += 5) {
    const double g = Gain(f, c, hz);
    e.min = std::min(e.min, g);
    e.max = std::max(e.max, g);
  }
  return e;
}

double Db(double ratio) { return 20 * std::log10(ratio); }

// A low-pass to 8000 Hz of 128 taps at 32000 Hz for each window: unit gain
// at 0 Hz, half the gain (-6 dB) at the edge, the pass band flat to within
// the window's ripple up to `bins` bins (fs/N) below the edge, and the stop
// band from as far above it down by the window's attenuation.
struct WindowCase {
  uint32_t window;
  double bins;       // half the transition width, in fs/N
  double ripple;     // largest |1 - |H|| in the pass band
  double stopDb;     // least attenuation in the stop band
  friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << "window " << c.window; }
};
class WindowedLowPass : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowedLowPass, HasUnitPassBandHalfGainAtTheEdgeAndTheWindowsStopBand) {
  const WindowCase& w = GetParam();
  Probe f;
  f.SetLength(128);
  f.SetWindow(w.window);
  f.SetType(FIR_LOWPASS);
  f.SetBand(0, 8000, 0);
  const double d = w.bins * 32000 / 128;
  EXPECT_NEAR(Gain(f, f.taps, 0), 1.0, 1e-12);
  EXPECT_NEAR(Gain(f, f.taps, 8000), 0.5, 0.004) << "-6 dB point";
  const Extent pass = GainOver(f, f.taps, 0, 8000 - d);
  EXPECT_LE(pass.max - 1, w.ripple);
  EXPECT_LE(1 - pass.min, w.ripple);
  EXPECT_LE(Db(GainOver(f, f.taps, 8000 + d, 16000).max), -w.stopDb);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindow, WindowedLowPass,
    testing::Values(WindowCase{WINDOW_RECTANGULAR, 2, 0.05, 24}, WindowCase{WINDOW_TRIANGULAR, 2, 0.05, 24},
                    WindowCase{WINDOW_SINE, 2, 0.01, 40}, WindowCase{WINDOW_HAMMING, 2, 0.003, 51},
                    WindowCase{WINDOW_BLACKMAN, 4, 3e-4, 72}, WindowCase{WINDOW_HANN, 4, 1e-3, 59},
                    WindowCase{WINDOW_LANCZOS, 4, 2e-3, 53}, WindowCase{WINDOW_GAUSSIAN, 4, 1.2e-3, 58},
                    WindowCase{WINDOW_BARTLETT_HANN, 4, 6e-3, 42}, WindowCase{WINDOW_NUTTALL, 4, 5e-6, 105},
                    WindowCase{WINDOW_BLACKMAN_HARRIS, 4, 5e-6, 105},
                    WindowCase{WINDOW_BLACKMAN_NUTTALL, 4, 8e-6, 105}),
    [](const auto& info) { return std::to_string(info.param.window); });

// The band types with the default window (Blackman-Harris), edges four bins
// wide: the pass band at unit gain, each edge at -6 dB, the stop band below
// -105 dB.
struct BandCase {
  uint32_t type;
  int32_t taps;
  double lo, hi;
  std::vector<std::pair<double, double>> pass, stop;
  friend void PrintTo(const BandCase& c, std::ostream* os) { *os << "type " << c.type << ", " << c.lo << ".." << c.hi << " Hz"; }
};
class BandResponses : public testing::TestWithParam<BandCase> {};

TEST_P(BandResponses, PassStopAndEdgesWhereTheBandSays) {
  const BandCase& c = GetParam();
  Probe f;
  f.SetLength(c.taps);
  f.SetType(c.type);
  f.SetBand(c.lo, c.hi, 0);
  if (c.type != FIR_HIGHPASS) {
    EXPECT_NEAR(Gain(f, f.taps, c.hi), 0.5, 1e-3) << "upper edge";
  }
  EXPECT_NEAR(Gain(f, f.taps, c.lo), 0.5, 1e-3) << "lower edge";
  for (auto [lo, hi] : c.pass) {
    const Extent e = GainOver(f, f.taps, lo, hi);
    EXPECT_NEAR(e.min, 1.0, 1e-5) << lo << ".." << hi;
    EXPECT_NEAR(e.max, 1.0, 1e-5) << lo << ".." << hi;
  }
  for (auto [lo, hi] : c.stop) EXPECT_LE(Db(GainOver(f, f.taps, lo, hi).max), -105) << lo << ".." << hi;
}

INSTANTIATE_TEST_SUITE_P(
    Types, BandResponses,
    testing::Values(BandCase{FIR_BANDPASS, 256, 4000, 10000, {{4500, 9500}}, {{0, 3500}, {10500, 16000}}},
                    BandCase{FIR_HIGHPASS, 128, 8000, 9000, {{9000, 16000}}, {{0, 7000}}},
                    BandCase{FIR_BANDSTOP, 256, 6000, 10000, {{0, 5500}, {10500, 16000}}, {{6500, 9500}}}),
    [](const auto& info) { return std::to_string(info.param.type); });

TEST(FirResponse, InterpolatorPassesItsBandAtTheInterpolationGain) {
  Probe f;
  ASSERT_TRUE(f.SetRatio(2, 1));  // designed at 64000 Hz, band limit 16000 Hz
  f.SetType(FIR_NONE);
  EXPECT_NEAR(Gain(f, f.taps, 16000), 1.0, 2e-3) << "-6 dB of the gain of 2 at the band limit";
  const Extent pass = GainOver(f, f.taps, 0, 14000);
  EXPECT_NEAR(pass.min, 2.0, 2e-5);
  EXPECT_NEAR(pass.max, 2.0, 2e-5);
  EXPECT_LE(Db(GainOver(f, f.taps, 18000, 32000).max), -100);
}

// The Hilbert transformer: after its centre delay a pure -90 degree turn at
// every frequency, and a flat magnitude between the ends of the band (the
// longer design flatter and nearer to them).
TEST(FirResponse, HilbertTurnsBy90DegreesAtFlatGain) {
  const struct {
    int32_t taps;
    double edge, flat;  // band [edge, 0.5 - edge] * fs, |1 - |H|| within flat
  } cases[] = {{128, 0.03, 0.004}, {1024, 0.03, 8e-4}, {1024, 0.01, 2e-3}};
  for (const auto& c : cases) {
    Probe f;
    f.SetLength(c.taps);
    f.SetType(FIR_HILBERT);
    const double fs = f.GetDesignRate();
    for (double hz = c.edge * fs; hz <= (0.5 - c.edge) * fs; hz += 7) {
      const std::complex<double> z = CentredResponse(f.taps, hz, fs);
      ASSERT_NEAR(std::arg(z) * 180 / kPi, -90.0, 1e-6) << c.taps << " taps at " << hz << " Hz";
      ASSERT_NEAR(std::abs(z), 1.0, c.flat) << c.taps << " taps at " << hz << " Hz";
    }
  }
}

// N - 1 equal taps: unit gain at 0 Hz and a zero at every multiple of
// fs/(N - 1).
TEST(FirResponse, MovingAverageHasItsZerosAtMultiplesOfTheRateOverItsLength) {
  for (int32_t taps : {8, 20, 64}) {
    Probe f;
    f.SetLength(taps);
    f.SetType(FIR_MOVING_AVERAGE);
    const double fs = f.GetDesignRate();
    EXPECT_NEAR(Gain(f, f.taps, 0), 1.0, 1e-12);
    for (int k = 1; 2 * k < taps - 1; ++k) EXPECT_NEAR(Gain(f, f.taps, k * fs / (taps - 1)), 0.0, 1e-12) << taps << " " << k;
    EXPECT_GT(Gain(f, f.taps, 0.5 * fs / (taps - 1)), 0.5);  // and not between them
  }
}

// The tilted pass band falls by the tilt per octave.
TEST(FirResponse, TiltFallsByItsSlopePerOctave) {
  for (uint32_t type : {FIR_BANDPASS, FIR_HIGHPASS}) {
    for (double tilt : {-3.0, -6.0, -9.9}) {
      Probe f;
      f.SetLength(256);
      f.SetType(type);
      f.SetBand(300, 6000, tilt);
      for (double hz : {1000.0, 1500.0, 2000.0})
        EXPECT_NEAR(Db(Gain(f, f.taps, 2 * hz) / Gain(f, f.taps, hz)), tilt, 0.3)
            << "type " << type << " tilt " << tilt << " from " << hz << " Hz";
    }
  }
}

// Frequency sampling from the magnitude table: the response follows the
// table between its steps (within the few per cent the sampling scale and
// the window leave).
TEST(FirResponse, CustomResponseFollowsTheMagnitudeTable) {
  Probe f;
  f.SetLength(40);
  for (int k = 0; k < 20; ++k) f.MagnitudeTable[k] = (k < 8) ? 1.0 : 0.25;
  f.SetType(FIR_CUSTOM_RESPONSE);
  const double step = f.GetDesignRate() / 39;  // the table's spacing, fs/(N - 1)
  for (int k : {3, 4, 5}) EXPECT_NEAR(Gain(f, f.taps, k * step), 1.0, 0.035) << k;
  for (int k = 11; k < 20; ++k) EXPECT_NEAR(Gain(f, f.taps, k * step), 0.25, 0.25 * 0.035) << k;
}

}  // namespace
