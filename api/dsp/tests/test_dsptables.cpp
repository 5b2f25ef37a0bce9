// DSP tables: sizes, known rows and the registry's build and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dsptables.h"

using namespace halvex::dsp;

namespace {

class DspTables : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests then share the global tables and must
  // leave them unchanged.
  static void SetUpTestSuite() { InitDspTables(); }
};

TEST_F(DspTables, SizesCoverTheFullRanges) {
  // 513 entries are 512 steps plus the end point, and 1001 are 1000 steps plus the closing one, so
  // indices 512 and 1000 are valid.
  EXPECT_EQ(sizeof(Log2TableF32), 513 * sizeof(float));
  EXPECT_EQ(sizeof(Log2TableF64), 513 * sizeof(double));
  EXPECT_EQ(sizeof(CosTable), 1001 * sizeof(float));
  EXPECT_EQ(sizeof(SinTable), 1001 * sizeof(float));
  EXPECT_EQ(sizeof(NegSinTable), 1001 * sizeof(float));
}

TEST_F(DspTables, LevelFactorIsDecibelsPerDoubling) {
  EXPECT_EQ(LevelFactor, 3.0102999210357666f);
}

TEST_F(DspTables, Log2TablesHoldKnownRows) {
  EXPECT_EQ(Log2TableF32[0], 0.0f);
  // Row i holds log2(1 + i/512), so row 256 is log2(1.5).
  EXPECT_EQ(Log2TableF32[256], 0.58496249f);
  EXPECT_EQ(Log2TableF32[512], 1.0f);
  // ln 2 over ln 2 rounded to float: just off 1 in double.
  EXPECT_EQ(Log2TableF64[512], std::log(2.0) * (1.0 / 0.6931471824645996));
  for (int i = 0; i < 513; ++i) {
    ASSERT_EQ(Log2TableF32[i], static_cast<float>(Log2TableF64[i])) << i;
    ASSERT_NEAR(Log2TableF64[i], std::log2(1.0 + i / 512.0), 1e-7) << i;
    // Row 0 has no row before it to compare with.
    if (i) {
      ASSERT_GT(Log2TableF64[i], Log2TableF64[i - 1]) << i;
    }
  }
}

TEST_F(DspTables, CircleTablesCloseTheTurnWithDoubleAngles) {
  EXPECT_EQ(CosTable[0], 1.0f);
  EXPECT_EQ(SinTable[0], 0.0f);
  // The double nearest to a quarter turn is slightly off, so its cosine is about 6.1e-17. A float
  // can hold that, and the entry must stay nonzero.
  EXPECT_NEAR(CosTable[250], 6.1e-17, 0.1e-17);
  EXPECT_NE(CosTable[250], 0.0f);
  EXPECT_EQ(CosTable[500], -1.0f);
  EXPECT_EQ(CosTable[1000], 1.0f);
  EXPECT_NEAR(SinTable[1000], -2.4e-16, 0.1e-16);
  EXPECT_EQ(SinTable[250], 1.0f);
  for (int i = 0; i < 1001; ++i) {
    ASSERT_EQ(NegSinTable[i], -SinTable[i]) << i;
    ASSERT_EQ(CosTable[i], static_cast<float>(std::cos(i * 2.0 * 3.14159265358979323846 * 0.001))) << i;
  }
}

TEST(FFTTableRegistry, BuildsSixEmptyMapsAndReleasesThem) {
  InitFFTTableRegistry();
  ASSERT_TRUE(FFTTableRegistry.Ready);
  FFTTableMap* first[6];
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(FFTTableRegistry.Maps[i], nullptr) << i;
    EXPECT_TRUE(FFTTableRegistry.Maps[i]->empty()) << i;
    // The pointers are kept so that the comparison after the second InitFFTTableRegistry call can
    // show that no map was replaced.
    first[i] = FFTTableRegistry.Maps[i];
  }
  EXPECT_EQ(sizeof(FFTTableMap::value_type), 16u);
  InitFFTTableRegistry();  // a second call keeps the registry as it is
  EXPECT_EQ(0, std::memcmp(first, FFTTableRegistry.Maps, sizeof first));
  // Taking and leaving the lock shows it still works after the repeated call. This has to come
  // before the registry is freed.
  EnterCriticalSection(&FFTTableRegistry.Lock);
  LeaveCriticalSection(&FFTTableRegistry.Lock);
  FreeFFTTableRegistry();
  EXPECT_FALSE(FFTTableRegistry.Ready);
  for (FFTTableMap* m : FFTTableRegistry.Maps) EXPECT_EQ(m, nullptr);
  FreeFFTTableRegistry();  // releasing twice is harmless
}

}  // namespace
