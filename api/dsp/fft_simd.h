// Vector forms of the spectrum engines' kernels, written once over small
// lane-operation structs and compiled once per processor level: the file is
// included (deliberately without an include guard) inside a namespace and a
// `#pragma GCC target` region of its own, so every function here carries that
// level's target attribute. It includes no headers itself; the including file
// brings <immintrin.h>, <cstdint>, <type_traits> and dsptables.h beforehand, and sets
// HALVEX_SIMD_SSE3 and HALVEX_SIMD_AVX to 0 or 1 for the region's level.
//
// The lambdas are forced inline: as calls they would pass their vectors
// through memory, which costs the 32-bit build (eight vector registers)
// dearly.
//
// Every form keeps the scalar order of operations of the Generic form: one
// correctly rounded IEEE operation per scalar operation, on the same
// operands (up to commutation and exact negation), no fused multiply-add, so
// the transforms and output kernels give bit-identical results.

// ---------------------------------------------------------------------------
// Lane operations on interleaved complex values (re, im, re, im, ...).
// C complex values per vector. PairLo/PairHi treat the vector as groups of two
// complex values and take the first/second of each group from a and b.

struct F32x2c {  // two complex floats in 128 bits
  using T = float;
  using V = __m128;
  static constexpr int C = 2;
  static V Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  static V Set1(float x) { return _mm_set1_ps(x); }
  static V Bcast(const float* p) { return _mm_load1_ps(p); }
  static V Set2(float a, float b) { return _mm_set_ps(b, b, a, a); }  // a for complex 0, b for complex 1
  static V Swap(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V FlipRe(V v) { return _mm_xor_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN))); }
  static V FlipIm(V v) { return _mm_xor_ps(v, _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0))); }
  static V AddSub(V a, V b) {  // (a.re - b.re, a.im + b.im)
#if HALVEX_SIMD_SSE3
    return _mm_addsub_ps(a, b);
#else
    return _mm_add_ps(a, FlipRe(b));
#endif
  }
  static V PairLo(V a, V b) { return _mm_movelh_ps(a, b); }
  static V PairHi(V a, V b) { return _mm_movehl_ps(b, a); }
  static V Blend(V a, V b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0)); }  // a's complex 0, b's complex 1
  static V SwapHalves(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)); }
  static V LoadC(const float* p0, const float* p1) {
    return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p0)),
                        reinterpret_cast<const __m64*>(p1));
  }
  static void StoreC(float* p0, float* p1, V v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p0), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(p1), v);
  }
};

#if HALVEX_SIMD_AVX
struct F32x4c {  // four complex floats in 256 bits
  using T = float;
  using V = __m256;
  static constexpr int C = 4;
  static V Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V Set1(float x) { return _mm256_set1_ps(x); }
  static V Bcast(const float* p) { return _mm256_broadcast_ss(p); }
  static V Set2(float a, float b) { return _mm256_set_m128(_mm_set1_ps(b), _mm_set1_ps(a)); }  // per group
  static V Swap(V v) { return _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V FlipRe(V v) { return _mm256_xor_ps(v, _mm256_castsi256_ps(_mm256_set1_epi64x(0x80000000ll))); }
  static V FlipIm(V v) { return _mm256_xor_ps(v, _mm256_castsi256_ps(_mm256_set1_epi64x(INT64_MIN))); }
  static V AddSub(V a, V b) { return _mm256_addsub_ps(a, b); }
  static V PairLo(V a, V b) { return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b))); }
  static V PairHi(V a, V b) { return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b))); }
  static V DupRe(V v) { return _mm256_moveldup_ps(v); }
  static V DupIm(V v) { return _mm256_movehdup_ps(v); }
  // Four rows of four complex values, s floats apart from p on, read as
  // their columns: the loads put the halves in place.
  static void LoadColumns(const float* p, int32_t s, V& c0, V& c1, V& c2, V& c3) {
    auto half = [p](int32_t lo, int32_t hi) __attribute__((always_inline)) {
      return _mm256_castps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + lo)), _mm_loadu_ps(p + hi), 1));
    };
    const __m256d a = half(0, 2 * s), b = half(s, 3 * s), c = half(4, 2 * s + 4), d = half(s + 4, 3 * s + 4);
    c0 = _mm256_castpd_ps(_mm256_unpacklo_pd(a, b));
    c1 = _mm256_castpd_ps(_mm256_unpackhi_pd(a, b));
    c2 = _mm256_castpd_ps(_mm256_unpacklo_pd(c, d));
    c3 = _mm256_castpd_ps(_mm256_unpackhi_pd(c, d));
  }
  // Rows of four complex values to columns and back.
  static void Transpose(V& r0, V& r1, V& r2, V& r3) {
    const __m256d t0 = _mm256_unpacklo_pd(_mm256_castps_pd(r0), _mm256_castps_pd(r1));
    const __m256d t1 = _mm256_unpackhi_pd(_mm256_castps_pd(r0), _mm256_castps_pd(r1));
    const __m256d t2 = _mm256_unpacklo_pd(_mm256_castps_pd(r2), _mm256_castps_pd(r3));
    const __m256d t3 = _mm256_unpackhi_pd(_mm256_castps_pd(r2), _mm256_castps_pd(r3));
    r0 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x20));
    r1 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x20));
    r2 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x31));
    r3 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x31));
  }
};

struct F64x2c {  // two complex doubles in 256 bits
  using T = double;
  using V = __m256d;
  static constexpr int C = 2;
  static V Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Set1(double x) { return _mm256_set1_pd(x); }
  static V Bcast(const double* p) { return _mm256_broadcast_sd(p); }
  static V Set2(double a, double b) { return _mm256_set_pd(b, b, a, a); }
  static V Swap(V v) { return _mm256_permute_pd(v, 0x5); }
  static V FlipRe(V v) { return _mm256_xor_pd(v, _mm256_set_pd(0.0, -0.0, 0.0, -0.0)); }
  static V FlipIm(V v) { return _mm256_xor_pd(v, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0)); }
  static V AddSub(V a, V b) { return _mm256_addsub_pd(a, b); }
  static V PairLo(V a, V b) { return _mm256_permute2f128_pd(a, b, 0x20); }
  static V PairHi(V a, V b) { return _mm256_permute2f128_pd(a, b, 0x31); }
  static V Blend(V a, V b) { return _mm256_blend_pd(a, b, 0xC); }
  static V SwapHalves(V v) { return _mm256_permute2f128_pd(v, v, 0x01); }
  static V LoadC(const double* p0, const double* p1) { return _mm256_set_m128d(_mm_loadu_pd(p1), _mm_loadu_pd(p0)); }
  static void StoreC(double* p0, double* p1, V v) {
    _mm_storeu_pd(p0, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(p1, _mm256_extractf128_pd(v, 1));
  }
};
#endif

template <class O>
inline typename O::V MulI(typename O::V v) {  // i v = (-im, re)
  return O::FlipRe(O::Swap(v));
}
template <class O>
inline typename O::V MulNegI(typename O::V v) {  // -i v = (im, -re)
  return O::FlipIm(O::Swap(v));
}
template <class O>
inline typename O::V CMul(typename O::V v, typename O::V wr, typename O::V wi) {
  return O::AddSub(O::Mul(v, wr), O::Mul(O::Swap(v), wi));  // (vr wr - vi wi, vi wr + vr wi)
}

// W1, W2, W3 of twiddled block t, each broadcast to every lane straight
// from the table (ComplexBlockTwiddles' arithmetic, lane by lane).
template <class O>
struct BlockTwiddles {
  typename O::V w1r, w1i, w2r, w2i, w3r, w3i;
  __attribute__((always_inline)) BlockTwiddles(const typename O::T* w, int32_t t) {
    if (t & 1) {
      w2r = O::Bcast(w + t + 1), w2i = O::Bcast(w + t + 2);
    } else {
      w2r = O::FlipRe(O::FlipIm(O::Bcast(w + t + 1))), w2i = O::Bcast(w + t);
    }
    w1r = O::Bcast(w + 2 * t + 2), w1i = O::Bcast(w + 2 * t + 3);
    const typename O::V two = O::Add(w2i, w2i);
    w3r = O::Sub(w1r, O::Mul(two, w1i));
    w3i = O::Sub(O::Mul(two, w1r), w1i);
  }
};

// One radix-4 butterfly down four vectors (spacing one vector), of block
// kind 0 (no twiddle), 1 (W2 = i, W1 = c(1 + i), W3 = c(-1 + i)) or 2.
template <class O, int kKind>
__attribute__((always_inline)) inline void ButterflyDown(typename O::V& a0, typename O::V& a1, typename O::V& a2,
                                                         typename O::V& a3, typename O::V c,
                                                         const BlockTwiddles<O>* tw) {
  using V = typename O::V;
  const V x0 = O::Add(a0, a1), x1 = O::Sub(a0, a1), x2 = O::Add(a2, a3), x3 = O::Sub(a2, a3);
  a0 = O::Add(x0, x2);
  const V d = O::Sub(x0, x2), ix3 = MulI<O>(x3);
  const V y = O::Add(x1, ix3), z = O::Sub(x1, ix3);
  if constexpr (kKind == 0) {
    a1 = y, a2 = d, a3 = z;
  } else if constexpr (kKind == 1) {
    a1 = O::Mul(c, O::Add(y, MulI<O>(y)));
    a2 = MulI<O>(d);
    a3 = O::Mul(c, O::Sub(MulI<O>(z), z));
  } else {
    a1 = CMul<O>(y, tw->w1r, tw->w1i);
    a2 = CMul<O>(d, tw->w2r, tw->w2i);
    a3 = CMul<O>(z, tw->w3r, tw->w3i);
  }
}

#if HALVEX_SIMD_AVX
// Four blocks of the first pass at once (blocks t .. t+3 of the twiddled
// ones, t odd) on the columns of c0 .. c3: each lane of a column holds one
// block's value, so the butterfly runs down the columns with per-lane
// twiddles taken straight from the table: W1 of the four blocks are four
// consecutive entries, W2 alternates an entry and i times it, W3 follows
// from both as in the scalar form.
__attribute__((always_inline)) inline void FirstPassColumns(__m256& c0, __m256& c1, __m256& c2, __m256& c3,
                                                            const float* w, int32_t t) {
  using O = F32x4c;
  using V = O::V;
  const V x0 = O::Add(c0, c1), x1 = O::Sub(c0, c1), x2 = O::Add(c2, c3), x3 = O::Sub(c2, c3);
  const V ix3 = MulI<O>(x3);
  c0 = O::Add(x0, x2);
  const V o2 = O::Sub(x0, x2), o1 = O::Add(x1, ix3), o3 = O::Sub(x1, ix3);
  // W1: entries t + 1 .. t + 4; W2: entry (t + 1) / 2 and i times it,
  // then the next entry and i times it; each lane pair holds one value's
  // real or imaginary part twice.
  const V w1 = O::Load(w + 2 * t + 2), w1r = O::DupRe(w1), w1i = O::DupIm(w1);
  const V e = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(w + t + 1));
  const V w2i = _mm256_permutevar_ps(e, _mm256_set_epi32(2, 2, 3, 3, 0, 0, 1, 1));
  const V w2r = _mm256_xor_ps(_mm256_permutevar_ps(e, _mm256_set_epi32(3, 3, 2, 2, 1, 1, 0, 0)),
                              _mm256_castsi256_ps(_mm256_set_epi32(INT32_MIN, INT32_MIN, 0, 0, INT32_MIN, INT32_MIN, 0, 0)));
  const V two = O::Add(w2i, w2i);
  const V w3r = O::Sub(w1r, O::Mul(two, w1i)), w3i = O::Sub(O::Mul(two, w1r), w1i);
  c1 = CMul<O>(o1, w1r, w1i);
  c2 = CMul<O>(o2, w2r, w2i);
  c3 = CMul<O>(o3, w3r, w3i);
}

// Past the first two passes the AVX form keeps every run of eight complex
// values (sixteen floats) apart: the eight real parts, then the eight
// imaginary parts, in lane order 0, 1, 4, 5 | 2, 3, 6, 7, so that a
// complex product or a turn by i needs no shuffle. Every pass but the last
// works on that form; the last one puts the values back together.
struct Split {
  __m256 re, im;
};

__attribute__((always_inline)) inline Split LoadSplit(const float* p) {
  return {_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8)};
}
__attribute__((always_inline)) inline void StoreSplit(float* p, Split v) {
  _mm256_storeu_ps(p, v.re);
  _mm256_storeu_ps(p + 8, v.im);
}
// Rows of values 0 .. 3 and 4 .. 7 into the split form.
__attribute__((always_inline)) inline void StoreRowsSplit(float* p, __m256 r0, __m256 r1) {
  _mm256_storeu_ps(p, _mm256_shuffle_ps(r0, r1, 0x88));
  _mm256_storeu_ps(p + 8, _mm256_shuffle_ps(r0, r1, 0xDD));
}
// The split form back into interleaved values 0 .. 7.
__attribute__((always_inline)) inline void StoreJoined(float* p, Split v) {
  _mm256_storeu_ps(p, _mm256_unpacklo_ps(v.re, v.im));
  _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(v.re, v.im));
}

// ButterflyDown on split values, the same scalar operations lane by lane.
template <int kKind>
__attribute__((always_inline)) inline void SplitButterfly(Split& a0, Split& a1, Split& a2, Split& a3, __m256 c,
                                                          const BlockTwiddles<F32x4c>* tw) {
  using O = F32x4c;
  using V = O::V;
  const V x0r = O::Add(a0.re, a1.re), x0i = O::Add(a0.im, a1.im);
  const V x1r = O::Sub(a0.re, a1.re), x1i = O::Sub(a0.im, a1.im);
  const V x2r = O::Add(a2.re, a3.re), x2i = O::Add(a2.im, a3.im);
  const V x3r = O::Sub(a2.re, a3.re), x3i = O::Sub(a2.im, a3.im);
  a0 = {O::Add(x0r, x2r), O::Add(x0i, x2i)};
  const V dr = O::Sub(x0r, x2r), di = O::Sub(x0i, x2i);
  const V yr = O::Sub(x1r, x3i), yi = O::Add(x1i, x3r);  // x1 + i x3
  const V zr = O::Add(x1r, x3i), zi = O::Sub(x1i, x3r);  // x1 - i x3
  const V sign = O::Set1(-0.0f);
  if constexpr (kKind == 0) {
    a1 = {yr, yi}, a2 = {dr, di}, a3 = {zr, zi};
  } else if constexpr (kKind == 1) {
    a1 = {O::Mul(c, O::Sub(yr, yi)), O::Mul(c, O::Add(yi, yr))};
    a2 = {_mm256_xor_ps(di, sign), dr};
    a3 = {O::Mul(c, O::Sub(_mm256_xor_ps(zi, sign), zr)), O::Mul(c, O::Sub(zr, zi))};
  } else {
    auto mul = [](V vr, V vi, V wr, V wi) __attribute__((always_inline)) {
      return Split{O::Sub(O::Mul(vr, wr), O::Mul(vi, wi)), O::Add(O::Mul(vi, wr), O::Mul(vr, wi))};
    };
    a1 = mul(yr, yi, tw->w1r, tw->w1i);
    a2 = mul(dr, di, tw->w2r, tw->w2i);
    a3 = mul(zr, zi, tw->w3r, tw->w3i);
  }
}

// One radix-4 pass of spacing l floats (a multiple of 32) over the split
// values of the blocks that start in [k0, k1) (k0, k1 multiples of the
// block size 4l); kJoin: the last pass, which stores them interleaved.
template <bool kJoin>
void SplitPass(float* a, const float* w, int32_t n, int32_t l, int32_t k0, int32_t k1) {
  using O = F32x4c;
  using V = O::V;
  const int32_t m = 4 * l;
  auto run = [a, l](int32_t k, auto kind, V c, const BlockTwiddles<O>* tw) __attribute__((always_inline)) {
    for (int32_t j = k; j < k + l; j += 16) {
      Split v0 = LoadSplit(a + j), v1 = LoadSplit(a + j + l), v2 = LoadSplit(a + j + 2 * l), v3 = LoadSplit(a + j + 3 * l);
      SplitButterfly<decltype(kind)::value>(v0, v1, v2, v3, c, tw);
      if constexpr (kJoin) {
        StoreJoined(a + j, v0), StoreJoined(a + j + l, v1), StoreJoined(a + j + 2 * l, v2), StoreJoined(a + j + 3 * l, v3);
      } else {
        StoreSplit(a + j, v0), StoreSplit(a + j + l, v1), StoreSplit(a + j + 2 * l, v2), StoreSplit(a + j + 3 * l, v3);
      }
    }
  };
  const V zero = O::Set1(0);
  int32_t k = k0;
  if (k == 0) run(0, std::integral_constant<int, 0>(), zero, nullptr), k += m;
  if (k == m && k < k1 && m < n) run(m, std::integral_constant<int, 1>(), O::Bcast(w + 2), nullptr), k += m;
  for (int32_t t = k / m - 1; k < k1; k += m, ++t) {
    const BlockTwiddles<O> tw(w, t);
    run(k, std::integral_constant<int, 2>(), zero, &tw);
  }
}

// The first two passes together on a run of sixteen complex values (four
// vectors, second-pass block b >= 1, whose first-pass blocks are 4b - 1 ..
// 4b + 2 of the twiddled ones): the rows are read as columns for the first
// pass, turned back into rows for the second, and stored once (kSplit: in
// the split form).
template <int kKind, bool kSplit>
__attribute__((always_inline)) inline void FirstTwoPasses(float* a, const float* w, int32_t b) {
  using O = F32x4c;
  using V = O::V;
  V r0, r1, r2, r3;
  O::LoadColumns(a, 8, r0, r1, r2, r3);
  FirstPassColumns(r0, r1, r2, r3, w, 4 * b - 1);
  O::Transpose(r0, r1, r2, r3);
  if constexpr (kKind == 1) {
    ButterflyDown<O, 1>(r0, r1, r2, r3, O::Bcast(w + 2), nullptr);
  } else {
    const BlockTwiddles<O> tw(w, b - 1);
    ButterflyDown<O, 2>(r0, r1, r2, r3, r0, &tw);
  }
  if constexpr (kSplit) {
    StoreRowsSplit(a, r0, r1);
    StoreRowsSplit(a + 16, r2, r3);
  } else {
    O::Store(a, r0), O::Store(a + 8, r1), O::Store(a + 16, r2), O::Store(a + 24, r3);
  }
}

// The first two passes on the runs of sixteen values in [k0, k1) (k0 and
// k1 multiples of 32 floats); the first run's first-pass blocks are the
// untwiddled ones.
template <bool kSplit, class FirstBlocks>
void FirstTwoPassesRuns(float* a, const float* w, int32_t k0, int32_t k1, FirstBlocks&& firstBlocks) {
  using O = F32x4c;
  using V = O::V;
  int32_t k = k0;
  if (k == 0) {
    firstBlocks();
    V r0 = O::Load(a), r1 = O::Load(a + 8), r2 = O::Load(a + 16), r3 = O::Load(a + 24);
    ButterflyDown<O, 0>(r0, r1, r2, r3, r0, nullptr);
    if constexpr (kSplit) {
      StoreRowsSplit(a, r0, r1);
      StoreRowsSplit(a + 16, r2, r3);
    } else {
      O::Store(a, r0), O::Store(a + 8, r1), O::Store(a + 16, r2), O::Store(a + 24, r3);
    }
    k = 32;
  }
  if (k == 32 && k < k1) FirstTwoPasses<1, kSplit>(a + 32, w, 1), k = 64;
  for (; k < k1; k += 32) FirstTwoPasses<2, kSplit>(a + k, w, k / 32);
}
#endif

// ---------------------------------------------------------------------------
// ComplexPasses: radix-4 passes over bit-reversed input. O carries the
// passes with four or more complex values per quarter block; O2 the first
// pass, whose blocks hold four complex values.

template <class O, class O2>
void ComplexPassesV(typename O::T* a, const typename O::T* w, int32_t n) {
  using T = typename O::T;
  using V = typename O::V;
  using V2 = typename O2::V;
  if (n <= 4) {  // one or two points: at most one radix-2 butterfly
    if (n == 4) {
      const T ar = a[0], ai = a[1], br = a[2], bi = a[3];
      a[0] = ar + br, a[1] = ai + bi, a[2] = ar - br, a[3] = ai - bi;
    }
    return;
  }

  // First pass, spacing 2: a block is four consecutive complex values.
  auto block = [a](int32_t k, int kind, T c, const T* tw) __attribute__((always_inline)) {
    const V2 g = O2::Load(a + k), h = O2::Load(a + k + 4);
    const V2 p = O2::PairLo(g, h), q = O2::PairHi(g, h);  // (a0, a2), (a1, a3)
    const V2 s = O2::Add(p, q), d = O2::Sub(p, q);        // (x0, x2), (x1, x3)
    const V2 u = O2::PairLo(s, d), v = O2::PairHi(s, d);  // (x0, x1), (x2, x3)
    const V2 v2 = O2::Blend(v, MulI<O2>(v));              // (x2, i x3)
    V2 r = O2::Add(u, v2), m = O2::Sub(u, v2);            // (x0 + x2, y), (x0 - x2, z)
    if (kind == 1) {
      const V2 cv = O2::Set1(c);
      r = O2::Blend(r, O2::Mul(cv, O2::Add(r, MulI<O2>(r))));
      const V2 im = MulI<O2>(m);
      m = O2::Blend(im, O2::Mul(cv, O2::Sub(im, m)));
    } else if (kind == 2) {
      r = O2::Blend(r, CMul<O2>(r, O2::Set1(tw[0]), O2::Set1(tw[1])));
      m = CMul<O2>(m, O2::Set2(tw[2], tw[4]), O2::Set2(tw[3], tw[5]));
    }
    O2::Store(a + k, r);
    O2::Store(a + k + 4, m);
  };
  auto firstPassBlocks = [&](int32_t k, int32_t end, int32_t t) __attribute__((always_inline)) {
    for (; k < end; k += 8, ++t) {
      T tw[6];
      halvex::dsp::ComplexBlockTwiddles(w, t, tw);
      block(k, 2, 0, tw);
    }
  };
  block(0, 0, 0, nullptr);
  if (8 < n) block(8, 1, w[2], nullptr);

  int32_t l = 8;
#if HALVEX_SIMD_AVX
  if constexpr (O::C == 4) {
    if (n >= 32) {
      auto first = [&] __attribute__((always_inline)) { firstPassBlocks(16, 32, 1); };
      if (n == 32) return FirstTwoPassesRuns<false>(a, w, 0, 32, first);
      // Depth first: every pass whose blocks fit a piece of kPiece floats
      // (that stays in the first-level cache) runs piece by piece, so the
      // data goes through the slower caches only for the passes above.
      constexpr int32_t kPiece = 8192;
      const int32_t piece = n < kPiece ? n : kPiece;
      for (int32_t k0 = 0; k0 < n; k0 += piece) {
        FirstTwoPassesRuns<true>(a, w, k0, k0 + piece, first);
        for (l = 32; 4 * l <= piece; l *= 4)
          4 * l == n ? SplitPass<true>(a, w, n, l, k0, k0 + piece) : SplitPass<false>(a, w, n, l, k0, k0 + piece);
      }
      for (; 2 * l < n; l *= 4) 4 * l == n ? SplitPass<true>(a, w, n, l, 0, n) : SplitPass<false>(a, w, n, l, 0, n);
      if (l < n) {
        for (int32_t j = 0; j < l; j += 16) {
          const Split x = LoadSplit(a + j), y = LoadSplit(a + j + l);
          StoreJoined(a + j, {O::Add(x.re, y.re), O::Add(x.im, y.im)});
          StoreJoined(a + j + l, {O::Sub(x.re, y.re), O::Sub(x.im, y.im)});
        }
      }
      return;
    }
  }
#endif
  if (l == 8) firstPassBlocks(16, n, 1);

  for (; 2 * l < n; l *= 4) {
    const int32_t m = 4 * l;
    auto run = [a, l](int32_t k, auto kind, V c, const BlockTwiddles<O>* tw) __attribute__((always_inline)) {
      for (int32_t j = k; j < k + l; j += 2 * O::C) {
        V a0 = O::Load(a + j), a1 = O::Load(a + j + l), a2 = O::Load(a + j + 2 * l), a3 = O::Load(a + j + 3 * l);
        ButterflyDown<O, decltype(kind)::value>(a0, a1, a2, a3, c, tw);
        O::Store(a + j, a0);
        O::Store(a + j + l, a1);
        O::Store(a + j + 2 * l, a2);
        O::Store(a + j + 3 * l, a3);
      }
    };
    const V zero = O::Set1(0);
    run(0, std::integral_constant<int, 0>(), zero, nullptr);
    if (m < n) run(m, std::integral_constant<int, 1>(), O::Bcast(w + 2), nullptr);
    int32_t t = 1;
    for (int32_t k = 2 * m; k <= n - m; k += m, ++t) {
      const BlockTwiddles<O> tw(w, t);
      run(k, std::integral_constant<int, 2>(), zero, &tw);
    }
  }
  if (l < n) {
    for (int32_t j = 0; j < l; j += 2 * O::C) {
      const V x = O::Load(a + j), y = O::Load(a + j + l);
      O::Store(a + j, O::Add(x, y));
      O::Store(a + j + l, O::Sub(x, y));
    }
  }
}

#if HALVEX_SIMD_AVX
// The real transform's wide form, for N >= 16. The stages run in the plain
// in-place order, a stage t butterfly pairing elements j and j + 2^(t-1):
// the same butterflies on the same values as the interleaved order of the
// Generic form, only stored elsewhere between stages. After stage 3 the
// groups of eight elements are held split: group g (elements 8g .. 8g+7,
// floats 16g .. 16g+15) keeps its real parts in its first eight floats and
// its imaginary parts in the next eight, lane l holding element
// 8g + kLane[l] with kLane = (0, 1, 4, 5, 2, 3, 6, 7), the order in which
// one in-lane shuffle splits two interleaved vectors (and one in-lane
// unpack joins them again). From stage 4 on every butterfly pairs whole
// vectors and its complex product works on split lanes, with no shuffle.

// Twiddle entries e0 + kLane[l] s of the real table as split lanes: the
// cosines (wr) and the negated sines (wi).
inline void RealTwiddleLanes(const float* tw, uint32_t e0, uint32_t s, __m256& wr, __m256& wi) {
  auto two = [tw](uint32_t a, uint32_t b) __attribute__((always_inline)) {
    const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(tw + 2 * a)));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(tw + 2 * b));
  };
  const __m256 x = _mm256_set_m128(two(e0 + 2 * s, e0 + 3 * s), two(e0, e0 + s));
  const __m256 y = _mm256_set_m128(two(e0 + 6 * s, e0 + 7 * s), two(e0 + 4 * s, e0 + 5 * s));
  wi = _mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0));
  wr = _mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1));
}

// (a, b) <- (a + W b, a - W b) on split lanes, W b in the Generic order:
// re = br wr - bi wi, im = bi wr + br wi.
inline void RealButterflyLanes(__m256& ar, __m256& ai, __m256& br, __m256& bi, __m256 wr, __m256 wi) {
  const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(br, wr), _mm256_mul_ps(bi, wi));
  const __m256 ti = _mm256_add_ps(_mm256_mul_ps(bi, wr), _mm256_mul_ps(br, wi));
  br = _mm256_sub_ps(ar, tr);
  bi = _mm256_sub_ps(ai, ti);
  ar = _mm256_add_ps(ar, tr);
  ai = _mm256_add_ps(ai, ti);
}

inline __m256 RealSignLanes(float l0, float l1, float l2, float l3, float l4, float l5, float l6, float l7) {
  return _mm256_set_ps(l7, l6, l5, l4, l3, l2, l1, l0);
}

// Stages 1 to 3 inside each group, interleaved: stages 1 and 2 inside each
// vector of four elements, stage 3 between a group's two vectors, then the
// split into lanes.
inline void RealStages123(float* data, const float* tw, uint32_t N) {
  const uint32_t q = N / 4;  // stage 3: W^k is entry k N/4, interleaved (W0, W1 | W2, W3)
  const __m256 w3 = _mm256_set_ps(tw[6 * q + 1], tw[6 * q], tw[4 * q + 1], tw[4 * q], tw[2 * q + 1], tw[2 * q], tw[1],
                                  tw[0]);
  const __m256 w3r = _mm256_movehdup_ps(w3), w3i = _mm256_moveldup_ps(w3);
  const float z = 0.0f, m = -0.0f;
  const __m256 second = RealSignLanes(z, z, m, m, z, z, m, m);  // the second value of each half
  const __m256 stage2 = RealSignLanes(z, z, z, m, m, m, m, z);
  // Four elements (e0, e1 | e2, e3) through stages 1 and 2: stage 1 gives
  // (p0, p1 | p2, p3) = (e1 + e0, e0 - e1 | e3 + e2, e2 - e3), stage 2
  // (p0 + p2, p1 + (-i p3) | p0 - p2, p1 - (-i p3)), -i (r, m) = (m, -r);
  // each difference is the sum with the negated value, which is exact.
  auto stages12 = [&](__m256 v) __attribute__((always_inline)) {
    v = _mm256_add_ps(_mm256_castpd_ps(_mm256_permute_pd(_mm256_castps_pd(v), 0x5)), _mm256_xor_ps(v, second));
    const __m256 a = _mm256_permute2f128_ps(v, v, 0x00), b = _mm256_permute2f128_ps(v, v, 0x11);
    return _mm256_add_ps(a, _mm256_xor_ps(_mm256_permute_ps(b, _MM_SHUFFLE(2, 3, 1, 0)), stage2));
  };
  for (uint32_t g = 0; g < N / 8; ++g) {
    float* p = data + 16 * g;
    const __m256 x = stages12(_mm256_loadu_ps(p)), y = stages12(_mm256_loadu_ps(p + 8));
    const __m256 t = _mm256_addsub_ps(_mm256_mul_ps(y, w3r), _mm256_mul_ps(_mm256_permute_ps(y, _MM_SHUFFLE(2, 3, 0, 1)), w3i));
    const __m256 lo = _mm256_add_ps(x, t), hi = _mm256_sub_ps(x, t);
    _mm256_storeu_ps(p, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm256_storeu_ps(p + 8, _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  }
}

// Stages t and t+1 (h = 2^(t-1) >= 8) together: stage t's butterflies at
// groups j, j + h/8 and j + h/4, j + 3h/8 of a block and stage t+1's
// across them touch the same four groups. Each run of twiddles is gathered
// once and serves that run in every block.
inline void RealSplitStagePair(float* data, const float* tw, uint32_t N, uint32_t h) {
  constexpr uint32_t kRun = 4;
  const uint32_t hg = h / 8, s1 = N / h, s2 = N / (2 * h);
  for (uint32_t j0 = 0; j0 < hg; j0 += kRun) {
    const uint32_t j1 = j0 + kRun < hg ? j0 + kRun : hg;
    __m256 w[kRun][6];
    for (uint32_t j = j0; j < j1; ++j) {
      RealTwiddleLanes(tw, 8 * j * s1, s1, w[j - j0][0], w[j - j0][1]);
      RealTwiddleLanes(tw, 8 * j * s2, s2, w[j - j0][2], w[j - j0][3]);
      RealTwiddleLanes(tw, (8 * j + h) * s2, s2, w[j - j0][4], w[j - j0][5]);
    }
    for (uint32_t base = 0; base < N / 8; base += 4 * hg) {
      for (uint32_t j = j0; j < j1; ++j) {
        const __m256* wj = w[j - j0];
        float* p0 = data + 16 * (base + j);
        float* p1 = p0 + 16 * hg;
        float* p2 = p1 + 16 * hg;
        float* p3 = p2 + 16 * hg;
        __m256 r0 = _mm256_loadu_ps(p0), i0 = _mm256_loadu_ps(p0 + 8);
        __m256 r1 = _mm256_loadu_ps(p1), i1 = _mm256_loadu_ps(p1 + 8);
        __m256 r2 = _mm256_loadu_ps(p2), i2 = _mm256_loadu_ps(p2 + 8);
        __m256 r3 = _mm256_loadu_ps(p3), i3 = _mm256_loadu_ps(p3 + 8);
        RealButterflyLanes(r0, i0, r1, i1, wj[0], wj[1]);
        RealButterflyLanes(r2, i2, r3, i3, wj[0], wj[1]);
        RealButterflyLanes(r0, i0, r2, i2, wj[2], wj[3]);
        RealButterflyLanes(r1, i1, r3, i3, wj[4], wj[5]);
        _mm256_storeu_ps(p0, r0), _mm256_storeu_ps(p0 + 8, i0);
        _mm256_storeu_ps(p1, r1), _mm256_storeu_ps(p1 + 8, i1);
        _mm256_storeu_ps(p2, r2), _mm256_storeu_ps(p2 + 8, i2);
        _mm256_storeu_ps(p3, r3), _mm256_storeu_ps(p3 + 8, i3);
      }
    }
  }
}

// The last stage: Z[k] interleaved again into the data (group g's floats
// are element k's for k = 8g .. 8g+7), Z[k + N/2] into the scratch array.
inline void RealSplitLastStage(float* data, float* scratch, const float* tw, uint32_t N) {
  const uint32_t half = N / 16;
  for (uint32_t g = 0; g < half; ++g) {
    float* p0 = data + 16 * g;
    const float* p1 = p0 + 16 * half;
    __m256 wr, wi;
    RealTwiddleLanes(tw, 16 * g, 2, wr, wi);
    __m256 r0 = _mm256_loadu_ps(p0), i0 = _mm256_loadu_ps(p0 + 8);
    __m256 r1 = _mm256_loadu_ps(p1), i1 = _mm256_loadu_ps(p1 + 8);
    RealButterflyLanes(r0, i0, r1, i1, wr, wi);
    _mm256_storeu_ps(p0, _mm256_unpacklo_ps(r0, i0));
    _mm256_storeu_ps(p0 + 8, _mm256_unpackhi_ps(r0, i0));
    _mm256_storeu_ps(scratch + 16 * g, _mm256_unpacklo_ps(r1, i1));
    _mm256_storeu_ps(scratch + 16 * g + 8, _mm256_unpackhi_ps(r1, i1));
  }
}

inline __m256 ReverseComplex(__m256 v) {
  return _mm256_castpd_ps(_mm256_permute_pd(_mm256_castps_pd(_mm256_permute2f128_ps(v, v, 0x01)), 0x5));
}

// 2 X[k] = (A + conj B) + (s - i c)(A - conj B) over four bins.
inline __m256 RealSplitBins(__m256 a, __m256 b, const float* t) {
  using O = F32x4c;
  using V = O::V;
  const V bc = O::FlipIm(b);
  const V s = O::Add(a, bc), d = O::Sub(a, bc);
  const V tt = O::Load(t);
  const V r = O::Add(O::Mul(d, O::DupRe(tt)), O::FlipIm(O::Mul(O::Swap(d), O::DupIm(tt))));
  return O::Add(s, r);
}

// The split for k = 1 .. while four bins and their mirrors fit below N/2;
// returns the first k left to do.
inline uint32_t RealSplit(float* data, const float* scratch, const float* tw, uint32_t N) {
  uint32_t k = 1;
  for (; k + 3 < N / 2; k += 4) {
    const __m256 lo = F32x4c::Load(data + 2 * k);                      // Z[k .. k+3]
    const __m256 up = F32x4c::Load(scratch + 2 * (N / 2 - k - 3));     // Z[N-k-3 .. N-k]
    F32x4c::Store(data + 2 * k, RealSplitBins(lo, ReverseComplex(up), tw + 2 * k));
    F32x4c::Store(data + 2 * (N - k - 3), RealSplitBins(up, ReverseComplex(lo), tw + 2 * (N - k - 3)));
  }
  return k;
}

// The last two stages together: Z[k] interleaved again into the data,
// Z[k + N/2] into the scratch array.
inline void RealSplitLastTwoStages(float* data, float* scratch, const float* tw, uint32_t N) {
  const uint32_t hg = N / 32;  // groups per quarter of the data
  for (uint32_t j = 0; j < hg; ++j) {
    __m256 w1r, w1i, w2r, w2i, w3r, w3i;
    RealTwiddleLanes(tw, 32 * j, 4, w1r, w1i);          // stage n-1: entries 4k
    RealTwiddleLanes(tw, 16 * j, 2, w2r, w2i);          // stage n: entries 2k
    RealTwiddleLanes(tw, 16 * j + N / 2, 2, w3r, w3i);  // and 2(k + N/4)
    float* p0 = data + 16 * j;
    float* p1 = p0 + 16 * hg;
    const float* p2 = p1 + 16 * hg;
    const float* p3 = p2 + 16 * hg;
    __m256 r0 = _mm256_loadu_ps(p0), i0 = _mm256_loadu_ps(p0 + 8);
    __m256 r1 = _mm256_loadu_ps(p1), i1 = _mm256_loadu_ps(p1 + 8);
    __m256 r2 = _mm256_loadu_ps(p2), i2 = _mm256_loadu_ps(p2 + 8);
    __m256 r3 = _mm256_loadu_ps(p3), i3 = _mm256_loadu_ps(p3 + 8);
    RealButterflyLanes(r0, i0, r1, i1, w1r, w1i);
    RealButterflyLanes(r2, i2, r3, i3, w1r, w1i);
    RealButterflyLanes(r0, i0, r2, i2, w2r, w2i);
    RealButterflyLanes(r1, i1, r3, i3, w3r, w3i);
    float* s0 = scratch + 16 * j;
    float* s1 = s0 + 16 * hg;
    _mm256_storeu_ps(p0, _mm256_unpacklo_ps(r0, i0)), _mm256_storeu_ps(p0 + 8, _mm256_unpackhi_ps(r0, i0));
    _mm256_storeu_ps(p1, _mm256_unpacklo_ps(r1, i1)), _mm256_storeu_ps(p1 + 8, _mm256_unpackhi_ps(r1, i1));
    _mm256_storeu_ps(s0, _mm256_unpacklo_ps(r2, i2)), _mm256_storeu_ps(s0 + 8, _mm256_unpackhi_ps(r2, i2));
    _mm256_storeu_ps(s1, _mm256_unpacklo_ps(r3, i3)), _mm256_storeu_ps(s1 + 8, _mm256_unpackhi_ps(r3, i3));
  }
}

// Stages 1 .. log2 N: 1 to 3 inside the groups, then two at a time, the
// last one or two writing the interleaved Z[k] and Z[k + N/2].
inline void RealTransformWide(float* data, float* scratch, const float* tw, uint32_t N) {
  uint32_t logN = 0;
  while ((1u << logN) < N) ++logN;
  RealStages123(data, tw, N);
  const uint32_t last = (logN - 4) % 2 ? logN - 1 : logN;  // first stage of the last sweep
  for (uint32_t t = 4; t < last; t += 2) RealSplitStagePair(data, tw, N, 1u << (t - 1));
  if (last == logN)
    RealSplitLastStage(data, scratch, tw, N);
  else
    RealSplitLastTwoStages(data, scratch, tw, N);
}
#endif

// ---------------------------------------------------------------------------
// RealTransform: interleaved radix-2 stages, then the split. Element e of
// the data is the complex value at floats 2e, 2e+1.

template <class O, class O2>
void RealTransformV(typename O::T* data, typename O::T* scratch, const typename O::T* tw, uint32_t N) {
  using T = typename O::T;
  using V = typename O::V;
  using V2 = typename O2::V;
  uint32_t logN = 0;
  while ((1u << logN) < N) ++logN;
  bool wide = false;  // stages and last stage done by the split-lane form
  uint32_t k0 = 1;
#if HALVEX_SIMD_AVX
  if constexpr (O::C == 4 && sizeof(T) == 4) {
    if (N >= 16) {
      RealTransformWide(data, scratch, tw, N);
      k0 = RealSplit(data, scratch, tw, N);
      wide = true;
    }
  }
#endif
  // Stage 1: (p0, p1, p2, p3) -> (p0 + p1, p2 + p3, p0 - p1, p2 - p3).
  for (uint32_t e = 0; !wide && e < N; e += 4) {
    const V2 g = O2::Load(data + 2 * e), h = O2::Load(data + 2 * e + 4);
    const V2 p = O2::PairLo(g, h), q = O2::PairHi(g, h);
    O2::Store(data + 2 * e, O2::Add(p, q));
    O2::Store(data + 2 * e + 4, O2::Sub(p, q));
  }
  // Stage 2: W = 1 and W = -i.
  for (uint32_t e = 0; !wide && e < N; e += 8) {
    for (uint32_t k = 0; k < 2; ++k) {
      T* lo = data + 2 * (e + 2 * k);
      T* hi = data + 2 * (e + 4 + 2 * k);
      const V2 g = O2::Load(lo), h = O2::Load(hi);
      const V2 p = O2::PairLo(g, h);
      V2 q = O2::PairHi(g, h);
      if (k == 1) q = MulNegI<O2>(q);
      O2::Store(lo, O2::Add(p, q));
      O2::Store(hi, O2::Sub(p, q));
    }
  }
  constexpr uint32_t kPerStep = O::C / 2;  // k values per vector step
  // Twiddles of entries e and e + step (the next k), cosine and sine lanes.
  auto twiddle = [tw](uint32_t e, uint32_t step, V& wr, V& wi) __attribute__((always_inline)) {
    if constexpr (kPerStep == 1) {
      wr = O::Set1(tw[2 * e + 1]), wi = O::Set1(tw[2 * e]);
    } else {
      wr = O::Set2(tw[2 * e + 1], tw[2 * (e + step) + 1]), wi = O::Set2(tw[2 * e], tw[2 * (e + step)]);
    }
  };
  // One butterfly pair of a stage: (P + W Q) to lo's place, (P - W Q) to hi's.
  auto butterfly = [](V& lo, V& hi, V wr, V wi) __attribute__((always_inline)) {
    const V p = O::PairLo(lo, hi), q = CMul<O>(O::PairHi(lo, hi), wr, wi);
    lo = O::Add(p, q);
    hi = O::Sub(p, q);
  };
  constexpr uint32_t kRun = 8;  // vector steps of k per run of twiddles
  uint32_t t = wide ? logN : 3;
  // Two stages per sweep: stage t's butterflies at base and base + 4h and
  // stage t+1's at k and k + h touch the same eight elements.
  for (; t + 1 < logN; t += 2) {
    const uint32_t h = 1u << (t - 1), s1 = N / h, s2 = N / (2 * h);
    // The twiddles depend on k alone: they are made for a run of k values
    // at a time and serve that run in every base. Within a base the run
    // walks contiguous memory, so no stride of a power of two piles the
    // lines of many bases into a few cache sets.
    for (uint32_t k0 = 0; k0 < h; k0 += kRun * kPerStep) {
      const uint32_t k1 = k0 + kRun * kPerStep < h ? k0 + kRun * kPerStep : h;
      V w[kRun][6];
      for (uint32_t k = k0, i = 0; k < k1; k += kPerStep, ++i) {
        twiddle(k * s1, s1, w[i][0], w[i][1]);
        twiddle(k * s2, s2, w[i][2], w[i][3]);
        twiddle((k + h) * s2, s2, w[i][4], w[i][5]);
      }
      for (uint32_t base = 0; base < N; base += 8 * h) {
        for (uint32_t k = k0, i = 0; k < k1; k += kPerStep, ++i) {
          T* g = data + 2 * (base + 2 * k);
          V g0 = O::Load(g), g1 = O::Load(g + 4 * h), g2 = O::Load(g + 8 * h), g3 = O::Load(g + 12 * h);
          butterfly(g0, g1, w[i][0], w[i][1]);
          butterfly(g2, g3, w[i][0], w[i][1]);
          butterfly(g0, g2, w[i][2], w[i][3]);
          butterfly(g1, g3, w[i][4], w[i][5]);
          O::Store(g, g0);
          O::Store(g + 4 * h, g1);
          O::Store(g + 8 * h, g2);
          O::Store(g + 12 * h, g3);
        }
      }
    }
  }
  for (; t < logN; ++t) {
    const uint32_t h = 1u << (t - 1), stride = N / h;
    for (uint32_t k0 = 0; k0 < h; k0 += kRun * kPerStep) {
      const uint32_t k1 = k0 + kRun * kPerStep < h ? k0 + kRun * kPerStep : h;
      V w[kRun][2];
      for (uint32_t k = k0, i = 0; k < k1; k += kPerStep, ++i) twiddle(k * stride, stride, w[i][0], w[i][1]);
      for (uint32_t base = 0; base < N; base += 4 * h) {
        for (uint32_t k = k0, i = 0; k < k1; k += kPerStep, ++i) {
          T* lo = data + 2 * (base + 2 * k);
          T* hi = data + 2 * (base + 2 * h + 2 * k);
          V g = O::Load(lo), hh = O::Load(hi);
          butterfly(g, hh, w[i][0], w[i][1]);
          O::Store(lo, g);
          O::Store(hi, hh);
        }
      }
    }
  }
  // Last stage: Z[k] to the data, Z[k + N/2] to the scratch array.
  for (uint32_t k = 0; !wide && k < N / 2; k += 2) {
    const V2 g1 = O2::Load(data + 4 * k), g2 = O2::Load(data + 4 * k + 4);
    const V2 p = O2::PairLo(g1, g2);
    const V2 q = CMul<O2>(O2::PairHi(g1, g2), O2::Set2(tw[4 * k + 1], tw[4 * k + 5]), O2::Set2(tw[4 * k], tw[4 * k + 4]));
    O2::Store(data + 2 * k, O2::Add(p, q));
    O2::Store(scratch + 2 * k, O2::Sub(p, q));
  }
  // Split: bins k and N - k together.
  for (uint32_t k = k0; k < N / 2; ++k) {
    T* a = data + 2 * k;
    T* b = data + 2 * (N - k);
    const V2 x = O2::LoadC(a, scratch + 2 * (N / 2 - k));
    const V2 y = O2::FlipIm(O2::SwapHalves(x));
    const V2 s = O2::Add(x, y), d = O2::Sub(x, y);
    const V2 sv = O2::Set2(tw[2 * k], tw[2 * (N - k)]), cv = O2::Set2(tw[2 * k + 1], tw[2 * (N - k) + 1]);
    const V2 r = O2::Add(O2::Mul(d, sv), O2::FlipIm(O2::Mul(O2::Swap(d), cv)));
    O2::StoreC(a, b, O2::Add(s, r));
  }
  data[0] = data[0] + data[1];
  data[1] = 0;
  data[N] = 2 * scratch[0];
  data[N + 1] = -(2 * scratch[1]);
}

// ---------------------------------------------------------------------------
// Loads: W values converted and windowed per step, scattered in pairs.

// One float pair moved as its bits (through a vector register: an x87 move
// could alter a NaN's).
inline void CopyPairF32(float* to, const float* from) {
  _mm_storel_pi(reinterpret_cast<__m64*>(to), _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(from)));
}

struct F32W4 {
  using T = float;
  using V = __m128;
  static constexpr uint32_t W = 4;
  static V LoadW(const float* w) { return _mm_loadu_ps(w); }
  static V LoadWDup(const float* w) {  // two per-complex window values, each twice
    const V x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(w)));
    return _mm_unpacklo_ps(x, x);
  }
  static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
  static void CopyPair(float* to, const float* from) { CopyPairF32(to, from); }
  static void StorePairs(float* work, const uint32_t* idx, V v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(work + idx[0]), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(work + idx[1]), v);
  }
  // kShift16: the 16-bit sample in the upper half of a 32-bit integer.
  // kScalar: one sample converted at a time (the SSE level's integer loads).
  template <bool kShift16, bool kScalar>
  static V Conv(const int16_t* p) {
    if constexpr (kScalar) {
      return _mm_set_ps(static_cast<float>(p[3]), static_cast<float>(p[2]), static_cast<float>(p[1]),
                        static_cast<float>(p[0]));
    } else {
      static_assert(kShift16, "the vector 16-bit form takes the sample times 65536");
      const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), x));
    }
  }
  template <bool, bool kScalar>
  static V Conv(const int32_t* p) {
    if constexpr (kScalar)
      return _mm_set_ps(static_cast<float>(p[3]), static_cast<float>(p[2]), static_cast<float>(p[1]),
                        static_cast<float>(p[0]));
    else
      return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  template <bool, bool>
  static V Conv(const float* p) { return _mm_loadu_ps(p); }
  template <bool, bool>
  static V Conv(const double* p) {  // each sample rounded to float first
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(p)), _mm_cvtpd_ps(_mm_loadu_pd(p + 2)));
  }
};

#if HALVEX_SIMD_AVX
struct F32W8 {
  using T = float;
  using V = __m256;
  static constexpr uint32_t W = 8;
  static V LoadW(const float* w) { return _mm256_loadu_ps(w); }
  static V LoadWDup(const float* w) {
    const __m128 x = _mm_loadu_ps(w);
    return _mm256_set_m128(_mm_unpackhi_ps(x, x), _mm_unpacklo_ps(x, x));
  }
  static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static void CopyPair(float* to, const float* from) { CopyPairF32(to, from); }
  static void StorePairs(float* work, const uint32_t* idx, V v) {
    const __m128 lo = _mm256_castps256_ps128(v), hi = _mm256_extractf128_ps(v, 1);
    _mm_storel_pi(reinterpret_cast<__m64*>(work + idx[0]), lo);
    _mm_storeh_pi(reinterpret_cast<__m64*>(work + idx[1]), lo);
    _mm_storel_pi(reinterpret_cast<__m64*>(work + idx[2]), hi);
    _mm_storeh_pi(reinterpret_cast<__m64*>(work + idx[3]), hi);
  }
  template <bool, bool>
  static V Conv(const int16_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i z = _mm_setzero_si128();
    return _mm256_cvtepi32_ps(_mm256_set_m128i(_mm_unpackhi_epi16(z, x), _mm_unpacklo_epi16(z, x)));
  }
  template <bool, bool>
  static V Conv(const int32_t* p) {
    return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  template <bool, bool>
  static V Conv(const float* p) { return _mm256_loadu_ps(p); }
  template <bool, bool>
  static V Conv(const double* p) {
    return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(p + 4)), _mm256_cvtpd_ps(_mm256_loadu_pd(p)));
  }
};

struct F64W4 {
  using T = double;
  using V = __m256d;
  static constexpr uint32_t W = 4;
  static V LoadW(const double* w) { return _mm256_loadu_pd(w); }
  static V LoadWDup(const double* w) { return _mm256_set_pd(w[1], w[1], w[0], w[0]); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static void CopyPair(double* to, const double* from) { _mm_storeu_pd(to, _mm_loadu_pd(from)); }
  static void StorePairs(double* work, const uint32_t* idx, V v) {
    _mm_storeu_pd(work + idx[0], _mm256_castpd256_pd128(v));
    _mm_storeu_pd(work + idx[1], _mm256_extractf128_pd(v, 1));
  }
  template <bool, bool>
  static V Conv(const int16_t* p) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm256_cvtepi32_pd(_mm_unpacklo_epi16(_mm_setzero_si128(), x));
  }
  template <bool, bool>
  static V Conv(const int32_t* p) { return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
  template <bool, bool>
  static V Conv(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  template <bool, bool>
  static V Conv(const double* p) { return _mm256_loadu_pd(p); }
};
#endif

struct F64W2 {
  using T = double;
  using V = __m128d;
  static constexpr uint32_t W = 2;
  static V LoadW(const double* w) { return _mm_loadu_pd(w); }
  static V LoadWDup(const double* w) { return _mm_set1_pd(w[0]); }
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  static void Store(double* p, V v) { _mm_storeu_pd(p, v); }
  static void CopyPair(double* to, const double* from) { _mm_storeu_pd(to, _mm_loadu_pd(from)); }
  static void StorePairs(double* work, const uint32_t* idx, V v) { _mm_storeu_pd(work + idx[0], v); }
  template <bool, bool>
  static V Conv(const int16_t* p) {
    int32_t two;
    __builtin_memcpy(&two, p, sizeof two);
    return _mm_cvtepi32_pd(_mm_unpacklo_epi16(_mm_setzero_si128(), _mm_cvtsi32_si128(two)));
  }
  template <bool, bool>
  static V Conv(const int32_t* p) { return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
  template <bool, bool>
  static V Conv(const float* p) {
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))));
  }
  template <bool, bool>
  static V Conv(const double* p) { return _mm_loadu_pd(p); }
};

// Windowed pairs scattered through the index table: pair q (of P) is
// frame values 2q, 2q+1 times the window values from window(q), stored at
// work[index[q]]. Consecutive pairs land a power of two apart in the work
// buffer, so every order below visits them so that whole lines of the work
// buffer fill before it moves on. Every pair is computed and stored exactly
// once, so the order changes no result.
//
// Frames of up to 4096 pairs, where this measured faster than the tiles: groups of
// eight consecutive pairs, with G groups group a * G/8 + b for
// b = 0 .. G/8-1, a = 0 .. 7, each stored as it is computed.
//
// Larger frames: there the lines of frame, window, index table and work
// buffer that one such step needs all fall into the same few cache sets
// (every stride is a power of two) and evict each other before a work line
// is full. They go in tiles of 8 rows P/8 pairs apart, 16 pairs per row:
// the rows are windowed into a small buffer, reading whole lines of frame
// and window, and the buffer is then stored column by column; for the
// bit-reversed table a column's 8 pairs fill one line of the work buffer
// at once.
template <class VW, bool kShift16, bool kScalar, bool kDupWindow, class In>
void ScatterPairs(typename VW::T* work, const uint32_t* index, uint32_t pairs, const In* frame,
                  const typename VW::T* window) {
  using T = typename VW::T;
  constexpr uint32_t kPerVector = VW::W / 2, kRows = 8, kCols = 16, kLargest = 4096;
  auto windowed = [&](uint32_t q) __attribute__((always_inline)) {
    return VW::Mul(VW::template Conv<kShift16, kScalar>(frame + 2 * q),
                   kDupWindow ? VW::LoadWDup(window + q) : VW::LoadW(window + 2 * q));
  };
  auto group = [&](uint32_t q0) __attribute__((always_inline)) {
    for (uint32_t q = q0; q < q0 + 8; q += kPerVector) VW::StorePairs(work, index + q, windowed(q));
  };
  if (pairs % 64) {
    for (uint32_t q = 0; q < pairs; q += kPerVector) VW::StorePairs(work, index + q, windowed(q));
  } else if (pairs <= kLargest) {
    const uint32_t step = pairs / 64;
    for (uint32_t b = 0; b < step; ++b)
      for (uint32_t a = 0; a < 8; ++a) group(8 * (a * step + b));
  } else {
    const uint32_t rowStep = pairs / kRows;
    T tile[kRows * kCols * 2];
    for (uint32_t col0 = 0; col0 < rowStep; col0 += kCols) {
      for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t c = 0; c < kCols; c += kPerVector)
          VW::Store(tile + 2 * (r * kCols + c), windowed(r * rowStep + col0 + c));
      for (uint32_t c = 0; c < kCols; ++c) {
        const uint32_t* ix = index + col0 + c;
        for (uint32_t r = 0; r < kRows; ++r) VW::CopyPair(work + ix[r * rowStep], tile + 2 * (r * kCols + c));
      }
    }
  }
}

#if HALVEX_SIMD_AVX
// Frames of L = 2^k pairs (complex samples, or pairs of real samples),
// 32 <= L <= 4096 (real frames: 8192), four columns at a time. With the bit-reversed table the
// engine requires, the pairs b, b + L/8, ..., b + 7L/8 (b < L/8) land side
// by side in one run of eight pairs from index[b] on (row r of the eight at
// place rev3(r)): the eight rows' windowed vectors of pairs b .. b+3 are
// turned into four such columns and each column is stored as two whole
// vectors, so each line of the work buffer fills at once. Larger frames
// keep the tiles of ScatterPairs, which measured faster there.
// kDupWindow: one window value per pair (complex frames), else one per
// value (real frames).
template <bool kShift16, bool kDupWindow, class In>
void ScatterColumns(float* work, const uint32_t* index, uint32_t L, const In* frame, const float* window) {
  using O = F32x4c;
  using V = O::V;
  const uint32_t rowStep = L / 8;
  constexpr uint32_t kRow[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // the row whose sample goes p places into a column
  const __m256i dup = _mm256_set_epi32(3, 3, 2, 2, 1, 1, 0, 0);
  auto windowed = [&](uint32_t q) __attribute__((always_inline)) {
    V w;
    if constexpr (kDupWindow)
      w = _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(window + q)), dup);
    else
      w = _mm256_loadu_ps(window + 2 * q);
    return _mm256_mul_ps(F32W8::Conv<kShift16, false>(frame + 2 * q), w);
  };
  for (uint32_t b = 0; b < rowStep; b += 4) {
    for (uint32_t h = 0; h < 8; h += 4) {
      V r0 = windowed(kRow[h] * rowStep + b), r1 = windowed(kRow[h + 1] * rowStep + b);
      V r2 = windowed(kRow[h + 2] * rowStep + b), r3 = windowed(kRow[h + 3] * rowStep + b);
      O::Transpose(r0, r1, r2, r3);
      O::Store(work + index[b] + 2 * h, r0);
      O::Store(work + index[b + 1] + 2 * h, r1);
      O::Store(work + index[b + 2] + 2 * h, r2);
      O::Store(work + index[b + 3] + 2 * h, r3);
    }
  }
}
#endif

template <class VW, bool kShift16, bool kScalar, class Plan, class In>
void LoadRealV(Plan* plan, const In* frame, const typename VW::T* window) {
#if HALVEX_SIMD_AVX
  if constexpr (std::is_same_v<VW, F32W8>) {
    const uint32_t L = plan->FrameLength / 2;  // pairs; the columns measured faster up to 8192 here
    if (L >= 32 && L <= 8192 && (L & (L - 1)) == 0)
      return ScatterColumns<kShift16, false>(plan->Work, plan->RealIndex, L, frame, window);
  }
#endif
  ScatterPairs<VW, kShift16, kScalar, false>(plan->Work, plan->RealIndex, plan->FrameLength / 2, frame, window);
}


template <class VW, bool kShift16, bool kScalar, class Plan, class In>
void LoadComplexV(Plan* plan, const In* frame, const typename VW::T* window) {
#if HALVEX_SIMD_AVX
  if constexpr (std::is_same_v<VW, F32W8>) {
    const uint32_t L = plan->FrameLength;
    if (L >= 32 && L <= 4096 && (L & (L - 1)) == 0)
      return ScatterColumns<kShift16, true>(plan->Work, plan->ComplexIndex, L, frame, window);
  }
#endif
  ScatterPairs<VW, kShift16, kScalar, true>(plan->Work, plan->ComplexIndex, plan->FrameLength, frame, window);
}

// ---------------------------------------------------------------------------
// Output kernels, four bins per step in 128-bit lanes.

inline __m128 Power4(const float* b) {
  __m128 x = _mm_loadu_ps(b), y = _mm_loadu_ps(b + 4);
  x = _mm_mul_ps(x, x), y = _mm_mul_ps(y, y);
#if HALVEX_SIMD_SSE3
  return _mm_hadd_ps(x, y);
#else
  return _mm_add_ps(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
#endif
}

inline __m128 Power4(const double* b) {  // in double, rounded once to float
#if HALVEX_SIMD_AVX
  __m256d x = _mm256_loadu_pd(b), y = _mm256_loadu_pd(b + 4);
  x = _mm256_mul_pd(x, x), y = _mm256_mul_pd(y, y);
  const __m128 p = _mm256_cvtpd_ps(_mm256_hadd_pd(x, y));  // (p0, p2, p1, p3)
  return _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 1, 2, 0));
#else
  __m128d q[4];
  for (int i = 0; i < 4; ++i) {
    const __m128d v = _mm_loadu_pd(b + 2 * i);
    q[i] = _mm_mul_pd(v, v);
  }
#if HALVEX_SIMD_SSE3
  const __m128d p01 = _mm_hadd_pd(q[0], q[1]), p23 = _mm_hadd_pd(q[2], q[3]);
#else
  const __m128d p01 = _mm_add_pd(_mm_unpacklo_pd(q[0], q[1]), _mm_unpackhi_pd(q[0], q[1]));
  const __m128d p23 = _mm_add_pd(_mm_unpacklo_pd(q[2], q[3]), _mm_unpackhi_pd(q[2], q[3]));
#endif
  return _mm_movelh_ps(_mm_cvtpd_ps(p01), _mm_cvtpd_ps(p23));
#endif
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

inline __m128 Level4(__m128 p) {
  const __m128 minPower = _mm_set1_ps(halvex::dsp::MinPower);
  p = Select(_mm_cmpge_ps(p, minPower), p, minPower);  // NaN fails the test too
  const __m128i b = _mm_castps_si128(p);
  const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(b, 23), _mm_set1_epi32(127)));
  int32_t j[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(j), _mm_and_si128(_mm_srli_epi32(b, 14), _mm_set1_epi32(511)));
  const float* t = halvex::dsp::Log2TableF32;
  const __m128 frac = _mm_set_ps(t[j[3]], t[j[2]], t[j[1]], t[j[0]]);
  return _mm_mul_ps(_mm_add_ps(e, frac), _mm_set1_ps(halvex::dsp::LevelFactor));
}

inline __m128 Floored(__m128 level, __m128 floor) { return Select(_mm_cmpge_ps(level, floor), level, floor); }

template <class T>
void LevelsToF32V(float* out, const T* bins, uint32_t count, float floor) {
  const __m128 f = _mm_set1_ps(floor);
  for (uint32_t k = 0; k + 4 <= count; k += 4) _mm_storeu_ps(out + k, Floored(Level4(Power4(bins + 2 * k)), f));
}

// Floor in float, round to nearest (ties to even), then saturate or keep
// the low 16 bits.
template <bool kSaturate, class T>
void LevelsToI16V(int16_t* out, const T* bins, uint32_t count, float floor) {
  const __m128 f = _mm_set1_ps(floor);
  for (uint32_t k = 0; k + 4 <= count; k += 4) {
    __m128i v = _mm_cvtps_epi32(Floored(Level4(Power4(bins + 2 * k)), f));
    if constexpr (!kSaturate) v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(v, v));
  }
}

inline float PowerOf1(const float* b) { return b[0] * b[0] + b[1] * b[1]; }
inline float PowerOf1(const double* b) { return static_cast<float>(b[0] * b[0] + b[1] * b[1]); }

template <class T>
void PowerToF32V(float* out, const T* bins, uint32_t count) {
  uint32_t k = 0;
  for (; k + 4 <= count; k += 4) _mm_storeu_ps(out + k, Power4(bins + 2 * k));
  for (; k < count; ++k) out[k] = PowerOf1(bins + 2 * k);
}

inline void CopyBinsV(float* out, const double* bins, uint32_t count) {
  uint32_t i = 0;
  const uint32_t n = 2 * count;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(out + i, _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(bins + i)), _mm_cvtpd_ps(_mm_loadu_pd(bins + i + 2))));
  for (; i < n; ++i) out[i] = static_cast<float>(bins[i]);
}
