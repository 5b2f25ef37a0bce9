// TFIRKernelFilter: what the single- and two-channel filters share between
// the design half (TFIRBase) and their own run-time layouts: the seven kernel
// slots copied from the family's table, the construction sequence and the
// one aligned run-time block.
#pragma once
#include <malloc.h>

#include <array>
#include <cstdint>

#include "firdesign.h"
#include "firformats.h"

namespace halvex::dsp {

// Kernel: the family's kernel pointer type; Table: the family's kernel table,
// which the slots are copied from at construction, allocation and ratio change.
template <class Kernel, std::array<Kernel, kFirKernelCount>& Table>
class TFIRKernelFilter : public TFIRBase {
 public:
  using KernelSet = std::array<Kernel, kFirKernelCount>;

  ~TFIRKernelFilter() override { _aligned_free(runBlock_); }

  // Reduces L/M, reallocates, redesigns with reset and installs the kernels
  // of the form the reduced ratio selects (also for an unchanged ratio).
  // False (87 or 8) on failure; a refused ratio (87) leaves the kernels as
  // they were.
  bool SetRatio(uint32_t interpolation, uint32_t decimation) {
    if (!TFIRBase::SetRatio(interpolation, decimation)) return false;
    SelectKernels(Table);
    return true;
  }

  // Installs the kernels of the current form from a set (normally the table).
  void SelectKernels(const KernelSet& set) {
    const FirForm form = GetForm();
    for (uint32_t fmt = 0; fmt < FIR_FORMAT_COUNT; ++fmt) Kernels[fmt] = set[FirKernelIndex(FirFormat(fmt), form)];
  }

  bool IsAllocated() const { return runBlock_ != nullptr; }
  FirForm GetForm() const { return FirFormFor(interpolation_, decimation_); }

  // Kernel slots, indexed by FirFormat.
  Kernel Kernels[FIR_FORMAT_COUNT];

 protected:
  TFIRKernelFilter() = default;

  // The subclass constructor's whole body (the subclass's Allocate cannot
  // run from here before the subclass exists): kernels first, so the slots
  // are valid even when the allocation fails, then allocate, design with
  // reset, and the kernels of the resulting form.
  void Construct() {
    SelectKernels(Table);
    Allocate();
    Redesign(true);  // does nothing when the allocation failed
    SelectKernels(Table);
  }

  void ReleaseRunBlock() {
    _aligned_free(runBlock_);
    runBlock_ = nullptr;
  }

  // A new 32-byte aligned run-time block of `floats` floats, after the old
  // one is released. Sized in 64 bits: a huge length or ratio must fail, not
  // wrap, in the 32-bit build. On failure the design block goes too (the
  // object holds no buffers), last error 8, null.
  float* NewRunBlock(uint64_t floats) {
    ReleaseRunBlock();
    const uint64_t bytes = floats * sizeof(float);
    void* block = (bytes <= SIZE_MAX / 2) ? _aligned_malloc(size_t(bytes), 32) : nullptr;
    if (!block) {
      FreeDesignBlock();
      LastError = FIR_ERROR_NOT_ENOUGH_MEMORY;
      return nullptr;
    }
    runBlock_ = static_cast<float*>(block);
    return runBlock_;
  }

 private:
  float* runBlock_ = nullptr;  // owns the run-time block
};

}  // namespace halvex::dsp
