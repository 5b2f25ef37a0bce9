// Tone oscillator: retuning, the generic, SSE2 and AVX mixing kernels and the
// 32-bit tone kernels. The recurrence always runs in double, in sample order,
// so every form walks the same phase.
#include "oscillator.h"

#include <immintrin.h>

#include <cmath>

#include "cpufeatures.h"

namespace halvex::dsp {

OscillatorMixFn OscillatorMixKernel = &TOscillator::MixComplex;
OscillatorToneFn OscillatorToneKernel = &TOscillator::AddToneInt32;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Truncation toward zero that stays defined outside the 32-bit range: the
// product of a full-scale tone (amplitude 1.0) reaches +2^31, which clamps to
// the largest value instead of flipping sign. NaN gives INT32_MIN, as the
// vector conversion does.
inline int32_t TruncToInt32(double x) {
  if (!(x > -2147483648.0)) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(x);
}

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// One step of the recurrence: returns cos p and sin p of the current sample
// and advances the phase by w.
struct Recurrence {
  double c, prev, k, scale;
  explicit Recurrence(const TOscillator* o) : c(o->State1), prev(o->State2), k(o->Coefficient), scale(o->SineScale) {}
  inline void Step(double& cosp, double& sinp) {
    const double y = k * c - prev;
    cosp = c;
    sinp = (prev - y) * scale;
    prev = c;
    c = y;
  }
  void Store(TOscillator* o) const {
    o->State1 = c;
    o->State2 = prev;
  }
};

// The pairs n .. count-1 of the vector kernels: cos and sin rounded to
// float, the products formed in float.
inline void MixTailInFloat(Recurrence& r, float* iq, int32_t n, int32_t count) {
  for (; n < count; ++n) {
    double c, s;
    r.Step(c, s);
    const float cf = static_cast<float>(c), sf = static_cast<float>(s);
    const float i = iq[2 * n], q = iq[2 * n + 1];
    iq[2 * n] = i * cf - q * sf;
    iq[2 * n + 1] = i * sf + q * cf;
  }
}

}  // namespace

TOscillator::TOscillator() : SampleRate(48000), Frequency(1000), Coefficient(0), SineScale(0), State1(1.0), State2(1.0) {
  Retune(true);
}

double TOscillator::Phase() const {
  const double next = Coefficient * State1 - State2;
  return std::atan2((State2 - next) * SineScale, State1);
}

void TOscillator::Retune(bool resetPhase) {
  const double phi = resetPhase ? 0.0 : Phase();
  const double w = static_cast<double>(Frequency) * kTwoPi / static_cast<double>(SampleRate);
  Coefficient = 2.0 * std::cos(w);
  State1 = std::cos(phi);
  State2 = std::cos(phi - w);
  if (Frequency == 0) {
    State1 = State2 = 1.0;
    SineScale = 0.0;
  } else {
    SineScale = 1.0 / (2.0 * std::sin(w));
  }
}

void TOscillator::MixComplex(TOscillator* o, float* iq, int32_t count) {
  if (o->Frequency == 0 || count <= 0) return;
  Recurrence r(o);
  for (int32_t n = 0; n < count; ++n) {
    double c, s;
    r.Step(c, s);
    const double i = iq[2 * n], q = iq[2 * n + 1];
    iq[2 * n] = static_cast<float>(i * c - q * s);
    iq[2 * n + 1] = static_cast<float>(i * s + q * c);
  }
  r.Store(o);
}

void TOscillator::MixComplexSSE2(TOscillator* o, float* iq, int32_t count) {
  if (o->Frequency == 0 || count <= 0) return;
  Recurrence r(o);
  const __m128 flipEven = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
  int32_t n = 0;
  for (; n + 4 <= count; n += 4) {
    // Built in registers: scalar stores read back as a vector would stall
    // on store forwarding once per group, longer than the steps themselves.
    double c0, c1, c2, c3, s0, s1, s2, s3;
    r.Step(c0, s0);
    r.Step(c1, s1);
    r.Step(c2, s2);
    r.Step(c3, s3);
    const __m128 cf = _mm_movelh_ps(_mm_cvtpd_ps(_mm_set_pd(c1, c0)), _mm_cvtpd_ps(_mm_set_pd(c3, c2)));
    const __m128 sf = _mm_movelh_ps(_mm_cvtpd_ps(_mm_set_pd(s1, s0)), _mm_cvtpd_ps(_mm_set_pd(s3, s2)));
    for (int h = 0; h < 2; ++h) {
      // Pairs n+2h and n+2h+1: (I c - Q s, Q c + I s).
      const __m128 cc = h ? _mm_unpackhi_ps(cf, cf) : _mm_unpacklo_ps(cf, cf);
      const __m128 ss = h ? _mm_unpackhi_ps(sf, sf) : _mm_unpacklo_ps(sf, sf);
      float* p = iq + 2 * (n + 2 * h);
      const __m128 v = _mm_loadu_ps(p);
      const __m128 sw = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
      _mm_storeu_ps(p, _mm_add_ps(_mm_mul_ps(v, cc), _mm_xor_ps(_mm_mul_ps(sw, ss), flipEven)));
    }
  }
  MixTailInFloat(r, iq, n, count);
  r.Store(o);
}

__attribute__((target("avx"))) void TOscillator::MixComplexAVX(TOscillator* o, float* iq, int32_t count) {
  if (o->Frequency == 0 || count <= 0) return;
  Recurrence r(o);
  const __m256 flipEven = _mm256_castsi256_ps(_mm256_set1_epi64x(static_cast<int64_t>(0x0000000080000000ull)));
  int32_t n = 0;
  for (; n + 4 <= count; n += 4) {
    double c0, c1, c2, c3, s0, s1, s2, s3;  // in registers, as in the SSE2 form
    r.Step(c0, s0);
    r.Step(c1, s1);
    r.Step(c2, s2);
    r.Step(c3, s3);
    const __m128 cf = _mm256_cvtpd_ps(_mm256_set_pd(c3, c2, c1, c0));
    const __m128 sf = _mm256_cvtpd_ps(_mm256_set_pd(s3, s2, s1, s0));
    const __m256 cc = _mm256_set_m128(_mm_unpackhi_ps(cf, cf), _mm_unpacklo_ps(cf, cf));
    const __m256 ss = _mm256_set_m128(_mm_unpackhi_ps(sf, sf), _mm_unpacklo_ps(sf, sf));
    float* p = iq + 2 * n;
    const __m256 v = _mm256_loadu_ps(p);
    const __m256 sw = _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1));
    _mm256_storeu_ps(p, _mm256_add_ps(_mm256_mul_ps(v, cc), _mm256_xor_ps(_mm256_mul_ps(sw, ss), flipEven)));
  }
  MixTailInFloat(r, iq, n, count);
  r.Store(o);
}

void TOscillator::AddToneInt32(TOscillator* o, int32_t* iq, int32_t count, float amplitude) {
  if (count <= 0) return;
  const float a = amplitude * 2147483648.0f;
  if (o->Frequency == 0) {
    const int32_t t = TruncToInt32(a);
    for (int32_t n = 0; n < count; ++n) iq[2 * n] = WrapAdd(iq[2 * n], t);
    return;
  }
  const double ad = a;
  Recurrence r(o);
  for (int32_t n = 0; n < count; ++n) {
    double c, s;
    r.Step(c, s);
    iq[2 * n] = WrapAdd(iq[2 * n], TruncToInt32(c * ad));
    iq[2 * n + 1] = WrapSub(iq[2 * n + 1], TruncToInt32(s * ad));
  }
  r.Store(o);
}

__attribute__((target("avx"))) void TOscillator::AddToneInt32AVX(TOscillator* o, int32_t* iq, int32_t count,
                                                                float amplitude) {
  if (count <= 0) return;
  const float a = amplitude * 2147483648.0f;
  if (o->Frequency == 0) {
    const __m128i t = _mm_set1_epi64x(static_cast<uint32_t>(TruncToInt32(a)));  // (t, 0) per pair
    int32_t n = 0;
    for (; n + 2 <= count; n += 2) {
      __m128i* p = reinterpret_cast<__m128i*>(iq + 2 * n);
      _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), t));
    }
    if (n < count) iq[2 * n] = WrapAdd(iq[2 * n], TruncToInt32(a));
    return;
  }
  const __m256d ad = _mm256_set1_pd(a);
  const __m256d hi = _mm256_set1_pd(2147483647.0), lo = _mm256_set1_pd(-2147483648.0);
  Recurrence r(o);
  int32_t n = 0;
  for (; n + 4 <= count; n += 4) {
    double c[4], s[4];  // the stack is not 32-byte aligned on Windows: unaligned loads
    for (int k = 0; k < 4; ++k) r.Step(c[k], s[k]);
    // Clamp as TruncToInt32 does (NaN stays NaN and converts to INT32_MIN).
    const __m128i ci = _mm256_cvttpd_epi32(_mm256_max_pd(lo, _mm256_min_pd(hi, _mm256_mul_pd(_mm256_loadu_pd(c), ad))));
    const __m128i si = _mm256_cvttpd_epi32(_mm256_max_pd(lo, _mm256_min_pd(hi, _mm256_mul_pd(_mm256_loadu_pd(s), ad))));
    // Tone pairs (c, -s) interleaved to match the I/Q layout.
    const __m128i ns = _mm_sub_epi32(_mm_setzero_si128(), si);
    __m128i* p = reinterpret_cast<__m128i*>(iq + 2 * n);
    _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), _mm_unpacklo_epi32(ci, ns)));
    _mm_storeu_si128(p + 1, _mm_add_epi32(_mm_loadu_si128(p + 1), _mm_unpackhi_epi32(ci, ns)));
  }
  for (; n < count; ++n) {
    double c, s;
    r.Step(c, s);
    iq[2 * n] = WrapAdd(iq[2 * n], TruncToInt32(c * static_cast<double>(a)));
    iq[2 * n + 1] = WrapSub(iq[2 * n + 1], TruncToInt32(s * static_cast<double>(a)));
  }
  r.Store(o);
}

OscillatorKernels OscillatorKernelsForWord(uint32_t features) {
  switch (SelectKernelLevel(features, kLadderOscillator)) {
    case KernelLevel::AVX: return {&TOscillator::MixComplexAVX, &TOscillator::AddToneInt32AVX};
    case KernelLevel::SSE2: return {&TOscillator::MixComplexSSE2, &TOscillator::AddToneInt32};
    default: return {&TOscillator::MixComplex, &TOscillator::AddToneInt32};
  }
}

void InitOscillatorKernels(uint32_t features) {
  const OscillatorKernels k = OscillatorKernelsForWord(features);
  OscillatorMixKernel = k.Mix;
  OscillatorToneKernel = k.Tone;
}

}  // namespace halvex::dsp
