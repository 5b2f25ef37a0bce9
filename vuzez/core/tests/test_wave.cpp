// Wave output and input on the test machine's null sound device, and the
// delivery-rate meter on a driven clock. A paused device keeps every block
// it was given, so the ring's states are reached without timing.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "mywave.h"
#include "tracecapture.h"

namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

// --- the meter ---------------------------------------------------------------------------

TEST(SampleRateMeter, RateCoversTheLastNDeliveriesOverTheirSpan) {
  FakePerfCounter fake(1000000, 5000);  // one tick a microsecond
  TmySampleRateMeter meter(4);
  EXPECT_EQ(meter.GetRate(), 0.0);
  FakePerfCounter::now += 1000;
  meter.AddSamples(999);  // starts the window; its count is dropped
  EXPECT_EQ(meter.GetRate(), 0.0);
  // Nine more deliveries (N + 5), 1 ms apart except the last ones.
  const unsigned counts[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const int64_t gaps[] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 2000, 4000};
  std::vector<int64_t> stamps = {FakePerfCounter::now};
  for (int i = 0; i < 9; ++i) {
    FakePerfCounter::now += gaps[i];
    stamps.push_back(FakePerfCounter::now);
    meter.AddSamples(counts[i]);
    unsigned n = unsigned(i + 1) < 4 ? unsigned(i + 1) : 4;
    double sum = 0;
    for (unsigned k = 0; k < n; ++k) sum += counts[i - int(k)];
    double span = double(stamps[size_t(i + 1)] - stamps[size_t(i + 1 - int(n))]);
    EXPECT_DOUBLE_EQ(meter.GetRate(), sum * 1e6 / span) << "delivery " << i;
  }
  meter.Reset();
  EXPECT_EQ(meter.GetRate(), 0.0);
  FakePerfCounter::now += 1000;
  meter.AddSamples(5);
  EXPECT_EQ(meter.GetRate(), 0.0);
}

TEST(SampleRateMeter, EqualStampsGiveZero) {
  FakePerfCounter fake(1000000, 100);
  TmySampleRateMeter meter(3);
  FakePerfCounter::now += 10;
  meter.AddSamples(1);
  meter.AddSamples(50);  // same instant as the start
  EXPECT_EQ(meter.GetRate(), 0.0);
}

// --- output --------------------------------------------------------------------------------

// Counts returned blocks and signals when the wanted number came back.
struct Returns {
  std::atomic<int> count{0};
  int wanted = 0;
  HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~Returns() { CloseHandle(reached); }
  void Done(TmyWaveOut*) {
    if (++count == wanted) SetEvent(reached);
  }
  bool WaitFor(int n) {
    wanted = n;
    if (count >= n) return true;
    return WaitForSingleObject(reached, 10000) == WAIT_OBJECT_0;
  }
};

class QuickWaveOut : public TmyWaveOut {
public:
  using TmyWaveOut::TmyWaveOut;
  void WaitNoMore() { blockWaitMs = 0; }
};

constexpr unsigned kBlock = 4800;  // 25 ms at 48000 Hz, 2 channels, 16 bits

TEST(WaveOut, KeepsAtMost128Buffers) {
  TmyWaveOut big(WAVE_MAPPER, 48000, 2, 16, 250, 256);
  EXPECT_EQ(big.GetBufferCount(), 128u);
  TmyWaveOut few(WAVE_MAPPER, 48000, 2, 16, 3, 256);
  EXPECT_EQ(few.GetBufferCount(), 3u);
  EXPECT_GT(GetWaveOutDeviceCount(), 0u);
  EXPECT_GT(GetWaveOutDeviceName(0).GetLength(), 0u);
  EXPECT_EQ(GetWaveOutDeviceName(9999).GetLength(), 0u);
  EXPECT_EQ(FindBrandWaveOutDevice(), -1);  // the null device carries no brand
}

TEST(WaveOut, BlocksAreSubmittedOnlyWhenFullAndAQueuedBlockRefusesMore) {
  TraceCapture capture;
  QuickWaveOut out(WAVE_MAPPER, 48000, 2, 16, 4, kBlock);
  out.traceFlags = 1;
  Returns returns;
  out.OnBufferDone.Bind(&Returns::Done, &returns);
  ASSERT_TRUE(out.Pause());
  std::vector<char> pcm(4 * kBlock, 1);
  EXPECT_TRUE(out.Write(pcm.data(), 1000));
  EXPECT_EQ(out.GetQueued(), 0);  // less than a block: nothing played
  EXPECT_TRUE(out.Write(pcm.data(), kBlock));
  EXPECT_EQ(out.GetQueued(), 1);  // filled, submitted, 1000 bytes into the next
  EXPECT_TRUE(out.Write(pcm.data(), 3 * kBlock - 1000));
  EXPECT_EQ(out.GetQueued(), 4);  // one write of several blocks loops through them
  // The ring is full: block 0 is still in the device.
  EXPECT_FALSE(out.Write(pcm.data(), 1));
  EXPECT_TRUE(HasLine(capture.debugLines, "myWAVEOUT overbuffer"));
  out.SetBlocking(true);
  out.WaitNoMore();
  EXPECT_FALSE(out.Write(pcm.data(), 1));  // the wait ended with the block still held
  EXPECT_TRUE(HasLine(capture.debugLines, "myWAVEOUT Blocked, waiting..."));
  EXPECT_FALSE(HasLine(capture.debugLines, "myWAVEOUT Failed to play"));
  EXPECT_EQ(out.GetQueued(), 4);
  EXPECT_TRUE(out.Reset());
  ASSERT_TRUE(returns.WaitFor(4));
  EXPECT_EQ(out.GetQueued(), 0);
  EXPECT_TRUE(HasLine(capture.debugLines, "WaveOut Reset"));
  // Once back, the block takes data again.
  EXPECT_TRUE(out.Write(pcm.data(), 1));
}

TEST(WaveOut, ResetDropsThePartlyFilledBlock) {
  TmyWaveOut out(WAVE_MAPPER, 48000, 2, 16, 4, kBlock);
  ASSERT_TRUE(out.Pause());
  std::vector<char> pcm(kBlock, 2);
  EXPECT_TRUE(out.Write(pcm.data(), 3000));
  EXPECT_TRUE(out.Reset());
  EXPECT_TRUE(out.Write(pcm.data(), 3000));
  EXPECT_EQ(out.GetQueued(), 0);  // 3000 + 3000 would have filled a block
  EXPECT_TRUE(out.Write(pcm.data(), kBlock - 3000));
  EXPECT_EQ(out.GetQueued(), 1);
}

TEST(WaveOut, PlayedBlocksFeedTheRateAndTheEmptyTraceGoesToTheDebuggerOnly) {
  TraceCapture capture;
  TmyWaveOut out(WAVE_MAPPER, 48000, 2, 16, 4, kBlock);
  out.traceFlags = 1;
  Returns returns;
  out.OnBufferDone.Bind(&Returns::Done, &returns);
  std::vector<char> pcm(4 * kBlock, 0);
  ASSERT_TRUE(out.Write(pcm.data(), unsigned(pcm.size())));
  ASSERT_TRUE(returns.WaitFor(4));
  EXPECT_GT(out.GetMeasuredRate(), 0.0);  // three intervals of 4800 bytes
  // The audio thread's line reaches the debugger output, never the log.
  EXPECT_TRUE(HasLine(capture.debugLines, "myWave empty"));
  EXPECT_FALSE(HasLine(capture.logLines, "myWave empty"));
  out.ResetRateMeter();
  EXPECT_EQ(out.GetMeasuredRate(), 0.0);
}

// --- input ---------------------------------------------------------------------------------

struct Recording {
  std::atomic<int> blocks{0};
  std::atomic<unsigned> bytes{0};
  HANDLE enough = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~Recording() { CloseHandle(enough); }
  void Data(TmyWaveIn*, const void*, unsigned n) {
    bytes += n;
    if (++blocks == 6) SetEvent(enough);
  }
};

TEST(WaveIn, HandsEveryFilledBufferToOnDataUntilReset) {
  if (GetWaveInDeviceCount() == 0) GTEST_SKIP() << "no capture device";
  Recording rec;
  int atReset = 0;
  {
    TmyWaveIn in(WAVE_MAPPER, 48000, 2, 16, 3, 1920);
    in.OnData.Bind(&Recording::Data, &rec);
    ASSERT_TRUE(in.Start());
    // Six blocks from a ring of three: each block went back to the device.
    ASSERT_EQ(WaitForSingleObject(rec.enough, 10000), WAIT_OBJECT_0);
    EXPECT_GT(in.GetMeasuredRate(), 0.0);
    EXPECT_TRUE(in.Reset());
    atReset = rec.blocks;
    EXPECT_EQ(in.GetMeasuredRate(), 0.0);
  }
  EXPECT_GE(rec.bytes, 6u * 1920u - 3u * 1920u);
  // Only the blocks the reset itself returned may still arrive; none goes
  // back to the device to be filled again.
  EXPECT_LE(rec.blocks, atReset + 3);
}

}  // namespace
