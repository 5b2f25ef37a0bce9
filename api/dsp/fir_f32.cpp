// TFIR_F32 (see fir_f32.h): run-time layouts, allocation and the delay-only
// path of the single-channel filter. The kernels are in fir_f32_kernels.cpp.
#include "fir_f32.h"

#include <cstdint>
#include <cstring>

namespace halvex::dsp {

// Places the delay line and the coefficients in one run-time block and fills the coefficients from
// the designed taps. Allocate fixes the layout from length and ratio; until it has succeeded, the
// other methods return without touching the buffers. ring_ counts down through the history and
// restarts at its last index.
TFIR_F32::TFIR_F32() { Construct(); }

bool TFIR_F32::Allocate() {
  ReleaseRunBlock();
  delay_ = coeffs_ = nullptr;
  if (!TFIRBase::Allocate()) return false;

  const uint32_t n = taps_;
  const uint32_t L = interpolation_;
  uint64_t floats, delayFloats;
  if (L >= 2) {
    phaseLength_ = n / L + 1;
    paddedPhase_ = (phaseLength_ + 3u) & ~3u;
    // Leaves room for the branch stored twice, so that P floats can be read from any of the D
    // start positions without wrapping. With 128 taps and L = 3, D = 43, P = 44 and S = 88.
    rowStride_ = (phaseLength_ + paddedPhase_ - 1u + 3u) & ~3u;
    outputStep_ = uint64_t(decimation_) * rowStride_;
    tableSpan_ = uint64_t(L) * rowStride_;
    delayFloats = paddedPhase_;
    floats = paddedPhase_ + tableSpan_;
  } else {
    phaseLength_ = paddedPhase_ = rowStride_ = 0;
    outputStep_ = tableSpan_ = 0;
    delayFloats = n;
    floats = 3ull * n;
  }
  float* block = NewRunBlock(floats);
  if (!block) return false;
  delay_ = block;
  coeffs_ = delay_ + delayFloats;
  std::memset(delay_, 0, size_t(delayFloats) * sizeof(float));
  ring_ = int32_t((L >= 2 ? phaseLength_ : n) - 1);
  currentRow_ = 0;
  SelectKernels(FIR_F32KernelTable);
  return true;
}

void TFIR_F32::LoadCoefficients(const double* taps, bool reset) {
  if (!IsAllocated()) return;
  const uint32_t n = taps_;
  const uint32_t L = interpolation_;
  if (L >= 2) {
    const uint32_t D = phaseLength_;
    const size_t S = rowStride_;
    std::memset(coeffs_, 0, size_t(tableSpan_) * sizeof(float));
    for (uint32_t p = 0; p < L; ++p) {
      float* row = coeffs_ + size_t(p) * S;
      uint32_t e = D - 1;
      // Taps go in backwards from place D - 1, and a shorter branch keeps zeros in front. With 128
      // taps and L = 3, branch 0 fills all 43 places, while branch 2 has 42 taps and leaves row[0]
      // zero.
      for (uint64_t t = p; t < n; t += L, --e) row[e] = float(taps[t]);
      std::memcpy(row + D, row, D * sizeof(float));
    }
    if (reset) {
      ring_ = int32_t(D - 1);
      currentRow_ = 0;
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) coeffs_[i] = coeffs_[n + i] = float(taps[i]);
    if (reset) ring_ = int32_t(n - 1);
  }
}

void TFIR_F32::Reset() {
  if (!IsAllocated()) return;
  const uint32_t len = (interpolation_ >= 2) ? phaseLength_ : taps_;
  std::memset(delay_, 0, len * sizeof(float));
  decimationPhase_ = 0;
  ring_ = int32_t(len - 1);
}

int32_t TFIR_F32::ProcessDelayOnly(float* out, const float* in, int32_t count) {
  if (interpolation_ != 1 || decimation_ != 1 || !IsAllocated() || count <= 0) return 0;
  const uint32_t n = taps_;
  uint32_t r = uint32_t(ring_);
  // Read index (r - N/2 - 1) mod N: N/2 - 1 samples behind the write position.
  uint32_t q = (r + n - (n / 2 + 1)) % n;
  const float g = float(gain_);
  for (int32_t i = 0; i < count; ++i) {
    // The input is stored before out[i] is written, which is what allows in-place use. With N =
    // 128 and r = 127 it goes to slot 0, and the output comes from slot 65, filled 63 samples
    // earlier.
    delay_[n - 1 - r] = in[i];
    r = (r == 0) ? n - 1 : r - 1;
    out[i] = g * delay_[n - 1 - q];
    q = (q == 0) ? n - 1 : q - 1;
  }
  ring_ = int32_t(r);
  return count;
}

}  // namespace halvex::dsp
