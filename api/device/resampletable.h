// How each DDC1 type is brought to its DDC2 rate: two rational FIR stages
// {taps, interpolation, decimation, cut-off in Hz}; a stage is active when
// its interpolation differs from its decimation, the second only after the first.
#pragma once

#include "ddctables.h"

namespace halvex {

struct HalvexDDC2ResampleRow {
  HalvexFilterStage Stage1;
  HalvexFilterStage Stage2;
};
extern const HalvexDDC2ResampleRow HalvexDDC2ResampleTable[HALVEX_DDC_TYPE_COUNT];

}  // namespace halvex
