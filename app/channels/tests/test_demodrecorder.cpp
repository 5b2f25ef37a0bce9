// HALVEX_GUI_TEST: the audio thread's pause requests reach the recorder's
// window on this thread.
// A channel and its audio recorder, against the real wave library: the audio
// the device delivers reaches a recording, the squelch pauses and resumes
// it, a channel destroyed while its recorder plays stops the playback first,
// the items stored before each block are the active channel's, and a
// playback pulled through the main window ends at the material's end.
#include "channelfixture.h"
#include "k418modes.h"
#include "k418recorder.h"
#include "mainUnit.h"
#include "messagepump.h"
#include "panelUnit.h"
#include "recorders.h"
#include "startupglobals.h"
#include "windowfixture.h"

namespace {

using testpump::Pump;
using testpump::PumpUntil;
using testpump::RunPumping;

std::vector<float> Ramp(unsigned n, float from) {
  std::vector<float> v(n);
  for (unsigned i = 0; i < n; ++i) v[i] = from + static_cast<float>(i % 480) / 1024.0f;
  return v;
}

int Calls(const std::string& prefix) {
  int n = 0;
  for (const std::string& c : DoubleCalls()) n += c.rfind(prefix, 0) == 0;
  return n;
}

struct TChangeCounter {
  int changes = 0;
  void Count(TK418virtDemod*) { ++changes; }
};

}  // namespace

class DemodRecorderTest : public ChannelFixture {
protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    wave = LoadLibraryA("vmqwave.dll");
    ASSERT_NE(wave, nullptr);
    gVmqWaveCreateInstance =
        reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
    ASSERT_NE(gVmqWaveCreateInstance, nullptr);
    data.AudioRecording.RecAction = 1;
  }
  void TearDown() override {
    demod.reset();
    Pump();
    DeleteFileA(File().c_str());
    ChannelFixture::TearDown();
    gVmqWaveCreateInstance = nullptr;  // the library stays loaded, as the program keeps it
  }
  std::string File() const { return folder + "rx1.wav"; }

  // Everything the recording holds, read back through the recorder.
  std::vector<float> PlayBack(TK418Recorder* r, unsigned expected) {
    std::vector<float> got(expected);
    EXPECT_TRUE(r->StartPlayback(File().c_str()));
    EXPECT_TRUE(r->GetSamples(got.data(), expected, 2));
    r->StopPlayback();
    return got;
  }

  HMODULE wave = nullptr;
  TChangeCounter counter;  // outlives the channel
};

TEST_F(DemodRecorderTest, AudioFromTheDeviceTapReachesTheRecording) {
  TK418virtDemod* d = Make();
  d->SetActive(true);
  TK418Recorder* r = d->GetRecorder();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetKind(), TK418Recorder::kAudio);
  EXPECT_EQ(r->GetSettings(), &data.AudioRecording);
  EXPECT_EQ(r->GetSampleRate(), 48000u);
  EXPECT_FALSE(r->IsRecording());

  // Before a recording runs the audio goes nowhere.
  std::vector<float> early = Ramp(960, -0.5f);
  d->QueueAudio(early.data(), 960);
  ASSERT_NE(SoundCard(), nullptr);
  ASSERT_TRUE(SoundCard()->WaitForBytes(960 * 4)) << "the audio thread took the block";

  ASSERT_TRUE(r->StartRecording(File().c_str()));
  EXPECT_TRUE(r->IsRecording());
  std::vector<float> tone = Ramp(4 * 960, 0.0f);
  for (int b = 0; b < 4; ++b) d->QueueAudio(tone.data() + b * 960, 960);
  // The writer reports its sizes after every block it stored.
  ASSERT_TRUE(PumpUntil([&] { return r->GetRecordedSize() >= tone.size() * 4; }));
  r->StopRecording();
  EXPECT_FALSE(r->IsRecording());
  EXPECT_EQ(r->GetRecordedSize(), tone.size() * 4) << "48 kHz mono floats, nothing of the earlier audio";

  std::vector<float> got = PlayBack(r, static_cast<unsigned>(tone.size()));
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(got[i], tone[i]) << i;
}

TEST_F(DemodRecorderTest, ClosedSquelchPausesTheRecordingAndOpeningResumesIt) {
  TK418virtDemod* d = Make();
  TK418Recorder* r = d->GetRecorder();
  TK418DemodSettings* s = d->GetSettings();
  s->SquelchValid = 1;
  s->SquelchFlags = 1;
  s->LSquelch = -50;
  ASSERT_TRUE(r->StartRecording(File().c_str()));

  // Blocks with the squelch open, closed, open: the recording keeps the
  // open ones only, and each change went through this thread.
  const struct {
    float level;  // dBm
    bool closed;
  } blocks[] = {{-20, false}, {-100, true}, {-100, true}, {-20, false}};
  std::vector<float> kept;
  for (int b = 0; b < 4; ++b) {
    d->GetResults()->RMSLevel = blocks[b].level;
    std::vector<float> audio = Ramp(960, 0.1f * static_cast<float>(b));
    RunPumping([&] { d->ProcessFinalAudio(audio.data(), 960); });
    EXPECT_EQ(d->GetResults()->SquelchClosed, blocks[b].closed ? 1 : 0) << b;
    EXPECT_EQ(r->IsRecordingPaused(true), blocks[b].closed) << b;
    EXPECT_FALSE(r->IsRecordingPaused(false)) << b;
    if (!blocks[b].closed) kept.insert(kept.end(), audio.begin(), audio.end());
  }
  ASSERT_TRUE(PumpUntil([&] { return r->GetRecordedSize() >= kept.size() * 4; }));
  r->StopRecording();
  EXPECT_EQ(r->GetRecordedSize(), kept.size() * 4);
  std::vector<float> got = PlayBack(r, static_cast<unsigned>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(got[i], kept[i]) << i;

  // Without a recording the squelch leaves the recorder alone.
  d->GetResults()->RMSLevel = -100;
  RunPumping([&] { d->ProcessFinalAudio(kept.data(), 960); });
  EXPECT_EQ(d->GetResults()->SquelchClosed, 1);
  EXPECT_FALSE(r->IsRecordingPaused(true));
}

TEST_F(DemodRecorderTest, PlaybackDrivesTheDeviceAndADestroyedChannelStopsItFirst) {
  {
    TK418virtDemod* d = Make();
    ASSERT_TRUE(d->GetRecorder()->StartRecording(File().c_str()));
    std::vector<float> tone = Ramp(960, 0.0f);
    d->GetRecorder()->WriteSamples(tone.data(), 960);
    d->GetRecorder()->StopRecording();
  }
  TK418virtDemod* d = Make(1);
  TK418Recorder* r = d->GetRecorder();
  d->OnPlaybackChange.Bind(&TChangeCounter::Count, &counter);
  const int& changes = counter.changes;
  ClearDoubleCalls();
  ASSERT_TRUE(r->StartPlayback(File().c_str()));
  EXPECT_TRUE(r->IsPlaying());
  EXPECT_EQ(CallCount("StartAudioPlayback 1 960"), 1);
  EXPECT_EQ(changes, 1);
  r->PausePlayback(true);
  EXPECT_EQ(CallCount("PauseAudioPlayback 1"), 1);
  r->PausePlayback(false);
  EXPECT_EQ(CallCount("ResumeAudioPlayback 1"), 1);

  const int recorders = gRecorders.GetCount();
  d->traceFlags = 1;
  r->traceFlags = 1;
  ClearTrace();
  demod.reset();
  EXPECT_EQ(CallCount("StopAudio 1"), 1) << "the playback's end reached the channel";
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(gRecorders.GetCount(), recorders - 1);
  {
    std::lock_guard<std::mutex> hold(TraceLock());
    std::vector<std::string> order;
    for (const std::string& line : Trace())
      for (const char* step : {"StopPlayback", "Playback stopped", "Audio thread finished", "Releasing Recorders"})
        if (line.find(step) != std::string::npos) order.push_back(step);
    const std::vector<std::string> expected = {"StopPlayback", "Playback stopped", "Playback stopped",
                                               "Audio thread finished", "Releasing Recorders"};
    EXPECT_EQ(order, expected);
  }
  // What the library's threads posted meanwhile finds no window.
  Pump();
}

TEST_F(DemodRecorderTest, ItemsBeforeEachBlockAreTheChannelsOwnWithoutAPanel) {
  TK418virtDemod* d = Make();
  d->SetMode(kModeISB);
  d->SetFreq(10012345, 12345, true);
  d->GetResults()->RMSLevel = -73.5f;
  TK418RecorderChannelItems items;
  d->GetRecorder()->OnChannelItems.Invoke(d->GetRecorder(), &items);
  EXPECT_EQ(items.Frequency, static_cast<uint64_t>(d->GetSettings()->Freq));
  EXPECT_EQ(items.Frequency, 10012345u);
  EXPECT_EQ(items.Mode, kCodeISB);
  EXPECT_EQ(items.Level, -73.5f);
}

// Inside the program the active channel's values go with every channel's
// recording.
class DemodRecorderWindowTest : public TK418WindowFixture {
protected:
  void TearDown() override {
    delete window;
    Pump();
    if (!file.empty()) DeleteFileA(file.c_str());
    gVmqWaveCreateInstance = nullptr;  // the library stays loaded, as the program keeps it
    TK418WindowFixture::TearDown();
  }
  void Open(bool wave) {
    LoadTextTable();
    Prepare("hxdrec", false);
    if (wave) {
      HMODULE library = LoadLibraryA("vmqwave.dll");
      ASSERT_NE(library, nullptr);
      gVmqWaveCreateInstance = reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(
          reinterpret_cast<void*>(GetProcAddress(library, "CreateInstance")));
    }
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
  }
  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  std::string file;
};

TEST_F(DemodRecorderWindowTest, ItemsBeforeEachBlockAreTheActiveChannels) {
  ASSERT_NO_FATAL_FAILURE(Open(false));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(panel->AddChannel(false));
  TK418virtDemod* active = panel->GetDemod(0);
  TK418virtDemod* other = panel->GetDemod(1);
  ASSERT_TRUE(active && other);
  data->ActiveChannel = 0;
  active->SetMode(kModeUSB);
  other->SetMode(kModeAM);
  active->GetResults()->RMSLevel = -61.0f;
  other->GetResults()->RMSLevel = -99.0f;
  TK418RecorderChannelItems items;
  other->GetRecorder()->OnChannelItems.Invoke(other->GetRecorder(), &items);
  EXPECT_EQ(items.Frequency, static_cast<uint64_t>(active->GetSettings()->Freq));
  EXPECT_EQ(items.Mode, kCodeUSB);
  EXPECT_EQ(items.Level, -61.0f);
  // No active channel: nothing to store.
  data->ActiveChannel = -1;
  TK418RecorderChannelItems none;
  other->GetRecorder()->OnChannelItems.Invoke(other->GetRecorder(), &none);
  EXPECT_EQ(none.Frequency, 0u);
  EXPECT_EQ(none.Level, 0.0f);
  data->ActiveChannel = 0;
}

TEST_F(DemodRecorderWindowTest, PlaybackPulledThroughTheMainWindowEndsTheChannelsPlayback) {
  ASSERT_NO_FATAL_FAILURE(Open(true));
  ASSERT_TRUE(panel->AddChannel(false));
  TK418virtDemod* d = panel->GetDemod(0);
  const uint32_t number = static_cast<uint32_t>(d->GetChannelIndex());
  TK418Recorder* r = d->GetRecorder();
  r->GetSettings()->RecAction = 1;
  file = data->UserDataFolder.GetText() + std::string("pull.wav");
  ASSERT_TRUE(r->StartRecording(file.c_str()));
  std::vector<float> tone = Ramp(4800, -0.25f);
  r->WriteSamples(tone.data(), 4800);
  r->StopRecording();

  ClearDoubleCalls();
  ASSERT_TRUE(r->StartPlayback(file.c_str()));
  EXPECT_EQ(Calls("StartAudioPlayback " + std::to_string(number) + " 960"), 1);
  // The library's playback thread pulls until the material ends.
  std::vector<float> got(4800);
  BOOL first = FALSE;
  RunPumping([&] { first = window->Halvex_AudioPlaybackStreamCallback(device, number, got.data(), 4800); });
  ASSERT_TRUE(first);
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(got[i], tone[i]) << i;
  int pulls = 0;
  BOOL more = TRUE;
  while (more && ++pulls < 5)
    RunPumping([&] { more = window->Halvex_AudioPlaybackStreamCallback(device, number, got.data(), 4800); });
  EXPECT_FALSE(more) << "the end reached";
  // The player's own end and message 35 race: either may stop the playback
  // first, and the other's StopAudio may still be on its way then.
  ASSERT_TRUE(PumpUntil([&] { return !r->IsPlaying() && Calls("StopAudio " + std::to_string(number)) >= 2; }))
      << "message 35 and the playback's end stopped the audio";
  EXPECT_EQ(Calls("StopAudio " + std::to_string(number)), 2) << "by the main window and the channel";
  EXPECT_GE(Calls("StartAudio " + std::to_string(number) + " 960"), 1) << "live audio again";
  // The playback change asks the panel for a set-up, which streams the
  // channel again (and starts its audio once more).
  EXPECT_TRUE(PumpUntil([&] { return d->GetSettings()->Streaming != 0; })) << "the channel streams again";
  EXPECT_EQ(Calls("StartAudio " + std::to_string(number) + " 960"), 2);
}
