// The demodulator kernel family at its five levels, the kernel table and
// SineTable48000. Each level is the generic loop compiled for its
// instruction set; the table's columns say which level's code each entry
// uses, so some level bodies are never referenced (hence `unused`).
#include "demodulatorkernels.h"

#include <math.h>

#include <cstdint>
#include <cstring>

#include "HalvexAPI.h"

// The eight-lane helpers below are always inlined, so the vector ABI
// note GCC gives for them at the levels below AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace halvex {

namespace {
// Eight-lane vectors of the FM discriminator's atan2 (each level's target
// decides how they are carried: two 128-bit halves below AVX).
typedef float DkF8 __attribute__((vector_size(32)));
typedef int32_t DkI8 __attribute__((vector_size(32)));
}  // namespace

#define DK_TARGET __attribute__((unused))
#define DK_NAME(k) k##_Generic
#define DK_VECTOR 0
#include "demodulator_levels.inc"
#include "syncdetector_levels.inc"
#undef DK_TARGET
#undef DK_NAME
#undef DK_VECTOR

#define DK_TARGET __attribute__((target("sse"), unused))
#define DK_NAME(k) k##_SSE
#define DK_VECTOR 1
#include "demodulator_levels.inc"
#include "syncdetector_levels.inc"
#undef DK_TARGET
#undef DK_NAME
#undef DK_VECTOR

#define DK_TARGET __attribute__((target("sse3"), unused))
#define DK_NAME(k) k##_SSE3
#define DK_VECTOR 1
#include "demodulator_levels.inc"
#undef DK_TARGET
#undef DK_NAME
#undef DK_VECTOR

#define DK_TARGET __attribute__((target("avx"), unused))
#define DK_NAME(k) k##_AVX
#define DK_VECTOR 1
#include "demodulator_levels.inc"
#include "syncdetector_levels.inc"
#undef DK_TARGET
#undef DK_NAME
#undef DK_VECTOR

#define DK_TARGET __attribute__((target("avx,fma"), unused))
#define DK_NAME(k) k##_FMA
#define DK_VECTOR 1
#include "demodulator_levels.inc"
#include "syncdetector_levels.inc"
#undef DK_TARGET
#undef DK_NAME
#undef DK_VECTOR

namespace {
// The columns of the kernel table, level by level.
constexpr TDemodulatorKernels kGeneric = {
    DiscriminateFM_Generic, DetectAM_Generic,    DetectUSB_Generic,    DetectLSB_Generic,
    MixToReal_Generic,      CombineBoth_Generic, CombineLower_Generic, CombineUpper_Generic,
    TrackCarrier_Generic,   SyncOutputBoth_Generic, SyncOutputSingle_Generic};
constexpr TDemodulatorKernels kSSE = {
    DiscriminateFM_SSE, DetectAM_SSE,    DetectUSB_SSE,    DetectLSB_SSE,
    MixToReal_Generic,  CombineBoth_SSE, CombineLower_SSE, CombineUpper_SSE,
    TrackCarrier_Generic, SyncOutputBoth_SSE, SyncOutputSingle_SSE};
constexpr TDemodulatorKernels kSSE3 = {
    DiscriminateFM_SSE, DetectAM_SSE3,   DetectUSB_SSE3,   DetectLSB_SSE3,
    MixToReal_Generic,  CombineBoth_SSE, CombineLower_SSE, CombineUpper_SSE,
    TrackCarrier_Generic, SyncOutputBoth_SSE, SyncOutputSingle_SSE};
constexpr TDemodulatorKernels kAVX = {
    DiscriminateFM_AVX, DetectAM_AVX,    DetectUSB_AVX,    DetectLSB_AVX,
    MixToReal_AVX,      CombineBoth_AVX, CombineLower_AVX, CombineUpper_AVX,
    TrackCarrier_AVX,   SyncOutputBoth_AVX, SyncOutputSingle_AVX};
constexpr TDemodulatorKernels kFMA = {
    DiscriminateFM_FMA, DetectAM_FMA,    DetectUSB_AVX,    DetectLSB_AVX,
    MixToReal_AVX,      CombineBoth_FMA, CombineLower_FMA, CombineUpper_FMA,
    TrackCarrier_AVX,   SyncOutputBoth_FMA, SyncOutputSingle_AVX};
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
