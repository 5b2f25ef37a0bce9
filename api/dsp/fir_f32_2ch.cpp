// TFIR_F32_2CH (see fir_f32_2ch.h): run-time layouts and allocation of the
// two-channel filter. The kernels are in fir_f32_2ch_kernels.cpp.
#include "fir_f32_2ch.h"

#include <cstdint>
#include <cstring>

namespace halvex::dsp {

TFIR_F32_2CH::TFIR_F32_2CH() { Construct(); }

bool TFIR_F32_2CH::Allocate() {
  ReleaseRunBlock();
  delay_ = coeffs_ = window_ = linear_ = nullptr;
  if (!TFIRBase::Allocate()) return false;

  const uint32_t n = taps_;
  const uint32_t L = interpolation_;
  uint64_t pairs, delayPairs;
  if (L >= 2) {
    branch_ = n / L + 1;
    const uint32_t P = (branch_ + 3u) & ~3u;
    readLength_ = P - 4;
    blockStride_ = (branch_ + P - 1u + 3u) & ~3u;
    outputStep_ = uint64_t(decimation_) * blockStride_;
    inputStep_ = uint64_t(L) * blockStride_;
    delayPairs = P;
    // After the phase blocks: each phase's branch again, oldest first and
    // right-aligned in P pairs, for the vector levels' float resamplers,
    // which read their windows in time order; then their window of history
    // and input (the last P - 1 pairs and one piece of the call).
    pairs = P + inputStep_ + uint64_t(L) * P + (P - 1 + kInterpPiecePairs);
  } else {
    branch_ = readLength_ = blockStride_ = 0;
    outputStep_ = inputStep_ = 0;
    delayPairs = n;
    pairs = 4ull * n - 1 + kSinglePiecePairs;  // delay line, doubled coefficients, window
  }
  float* block = NewRunBlock(pairs * 2);
  if (!block) return false;
  delay_ = block;
  coeffs_ = delay_ + 2 * delayPairs;
  if (L < 2) {
    window_ = coeffs_ + 4 * size_t(n);
  } else {
    linear_ = coeffs_ + 2 * size_t(inputStep_);
    window_ = linear_ + 2 * size_t(L) * (readLength_ + 4);
  }
  std::memset(delay_, 0, size_t(delayPairs) * 2 * sizeof(float));
  ring_ = (L >= 2 ? branch_ : n) - 1;
  currentPhase_ = 0;
  SelectKernels(FIR_F32_2CHKernelTable);
  return true;
}

void TFIR_F32_2CH::LoadCoefficients(const double* taps, bool reset) {
  if (!IsAllocated()) return;
  const uint32_t n = taps_;
  const uint32_t L = interpolation_;
  if (L >= 2) {
    const uint32_t B = branch_;
    const size_t S = blockStride_;
    std::memset(coeffs_, 0, size_t(inputStep_) * 2 * sizeof(float));
    for (uint32_t p = 0; p < L; ++p) {
      float* block = coeffs_ + 2 * size_t(p) * S;
      uint32_t e = B - 1;
      for (uint64_t t = p; t < n; t += L, --e) block[2 * e] = block[2 * e + 1] = float(taps[t]);
      std::memcpy(block + 2 * B, block, size_t(B) * 2 * sizeof(float));
      const uint32_t P = readLength_ + 4;
      float* lin = linear_ + 2 * size_t(p) * P;
      std::memset(lin, 0, size_t(P - B) * 2 * sizeof(float));
      std::memcpy(lin + 2 * size_t(P - B), block, size_t(B) * 2 * sizeof(float));
    }
    if (reset) {
      ring_ = B - 1;
      currentPhase_ = 0;
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      const float c = float(taps[i]);
      coeffs_[2 * i] = coeffs_[2 * i + 1] = coeffs_[2 * (n + i)] = coeffs_[2 * (n + i) + 1] = c;
    }
    if (reset) ring_ = n - 1;
  }
}

void TFIR_F32_2CH::Reset() {
  if (!IsAllocated()) return;
  const uint32_t R = (interpolation_ >= 2) ? branch_ : taps_;
  std::memset(delay_, 0, size_t(R) * 2 * sizeof(float));
  decimationPhase_ = 0;
  ring_ = R - 1;
}

}  // namespace halvex::dsp
