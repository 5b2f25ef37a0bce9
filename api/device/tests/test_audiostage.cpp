// Audio stage tests: block assembly, the three taps with gain, filter,
// volume and mute, the setting clamps, the 48 kHz resampler and the
// failure path of a filter length change.
#include <gtest/gtest.h>

#include "audiostage.h"
#include "ddc2alloc.h"
#include "ddc2testsignals.h"

namespace halvex {
namespace {

class AudioStageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsig::InitKernels(); }
  void SetUp() override {
    stage.Sink = &taps;
    ASSERT_TRUE(stage.SetupResampler(48000));
    ASSERT_EQ(stage.Allocate(100, 48000, 1024), 0u);  // 128-sample blocks
    stage.Running = 1;
  }
  std::vector<float> Tone(size_t n, double f, double a) {
    std::vector<float> x(n);
    for (size_t k = 0; k < n; ++k) x[k] = float(a * sin(2 * M_PI * f * k / 48000));
    return x;
  }
  TAudioStage stage;
  testsig::TTapRecorder taps;
};

TEST_F(AudioStageTest, BlockLengthIsRoundedToSixtyFourSamples) {
  EXPECT_EQ(stage.BlockLength, 128u);
  ASSERT_EQ(stage.Allocate(0, 48000, 1024), 0u);
  EXPECT_EQ(stage.BlockLength, 64u);
  ASSERT_EQ(stage.Allocate(1000, 48000, 1024), 0u);
  EXPECT_EQ(stage.BlockLength, 1024u);
  EXPECT_EQ(stage.ResamplerBuffer, nullptr);  // 48000 Hz needs no resampling
}

TEST_F(AudioStageTest, PiecesAreDeliveredOnlyAsWholeBlocks) {
  std::vector<float> x(1000, 0.1f);
  stage.ProcessAudio(x.data(), 100);
  EXPECT_EQ(taps.Blocks[0], 0u);
  stage.ProcessAudio(x.data(), 100);
  EXPECT_EQ(taps.Blocks[0], 1u);
  EXPECT_EQ(stage.Fill, 72u);
  stage.ProcessAudio(x.data(), 600);  // 672 samples: five more blocks, 32 left
  EXPECT_EQ(taps.Blocks[0], 6u);
  EXPECT_EQ(taps.Blocks[1], 6u);
  EXPECT_EQ(taps.Blocks[2], 6u);
  EXPECT_EQ(stage.Fill, 32u);
}

TEST_F(AudioStageTest, MuteSilencesTapTwoOnly) {
  stage.Mute = 1;
  auto x = Tone(4096, 1000, 0.5);
  stage.ProcessAudio(x.data(), int32_t(x.size()));
  EXPECT_GT(testsig::Rms(taps.Taps[0].data(), taps.Taps[0].size()), 0.3);
  EXPECT_GT(testsig::Rms(taps.Taps[1].data() + 512, taps.Taps[1].size() - 512), 0.3);
  for (float v : taps.Taps[2]) ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioStageTest, VolumeScalesTapTwoByTheCubeOfItsStep) {
  auto x = Tone(4096, 1000, 0.5);
  stage.SetVolume(200);
  EXPECT_EQ(stage.Volume, 31);
  EXPECT_EQ(stage.VolumeFactor, 1.0f);
  stage.ProcessAudio(x.data(), int32_t(x.size()));
  EXPECT_EQ(taps.Taps[1], taps.Taps[2]);
  taps = {};
  stage.SetVolume(20);
  stage.ProcessAudio(x.data(), int32_t(x.size()));
  const double ratio = testsig::Rms(taps.Taps[2].data() + 512, 3000) / testsig::Rms(taps.Taps[1].data() + 512, 3000);
  EXPECT_NEAR(ratio, pow(20.0 / 31, 3), 1e-4);
  taps = {};
  stage.SetVolume(0);
  stage.ProcessAudio(x.data(), int32_t(x.size()));
  for (float v : taps.Taps[2]) ASSERT_EQ(v, 0.0f);
}

TEST_F(AudioStageTest, GainLimitsSamplesToUnityAtTapZero) {
  stage.SetGain(6.0);
  auto x = Tone(1024, 1000, 0.9);
  stage.ProcessAudio(x.data(), int32_t(x.size()));
  float mx = 0;
  for (float v : taps.Taps[0]) mx = std::max(mx, fabsf(v));
  EXPECT_EQ(mx, 1.0f);
}

TEST_F(AudioStageTest, FilterSwitchKeepsTheAudioInTime) {
  // Off: the block is delayed by the filter's centre tap; on: a band-pass
  // with the same delay, so an in-band tone lines up in both.
  auto x = Tone(8192, 1000, 0.5);
  stage.ProcessAudio(x.data(), int32_t(x.size()));
  std::vector<float> off = taps.Taps[1];
  TAudioStage on;
  testsig::TTapRecorder onTaps;
  on.Sink = &onTaps;
  on.SetupResampler(48000);
  ASSERT_EQ(on.Allocate(100, 48000, 1024), 0u);
  on.FilterOn = 1;
  on.ProcessAudio(x.data(), int32_t(x.size()));
  // The delay-only path and the filter kernels of the filter library differ
  // by at most one sample (its delay-only path is one sample ahead of the
  // kernels' centre tap); beyond that the two must line up.
  double diff = 1e9;
  for (int lag = 0; lag <= 1; ++lag) {
    double d = 0;
    for (size_t k = 2048; k + 1 < off.size(); ++k) d = std::max(d, double(fabsf(off[k] - onTaps.Taps[1][k + lag])));
    diff = std::min(diff, d);
  }
  EXPECT_LT(diff, 0.02);
  // And the band-pass removes what lies outside 300 .. 3000 Hz.
  auto hum = Tone(8192, 8000, 0.5);
  onTaps = {};
  on.ProcessAudio(hum.data(), int32_t(hum.size()));
  EXPECT_LT(testsig::Rms(onTaps.Taps[1].data() + 2048, 4096), 0.005);
}

TEST_F(AudioStageTest, FilterParamsAreClampedBeforeTheDesign) {
  stage.SetFilterParams(30000, 30000, 3.0);
  EXPECT_EQ(stage.Filter->GetLowEdge(), 23999.0);
  EXPECT_EQ(stage.Filter->GetHighEdge(), 24000.0);
  EXPECT_EQ(stage.Filter->GetTilt(), 0.0);
  stage.SetFilterParams(0, 0, -20);
  EXPECT_EQ(stage.Filter->GetLowEdge(), 0.0);
  EXPECT_EQ(stage.Filter->GetHighEdge(), 1.0);
  EXPECT_DOUBLE_EQ(stage.Filter->GetTilt(), -9.9);
  stage.SetFilterParams(100, 2000, NAN);
  EXPECT_DOUBLE_EQ(stage.Filter->GetTilt(), -9.9);
}

TEST_F(AudioStageTest, FilterLengthIsRoundedAndLimited) {
  EXPECT_EQ(stage.SetFilterLength(10), 0u);
  EXPECT_EQ(stage.FilterLength, 64u);
  EXPECT_EQ(stage.SetFilterLength(100000), 0u);
  EXPECT_EQ(stage.FilterLength, 32768u);
  EXPECT_EQ(stage.SetFilterLength(1000), 0u);
  EXPECT_EQ(stage.FilterLength, 1024u);
}

TEST_F(AudioStageTest, FailedFilterLengthChangeKeepsTheOldFilter) {
  stage.SetFilterParams(400, 2500, 0);
  const dsp::TFIR_F32* before = stage.Filter.get();
  SetAllocationFailure(0, 1);
  EXPECT_EQ(stage.SetFilterLength(2048), 14u);
  SetAllocationFailure(0, 0);
  EXPECT_EQ(stage.Filter.get(), before);
  EXPECT_EQ(stage.FilterLength, 512u);
  EXPECT_TRUE(stage.Filter->IsAllocated());
  EXPECT_EQ(stage.SetFilterLength(2048), 0u);
  EXPECT_EQ(stage.Filter->GetLowEdge(), 400.0);  // the band carries over
  EXPECT_EQ(stage.Filter->GetHighEdge(), 2500.0);
}

struct ResampleCase {
  uint32_t Rate, Interpolation, Decimation;
};
class AudioResampler : public ::testing::TestWithParam<ResampleCase> {
 protected:
  static void SetUpTestSuite() { testsig::InitKernels(); }
};
TEST_P(AudioResampler, BringsTheDemodulatorRateTo48000) {
  const ResampleCase& c = GetParam();
  TAudioStage stage;
  ASSERT_TRUE(stage.SetupResampler(c.Rate));
  ASSERT_EQ(stage.ResamplerNeeded, 1);
  EXPECT_EQ(stage.Resampler->GetInterpolation(), c.Interpolation);
  EXPECT_EQ(stage.Resampler->GetDecimation(), c.Decimation);
  ASSERT_EQ(stage.Allocate(1024, c.Rate, 1024), 0u);
  ASSERT_NE(stage.ResamplerBuffer, nullptr);
  const uint32_t room = TAudioStage::ResamplerBufferLength(c.Rate, 1024, c.Rate);
  std::vector<float> x(1024);
  uint64_t produced = 0;
  for (int b = 0; b < 20; ++b) {
    const uint32_t m = stage.Resampler->Filter(stage.ResamplerBuffer, static_cast<const float*>(x.data()), 1024);
    ASSERT_LE(m, room);
    produced += m;
  }
  EXPECT_NEAR(double(produced) / 20, 1024.0 * 48000 / c.Rate, 1.0);
}
INSTANTIATE_TEST_SUITE_P(Table, AudioResampler,
                         ::testing::Values(ResampleCase{25000, 48, 25}, ResampleCase{32000, 3, 2},
                                           ResampleCase{40000, 6, 5}, ResampleCase{50000, 24, 25},
                                           ResampleCase{62500, 96, 125}, ResampleCase{80000, 3, 5}));

}  // namespace
}  // namespace halvex
