// Spectrum engines: the SSE, SSE2 and SSE3 forms. The SSE level runs the
// SSE2 forms of the transforms and output kernels, as its ladder says; both
// builds require SSE2 of the processor anyway (x86-64 always has it and the
// 32-bit build is compiled for it), so these forms can always execute there.
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "dsptables.h"
#include "fft_kernels.h"

namespace halvex::dsp {
namespace {
namespace sse2 {
#define HALVEX_SIMD_SSE3 0
#define HALVEX_SIMD_AVX 0
#include "fft_simd.h"
#undef HALVEX_SIMD_SSE3
#undef HALVEX_SIMD_AVX
}  // namespace sse2
}  // namespace

namespace fft32 {
void LevelsToI16_SSE2(int16_t* o, const float* b, uint32_t c, float f) { sse2::LevelsToI16V<false>(o, b, c, f); }
void PowerToF32_SSE2(float* o, const float* b, uint32_t c) { sse2::PowerToF32V(o, b, c); }
void LevelsToF32_SSE2(float* o, const float* b, uint32_t c, float f) { sse2::LevelsToF32V(o, b, c, f); }
void ComplexPasses_SSE2(float* d, const float* w, int32_t n) {
  sse2::ComplexPassesV<sse2::F32x2c, sse2::F32x2c>(d, w, n);
}
void RealTransform_SSE2(float* d, float* s, const float* w, uint32_t n) {
  sse2::RealTransformV<sse2::F32x2c, sse2::F32x2c>(d, s, w, n);
}
// The SSE level's integer loads convert one sample at a time and take
// 16-bit samples unchanged; the SSE2 form (also SSE3's) takes them x 65536.
void LoadRealI16_SSE(FFTPlanF32* p, const int16_t* f) { sse2::LoadRealV<sse2::F32W4, false, true>(p, f, p->WindowI16); }
void LoadComplexI16_SSE(FFTPlanF32* p, const int16_t* f) {
  sse2::LoadComplexV<sse2::F32W4, false, true>(p, f, p->WindowI16);
}
void LoadRealI32_SSE(FFTPlanF32* p, const int32_t* f) { sse2::LoadRealV<sse2::F32W4, false, true>(p, f, p->WindowI32); }
void LoadComplexI32_SSE(FFTPlanF32* p, const int32_t* f) {
  sse2::LoadComplexV<sse2::F32W4, false, true>(p, f, p->WindowI32);
}
void LoadRealI16_SSE2(FFTPlanF32* p, const int16_t* f) { sse2::LoadRealV<sse2::F32W4, true, false>(p, f, p->WindowI16); }
void LoadComplexI16_SSE2(FFTPlanF32* p, const int16_t* f) {
  sse2::LoadComplexV<sse2::F32W4, true, false>(p, f, p->WindowI16);
}
void LoadRealI32_SSE2(FFTPlanF32* p, const int32_t* f) { sse2::LoadRealV<sse2::F32W4, false, false>(p, f, p->WindowI32); }
void LoadComplexI32_SSE2(FFTPlanF32* p, const int32_t* f) {
  sse2::LoadComplexV<sse2::F32W4, false, false>(p, f, p->WindowI32);
}
void LoadRealF32_SSE(FFTPlanF32* p, const float* f) { sse2::LoadRealV<sse2::F32W4, false, false>(p, f, p->WindowFloat); }
void LoadComplexF32_SSE(FFTPlanF32* p, const float* f) {
  sse2::LoadComplexV<sse2::F32W4, false, false>(p, f, p->WindowFloat);
}
void LoadRealF64_SSE(FFTPlanF32* p, const double* f) { sse2::LoadRealV<sse2::F32W4, false, false>(p, f, p->WindowFloat); }
void LoadComplexF64_SSE(FFTPlanF32* p, const double* f) {
  sse2::LoadComplexV<sse2::F32W4, false, false>(p, f, p->WindowFloat);
}
}  // namespace fft32

namespace fft64 {
void LevelsToI16_SSE2(int16_t* o, const double* b, uint32_t c, float f) { sse2::LevelsToI16V<true>(o, b, c, f); }
void PowerToF32_SSE2(float* o, const double* b, uint32_t c) { sse2::PowerToF32V(o, b, c); }
void LevelsToF32_SSE2(float* o, const double* b, uint32_t c, float f) { sse2::LevelsToF32V(o, b, c, f); }
void CopyBinsToF32_SSE2(float* o, const double* b, uint32_t c) { sse2::CopyBinsV(o, b, c); }
HALVEX_FFT_VECTOR_LOADS(FFTPlanF64, SSE2, , sse2, F64W2)
}  // namespace fft64

// SSE3: horizontal adds and addsub.
#pragma GCC push_options
#pragma GCC target("sse3")
namespace {
namespace sse3 {
#define HALVEX_SIMD_SSE3 1
#define HALVEX_SIMD_AVX 0
#include "fft_simd.h"
#undef HALVEX_SIMD_SSE3
#undef HALVEX_SIMD_AVX
}  // namespace sse3
}  // namespace

namespace fft32 {
__attribute__((target("sse3"))) void LevelsToI16_SSE3(int16_t* o, const float* b, uint32_t c, float f) {
  sse3::LevelsToI16V<true>(o, b, c, f);
}
__attribute__((target("sse3"))) void PowerToF32_SSE3(float* o, const float* b, uint32_t c) {
  sse3::PowerToF32V(o, b, c);
}
__attribute__((target("sse3"))) void LevelsToF32_SSE3(float* o, const float* b, uint32_t c, float f) {
  sse3::LevelsToF32V(o, b, c, f);
}
__attribute__((target("sse3"))) void ComplexPasses_SSE3(float* d, const float* w, int32_t n) {
  sse3::ComplexPassesV<sse3::F32x2c, sse3::F32x2c>(d, w, n);
}
__attribute__((target("sse3"))) void RealTransform_SSE3(float* d, float* s, const float* w, uint32_t n) {
  sse3::RealTransformV<sse3::F32x2c, sse3::F32x2c>(d, s, w, n);
}
}  // namespace fft32

namespace fft64 {
__attribute__((target("sse3"))) void LevelsToI16_SSE3(int16_t* o, const double* b, uint32_t c, float f) {
  sse3::LevelsToI16V<true>(o, b, c, f);
}
__attribute__((target("sse3"))) void PowerToF32_SSE3(float* o, const double* b, uint32_t c) {
  sse3::PowerToF32V(o, b, c);
}
__attribute__((target("sse3"))) void LevelsToF32_SSE3(float* o, const double* b, uint32_t c, float f) {
  sse3::LevelsToF32V(o, b, c, f);
}
}  // namespace fft64
#pragma GCC pop_options

}  // namespace halvex::dsp
