// Spectrum engines: the Generic (scalar) forms of every kernel, which are the
// reference of all vector forms, the two kernel tables with their
// initialisers, and the twiddle and index tables an owner builds.
#include <cmath>
#include <cstring>

#include "dsptables.h"
#include "fft_kernels.h"

namespace halvex::dsp {

// Both tables hold null pointers until their initialisers run, so no slot may be called before
// that.
FFTKernelTableF32 FFTKernelsF32{};
FFTKernelTableF64 FFTKernelsF64{};

namespace {

// Truncation toward zero that stays defined outside the 32-bit range
// (the vector conversions give INT32_MIN there, and so does this).
inline int32_t TruncToInt32(float x) {
  // The negated test also catches NaN, which fails every comparison. The upper bound is 2^31
  // because INT32_MAX has no exact float value.
  if (!(x > -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// log2 from the exponent and the top nine mantissa bits, times LevelFactor.
inline float LevelOfPower(float p) {
  // Zero, tiny and NaN powers all become MinPower, so the exponent and table index below come from
  // a positive normal number and the lowest level is about -300 dB.
  if (!(p >= MinPower)) p = MinPower;
  uint32_t b;
  std::memcpy(&b, &p, sizeof b);
  // The sign bit is clear after the clamp, so the shift leaves the biased exponent alone.
  const int32_t e = static_cast<int32_t>(b >> 23) - 127;
  // For p = 1.5 the exponent is 0 and the index 256, giving 0.585 x 3.01 = 1.76 dB. Dropping the
  // lower mantissa bits makes the result at most about 0.009 dB too low. InitDspTables must have
  // filled the table first.
  return (static_cast<float>(e) + Log2TableF32[(b >> 14) & 511]) * LevelFactor;
}

inline float PowerOf(const float* bin) { return bin[0] * bin[0] + bin[1] * bin[1]; }
// The sum is formed in double and rounded to float once, after which both engines share the same
// level code.
inline float PowerOf(const double* bin) { return static_cast<float>(bin[0] * bin[0] + bin[1] * bin[1]); }

template <class T>
void LevelsToF32T(float* out, const T* bins, uint32_t count, float floor) {
  // The count is rounded down to a multiple of four: with 10 bins, 8 outputs are written and the
  // last two stay untouched.
  const uint32_t n = count & ~3u;
  for (uint32_t k = 0; k < n; ++k) {
    const float level = LevelOfPower(PowerOf(bins + 2 * k));
    out[k] = level >= floor ? level : floor;
  }
}

// Truncation of the level and of the floor, compared as 16-bit values.
template <class T>
void LevelsToI16T(int16_t* out, const T* bins, uint32_t count, float floor) {
  const uint32_t n = count & ~3u;
  // Just the low 16 bits of the truncated floor are kept, so it must lie within the int16_t range
  // to keep its value. A floor of -100.7 becomes -100.
  const int16_t f = static_cast<int16_t>(static_cast<uint16_t>(TruncToInt32(floor)));
  for (uint32_t k = 0; k < n; ++k) {
    // Levels run from about -300 to below 400 dB, so the narrowing loses nothing.
    const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(TruncToInt32(LevelOfPower(PowerOf(bins + 2 * k)))));
    out[k] = v > f ? v : f;
  }
}

template <class T>
void PowerToF32T(float* out, const T* bins, uint32_t count) {
  // Unlike the level kernels, this one handles a count that is not a multiple of four in full.
  for (uint32_t k = 0; k < count; ++k) out[k] = PowerOf(bins + 2 * k);
}

// Sample times window value: one rounding; the double frames of the
// single-precision engine are multiplied in double and rounded once.
template <class T, class In>
inline T Windowed(In x, T w) {
  // Narrowing the double sample first would add a second rounding and change the last bits of the
  // result.
  if constexpr (sizeof(T) == sizeof(float) && sizeof(In) == sizeof(double))
    return static_cast<float>(static_cast<double>(w) * x);
  else
    return static_cast<T>(x) * w;
}

// Samples are taken at their own value, with no 65536 factor, so a 16-bit window for this form
// must not be divided by it.
template <class T, class In, class Plan>
void LoadComplexT(Plan* plan, const In* frame, const T* window) {
  const uint32_t L = plan->FrameLength;
  T* work = plan->Work;
  const uint32_t* index = plan->ComplexIndex;
  for (uint32_t k = 0; k < L; ++k) {
    const uint32_t i = index[k];
    work[i] = Windowed(frame[2 * k], window[k]);
    work[i + 1] = Windowed(frame[2 * k + 1], window[k]);
  }
}

template <class T, class In, class Plan>
void LoadRealT(Plan* plan, const In* frame, const T* window) {
  // The L real samples are packed as L/2 complex values, the even sample as real part and the odd
  // one as imaginary part. RealTransformT later separates the two.
  const uint32_t half = plan->FrameLength / 2;
  T* work = plan->Work;
  const uint32_t* index = plan->RealIndex;
  for (uint32_t p = 0; p < half; ++p) {
    const uint32_t i = index[p];
    work[i] = Windowed(frame[2 * p], window[2 * p]);
    work[i + 1] = Windowed(frame[2 * p + 1], window[2 * p + 1]);
  }
}

// Complex product v W, in the order every vector form keeps:
// re = vr Wr - vi Wi, im = vi Wr + vr Wi.
template <class T>
inline void Mul(T& re, T& im, T vr, T vi, T wr, T wi) {
  // The factors are passed by value, so writing re cannot disturb the computation of im even when
  // the outputs are the caller's inputs.
  re = vr * wr - vi * wi;
  im = vi * wr + vr * wi;
}

// Radix-4 decimation in time over bit-reversed input; the twiddles of a
// block depend on the block number alone (bit-reversed twiddle order).
template <class T>
void ComplexPassesT(T* a, const T* w, int32_t n) {
  // l and n count scalars, so l = 2 is one complex value. Each pass joins four runs of length l
  // into one of 4l.
  int32_t l = 2;
  while (2 * l < n) {
    const int32_t m = 4 * l;
    // All four inputs are read into locals before anything is stored, which lets the pass work in
    // place. The second quarter takes W1, the third W2 and the fourth W3.
    auto butterfly = [&](int32_t k, int kind, T w1r, T w1i, T w2r, T w2i, T w3r, T w3i) {
      for (int32_t j = k; j < k + l; j += 2) {
        const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
        const T x0r = a[j] + a[j1], x0i = a[j + 1] + a[j1 + 1];
        const T x1r = a[j] - a[j1], x1i = a[j + 1] - a[j1 + 1];
        const T x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
        const T x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        const T dr = x0r - x2r, di = x0i - x2i;
        const T yr = x1r - x3i, yi = x1i + x3r;  // x1 + i x3
        const T zr = x1r + x3i, zi = x1i - x3r;  // x1 - i x3
        if (kind == 0) {
          a[j2] = dr, a[j2 + 1] = di;
          a[j1] = yr, a[j1 + 1] = yi;
          a[j3] = zr, a[j3 + 1] = zi;
        } else if (kind == 1) {  // W2 = i, W1 = c(1 + i), W3 = c(-1 + i)
          a[j2] = -di, a[j2 + 1] = dr;
          a[j1] = w1r * (yr - yi), a[j1 + 1] = w1r * (yi + yr);
          a[j3] = w1r * (-zi - zr), a[j3 + 1] = w1r * (zr - zi);
        } else {
          Mul(a[j2], a[j2 + 1], dr, di, w2r, w2i);
          Mul(a[j1], a[j1 + 1], yr, yi, w1r, w1i);
          Mul(a[j3], a[j3 + 1], zr, zi, w3r, w3i);
        }
      }
    };
    butterfly(0, 0, 0, 0, 0, 0, 0, 0);
    // Entry 1 of the table has the angle 2 pi/8 for every N, so w[2] is cos(pi/4), and the
    // products with i need no multiplication.
    if (m < n) butterfly(m, 1, w[2], 0, 0, 0, 0, 0);
    int32_t t = 1;
    // t is one less than the block number k/m, and W1 is table entry k/m. The first block here, at
    // k = 2m, therefore has t = 1 and takes entry 2, an angle of 22.5 degrees, with entry 1 as its
    // W2.
    for (int32_t k = 2 * m; k <= n - m; k += m, ++t) {
      T tw[6];
      ComplexBlockTwiddles(w, t, tw);
      butterfly(k, 2, tw[0], tw[1], tw[2], tw[3], tw[4], tw[5]);
    }
    l *= 4;
  }
  // A radix-2 pass remains when log2 N is odd. For N = 8, n is 16: one radix-4 pass brings l to 8,
  // and this step joins the two halves. For N = 16, l reaches 32 and the step is skipped.
  if (l < n) {
    for (int32_t j = 0; j < l; j += 2) {
      const T ar = a[j], ai = a[j + 1], br = a[j + l], bi = a[j + l + 1];
      a[j] = ar + br, a[j + 1] = ai + bi;
      a[j + l] = ar - br, a[j + l + 1] = ai - bi;
    }
  }
}

// One bin pair of the split: 2 X[k] = (A + conj B) + (s - i c)(A - conj B).
template <class T>
inline void SplitBin(T* out, const T* a, const T* b, T s, T c) {
  // With A = Z[k] and B = Z[N-k], the sum holds the even samples' part and the difference the odd
  // samples' part, which the factor s - i c rotates into place.
  const T sr = a[0] + b[0], si = a[1] - b[1];
  const T dr = a[0] - b[0], di = a[1] + b[1];
  out[0] = sr + (s * dr + c * di);
  out[1] = si + (s * di - c * dr);
}

// Radix-2 stages keeping the partial transforms interleaved (negative
// exponent), then the split into the spectrum of the 2N real samples.
template <class T>
void RealTransformT(T* data, T* scratch, const T* tw, uint32_t N) {
  uint32_t logN = 0;
  while ((1u << logN) < N) ++logN;
  for (uint32_t t = 1; t < logN; ++t) {
    // h is the size of the transforms being joined, and stride picks their twiddles from the one
    // table: with N = 16 and h = 4, k = 1 reads entry 4, an angle of pi/4.
    const uint32_t h = 1u << (t - 1), stride = N / h;
    for (uint32_t base = 0; base < N; base += 4 * h) {
      for (uint32_t k = 0; k < h; ++k) {
        // Neighbouring complex values are the same bin k of two partial transforms. Each step
        // leaves the sums in p0 and the differences in p2, again as neighbours for the next stage,
        // so all four inputs must be read before the stores.
        T* p0 = data + 2 * (base + 2 * k);
        T* p2 = data + 2 * (base + 2 * h + 2 * k);
        T br, bi, dr, di;
        // The factors 1 and -i are applied directly, which keeps them exact; the table's cosine of
        // pi/2 is not exactly zero.
        if (t == 1 || (t == 2 && k == 0)) {
          br = p0[2], bi = p0[3], dr = p2[2], di = p2[3];
        } else if (t == 2) {  // W = -i
          br = p0[3], bi = -p0[2], dr = p2[3], di = -p2[2];
        } else {
          // The table stores the sine part first, so the real part of the factor is the second
          // value.
          const T wr = tw[2 * k * stride + 1], wi = tw[2 * k * stride];
          Mul(br, bi, p0[2], p0[3], wr, wi);
          Mul(dr, di, p2[2], p2[3], wr, wi);
        }
        const T ar = p0[0], ai = p0[1], cr = p2[0], ci = p2[1];
        p0[0] = ar + br, p0[1] = ai + bi;
        p0[2] = cr + dr, p0[3] = ci + di;
        p2[0] = ar - br, p2[1] = ai - bi;
        p2[2] = cr - dr, p2[3] = ci - di;
      }
    }
  }
  // Last stage: Z[k] into the data, Z[k + N/2] into the scratch array.
  for (uint32_t k = 0; k < N / 2; ++k) {
    const T ar = data[4 * k], ai = data[4 * k + 1];
    T br, bi;
    Mul(br, bi, data[4 * k + 2], data[4 * k + 3], tw[4 * k + 1], tw[4 * k]);
    // Writing at 2k while reading from 4k upward never overwrites an unread value. The upper half
    // goes to scratch, which needs room for N/2 complex values.
    data[2 * k] = ar + br, data[2 * k + 1] = ai + bi;
    scratch[2 * k] = ar - br, scratch[2 * k + 1] = ai - bi;
  }
  // Bins k and N-k come from the same two inputs. For N = 8 and k = 1, Z[1] is in data and Z[7] in
  // scratch[6] and scratch[7]; results go to bins 1 and 7. The upper half of data is free to
  // overwrite by now.
  for (uint32_t k = 1; k < N / 2; ++k) {
    T* a = data + 2 * k;
    const T* b = scratch + 2 * (N / 2 - k);
    // Both results are computed before either is stored, because the second still needs the old
    // Z[k].
    T lo[2], hi[2];
    SplitBin(lo, a, b, tw[2 * k], tw[2 * k + 1]);
    SplitBin(hi, b, a, tw[2 * (N - k)], tw[2 * (N - k) + 1]);
    a[0] = lo[0], a[1] = lo[1];
    data[2 * (N - k)] = hi[0], data[2 * (N - k) + 1] = hi[1];
  }
  // Z[0] holds the sum of the even samples and the sum of the odd ones, so adding them gives the
  // total. This must happen before data[1] is cleared.
  data[0] = data[0] + data[1];
  data[1] = 0;
  // Bin N/2 pairs with itself, so the loop leaves it out. There the split reduces to twice the
  // conjugate of Z[N/2], which is scratch[0] and scratch[1].
  data[N] = 2 * scratch[0];
  data[N + 1] = -(2 * scratch[1]);
}

// Reverses the lowest bits of x: 1 over 3 bits becomes 4. With zero bits the result is 0.
uint32_t Reverse(uint32_t x, uint32_t bits) {
  uint32_t r = 0;
  for (uint32_t b = 0; b < bits; ++b) r = (r << 1) | ((x >> b) & 1u);
  return r;
}

// Rounds up for other values, so callers must pass a power of two for an exact logarithm.
uint32_t Log2Of(uint32_t n) {
  uint32_t b = 0;
  while ((1u << b) < n) ++b;
  return b;
}

template <class T>
void MakeComplexTwiddlesT(T* out, uint32_t points) {
  const uint32_t q4 = points / 4, bits = Log2Of(q4);
  for (uint32_t q = 0; q < q4; ++q) {
    // For 16 points the angles are 0, 45, 22.5 and 67.5 degrees. For 32 points the first four are
    // the same, which is why a larger table also serves smaller transforms.
    const double t = 2.0 * 3.14159265358979323846 * Reverse(q, bits) / points;
    out[2 * q] = static_cast<T>(std::cos(t));
    out[2 * q + 1] = static_cast<T>(std::sin(t));
  }
}

template <class T>
void MakeRealTwiddlesT(T* out, uint32_t points) {
  for (uint32_t k = 0; k < points; ++k) {
    const double p = 3.14159265358979323846 * k / points;
    // The pair is stored as imaginary part, then real part of e^(-i pi k/N), the reverse of the
    // complex table's order; RealTransformT relies on this.
    out[2 * k] = static_cast<T>(-std::sin(p));
    out[2 * k + 1] = static_cast<T>(std::cos(p));
  }
}

}  // namespace

void MakeComplexTwiddles(float* out, uint32_t points) { MakeComplexTwiddlesT(out, points); }
void MakeComplexTwiddles(double* out, uint32_t points) { MakeComplexTwiddlesT(out, points); }
void MakeRealTwiddles(float* out, uint32_t points) { MakeRealTwiddlesT(out, points); }
void MakeRealTwiddles(double* out, uint32_t points) { MakeRealTwiddlesT(out, points); }
void MakeBitReversedIndex(uint32_t* out, uint32_t count) {
  const uint32_t bits = Log2Of(count);
  // Doubling turns a complex position into a scalar index, with the imaginary part at the next
  // one. For count 8, entry 3 is 12.
  for (uint32_t k = 0; k < count; ++k) out[k] = 2 * Reverse(k, bits);
}

// The definitions are qualified with the namespace, so each must match a declaration in the kernel
// header or the build fails. Float and double frames share WindowFloat.
#define HALVEX_FFT_GENERIC_LOADS(NS, P, T)                                                                      \
  void NS::LoadRealI16_Generic(P* p, const int16_t* f) { LoadRealT<T>(p, f, p->WindowI16); }                  \
  void NS::LoadComplexI16_Generic(P* p, const int16_t* f) { LoadComplexT<T>(p, f, p->WindowI16); }            \
  void NS::LoadRealI32_Generic(P* p, const int32_t* f) { LoadRealT<T>(p, f, p->WindowI32); }                  \
  void NS::LoadComplexI32_Generic(P* p, const int32_t* f) { LoadComplexT<T>(p, f, p->WindowI32); }            \
  void NS::LoadRealF32_Generic(P* p, const float* f) { LoadRealT<T>(p, f, p->WindowFloat); }                  \
  void NS::LoadComplexF32_Generic(P* p, const float* f) { LoadComplexT<T>(p, f, p->WindowFloat); }            \
  void NS::LoadRealF64_Generic(P* p, const double* f) { LoadRealT<T>(p, f, p->WindowFloat); }                 \
  void NS::LoadComplexF64_Generic(P* p, const double* f) { LoadComplexT<T>(p, f, p->WindowFloat); }           \
  void NS::LevelsToI16_Generic(int16_t* o, const T* b, uint32_t c, float fl) { LevelsToI16T(o, b, c, fl); }  \
  void NS::PowerToF32_Generic(float* o, const T* b, uint32_t c) { PowerToF32T(o, b, c); }                     \
  void NS::LevelsToF32_Generic(float* o, const T* b, uint32_t c, float fl) { LevelsToF32T(o, b, c, fl); }    \
  void NS::ComplexPasses_Generic(T* d, const T* w, int32_t n) { ComplexPassesT(d, w, n); }                    \
  void NS::RealTransform_Generic(T* d, T* s, const T* w, uint32_t n) { RealTransformT(d, s, w, n); }
HALVEX_FFT_GENERIC_LOADS(fft32, FFTPlanF32, float)
HALVEX_FFT_GENERIC_LOADS(fft64, FFTPlanF64, double)
#undef HALVEX_FFT_GENERIC_LOADS

void fft64::CopyBinsToF32_Generic(float* out, const double* bins, uint32_t count) {
  // Each bin is two values, real and imaginary, so out must hold 2 x count floats.
  for (uint32_t k = 0; k < 2 * count; ++k) out[k] = static_cast<float>(bins[k]);
}

// Which form each slot holds at each level.
FFTKernelTableF32 FFTKernelSetF32(KernelLevel level) {
  using namespace fft32;
// The initialiser is positional and must follow the slot order of the struct. Several loads have
// identical signatures, so swapping two of them would still compile.
#define HALVEX_SET(OUT, TR, INT, FLT)                                                                   \
  FFTKernelTableF32 {                                                                                    \
    LevelsToI16_##OUT, LoadRealI16_##INT, LoadComplexF64_##FLT, PowerToF32_##OUT, LoadRealF32_##FLT,    \
        ComplexPasses_##TR, LoadRealF64_##FLT, RealTransform_##TR, LevelsToF32_##OUT, LoadComplexI16_##INT, \
        LoadRealI32_##INT, LoadComplexF32_##FLT, LoadComplexI32_##INT                                   \
  }
  switch (level) {
    case KernelLevel::AVX_FMA:
    case KernelLevel::AVX: return HALVEX_SET(AVX, AVX, AVX, AVX);
    case KernelLevel::SSE3: return HALVEX_SET(SSE3, SSE3, SSE2, SSE);
    case KernelLevel::SSE2: return HALVEX_SET(SSE2, SSE2, SSE2, SSE);
    // This level differs from SSE2 in its integer loads, which do not take 16-bit samples times
    // 65536. The window an owner builds must therefore match the installed level.
    case KernelLevel::SSE: return HALVEX_SET(SSE2, SSE2, SSE, SSE);
    case KernelLevel::Generic: break;
  }
  return HALVEX_SET(Generic, Generic, Generic, Generic);
#undef HALVEX_SET
}

FFTKernelTableF64 FFTKernelSetF64(KernelLevel level) {
  using namespace fft64;
// LD covers the eight loads and CopyBinsToF32, which has no level argument of its own.
#define HALVEX_SET(OUT, TR, LD)                                                                                \
  FFTKernelTableF64 {                                                                                          \
    LoadRealI32_##LD, LevelsToI16_##OUT, RealTransform_##TR, LoadComplexI16_##LD, LoadRealF64_##LD,           \
        CopyBinsToF32_##LD, LoadComplexF32_##LD, PowerToF32_##OUT, ComplexPasses_##TR, LoadComplexF64_##LD,   \
        LoadComplexI32_##LD, LoadRealF32_##LD, LevelsToF32_##OUT, LoadRealI16_##LD                            \
  }
  switch (level) {
    case KernelLevel::AVX_FMA:
    case KernelLevel::AVX: return HALVEX_SET(AVX, AVX, AVX);
    // The double transforms have no SSE2 or SSE3 form, so these levels combine vector loads and
    // outputs with the scalar transforms.
    case KernelLevel::SSE3: return HALVEX_SET(SSE3, Generic, SSE2);
    case KernelLevel::SSE2: return HALVEX_SET(SSE2, Generic, SSE2);
    case KernelLevel::SSE:
    case KernelLevel::Generic: break;
  }
  return HALVEX_SET(Generic, Generic, Generic);
#undef HALVEX_SET
}

// The whole table is replaced by a plain assignment without a lock, so this must finish before
// another thread calls a kernel.
void InitFFTKernelsF32(uint32_t features) { FFTKernelsF32 = FFTKernelSetF32(SelectKernelLevel(features, kLadderFftF32)); }
void InitFFTKernelsF64(uint32_t features) { FFTKernelsF64 = FFTKernelSetF64(SelectKernelLevel(features, kLadderFftF64)); }

}  // namespace halvex::dsp
