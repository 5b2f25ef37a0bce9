// Constant tables shared by the device and the driver access layer: the 33
// DDC types, the wide-band offload plan and the exact rates behind the
// rounded ones.
#pragma once

#include "HalvexAPI.h"

namespace halvex {

extern const HalvexDDCInfo HalvexDDCTypeTable[HALVEX_DDC_TYPE_COUNT];

// One FIR stage: taps, interpolation, decimation, cut-off in Hz.
struct HalvexFilterStage {
  int32_t Taps;
  int32_t Interpolation;
  int32_t Decimation;
  int32_t CutOff;
};

// One row per DDC type 22 to 32: the device stage (decimation by 20) and the
// two host stages that bring the rate to 80000.
struct HalvexWidebandPlanRow {
  HalvexFilterStage Device;
  HalvexFilterStage Host1;
  HalvexFilterStage Host2;
};
constexpr uint32_t kWidebandFirstType = 22;
extern const HalvexWidebandPlanRow HalvexWidebandPlan[11];

// The integer rates that stand for 100000000/k become the exact quotient.
double GetExactSampleRate(uint32_t rate);

}  // namespace halvex
