// TFIR_F32: the single-channel FIR filter of HalvexAPI and its kernel family
// (21 kernels: seven sample formats in three rate forms, each at five
// processor levels). The demodulators and the audio stage embed it by value.
#pragma once
#include <array>
#include <cstdint>

#include "cpufeatures.h"
#include "firdesign.h"
#include "firformats.h"
#include "firkernelfilter.h"

namespace halvex::dsp {

class TFIR_F32;

// A kernel filters count input samples of its format and returns the number
// of output samples written: count for SingleRate, at most ceil(count / M)
// for Decimating, at most ceil(L / M) per input for Interpolating. A count of
// 0 writes nothing and leaves the state unchanged. SingleRate and Decimating
// kernels may filter in place when input and output samples have the same
// width; Interpolating kernels need a separate output buffer.
using FIR_F32Kernel = uint32_t (*)(TFIR_F32* filter, void* out, const void* in, uint32_t count);

// 21 entries, FirKernelIndex(format, form): per format SingleRate,
// Interpolating, Decimating. The kernels are named <Form>_<Format>_<Level>,
// e.g. Single_F32ToF32_Generic ... Single_F32ToF32_AVX_FMA (fir_f32_kernels.cpp).
// All levels compute the same sums with four single-precision lanes; they
// differ only in the order of additions and in integer output rounding:
//   Generic  scalar, each group of four summed ((c0x0 + c1x1) + c2x2) + c3x3
//            into the running sum; integer outputs truncated toward zero
//   SSE      four lanes, multiply then add; (l0 + l2) + (l1 + l3); rounded
//   SSE3     four lanes, multiply then add; (l0 + l1) + (l2 + l3); rounded
//   AVX      as SSE3, VEX-encoded (bit-identical to SSE3)
//   AVX_FMA  as SSE3 with fused multiply-add
// Integer outputs saturate to their type; a NaN sum gives the lowest value.
using FIR_F32KernelSet = std::array<FIR_F32Kernel, kFirKernelCount>;

// The table objects copy their slots from. Holds the Generic set until
// InitFIR_F32Kernels runs; written only by it, read-only afterwards.
extern FIR_F32KernelSet FIR_F32KernelTable;

// The kernel set of one level (a level outside the ladder gives the set of
// the next lower level on it). Tests and benchmarks use it to run any level.
const FIR_F32KernelSet& FIR_F32KernelsAt(KernelLevel level);

// Fills FIR_F32KernelTable with the set of the first level of kLadderFirF32
// that the feature word allows. Called once at library load.
void InitFIR_F32Kernels(uint32_t features);

class TFIR_F32 : public TFIRKernelFilter<FIR_F32Kernel, FIR_F32KernelTable> {
 public:
  // A working single-rate band-pass of 128 taps (300 .. 5000 Hz at 32000 Hz).
  // If the allocation fails the object keeps last error 8 and stays unusable
  // (its kernels write nothing) until a length or ratio change succeeds.
  TFIR_F32();

  void LoadCoefficients(const double* taps, bool reset) override;
  bool Allocate() override;

  // Clears the history between streams: delay line, decimation phase and
  // ring index. The polyphase row position is kept.
  void Reset();

  // The unfiltered signal with the filter's latency, y[n] = gain * x[n - (N/2 - 1)],
  // sharing the history with the kernels so an owner can switch between the
  // two from one block to the next. Single rate only: returns 0 and does
  // nothing when L or M is not 1. Works in place.
  int32_t ProcessDelayOnly(float* out, const float* in, int32_t count);

  // Typed calls through the kernel slots.
  uint32_t Filter(int16_t* out, const int16_t* in, uint32_t n) { return Kernels[I16ToI16](this, out, in, n); }
  uint32_t Filter(float* out, const int16_t* in, uint32_t n) { return Kernels[I16ToF32](this, out, in, n); }
  uint32_t Filter(int32_t* out, const int32_t* in, uint32_t n) { return Kernels[I32ToI32](this, out, in, n); }
  uint32_t Filter(float* out, const int32_t* in, uint32_t n) { return Kernels[I32ToF32](this, out, in, n); }
  uint32_t Filter(float* out, const float* in, uint32_t n) { return Kernels[F32ToF32](this, out, in, n); }
  uint32_t Filter(int16_t* out, const float* in, uint32_t n) { return Kernels[F32ToI16](this, out, in, n); }
  uint32_t Filter(int32_t* out, const float* in, uint32_t n) { return Kernels[F32ToI32](this, out, in, n); }

 private:
  friend struct FIR_F32KernelAccess;

  float* coeffs_ = nullptr;   // doubled tap array, or the polyphase table
  float* delay_ = nullptr;    // start of the run-time block (32-byte aligned)
  int32_t ring_ = 0;          // write-position control; counts down
  uint32_t phaseLength_ = 0;  // D = N/L + 1 taps per branch (interpolating)
  uint32_t paddedPhase_ = 0;  // P: D rounded up to a multiple of 4
  uint32_t rowStride_ = 0;    // S: floats per polyphase row
  uint64_t outputStep_ = 0;   // M*S floats between the rows of consecutive outputs
  uint64_t tableSpan_ = 0;    // L*S floats
  // The polyphase position is kept as a row number (0 .. L-1 before an
  // output is due) rather than a pointer, so huge ratios cannot overflow it.
  uint32_t currentRow_ = 0;
};

}  // namespace halvex::dsp
