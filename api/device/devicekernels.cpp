// Device kernel variants and their initialiser.
#include "devicekernels.h"

#include <immintrin.h>
#include <math.h>

#include "ddc2nb.h"

namespace halvex {

namespace {
// Both scales are powers of two, so the multiplication changes only the exponent and adds no
// rounding. An input of -32768 becomes exactly -1.0, and 32767 becomes about 0.99997.
constexpr float kScale16 = 3.0517578125e-05f;      // 2^-15
// A float holds 24 significant bits, so large int32 values are rounded by the cast before this
// scale applies: 2147483647 rounds up to 2^31 and comes out as exactly 1.0.
constexpr float kScale31 = 4.656612873077393e-10f;  // 2^-31

// The pairs from i on (the generic form's whole block, a vector form's
// tail) join the sums; then both levels are stored. An empty block gives
// 0/0, which is not above 0 and so stores the floor.
inline void FinishLevel(const float* iq, uint32_t i, uint32_t n, float sum, float maxp, float factor,
                        float* peakOut, float* rmsOut) {
  for (; i < n; ++i) {
    const float p = iq[2 * i] * iq[2 * i] + iq[2 * i + 1] * iq[2 * i + 1];
    sum += p;
    if (p > maxp) maxp = p;
  }
  // The divisor is 2n because the sum covers n pairs of two values, so rms is per component while
  // peak is the magnitude of a whole pair. Four pairs of (0.5, 0.5) with factor 1 sum to 2.0,
  // giving rms sqrt(2 / 8) = 0.5 and peak sqrt(0.5) = 0.707.
  const float rms = sqrtf(sum / (2.0f * n)) * factor;
  const float peak = sqrtf(maxp) * factor;
  *rmsOut = rms > 0 ? rms : 2e-16f;
  *peakOut = peak > 0 ? peak : 2e-16f;
}
// Both comparisons are false for a NaN, so it passes through unchanged. The vector gains keep the
// same behaviour through their operand order.
inline float Clamp1(float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v); }
}  // namespace

// --- converters ----------------------------------------------------------------

void ConvertInt16ToFloat_Generic(float* out, const int16_t* in, int32_t pairs) {
  for (int32_t i = 0; i < pairs * 2; ++i) out[i] = in[i] * kScale16;
}

// The target attribute lets this one function use SSE while the rest of the file keeps the build's
// baseline, so it may be called only on a processor that has SSE. SSE has no integer conversion
// for whole vectors, so the values are converted one at a time and only the scaling is done in
// fours.
__attribute__((target("sse"))) void ConvertInt16ToFloat_SSE(float* out, const int16_t* in, int32_t pairs) {
  const __m128 s = _mm_set1_ps(kScale16);
  int32_t n = pairs * 2, i = 0;
  for (; i + 8 <= n; i += 8) {  // 4 pairs a step
    // _mm_set_ps takes the highest lane first, hence the falling indices: in[i] lands in lane 0
    // and is stored first.
    __m128 a = _mm_set_ps(in[i + 3], in[i + 2], in[i + 1], in[i]);
    __m128 b = _mm_set_ps(in[i + 7], in[i + 6], in[i + 5], in[i + 4]);
    // The stores are unaligned, so out needs no particular alignment.
    _mm_storeu_ps(out + i, _mm_mul_ps(a, s));
    _mm_storeu_ps(out + i + 4, _mm_mul_ps(b, s));
  }
  // At most three pairs are left here, scaled by the same expression as the generic form.
  for (; i < n; ++i) out[i] = in[i] * kScale16;
}

__attribute__((target("sse2"))) void ConvertInt16ToFloat_SSE2(float* out, const int16_t* in, int32_t pairs) {
  const __m128 s = _mm_set1_ps(kScale16);
  int32_t n = pairs * 2, i = 0;
  for (; i + 16 <= n; i += 16) {  // 8 pairs a step
    for (int h = 0; h < 16; h += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + h));
      // Sign extension without SSE4.1: unpacking v with itself puts each sample in both halves of
      // a 32-bit lane, and the arithmetic shift drops the lower copy. 0x8000 becomes 0x80008000
      // and then 0xFFFF8000, which is still -32768.
      __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
      __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
      _mm_storeu_ps(out + i + h, _mm_mul_ps(_mm_cvtepi32_ps(lo), s));
      _mm_storeu_ps(out + i + h + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), s));
    }
  }
  for (; i < n; ++i) out[i] = in[i] * kScale16;
}

// AVX has 256-bit float arithmetic but no 256-bit integer shifts or unpacks (those need AVX2), so
// samples are widened in 128-bit halves and joined just before the conversion.
__attribute__((target("avx"))) void ConvertInt16ToFloat_AVX(float* out, const int16_t* in, int32_t pairs) {
  const __m256 s = _mm256_set1_ps(kScale16);
  int32_t n = pairs * 2, i = 0;
  for (; i + 32 <= n; i += 32) {  // 16 pairs a step
    for (int h = 0; h < 32; h += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + h));
      __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
      __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
      // The cast leaves the upper half undefined; the insert fills it with hi, so the eight values
      // keep their input order.
      __m256 f = _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1));
      _mm256_storeu_ps(out + i + h, _mm256_mul_ps(f, s));
    }
  }
  for (; i < n; ++i) out[i] = in[i] * kScale16;
}

void ConvertInt32ToFloat_Generic(float* out, const int32_t* in, int32_t pairs) {
  for (int32_t i = 0; i < pairs * 2; ++i) out[i] = static_cast<float>(in[i]) * kScale31;
}

// As in the 16-bit SSE form, the casts are scalar and only the multiplication is vectorised.
__attribute__((target("sse"))) void ConvertInt32ToFloat_SSE(float* out, const int32_t* in, int32_t pairs) {
  const __m128 s = _mm_set1_ps(kScale31);
  int32_t n = pairs * 2, i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128 a = _mm_set_ps(static_cast<float>(in[i + 3]), static_cast<float>(in[i + 2]),
                          static_cast<float>(in[i + 1]), static_cast<float>(in[i]));
    __m128 b = _mm_set_ps(static_cast<float>(in[i + 7]), static_cast<float>(in[i + 6]),
                          static_cast<float>(in[i + 5]), static_cast<float>(in[i + 4]));
    _mm_storeu_ps(out + i, _mm_mul_ps(a, s));
    _mm_storeu_ps(out + i + 4, _mm_mul_ps(b, s));
  }
  for (; i < n; ++i) out[i] = static_cast<float>(in[i]) * kScale31;
}

// The input is already 32 bits wide, so no widening is needed and each load converts directly,
// four values at a time.
__attribute__((target("sse2"))) void ConvertInt32ToFloat_SSE2(float* out, const int32_t* in, int32_t pairs) {
  const __m128 s = _mm_set1_ps(kScale31);
  int32_t n = pairs * 2, i = 0;
  for (; i + 16 <= n; i += 16)
    for (int h = 0; h < 16; h += 4) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + h));
      _mm_storeu_ps(out + i + h, _mm_mul_ps(_mm_cvtepi32_ps(v), s));
    }
  for (; i < n; ++i) out[i] = static_cast<float>(in[i]) * kScale31;
}

// Only the load and the conversion touch 256-bit integers, and AVX provides both, so no split into
// halves is needed here.
__attribute__((target("avx"))) void ConvertInt32ToFloat_AVX(float* out, const int32_t* in, int32_t pairs) {
  const __m256 s = _mm256_set1_ps(kScale31);
  int32_t n = pairs * 2, i = 0;
  for (; i + 32 <= n; i += 32)
    for (int h = 0; h < 32; h += 8) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + h));
      _mm256_storeu_ps(out + i + h, _mm256_mul_ps(_mm256_cvtepi32_ps(v), s));
    }
  for (; i < n; ++i) out[i] = static_cast<float>(in[i]) * kScale31;
}

// --- signal level --------------------------------------------------------------------

void MeasureSignalLevel_Generic(const float* iq, uint32_t n, float factor, float* peak, float* rms) {
  // Starting at pair 0 with empty sums makes the shared tail loop do the whole block.
  FinishLevel(iq, 0, n, 0.0f, 0.0f, factor, peak, rms);
}

// SSE has no horizontal add, so each pair's power is built by adding the squares to a copy with
// neighbouring lanes swapped.
__attribute__((target("sse"))) void MeasureSignalLevel_SSE(const float* iq, uint32_t n, float factor, float* peak, float* rms) {
  __m128 acc = _mm_setzero_ps(), mx = _mm_setzero_ps();
  uint32_t i = 0;
  for (; i + 2 <= n; i += 2) {  // two pairs per vector: (I0 Q0 I1 Q1)
    __m128 v = _mm_loadu_ps(iq + 2 * i);
    __m128 sq = _mm_mul_ps(v, v);
    // p of each pair in lanes 0 and 2
    __m128 p = _mm_add_ps(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128 pp = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 0, 0));
    // _mm_move_ss keeps lane 0 of p and zeroes the rest, so the sum grows in lane 0 only, one pair
    // after the other in the generic form's order.
    acc = _mm_add_ps(acc, _mm_move_ss(_mm_setzero_ps(), p));
    acc = _mm_add_ps(acc, _mm_move_ss(_mm_setzero_ps(), _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2))));
    mx = _mm_max_ps(mx, pp);
  }
  // Swapping the halves brings the maximum from lane 2 down to lane 0, the only lane read below.
  mx = _mm_max_ps(mx, _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(1, 0, 3, 2)));  // lanes 0 and 2 hold maxima
  float sum = _mm_cvtss_f32(acc), maxp = _mm_cvtss_f32(mx);
  // i tells FinishLevel where the vector loop stopped; only the last pair of an odd-length block
  // can remain.
  FinishLevel(iq, i, n, sum, maxp, factor, peak, rms);
}

__attribute__((target("sse3"))) void MeasureSignalLevel_SSE3(const float* iq, uint32_t n, float factor, float* peak, float* rms) {
  __m128 acc = _mm_setzero_ps(), mx = _mm_setzero_ps();
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128 a = _mm_loadu_ps(iq + 2 * i), b = _mm_loadu_ps(iq + 2 * i + 4);
    __m128 p = _mm_hadd_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b));  // four pair powers
    acc = _mm_add_ps(acc, p);
    mx = _mm_max_ps(mx, p);
  }
  // Two horizontal adds fold the four partial sums into lane 0: the first leaves two sums of two,
  // the second the total.
  acc = _mm_hadd_ps(acc, acc);
  acc = _mm_hadd_ps(acc, acc);
  // The maximum is folded the same way, first across the halves and then across neighbours.
  mx = _mm_max_ps(mx, _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(1, 0, 3, 2)));
  mx = _mm_max_ps(mx, _mm_shuffle_ps(mx, mx, _MM_SHUFFLE(2, 3, 0, 1)));
  float sum = _mm_cvtss_f32(acc), maxp = _mm_cvtss_f32(mx);
  FinishLevel(iq, i, n, sum, maxp, factor, peak, rms);
}

__attribute__((target("avx"))) void MeasureSignalLevel_AVX(const float* iq, uint32_t n, float factor, float* peak, float* rms) {
  __m256 acc = _mm256_setzero_ps(), mx = _mm256_setzero_ps();
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 a = _mm256_loadu_ps(iq + 2 * i), b = _mm256_loadu_ps(iq + 2 * i + 8);
    // The 256-bit horizontal add works within each 128-bit half, so the powers come out in pair
    // order 0, 1, 4, 5, 2, 3, 6, 7. That does not matter for a sum or a maximum, but it would for
    // anything that relied on position.
    __m256 p = _mm256_hadd_ps(_mm256_mul_ps(a, a), _mm256_mul_ps(b, b));
    acc = _mm256_add_ps(acc, p);
    mx = _mm256_max_ps(mx, p);
  }
  // The upper half is folded onto the lower first; from there the reduction is the same as in the
  // SSE3 form.
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
  s = _mm_hadd_ps(s, s);
  s = _mm_hadd_ps(s, s);
  __m128 m = _mm_max_ps(_mm256_castps256_ps128(mx), _mm256_extractf128_ps(mx, 1));
  m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
  float sum = _mm_cvtss_f32(s), maxp = _mm_cvtss_f32(m);
  FinishLevel(iq, i, n, sum, maxp, factor, peak, rms);
}

// --- gains -------------------------------------------------------------------------------

void ApplyGainClampedIQ_Generic(float* iq, uint32_t pairs, float gain) {
  const uint32_t n = pairs * 2;
  for (uint32_t i = 0; i < n; ++i) iq[i] = Clamp1(iq[i] * gain);
}

__attribute__((target("sse"))) void ApplyGainClampedIQ_SSE(float* iq, uint32_t pairs, float gain) {
  const uint32_t n = pairs * 2;
  const __m128 g = _mm_set1_ps(gain), hi = _mm_set1_ps(1.0f), lo = _mm_set1_ps(-1.0f);
  uint32_t i = 0;
  // The limits are the first operands on purpose: min and max return the second operand when
  // either is a NaN, so a NaN passes through as it does in Clamp1. Swapping the operands would
  // turn it into a limit value.
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(iq + i, _mm_max_ps(lo, _mm_min_ps(hi, _mm_mul_ps(_mm_loadu_ps(iq + i), g))));
  for (; i < n; ++i) iq[i] = Clamp1(iq[i] * gain);
}

__attribute__((target("avx"))) void ApplyGainClampedIQ_AVX(float* iq, uint32_t pairs, float gain) {
  const uint32_t n = pairs * 2;
  const __m256 g = _mm256_set1_ps(gain), hi = _mm256_set1_ps(1.0f), lo = _mm256_set1_ps(-1.0f);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(iq + i,
                     _mm256_max_ps(lo, _mm256_min_ps(hi, _mm256_mul_ps(_mm256_loadu_ps(iq + i), g))));
  for (; i < n; ++i) iq[i] = Clamp1(iq[i] * gain);
}

// The count is in single samples here, not in I/Q pairs, so it is not doubled. With gain 2, a
// sample of 0.6 becomes 1.2 and is stored as 1.0.
void ApplyGainClamped_Generic(float* a, uint32_t n, float gain) {
  for (uint32_t i = 0; i < n; ++i) a[i] = Clamp1(a[i] * gain);
}

__attribute__((target("sse"))) void ApplyGainClamped_SSE(float* a, uint32_t n, float gain) {
  const __m128 g = _mm_set1_ps(gain), hi = _mm_set1_ps(1.0f), lo = _mm_set1_ps(-1.0f);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(a + i, _mm_max_ps(lo, _mm_min_ps(hi, _mm_mul_ps(_mm_loadu_ps(a + i), g))));
  for (; i < n; ++i) a[i] = Clamp1(a[i] * gain);
}

__attribute__((target("avx"))) void ApplyGainClamped_AVX(float* a, uint32_t n, float gain) {
  const __m256 g = _mm256_set1_ps(gain), hi = _mm256_set1_ps(1.0f), lo = _mm256_set1_ps(-1.0f);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(a + i, _mm256_max_ps(lo, _mm256_min_ps(hi, _mm256_mul_ps(_mm256_loadu_ps(a + i), g))));
  for (; i < n; ++i) a[i] = Clamp1(a[i] * gain);
}

// --- table ----------------------------------------------------------------------------------

TDeviceKernels DeviceKernels = {ConvertInt16ToFloat_Generic, ConvertInt32ToFloat_Generic, MeasureSignalLevel_Generic,
                                ApplyGainClampedIQ_Generic,  ApplyGainClamped_Generic,    RunAGC_Generic};

// Builds a table by value and leaves DeviceKernels alone, so any level can be obtained without
// disturbing running channels. The caller must make sure that the processor supports the level.
TDeviceKernels DeviceKernelsAt(dsp::KernelLevel level) {
  using dsp::KernelLevel;
  // The generic set is the starting point, so a level without a case below still gets a complete
  // table; the AGC variant is chosen by AGCKernelAt in every case.
  TDeviceKernels k = {ConvertInt16ToFloat_Generic, ConvertInt32ToFloat_Generic, MeasureSignalLevel_Generic,
                      ApplyGainClampedIQ_Generic,  ApplyGainClamped_Generic,    AGCKernelAt(level)};
  switch (level) {
    case KernelLevel::AVX:
    // The kernels of this file have no FMA form, so both levels share the AVX ones and can differ
    // only in the AGC.
    case KernelLevel::AVX_FMA:
      k = {ConvertInt16ToFloat_AVX, ConvertInt32ToFloat_AVX, MeasureSignalLevel_AVX,
           ApplyGainClampedIQ_AVX,  ApplyGainClamped_AVX,    AGCKernelAt(level)};
      break;
    case KernelLevel::SSE3:
      k = {ConvertInt16ToFloat_SSE2, ConvertInt32ToFloat_SSE2, MeasureSignalLevel_SSE3,
           ApplyGainClampedIQ_SSE,   ApplyGainClamped_SSE,     AGCKernelAt(level)};
      break;
    // Differs from SSE3 only in the level measurement, which falls back to the SSE form because
    // the horizontal add is missing; the gains are the SSE forms in both.
    case KernelLevel::SSE2:
      k = {ConvertInt16ToFloat_SSE2, ConvertInt32ToFloat_SSE2, MeasureSignalLevel_SSE,
           ApplyGainClampedIQ_SSE,   ApplyGainClamped_SSE,     AGCKernelAt(level)};
      break;
    case KernelLevel::SSE:
      k = {ConvertInt16ToFloat_SSE, ConvertInt32ToFloat_SSE, MeasureSignalLevel_SSE,
           ApplyGainClampedIQ_SSE,  ApplyGainClamped_SSE,    AGCKernelAt(level)};
      break;
    case KernelLevel::Generic:
      break;
  }
  return k;
}

void InitDeviceKernels(uint8_t features) {
  // The whole table is assigned without a lock, so this has to run before any thread calls through
  // DeviceKernels.
  DeviceKernels = DeviceKernelsAt(dsp::SelectKernelLevel(features, dsp::kLadderDevice));
}

}  // namespace halvex
