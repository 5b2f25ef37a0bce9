// TFIRBase (see firdesign.h): design setters and the six designs
// (windowed sinc, Hilbert, moving average, impulse, frequency sampling, tilt).
#include "firdesign.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numbers>

#include "windowfunc.h"

namespace halvex::dsp {

namespace {

// Turns a filter type, band edges, rates and gain into taps_ double-precision taps and passes them
// to the derived class through LoadCoefficients. The setters clamp and store their values, then
// call Redesign, which picks one of the design routines. A new length or ratio also calls Allocate
// first, because the tables are sized by it. Designs are centred on tap h = N/2 - 1 and span N - 1
// taps; the last tap is kept at zero, so the delay is a whole number of samples.
constexpr double kPi = std::numbers::pi;
constexpr double kMaxTilt = 0.0;
constexpr double kMinTilt = -9.9;

// Euclid's algorithm; when a < b the first pass merely swaps them. For 6 and 4 the pairs run (4,
// 2), (2, 0) and the result is 2.
uint32_t Gcd(uint32_t a, uint32_t b) {
  while (b != 0) {
    const uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace

TFIRBase::TFIRBase() = default;

TFIRBase::~TFIRBase() { FreeDesignBlock(); }

// All five pointers lead into the single block that tapArray_ owns, so one free releases them. The
// null pointers then make Redesign and ComputeHalfWindow do nothing until an allocation succeeds.
void TFIRBase::FreeDesignBlock() {
  std::free(tapArray_);
  tapArray_ = responseTable_ = MagnitudeTable = cosineTable_ = halfWindow_ = nullptr;
  cosineTableValid_ = false;
}

// The designs index this table by distance from the centre tap: entry 0 weights tap h and entry k
// weights both h - k and h + k.
void TFIRBase::ComputeHalfWindow() {
  if (halfWindow_) MakeWindow(WindowParams, windowType_, halfWindow_, taps_ - 1);
}

bool TFIRBase::Allocate() {
  FreeDesignBlock();
  // 5*N doubles; sized in 64 bits so that a huge length fails cleanly in
  // the 32-bit build instead of wrapping to a small block.
  const uint64_t bytes = uint64_t(taps_) * 5u * sizeof(double);
  void* block = (bytes <= SIZE_MAX / 2) ? std::malloc(size_t(bytes)) : nullptr;
  if (!block) {
    LastError = FIR_ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  tapArray_ = static_cast<double*>(block);
  responseTable_ = tapArray_ + taps_;
  MagnitudeTable = responseTable_ + taps_;
  cosineTable_ = MagnitudeTable + taps_;
  halfWindow_ = cosineTable_ + taps_;
  cosineTableValid_ = false;
  // A new block starts with a flat response, so a length or ratio change discards the values a
  // caller had put in MagnitudeTable.
  for (uint32_t k = 0; k < taps_ / 2; ++k) MagnitudeTable[k] = 1.0;
  ComputeHalfWindow();
  return true;
}

void TFIRBase::SetType(uint32_t type) {
  if (type != type_) {
    type_ = type;
    Redesign(false);
  }
  LastError = FIR_ERROR_NONE;
}

bool TFIRBase::SetLength(int32_t taps) {
  // Rounds up to a multiple of four with a minimum of 4: 5 becomes 8 and 130 becomes 132.
  uint32_t n = (taps < 4) ? 4u : ((uint32_t(taps) + 3u) & ~3u);
  if (n == taps_) {
    LastError = FIR_ERROR_NONE;
    return true;
  }
  taps_ = n;
  if (!Allocate()) {
    LastError = FIR_ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  Redesign(true);
  LastError = FIR_ERROR_NONE;
  return true;
}

void TFIRBase::SetWindow(uint32_t windowType) {
  // An unknown window would leave the half window as it was (or unset after
  // the next allocation); clamp it to the last window instead.
  if (windowType >= WINDOW_TYPE_COUNT) windowType = WINDOW_TYPE_COUNT - 1;
  if (windowType != windowType_) {
    windowType_ = windowType;
    // The window has to be rebuilt before the redesign, which reads it.
    ComputeHalfWindow();
    Redesign(false);
  }
  LastError = FIR_ERROR_NONE;
}

// The limit is half the lower of the two rates: 32000 Hz in and 8000 Hz out give 4000 Hz, and a
// high edge of 5000 Hz is pulled down to it. A later rise of the limit does not bring the old edge
// back.
void TFIRBase::UpdateBandLimit() {
  BandLimit = (inputRate_ > outputRate_) ? 0.5 * outputRate_ : 0.5 * inputRate_;
  if (lowEdge_ > BandLimit) lowEdge_ = BandLimit;
  if (highEdge_ > BandLimit) highEdge_ = BandLimit;
}

bool TFIRBase::SetRatio(uint32_t interpolation, uint32_t decimation) {
  if (interpolation == 0 || decimation == 0) {
    LastError = FIR_ERROR_INVALID_PARAMETER;
    return false;
  }
  const uint32_t g = Gcd(interpolation, decimation);
  const uint32_t L = interpolation / g;
  const uint32_t M = decimation / g;
  if (L == interpolation_ && M == decimation_) {
    LastError = FIR_ERROR_NONE;
    return true;
  }
  interpolation_ = L;
  decimation_ = M;
  outputRate_ = inputRate_ * L / M;
  if (L >= 2) {
    designRate_ = inputRate_ * L;
    // The taps run at L times the input rate, but one output uses just every L-th of them, so the
    // gain is raised by L to make up for it. At 32000 Hz with 3/2 the design rate is 96000 Hz, the
    // output rate 48000 Hz and BandLimit 16000 Hz.
    designGain_ = gain_ * L;
  } else {
    designRate_ = inputRate_;
    designGain_ = gain_;
  }
  UpdateBandLimit();
  if (!Allocate()) return false;
  decimationPhase_ = 0;
  Redesign(true);
  LastError = FIR_ERROR_NONE;
  return true;
}

bool TFIRBase::SetSampleRate(double inputRate) {
  // Written as a negated test so that NaN is refused as well.
  if (!(inputRate > 0.0)) {
    LastError = FIR_ERROR_INVALID_PARAMETER;
    return false;
  }
  if (inputRate == inputRate_) {
    LastError = FIR_ERROR_NONE;
    return true;
  }
  inputRate_ = inputRate;
  outputRate_ = double(interpolation_) * inputRate / double(decimation_);
  designRate_ = (interpolation_ >= 2) ? double(interpolation_) * inputRate : inputRate;
  UpdateBandLimit();
  Redesign(true);
  LastError = FIR_ERROR_NONE;
  return true;
}

void TFIRBase::SetBand(double lowEdge, double highEdge, double tilt) {
  auto clampEdge = [this](double f) {
    if (!(f >= 0.0)) return 0.0;
    return (f > BandLimit) ? BandLimit : f;
  };
  double lo = clampEdge(lowEdge);
  const double hi = clampEdge(highEdge);
  // Crossed or equal edges become a band 1 Hz wide below the high edge: 3000 and 2000 give 1999 to
  // 2000 Hz. With a high edge of 0 the low edge becomes -1, which DesignTilt allows for.
  if (lo >= hi) lo = hi - 1.0;
  if (tilt > kMaxTilt) tilt = kMaxTilt;
  if (!(tilt >= kMinTilt)) tilt = kMinTilt;
  if (lo == lowEdge_ && hi == highEdge_ && tilt == tilt_) return;
  lowEdge_ = lo;
  highEdge_ = hi;
  tilt_ = tilt;
  if (type_ >= FIR_LOWPASS && type_ <= FIR_BANDSTOP) Redesign(false);
}

void TFIRBase::SetHighCut(double frequency) {
  if (!(frequency >= 0.0)) frequency = 0.0;
  if (frequency > BandLimit) frequency = BandLimit;
  if (frequency == highEdge_) return;
  highEdge_ = frequency;
  if (lowEdge_ > frequency) lowEdge_ = frequency;
  if (type_ >= FIR_LOWPASS && type_ <= FIR_BANDSTOP) Redesign(false);
}

void TFIRBase::SetLowCut(double frequency) {
  if (!(frequency >= 0.0)) frequency = 0.0;
  if (frequency > BandLimit) frequency = BandLimit;
  if (frequency == lowEdge_) return;
  lowEdge_ = frequency;
  if (highEdge_ < frequency) highEdge_ = frequency;
  if (type_ >= FIR_LOWPASS && type_ <= FIR_BANDSTOP) Redesign(false);
}

void TFIRBase::Redesign(bool reset) {
  if (!tapArray_) return;  // a failed allocation left nothing to design into
  const uint32_t n = taps_;
  if (type_ == FIR_CUSTOM_RESPONSE) {
    // The division by N pairs with the factor 2 in FrequencySampling: for a flat table and 128
    // taps, 64 entries of 1/128 sum to 0.5, and doubling gives a centre tap of designGain_ times
    // halfWindow_[0].
    for (uint32_t k = 0; k < n / 2; ++k) responseTable_[k] = MagnitudeTable[k] / double(n);
    FrequencySampling();
  } else if ((type_ == FIR_HIGHPASS || type_ == FIR_BANDPASS) && tilt_ != 0.0) {
    DesignTilt();
  } else {
    DesignWindowedSinc();
  }
  // FrequencySampling writes no further than tap N - 2, and the block comes from malloc, so the
  // last tap must be set here.
  tapArray_[n - 1] = 0.0;
  LoadCoefficients(tapArray_, reset);
}

void TFIRBase::DesignWindowedSinc() {
  double* c = tapArray_;
  const uint32_t n = taps_;
  const uint32_t h = (n - 1) / 2;
  const double* w = halfWindow_;
  const double fs = designRate_;
  const double g = designGain_;
  c[n - 1] = 0.0;

  uint32_t type = type_;
  double f1 = lowEdge_, f2 = highEdge_;
  // A rate change needs everything above BandLimit suppressed, so types that would pass it are
  // replaced by ones that end there.
  if (interpolation_ != 1 || decimation_ != 1) {
    if (type == FIR_NONE) {
      type = FIR_LOWPASS;
      f2 = BandLimit;
    } else if (type == FIR_HIGHPASS) {
      type = FIR_BANDPASS;
      f2 = BandLimit;
    } else if (type == FIR_BANDSTOP) {
      DesignResamplingBandStop();
      return;
    }
  }

  switch (type) {
    case FIR_LOWPASS:
    case FIR_HIGHPASS: {
      const double edge = (type == FIR_LOWPASS) ? f2 : f1;
      const double v = edge / (fs / 2.0);
      c[h] = v;
      double sum = 0.0;
      for (uint32_t k = 1; k <= h; ++k) {
        const double kp = double(k) * kPi;
        const double t = std::sin(kp * v) * w[k] / kp;
        c[h + k] = c[h - k] = t;
        sum += t;
      }
      // S is the sum of all taps, so scaling by g / S makes the gain at 0 Hz equal to g. An edge
      // of 0 gives S = 0 and all-zero taps instead of a division by zero. The high-pass then
      // subtracts this low-pass from an impulse of height g.
      const double S = v + 2.0 * sum;
      const double scale = (S == 0.0) ? 0.0 : g / S;
      for (uint32_t k = 0; k + 1 < n; ++k) c[k] *= scale;
      if (type == FIR_HIGHPASS) {
        for (uint32_t k = 0; k < n; ++k) c[k] = -c[k];
        c[h] += g;
      }
      break;
    }
    case FIR_BANDPASS:
    case FIR_BANDSTOP: {
      const double d = (f2 - f1) / fs;
      const double s = (f2 + f1) / fs;
      c[h] = 2.0 * d * g * w[0];
      for (uint32_t k = 1; k <= h; ++k) {
        const double kp = double(k) * kPi;
        // The product equals the difference of two low-pass sincs, one cut at f2 and one at f1.
        // For 300 to 5000 Hz at 32000 Hz, d = 0.146875 and the centre tap is 0.29375 * g * w[0].
        const double t = 2.0 * g * w[k] * std::sin(kp * d) * std::cos(kp * s) / kp;
        c[h + k] = c[h - k] = t;
      }
      if (type == FIR_BANDSTOP) {
        for (uint32_t k = 0; k + 1 < n; ++k) c[k] = -c[k];
        c[h] += g;
      }
      break;
    }
    case FIR_HILBERT: {
      c[h] = 0.0;
      for (uint32_t k = 1; k <= h; ++k) {
        const double x = double(k) * kPi;
        // The taps are antisymmetric around h. The factor 1 - cos(x) is 2 for odd k and 0 for even
        // k, apart from rounding. The Hamming weights are computed here, so the selected window
        // has no effect on this type.
        const double t = g * (0.54 + 0.46 * std::cos(x / double(h))) * (1.0 - std::cos(x)) / x;
        c[h + k] = t;
        c[h - k] = -t;
      }
      break;
    }
    case FIR_MOVING_AVERAGE:
      for (uint32_t k = 0; k + 1 < n; ++k) c[k] = g / double(n - 1);
      break;
    default:  // impulse: a pure delay with the design gain
      for (uint32_t k = 0; k + 1 < n; ++k) c[k] = 0.0;
      c[h] = g;
      break;
  }
}

void TFIRBase::DesignResamplingBandStop() {
  const int64_t n = taps_ / 2;
  const double a = 1.0 / double(n);
  const double q = double(n - 1) / (designRate_ / 2.0);
  const int64_t i1 = int64_t(lowEdge_ * q);
  const int64_t i2 = int64_t(highEdge_ * q);
  const int64_t i3 = int64_t(BandLimit * q);
  for (int64_t j = 0; j < n; ++j) {
    double v;
    // Both edge points still pass; only indices strictly between i1 and i2 are zeroed. With 128
    // taps, a design rate of 96000 Hz and a stop band of 1000 to 3000 Hz, i1 = 1 and i2 = 3, so
    // just entry 2 is zero.
    if (j <= i1) v = a;
    else if (j < i2) v = 0.0;
    else if (j <= i3) v = a;
    else v = 0.0;
    responseTable_[j] = v;
  }
  FrequencySampling();
}

void TFIRBase::DesignTilt() {
  const uint32_t n = taps_;
  const uint32_t h = (n - 1) / 2;
  const double top = (type_ == FIR_HIGHPASS) ? BandLimit : highEdge_;
  // A bottom edge at or below 0 Hz has no octave scale (and a negative one,
  // left by a high edge of 0, would index before the table): start at 1 Hz.
  double bottom = lowEdge_;
  if (!(bottom > 0.0)) bottom = 1.0;
  const double step = 0.5 * designRate_ / double(h);
  for (uint32_t j = 0; j <= h; ++j) responseTable_[j] = 0.0;

  double ib = bottom / step;
  // Comparing as double first keeps the index inside the table and the conversion in range. With
  // 128 taps at 32000 Hz one step is about 254 Hz, so a 300 Hz edge falls on entry 1.
  uint32_t i = (ib >= double(h)) ? h : uint32_t(ib);
  responseTable_[i] = 1.0 / double(h);
  const double logBottom = std::log2(bottom);
  double last = responseTable_[i];
  uint32_t next = i + 1;
  for (double f = bottom + step; f <= top && next <= h; f += step, ++next) {
    // tilt_ acts in decibels per octave above the bottom edge: at -6, twice the bottom frequency
    // gets a factor of about 0.5.
    last = std::pow(10.0, tilt_ * 0.05 * (std::log2(f) - logBottom)) / double(n - 1);
    responseTable_[next] = last;
  }
  if (type_ == FIR_HIGHPASS) {
    // The high-pass holds its last level up to the end of the table, while a band-pass leaves the
    // points above its high edge at zero.
    for (; next <= h; ++next) responseTable_[next] = last;
  }
  FrequencySampling();
}

void TFIRBase::FrequencySampling() {
  const uint32_t n = taps_;
  const uint32_t h = (n - 1) / 2;
  const uint32_t period = n - 1;
  if (!cosineTableValid_) {
    for (uint32_t k = 0; k < n; ++k) cosineTable_[k] = std::cos(2.0 * kPi * double(k) / double(period));
    cosineTableValid_ = true;
  }
  const double g2 = 2.0 * designGain_;
  for (uint32_t m = 0; m <= h; ++m) {
    double s = 0.0;
    uint64_t idx = 0;  // (j*m) mod (N-1), advanced by m per j
    for (uint32_t j = 0; j <= h; ++j) {
      s += cosineTable_[idx] * responseTable_[j];
      idx += m;
      // One subtraction is enough, since idx and m are both below the period. For N = 8 the period
      // is 7, and m = 3 visits entries 0, 3, 6, 2.
      if (idx >= period) idx -= period;
    }
    const double t = g2 * halfWindow_[m] * s;
    tapArray_[h + m] = t;
    tapArray_[h - m] = t;
  }
}

}  // namespace halvex::dsp
