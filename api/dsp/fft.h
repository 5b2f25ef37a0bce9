// Spectrum engines of HalvexAPI, single and double precision: kernel tables
// of windowed bit-reversed loads, two transforms and the power/level output
// kernels, one table each, filled once at load for the processor.
//
// One frame of a plan of frame length L passes three kernels:
//   complex frame: LoadComplex<fmt>(plan, frame); ComplexPasses(work, twC, 2L);
//                  output kernel over work with count L
//   real frame:    LoadReal<fmt>(plan, frame); RealTransform(work, scratch, twR, L/2);
//                  output kernel with count L/2 (scratch: L/4 complex values)
// ComplexPasses gives X[k] = sum x[j] e^(+2 pi i jk/N), unscaled, natural
// order. RealTransform gives the one-sided spectrum of 2N real samples:
// bin 0 = (sum of the samples, 0), bins 1 .. N-1 = 2 X[k] with
// X[k] = sum x(m) e^(-2 pi i mk/(2N)); the value at N is not kept.
// Levels are 10 log10(power) from a table look-up, never below MinPower's.
//
// Layout rules: L is a multiple of 8, bin counts multiples of 4, N a power of
// two (at least 8 for RealTransform); windows, work buffers and bin arrays
// start on 16-byte boundaries; frames need no alignment. The kernels check
// nothing. The 16-bit loads of the SSE2, SSE3 and AVX forms take each sample
// times 65536 (an owner divides its 16-bit window by 65536 under those forms).
#pragma once
#include <cstdint>

#include "cpufeatures.h"

namespace halvex::dsp {

// The smallest power that enters the level computation (bits 0x0DA24260).
inline constexpr float MinPower = 1.0e-30f;

// The members the load kernels read, in this order.
struct FFTPlanF32 {
  uint32_t FrameLength;    // samples per frame (complex pairs or real values)
  float* Work;             // 2L floats (complex frame) or L floats (real frame)
  uint32_t* RealIndex;     // L/2 entries: float index receiving samples 2p, 2p+1
  uint32_t* ComplexIndex;  // L entries: float index receiving I and Q of sample k
  float* WindowI16;        // L entries each, one per input sample
  float* WindowI32;
  float* WindowFloat;      // for float and double frames
};

struct FFTPlanF64 {
  uint32_t FrameLength;
  double* Work;
  uint32_t* RealIndex;  // indices of doubles in Work
  uint32_t* ComplexIndex;
  double* WindowI16;
  double* WindowI32;
  double* WindowFloat;
};

// Slot order is part of the table's contract.
struct FFTKernelTableF32 {
  void (*LevelsToI16)(int16_t* out, const float* bins, uint32_t count, float floor);  // 0
  void (*LoadRealI16)(FFTPlanF32* plan, const int16_t* frame);                         // 1
  void (*LoadComplexF64)(FFTPlanF32* plan, const double* frame);                       // 2
  void (*PowerToF32)(float* out, const float* bins, uint32_t count);                   // 3
  void (*LoadRealF32)(FFTPlanF32* plan, const float* frame);                           // 4
  void (*ComplexPasses)(float* data, const float* twiddles, int32_t length);           // 5
  void (*LoadRealF64)(FFTPlanF32* plan, const double* frame);                          // 6
  void (*RealTransform)(float* data, float* scratch, const float* twiddles, uint32_t points);  // 7
  void (*LevelsToF32)(float* out, const float* bins, uint32_t count, float floor);     // 8
  void (*LoadComplexI16)(FFTPlanF32* plan, const int16_t* frame);                      // 9
  void (*LoadRealI32)(FFTPlanF32* plan, const int32_t* frame);                         // 10
  void (*LoadComplexF32)(FFTPlanF32* plan, const float* frame);                        // 11
  void (*LoadComplexI32)(FFTPlanF32* plan, const int32_t* frame);                      // 12
};
static_assert(sizeof(FFTKernelTableF32) == 13 * sizeof(void*));

struct FFTKernelTableF64 {
  void (*LoadRealI32)(FFTPlanF64* plan, const int32_t* frame);                            // 0
  void (*LevelsToI16)(int16_t* out, const double* bins, uint32_t count, float floor);     // 1
  void (*RealTransform)(double* data, double* scratch, const double* twiddles, uint32_t points);  // 2
  void (*LoadComplexI16)(FFTPlanF64* plan, const int16_t* frame);                         // 3
  void (*LoadRealF64)(FFTPlanF64* plan, const double* frame);                             // 4
  void (*CopyBinsToF32)(float* out, const double* bins, uint32_t count);                  // 5
  void (*LoadComplexF32)(FFTPlanF64* plan, const float* frame);                           // 6
  void (*PowerToF32)(float* out, const double* bins, uint32_t count);                     // 7
  void (*ComplexPasses)(double* data, const double* twiddles, int32_t length);            // 8
  void (*LoadComplexF64)(FFTPlanF64* plan, const double* frame);                          // 9
  void (*LoadComplexI32)(FFTPlanF64* plan, const int32_t* frame);                         // 10
  void (*LoadRealF32)(FFTPlanF64* plan, const float* frame);                              // 11
  void (*LevelsToF32)(float* out, const double* bins, uint32_t count, float floor);       // 12
  void (*LoadRealI16)(FFTPlanF64* plan, const int16_t* frame);                            // 13
};
static_assert(sizeof(FFTKernelTableF64) == 14 * sizeof(void*));

// The tables, written by their initialisers at library load and read-only
// afterwards. Ladders: kLadderFftF32 (AVX, SSE3, SSE2, SSE, Generic) and
// kLadderFftF64 (AVX, SSE3, SSE2, Generic).
extern FFTKernelTableF32 FFTKernelsF32;
extern FFTKernelTableF64 FFTKernelsF64;
void InitFFTKernelsF32(uint32_t features);
void InitFFTKernelsF64(uint32_t features);

// The set a level of the ladder installs (a level off the ladder gives the
// set of the next lower level that is on it).
FFTKernelTableF32 FFTKernelSetF32(KernelLevel level);
FFTKernelTableF64 FFTKernelSetF64(KernelLevel level);

// Tables an owner builds for a plan.
// ComplexPasses, N points: N/4 entries (cos t, sin t), t = 2 pi rev(q)/N,
// rev over log2(N/4) bits; a table for a larger N serves every smaller N.
void MakeComplexTwiddles(float* out, uint32_t points);
void MakeComplexTwiddles(double* out, uint32_t points);
// RealTransform, N points: N entries (-sin(pi k/N), cos(pi k/N)).
void MakeRealTwiddles(float* out, uint32_t points);
void MakeRealTwiddles(double* out, uint32_t points);
// count entries (a power of two): entry k = 2 rev(k) over log2(count) bits.
// Complex index table: count = L; real index table: count = L/2.
void MakeBitReversedIndex(uint32_t* out, uint32_t count);

}  // namespace halvex::dsp
