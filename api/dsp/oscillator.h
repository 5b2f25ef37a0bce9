// Numerically controlled oscillator of HalvexAPI: the feed and channel mixers
// of every DDC2 channel and the simulated receiver's carriers run on it.
// cos and sin come from a two-term recurrence, never from a trig call.
#pragma once
#include <cstdint>

namespace halvex::dsp {

// A plain record, built in place and never destroyed. The owner stores a new
// SampleRate and/or Frequency and then calls Retune; the owner's lock guards it.
struct TOscillator {
  uint32_t SampleRate;  // samples per second
  int32_t Frequency;    // Hz, signed; 0 means no shift
  double Coefficient;   // 2 cos w, w = 2 pi Frequency / SampleRate
  double SineScale;     // 1 / (2 sin w); 0 when Frequency is 0
  double State1;        // cos p, p the phase of the next sample
  double State2;        // cos (p - w), the previous cosine

  // 48000 Hz, 1000 Hz, phase 0.
  TOscillator();

  // Recomputes the coefficients from SampleRate and Frequency. The phase
  // carries on unless resetPhase is set; a retune to 0 Hz always resets it.
  void Retune(bool resetPhase);

  // The phase of the next sample in radians, in (-pi, pi].
  double Phase() const;

  // Multiplies count interleaved float I/Q pairs in place by e^(jp), moving
  // the block by +Frequency Hz. 0 Hz leaves block and state untouched.
  // Generic: products in double; SSE2 and AVX: cos and sin rounded to float,
  // products in float. All three work in double; the vector forms carry
  // several pairs side by side, turned on by a rotation, which agrees with
  // the generic sample-order walk to within its rounding.
  static void MixComplex(TOscillator* osc, float* iq, int32_t count);
  static void MixComplexSSE2(TOscillator* osc, float* iq, int32_t count);
  static void MixComplexAVX(TOscillator* osc, float* iq, int32_t count);

  // The same mix from count pairs at in into out, which is either in itself
  // or a buffer that does not overlap it; at 0 Hz the pairs are copied. The
  // results are those of the in-place form bit for bit, so a block mixed
  // while it is copied continues a stream mixed in place. bypassCache asks
  // the vector forms to write out around the cache (when out is aligned to
  // their vector width and is not in): for blocks too large to stay cached
  // until they are read, which then need no read of the lines they replace.
  static void MixComplexTo(TOscillator* osc, float* out, const float* in, int32_t count, bool bypassCache);
  static void MixComplexSSE2To(TOscillator* osc, float* out, const float* in, int32_t count, bool bypassCache);
  static void MixComplexAVXTo(TOscillator* osc, float* out, const float* in, int32_t count, bool bypassCache);

  // Adds amplitude x 2^31 x e^(-jp) (a tone at -Frequency Hz) to count
  // interleaved 32-bit I/Q pairs; the integer additions wrap. 0 Hz adds the
  // truncated amplitude to every I value and leaves the state alone.
  static void AddToneInt32(TOscillator* osc, int32_t* iq, int32_t count, float amplitude);
  static void AddToneInt32AVX(TOscillator* osc, int32_t* iq, int32_t count, float amplitude);
};

using OscillatorMixFn = void (*)(TOscillator* osc, float* iq, int32_t count);
using OscillatorToneFn = void (*)(TOscillator* osc, int32_t* iq, int32_t count, float amplitude);
using OscillatorMixToFn = void (*)(TOscillator* osc, float* out, const float* in, int32_t count, bool bypassCache);

// The kernels every caller goes through; set once at library load by
// InitOscillatorKernels (the generic forms until then).
extern OscillatorMixFn OscillatorMixKernel;
extern OscillatorToneFn OscillatorToneKernel;
extern OscillatorMixToFn OscillatorMixToKernel;

// The kernels of a variant level of kLadderOscillator: AVX (all three),
// SSE2 (the two mixing forms; the tone kernel stays generic), Generic.
struct OscillatorKernels {
  OscillatorMixFn Mix;
  OscillatorToneFn Tone;
  OscillatorMixToFn MixTo;  // the mixing kernel of the same level, out of place
};
OscillatorKernels OscillatorKernelsForWord(uint32_t features);

// Sets OscillatorMixKernel, OscillatorToneKernel and OscillatorMixToKernel
// for the feature word.
void InitOscillatorKernels(uint32_t features);

}  // namespace halvex::dsp
