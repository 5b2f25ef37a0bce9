// Spectrum engines: the AVX forms (VEX encoding, 256-bit transforms and
// loads; no fused multiply-add, so results match the Generic form).
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "dsptables.h"
#include "fft_kernels.h"

namespace halvex::dsp {

#pragma GCC push_options
#pragma GCC target("avx")
namespace {
namespace avx {
// These switches are read by the header included just below and undefined after it. The include
// sits in an unnamed namespace under the avx target, so the templates belong to this file alone
// and cannot merge at link time with same-named ones built for another level.
#define HALVEX_SIMD_SSE3 1
#define HALVEX_SIMD_AVX 1
#include "fft_simd.h"
#undef HALVEX_SIMD_SSE3
#undef HALVEX_SIMD_AVX
}  // namespace avx
}  // namespace

#define HALVEX_AVX __attribute__((target("avx")))

namespace fft32 {
HALVEX_AVX void LevelsToI16_AVX(int16_t* o, const float* b, uint32_t c, float f) { avx::LevelsToI16V<true>(o, b, c, f); }
HALVEX_AVX void PowerToF32_AVX(float* o, const float* b, uint32_t c) { avx::PowerToF32V(o, b, c); }
HALVEX_AVX void LevelsToF32_AVX(float* o, const float* b, uint32_t c, float f) { avx::LevelsToF32V(o, b, c, f); }
// n counts scalars, twice the number of complex points: a 16-point transform passes 32.
HALVEX_AVX void ComplexPasses_AVX(float* d, const float* w, int32_t n) {
  avx::ComplexPassesV<avx::F32x4c, avx::F32x2c>(d, w, n);
}
// Here n counts complex points, half the real frame length, and s is overwritten.
HALVEX_AVX void RealTransform_AVX(float* d, float* s, const float* w, uint32_t n) {
  avx::RealTransformV<avx::F32x4c, avx::F32x2c>(d, s, w, n);
}
// The first template flag is set for 16-bit samples: 16384 enters as 2^30, so a window value w
// must be stored as w/65536 to give 16384 w.
HALVEX_FFT_VECTOR_LOADS(FFTPlanF32, AVX, HALVEX_AVX, avx, F32W8)
}  // namespace fft32

namespace fft64 {
HALVEX_AVX void LevelsToI16_AVX(int16_t* o, const double* b, uint32_t c, float f) { avx::LevelsToI16V<true>(o, b, c, f); }
HALVEX_AVX void PowerToF32_AVX(float* o, const double* b, uint32_t c) { avx::PowerToF32V(o, b, c); }
HALVEX_AVX void LevelsToF32_AVX(float* o, const double* b, uint32_t c, float f) { avx::LevelsToF32V(o, b, c, f); }
HALVEX_AVX void CopyBinsToF32_AVX(float* o, const double* b, uint32_t c) { avx::CopyBinsV(o, b, c); }
HALVEX_AVX void ComplexPasses_AVX(double* d, const double* w, int32_t n) {
  avx::ComplexPassesV<avx::F64x2c, avx::F64x2c>(d, w, n);
}
HALVEX_AVX void RealTransform_AVX(double* d, double* s, const double* w, uint32_t n) {
  avx::RealTransformV<avx::F64x2c, avx::F64x2c>(d, s, w, n);
}
// Float and double frames share WindowFloat here too.
HALVEX_FFT_VECTOR_LOADS(FFTPlanF64, AVX, HALVEX_AVX, avx, F64W4)
}  // namespace fft64

#undef HALVEX_AVX
#pragma GCC pop_options

}  // namespace halvex::dsp
