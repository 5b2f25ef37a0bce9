// The demodulator kernel family: each level's own implementations
// (demodulator_levels.inc, compiled per level from the shared level list),
// the level sets as the kernel table's columns give them, and
// SineTable48000.
#include "demodulatorkernels.h"

#include <immintrin.h>
#include <math.h>

#include <cstdint>
#include <cstring>

#include "HalvexAPI.h"

// The FM discriminator's eight-lane helpers are always inlined, so the
// vector ABI note GCC gives for them at the levels below AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace halvex {

namespace {
// Eight-lane vectors of the FM discriminator's atan2 (each level's target
// decides how they are carried: two 128-bit halves below AVX).
typedef float DkF8 __attribute__((vector_size(32)));
typedef int32_t DkI8 __attribute__((vector_size(32)));

#define KERNEL_LEVEL_BODY "demodulator_levels.inc"
#include "kernel_levels.inc"
#undef KERNEL_LEVEL_BODY

// The columns of the kernel table, level by level: where a level has no
// implementation of its own, the entry names the lower level's. Two rows
// cannot gain from wider vectors: TrackCarrier is a recurrence (each
// sample's turn needs the phase the one before it left, and its cosine and
// sine), so its AVX form is the generic loop in VEX encoding and runs at
// the generic speed; SyncOutputSingle's own work, the depth, is a small
// share beside the Hilbert path it ends with (a FIR filter of the FIR
// family, the same at every level), so its levels run near one speed.
constexpr TDemodulatorKernels kGeneric = {
    generic::DiscriminateFM_Generic, generic::DetectAM_Generic,     generic::DetectUSB_Generic,
    generic::DetectLSB_Generic,      generic::MixToReal_Generic,    generic::CombineBoth_Generic,
    generic::CombineLower_Generic,   generic::CombineUpper_Generic, generic::TrackCarrier_Generic,
    generic::SyncOutputBoth_Generic, generic::SyncOutputSingle_Generic};
constexpr TDemodulatorKernels kSSE = {
    sse::DiscriminateFM_SSE, sse::DetectAM_SSE,     sse::DetectUSB_SSE,    sse::DetectLSB_SSE,
    generic::MixToReal_Generic, sse::CombineBoth_SSE, sse::CombineLower_SSE, sse::CombineUpper_SSE,
    generic::TrackCarrier_Generic, sse::SyncOutputBoth_SSE, sse::SyncOutputSingle_SSE};
constexpr TDemodulatorKernels kSSE3 = {
    sse::DiscriminateFM_SSE, sse3::DetectAM_SSE3,   sse3::DetectUSB_SSE3,  sse3::DetectLSB_SSE3,
    generic::MixToReal_Generic, sse::CombineBoth_SSE, sse::CombineLower_SSE, sse::CombineUpper_SSE,
    generic::TrackCarrier_Generic, sse::SyncOutputBoth_SSE, sse::SyncOutputSingle_SSE};
constexpr TDemodulatorKernels kAVX = {
    avx::DiscriminateFM_AVX, avx::DetectAM_AVX,     avx::DetectUSB_AVX,    avx::DetectLSB_AVX,
    avx::MixToReal_AVX,      avx::CombineBoth_AVX,  avx::CombineLower_AVX, avx::CombineUpper_AVX,
    avx::TrackCarrier_AVX,   avx::SyncOutputBoth_AVX, avx::SyncOutputSingle_AVX};
constexpr TDemodulatorKernels kFMA = {
    avx_fma::DiscriminateFM_AVX_FMA, avx_fma::DetectAM_AVX_FMA,     avx::DetectUSB_AVX,
    avx::DetectLSB_AVX,              avx::MixToReal_AVX,            avx_fma::CombineBoth_AVX_FMA,
    avx_fma::CombineLower_AVX_FMA,   avx_fma::CombineUpper_AVX_FMA, avx::TrackCarrier_AVX,
    avx_fma::SyncOutputBoth_AVX_FMA, avx::SyncOutputSingle_AVX};
}  // namespace

TDemodulatorKernels DemodulatorKernelTable = kGeneric;
float SineTable48000[48000];

TDemodulatorKernels DemodulatorKernelsAt(dsp::KernelLevel level) {
  switch (level) {
    case dsp::KernelLevel::AVX_FMA: return kFMA;
    case dsp::KernelLevel::AVX: return kAVX;
    case dsp::KernelLevel::SSE3: return kSSE3;
    case dsp::KernelLevel::SSE:
    case dsp::KernelLevel::SSE2: return kSSE;
    default: return kGeneric;
  }
}

void InitDemodulatorKernels(uint32_t features) {
  DemodulatorKernelTable = DemodulatorKernelsAt(dsp::SelectKernelLevel(features, dsp::kLadderDemodulator));
  // Two values per step, in double.
  for (uint32_t k = 0; k < 48000; k += 2) {
    SineTable48000[k] = float(sin(2.0 * M_PI * k / 48000.0));
    SineTable48000[k + 1] = float(sin(2.0 * M_PI * (k + 1) / 48000.0));
  }
}

}  // namespace halvex
