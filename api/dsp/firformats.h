// Vocabulary shared by the FIR kernel families: the seven sample formats
// (the index of an object's kernel slot) and the three rate forms.
#pragma once
#include <cstdint>

namespace halvex::dsp {

// Kernel slots of a filter object, by sample format. Integer inputs enter the
// delay line as the float of the same value; integer outputs saturate.
enum FirFormat : uint32_t {
  I16ToI16 = 0,
  I16ToF32 = 1,
  I32ToI32 = 2,
  I32ToF32 = 3,
  F32ToF32 = 4,
  F32ToI16 = 5,
  F32ToI32 = 6,
  FIR_FORMAT_COUNT = 7,
};

// Rate forms, in the order a kernel table stores them for each format.
enum FirForm : uint32_t {
  SingleRate = 0,     // L = 1, M = 1
  Interpolating = 1,  // L >= 2, any M: polyphase resampler by L/M
  Decimating = 2,     // L = 1, M >= 2: keeps every M-th output
  FIR_FORM_COUNT = 3,
};

// Number of entries of a kernel table: every format in every form.
inline constexpr uint32_t kFirKernelCount = uint32_t(FIR_FORMAT_COUNT) * uint32_t(FIR_FORM_COUNT);

constexpr uint32_t FirKernelIndex(FirFormat format, FirForm form) {
  return uint32_t(format) * uint32_t(FIR_FORM_COUNT) + uint32_t(form);
}

// The form a reduced ratio L/M runs in.
constexpr FirForm FirFormFor(uint32_t interpolation, uint32_t decimation) {
  return interpolation >= 2 ? Interpolating : (decimation >= 2 ? Decimating : SingleRate);
}

}  // namespace halvex::dsp
