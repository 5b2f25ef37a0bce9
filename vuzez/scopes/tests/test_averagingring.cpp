// The averaging ring on its own, as the main window uses it: page-allocated
// slots written downwards, running sums over the newest frames, resizing,
// reset, and averages that stay true to a plain mean over long runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "myaveragingring.h"

namespace {

// Writes one frame by the ring's protocol: every bin of the write slot,
// then the commit.
void CommitFrame(TmyAveragingRing& ring, const std::vector<float>& values) {
  float* slot = ring.GetFrame(ring.GetWriteIndex());
  for (uint32_t i = 0; i < ring.GetBinCount(); ++i) slot[i] = values[i];
  ring.CommitFrame();
}

void CommitLevel(TmyAveragingRing& ring, float level) {
  CommitFrame(ring, std::vector<float>(ring.GetBinCount(), level));
}

// Bin i of frame v: distinct per bin and per frame, exact in float.
std::vector<float> Ramp(uint32_t bins, float v) {
  std::vector<float> f(bins);
  for (uint32_t i = 0; i < bins; ++i) f[i] = v + 0.25f * float(i);
  return f;
}

void ExpectAll(const float* values, uint32_t n, float expected) {
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(values[i], expected) << "bin " << i;
}

// 13 bins: three vector rounds and a scalar tail in every pass.
constexpr uint32_t kBins = 13;

}  // namespace

TEST(AveragingRing, ArraysAreCommittedZeroedPagesAndTheNewestSlotIsZero) {
  TmyAveragingRing ring(-150.0f);
  ASSERT_TRUE(ring.SetSize(kBins, 7));
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_NE(VirtualQuery(ring.GetFrame(0), &info, sizeof info), 0u);
  EXPECT_EQ(info.AllocationBase, static_cast<void*>(ring.GetFrame(0)));
  EXPECT_EQ(info.State, DWORD(MEM_COMMIT));
  EXPECT_EQ(info.Protect, DWORD(PAGE_READWRITE));
  ExpectAll(ring.GetFrame(0), kBins * 7, 0.0f);
  EXPECT_EQ(ring.GetWriteIndex(), 6u);
  EXPECT_EQ(ring.GetLatestFrame(), ring.GetFrame(0));
  ExpectAll(ring.GetMinHold(), kBins, 100000.0f);
  ExpectAll(ring.GetMaxHold(), kBins, -150.0f);
}

TEST(AveragingRing, FramesAreWrittenDownwardsAndTheNewestFollowsTheWriteIndex) {
  TmyAveragingRing ring(-150.0f);
  ASSERT_TRUE(ring.SetSize(kBins, 4));
  for (int v = 1; v <= 5; ++v) CommitLevel(ring, float(v));
  // Slots 3, 2, 1, 0, then 3 again: the fifth frame replaced the first.
  EXPECT_EQ(ring.GetWriteIndex(), 2u);
  EXPECT_EQ(ring.GetLatestFrame(), ring.GetFrame(3));
  EXPECT_EQ(ring.GetFrame(3)[0], 5.0f);
  EXPECT_EQ(ring.GetFrame(0)[0], 4.0f);
  EXPECT_EQ(ring.GetFrame(1)[0], 3.0f);
  EXPECT_EQ(ring.GetFilledCount(), 4u);
}

TEST(AveragingRing, AveragesOverTheFramesThatExistUntilTheWindowIsFull) {
  TmyAveragingRing ring(-150.0f);
  ASSERT_TRUE(ring.SetSize(kBins, 10));
  ring.SetAverageCount(4);
  CommitFrame(ring, Ramp(kBins, -10.0f));
  CommitFrame(ring, Ramp(kBins, -20.0f));
  const float* avg = ring.ComputeAverage();
  for (uint32_t i = 0; i < kBins; ++i) EXPECT_EQ(avg[i], -15.0f + 0.25f * float(i));
  // Frames 3 to 5: after count + 1 commits the first one has left the sums.
  CommitFrame(ring, Ramp(kBins, -30.0f));
  CommitFrame(ring, Ramp(kBins, -40.0f));
  avg = ring.ComputeAverage();
  EXPECT_EQ(avg[0], -25.0f);
  CommitFrame(ring, Ramp(kBins, -50.0f));
  avg = ring.ComputeAverage();
  for (uint32_t i = 0; i < kBins; ++i) EXPECT_EQ(avg[i], -35.0f + 0.25f * float(i)) << i;
}

TEST(AveragingRing, RaisingTheCountAddsExistingFramesAndLoweringDropsTheOldestFirst) {
  TmyAveragingRing ring(-150.0f);
  ASSERT_TRUE(ring.SetSize(kBins, 8));
  for (int v = 1; v <= 5; ++v) CommitLevel(ring, float(v));
  ring.SetAverageCount(3);
  EXPECT_EQ(ring.ComputeAverage()[kBins - 1], 4.0f);  // (5 + 4 + 3) / 3
  ring.SetAverageCount(1);
  EXPECT_EQ(ring.ComputeAverage()[kBins - 1], 5.0f);
  ring.SetAverageCount(5);
  EXPECT_EQ(ring.ComputeAverage()[kBins - 1], 3.0f);
  ring.SetAverageCount(5);  // unchanged: nothing added twice
  EXPECT_EQ(ring.ComputeAverage()[kBins - 1], 3.0f);
  // Past the frames that exist: the empty slots add nothing, the mean is
  // over the five frames.
  ring.SetAverageCount(7);
  EXPECT_EQ(ring.ComputeAverage()[0], 3.0f);
  CommitLevel(ring, 6.0f);  // frames 1..6 now in the window of 7
  EXPECT_EQ(ring.ComputeAverage()[0], 3.5f);
  ring.SetAverageCount(2);
  EXPECT_EQ(ring.ComputeAverage()[0], 5.5f);
}

TEST(AveragingRing, ACountAtTheDepthIsLoweredSoTheWindowNeverReachesTheWriteSlot) {
  TmyAveragingRing ring(-140.0f);
  ASSERT_TRUE(ring.SetSize(kBins, 60));
  ring.SetAverageCount(60);  // 3 s at 20 spectra a second, as an owner derives it
  EXPECT_EQ(ring.GetAverageCount(), 59u);
  ring.SetAverageCount(1000);
  EXPECT_EQ(ring.GetAverageCount(), 59u);
  std::deque<float> last;
  for (int n = 0; n < 300; ++n) {
    const float v = float((n * 37) % 101) - 120.0f;
    CommitLevel(ring, v);
    last.push_front(v);
    if (last.size() > 59) last.pop_back();
  }
  double mean = 0;
  for (float v : last) mean += v;
  mean /= 59;
  EXPECT_NEAR(ring.ComputeAverage()[5], mean, 1e-4);
}

TEST(AveragingRing, ResizingToTheSameSizeKeepsTheDataAndAShallowerRingLowersTheCount) {
  TmyAveragingRing ring(-150.0f);
  ASSERT_TRUE(ring.SetSize(kBins, 20));
  ring.SetAverageCount(10);
  for (int v = 1; v <= 4; ++v) CommitLevel(ring, float(v));
  float* latest = ring.GetLatestFrame();
  ASSERT_TRUE(ring.SetSize(kBins, 20));
  EXPECT_EQ(ring.GetLatestFrame(), latest);
  EXPECT_EQ(latest[0], 4.0f);
  EXPECT_EQ(ring.ComputeAverage()[0], 2.5f);
  ASSERT_TRUE(ring.SetSize(kBins, 10));
  EXPECT_EQ(ring.GetAverageCount(), 9u);
  EXPECT_EQ(ring.GetFilledCount(), 0u);
  ExpectAll(ring.GetLatestFrame(), kBins, 0.0f);
  ASSERT_TRUE(ring.SetSize(kBins + 3, 5));
  EXPECT_EQ(ring.GetAverageCount(), 4u);
  EXPECT_EQ(ring.GetBinCount(), kBins + 3);
  EXPECT_EQ(ring.GetWriteIndex(), 4u);
}

TEST(AveragingRing, ResetLeavesAZeroNewestFrameAndAZeroAverage) {
  TmyAveragingRing ring(-140.0f);
  ASSERT_TRUE(ring.SetSize(kBins, 6));
  ring.SetAverageCount(3);
  for (int v = 1; v <= 8; ++v) CommitLevel(ring, -float(v));
  ring.Reset();
  EXPECT_EQ(ring.GetAverageCount(), 3u);
  EXPECT_EQ(ring.GetFilledCount(), 0u);
  ExpectAll(ring.GetLatestFrame(), kBins, 0.0f);
  ExpectAll(ring.ComputeAverage(), kBins, 0.0f);  // zero sums over one
  ExpectAll(ring.GetMinHold(), kBins, 100000.0f);
  ExpectAll(ring.GetMaxHold(), kBins, -140.0f);
  // The sums start again from zero: no trace of the frames before.
  CommitLevel(ring, -30.0f);
  EXPECT_EQ(ring.ComputeAverage()[0], -30.0f);
}

TEST(AveragingRing, GetAverageIsTheLastComputedAverageOrTheNewestFrameWithoutAveraging) {
  TmyAveragingRing ring(-150.0f);
  ASSERT_TRUE(ring.SetSize(kBins, 6));
  CommitLevel(ring, -10.0f);
  EXPECT_EQ(ring.GetAverage(), ring.GetLatestFrame());
  EXPECT_EQ(ring.ComputeAverage(), ring.GetLatestFrame());
  ring.SetAverageCount(2);
  CommitLevel(ring, -20.0f);
  EXPECT_NE(ring.GetAverage(), ring.GetLatestFrame());
  EXPECT_EQ(ring.GetAverage()[0], 0.0f);  // nothing computed yet
  EXPECT_EQ(ring.ComputeAverage()[0], -15.0f);
  CommitLevel(ring, -40.0f);
  EXPECT_EQ(ring.GetAverage()[0], -15.0f);  // as last computed
  EXPECT_EQ(ring.ComputeAverage()[0], -30.0f);
  EXPECT_EQ(ring.GetAverage()[0], -30.0f);
}

TEST(AveragingRing, ThousandsOfRandomCommitsWithCountChangesStayTrueToAPlainMean) {
  constexpr uint32_t kDepth = 24;
  TmyAveragingRing ring(-150.0f);
  ASSERT_TRUE(ring.SetSize(kBins, kDepth));
  std::mt19937 random(19);
  std::uniform_real_distribution<float> level(-150.0f, 0.0f);
  std::uniform_int_distribution<uint32_t> count(0, kDepth + 4);  // past the depth too
  std::deque<std::vector<float>> history;  // newest first
  for (int n = 0; n < 5000; ++n) {
    if (n % 37 == 0) ring.SetAverageCount(count(random));
    std::vector<float> f(kBins);
    for (float& v : f) v = level(random);
    CommitFrame(ring, f);
    history.push_front(f);
    if (history.size() > kDepth) history.pop_back();

    const uint32_t c = ring.GetAverageCount();
    ASSERT_LT(c, kDepth);
    const float* avg = ring.ComputeAverage();
    const size_t k = c == 0 ? 1 : std::min<size_t>(c, history.size());
    for (uint32_t i = 0; i < kBins; ++i) {
      double mean = 0;
      for (size_t j = 0; j < k; ++j) mean += history[j][i];
      mean /= double(k);
      ASSERT_NEAR(avg[i], mean, 1e-4) << "commit " << n << " bin " << i << " count " << c;
    }
  }
}

// The average is the double sums divided by the count and rounded to float,
// bit for bit, however it is computed: over every count up to 59, for dB
// levels, float subnormals, the largest floats, and sums whose quotient is
// exactly halfway between two floats (there a quotient off by one unit in
// the last place of the double rounds to the wrong neighbour).
TEST(AveragingRing, TheAverageIsTheSumsDividedByTheCountBitForBit) {
  constexpr uint32_t kWideBins = 37;
  constexpr uint32_t kLast = 59;
  std::mt19937 random(23);
  std::uniform_real_distribution<float> level(-200.0f, 20.0f);
  std::uniform_int_distribution<uint32_t> mantissa(0, (1u << 23) - 1);
  std::uniform_int_distribution<int> binade(-2, 7);
  const auto bitsOf = [](auto v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
  };
  for (uint32_t k = 1; k <= kLast; ++k) {
    TmyAveragingRing ring(-150.0f);
    ASSERT_TRUE(ring.SetSize(kWideBins, kLast + 1));
    ring.SetAverageCount(k);
    // Frame j, bin i; the halfway bins get their sum from the first two frames.
    std::vector<std::vector<float>> frames(k, std::vector<float>(kWideBins, 0.0f));
    for (uint32_t i = 0; i < kWideBins; ++i) {
      if (i % 4 == 3) {
        // k x a negative halfway point, split into two exact floats.
        const double half = -std::ldexp(1.0 + double(2 * mantissa(random) + 1) * std::ldexp(1.0, -24), binade(random));
        const double sum = double(k) * half;
        uint64_t b = bitsOf(sum) & ~((uint64_t(1) << 29) - 1);
        double high = 0;
        std::memcpy(&high, &b, sizeof high);
        frames[0][i] = float(high);
        if (k > 1) frames[1][i] = float(sum - high);
        continue;
      }
      for (uint32_t j = 0; j < k; ++j)
        frames[j][i] = i % 4 == 0 ? level(random) : i % 4 == 1 ? 1.0e-40f * float(j + i) : 3.0e38f - float(j) * 1.0e31f;
    }
    if (k == 49) {  // a case a plain multiplication by 1 / 49 gets wrong
      frames[0][3] = -0x1.6b9512p+6f;
      frames[1][3] = -0x1.7cp-18f;
    }
    std::vector<double> sums(kWideBins, 0.0);
    for (uint32_t j = 0; j < k; ++j) {
      CommitFrame(ring, frames[j]);
      for (uint32_t i = 0; i < kWideBins; ++i) sums[i] = (sums[i] - 0.0) + double(frames[j][i]);
      const float* avg = ring.ComputeAverage();
      for (uint32_t i = 0; i < kWideBins; ++i)
        ASSERT_EQ(bitsOf(avg[i]), bitsOf(float(sums[i] / double(j + 1))))
            << "count " << k << " frames " << j + 1 << " bin " << i << ": " << avg[i];
    }
  }
}

TEST(AveragingRing, ARingWithoutPagesDoesNothingUntilASizeCanBeHad) {
  TmyAveragingRing ring(-150.0f);
  EXPECT_FALSE(ring.SetSize(1u << 20, 1u << 14));  // 64 GB of frames
  EXPECT_FALSE(ring.IsAllocated());
  EXPECT_EQ(ring.GetBinCount(), 0u);
  ring.SetAverageCount(5);
  ring.CommitFrame();
  ring.Reset();
  EXPECT_EQ(ring.ComputeAverage(), nullptr);
  EXPECT_EQ(ring.GetAverage(), nullptr);
  EXPECT_EQ(ring.GetLatestFrame(), nullptr);
  EXPECT_FALSE(ring.SetSize(kBins, 0));
  ASSERT_TRUE(ring.SetSize(kBins, 4));
  EXPECT_EQ(ring.GetAverageCount(), 3u);
  CommitLevel(ring, -7.0f);
  EXPECT_EQ(ring.ComputeAverage()[0], -7.0f);
}
