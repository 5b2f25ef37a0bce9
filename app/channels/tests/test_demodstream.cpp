// HALVEX_SERIAL_TEST: streams in real time and measures rates.
// Channels on real streams: the sound card on the system's wave output
// (ALSA's null device under Wine) at its real rate, and AM, USB and AMS
// channels on the receiver library's simulated receiver, handed its DDC2
// and audio blocks by a test callback as the main window will, until the
// receiver panel routes them.
#include <atomic>
#include <cmath>
#include <mutex>

#include "channelfixture.h"
#include "dspspy.h"

namespace {

// The main window's routing of the channel streams, under a lock of its own.
class TRouter : public IHalvexDeviceCallback {
public:
  TRouter() { InitializeCriticalSection(&lock); }
  ~TRouter() { DeleteCriticalSection(&lock); }
  void Attach(uint32_t channel, TK418virtDemod* demod) {
    EnterCriticalSection(&lock);
    channels[channel] = demod;
    LeaveCriticalSection(&lock);
  }
  void Halvex_IFCallback(IHalvexDevice*, const int16_t*, uint32_t, uint16_t, uint32_t) override {}
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void*, uint32_t, uint32_t) override {}
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t channel, const float* buffer, uint32_t count) override {
    if (channel >= 3) return;
    EnterCriticalSection(&lock);
    ddc2Blocks[channel]++;
    ddc2Pairs[channel] += count;
    if (TK418virtDemod* d = channels[channel]) {
      // The library's block is its own: the channel works on a copy.
      scratch[channel].assign(buffer, buffer + 2 * count);
      d->ProcessDDC2(scratch[channel].data(), count);
    }
    LeaveCriticalSection(&lock);
    SetEvent(blockSeen);
  }
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t channel, const float* buffer, uint32_t count,
                                             float, float) override {
    if (channel >= 3) return;
    EnterCriticalSection(&lock);
    if (TK418virtDemod* d = channels[channel]) d->ProcessDDC2Preprocessed(buffer, count);
    LeaveCriticalSection(&lock);
  }
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t channel, uint32_t type, const float* buffer,
                                  uint32_t count) override {
    if (channel >= 3) return;
    EnterCriticalSection(&lock);
    if (TK418virtDemod* d = channels[channel]) {
      if (type == 0) {
        d->FeedAudioSpectrum(buffer, count);
      } else if (type == 1) {
        audioQueued[channel] += count;
        largestAudioBlock[channel] = std::max(largestAudioBlock[channel], count);
        d->QueueAudio(buffer, count);
      } else {
        d->DropAudio(buffer, count);
      }
    }
    LeaveCriticalSection(&lock);
  }
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }

  CRITICAL_SECTION lock;
  TK418virtDemod* channels[3] = {};
  std::vector<float> scratch[3];
  std::atomic<uint32_t> ddc2Blocks[3] = {};
  // Under the lock: the stream's own count of what each channel was given.
  uint64_t ddc2Pairs[3] = {};
  uint64_t audioQueued[3] = {};
  uint32_t largestAudioBlock[3] = {};
  // The counts of all three channels at one moment of the stream.
  void Counts(uint64_t pairs[3], uint64_t audio[3], uint32_t largest[3]) {
    EnterCriticalSection(&lock);
    for (int c = 0; c < 3; ++c) pairs[c] = ddc2Pairs[c], audio[c] = audioQueued[c], largest[c] = largestAudioBlock[c];
    LeaveCriticalSection(&lock);
  }
  HANDLE blockSeen = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

}  // namespace

class DemodStreamTest : public ChannelFixture {
protected:
  void TearDown() override {
    TFakeSink::Drains() = false;
    ChannelFixture::TearDown();
  }
};

// The system's wave output as the channel opens it, watched from outside:
// the raw counter as each write starts, and at every block
// the device hands back (after the output's meter has taken its stamp, on
// the device's one callback thread).
class TWatchedWaveOut : public TK418AudioSink {
public:
  TWatchedWaveOut(int device, int rate, int channels, int bits, unsigned count, int bytes)
      : device(device), rate(rate), channels(channels), bits(bits), out(device, rate, channels, bits, count, bytes) {
    out.OnBufferDone.Bind(&TWatchedWaveOut::Returned, this);
    Current() = this;
  }
  ~TWatchedWaveOut() override {
    if (Current() == this) Current() = nullptr;
  }
  static TK418AudioSink* Make(int device, int rate, int channels, int bits, unsigned count, int bytes) {
    return new TWatchedWaveOut(device, rate, channels, bits, count, bytes);
  }
  static TWatchedWaveOut*& Current() {
    static TWatchedWaveOut* current = nullptr;
    return current;
  }
  bool Write(const void* data, unsigned bytes) override {
    const uint64_t entered = TmyTimeCounter::ReadCounter();
    const bool taken = out.Write(data, bytes);
    {
      std::lock_guard<std::mutex> hold(lock);
      writeEntered.push_back(entered);
      bytesWritten += bytes;
    }
    SetEvent(wrote.handle);
    return taken;
  }
  int GetQueued() override { return out.GetQueued(); }
  unsigned GetBufferCount() override { return out.GetBufferCount(); }
  bool Reset() override { return out.Reset(); }
  void ResetRateMeter() override { out.ResetRateMeter(); }
  double GetMeasuredRate() override { return out.GetMeasuredRate(); }

  void Returned(TmyWaveOut*) {
    const uint64_t now = TmyTimeCounter::ReadCounter();
    {
      std::lock_guard<std::mutex> hold(lock);
      returns.push_back(now);
    }
    SetEvent(returned.handle);
  }
  // Waits (a hang guard of 10 s) until n writes, or n returned blocks, are seen.
  bool WaitForWrites(size_t n) { return WaitUntil(wrote.handle, [&] { return writeEntered.size() >= n; }); }
  bool WaitForReturns(size_t n) { return WaitUntil(returned.handle, [&] { return returns.size() >= n; }); }

  const int device, rate, channels, bits;
  std::mutex lock;  // guards the stamps and the count
  std::vector<uint64_t> writeEntered, returns;
  uint64_t bytesWritten = 0;

private:
  template <class Done>
  bool WaitUntil(HANDLE event, Done done) {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(lock);
        if (done()) return true;
      }
      if (WaitForSingleObject(event, 10000) != WAIT_OBJECT_0) return false;
    }
  }
  struct TSignal {
    HANDLE handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~TSignal() { CloseHandle(handle); }
  };
  // Before the output, so a block the device hands back while the output
  // closes still finds them.
  TSignal wrote, returned;
  TmyWaveOut out;
};

// A rate a meter of units-a-second can show, given that its first and last
// stamps lie within [earliestFirst, latestFirst] and [earliestLast,
// latestLast] on the raw counter: the rate over the widest and over the
// narrowest span those stamps allow, with a microsecond either way for the
// meter's rounding.
struct TRateBounds {
  double lowest, highest;
};
TRateBounds RateBounds(double units, uint64_t earliestFirst, uint64_t latestFirst, uint64_t earliestLast,
                       uint64_t latestLast) {
  TmyTimeCounter clock;
  const double widest = static_cast<double>(clock.TicksToUnits(latestLast - earliestFirst, 1000000)) + 2.0;
  const double narrow = earliestLast > latestFirst
                            ? static_cast<double>(clock.TicksToUnits(earliestLast - latestFirst, 1000000)) - 2.0
                            : 0.0;
  return {units * 1e6 / widest, narrow > 0 ? units * 1e6 / narrow : 1e300};
}

// ALSA's null device takes audio faster than real time, so what proves the
// real path is a paced feed of 20-ms blocks whose rate the outputs measure.
// The rates are checked against when the stream itself ran, on the same
// counter the meters read, so a busy machine moves the rates and the bounds
// alike: each block is handed on once the one before has reached the output,
// so the channel meets every block on its own and the meters' stamps are
// pinned between the feed's and the output's.
TEST_F(DemodStreamTest, SoundCardOnTheSystemsOutputTakesItsRealRate) {
  SetAudioSinkFactory(&TWatchedWaveOut::Make);
  // No doubled block, and no latency reset however long the device holds
  // the blocks: the whole feed fits the output's 128 blocks.
  data.AudioMinBlocks = 0;
  data.AudioMaxBlocks = 128;
  TK418virtDemod* d = Make();
  TWatchedWaveOut* card = TWatchedWaveOut::Current();
  ASSERT_NE(card, nullptr);
  // The system's default output, stereo 16-bit at 48 kHz.
  EXPECT_EQ(card->device, -1);
  EXPECT_EQ(card->rate, 48000);
  EXPECT_EQ(card->channels, 2);
  EXPECT_EQ(card->bits, 16);
  d->SetActive(true);
  constexpr unsigned kBlock = 960;
  constexpr size_t kBlocks = 100;
  std::vector<float> block(kBlock);
  for (unsigned i = 0; i < kBlock; ++i) block[i] = 0.3f * static_cast<float>(std::sin(2 * 3.14159265 * 50 * i / 960.0));
  HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -200000;  // 20 ms
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 20, nullptr, nullptr, FALSE));
  std::vector<uint64_t> queued;
  for (size_t i = 0; i < kBlocks; ++i) {  // 2 s of 20-ms blocks
    ASSERT_EQ(WaitForSingleObject(timer, 10000), WAIT_OBJECT_0);
    queued.push_back(TmyTimeCounter::ReadCounter());
    d->QueueAudio(block.data(), kBlock);
    ASSERT_TRUE(card->WaitForWrites(i + 1)) << "block " << i << " reaches the output";
  }
  CancelWaitableTimer(timer);
  CloseHandle(timer);
  // One stereo frame of two 16-bit samples for every sample, in 3840-byte
  // blocks: each block the device hands back is one 20-ms block of the feed.
  ASSERT_TRUE(card->WaitForReturns(kBlocks)) << "the device hands every block back";
  std::lock_guard<std::mutex> hold(card->lock);
  ASSERT_EQ(card->writeEntered.size(), kBlocks) << "one write for each block, none doubled";
  EXPECT_EQ(card->bytesWritten, 4ull * kBlock * kBlocks);
  ASSERT_EQ(card->returns.size(), kBlocks);

  // The channel's meter stamps block k once the channel has it and before it
  // writes it; the first stamp only opens the window.
  const TRateBounds audio = RateBounds((kBlocks - 1) * kBlock, queued.front(), card->writeEntered.front(),
                                       queued.back(), card->writeEntered.back());
  const double audioRate = d->GetAudioRateMeter()->GetRate();
  EXPECT_GE(audioRate, audio.lowest);
  EXPECT_LE(audioRate, audio.highest);
  // The output's meter stamps a returned block after the one before it was
  // handled and before this one is; the first is stamped after it was written.
  const TRateBounds wave = RateBounds((kBlocks - 1) * 4.0 * kBlock, card->writeEntered.front(), card->returns.front(),
                                      card->returns[kBlocks - 2], card->returns.back());
  const double waveRate = d->GetWaveOutRate();
  EXPECT_GE(waveRate, wave.lowest);
  EXPECT_LE(waveRate, wave.highest);
}

TEST_F(DemodStreamTest, ChannelsStreamTheSimulatedReceiverIntoTheirOutputs) {
  TDspSpy::Install();
  TFakeSink::Drains() = true;
  data.AudioMinBlocks = 0;
  data.AudioMixSwitch = 1;
  HMODULE api = LoadLibraryA("HalvexAPI.dll");
  ASSERT_NE(api, nullptr);
  auto create = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(api, "CreateInstance")));
  ASSERT_NE(create, nullptr);
  IHalvexDevice* receiver = nullptr;
  ASSERT_TRUE(create(IID_IHalvexDevice, reinterpret_cast<void**>(&receiver)));
  ASSERT_TRUE(receiver->Open(nullptr));
  ASSERT_TRUE(receiver->SetPower(1));
  TRouter router;
  receiver->SetCallback(&router);
  data.Device = receiver;
  data.DDCSampleRates.Clear();
  data.DDCBandwidths.Clear();
  uint32_t types = 0;
  ASSERT_TRUE(receiver->GetDDC1Count(&types));
  for (uint32_t t = 0; t < types; ++t) {
    HalvexDDCInfo info = {};
    ASSERT_TRUE(receiver->GetDDCInfo(t, &info));
    data.DDCSampleRates.Insert(info.SampleRate, static_cast<unsigned>(-1));
    data.DDCBandwidths.Insert(info.Bandwidth, static_cast<unsigned>(-1));
  }
  data.DDCType = 0;
  ASSERT_TRUE(receiver->SetDDC1(data.DDCType));
  uint32_t ddc2 = 0;
  ASSERT_TRUE(receiver->GetDDC2(&ddc2, nullptr));
  data.DDC2Type = ddc2;
  data.DDCFrequency = 10000000;
  ASSERT_TRUE(receiver->SetDDC1Frequency(static_cast<uint32_t>(data.DDCFrequency)));
  const int baseFilters = TDspSpy::Count("live.filter");
  const int baseFFTs = TDspSpy::Count("live.fft");

  // Three channels heard through the mix switch, each on its own outputs.
  const int modes[3] = {kModeAM, kModeUSB, kModeAMS};
  TK418virtDemod* channels[3];
  std::vector<TFakeSink*> cards;
  for (uint32_t c = 0; c < 3; ++c) {
    channels[c] = new TK418virtDemod(("RX" + std::to_string(c + 1)).c_str(), &data);
    channels[c]->SetChannelIndex(static_cast<int32_t>(c));
    TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    ASSERT_TRUE(key.OpenKey((keyPath + "\\Demod " + std::to_string(c)).c_str(), 1, KEY_ALL_ACCESS));
    channels[c]->LoadSettings(&key);
    cards.push_back(Sinks().back());
    channels[c]->SetMode(static_cast<unsigned>(modes[c]));
    channels[c]->SetTuning(static_cast<int64_t>(data.DDCFrequency) + 1000 * (c + 1), 1000 * (c + 1), 0);
    channels[c]->GetSettings()->AudioMix = 7;
    router.Attach(c, channels[c]);
  }
  ASSERT_TRUE(receiver->StartDDC1(data.DDCSampleRates.GetValue(data.DDCType) / 50));
  for (TK418virtDemod* d : channels) EXPECT_TRUE(d->UpdateStreaming(static_cast<int64_t>(data.DDCFrequency), true));
  for (TK418virtDemod* d : channels) ASSERT_EQ(d->GetSettings()->Streaming, 1);

  // Three seconds of the stream, counted in the stream itself rather than
  // against the wall clock: every audio sample the receiver gave a channel
  // comes out of its sound card as one frame, none lost and none doubled,
  // and the audio keeps the DDC2 stream's pace at 48 kHz. A busy machine
  // only delays both counts alike.
  HalvexDDCInfo ddc2Info = {};
  ASSERT_TRUE(receiver->GetDDC2(nullptr, &ddc2Info));
  ASSERT_GT(ddc2Info.SampleRate, 0u);
  for (uint32_t c = 0; c < 3; ++c) {
    uint64_t pairs[3], audio[3];
    uint32_t largest[3];
    do {
      router.Counts(pairs, audio, largest);
      if (pairs[c] >= 3ull * ddc2Info.SampleRate) break;
    } while (WaitForSingleObject(router.blockSeen, 60000) == WAIT_OBJECT_0);
    ASSERT_GE(pairs[c], 3ull * ddc2Info.SampleRate) << "channel " << c << " kept streaming";
  }
  uint64_t pairs[3], given[3], after[3];
  uint32_t largest[3];
  router.Counts(pairs, given, largest);
  for (uint32_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    // Stereo frames of 16-bit samples: four bytes for each audio sample.
    ASSERT_TRUE(cards[c]->WaitForBytes(static_cast<size_t>(given[c]) * 4)) << "every sample reaches the card";
    const std::vector<int16_t> samples = cards[c]->Samples();
    uint64_t pairsAfter[3];
    uint32_t largestAfter[3];
    router.Counts(pairsAfter, after, largestAfter);
    EXPECT_LE(samples.size() / 2, after[c]) << "no frame the stream did not give";
    // The audio trails the DDC2 stream by what its filters and blocks hold
    // (a block and a half here) and by the block a count may fall between;
    // a wrong audio rate is thousands of samples off after three seconds.
    const double paced = static_cast<double>(pairs[c]) * 48000.0 / ddc2Info.SampleRate;
    EXPECT_NEAR(static_cast<double>(given[c]), paced, 3.0 * largest[c]) << "audio at 48 kHz of the DDC2 stream";
    int peak = 0;
    for (int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 0) << "channel " << c << " is heard";
  }

  // Streams follow the active channel: without the mix, only it streams.
  for (TK418virtDemod* d : channels) d->GetSettings()->AudioMix = 0;
  channels[1]->SetActive(true);
  for (TK418virtDemod* d : channels) d->UpdateStreaming(static_cast<int64_t>(data.DDCFrequency), true);
  EXPECT_EQ(channels[0]->GetSettings()->Streaming, 0);
  EXPECT_EQ(channels[1]->GetSettings()->Streaming, 1);
  EXPECT_EQ(channels[2]->GetSettings()->Streaming, 0);
  channels[1]->SetActive(false);
  channels[2]->SetActive(true);
  EXPECT_EQ(channels[1]->GetSettings()->Streaming, 0);
  EXPECT_EQ(channels[2]->GetSettings()->Streaming, 1);

  // Destroying the streaming channel stops its stream, joins its thread and
  // releases its outputs and DSP objects.
  channels[2]->traceFlags = 1;
  ClearTrace();
  router.Attach(2, nullptr);
  const size_t sinksBefore = Sinks().size();
  delete channels[2];
  EXPECT_EQ(TraceCount("Audio thread ended"), 1);
  EXPECT_EQ(Sinks().size(), sinksBefore - 1);
  const uint32_t blocksAfter = router.ddc2Blocks[2];
  channels[0]->SetActive(true);
  const uint32_t seen0 = router.ddc2Blocks[0];
  while (router.ddc2Blocks[0] < seen0 + 20) ASSERT_EQ(WaitForSingleObject(router.blockSeen, 2000), WAIT_OBJECT_0);
  EXPECT_LE(router.ddc2Blocks[2], blocksAfter + 1) << "no more DDC2 blocks for the destroyed channel";

  receiver->StopDDC1();
  receiver->SetCallback(nullptr);
  delete channels[0];
  delete channels[1];
  EXPECT_EQ(TDspSpy::Count("live.filter"), baseFilters);
  EXPECT_EQ(TDspSpy::Count("live.fft"), baseFFTs);
  EXPECT_EQ(TDspSpy::Count("live.voice"), 0);
  EXPECT_EQ(TDspSpy::Count("live.analyzer"), 0);
  data.Device = device;
  receiver->Release();
  FreeLibrary(api);
  TDspSpy::Remove();
}
