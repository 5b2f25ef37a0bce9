// The demodulator kernel family: eleven block kernels at five processor
// levels, the table every demodulator reads and its initialiser. Each kernel
// takes (demodulator, block of BlockLength I/Q pairs) and works in place.
//   DiscriminateFM   instantaneous frequency of each pair into WorkBuffer
//                    (units of InputRate/2); updates FmMean and FmDeviation
//   DetectAM         envelope minus its DC (5 Hz blocker), depth; Emit
//   DetectUSB/LSB    I + Q / I - Q; Emit
//   MixToReal        real part after a shift up by MixStep Hz (phasor table)
//   CombineBoth/Lower/Upper  sideband combiners of the Hilbert path; Emit
//   TrackCarrier     carrier loop of AMS and DSB, then SyncOutputKernel
//   SyncOutputBoth   in-phase part minus its DC, depth; Emit
//   SyncOutputSingle depth, then the Hilbert path for one sideband
// Every level computes the same algorithm; they differ in instruction set,
// in evaluation order (the DC blockers run as lane scans: four lanes at SSE,
// eight at AVX) and in fused multiply-add rounding. The vector kernels take
// whole steps (four or eight pairs; USB and LSB eight; the one-sideband depth
// eight at SSE, sixteen at AVX) and finish any other block length in scalar
// code, so every kernel handles any length.
#pragma once

#include <stdint.h>

#include "cpufeatures.h"
#include "demodulator.h"

namespace halvex {

struct TDemodulatorKernels {
  DemodulatorKernel DiscriminateFM;
  DemodulatorKernel DetectAM;
  DemodulatorKernel DetectUSB;
  DemodulatorKernel DetectLSB;
  DemodulatorKernel MixToReal;
  DemodulatorKernel CombineBoth;
  DemodulatorKernel CombineLower;
  DemodulatorKernel CombineUpper;
  DemodulatorKernel TrackCarrier;
  DemodulatorKernel SyncOutputBoth;
  DemodulatorKernel SyncOutputSingle;
};
inline constexpr uint32_t kDemodulatorKernelCount = 11;

// Written once by InitDemodulatorKernels (the Generic set until then).
extern TDemodulatorKernels DemodulatorKernelTable;
// sin(2 pi k / 48000), k = 0 .. 47999; filled by InitDemodulatorKernels.
extern float SineTable48000[48000];

// The set of one level as the kernel table's columns give it: a level's
// entry may be the implementation of a lower one (MixToReal and
// TrackCarrier are generic below AVX; the SSE3 level has its own code only
// for DetectAM/USB/LSB; DetectUSB/LSB, MixToReal, TrackCarrier and
// SyncOutputSingle use their AVX code at AVX_FMA). SSE2 gives the SSE set.
TDemodulatorKernels DemodulatorKernelsAt(dsp::KernelLevel level);

// Selects the level on kLadderDemodulator, fills the table and the sine
// table. Called once at library load, after the other kernel tables.
void InitDemodulatorKernels(uint32_t features);

}  // namespace halvex
