// What a DDC engine's final-stage prototype must be for one DDC type (its
// length, rate and tap sum, derived from the control words and the type
// table) and the check of a designed set against those limits. Used by the
// coefficient generator.
#pragma once

#include <math.h>
#include <stdint.h>

#include "ddcengine.h"
#include "ddctables.h"

namespace halvex {

struct TPrototypeSpec {
  uint32_t Taps;       // prototype length (type 32: both phases)
  double DesignRate;   // the final stage's rate (after interpolation)
  double SampleRate;   // the type's rate, as the type table gives it
  double Bandwidth;
  uint32_t D1, D2, D3, S1, S2, S3;
  bool Interpolates;
  double TargetGain;   // engine gain the set is scaled to
  double TapSum;       // the sum of the prototype's taps that gives it
};

inline double EngineGain(const TPrototypeSpec& s, double tapSum) {
  const double dc = s.Interpolates ? tapSum / 2 : tapSum;
  return dc * pow(s.D1, 3) * pow(s.D2, 5) / ldexp(1.0, static_cast<int>(s.S1 + s.S2 + s.S3 + 17));
}

inline TPrototypeSpec PrototypeSpec(uint32_t engine, uint32_t type) {
  const HalvexEngineRow& row = *EngineRow(engine, type);
  TPrototypeSpec s{};
  auto factor = [](uint16_t w) { return StagePasses(w) ? 1u : StageFactor(w); };
  s.D1 = factor(row.Words[1]);
  s.D2 = factor(row.Words[2]);
  s.D3 = factor(row.Words[3]);
  s.S1 = StageShift(row.Words[1]);
  s.S2 = StageShift(row.Words[2]);
  s.S3 = StageShift(row.Words[3]);
  s.Interpolates = (row.Words[3] & HALVEX_DDC_STAGE_INTERPOLATE) != 0;
  s.DesignRate = 100e6 / (s.D1 * s.D2) * (s.Interpolates ? 2 : 1);
  s.SampleRate = HalvexDDCTypeTable[type].SampleRate;
  s.Bandwidth = HalvexDDCTypeTable[type].Bandwidth;
  s.Taps = engine == 0 ? row.Words[4] : EngineCoefficientCount(engine, type);
  if (engine == 1 && type == 28) s.Taps = 116;
  if (engine == 1 && type == 29) s.Taps = 116;
  if (engine == 1 && type == 30) s.Taps = 92;
  s.TargetGain = engine == 0 ? 0.495 : 1.0;
  s.TapSum = s.TargetGain * ldexp(1.0, static_cast<int>(s.S1 + s.S2 + s.S3 + 17)) / (pow(s.D1, 3) * pow(s.D2, 5)) *
             (s.Interpolates ? 2 : 1);
  return s;
}

// Zero-phase response of a symmetric prototype at f, in dB relative to DC.
inline double PrototypeResponseDb(const double* h, uint32_t n, double fs, double f) {
  double a = 0, dc = 0;
  for (uint32_t k = 0; k < n; ++k) {
    a += h[k] * cos(2 * M_PI * f * (k - (n - 1) / 2.0) / fs);
    dc += h[k];
  }
  return 20 * log10(fabs(a / dc) + 1e-30);
}

struct TPrototypeCheck {
  double PassRippleDb, AtHalfBandwidthDb, MinusThreeDbRatio, StopAttenuationDb, Gain;
  int32_t MaxTap;
  bool Ok;
};

inline TPrototypeCheck CheckPrototype(uint32_t engine, uint32_t type, const int32_t* taps, uint32_t n) {
  const TPrototypeSpec s = PrototypeSpec(engine, type);
  double h[512];
  double sum = 0;
  TPrototypeCheck c{};
  for (uint32_t k = 0; k < n; ++k) {
    h[k] = taps[k];
    sum += taps[k];
    if (abs(taps[k]) > c.MaxTap) c.MaxTap = abs(taps[k]);
  }
  const double half = s.Bandwidth / 2;
  for (int i = 0; i <= 400; ++i) {
    const double dB = fabs(PrototypeResponseDb(h, n, s.DesignRate, 0.8 * half * i / 400));
    if (dB > c.PassRippleDb) c.PassRippleDb = dB;
  }
  c.AtHalfBandwidthDb = -PrototypeResponseDb(h, n, s.DesignRate, half);
  double lo = half * 0.9, hi = half * 1.2;
  for (int it = 0; it < 50; ++it) {
    const double mid = 0.5 * (lo + hi);
    if (PrototypeResponseDb(h, n, s.DesignRate, mid) > -3.0) lo = mid;
    else hi = mid;
  }
  c.MinusThreeDbRatio = lo / half;
  c.StopAttenuationDb = 1e9;
  const double f0 = s.SampleRate - half, f1 = s.DesignRate / 2;
  for (int i = 0; i <= 4000; ++i) {
    const double dB = -PrototypeResponseDb(h, n, s.DesignRate, f0 + (f1 - f0) * i / 4000);
    if (dB < c.StopAttenuationDb) c.StopAttenuationDb = dB;
  }
  c.Gain = EngineGain(s, sum);
  const double dc = s.Interpolates ? sum / 2 : sum;
  const bool gainOk = engine == 0 ? (c.Gain >= 0.49 && c.Gain <= 0.50) : (c.Gain >= 0.98 && c.Gain <= 1.02);
  c.Ok = c.PassRippleDb <= 0.27 && c.AtHalfBandwidthDb >= 1.6 && c.AtHalfBandwidthDb <= 2.95 &&
         c.MinusThreeDbRatio >= 1.0 && c.MinusThreeDbRatio <= 1.05 && c.StopAttenuationDb >= 93 && gainOk &&
         lround(log2(dc)) - 17 == static_cast<long>(s.S3) && c.MaxTap < 131072;
  return c;
}

}  // namespace halvex
