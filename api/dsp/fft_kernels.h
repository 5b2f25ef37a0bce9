// Every processor form of the two spectrum engines' kernels, named
// <Kernel>_<Level>; private to the engines and their tests. Forms that
// several levels share are listed once, under the lowest level using them.
#pragma once
#include "fft.h"

namespace halvex::dsp {

#define HALVEX_FFT_OUTPUT_FORMS(T, L)                                            \
  void LevelsToI16_##L(int16_t* out, const T* bins, uint32_t count, float floor); \
  void PowerToF32_##L(float* out, const T* bins, uint32_t count);                 \
  void LevelsToF32_##L(float* out, const T* bins, uint32_t count, float floor);
#define HALVEX_FFT_TRANSFORM_FORMS(T, L)                                  \
  void ComplexPasses_##L(T* data, const T* twiddles, int32_t length);     \
  void RealTransform_##L(T* data, T* scratch, const T* twiddles, uint32_t points);
#define HALVEX_FFT_INT_LOAD_FORMS(P, L)                     \
  void LoadRealI16_##L(P* plan, const int16_t* frame);      \
  void LoadComplexI16_##L(P* plan, const int16_t* frame);   \
  void LoadRealI32_##L(P* plan, const int32_t* frame);      \
  void LoadComplexI32_##L(P* plan, const int32_t* frame);
#define HALVEX_FFT_FLOAT_LOAD_FORMS(P, L)                   \
  void LoadRealF32_##L(P* plan, const float* frame);        \
  void LoadComplexF32_##L(P* plan, const float* frame);     \
  void LoadRealF64_##L(P* plan, const double* frame);       \
  void LoadComplexF64_##L(P* plan, const double* frame);

namespace fft32 {
HALVEX_FFT_OUTPUT_FORMS(float, Generic)
HALVEX_FFT_OUTPUT_FORMS(float, SSE2)  // also the SSE level's
HALVEX_FFT_OUTPUT_FORMS(float, SSE3)
HALVEX_FFT_OUTPUT_FORMS(float, AVX)
HALVEX_FFT_TRANSFORM_FORMS(float, Generic)
HALVEX_FFT_TRANSFORM_FORMS(float, SSE2)  // also the SSE level's
HALVEX_FFT_TRANSFORM_FORMS(float, SSE3)
HALVEX_FFT_TRANSFORM_FORMS(float, AVX)
HALVEX_FFT_INT_LOAD_FORMS(FFTPlanF32, Generic)
HALVEX_FFT_INT_LOAD_FORMS(FFTPlanF32, SSE)   // one sample converted at a time
HALVEX_FFT_INT_LOAD_FORMS(FFTPlanF32, SSE2)  // shared by SSE2 and SSE3
HALVEX_FFT_INT_LOAD_FORMS(FFTPlanF32, AVX)
HALVEX_FFT_FLOAT_LOAD_FORMS(FFTPlanF32, Generic)
HALVEX_FFT_FLOAT_LOAD_FORMS(FFTPlanF32, SSE)  // shared by SSE, SSE2 and SSE3
HALVEX_FFT_FLOAT_LOAD_FORMS(FFTPlanF32, AVX)
}  // namespace fft32

namespace fft64 {
HALVEX_FFT_OUTPUT_FORMS(double, Generic)
HALVEX_FFT_OUTPUT_FORMS(double, SSE2)
HALVEX_FFT_OUTPUT_FORMS(double, SSE3)
HALVEX_FFT_OUTPUT_FORMS(double, AVX)
HALVEX_FFT_TRANSFORM_FORMS(double, Generic)  // also SSE2's and SSE3's
HALVEX_FFT_TRANSFORM_FORMS(double, AVX)
HALVEX_FFT_INT_LOAD_FORMS(FFTPlanF64, Generic)
HALVEX_FFT_INT_LOAD_FORMS(FFTPlanF64, SSE2)  // shared by SSE2 and SSE3
HALVEX_FFT_INT_LOAD_FORMS(FFTPlanF64, AVX)
HALVEX_FFT_FLOAT_LOAD_FORMS(FFTPlanF64, Generic)
HALVEX_FFT_FLOAT_LOAD_FORMS(FFTPlanF64, SSE2)
HALVEX_FFT_FLOAT_LOAD_FORMS(FFTPlanF64, AVX)
void CopyBinsToF32_Generic(float* out, const double* bins, uint32_t count);
void CopyBinsToF32_SSE2(float* out, const double* bins, uint32_t count);
void CopyBinsToF32_AVX(float* out, const double* bins, uint32_t count);
}  // namespace fft64

// W1, W2, W3 of twiddled radix-4 block t (t >= 1) of ComplexPasses from
// the bit-reversed table, as {W1r, W1i, W2r, W2i, W3r, W3i}: an odd block
// reads W2 and W1 from the table, an even one takes W2 = i x the previous
// W2; W3 = W1^3 by the same arithmetic in every form.
template <class T>
inline void ComplexBlockTwiddles(const T* w, int32_t t, T out[6]) {
  if (t & 1) {
    const int32_t k1 = t + 1;
    out[2] = w[k1], out[3] = w[k1 + 1];
    out[0] = w[2 * k1], out[1] = w[2 * k1 + 1];
  } else {
    out[2] = -w[t + 1], out[3] = w[t];
    out[0] = w[2 * t + 2], out[1] = w[2 * t + 3];
  }
  out[4] = out[0] - 2 * out[3] * out[1];
  out[5] = 2 * out[3] * out[0] - out[1];
}

// The eight loads of one vector form: LoadReal<fmt>_<LEVEL> and
// LoadComplex<fmt>_<LEVEL> on the value width VW of namespace NS, 16-bit
// samples taken x 65536.
#define HALVEX_FFT_VECTOR_LOADS(PLAN, LEVEL, ATTR, NS, VW)                                                     \
  ATTR void LoadRealI16_##LEVEL(PLAN* p, const int16_t* f) { NS::LoadRealV<NS::VW, true, false>(p, f, p->WindowI16); } \
  ATTR void LoadComplexI16_##LEVEL(PLAN* p, const int16_t* f) {                                                \
    NS::LoadComplexV<NS::VW, true, false>(p, f, p->WindowI16);                                                 \
  }                                                                                                            \
  ATTR void LoadRealI32_##LEVEL(PLAN* p, const int32_t* f) { NS::LoadRealV<NS::VW, false, false>(p, f, p->WindowI32); } \
  ATTR void LoadComplexI32_##LEVEL(PLAN* p, const int32_t* f) {                                                \
    NS::LoadComplexV<NS::VW, false, false>(p, f, p->WindowI32);                                                \
  }                                                                                                            \
  ATTR void LoadRealF32_##LEVEL(PLAN* p, const float* f) { NS::LoadRealV<NS::VW, false, false>(p, f, p->WindowFloat); } \
  ATTR void LoadComplexF32_##LEVEL(PLAN* p, const float* f) {                                                  \
    NS::LoadComplexV<NS::VW, false, false>(p, f, p->WindowFloat);                                              \
  }                                                                                                            \
  ATTR void LoadRealF64_##LEVEL(PLAN* p, const double* f) { NS::LoadRealV<NS::VW, false, false>(p, f, p->WindowFloat); } \
  ATTR void LoadComplexF64_##LEVEL(PLAN* p, const double* f) {                                                 \
    NS::LoadComplexV<NS::VW, false, false>(p, f, p->WindowFloat);                                              \
  }

#undef HALVEX_FFT_OUTPUT_FORMS
#undef HALVEX_FFT_TRANSFORM_FORMS
#undef HALVEX_FFT_INT_LOAD_FORMS
#undef HALVEX_FFT_FLOAT_LOAD_FORMS

}  // namespace halvex::dsp
