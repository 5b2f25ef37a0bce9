// The device's kernel table: the DDC1 sample converters and the block
// kernels of the channel pipeline, filled once at load by InitDeviceKernels.
//   ConvertInt16ToFloat (out, in, pairs)  out = in * 2^-15, I and Q alike
//   ConvertInt32ToFloat (out, in, pairs)  out = in * 2^-31
//   MeasureSignalLevel (iq, pairs, factor, peak, rms)  peak and rms of one
//       DDC2 block: rms = sqrt(sum(I^2 + Q^2) / 2n) x factor, peak =
//       sqrt(max(I^2 + Q^2)) x factor, each stored as 2e-16 when not above 0
//   ApplyGainClampedIQ (iq, pairs, gain)  the block times the fixed gain, in [-1, 1]
//   ApplyGainClamped (samples, count, gain)  the audio block times gain, in [-1, 1]
//   RunAGC (agc, iq, pairs)               the channel's AGC over one DDC2 block
// The chain and the audio stage own the blocks, levels and gains, so the
// kernels take them directly rather than through the channel record.
// Vector forms handle any length; their results equal the generic form's
// (the level sums only in another order).
#pragma once

#include <stdint.h>

#include "cpufeatures.h"

namespace halvex {

struct TDDC2AGC;

using ConvertInt16Fn = void (*)(float* out, const int16_t* in, int32_t pairs);
using ConvertInt32Fn = void (*)(float* out, const int32_t* in, int32_t pairs);
using MeasureLevelFn = void (*)(const float* iq, uint32_t pairs, float factor, float* peak, float* rms);
using GainIQFn = void (*)(float* iq, uint32_t pairs, float gain);
using GainFn = void (*)(float* samples, uint32_t count, float gain);
// The AGC runs on the channel chain's AGC state (TDDC2AGC, ddc2nb.h) over
// the block's pairs; its variants live beside that state.
using AGCFn = void (*)(TDDC2AGC* agc, float* iq, uint32_t pairs);

struct TDeviceKernels {
  ConvertInt16Fn ConvertInt16ToFloat;
  ConvertInt32Fn ConvertInt32ToFloat;
  MeasureLevelFn MeasureSignalLevel;
  GainIQFn ApplyGainClampedIQ;
  GainFn ApplyGainClamped;
  AGCFn RunAGC;
};

// Read by every device; generic until InitDeviceKernels runs.
extern TDeviceKernels DeviceKernels;

// The kernels of one level of kLadderDevice (tests run every level).
TDeviceKernels DeviceKernelsAt(dsp::KernelLevel level);

// Fills DeviceKernels from the low byte of the feature word.
void InitDeviceKernels(uint8_t features);

// The variants, side by side.
void ConvertInt16ToFloat_Generic(float* out, const int16_t* in, int32_t pairs);
void ConvertInt16ToFloat_SSE(float* out, const int16_t* in, int32_t pairs);
void ConvertInt16ToFloat_SSE2(float* out, const int16_t* in, int32_t pairs);
void ConvertInt16ToFloat_AVX(float* out, const int16_t* in, int32_t pairs);
void ConvertInt32ToFloat_Generic(float* out, const int32_t* in, int32_t pairs);
void ConvertInt32ToFloat_SSE(float* out, const int32_t* in, int32_t pairs);
void ConvertInt32ToFloat_SSE2(float* out, const int32_t* in, int32_t pairs);
void ConvertInt32ToFloat_AVX(float* out, const int32_t* in, int32_t pairs);
void MeasureSignalLevel_Generic(const float* iq, uint32_t pairs, float factor, float* peak, float* rms);
void MeasureSignalLevel_SSE(const float* iq, uint32_t pairs, float factor, float* peak, float* rms);
void MeasureSignalLevel_SSE3(const float* iq, uint32_t pairs, float factor, float* peak, float* rms);
void MeasureSignalLevel_AVX(const float* iq, uint32_t pairs, float factor, float* peak, float* rms);
void ApplyGainClampedIQ_Generic(float* iq, uint32_t pairs, float gain);
void ApplyGainClampedIQ_SSE(float* iq, uint32_t pairs, float gain);
void ApplyGainClampedIQ_AVX(float* iq, uint32_t pairs, float gain);
void ApplyGainClamped_Generic(float* samples, uint32_t count, float gain);
void ApplyGainClamped_SSE(float* samples, uint32_t count, float gain);
void ApplyGainClamped_AVX(float* samples, uint32_t count, float gain);

}  // namespace halvex
