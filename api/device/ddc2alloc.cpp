// Page allocations of the DDC2 channel pipeline and their failure seam.
#include "ddc2alloc.h"

#include <atomic>

#include "apicore.h"

namespace halvex {

namespace {
std::atomic<int32_t> gSkip{0};
std::atomic<int32_t> gFail{0};
}  // namespace

// With skip 1 and count 2, the first call passes, the next two fail and later ones pass again.
bool AllocationSeamFails() {
  if (gFail.load(std::memory_order_relaxed) <= 0) return false;
  if (gSkip.load(std::memory_order_relaxed) > 0) {
    gSkip.fetch_sub(1);
    return false;
  }
  // fetch_sub returns the value before the decrement, so of two threads racing for the last
  // failure only one gets it.
  return gFail.fetch_sub(1) > 0;
}

void SetAllocationFailure(int32_t skip, int32_t count) {
  gSkip = skip;
  gFail = count;
}

float* AllocateFloats(uint64_t count) {
  if (AllocationSeamFails()) return nullptr;
  return static_cast<float*>(PageAllocArray(count ? count : 1, sizeof(float)));
}

void FreeFloats(float* p) { PageFree(p); }

}  // namespace halvex
