// TFIR_F32_2CH: the two-channel (I/Q) FIR filter of HalvexAPI and its kernel
// family. One real design filters both members of every interleaved pair;
// the DDC2 pipeline and the wide-band stages run their decimators with it.
#pragma once
#include <array>
#include <cstdint>

#include "cpufeatures.h"
#include "firdesign.h"
#include "firformats.h"
#include "firkernelfilter.h"

namespace halvex::dsp {

class TFIR_F32_2CH;

// A kernel filters count input pairs (I then Q) and returns the number of
// output pairs written: count for SingleRate, at most ceil(count / M) for
// Decimating, at most ceil(count * L / M) for Interpolating. Each input pair
// is read before the outputs it produces are written, so out may equal in
// for SingleRate and Decimating, and for Interpolating when L <= M.
using FIR_F32_2CHKernel = uint32_t (*)(TFIR_F32_2CH* filter, void* out, const void* in, uint32_t count);

// 21 entries, FirKernelIndex(format, form). The kernels are named
// <Form>_<Format>_<Level> (fir_f32_2ch_kernels.cpp). All levels compute the
// same two dot products (I and Q) over steps of four pairs:
//   Generic  scalar; each step summed pair 0 + 1 + 2 + 3, then added to one
//            running sum per member; integer outputs truncated toward zero
//   SSE      two 128-bit accumulators of two pairs each, added, then the two
//            pair lanes folded; scalar conversions, rounded
//   SSE3     as SSE with packed conversions (bit-identical to SSE)
//   AVX      256-bit, several accumulators of four pairs each (to hide the add
//            latency), halves added, pair lanes folded; packed, rounded
//   AVX_FMA  as AVX with fused multiply-add
// Integer outputs saturate to their type; a NaN sum gives the lowest value.
// The vector levels' decimators on float input sum each window against
// the coefficients oldest first, reading it in place where it lies inside
// the call's input (the others walk the ring from its index): in time order,
// except at the 64-bit AVX levels, which sum it in blocks of q M pairs
// (q = 4 / gcd(M, 4)), step by step and block by block within a step, so
// that outputs q apart share their window loads. Their resamplers on float
// input sum in time order from a linear copy of history and input, and
// their single-rate filters from a linear copy of the last N - 1 inputs
// and the input. All compute several outputs per coefficient
// load (outputs of one phase, M inputs apart), each output summed as it
// would be alone.
using FIR_F32_2CHKernelSet = std::array<FIR_F32_2CHKernel, kFirKernelCount>;

// The table objects copy their slots from. Holds the Generic set until
// InitFIR_F32_2CHKernels runs; written only by it, read-only afterwards.
extern FIR_F32_2CHKernelSet FIR_F32_2CHKernelTable;

// The kernel set of one level (a level outside the ladder gives the set of
// the next lower level on it). Tests and benchmarks use it to run any level.
// Every level's set holds its own kernels, except that AVX_FMA holds AVX's
// decimators on float input (the formats below), which are faster here.
const FIR_F32_2CHKernelSet& FIR_F32_2CHKernelsAt(KernelLevel level);
inline constexpr FirFormat kFirPlainDecimatorFormats[] = {F32ToF32, F32ToI16, F32ToI32};
// Each level's own 21 kernels, AVX_FMA's fused decimators included; the
// tests run them and the benchmarks weigh them against the installed set.
const FIR_F32_2CHKernelSet& FIR_F32_2CHOwnKernelsAt(KernelLevel level);

// Fills FIR_F32_2CHKernelTable with the set of the first level of
// kLadderFirF32_2CH that the feature word allows. Called once at load.
void InitFIR_F32_2CHKernels(uint32_t features);

// Input pairs the vector levels' float resamplers take per pass through
// their linear window.
constexpr uint32_t kInterpPiecePairs = 1024;
// Input pairs their single-rate filters on float input take per pass
// through theirs.
constexpr uint32_t kSinglePiecePairs = 1024;

class TFIR_F32_2CH : public TFIRKernelFilter<FIR_F32_2CHKernel, FIR_F32_2CHKernelTable> {
 public:
  // A working single-rate band-pass of 128 taps (300 .. 5000 Hz at 32000 Hz).
  // If the allocation fails the object keeps last error 8 and its kernels
  // write nothing until a length or ratio change succeeds.
  TFIR_F32_2CH();

  void LoadCoefficients(const double* taps, bool reset) override;
  bool Allocate() override;

  // Restarts a stream: zeroes the history, the countdown and the ring index;
  // the polyphase phase is kept.
  void Reset();

  // Typed calls through the kernel slots; n counts pairs, the buffers hold
  // interleaved I/Q.
  uint32_t Filter(int16_t* out, const int16_t* in, uint32_t n) { return Kernels[I16ToI16](this, out, in, n); }
  uint32_t Filter(float* out, const int16_t* in, uint32_t n) { return Kernels[I16ToF32](this, out, in, n); }
  uint32_t Filter(int32_t* out, const int32_t* in, uint32_t n) { return Kernels[I32ToI32](this, out, in, n); }
  uint32_t Filter(float* out, const int32_t* in, uint32_t n) { return Kernels[I32ToF32](this, out, in, n); }
  uint32_t Filter(float* out, const float* in, uint32_t n) { return Kernels[F32ToF32](this, out, in, n); }
  uint32_t Filter(int16_t* out, const float* in, uint32_t n) { return Kernels[F32ToI16](this, out, in, n); }
  uint32_t Filter(int32_t* out, const float* in, uint32_t n) { return Kernels[F32ToI32](this, out, in, n); }

 private:
  friend struct FIR_F32_2CHKernelAccess;

  float* coeffs_ = nullptr;  // pairs (c, c): doubled direct array or L phase blocks
  float* delay_ = nullptr;   // history pairs; start of the 32-byte aligned block
  float* window_ = nullptr;  // scratch: N - 1 + kSinglePiecePairs pairs (direct), P - 1 + kInterpPiecePairs (polyphase)
  float* linear_ = nullptr;  // polyphase: L branches of P pairs, oldest first, zeros ahead
  uint32_t ring_ = 0;        // 0 .. R-1 (R = N direct, B polyphase); counts down
  uint32_t branch_ = 0;      // B = N/L + 1 (polyphase)
  uint32_t readLength_ = 0;  // P - 4: the dot products read P pairs (polyphase)
  uint32_t blockStride_ = 0; // S pairs per phase block (polyphase)
  uint64_t outputStep_ = 0;  // M*S pairs: phase advance per output
  uint64_t inputStep_ = 0;   // L*S pairs: phase step back per input
  // The current phase is kept as a block number (0 .. L-1 before an output
  // is due) rather than a pointer, so huge ratios cannot overflow it.
  uint32_t currentPhase_ = 0;
};

}  // namespace halvex::dsp
