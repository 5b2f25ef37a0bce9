// The channel's audio path on fake outputs: the volume's gain, the rules
// that silence or pan the sound card, latency control, the virtual sound
// card's feeds and corrections, and the one-second ring.
#include <cmath>

#include "channelfixture.h"

namespace {

// Pushes synthetic samples through a channel and checks what arrives at fake outputs: frames,
// block sizes, queue depth, resets and trace lines. Most cases start from Ready(), which gives an
// active channel with doubling off, and many use Play(), which sends a 1 kHz tone through
// ProcessFinalAudio and returns what the sound card received. Settings are changed directly in the
// window data or through the channel, and time moves by advancing gTick. The ring case goes
// through QueueAudio instead and has to wait for the bytes, because another thread delivers them.
std::vector<float> Tone(unsigned n, float amplitude = 1.0f) {
  std::vector<float> v(n);
  for (unsigned i = 0; i < n; ++i) v[i] = amplitude * static_cast<float>(std::sin(2 * 3.14159265358979 * 1000.0 * i / 48000.0));
  return v;
}

// Largest magnitude of the left (0) or right (1) side.
int Peak(const std::vector<int16_t>& frames, int side) {
  int peak = 0;
  // Frames are interleaved, so the side is the starting index and the step is 2. Widening to int
  // gives -32768 its true magnitude. An empty vector gives 0, just as silence does, so callers
  // that expect silence check the frame count as well.
  for (size_t i = side; i < frames.size(); i += 2) peak = std::max(peak, std::abs(static_cast<int>(frames[i])));
  return peak;
}

}  // namespace

class DemodAudioTest : public ChannelFixture {
protected:
  TK418virtDemod* Ready() {
    TK418virtDemod* d = Make();
    d->SetActive(true);
    data.AudioMinBlocks = 0;  // no doubling unless a case asks for it
    return d;
  }
  std::vector<int16_t> Play(TK418virtDemod* d, unsigned n = 960) {
    TFakeSink* card = SoundCard();
    // Drops earlier output, so the result holds this piece alone.
    card->ClearWritten();
    std::vector<float> tone = Tone(n);
    d->ProcessFinalAudio(tone.data(), n);
    // Read without waiting: the tests rely on the write having reached the fake when
    // ProcessFinalAudio returns.
    return card->Samples();
  }
};

TEST_F(DemodAudioTest, VolumeGivesTheFourthPowerGain) {
  TK418virtDemod* d = Ready();
  for (int volume : {0, 20, 31}) {
    d->SetVolume(volume, false);
    std::vector<int16_t> frames = Play(d, 4800);
    // Volume 20 gives (20/31)^4 = 0.17325, a peak of about 5677; 0 gives silence and 31 full
    // scale. The tone has 48 samples a period and reaches 1.0 at sample 12, so the measured peak
    // is the gain itself.
    const double expected = std::pow(volume / 31.0, 4) * 32767;
    EXPECT_NEAR(Peak(frames, 0), expected, 1.0) << volume;
    EXPECT_NEAR(Peak(frames, 1), expected, 1.0) << volume;
  }
  EXPECT_EQ(Channel()->volume, 31) << "the device got the volume";
}

TEST_F(DemodAudioTest, SilenceAndMixRules) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas may capture nothing and get the channel and the
    // window data as arguments.
    void (*setup)(TK418virtDemod*, TK418windowData*);
    bool left, right;
  } cases[] = {
      {"active channel", [](TK418virtDemod*, TK418windowData*) {}, true, true},
      {"pause recording holds the live audio",
       [](TK418virtDemod* d, TK418windowData*) { d->GetSettings()->PauseRecording = 1; }, false, false},
      {"time-shifted playback is heard",
       [](TK418virtDemod* d, TK418windowData*) { d->GetSettings()->PauseRecording = d->GetSettings()->PausePlaying = 1; },
       true, true},
      {"mode mute", [](TK418virtDemod* d, TK418windowData*) { d->GetModeSettings(-1)->Mute = 1; }, false, false},
      {"host mute", [](TK418virtDemod*, TK418windowData*) { gHostLink.muted = true; }, false, false},
      {"squelch closed",
       [](TK418virtDemod* d, TK418windowData*) {
         TK418DemodSettings* s = d->GetSettings();
         s->SquelchValid = 1;
         s->SquelchFlags = 1;
         s->LSquelch = -50;
         // The level is written straight into the results; the audio path compares it itself: -100
         // is below -50, so the squelch closes.
         d->GetResults()->RMSLevel = -100;
       },
       false, false},
      {"inactive", [](TK418virtDemod* d, TK418windowData*) { d->SetActive(false); }, false, false},
      {"inactive, mix 3, switch on",
       [](TK418virtDemod* d, TK418windowData* o) {
         d->SetActive(false);
         // 3 is bits 0 and 1. Together with the cases below, this shows bit 0 letting an inactive
         // channel be heard, bit 1 choosing the left side and bit 2 the right.
         d->GetSettings()->AudioMix = 3;
         o->AudioMixSwitch = 1;
       },
       true, false},
      {"inactive, mix 5, switch on",
       [](TK418virtDemod* d, TK418windowData* o) {
         d->SetActive(false);
         // 5 is bits 0 and 2, hence the right side.
         d->GetSettings()->AudioMix = 5;
         o->AudioMixSwitch = 1;
       },
       false, true},
      {"inactive, mix 7, switch off",
       [](TK418virtDemod* d, TK418windowData*) {
         d->SetActive(false);
         // The bits alone are not enough: with AudioMixSwitch at 0 even both sides stay silent.
         d->GetSettings()->AudioMix = 7;
       },
       false, false},
      {"inactive without bit 0",
       [](TK418virtDemod* d, TK418windowData* o) {
         d->SetActive(false);
         // 6 has both side bits but lacks bit 0, so the switch has nothing to let through.
         d->GetSettings()->AudioMix = 6;
         o->AudioMixSwitch = 1;
       },
       false, false},
      {"server window open with MuteServer",
       [](TK418virtDemod*, TK418windowData* o) {
         o->ServerWindowOpen = 1;
         o->MuteServer = 1;
       },
       false, false},
      {"MuteServer without the server window", [](TK418virtDemod*, TK418windowData* o) { o->MuteServer = 1; }, true,
       true},
  };
  for (const Case& c : cases) {
    TK418virtDemod* d = Ready();
    // The window data and gHostLink outlive a case, so what an earlier set-up changed is put back
    // before the next one runs.
    data.AudioMixSwitch = 0;
    data.MuteServer = 0;
    data.ServerWindowOpen = 0;
    gHostLink.muted = false;
    c.setup(d, &data);
    std::vector<int16_t> frames = Play(d);
    // 960 samples become 1920 values, left and right. Checking this first also tells real silence
    // from a missing write, which Peak cannot.
    ASSERT_EQ(frames.size(), 2u * 960) << c.what << ": the queue is fed whatever is heard";
    EXPECT_EQ(Peak(frames, 0) > 0, c.left) << c.what;
    EXPECT_EQ(Peak(frames, 1) > 0, c.right) << c.what;
    // The flag is global, so it must not stay set for the tests that follow.
    gHostLink.muted = false;
  }
}

TEST_F(DemodAudioTest, ClosedSquelchStillFeedsTheVirtualSoundCard) {
  TK418virtDemod* d = Ready();
  d->UseVSC(true, true);
  TK418DemodSettings* s = d->GetSettings();
  s->SquelchValid = 1;
  s->SquelchFlags = 1;
  s->LSquelch = -50;
  d->GetResults()->RMSLevel = -100;
  TFakeSink* vsc = SinkOf(1, 32000);
  ASSERT_NE(vsc, nullptr);
  std::vector<int16_t> frames = Play(d, 4800);
  // Nothing here calls UpdateSquelch: the audio path has set this while processing the piece.
  EXPECT_EQ(d->GetResults()->SquelchClosed, 1);
  EXPECT_EQ(Peak(frames, 0), 0) << "the sound card gets zero frames";
  EXPECT_EQ(frames.size(), 2u * 4800);
  std::vector<int16_t> vscSamples = vsc->Samples();
  int peak = 0;
  // This output is mono, so every value is scanned, not every second one.
  for (int16_t v : vscSamples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  // A little below 32767, which leaves room for the resampling from 48000 to 32000 Hz.
  EXPECT_GT(peak, 30000) << "the virtual sound card gets the unmuted audio";
}

TEST_F(DemodAudioTest, LatencyResetsAtTheMaximumAndDoublesBelowTheMinimum) {
  TK418virtDemod* d = Ready();
  TFakeSink* card = SoundCard();
  std::vector<float> tone = Tone(960);
  // 20 queued with "AudioMaxBlocks" 20: reset, then one normal write.
  card->queued = 20;
  data.AudioMinBlocks = 5;
  d->ProcessFinalAudio(tone.data(), 960);
  EXPECT_EQ(card->resets, 1);
  EXPECT_EQ(card->queued, 1) << "written once after the reset, not doubled";
  // Below the minimum: the piece goes twice.
  d->ProcessFinalAudio(tone.data(), 960);
  // One queued piece is below the minimum of 5, so two writes follow: 1 + 2 = 3.
  EXPECT_EQ(card->queued, 3);
  // In DRM mode the limit is 25 higher.
  d->SetMode(kModeDRM);
  // The limit is now 20 + 25 = 45. At 44 there is no reset and a single write makes it 45, so the
  // next call finds the limit reached and resets.
  card->queued = 44;
  d->ProcessFinalAudio(tone.data(), 960);
  EXPECT_EQ(card->resets, 1);
  EXPECT_EQ(card->queued, 45);
  d->ProcessFinalAudio(tone.data(), 960);
  EXPECT_EQ(card->resets, 2);
}

TEST_F(DemodAudioTest, ClientLinkLogsOverflowAndBufferingWithRmtlogOnly) {
  TK418virtDemod* d = Ready();
  TFakeSink* card = SoundCard();
  std::vector<float> tone = Tone(960);
  data.ClientLinkConnected = 1;
  data.AudioMinBlocks = 5;
  // While connected the limit is 5 x "ExtraClientAudioBuffer" higher.
  card->queued = 29;
  // The reset comes at 30 and not at 29, which matches 20 + 5 x 2. Both values are above the
  // minimum of 5, so no doubling mixes in.
  d->ProcessFinalAudio(tone.data(), 960);
  EXPECT_EQ(card->resets, 0);
  card->queued = 30;
  d->ProcessFinalAudio(tone.data(), 960);
  EXPECT_EQ(card->resets, 1);
  // The overflow is logged although NetworkLogDetails has not been set here.
  ASSERT_EQ(data.ClientLog.GetCount(), 1);
  EXPECT_NE(std::string(data.ClientLog.GetString(0)->GetText()).find("Audio buffer overflow"), std::string::npos);
  // Doubling is logged only with "/rmtlog".
  card->queued = 0;
  d->ProcessFinalAudio(tone.data(), 960);
  // The queue was below 5, so the piece was doubled, yet the log still holds the overflow line
  // alone.
  EXPECT_EQ(data.ClientLog.GetCount(), 1);
  data.NetworkLogDetails = 1;
  // Emptied again, so this call meets the same condition as the last and the log switch is the one
  // difference.
  card->queued = 0;
  d->ProcessFinalAudio(tone.data(), 960);
  ASSERT_EQ(data.ClientLog.GetCount(), 2);
  EXPECT_NE(std::string(data.ClientLog.GetString(1)->GetText()).find("Audio buffering"), std::string::npos);
}

TEST_F(DemodAudioTest, VirtualSoundCardKeepsOneFeedAtATime) {
  TK418virtDemod* d = Ready();
  // The first argument picks the feed, true for audio and false for IF; the second switches it on
  // or off. The audio feed opens a mono output, the IF feed one with two channels.
  d->UseVSC(false, true);
  ASSERT_TRUE(d->IsVSCOn(false));
  ASSERT_NE(SinkOf(2, 32000), nullptr);
  d->UseVSC(true, true);
  EXPECT_TRUE(d->IsVSCOn(true));
  EXPECT_FALSE(d->IsVSCOn(false)) << "the IF-fed output went first";
  EXPECT_EQ(SinkOf(2, 32000), nullptr);
  EXPECT_NE(SinkOf(1, 32000), nullptr);
  d->UseVSC(true, false);
  EXPECT_FALSE(d->IsVSCOn(true));
  EXPECT_EQ(Sinks().size(), 1u) << "only the sound card is left";
}

// The receiver panel switches both feeds in turn, the audio feed last: its
// switching off leaves the IF feed's resampler alone, so the IF feed writes.
TEST_F(DemodAudioTest, SwitchingTheAudioFeedOffKeepsTheIFFeedWriting) {
  // With 0 the output takes the input rate, so no resampling blurs the byte count below.
  data.VSC_SR_IF = 0;
  TK418virtDemod* d = Ready();
  d->UseVSC(false, true);
  d->UseVSC(true, false);
  ASSERT_TRUE(d->IsVSCOn(false));
  TFakeSink* iq = SinkOf(2, 32000);
  ASSERT_NE(iq, nullptr);
  std::vector<float> pairs(2 * 640, 0.5f);
  d->ProcessDDC2Preprocessed(pairs.data(), 640);
  // 640 pairs of two 16-bit values make 2560 bytes.
  EXPECT_EQ(iq->written.size(), 640u * 4);
  // And the other way round: the IF feed switched off keeps the audio feed's.
  d->UseVSC(true, true);
  d->UseVSC(false, false);
  TFakeSink* audio = SinkOf(1, 32000);
  ASSERT_NE(audio, nullptr);
  std::vector<float> tone = Tone(960);
  d->ProcessFinalAudio(tone.data(), 960);
  // Just "something arrived": this feed is resampled, so the exact size is not the point here.
  EXPECT_GT(audio->written.size(), 0u);
}

TEST_F(DemodAudioTest, VirtualSoundCardAt32kHzTakes32000FramesASecond) {
  TK418virtDemod* d = Ready();
  d->UseVSC(true, true);
  TFakeSink* vsc = SinkOf(1, 32000);
  ASSERT_NE(vsc, nullptr);
  // 200 ms of mono 16-bit samples: 12800 bytes a block, and ten blocks hold two seconds.
  EXPECT_EQ(vsc->blockBytes, 200 * 2 * 32000 / 1000);
  EXPECT_EQ(vsc->count, 10u);
  std::vector<float> tone = Tone(960);
  for (int i = 0; i < 50; ++i) {
    // Frees queued blocks before each piece, so that a filling queue does not disturb the count.
    vsc->Release(100);
    d->ProcessFinalAudio(tone.data(), 960);
  }
  // 50 pieces of 960 are 48000 samples in, and 2/3 of them are 32000 out. The size is in bytes,
  // two per sample.
  EXPECT_NEAR(static_cast<double>(vsc->written.size() / 2), 32000.0, 4.0);
}

TEST_F(DemodAudioTest, OneCorrectionPerFiveSecondsOnTheDrivenTick) {
  TK418virtDemod* d = Ready();
  // Must come before UseVSC, since the line looked for is traced while the feed is switched on.
  d->traceFlags = 1;
  d->UseVSC(true, true);
  EXPECT_EQ(TraceCount("<4242>"), 1) << "the driver's answer is in the trace";
  TFakeSink* vsc = SinkOf(1, 32000);
  std::vector<float> tone = Tone(960);
  d->ProcessFinalAudio(tone.data(), 960);
  EXPECT_EQ(vsc->writes, 1) << "no correction within 5 s of the last";
  // Just past the 5000 ms interval; the test clock moves only when a case advances it.
  gTick += 5001;
  d->ProcessFinalAudio(tone.data(), 960);
  // The first write plus two now: 1 + 2 = 3. The next piece adds one, as the clock has not moved
  // since.
  EXPECT_EQ(vsc->writes, 3) << "a nearly empty queue gets the chunk twice";
  d->ProcessFinalAudio(tone.data(), 960);
  EXPECT_EQ(vsc->writes, 4) << "once per 5 s";
  // A full queue is dropped.
  vsc->queued = 10;
  // The full queue alone changes nothing: the interval since the last correction has to pass again
  // first.
  gTick += 5001;
  d->ProcessFinalAudio(tone.data(), 960);
  EXPECT_EQ(vsc->resets, 1);
}

TEST_F(DemodAudioTest, RateZeroTakesTheInputRate) {
  data.VSC_SR_Audio = 0;
  data.VSC_SR_IF = 0;
  TK418virtDemod* d = Ready();
  d->UseVSC(true, true);
  TFakeSink* audio = SinkOf(1, 48000);
  ASSERT_NE(audio, nullptr);
  // The audio path runs at 48000 Hz, so 200 ms take 19200 bytes.
  EXPECT_EQ(audio->blockBytes, 200 * 2 * 48000 / 1000);
  // This replaces the audio feed's output, so the pointer taken above must not be used from here
  // on.
  d->UseVSC(false, true);
  TFakeSink* iq = SinkOf(2, 32000);
  ASSERT_NE(iq, nullptr) << "the DDC2 rate";
  // An I/Q pair takes 4 bytes: 25600 for 200 ms at 32000 Hz.
  EXPECT_EQ(iq->blockBytes, 200 * 4 * 32000 / 1000);
  // Fed with pre-processed I/Q at 1:1.
  std::vector<float> pairs(2 * 640, 0.5f);
  d->ProcessDDC2Preprocessed(pairs.data(), 640);
  EXPECT_EQ(iq->written.size(), 640u * 4);
  TmyString line1, line2;
  EXPECT_TRUE(d->GetVSCStatusLines(&line1, &line2));
  EXPECT_STREQ(line1.GetText(), "VSC buffers used: 0");
  // rfind from position 0 tests for a prefix; the text after it is left open.
  EXPECT_EQ(std::string(line2.GetText()).rfind("VSC input calculated: ", 0), 0u);
}

TEST_F(DemodAudioTest, RingWrapsToZeroAndKeepsAnOversizedBlockInside) {
  TK418virtDemod* d = Ready();
  // Gain 1, so the output can be compared with the input times 32767.
  d->SetVolume(31, false);
  d->traceFlags = 1;
  TFakeSink* card = SoundCard();
  card->ClearWritten();
  // A ramp in blocks whose end meets the ring's end exactly, then on from 0.
  std::vector<float> ramp(48000 + 960);
  // The ramp repeats every 20000 samples, which does not divide the ring's 48000. Sample 48000 is
  // therefore 0.4 where sample 0 was 0, and old data at the ring's start would show.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>((i % 20000) / 20000.0);
  const unsigned block = 960;
  size_t sent = 0;
  // 51 blocks: the 50th ends exactly at 48000, the 51st has to start again at 0.
  for (; sent + block <= ramp.size(); sent += block) {
    card->Release(1000);
    d->QueueAudio(ramp.data() + sent, block);
    // Keep the fake's queue from filling: let the thread take each block.
    ASSERT_TRUE(card->WaitForBytes((sent + block) * 4));
  }
  std::vector<int16_t> frames = card->Samples();
  // Fatal on mismatch, because the loop below indexes by the number sent.
  ASSERT_EQ(frames.size(), 2 * sent);
  for (size_t i = 0; i < sent; i += 997)
    EXPECT_NEAR(frames[2 * i], ramp[i] * 32767.0, 1.0) << i;
  // A block longer than the ring: its newest 47999 samples, nothing past the end.
  card->ClearWritten();
  std::vector<float> big(100000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i) / 100000.0f;
  card->Release(1000);
  d->QueueAudio(big.data(), static_cast<unsigned>(big.size()));
  ASSERT_TRUE(card->WaitForBytes(47999 * 4));
  frames = card->Samples();
  EXPECT_EQ(frames.size(), 2u * 47999);
  // The first sample kept is number 52001, 0.52001 of full scale or about 17039; the 52001 before
  // it are dropped.
  EXPECT_NEAR(frames[0], big[100000 - 47999] * 32767.0, 1.0);
  // Two from the end is the last left value.
  EXPECT_NEAR(frames[frames.size() - 2], big.back() * 32767.0, 1.0);
  // One line for the whole test, so the 51 ordinary blocks cause none.
  EXPECT_EQ(TraceCount("audio buff:"), 1);
}

// Choosing the sound-card device replaces the output whole, once: the same
// device again changes nothing, and the audio goes to the new output.
TEST_F(DemodAudioTest, NewSoundCardDeviceReplacesTheOutputOnce) {
  // The device list comes from the system, and the case needs a device 0 to choose.
  if (GetWaveOutDeviceCount() == 0) GTEST_SKIP() << "no wave output device";
  TK418virtDemod* d = Ready();
  d->SetVolume(31, false);
  ASSERT_NE(SoundCard(), nullptr);
  EXPECT_EQ(SoundCard()->device, -1) << "the default device first";
  const int made = TFakeSink::Created();
  d->SetWaveOutDevice(0);
  EXPECT_EQ(TFakeSink::Created(), made + 1);
  int cards = 0;
  // 3840 bytes are 960 stereo 16-bit frames; this block size tells the sound card from other
  // outputs.
  for (TFakeSink* s : Sinks()) cards += s->blockBytes == 3840 ? 1 : 0;
  EXPECT_EQ(cards, 1) << "the old output is gone";
  // Fetched again, since the earlier output no longer exists after the change.
  TFakeSink* card = SoundCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->device, 0);
  EXPECT_EQ(card->bits, 16);
  EXPECT_STREQ(d->GetSettings()->WaveOut, GetWaveOutDeviceName(0).GetText());
  EXPECT_NEAR(Peak(Play(d), 0), 32767, 1) << "the audio reaches the new output";
  d->SetWaveOutDevice(0);
  EXPECT_EQ(TFakeSink::Created(), made + 1) << "the same device again";
}

// Wine has no virtual sound card: the system's calls find no interface,
// leave both handles invalid and answer queries with 0.
TEST_F(DemodAudioTest, WithoutAVirtualSoundCardTheDriverCallsFindNothing) {
  SetVscDriver(nullptr);
  HANDLE first = INVALID_HANDLE_VALUE, second = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(TK418virtDemod::OpenVscDevices(&first, &second));
  EXPECT_EQ(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(TK418virtDemod::QueryVscDevice(first), 0);
  TK418virtDemod* d = Ready();
  d->traceFlags = 1;
  // Drops what making the channel traced, so the count below belongs to the switch-on alone.
  ClearTrace();
  d->UseVSC(true, true);
  // The feed goes on without an answer from the driver; the query result shows up just in the
  // trace.
  EXPECT_TRUE(d->IsVSCOn(true));
  // 32000 / 48000 reduces to 2/3.
  EXPECT_EQ(TraceCount("resampler 48000Hz -> 32000Hz [2/3] <0>"), 1) << "the trace shows 0";
}

// Samples are clamped to full scale and rounded to nearest; a NaN is silent.
TEST_F(DemodAudioTest, SamplesAreClampedAndRoundedToNearest) {
  TK418virtDemod* d = Ready();
  d->SetVolume(31, false);
  const float nan = std::nanf(""), inf = HUGE_VALF;
  // At gain 1 the first values land on 1.4, 1.6 and -1.6, and 0.5 gives 16383.5, which goes up to
  // 16384. The clamp is symmetric: -2.0 ends at -32767, not -32768.
  const struct {
    float x;
    int16_t expected;
  } cases[] = {{1.4f / 32767, 1},  {1.6f / 32767, 2}, {-1.6f / 32767, -2}, {0.5f, 16384},
               {2.0f, 32767},      {-2.0f, -32767},   {inf, 32767},        {nan, 0}};
  std::vector<float> samples;
  for (const auto& c : cases) samples.push_back(c.x);
  TFakeSink* card = SoundCard();
  card->ClearWritten();
  d->ProcessFinalAudio(samples.data(), static_cast<unsigned>(samples.size()));
  const std::vector<int16_t> frames = card->Samples();
  ASSERT_EQ(frames.size(), 2 * samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(frames[2 * i], cases[i].expected) << i;
    EXPECT_EQ(frames[2 * i + 1], cases[i].expected) << i;
  }
}
