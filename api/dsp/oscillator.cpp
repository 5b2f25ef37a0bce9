// Tone oscillator: retuning, the generic, SSE2 and AVX mixing kernels and the
// 32-bit tone kernels. The recurrence always runs in double; the generic
// forms and the tone kernels run it in sample order.
#include "oscillator.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "cpufeatures.h"

namespace halvex::dsp {

OscillatorMixFn OscillatorMixKernel = &TOscillator::MixComplex;
OscillatorToneFn OscillatorToneKernel = &TOscillator::AddToneInt32;
OscillatorMixToFn OscillatorMixToKernel = &TOscillator::MixComplexTo;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// w, the phase step per sample; Retune and the vector kernels' lane turn
// must take it alike.
inline double StepAngle(const TOscillator* o) {
  return static_cast<double>(o->Frequency) * kTwoPi / static_cast<double>(o->SampleRate);
}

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
inline void MixTailInFloat(Recurrence& r, float* out, const float* in, int32_t n, int32_t count) {
  for (; n < count; ++n) {
    double c, s;
    r.Step(c, s);
    const float cf = static_cast<float>(c), sf = static_cast<float>(s);
    const float i = in[2 * n], q = in[2 * n + 1];
    out[2 * n] = i * cf - q * sf;
    out[2 * n + 1] = i * sf + q * cf;
  }
}

// 0 Hz leaves the pairs as they are: a mix into another buffer is a copy.
inline void CopyUnmixed(float* out, const float* in, int32_t count) {
  if (out != in && count > 0) std::memcpy(out, in, static_cast<size_t>(count) * 2 * sizeof(float));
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
  const double w = StepAngle(this);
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

void TOscillator::MixComplex(TOscillator* o, float* iq, int32_t count) { MixComplexTo(o, iq, iq, count, false); }
void TOscillator::MixComplexSSE2(TOscillator* o, float* iq, int32_t count) { MixComplexSSE2To(o, iq, iq, count, false); }
void TOscillator::MixComplexAVX(TOscillator* o, float* iq, int32_t count) { MixComplexAVXTo(o, iq, iq, count, false); }

void TOscillator::MixComplexTo(TOscillator* o, float* out, const float* in, int32_t count, bool) {
  if (o->Frequency == 0 || count <= 0) return CopyUnmixed(out, in, count);
  Recurrence r(o);
  for (int32_t n = 0; n < count; ++n) {
    double c, s;
    r.Step(c, s);
    const double i = in[2 * n], q = in[2 * n + 1];
    out[2 * n] = static_cast<float>(i * c - q * s);
    out[2 * n + 1] = static_cast<float>(i * s + q * c);
  }
  r.Store(o);
}

// The vector kernels cut the recurrence's dependency chain: a single chain
// waits a multiply and a subtract per pair, so it runs at a fraction of what
// the vector units could mix. Instead M consecutive pairs are carried as
// (cos, sin) lanes, started from the stored cosines by the scalar
// recurrence, and every lane is turned on by M w at each step with one
// complex multiply. A rotation has no weak angles (a two-term recurrence by
// M w would lose its precision wherever M w nears a multiple of pi, at
// offsets like a quarter of the rate), and e^(jMw) comes from the frequency
// and rate themselves, once per call. The two cosines are handed back at the
// end, so blocks join as before; the values agree with the scalar walk to
// within its own rounding.
namespace {

constexpr int32_t kLaneMinimum = 32;  // below this the lane set-up does not pay

template <int M>
struct LaneStart {
  double c[M], s[M];  // cos and sin of the pairs 0 .. M-1 of the call
  double turnCos, turnSin;  // e^(j M w)

  explicit LaneStart(const TOscillator* o) {
    double cc[M + 2];  // cc[k + 1] = cos(p + k w), k = -1 .. M
    const double k = o->Coefficient;
    cc[0] = o->State2;
    cc[1] = o->State1;
    for (int j = 2; j < M + 2; ++j) cc[j] = k * cc[j - 1] - cc[j - 2];
    for (int j = 0; j < M; ++j) {
      c[j] = cc[j + 1];
      s[j] = (cc[j] - cc[j + 2]) * o->SineScale;
    }
    const double w = StepAngle(o);
    turnCos = std::cos(M * w);
    turnSin = std::sin(M * w);
  }
};

// The cosine before a lane's (c, s): cos(p - w) = c cos w + s sin w.
inline double PreviousCosine(const TOscillator* o, double c, double s) {
  return c * (0.5 * o->Coefficient) + s * (0.5 / o->SineScale);
}

// Streaming stores write a block around the cache (no read of the lines
// it overwrites); the kernels fence them before the block is handed on.
template <bool Stream>
inline void StoreMixed(float* to, __m128 y) {
  if constexpr (Stream)
    _mm_stream_ps(to, y);
  else
    _mm_storeu_ps(to, y);
}

template <bool Stream>
__attribute__((target("avx"), always_inline)) inline void StoreMixed(float* to, __m256 y) {
  if constexpr (Stream)
    _mm256_stream_ps(to, y);
  else
    _mm256_storeu_ps(to, y);
}

template <bool Stream>
void MixSSE2(TOscillator* o, float* out, const float* in, int32_t count) {
  if (o->Frequency == 0 || count <= 0) return CopyUnmixed(out, in, count);
  int32_t n = 0;
  Recurrence r(o);
  if (count >= kLaneMinimum) {
    // Four lanes of one pair each, (cos, sin) in a register. Named
    // variables, not arrays: an array of vectors stays in memory.
    const LaneStart<4> ls(o);
    __m128d v0 = _mm_set_pd(ls.s[0], ls.c[0]), v1 = _mm_set_pd(ls.s[1], ls.c[1]);
    __m128d v2 = _mm_set_pd(ls.s[2], ls.c[2]), v3 = _mm_set_pd(ls.s[3], ls.c[3]);
    const __m128d tc = _mm_set1_pd(ls.turnCos), ts = _mm_set_pd(ls.turnSin, -ls.turnSin);
    const __m128 flipEven = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    // (c0, s0, c1, s1) of two pairs at q: (I c - Q s, Q c + I s).
    auto mix2 = [flipEven](float* to, const float* q, __m128d a, __m128d b) __attribute__((always_inline)) {
      const __m128 cs = _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
      const __m128 cc = _mm_shuffle_ps(cs, cs, _MM_SHUFFLE(2, 2, 0, 0));
      const __m128 ss = _mm_shuffle_ps(cs, cs, _MM_SHUFFLE(3, 3, 1, 1));
      const __m128 x = _mm_loadu_ps(q);
      const __m128 sw = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
      StoreMixed<Stream>(to, _mm_add_ps(_mm_mul_ps(x, cc), _mm_xor_ps(_mm_mul_ps(sw, ss), flipEven)));
    };
    // (c, s) times e^(j 4w): (c tc - s ts, s tc + c ts).
    auto turn = [tc, ts](__m128d v) __attribute__((always_inline)) {
      return _mm_add_pd(_mm_mul_pd(v, tc), _mm_mul_pd(_mm_shuffle_pd(v, v, 1), ts));
    };
    for (; n + 4 <= count; n += 4) {
      mix2(out + 2 * n, in + 2 * n, v0, v1);
      mix2(out + 2 * n + 4, in + 2 * n + 4, v2, v3);
      v0 = turn(v0);
      v1 = turn(v1);
      v2 = turn(v2);
      v3 = turn(v3);
    }
    if constexpr (Stream) _mm_sfence();
    r.c = _mm_cvtsd_f64(v0);  // cos and sin of pair n
    r.prev = PreviousCosine(o, r.c, _mm_cvtsd_f64(_mm_unpackhi_pd(v0, v0)));
  }
  MixTailInFloat(r, out, in, n, count);
  r.Store(o);
}

template <bool Stream>
__attribute__((target("avx"))) void MixAVX(TOscillator* o, float* out, const float* in, int32_t count) {
  if (o->Frequency == 0 || count <= 0) return CopyUnmixed(out, in, count);
  int32_t n = 0;
  Recurrence r(o);
  if (count >= kLaneMinimum) {
    // Twelve pairs per step in six registers of (c, s, c, s) for two pairs,
    // named rather than an array so that they stay in registers.
    const LaneStart<12> ls(o);
    auto lane = [&ls](int j) __attribute__((always_inline, target("avx"))) {
      return _mm256_set_pd(ls.s[j + 1], ls.c[j + 1], ls.s[j], ls.c[j]);
    };
    __m256d v0 = lane(0), v1 = lane(2), v2 = lane(4), v3 = lane(6), v4 = lane(8), v5 = lane(10);
    const __m256d tc = _mm256_set1_pd(ls.turnCos), ts = _mm256_set1_pd(ls.turnSin);
    // (c, s) of four pairs at q; addsub gives (I c - Q s, Q c + I s).
    auto mix4 = [](float* to, const float* q, __m256d a, __m256d b) __attribute__((always_inline, target("avx"))) {
      const __m256 cs = _mm256_set_m128(_mm256_cvtpd_ps(b), _mm256_cvtpd_ps(a));
      const __m256 cc = _mm256_moveldup_ps(cs), ss = _mm256_movehdup_ps(cs);
      const __m256 x = _mm256_loadu_ps(q);
      const __m256 sw = _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1));
      StoreMixed<Stream>(to, _mm256_addsub_ps(_mm256_mul_ps(x, cc), _mm256_mul_ps(sw, ss)));
    };
    // (c, s) times e^(j 12w): addsub gives (c tc - s ts, s tc + c ts).
    auto turn = [tc, ts](__m256d v) __attribute__((always_inline, target("avx"))) {
      return _mm256_addsub_pd(_mm256_mul_pd(v, tc), _mm256_mul_pd(_mm256_permute_pd(v, 5), ts));
    };
    // Away from the angles where it loses precision, the two-term recurrence
    // by 12w does the turn in half the operations: x' = 2 cos(12w) x - x'',
    // with x'' the lane one step back. Six chains of its multiply and
    // subtract run side by side (four, stepping by 8w, were bound by their
    // latency). Its rounding error grows with the steps over |sin 12w|; the
    // bound keeps it under 1e-9 for the whole call. The predecessors take
    // six more registers; the 32-bit build, which has only eight, keeps
    // some of them on the stack and is still ahead of the rotation.
    if (std::fabs(ls.turnSin) >= static_cast<double>(count) * (2.0 / 3.0) * 0x1p-26) {
      auto unturn = [tc, ts](__m256d v) __attribute__((always_inline, target("avx"))) {
        return _mm256_addsub_pd(_mm256_mul_pd(v, tc), _mm256_mul_pd(_mm256_permute_pd(v, 5), -ts));
      };
      __m256d p0 = unturn(v0), p1 = unturn(v1), p2 = unturn(v2), p3 = unturn(v3), p4 = unturn(v4), p5 = unturn(v5);
      const __m256d step = _mm256_set1_pd(2.0 * ls.turnCos);
      // Two steps per round, the lane and its predecessor trading roles, so
      // that no lane is ever copied: p = 2 cos(12w) v - p is the lane after v.
      auto next = [step](__m256d v, __m256d p) __attribute__((always_inline, target("avx"))) {
        return _mm256_sub_pd(_mm256_mul_pd(step, v), p);
      };
      for (; n + 24 <= count; n += 24) {
        mix4(out + 2 * n, in + 2 * n, v0, v1);
        mix4(out + 2 * n + 8, in + 2 * n + 8, v2, v3);
        mix4(out + 2 * n + 16, in + 2 * n + 16, v4, v5);
        p0 = next(v0, p0);
        p1 = next(v1, p1);
        p2 = next(v2, p2);
        p3 = next(v3, p3);
        p4 = next(v4, p4);
        p5 = next(v5, p5);
        mix4(out + 2 * n + 24, in + 2 * n + 24, p0, p1);
        mix4(out + 2 * n + 32, in + 2 * n + 32, p2, p3);
        mix4(out + 2 * n + 40, in + 2 * n + 40, p4, p5);
        v0 = next(p0, v0);
        v1 = next(p1, v1);
        v2 = next(p2, v2);
        v3 = next(p3, v3);
        v4 = next(p4, v4);
        v5 = next(p5, v5);
      }
    }
    // An odd step left by the recurrence, or every step near its weak
    // angles, goes by rotation.
    for (; n + 12 <= count; n += 12) {
      mix4(out + 2 * n, in + 2 * n, v0, v1);
      mix4(out + 2 * n + 8, in + 2 * n + 8, v2, v3);
      mix4(out + 2 * n + 16, in + 2 * n + 16, v4, v5);
      v0 = turn(v0);
      v1 = turn(v1);
      v2 = turn(v2);
      v3 = turn(v3);
      v4 = turn(v4);
      v5 = turn(v5);
    }
    if constexpr (Stream) _mm_sfence();
    const __m128d first = _mm256_castpd256_pd128(v0);  // cos and sin of pair n
    r.c = _mm_cvtsd_f64(first);
    r.prev = PreviousCosine(o, r.c, _mm_cvtsd_f64(_mm_unpackhi_pd(first, first)));
  }
  MixTailInFloat(r, out, in, n, count);
  r.Store(o);
}

inline bool CanStream(const float* out, const float* in, uintptr_t alignment) {
  return out != in && (reinterpret_cast<uintptr_t>(out) & (alignment - 1)) == 0;
}

}  // namespace

void TOscillator::MixComplexSSE2To(TOscillator* o, float* out, const float* in, int32_t count, bool bypassCache) {
  if (bypassCache && CanStream(out, in, 16))
    MixSSE2<true>(o, out, in, count);
  else
    MixSSE2<false>(o, out, in, count);
}

void TOscillator::MixComplexAVXTo(TOscillator* o, float* out, const float* in, int32_t count, bool bypassCache) {
  if (bypassCache && CanStream(out, in, 32))
    MixAVX<true>(o, out, in, count);
  else
    MixAVX<false>(o, out, in, count);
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
    case KernelLevel::AVX: return {&TOscillator::MixComplexAVX, &TOscillator::AddToneInt32AVX, &TOscillator::MixComplexAVXTo};
    case KernelLevel::SSE2: return {&TOscillator::MixComplexSSE2, &TOscillator::AddToneInt32, &TOscillator::MixComplexSSE2To};
    default: return {&TOscillator::MixComplex, &TOscillator::AddToneInt32, &TOscillator::MixComplexTo};
  }
}

void InitOscillatorKernels(uint32_t features) {
  const OscillatorKernels k = OscillatorKernelsForWord(features);
  OscillatorMixKernel = k.Mix;
  OscillatorToneKernel = k.Tone;
  OscillatorMixToKernel = k.MixTo;
}

}  // namespace halvex::dsp
