// The two-channel kernel family: the 21 kernels of TFIR_F32_2CH at each of
// the five levels of its ladder, every level compiled with its own target
// attribute so that one binary holds them all, and the level sets.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <cstring>
#include <type_traits>

#include "fir_f32_2ch.h"

namespace halvex::dsp {

// The run-time state the kernels read and advance.
struct FIR_F32_2CHKernelAccess {
  struct State {
    float* delay;
    const float* coeffs;
    float* window;
    uint32_t* ring;
    int64_t* countdown;
    uint32_t* phase;
    uint32_t taps, interpolation, decimation, branch, readLength, blockStride;
  };
  static State Of(TFIR_F32_2CH* f) {
    return {f->delay_, f->coeffs_, f->window_, &f->ring_, &f->decimationPhase_, &f->currentPhase_, f->taps_,
            f->interpolation_, f->decimation_, f->branch_, f->readLength_, f->blockStride_};
  }
};

namespace fir_f32_2ch {

#define FIR_KERNEL_NAME_(form, fmt, level) form##_##fmt##_##level
#define FIR_KERNEL_NAME__(form, fmt, level) FIR_KERNEL_NAME_(form, fmt, level)
#define FIR_KERNEL_NAME(form, fmt) FIR_KERNEL_NAME__(form, fmt, FIR_LEVEL)

#define FIR_ALL_FORMATS                       \
  FIR_2CH_FORMAT(I16ToI16, int16_t, int16_t)  \
  FIR_2CH_FORMAT(I16ToF32, int16_t, float)    \
  FIR_2CH_FORMAT(I32ToI32, int32_t, int32_t)  \
  FIR_2CH_FORMAT(I32ToF32, int32_t, float)    \
  FIR_2CH_FORMAT(F32ToF32, float, float)      \
  FIR_2CH_FORMAT(F32ToI16, float, int16_t)    \
  FIR_2CH_FORMAT(F32ToI32, float, int32_t)

#define FIR_SET_ENTRY(fmt) FIR_KERNEL_NAME(Single, fmt), FIR_KERNEL_NAME(Interp, fmt), FIR_KERNEL_NAME(Decim, fmt)
#define FIR_LEVEL_SET                                                                        \
  constexpr FIR_F32_2CHKernelSet kSet = {FIR_SET_ENTRY(I16ToI16), FIR_SET_ENTRY(I16ToF32), FIR_SET_ENTRY(I32ToI32), \
                                 FIR_SET_ENTRY(I32ToF32), FIR_SET_ENTRY(F32ToF32), FIR_SET_ENTRY(F32ToI16), \
                                 FIR_SET_ENTRY(F32ToI32)};

namespace generic {
#define FIR_LEVEL Generic
#define FIR_WIDE 0
#define FIR_PACKED 0
// Generic is the scalar reference: the compiler must not pack its I and Q
// (or neighbouring) sums into vector lanes behind our back.
#define FIR_TARGET __attribute__((optimize("no-tree-vectorize")))
#define FIR_GENERIC 1
#define FIR_FMA 0
#include "fir_levels.inc"
#include "fir_f32_2ch_frame.inc"
FIR_ALL_FORMATS
FIR_LEVEL_SET
#undef FIR_LEVEL
#undef FIR_WIDE
#undef FIR_PACKED
#undef FIR_TARGET
#undef FIR_GENERIC
#undef FIR_FMA
#undef FIR_INLINE
}  // namespace generic

namespace sse {
#define FIR_LEVEL SSE
#define FIR_WIDE 0
#define FIR_PACKED 0
#define FIR_TARGET __attribute__((target("sse")))
#define FIR_GENERIC 0
#define FIR_FMA 0
#include "fir_levels.inc"
#include "fir_f32_2ch_frame.inc"
FIR_ALL_FORMATS
FIR_LEVEL_SET
#undef FIR_LEVEL
#undef FIR_WIDE
#undef FIR_PACKED
#undef FIR_TARGET
#undef FIR_GENERIC
#undef FIR_FMA
#undef FIR_INLINE
}  // namespace sse

namespace sse3 {
#define FIR_LEVEL SSE3
#define FIR_WIDE 0
#define FIR_PACKED 1
#define FIR_TARGET __attribute__((target("sse3")))
#define FIR_GENERIC 0
#define FIR_FMA 0
#include "fir_levels.inc"
#include "fir_f32_2ch_frame.inc"
FIR_ALL_FORMATS
FIR_LEVEL_SET
#undef FIR_LEVEL
#undef FIR_WIDE
#undef FIR_PACKED
#undef FIR_TARGET
#undef FIR_GENERIC
#undef FIR_FMA
#undef FIR_INLINE
}  // namespace sse3

namespace avx {
#define FIR_LEVEL AVX
#define FIR_WIDE 1
#define FIR_PACKED 1
#define FIR_TARGET __attribute__((target("avx")))
#define FIR_GENERIC 0
#define FIR_FMA 0
#include "fir_levels.inc"
#include "fir_f32_2ch_frame.inc"
FIR_ALL_FORMATS
FIR_LEVEL_SET
#undef FIR_LEVEL
#undef FIR_WIDE
#undef FIR_PACKED
#undef FIR_TARGET
#undef FIR_GENERIC
#undef FIR_FMA
#undef FIR_INLINE
}  // namespace avx

namespace avx_fma {
#define FIR_LEVEL AVX_FMA
#define FIR_WIDE 1
#define FIR_PACKED 1
#define FIR_TARGET __attribute__((target("avx,fma")))
#define FIR_GENERIC 0
#define FIR_FMA 1
#include "fir_levels.inc"
#include "fir_f32_2ch_frame.inc"
FIR_ALL_FORMATS
FIR_LEVEL_SET
#undef FIR_LEVEL
#undef FIR_WIDE
#undef FIR_PACKED
#undef FIR_TARGET
#undef FIR_GENERIC
#undef FIR_FMA
#undef FIR_INLINE
}  // namespace avx_fma

}  // namespace fir_f32_2ch

// Constant-initialised, so objects built during static initialisation
// already find working (Generic) kernels.
FIR_F32_2CHKernelSet FIR_F32_2CHKernelTable = fir_f32_2ch::generic::kSet;

void InitFIR_F32_2CHKernels(uint32_t features) {
  FIR_F32_2CHKernelTable = FIR_F32_2CHKernelsAt(SelectKernelLevel(features, kLadderFirF32_2CH));
}

const FIR_F32_2CHKernelSet& FIR_F32_2CHKernelsAt(KernelLevel level) {
  switch (level) {
    case KernelLevel::AVX_FMA: return fir_f32_2ch::avx_fma::kSet;
    case KernelLevel::AVX: return fir_f32_2ch::avx::kSet;
    case KernelLevel::SSE3: return fir_f32_2ch::sse3::kSet;
    case KernelLevel::SSE2:  // not on this ladder: the next lower level
    case KernelLevel::SSE: return fir_f32_2ch::sse::kSet;
    case KernelLevel::Generic: break;
  }
  return fir_f32_2ch::generic::kSet;
}

}  // namespace halvex::dsp
