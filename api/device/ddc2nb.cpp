// Noise blanker and AGC of a DDC2 channel.
#include "ddc2nb.h"

#include <math.h>
#include <string.h>

namespace halvex {

// Blanks impulses in a channel's I/Q pairs and levels their amplitude. The blanker stores filtered
// pairs in a ring, tests the one 256 pairs back against a running average and reads out another
// 256 pairs later, so both neighbours of an impulse can still be zeroed. The AGC follows an
// envelope and moves its gain toward target over envelope. Both carry state from block to block,
// and SetRate must precede Run because the average's weights start at zero.
TDDC2NoiseBlanker::TDDC2NoiseBlanker() {
  Filter.SetType(dsp::FIR_LOWPASS);
  Filter.SetWindow(4);
  Filter.SetLength(128);
  SetDefaults();
}

void TDDC2NoiseBlanker::SetDefaults() {
  On = 0;
  memset(RingI, 0, sizeof RingI);
  memset(RingQ, 0, sizeof RingQ);
  Average = 0;
  Corner = 5.0;
  WriteIndex = 768;
  DetectIndex = 512;
  OutputIndex = 256;
  Threshold = 140;
  ThresholdFactor = 1.4f;
  Width = 3;
  Excess = 0;
}

void TDDC2NoiseBlanker::SetRate(uint32_t rate, uint32_t bandwidth) {
  Filter.SetSampleRate(rate);
  // Half the bandwidth lies on either side of zero, capped at 15 kHz: 24000 gives 12000, 50000
  // gives 15000.
  Filter.SetHighCut(bandwidth > 30000 ? 15000.0 : bandwidth * 0.5);
  Average = 0;
  A = float(exp(-2.0 * M_PI * Corner / rate));
  B = 1.0f - A;
}

double TDDC2NoiseBlanker::SetThreshold(double percent) {
  if (!(percent >= 1.0)) percent = 1.0;
  if (percent > 400.0) percent = 400.0;
  Threshold = percent;
  ThresholdFactor = float(percent * 0.01);
  return percent;
}

void TDDC2NoiseBlanker::Run(float* x, const float* work, uint32_t n) {
  constexpr int32_t mask = kRing - 1;
  int32_t w = WriteIndex, d = DetectIndex, o = OutputIndex;
  const int32_t half = (Width - 1) / 2;
  // The threshold is the excess over the average: 140 per cent gives a limit of 2.4, so an average
  // of 0.1 needs more than 0.24.
  const double limit = double(ThresholdFactor) + 1.0;
  float avg = Average, largest = 0, excess = 0;
  for (uint32_t k = 0; k < n; ++k) {
    RingI[w] = work[2 * k];
    RingQ[w] = work[2 * k + 1];
    const float vi = RingI[d], vq = RingQ[d];
    const float m = sqrtf(vi * vi + vq * vq);
    avg = B * m + A * avg;
    if (double(m) > limit * double(avg)) {
      for (int32_t j = -half; j <= half; ++j) {
        RingI[(d + j) & mask] = 0;
        RingQ[(d + j) & mask] = 0;
      }
    }
    // Ring and average run while the blanker is off too, so switching it on starts with filled
    // history. The output then lags by 512 pairs.
    if (On) {
      x[2 * k] = RingI[o];
      x[2 * k + 1] = RingQ[o];
    }
    w = (w + 1) & mask;
    d = (d + 1) & mask;
    o = (o + 1) & mask;
    const float diff = m - avg;
    if (avg > 0 && diff > 0 && diff > largest) {
      largest = diff;
      excess = diff / avg;
    }
  }
  WriteIndex = w;
  DetectIndex = d;
  OutputIndex = o;
  Average = avg;
  Excess = excess;
}

void TDDC2AGC::UpdateCoefficients(uint32_t rate) {
  const double r = rate;
  const double ta = Attack < 0.001 ? 0.001 : Attack;
  const double td = Decay < 0.001 ? 0.001 : Decay;
  Target = float(pow(10.0, ReferenceLevel * 0.05));
  // With a steady envelope the gain error shrinks to a tenth in half the attack time: 600 pairs at
  // 48000 Hz and 0.025 s. The decay takes 2.5 times its setting.
  AttackRate = float(1.0 - pow(0.1, 1.0 / (r * ta * 0.5)));
  DecayRate = float(1.0 - pow(0.1, 1.0 / (r * td * 2.5)));
  A = float(exp(-2.0 * M_PI / ((ta < td ? ta : td) * r)));
  B = 1.0f - A;
}

void TDDC2AGC::SetMaxGain(double dB) {
  MaxGain = dB;
  G = float(pow(10.0, dB * 0.05));
}

namespace {
template <int Level>
inline __attribute__((always_inline)) void RunAGCBody(TDDC2AGC* s, float* iq, uint32_t n) {
  if (n == 0) return;
  float e = s->E, g = s->Gain;
  // A zero envelope marks a fresh start; seeding it from the first pair avoids a climb from
  // nothing.
  if (e == 0.0f) e = sqrtf(iq[0] * iq[0] + iq[1] * iq[1]);
  const float a = s->A, b = s->B, target = s->Target, gmax = s->G;
  const float up = s->DecayRate, down = s->AttackRate;
  for (uint32_t k = 0; k < n; ++k) {
    const float i = iq[2 * k], q = iq[2 * k + 1];
    const float m = sqrtf(i * i + q * q);
    e = a * e + b * m;
    // The floor keeps the division below finite on silence.
    if (e < 1e-20f) e = 1e-20f;
    const float err = target / e - g;
    g = g + (err >= 0 ? up : down) * err;
    if (g > gmax) g = gmax;
    // This cut bypasses the attack rate: magnitude 4 at gain 0.5 drops the gain to 0.25 at once,
    // and later pairs continue from there.
    if (m * g > 1.0f) g = 1.0f / m;
    iq[2 * k] = i * g;
    iq[2 * k + 1] = q * g;
  }
  s->E = e;
  s->Gain = g;
}
}  // namespace

void RunAGC_Generic(TDDC2AGC* agc, float* iq, uint32_t n) { RunAGCBody<0>(agc, iq, n); }
__attribute__((target("avx"))) void RunAGC_AVX(TDDC2AGC* agc, float* iq, uint32_t n) { RunAGCBody<1>(agc, iq, n); }

AGCFn AGCKernelAt(dsp::KernelLevel level) {
  return level >= dsp::KernelLevel::AVX ? RunAGC_AVX : RunAGC_Generic;
}

}  // namespace halvex
