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
    const float* linear;
    uint32_t* ring;
    int64_t* countdown;
    uint32_t* phase;
    uint32_t taps, interpolation, decimation, branch, readLength, blockStride;
  };
  static State Of(TFIR_F32_2CH* f) {
    return {f->delay_, f->coeffs_, f->window_, f->linear_, &f->ring_, &f->decimationPhase_, &f->currentPhase_, f->taps_,
            f->interpolation_, f->decimation_, f->branch_, f->readLength_, f->blockStride_};
  }
};

namespace fir_f32_2ch {

#define FIR_KERNEL_NAME(form, fmt) KL_NAME(form##_##fmt)

#define FIR_ALL_FORMATS                       \
  FIR_2CH_FORMAT(I16ToI16, int16_t, int16_t)  \
  FIR_2CH_FORMAT(I16ToF32, int16_t, float)    \
  FIR_2CH_FORMAT(I32ToI32, int32_t, int32_t)  \
  FIR_2CH_FORMAT(I32ToF32, int32_t, float)    \
  FIR_2CH_FORMAT(F32ToF32, float, float)      \
  FIR_2CH_FORMAT(F32ToI16, float, int16_t)    \
  FIR_2CH_FORMAT(F32ToI32, float, int32_t)

#define FIR_SET_ENTRY(fmt) FIR_KERNEL_NAME(Single, fmt), FIR_KERNEL_NAME(Interp, fmt), FIR_KERNEL_NAME(Decim, fmt)
#define FIR_LEVEL_SET                                                                                       \
  constexpr FIR_F32_2CHKernelSet kSet = {FIR_SET_ENTRY(I16ToI16), FIR_SET_ENTRY(I16ToF32), FIR_SET_ENTRY(I32ToI32), \
                              FIR_SET_ENTRY(I32ToF32), FIR_SET_ENTRY(F32ToF32), FIR_SET_ENTRY(F32ToI16), \
                              FIR_SET_ENTRY(F32ToI32)};

// Every level, from one list; each level's frame ends with its kSet.
#define KERNEL_LEVEL_BODY "fir_f32_2ch_frame.inc"
#include "kernel_levels.inc"
#undef KERNEL_LEVEL_BODY

}  // namespace fir_f32_2ch

// Constant-initialised, so objects built during static initialisation
// already find working (Generic) kernels.
FIR_F32_2CHKernelSet FIR_F32_2CHKernelTable = fir_f32_2ch::generic::kSet;

void InitFIR_F32_2CHKernels(uint32_t features) {
  FIR_F32_2CHKernelTable = FIR_F32_2CHKernelsAt(SelectKernelLevel(features, kLadderFirF32_2CH));
}

namespace {

// AVX_FMA with AVX's decimators on float input: the plain level runs the
// first DDC2 stage of the widest type a little faster than the fused one
// (bench_fir's Stage1Levels, both builds): the outputs a call sums alone,
// at its start and end, wait on the fused multiply-add's longer latency.
// Every other entry is the fused level's own.
constexpr FIR_F32_2CHKernelSet FusedWithPlainFloatDecimators() {
  FIR_F32_2CHKernelSet set = fir_f32_2ch::avx_fma::kSet;
  for (FirFormat f : kFirPlainDecimatorFormats) {
    const uint32_t i = FirKernelIndex(f, Decimating);
    set[i] = fir_f32_2ch::avx::kSet[i];
  }
  return set;
}
constexpr FIR_F32_2CHKernelSet kFusedSet = FusedWithPlainFloatDecimators();

}  // namespace

const FIR_F32_2CHKernelSet& FIR_F32_2CHKernelsAt(KernelLevel level) {
  if (level == KernelLevel::AVX_FMA) return kFusedSet;
  return FIR_F32_2CHOwnKernelsAt(level);
}

const FIR_F32_2CHKernelSet& FIR_F32_2CHOwnKernelsAt(KernelLevel level) {
  KERNEL_LEVEL_LOOKUP(fir_f32_2ch, level);
}

}  // namespace halvex::dsp
