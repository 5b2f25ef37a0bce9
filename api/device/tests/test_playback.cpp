// Playback on the simulated receiver, paced by a clock that advances only
// while the playback thread waits: block lengths, the pull's end, restarts,
// pause without credit and the audio stage fed from the host.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "HalvexAPI.h"
#include "device.h"

using namespace halvex;

namespace {

// Virtual time at 1 MHz that moves forward by each timed wait.
class WaitDrivenClock : public IApiClock {
 public:
  int64_t Now() override { return now_.load(); }
  int64_t Frequency() override { return 1000000; }
  DWORD WaitFor(HANDLE event, DWORD ms) override {
    if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    now_ += int64_t(ms) * 1000;
    return WAIT_TIMEOUT;
  }
  void Advance(int64_t us) { now_ += us; }

 private:
  std::atomic<int64_t> now_{1};
};

// The host: pulls a counting ramp, keeps what tap 0 sees.
class Host : public IHalvexDeviceCallback {
 public:
  TDevice* device = nullptr;
  WaitDrivenClock* clock = nullptr;
  uint32_t lastPull = 20;        // the pull that returns zero (1-based)
  uint32_t pauseAtPull = 0;      // pauses the channel and lets 10 s pass inside this pull (or the next that can)
  bool resumeInPull = false;     // resumes before that pull returns, so the thread never waits in the pause
  bool pausedOnce = false, resumedInPull = false;
  std::atomic<uint32_t> pulls{0}, blocks{0};
  std::atomic<DWORD> pullThread{0};
  std::atomic<bool> burst{false};
  std::atomic<int64_t> resumedAt{0};
  std::atomic<uint32_t> blocksAtResume{0};
  uint32_t blockLength = 0;
  std::mutex m;
  std::vector<float> tap0;
  HANDLE paused = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~Host() {
    CloseHandle(paused);
    CloseHandle(done);
    CloseHandle(ddc2Seen);
  }

  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t channel, float* buffer, uint32_t count) override {
    const uint32_t n = ++pulls;
    pullThread = GetCurrentThreadId();
    blockLength = count;
    for (uint32_t i = 0; i < count; ++i) buffer[i] = float(n) + float(i) / 65536.0f;
    // A pull is a callout: while another thread holds the device (the start
    // may not have returned yet) the pause is refused, so it is tried again
    // at the next pull until it takes.
    if (pauseAtPull && n >= pauseAtPull && !pausedOnce && device->PauseAudioPlayback(channel)) {
      pausedOnce = true;
      clock->Advance(10 * 1000000);
      if (resumeInPull) {
        blocksAtResume = blocks.load();
        resumedAt = clock->Now();
        resumedInPull = device->ResumeAudioPlayback(channel);
      }
      SetEvent(paused);
    }
    return n < lastPull;
  }
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t type, const float* x, uint32_t n) override {
    if (type != 0) return;
    {
      std::lock_guard<std::mutex> hold(m);
      tap0.insert(tap0.end(), x, x + n);
    }
    const uint32_t b = ++blocks;
    if (const int64_t r = resumedAt.load()) {
      // Blocks after the resume are paid for by time after it (two ready
      // blocks and one of starting credit may go at once).
      const double earned = double(clock->Now() - r) * 48000 / 1e6 / n;
      if (b - blocksAtResume > earned + 3) burst = true;
    }
    if (b == lastPull) SetEvent(done);
  }
  void Halvex_IFCallback(IHalvexDevice*, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void*, uint32_t, uint32_t) override { ++ddc1Blocks; }
  // DDC1: a tone at a quarter of the sample rate, 1/8 of full scale.
  uint32_t ddc1Last = 1000000;
  std::atomic<uint32_t> ddc1Pulls{0}, ddc1Blocks{0}, ddc2Blocks{0};
  std::atomic<uint32_t> ddc1Count{0}, ddc1Bits{0};
  HANDLE ddc2Seen = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void* buffer, uint32_t count, uint32_t bits) override {
    ddc1Count = count;
    ddc1Bits = bits;
    const int32_t a = bits == 16 ? 4096 : 1 << 28;
    const int32_t iq[8] = {a, 0, 0, a, -a, 0, 0, -a};
    for (uint32_t k = 0; k < 2 * count; ++k) {
      if (bits == 16)
        static_cast<int16_t*>(buffer)[k] = int16_t(iq[k % 8]);
      else
        static_cast<int32_t*>(buffer)[k] = iq[k % 8];
    }
    return ++ddc1Pulls < ddc1Last;
  }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t channel, const float*, uint32_t) override {
    if (channel == 0 && ++ddc2Blocks >= 4) SetEvent(ddc2Seen);
  }
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t, float,
                                             float) override {}
};

class AudioPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApiClock(&clock);
    dev = new TDevice();
    ASSERT_TRUE(dev->Open(nullptr));
    host.device = dev;
    host.clock = &clock;
    dev->SetCallback(&host);
  }
  void TearDown() override {
    dev->Release();
    SetApiClock(nullptr);
  }
  bool WaitDone() { return WaitForSingleObject(host.done, 20000) == WAIT_OBJECT_0; }
  WaitDrivenClock clock;
  TDevice* dev = nullptr;
  Host host;
};

TEST_F(AudioPlayback, PlaysEveryPulledBlockIntoTheAudioStageWithoutPower) {
  uint32_t power = 1;
  ASSERT_TRUE(dev->GetPower(&power));
  ASSERT_EQ(power, 0u);
  ASSERT_TRUE(dev->StartAudioPlayback(1, 960));
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(host.blockLength, 960u);
  EXPECT_TRUE(dev->StopAudio(1));
  EXPECT_EQ(host.pulls.load(), 20u);
  EXPECT_EQ(host.blocks.load(), 20u);  // the last block (pull returned zero) too
  ASSERT_EQ(host.tap0.size(), 20u * 960);
  for (uint32_t b = 0; b < 20; ++b)
    for (uint32_t i : {0u, 1u, 959u}) ASSERT_EQ(host.tap0[b * 960 + i], float(b + 1) + float(i) / 65536.0f);
}

TEST_F(AudioPlayback, AFirstPullOfZeroStillPlaysThatBlock) {
  host.lastPull = 1;
  ASSERT_TRUE(dev->StartAudioPlayback(0, 0));
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(host.blockLength, 64u);
  EXPECT_TRUE(dev->StopAudio(0));
  EXPECT_EQ(host.pulls.load(), 1u);
  EXPECT_EQ(host.blocks.load(), 1u);
}

TEST_F(AudioPlayback, AnUnchangedStartKeepsTheThreadAndAnotherLengthRestartsIt) {
  host.lastPull = 1000000;
  ASSERT_TRUE(dev->StartAudioPlayback(2, 128));
  while (host.pulls < 3) SwitchToThread();
  const DWORD first = host.pullThread;
  const uint32_t before = host.pulls;
  ASSERT_TRUE(dev->StartAudioPlayback(2, 100));  // 100 is raised to the same 128
  while (host.pulls < before + 3) SwitchToThread();
  EXPECT_EQ(host.pullThread.load(), first);
  ASSERT_TRUE(dev->StartAudioPlayback(2, 256));
  while (host.blockLength != 256) SwitchToThread();
  EXPECT_NE(host.pullThread.load(), first);
  EXPECT_TRUE(dev->StopAudio(2));
}

TEST_F(AudioPlayback, ATenSecondPauseEarnsNoBurst) {
  host.lastPull = 40;
  host.pauseAtPull = 10;
  ASSERT_TRUE(dev->StartAudioPlayback(0, 960));
  ASSERT_EQ(WaitForSingleObject(host.paused, 20000), WAIT_OBJECT_0);
  host.blocksAtResume = host.blocks.load();
  host.resumedAt = clock.Now();
  ASSERT_TRUE(dev->ResumeAudioPlayback(0));
  ASSERT_TRUE(WaitDone());
  EXPECT_FALSE(host.burst.load());
  EXPECT_EQ(host.blocks.load(), 40u);
  EXPECT_TRUE(dev->StopAudio(0));
}

// The pause ends before the playback thread could look at it: the time it
// spanned still earns nothing.
TEST_F(AudioPlayback, APauseOverBeforeThePullReturnsEarnsNoBurstEither) {
  host.lastPull = 40;
  host.pauseAtPull = 10;
  host.resumeInPull = true;
  ASSERT_TRUE(dev->StartAudioPlayback(0, 960));
  ASSERT_TRUE(WaitDone());
  EXPECT_TRUE(host.resumedInPull);
  EXPECT_FALSE(host.burst.load());
  EXPECT_EQ(host.blocks.load(), 40u);
  EXPECT_TRUE(dev->StopAudio(0));
}

TEST_F(AudioPlayback, RefusalsAndOperationsWithNothingPlaying) {
  SetLastError(0);
  EXPECT_FALSE(dev->StartAudioPlayback(3, 960));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(dev->PauseAudioPlayback(3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A length whose buffer the stage cannot count or hold.
  EXPECT_FALSE(dev->StartAudioPlayback(0, 0xFFFFFFFFu));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(dev->PauseAudioPlayback(0));
  EXPECT_TRUE(dev->ResumeAudioPlayback(0));
  EXPECT_TRUE(dev->StopAudio(0));
  EXPECT_EQ(host.pulls.load(), 0u);
}

TEST_F(AudioPlayback, CloseEndsAPlaybackThatIsStillPulling) {
  host.lastPull = 1000000;
  ASSERT_TRUE(dev->StartAudioPlayback(0, 64));
  while (host.blocks < 2) SwitchToThread();
  dev->Close();
  const uint32_t after = host.pulls;
  EXPECT_FALSE(dev->IsOpen());
  EXPECT_EQ(host.pulls.load(), after);
}

class DDC1Playback : public AudioPlayback {
 protected:
  void SetUp() override {
    AudioPlayback::SetUp();
    ASSERT_TRUE(dev->SetPower(1));
  }
};

TEST_F(DDC1Playback, BlockLengthsFollowTheTypeBandwidthAndWidth) {
  struct Case {
    uint32_t type, asked, bits, length, width;
  } cases[] = {
      {0, 0, 0, 64, 32},     {24, 0, 0, 1024, 16},  {0, 1000, 16, 1024, 16},
      {24, 1000, 16, 1024, 16}, {24, 1025, 16, 2048, 16}, {3, 64, 32, 64, 32},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(dev->SetDDC1(c.type));
    host.ddc1Pulls = 0;
    ASSERT_TRUE(dev->StartDDC1Playback(c.asked, c.bits)) << c.type << " " << c.asked;
    EXPECT_EQ(dev->DDC1BlockLength(), c.length) << c.type << " " << c.asked;
    while (host.ddc1Pulls == 0) SwitchToThread();
    EXPECT_EQ(host.ddc1Count.load(), c.length);
    EXPECT_EQ(host.ddc1Bits.load(), c.width);
    ASSERT_TRUE(dev->StopDDC1());
    HalvexDDCInfo info;
    ASSERT_TRUE(dev->GetDDC1(nullptr, &info));
    EXPECT_EQ(info.BitsPerSample, c.type >= 22 ? 16u : 32u);  // the type's own width again
  }
}

TEST_F(DDC1Playback, RefusalsComeInTheirOrder) {
  SetLastError(0);
  EXPECT_FALSE(dev->StartDDC1Playback(64, 24));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(dev->StartDDC1Playback(0xFFFFFFFFu, 32));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(dev->PauseDDC1Playback());  // nothing plays: nothing changes
  EXPECT_TRUE(dev->ResumeDDC1Playback());
  ASSERT_TRUE(dev->SetPower(0));
  EXPECT_FALSE(dev->StartDDC1Playback(64, 24));  // power is checked first
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_EQ(host.ddc1Pulls.load(), 0u);
}

TEST_F(DDC1Playback, AFirstPullOfZeroStillReachesTheDDC1CallbackAndStopSucceeds) {
  host.ddc1Last = 1;
  ASSERT_TRUE(dev->StartDDC1Playback(256, 32));
  while (host.ddc1Blocks == 0) SwitchToThread();
  EXPECT_TRUE(dev->StopDDC1());
  EXPECT_EQ(host.ddc1Pulls.load(), 1u);
  EXPECT_EQ(host.ddc1Blocks.load(), 1u);
  EXPECT_FALSE(dev->DDC1Running());
}

TEST_F(DDC1Playback, PlayedDataReachesTheChannelAndItsAudioTaps) {
  host.lastPull = 4;  // audio blocks counted by tap 0
  ASSERT_TRUE(dev->StartDDC1Playback(1024, 0));
  ASSERT_TRUE(dev->StartDDC2(0, 1024));
  ASSERT_TRUE(dev->StartAudio(0, 1024));
  ASSERT_TRUE(WaitDone());
  ASSERT_EQ(WaitForSingleObject(host.ddc2Seen, 20000), WAIT_OBJECT_0);
  EXPECT_GT(host.ddc1Blocks.load(), 0u);
  EXPECT_TRUE(dev->StopDDC1());
}

TEST_F(DDC1Playback, WideSixteenBitDataGoesThroughTheHardwareFeed) {
  ASSERT_TRUE(dev->SetDDC1(24));
  ASSERT_TRUE(dev->StartDDC1Playback(0, 16));
  ASSERT_TRUE(dev->StartDDC2(0, 1024));
  ASSERT_EQ(dev->Channel(0).FeedMode, FEED_HARDWARE);
  ASSERT_EQ(WaitForSingleObject(host.ddc2Seen, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(dev->StopDDC2(0));
  EXPECT_TRUE(dev->StopDDC1());
  EXPECT_FALSE(dev->Driver()->Wideband.Running);
}

// A host laid out as the program is: one lock of its own (its channel list)
// taken by every channel callback, the audio taps among them, which the
// device makes while it holds the channel's processing lock; its DDC2
// callback reads the channel's measurements after it has left that lock,
// as the device's lock order asks of a host; and a thread of its own
// setting and reading the device all the while. Audio playback into
// channel 0 beside that channel's running DDC2 path ends with every pulled
// block delivered.
class OrderedHost : public Host {
 public:
  OrderedHost() { InitializeCriticalSection(&channels); }
  ~OrderedHost() { DeleteCriticalSection(&channels); }
  CRITICAL_SECTION channels;
  std::atomic<uint32_t> audioBlocks{0}, ddc2Reads{0};
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float* buffer, uint32_t count) override {
    EnterCriticalSection(&channels);
    for (uint32_t i = 0; i < count; ++i) buffer[i] = 0.01f;
    const uint32_t n = ++pulls;
    LeaveCriticalSection(&channels);
    return n < lastPull;
  }
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t type, const float*, uint32_t) override {
    EnterCriticalSection(&channels);
    if (type == 0 && ++audioBlocks == lastPull) SetEvent(done);
    LeaveCriticalSection(&channels);
  }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t channel, const float*, uint32_t) override {
    EnterCriticalSection(&channels);
    ++ddc2Blocks;
    LeaveCriticalSection(&channels);
    float peak, rms;
    int32_t tuning;
    double gain;
    if (device->GetSignalLevel(channel, &peak, &rms) && device->GetDemodulatorState(channel, 4, &tuning, 4) &&
        device->GetCurrentGain(channel, &gain))
      ++ddc2Reads;
  }
};

class PlaybackLockOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApiClock(&clock);
    dev = new TDevice();
    ASSERT_TRUE(dev->Open(nullptr));
    host.device = dev;
    host.clock = &clock;
    host.lastPull = 400;
    dev->SetCallback(&host);
    ASSERT_TRUE(dev->SetPower(1));
  }
  void TearDown() override {
    dev->Release();
    SetApiClock(nullptr);
  }
  WaitDrivenClock clock;
  TDevice* dev = nullptr;
  OrderedHost host;
};

TEST_F(PlaybackLockOrder, AudioPlaybackBesideARunningDDC2PathDeliversEveryBlock) {
  ASSERT_TRUE(dev->StartDDC1Playback(1024, 0));
  ASSERT_TRUE(dev->StartDDC2(0, 1024));
  ASSERT_TRUE(dev->StartAudioPlayback(0, 960));
  // The host's other thread: what its GUI does meanwhile.
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> calls{0};
  std::thread gui([&] {
    for (uint8_t v = 0; !stop.load(); v = uint8_t((v + 1) % 32)) {
      uint32_t power = 0;
      dev->GetPower(&power);
      dev->SetVolume(0, v);
      dev->SetDemodulatorFilterBandwidth(0, 3000u + v);
      ++calls;
    }
  });
  // The hang guard: many times what the run takes.
  const bool finished = WaitForSingleObject(host.done, 60000) == WAIT_OBJECT_0;
  stop = true;
  if (!finished) {
    // The threads wait for each other: nothing can be released any more.
    ADD_FAILURE() << "audio playback and the DDC2 path waited for each other (" << host.audioBlocks.load()
                  << " audio blocks, " << host.ddc2Blocks.load() << " DDC2 blocks)";
    fflush(stdout);
    ExitProcess(1);
  }
  gui.join();
  EXPECT_EQ(host.audioBlocks.load(), host.lastPull);
  EXPECT_GT(host.ddc2Blocks.load(), 0u);
  EXPECT_GT(host.ddc2Reads.load(), 0u) << "the DDC2 callback read the channel";
  EXPECT_GT(calls.load(), 0u);
  EXPECT_TRUE(dev->StopAudio(0));
  EXPECT_TRUE(dev->StopDDC1());
}

}  // namespace
