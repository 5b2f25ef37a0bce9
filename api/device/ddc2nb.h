// The two amplitude stages of a DDC2 channel: the noise blanker that
// removes short impulses before the channel filter, and the AGC (or fixed
// gain) after the notch filters. Both run under the channel's processing lock.
#pragma once

#include <stdint.h>

#include "cpufeatures.h"
#include "devicekernels.h"
#include "fir_f32_2ch.h"

namespace halvex {

struct TDDC2NoiseBlanker {
  static constexpr uint32_t kRing = 1024;

  TDDC2NoiseBlanker();

  uint32_t On = 0;
  float RingI[kRing];
  float RingQ[kRing];
  float Average = 0;
  float B = 0, A = 0;  // running-average weights, B = 1 - A
  double Corner = 5.0; // Hz
  int32_t WriteIndex = 768, DetectIndex = 512, OutputIndex = 256;
  double Threshold = 140;  // per cent
  float ThresholdFactor = 1.4f;
  int32_t Width = 3;   // pairs blanked around an impulse
  float Excess = 0;    // relative excess of the last block
  dsp::TFIR_F32_2CH Filter;  // low-pass, Blackman, 128 taps, at the DDC2 rate

  // Rings, indices, width and corner as a device sets them at Open.
  void SetDefaults();
  // A new DDC2 rate: filter, weights, running average 0.
  void SetRate(uint32_t rate, uint32_t bandwidth);
  // Clamped to [1, 400] (NaN gives 1); returns the stored value.
  double SetThreshold(double percent);
  // x: the block after the first mixer, work: the filter's output for it.
  void Run(float* x, const float* work, uint32_t n);
};

struct TDDC2AGC {
  uint32_t On = 0;
  double Attack = 0.025, Decay = 0.25;  // seconds
  double ReferenceLevel = -15;          // dB
  double MaxGain = 100;                 // dB
  // State, in this order: envelope, its weight and decay, the two rates,
  // the target, the maximum gain (linear) and the current gain.
  float E = 0, B = 0, A = 0, AttackRate = 0, DecayRate = 0, Target = 0, G = 1e5f, Gain = 1.0f;

  void UpdateCoefficients(uint32_t rate);
  void SetMaxGain(double dB);
};

// RunAGC over n pairs, in place: the gain rises with the decay rate, falls
// with the attack rate, never exceeds G and never lifts a pair above 1.
// The kernel of the device table's RunAGC entry (InitDeviceKernels).
void RunAGC_Generic(TDDC2AGC* agc, float* iq, uint32_t n);
void RunAGC_AVX(TDDC2AGC* agc, float* iq, uint32_t n);  // the generic loop, VEX-encoded
// The variant of a level of kLadderDevice: AVX and above, else generic.
AGCFn AGCKernelAt(dsp::KernelLevel level);

}  // namespace halvex
