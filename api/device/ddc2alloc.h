// Page-granular buffers of the DDC2 channel pipeline (blocks, work buffers,
// audio blocks) and the seam through which tests make the next allocations
// fail, so the paths that must keep their old state can be exercised.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace halvex {

// count floats in whole committed read-write pages, zeroed; null on failure,
// also when count floats do not fit the address space (count is 64-bit so a
// caller's length times its width cannot wrap before it gets here).
float* AllocateFloats(uint64_t count);
void FreeFloats(float* p);

// True when the seam says this allocation is to fail; every allocation of
// the pipeline (buffers and new filters) asks it first.
bool AllocationSeamFails();

// Test seam: the next `skip` allocations succeed, the `count` after them
// fail. SetAllocationFailure(0, 0) switches it off.
void SetAllocationFailure(int32_t skip, int32_t count);

}  // namespace halvex
