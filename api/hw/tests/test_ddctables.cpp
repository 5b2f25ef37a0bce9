// The constant tables shared by the device and the driver access layer: the
// 33 DDC types, the wide-band plan and the exact rates behind rounded ones.
#include <gtest/gtest.h>

#include "ddctables.h"

using namespace halvex;

namespace {

TEST(DDCTypeTable, HasItsRowsInRisingOrderWithTheirBitWidths) {
  for (uint32_t t = 0; t < HALVEX_DDC_TYPE_COUNT; ++t) {
    const HalvexDDCInfo& r = HalvexDDCTypeTable[t];
    EXPECT_EQ(r.BitsPerSample, t < 22 ? 32u : 16u) << t;
    EXPECT_LT(r.Bandwidth, r.SampleRate) << t;
    if (t > 0) {
      EXPECT_GT(r.SampleRate, HalvexDDCTypeTable[t - 1].SampleRate) << t;
      EXPECT_GT(r.Bandwidth, HalvexDDCTypeTable[t - 1].Bandwidth) << t;
    }
  }
  const struct {
    uint32_t type, rate, bandwidth;
  } known[] = {{0, 25000, 20000}, {5, 80000, 64000}, {18, 1666667, 1250000}, {22, 4000000, 3200000},
               {32, 40000000, 32000000}};
  for (const auto& k : known) {
    EXPECT_EQ(HalvexDDCTypeTable[k.type].SampleRate, k.rate) << k.type;
    EXPECT_EQ(HalvexDDCTypeTable[k.type].Bandwidth, k.bandwidth) << k.type;
  }
}

TEST(ExactSampleRate, RoundedRatesBecomeTheirQuotients) {
  const struct {
    uint32_t rate;
    double exact;
  } cases[] = {{416667, 1e8 / 240}, {833333, 1e8 / 120}, {1666667, 1e8 / 60}, {3333333, 1e8 / 30},
               {8333333, 1e8 / 12}, {16666667, 1e8 / 6},  {33333333, 1e8 / 3},  {25000, 25000.0},
               {3333334, 3333334.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(GetExactSampleRate(c.rate), c.exact) << c.rate;
}

// Every row takes its type's exact rate down by 20 in the device stage and
// then to 80000 through the host stages that run (interpolation differs
// from decimation); a wrong factor anywhere breaks this.
TEST(WidebandPlan, EveryRowEndsAtEightyKilohertz) {
  for (uint32_t t = kWidebandFirstType; t < HALVEX_DDC_TYPE_COUNT; ++t) {
    const HalvexWidebandPlanRow& r = HalvexWidebandPlan[t - kWidebandFirstType];
    EXPECT_EQ(r.Device.Interpolation, 1) << t;
    EXPECT_EQ(r.Device.Decimation, 20) << t;
    double rate = GetExactSampleRate(HalvexDDCTypeTable[t].SampleRate) / 20;
    ASSERT_NE(r.Host1.Interpolation, r.Host1.Decimation) << t;
    rate = rate * r.Host1.Interpolation / r.Host1.Decimation;
    if (r.Host2.Interpolation != r.Host2.Decimation) rate = rate * r.Host2.Interpolation / r.Host2.Decimation;
    EXPECT_NEAR(rate, 80000.0, 1e-6) << t;
    EXPECT_GT(r.Device.Taps, 0) << t;
    EXPECT_GT(r.Host1.Taps, 0) << t;
  }
  EXPECT_EQ(HalvexWidebandPlan[0].Host2.Interpolation, HalvexWidebandPlan[0].Host2.Decimation);  // 22: one stage
  EXPECT_EQ(HalvexWidebandPlan[10].Device.CutOff, 50000);
  EXPECT_EQ(HalvexWidebandPlan[3].Host1.Taps, 456);
}

}  // namespace
