// HALVEX_GUI_TEST: the recorders post to hidden windows of the GUI thread.
// The recorder against the real wave library: names and open flags, the
// format word, the metadata before every block, pauses and limits, a
// recording played back sample for sample, the retune during DDC playback,
// refused file sets, a writer error, the client mirror and long names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "k418hostlink.h"
#include "mycomponent.h"
#include "recordertesting.h"

using namespace rectest;

namespace {

// Drives recorders from the GUI thread and judges them from outside: by the writer's log, the
// getters, the events raised and the files played back. A typical test makes a recorder, sets its
// options, clears the log so that set-up calls do not count, then starts, feeds blocks, stops and
// deletes. Requests from other threads reach the GUI thread as messages, so tests that depend on
// them pump before they look. The options live in the window's data, which the recorder is given
// by pointer, so a value set through one recorder still holds for the next of its kind in the same
// test.
class RecorderTest : public RecorderFixture {};

// One row: the kind, the name and the three settings going in, then the file name and the flags
// the writer must be opened with.
struct TNameCase {
  int32_t kind;
  const char* given;
  int32_t action, split, storeFreq;
  const char* opened;
  uint32_t flags;
};

// An extension the kind knows is kept with its letter case ("c.Wav", "e.DDC"); another one is
// replaced ("a.mp3" becomes "a.wav") and a missing one is added.
TEST_F(RecorderTest, NamesAndFlagsFollowTheExtensionAndTheSettings) {
  // In these rows actions 0, 1 and 2 go with 0x08, 0x04 and 0x10, splitting with 0x20 and the
  // stored frequency with 0x80. So "e.DDC" with action 1 and both options on opens with 0x02 +
  // 0x04 + 0x20 + 0x80 = 166, the number at the end of the log line.
  const TNameCase cases[] = {
      {TK418Recorder::kAudio, "a.mp3", 0, 0, 0, "a.wav", 0x02 | 0x08},
      {TK418Recorder::kAudio, "b.WWV", 1, 0, 0, "b.WWV", 0x01 | 0x04},
      {TK418Recorder::kAudio, "c.Wav", 2, 1, 0, "c.Wav", 0x02 | 0x10 | 0x20},
      {TK418Recorder::kAudio, "noext", 1, 0, 1, "noext.wav", 0x02 | 0x04 | 0x80},
      {TK418Recorder::kDDC, "d.txt", 1, 0, 0, "d.rxw", 0x04},
      {TK418Recorder::kDDC, "e.DDC", 1, 1, 1, "e.DDC", 0x02 | 0x04 | 0x20 | 0x80},
      {TK418Recorder::kDDC, "f.rxw", 2, 0, 1, "f.rxw", 0x10 | 0x80},
  };
  for (const TNameCase& c : cases) {
    TK418Recorder* r = c.kind == TK418Recorder::kDDC ? MakeDDC() : MakeAudio();
    TK418RecorderSettings* s = r->GetSettings();
    s->RecAction = c.action;
    s->SplitLarge = c.split;
    s->StoreFreq = c.storeFreq;
    gWriterLog.Clear();
    ASSERT_TRUE(r->StartRecording(Path(c.given).c_str())) << c.given;
    EXPECT_EQ(gWriterLog.Count("Open " + Path(c.opened) + " " + std::to_string(c.flags)), 1) << c.given;
    // The log count matches by prefix, so an expected 4 would also accept 42; this comparison
    // settles the exact value.
    EXPECT_EQ(r->GetOpenFlags(), c.flags) << c.given;
    EXPECT_STREQ(r->GetFileName().GetText(), Path(c.opened).c_str());
    EXPECT_TRUE(r->IsRecording());
    r->StopRecording();
    EXPECT_FALSE(r->IsRecording());
    delete r;
  }
}

TEST_F(RecorderTest, FormatWordAndDescriptionForAudioAndDDCTypes) {
  // The word holds the rate from bit 12, the sample width from bit 6 and the kind from bit 2. For
  // 48 kHz audio that is 196608000 + 1024 + 4 = 196609028.
  struct {
    int32_t kind;
    uint32_t rate, bits, type;
    uint64_t word;
  } cases[] = {
      // Audio: kind 1, width 16 in the word, mono float samples.
      {TK418Recorder::kAudio, 48000, 32, 2, (48000ull << 12) | (16 << 6) | (1 << 2)},
      // DDC type 0: 25 kHz of 32-bit I/Q; type 32: 40 MHz of 16-bit I/Q.
      {TK418Recorder::kDDC, 25000, 32, 1, (25000ull << 12) | (32 << 6) | (2 << 2)},
      {TK418Recorder::kDDC, 40000000, 16, 0, (40000000ull << 12) | (16 << 6) | (2 << 2)},
  };
  for (auto& c : cases) {
    gWriterLog.Clear();
    auto* r = new TK418Recorder(data, &data->DDCRecording, c.kind);
    r->SetFormat(c.rate, c.bits, c.type);
    const uint64_t word = TK418Recorder::FormatWord(c.kind, c.bits, c.rate);
    EXPECT_EQ(word, c.word);
    // The rate has 30 bits, 12 to 41; the checks below hold the two lowest bits and everything
    // from bit 42 up at zero.
    EXPECT_EQ(word >> 12 & 0x3FFFFFFF, c.rate);
    EXPECT_EQ(word >> 2 & 0xF, uint64_t(c.kind));
    EXPECT_EQ(word & 3, 0u);
    EXPECT_EQ(word >> 42, 0u);
    char expected[96];
    // The sample description is separate from the word: type 2 means float samples, type 0 means
    // 16 bits and the others 32. Audio therefore says 32 here while its word says 16.
    std::snprintf(expected, sizeof expected, "SetFormat %u 0 %u %016llx %u %u", c.kind == 1 ? 0 : 2,
                  c.kind == 1 ? 75 : 55, static_cast<unsigned long long>(word), c.type > 1 ? 1 : 0,
                  c.type ? 32 : 16);
    EXPECT_EQ(gWriterLog.Count(expected), 1) << expected;
    EXPECT_EQ(word >> 6 & 0x3F, c.kind == 1 ? 16u : c.bits);
    delete r;
  }
}

TEST_F(RecorderTest, WriterSetUpAtConstruction) {
  // Both values are set before the recorder is made, because its constructor is what passes them
  // to the writer.
  data->DDCRecording.PreBuffer = 1500;
  gDDCSplitFileSize = 7;
  TK418Recorder* r = MakeDDC();
  const auto lines = gWriterLog.Lines();
  // More lines follow from SetFormat, so only the first three and their order are fixed.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "SetOption 1");
  // The pre-buffer setting reaches the writer divided by 100: 1500 becomes 15.
  EXPECT_EQ(lines[1], "SetPreBuffer 15");
  EXPECT_EQ(lines[2], "SetSplitSize 7");
  delete r;
}

TEST_F(RecorderTest, MetadataItemsPrecedeEveryBlock) {
  TK418Recorder* ddc = MakeDDC();
  data->DDCFrequency = 7100000;
  data->RecorderStateItems[0] = 0x11;
  data->RecorderStateItems[1] = 0x22;
  for (int i = 0; i < 32; ++i) data->LevelCorrection[i] = float(i);
  ASSERT_TRUE(ddc->StartRecording(Path("m.rxw").c_str()));
  int16_t block[64] = {};
  // Cleared after the start, so the five lines below come from this one block.
  gWriterLog.Clear();
  ddc->WriteSamples(block, 16);
  const auto lines = gWriterLog.Lines();
  // Four items and then the samples, in this order; an item sent after Write would no longer
  // precede the block it describes.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Item 1 " + Hex(&data->DDCFrequency, 8));
  EXPECT_EQ(lines[1], "Item 4 11");
  EXPECT_EQ(lines[2], "Item 5 22");
  // The whole curve goes with each block: 32 floats of 4 bytes are 128 bytes.
  EXPECT_EQ(lines[3], "Item 2 " + Hex(data->LevelCorrection, 128));
  EXPECT_EQ(lines[4], "Write 16");
  delete ddc;

  struct TChannel {
    void Fill(TK418Recorder*, TK418RecorderChannelItems* items) {
      items->Frequency = 14200000;
      items->Mode = 5;
      items->Level = -73.5f;
    }
  } channel;
  TK418Recorder* audio = MakeAudio();
  audio->OnChannelItems.Bind(&TChannel::Fill, &channel);
  gWriterLog.Clear();
  float samples[8] = {};
  // No recording was started on this recorder, yet the block and its items still reach the writer.
  audio->WriteSamples(samples, 8);
  const uint64_t f = 14200000;
  const float level = -73.5f;
  const auto audioLines = gWriterLog.Lines();
  ASSERT_EQ(audioLines.size(), 4u);
  EXPECT_EQ(audioLines[0], "Item 1 " + Hex(&f, 8));
  // The mode goes out as a single byte, hence two digits.
  EXPECT_EQ(audioLines[1], "Item 3 05");
  EXPECT_EQ(audioLines[2], "Item 6 " + Hex(&level, 4));
  EXPECT_EQ(audioLines[3], "Write 8");
  delete audio;
}

// Two separate flags, one for the user and one for the squelch, can hold the recording paused. The
// loop keeps its own copy of both and derives from them what the writer must be told.
TEST_F(RecorderTest, OverlappingPausesResumeOnlyWhenBothAreClear) {
  TK418Recorder* r = MakeAudio();
  ASSERT_TRUE(r->StartRecording(Path("p.wav").c_str()));
  struct {
    bool paused, bySquelch;
    const char* writer;  // what the writer is told, "" nothing
  } steps[] = {
      {true, false, "Pause"}, {true, true, "Pause"},   {false, false, "Pause"},
      {true, false, ""},      {false, false, ""},      {false, true, "Resume"},
      {false, true, ""},      {true, true, "Pause"},   {false, true, "Resume"},
  };
  (void)steps[3];
  bool user = false, squelch = false;
  for (auto& s : steps) {
    gWriterLog.Clear();
    // Setting a flag to the value it already has must not reach the writer at all.
    const bool changes = (s.bySquelch ? squelch : user) != s.paused;
    r->SetPaused(s.paused, s.bySquelch);
    (s.bySquelch ? squelch : user) = s.paused;
    // After a real change the writer hears "Pause" as long as either flag is set. With both set,
    // clearing the user's flag gives "Pause" again, and only clearing the squelch flag as well
    // gives "Resume".
    const std::string expected = changes ? (user || squelch ? "Pause" : "Resume") : "";
    const auto lines = gWriterLog.Lines();
    EXPECT_EQ(lines.empty() ? "" : lines.back(), expected);
    EXPECT_EQ(r->IsRecordingPaused(false), user);
    EXPECT_EQ(r->IsRecordingPaused(true), squelch);
  }
  // Stopped while paused: the next recording is not paused in the writer.
  r->SetPaused(true, false);
  gWriterLog.Clear();
  r->StopRecording();
  // Stopping clears the pause in the writer too; otherwise the next recording would begin paused.
  EXPECT_EQ(gWriterLog.Count("Resume"), 1);
  EXPECT_FALSE(r->IsRecordingPaused(false));
  delete r;
}

TEST_F(RecorderTest, SquelchPauseLimitStopsAfterItsTimeAndNoLimitNever) {
  // Zeroed first, so every limit that is not set below counts as none.
  TK418TuneRequest request = {};
  std::snprintf(request.FileName, sizeof request.FileName, "%s", Path("s.wav").c_str());
  request.SquelchPauseTime = 30;
  TK418Recorder* r = MakeAudio();
  ASSERT_TRUE(r->StartScheduledRecording(&request, true));
  EXPECT_EQ(r->GetSquelchPauseLimit(), 30u);
  EXPECT_EQ(r->GetLimitTimer(), 0u) << "no size or time limit";
  r->SetPaused(true, true);
  ASSERT_EQ(gTimerPeriods.size(), 1u);
  // The limit is given in seconds and the timer in milliseconds: 30 becomes 30000.
  EXPECT_EQ(gTimerPeriods[0], 30000u);
  // The squelch opens and closes again: a fresh period.
  r->SetPaused(false, true);
  // Opening the squelch kills the running timer, so separate short pauses do not add up to the
  // limit.
  EXPECT_TRUE(gLiveTimers.empty());
  r->SetPaused(true, true);
  ASSERT_EQ(gLiveTimers.size(), 1u);
  // Stands for the timer going off, as the fake timers never fire by themselves.
  TK418Recorder::DispatchTimer(gLiveTimers[0]);
  EXPECT_FALSE(r->IsRecording()) << "paused by squelch for the whole limit";
  EXPECT_TRUE(gLiveTimers.empty());
  delete r;

  // Without a limit the squelch pause never starts a timer.
  gTimerPeriods.clear();
  TK418Recorder* plain = MakeAudio();
  ASSERT_TRUE(plain->StartRecording(Path("s2.wav").c_str()));
  plain->SetPaused(true, true);
  EXPECT_TRUE(gTimerPeriods.empty());
  EXPECT_TRUE(plain->IsRecording());
  delete plain;
}

TEST_F(RecorderTest, SquelchPauseLimitIsComputedIn64BitsAndCapped) {
  TK418TuneRequest request = {};
  std::snprintf(request.FileName, sizeof request.FileName, "%s", Path("cap.wav").c_str());
  // In 32 bits the product would wrap to 705032704 ms and end the recording after about eight
  // days; the period is held at the longest one a Windows timer takes.
  request.SquelchPauseTime = 5000000;  // 5e9 ms: more than 32 bits hold
  TK418Recorder* r = MakeAudio();
  ASSERT_TRUE(r->StartScheduledRecording(&request, true));
  r->SetPaused(true, true);
  ASSERT_EQ(gTimerPeriods.size(), 1u);
  EXPECT_EQ(gTimerPeriods[0], UINT(USER_TIMER_MAXIMUM));
  delete r;
}

TEST_F(RecorderTest, SizeLimitStopsAtTheFirstCheckAfterItWasReached) {
  TK418TuneRequest request = {};
  std::snprintf(request.FileName, sizeof request.FileName, "%s", Path("limit.rxw").c_str());
  request.SizeLimitKB = 1024;
  // The request's fields are turned into the recorder's own settings: Increment 1 becomes action
  // 2, Split 1 turns splitting on, and bit 1 of RecordingFlags turns on the stored frequency.
  request.Increment = 1;
  request.Split = 1;
  request.RecordingFlags = 2;
  TK418Recorder* r = MakeDDC();
  ASSERT_TRUE(r->StartScheduledRecording(&request, false));
  EXPECT_EQ(data->DDCRecording.RecAction, 2);
  EXPECT_EQ(data->DDCRecording.SplitLarge, 1);
  EXPECT_EQ(data->DDCRecording.StoreFreq, 1);
  // Kept in bytes: 1024 KB are 1048576.
  EXPECT_EQ(r->GetSizeLimit(), 1048576u);
  ASSERT_EQ(gTimerPeriods.size(), 1u);
  EXPECT_EQ(gTimerPeriods[0], 333u);
  const UINT_PTR timer = r->GetLimitTimer();
  // The writer's size report, as notification 10 brings it.
  uint64_t bytes = 1048575, time = 0;
  // The notification only stores the size; the decision falls when the timer is dispatched. The
  // cast on the null pointer makes the call name the writer's interface.
  r->Notify(static_cast<IVmqWaveFileWriter*>(nullptr), 10, &bytes, &time);
  TK418Recorder::DispatchTimer(timer);
  EXPECT_TRUE(r->IsRecording()) << "one byte short";
  bytes = 1048576;
  r->Notify(static_cast<IVmqWaveFileWriter*>(nullptr), 10, &bytes, &time);
  TK418Recorder::DispatchTimer(timer);
  EXPECT_FALSE(r->IsRecording());
  // The limit belongs to one recording and is cleared with the stop, so it cannot end a later one
  // started by hand.
  EXPECT_EQ(r->GetSizeLimit(), 0u);
  EXPECT_TRUE(gLiveTimers.empty());
  delete r;
}

TEST_F(RecorderTest, TimeLimitAndFailedScheduledStartClearTheLimits) {
  TK418TuneRequest request = {};
  std::snprintf(request.FileName, sizeof request.FileName, "%s", Path("t.rxw").c_str());
  request.TimeLimit = 2;
  TK418Recorder* r = MakeDDC();
  ASSERT_TRUE(r->StartScheduledRecording(&request, false));
  // Recorded time counts in units of 100 ns, so the limit of 2 seconds is 20000000 and this value
  // is one unit short of it.
  uint64_t bytes = 10, time = 19999999;
  r->Notify(static_cast<IVmqWaveFileWriter*>(nullptr), 10, &bytes, &time);
  TK418Recorder::DispatchTimer(r->GetLimitTimer());
  EXPECT_TRUE(r->IsRecording());
  time = 20000000;
  r->Notify(static_cast<IVmqWaveFileWriter*>(nullptr), 10, &bytes, &time);
  TK418Recorder::DispatchTimer(r->GetLimitTimer());
  EXPECT_FALSE(r->IsRecording());

  // A name the writer cannot open: false, with the limits cleared.
  std::snprintf(request.FileName, sizeof request.FileName, "%s", Path("nofolder\\x.rxw").c_str());
  request.SizeLimitKB = 5;
  // The limits are set for the start, so a start that fails has to take them back; otherwise the
  // next recording would inherit them.
  EXPECT_FALSE(r->StartScheduledRecording(&request, false));
  EXPECT_EQ(r->GetSizeLimit(), 0u);
  EXPECT_EQ(r->GetTimeLimit(), 0u);
  EXPECT_EQ(r->GetLimitTimer(), 0u);
  request.FileName[0] = 0;
  EXPECT_FALSE(r->StartScheduledRecording(&request, false));
  delete r;
}

TEST_F(RecorderTest, ALongerNameThanTheWriterTakesIsRefusedNotCut) {
  TK418Recorder* r = MakeAudio();
  std::string name = folder;
  while (name.size() < 530) name += "x";
  name += ".wav";
  gWriterLog.Clear();
  EXPECT_FALSE(r->StartRecording(name.c_str()));
  // Refused before the writer is asked. A shortened name would have put the recording into another
  // file than the one requested.
  EXPECT_EQ(gWriterLog.Count("Open"), 0);
  EXPECT_FALSE(r->IsRecording());
  EXPECT_FALSE(r->StartPlayback(name.c_str()));
  delete r;
}

TEST_F(RecorderTest, OverwriteQuestionRunsOnTheGuiThreadInsideOpen) {
  TK418Recorder* r = MakeAudio();
  // Creates the file, so that the next start with the same name has something to ask about.
  ASSERT_TRUE(r->StartRecording(Path("q.wav").c_str()));
  r->StopRecording();
  struct TAsk {
    uint32_t answer = 0;
    DWORD thread = 0;
    std::string name;
    void On(TK418Recorder*, TmyString file, void* result) {
      thread = GetCurrentThreadId();
      name = file.GetText();
      // The answer goes back through an untyped pointer as four bytes: 0 refuses the file and the
      // start fails, 1 lets it go on.
      std::memcpy(result, &answer, 4);
    }
  } ask;
  r->OnFileExists.Bind(&TAsk::On, &ask);
  // Action 0 is the setting that asks when the file exists.
  r->GetSettings()->RecAction = 0;
  EXPECT_FALSE(r->StartRecording(Path("q.wav").c_str()));
  EXPECT_EQ(ask.thread, GetCurrentThreadId());
  EXPECT_EQ(ask.name, Path("q.wav"));
  ask.answer = 1;
  EXPECT_TRUE(r->StartRecording(Path("q.wav").c_str()));
  r->StopRecording();
  delete r;
}

// A start made from inside the question (its message loop runs the timers
// that start recordings) is refused at once instead of waiting for the
// writer, which waits for the question: the first start then goes on.
TEST_F(RecorderTest, AStartFromInsideItsOwnQuestionIsRefusedAndTheFirstGoesOn) {
  TK418Recorder* r = MakeAudio();
  r->GetSettings()->RecAction = 1;
  ASSERT_TRUE(r->StartRecording(Path("asked.wav").c_str()));
  r->StopRecording();
  struct TAsk {
    TK418Recorder* recorder = nullptr;
    std::string other;
    // Starts at -1 so that a handler that never ran can be told from an inner start that was
    // refused, which gives 0.
    int inner = -1;
    bool startingWhileAsked = false;
    void On(TK418Recorder*, TmyString, void* result) {
      startingWhileAsked = recorder->IsStarting();
      // The outer StartRecording is still on the stack here; without the refusal this call would
      // wait for a writer that is itself waiting for the handler to return.
      inner = recorder->StartRecording(other.c_str()) ? 1 : 0;
      const uint32_t yes = 1;
      std::memcpy(result, &yes, 4);
    }
  } ask;
  ask.recorder = r;
  ask.other = Path("other.wav");
  r->OnFileExists.Bind(&TAsk::On, &ask);
  r->GetSettings()->RecAction = 0;
  EXPECT_FALSE(r->IsStarting());
  EXPECT_TRUE(r->StartRecording(Path("asked.wav").c_str()));
  EXPECT_TRUE(ask.startingWhileAsked);
  EXPECT_EQ(ask.inner, 0);
  EXPECT_FALSE(r->IsStarting());
  EXPECT_TRUE(r->IsRecording());
  // The refused start must leave the name alone, or the recorder would report a file that it never
  // opened.
  EXPECT_EQ(std::string(r->GetFileName().GetText()), Path("asked.wav"));
  r->StopRecording();
  delete r;
}

// Writes blocks of a ramp with a frequency each, plays them back.
TEST_F(RecorderTest, DDCRecordingPlaysBackSampleForSampleWithItsMetadata) {
  TK418Recorder* r = MakeDDC(32000, 16);
  // Without this option the file would hold no frequencies and times, which the playback below
  // reads back.
  r->GetSettings()->StoreFreq = 1;
  r->GetSettings()->RecAction = 1;
  for (int i = 0; i < 32; ++i) data->LevelCorrection[i] = 0.5f * float(i);
  data->DDCFrequency = 5000000;
  ASSERT_TRUE(r->StartRecording(Path("rt.rxw").c_str()));
  constexpr uint32_t kPoints = 1600;
  std::vector<int16_t> block(kPoints * 2);
  for (int b = 0; b < 4; ++b) {
    // Each block's ramp is shifted by 1000, so a lost, repeated or swapped block shows in the
    // comparison. Values run from -12000 to 13393 and fit 16 bits.
    for (uint32_t i = 0; i < kPoints * 2; ++i) block[i] = int16_t(int(i * 7 + b * 1000) - 12000);
    r->WriteSamples(block.data(), kPoints);
  }
  r->StopRecording();

  // Keeps the recorded curve, as the live one is zeroed before playback; what then appears there
  // can only come from the file.
  float curve[32];
  std::memcpy(curve, data->LevelCorrection, sizeof curve);
  struct TEvents {
    std::vector<std::string> seen;
    DWORD gui = GetCurrentThreadId();
    bool offGui = false;
    void Started(TK418Recorder*) { Seen("started"); }
    void Format(TK418Recorder*, uint32_t rate, uint32_t bits) { Seen("format " + std::to_string(rate) + " " + std::to_string(bits)); }
    void Stopped(TK418Recorder*) { Seen("stopped"); }
    void Retune(TK418Recorder*, uint64_t f, int kind) { Seen("retune " + std::to_string(f) + " " + std::to_string(kind)); }
    void Seen(const std::string& s) {
      seen.push_back(s);
      // One event raised on another thread is enough to set the flag for good.
      offGui |= GetCurrentThreadId() != gui;
    }
  } events;
  r->OnPlaybackStarted.Bind(&TEvents::Started, &events);
  r->OnPlaybackFormat.Bind(&TEvents::Format, &events);
  r->OnPlaybackStopped.Bind(&TEvents::Stopped, &events);
  r->OnRetune.Bind(&TEvents::Retune, &events);
  std::memset(data->LevelCorrection, 0, sizeof data->LevelCorrection);
  ASSERT_TRUE(r->StartPlayback(Path("rt.rxw").c_str()));
  EXPECT_TRUE(r->IsPlaying());
  // Length is counted in units of 100 ns: 6400 / 32000 s is 0.2 s, or 2000000.
  EXPECT_EQ(r->GetPlaybackLength(), 2000000u) << "6400 points at 32 kHz";
  PumpUntil([&] { return events.seen.size() >= 2; });
  EXPECT_EQ(0, std::memcmp(curve, data->LevelCorrection, sizeof curve)) << "the stored curve is read back";
  EXPECT_EQ(r->GetPlaybackSampleRate(), 32000u);

  std::vector<int32_t> got(kPoints * 2);
  // The pull runs on a playback thread of its own, as the library's.
  for (int b = 0; b < 4; ++b) {
    bool ok = false;
    std::thread pull([&] { ok = r->GetSamples(got.data(), kPoints, 1); });
    pull.join();
    ASSERT_TRUE(ok);
    for (uint32_t i = 0; i < kPoints * 2; ++i)
      ASSERT_EQ(got[i], int32_t(uint32_t(uint16_t(int16_t(int(i * 7 + b * 1000) - 12000))) << 16)) << b << " " << i;
  }
  EXPECT_EQ(r->GetPlaybackFrequency(), 5000000u);
  EXPECT_NE(r->GetPlaybackTime(), 0u) << "stored with the time stamps";
  bool more = true;
  std::thread end([&] { more = r->GetSamples(got.data(), kPoints, 1); });
  end.join();
  // The first pull past the end may still succeed; the second must fail.
  if (more) {
    std::thread again([&] { more = r->GetSamples(got.data(), kPoints, 1); });
    again.join();
  }
  EXPECT_FALSE(more) << "the end of the material";
  // The pull that met the end ran on another thread, so playback ends here only after messages
  // have been pumped.
  ASSERT_TRUE(PumpUntil([&] { return !r->IsPlaying(); }));
  PumpUntil([&] { return !events.seen.empty() && events.seen.back() == "stopped"; });
  ASSERT_GE(events.seen.size(), 4u);
  EXPECT_EQ(events.seen[0], "started");
  EXPECT_EQ(events.seen[1], "format 32000 32");
  // The retune comes with the first block pulled and not with the start, so it follows the format.
  EXPECT_EQ(events.seen[2], "retune 5000000 1") << "from no frequency: centred";
  EXPECT_EQ(events.seen.back(), "stopped");
  EXPECT_FALSE(events.offGui) << "playback events are raised on the GUI thread";
  // The file's curve counts only while it plays; afterwards the live values are zero again, as
  // they were before the start.
  for (float v : data->LevelCorrection) EXPECT_EQ(v, 0.0f);
  delete r;
}

TEST_F(RecorderTest, PlayedDDCRetunesByMovingWithinHalfTheRateAndCentresBeyond) {
  // h is half the rate of 32000, the furthest the centre may move before the receiver has to be
  // centred anew.
  const uint64_t p = 7000000, h = 16000;
  // Each block's centre; what the receiver is asked to do.
  const uint64_t centres[] = {p, p + h, p, p - h - 1, p, p + h + 1};
  // Each step is measured from the block before it. The first has none and centres; +16000 and
  // -16000 lie on the limit and move the DDC; the last three jump by 16001, 16001 and 16001 and
  // centre.
  const int kinds[] = {kRetuneCentre, kRetuneMoveDDC, kRetuneMoveDDC, kRetuneCentre, kRetuneCentre, kRetuneCentre};
  TK418Recorder* r = MakeDDC(32000, 16);
  r->GetSettings()->StoreFreq = 1;
  r->GetSettings()->RecAction = 1;
  ASSERT_TRUE(r->StartRecording(Path("tune.rxw").c_str()));
  std::vector<int16_t> block(200);
  for (uint64_t c : centres) {
    data->DDCFrequency = c;
    r->WriteSamples(block.data(), 100);
  }
  r->StopRecording();
  struct TTunes {
    std::vector<std::pair<uint64_t, int>> seen;
    void On(TK418Recorder*, uint64_t f, int kind) { seen.push_back({f, kind}); }
  } tunes;
  r->OnRetune.Bind(&TTunes::On, &tunes);
  ASSERT_TRUE(r->StartPlayback(Path("tune.rxw").c_str()));
  Pump();
  std::vector<int32_t> got(200);
  for (size_t i = 0; i < sizeof centres / sizeof centres[0]; ++i) {
    ASSERT_TRUE(r->GetSamples(got.data(), 100, 1));
    // The frequency is already known before any message is pumped, while the retune event waits
    // for the Pump below.
    EXPECT_EQ(r->GetPlaybackFrequency(), centres[i]) << "at once, on the pulling thread";
    Pump();
    // Exactly one retune for each block, since every block here has another centre than the one
    // before.
    ASSERT_EQ(tunes.seen.size(), i + 1);
    EXPECT_EQ(tunes.seen[i].first, centres[i]);
    EXPECT_EQ(tunes.seen[i].second, kinds[i]) << "block " << i;
  }
  r->StopPlayback();
  EXPECT_FALSE(r->IsPlaying());
  delete r;
}

TEST_F(RecorderTest, FileSetsOfForeignRatesAndAudioAtAnotherRateDoNotPlay) {
  // A DDC file at a rate no DDC type of the receiver has.
  TK418Recorder* odd = MakeDDC(44444, 16);
  odd->GetSettings()->RecAction = 1;
  // Recording at this rate is accepted; only playback checks the file against the receiver's DDC
  // types.
  ASSERT_TRUE(odd->StartRecording(Path("odd.rxw").c_str()));
  std::vector<int16_t> block(400);
  odd->WriteSamples(block.data(), 200);
  odd->StopRecording();
  delete odd;
  TK418Recorder* ddc = MakeDDC();
  EXPECT_FALSE(ddc->StartPlayback(Path("odd.rxw").c_str()));
  EXPECT_FALSE(ddc->IsPlaying());
  delete ddc;

  // Audio at 44.1 kHz on a recorder set to 48 kHz.
  auto* cd = new TK418Recorder(data, &data->AudioRecording, TK418Recorder::kAudio);
  cd->SetFormat(44100, 32, 2);
  cd->GetSettings()->RecAction = 1;
  ASSERT_TRUE(cd->StartRecording(Path("cd.wav").c_str()));
  std::vector<float> audio(441);
  cd->WriteSamples(audio.data(), 441);
  cd->StopRecording();
  EXPECT_TRUE(cd->StartPlayback(Path("cd.wav").c_str())) << "at its own rate it plays";
  cd->StopPlayback();
  delete cd;
  TK418Recorder* a = MakeAudio();
  // An audio file must match the rate that the recorder is set to, so the file that just played at
  // 44100 is refused at 48000.
  EXPECT_FALSE(a->StartPlayback(Path("cd.wav").c_str()));
  // Nor does a DDC file on an audio recorder.
  EXPECT_FALSE(a->StartPlayback(Path("odd.rxw").c_str()));
  delete a;
}

TEST_F(RecorderTest, AudioRecordingPlaysBackAndLeavesAPlainWaveForSox) {
  TK418Recorder* r = MakeAudio();
  r->GetSettings()->RecAction = 1;
  // This file lies outside the fixture's folder, so TearDown leaves it in place for the check by
  // SoX.
  const std::string sox = std::string(HALVEX_SOX_FOLDER) + "\\recorder.wav";
  CreateDirectoryA(HALVEX_SOX_FOLDER, nullptr);
  ASSERT_TRUE(r->StartRecording(sox.c_str()));
  std::vector<float> tone(4800);
  // Multiples of 1/128 between -100/128 and 99/128 are exact in a float, so the played samples can
  // be compared for equality.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = float(int(i % 200) - 100) / 128.0f;
  r->WriteSamples(tone.data(), 4800);
  r->WriteSamples(tone.data(), 4800);
  r->StopRecording();
  ASSERT_TRUE(r->StartPlayback(sox.c_str()));
  std::vector<float> got(4800);
  for (int b = 0; b < 2; ++b) {
    ASSERT_TRUE(r->GetSamples(got.data(), 4800, 2));
    for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(got[i], tone[i]) << b << " " << i;
  }
  r->StopPlayback();
  Pump();
  delete r;
}

TEST_F(RecorderTest, WriterErrorStopsThroughTheGuiThreadWithTheBlockUnwritten) {
  // Set before the recorder is made, since its constructor hands the split size to the writer.
  gDDCSplitFileSize = 1;  // 1 MiB parts
  TK418Recorder* r = MakeDDC(32000, 16);
  r->GetSettings()->SplitLarge = 1;
  r->GetSettings()->RecAction = 1;
  // The second part's name is taken by a folder: the writer fails there.
  CreateDirectoryA(Path("err.002.rxw").c_str(), nullptr);
  ASSERT_TRUE(r->StartRecording(Path("err.rxw").c_str()));
  std::vector<int16_t> block(2 * 100000);
  // Three blocks of 100000 points at 4 bytes are 1200000 bytes, more than the 1048576 of one part,
  // so the writer has to open the second.
  for (int i = 0; i < 3; ++i) r->WriteSamples(block.data(), 100000);
  // The stream thread's next blocks meet the error: the one that does asks
  // the GUI thread to stop and waits for it, so had it been written its
  // Write would follow the Close.
  ASSERT_TRUE(PumpUntil([&] {
    // The block is written from another thread while this one pumps. Writing it here would not
    // exercise the request to the GUI thread.
    if (r->IsRecording()) RunPumping([&] { r->WriteSamples(block.data(), 1000); });
    return !r->IsRecording();
  }));
  EXPECT_EQ(gWriterLog.Count("Close"), 1);
  EXPECT_EQ(gWriterLog.ThreadOf("Close"), GetCurrentThreadId());
  bool closed = false;
  for (const auto& l : gWriterLog.Lines()) {
    if (l == "Close") closed = true;
    if (closed) {
      // The probing blocks have 1000 points and the first three 100000, so this exact line can
      // only come from a probing block.
      EXPECT_NE(l, "Write 1000");
    }
  }
  RemoveDirectoryA(Path("err.002.rxw").c_str());
  delete r;
}

TEST_F(RecorderTest, StopAndPauseAskedOnTheGuiThreadItselfRunAtOnce) {
  TK418Recorder* r = MakeAudio();
  r->GetSettings()->RecAction = 1;
  ASSERT_TRUE(r->StartRecording(Path("g.wav").c_str()));
  // Already on the GUI thread, the request takes effect before the call returns, so no pumping is
  // needed before the check.
  r->SetPausedOnUIThread(true, true);
  EXPECT_TRUE(r->IsRecordingPaused(true));
  r->SetPausedOnUIThread(false, true);
  EXPECT_FALSE(r->IsRecordingPaused(true));
  r->StopRecordingOnUIThread();
  EXPECT_FALSE(r->IsRecording());
  // Message 2024 with an unknown request or a recorder that is gone does nothing.
  ASSERT_TRUE(r->StartRecording(Path("g.wav").c_str()));
  // Sent for a live recorder with a request number the handler does not know: the recording must
  // go on.
  SendMessageA(window->GetHandle(), 2024, 7, reinterpret_cast<LPARAM>(r));
  EXPECT_TRUE(r->IsRecording());
  TK418Recorder* gone = r;
  delete r;
  // The pointer serves only as a value here. A deleted recorder is no longer in gRecorders, and
  // nothing may read through its address.
  SendMessageA(window->GetHandle(), 2024, 0, reinterpret_cast<LPARAM>(gone));
  EXPECT_EQ(gRecorders.IndexOf(gone), -1);
}

TEST_F(RecorderTest, StopFromAStreamThreadReachesTheGuiThread) {
  TK418Recorder* r = MakeAudio();
  ASSERT_TRUE(r->StartRecording(Path("st.wav").c_str()));
  std::thread stream([&] {
    r->SetPausedOnUIThread(true, false);
    r->StopRecordingOnUIThread();
  });
  // Pumping has to come before the join: the stream thread's requests are carried out by this
  // thread, so joining first could leave both waiting.
  ASSERT_TRUE(PumpUntil([&] { return !r->IsRecording(); }));
  stream.join();
  EXPECT_EQ(gWriterLog.ThreadOf("Close"), GetCurrentThreadId());
  delete r;
}

TEST_F(RecorderTest, ClientMirrorReportsRecordingOnlyAfterTheServerSaysSo) {
  TScriptedLink link;
  link.client = true;
  SetRecorderNetLink(&link);
  TK418Recorder* r = MakeDDC();
  gWriterLog.Clear();
  // On a client, true means that the request was sent, not that a recording runs; that shows only
  // once the server's status arrives.
  ASSERT_TRUE(r->StartRecording("C:\\far\\Remote.rxw"));
  EXPECT_EQ(gWriterLog.Count("Open"), 0) << "the server records";
  EXPECT_STREQ(data->DDCRecording.FileName.GetText(), "C:\\far\\Remote.rxw");
  EXPECT_EQ(link.sent, std::vector<std::string>{"RecordStart C:\\far\\Remote.rxw"});
  EXPECT_FALSE(r->IsRecording()) << "no status yet";
  // The state is a set of bits: 1 says recording and 4 paused by the user. The rest of the call
  // fills in size, time, name, pre-buffer and open flags, which the getters then report as if they
  // were local.
  r->SetRemoteRecordingState(1 | 4, 4096, 30000000, "Remote.rxw", 1200, 0x80);
  EXPECT_TRUE(r->IsRecording());
  EXPECT_TRUE(r->IsRecordingPaused(false));
  EXPECT_EQ(r->GetRecordedSize(), 4096u);
  EXPECT_EQ(r->GetOpenFlags(), 0x80u);
  EXPECT_EQ(data->DDCRecording.PreBuffer, 1200);
  EXPECT_STREQ(r->GetFileName().GetText(), "Remote.rxw");
  r->StopRecording();
  EXPECT_EQ(link.sent.back(), "RecorderStop 1");

  struct TTunes {
    std::vector<std::string> seen;
    void Format(TK418Recorder*, uint32_t rate, uint32_t bits) { seen.push_back("format " + std::to_string(rate) + " " + std::to_string(bits)); }
    void Tune(TK418Recorder*, uint64_t f, int kind) { seen.push_back("tune " + std::to_string(f) + " " + std::to_string(kind)); }
  } t;
  r->OnPlaybackFormat.Bind(&TTunes::Format, &t);
  r->OnRetune.Bind(&TTunes::Tune, &t);
  // A playback status replaces the recording state: the recorder now plays and no longer records.
  r->SetRemotePlaybackState(2, 90000000, 10000000, 64000, 16, "Remote.rxw", 777, 9000000);
  EXPECT_TRUE(r->IsPlaying());
  EXPECT_FALSE(r->IsRecording());
  EXPECT_EQ(r->GetPlaybackTime(), 777u);
  // Only the position and the time differ from the status before, so neither the format nor the
  // tune event is raised again.
  r->SetRemotePlaybackState(2, 90000000, 20000000, 64000, 16, "Remote.rxw", 778, 9000000);
  // State 0 carries a new frequency, but an idle server must not retune the client, so the event
  // list stays at two.
  r->SetRemotePlaybackState(0, 0, 0, 64000, 16, "Remote.rxw", 0, 9100000);
  EXPECT_EQ(t.seen, (std::vector<std::string>{"format 64000 16", "tune 9000000 2"})) << "idle: no tune";
  EXPECT_FALSE(r->IsPlaying());
  r->StopPlayback();
  EXPECT_EQ(link.sent.back(), "RecorderStop 0");
  ASSERT_TRUE(r->StartPlayback("Remote.rxw"));
  EXPECT_EQ(link.sent.back(), "PlaybackStart Remote.rxw");

  // Options: applied, and passed on only while serving.
  link.sent.clear();
  // The arguments are loop, pre-buffer, the stored-frequency option, the action and splitting.
  // They are applied to the settings in either case; a copy goes out only while serving.
  r->SetRemoteSettings(1, 2500, 1, 2, 1);
  EXPECT_EQ(data->DDCRecording.LoopPlayback, 1);
  EXPECT_EQ(data->DDCRecording.PreBuffer, 2500);
  EXPECT_EQ(data->DDCRecording.RecAction, 2);
  EXPECT_TRUE(link.sent.empty());
  link.serving = true;
  r->SetRemoteSettings(0, 0, 0, 1, 0);
  EXPECT_EQ(link.sent, std::vector<std::string>{"Options 0 0 0 0 1 0"});

  // A scheduled DDC recording on a client: the name alone goes.
  TK418TuneRequest request = {};
  // Both kinds of separator count: everything up to the last one is dropped and "Take.rxw" is
  // left.
  std::snprintf(request.FileName, sizeof request.FileName, "D:\\recs/sub\\Take.rxw");
  link.sent.clear();
  EXPECT_TRUE(r->StartScheduledRecording(&request, false));
  EXPECT_EQ(link.sent.back(), "RecordStart Take.rxw");
  std::snprintf(request.FileName, sizeof request.FileName, "D:\\recs\\");
  link.sent.clear();
  EXPECT_FALSE(r->StartScheduledRecording(&request, false));
  EXPECT_TRUE(link.sent.empty()) << "an empty name never reaches the server";
  delete r;

  // The audio recorders stay local and tell the server when they record.
  TK418Recorder* audio = MakeAudio();
  // The tag is the number the server is given, the 2 in "ClientRecording 2 1"; the last digit is 1
  // at the start and 0 at the stop.
  audio->Tag = 2;
  link.sent.clear();
  ASSERT_TRUE(audio->StartRecording(Path("local.wav").c_str()));
  audio->StopRecording();
  EXPECT_EQ(link.sent, (std::vector<std::string>{"ClientRecording 2 1", "ClientRecording 2 0"}));
  delete audio;
}

// Under the host program the client waits for the server's status, pumping
// messages inside the main window's busy count.
class TStatusArrival : public TmyComponent {
public:
  TStatusArrival() : TmyComponent("", WS_POPUP, 0, 0, 0, 0, 0, nullptr) { deleteWhenDestroyed = false; }
  // Plays the server's part: it runs when the posted message is dispatched, notes the busy count
  // at that moment and delivers the status.
  void DoOnUserMessage(int, WPARAM, LPARAM) override {
    busyDuringWait = window->GetBusyCount();
    recorder->SetRemoteRecordingState(state, 0, 0, "Remote.rxw", 0, 0);
  }
  TK418window* window = nullptr;
  TK418Recorder* recorder = nullptr;
  uint32_t state = 1;
  // Stays at -1 if the message was not dispatched, which a busy count of 0 could not tell apart.
  int busyDuringWait = -1;
};

TEST_F(RecorderTest, HostedClientWaitsForTheServersStatusInsideTheBusyCount) {
  TScriptedLink link;
  link.client = true;
  SetRecorderNetLink(&link);
  TK418Recorder* r = MakeDDC();
  TStatusArrival arrival;
  arrival.window = window;
  arrival.recorder = r;
  gHostLink.hosted = true;
  // Posted before the start, because StartRecording does not return until the status has come or
  // its wait is over; the wait itself has to dispatch this message.
  arrival.PostUserMessage(1, 0, 0);
  ASSERT_TRUE(r->StartRecording("Remote.rxw"));
  EXPECT_EQ(arrival.busyDuringWait, 1) << "the status came during the wait";
  // The count raised for the wait is taken back, so the window can be closed again.
  EXPECT_EQ(window->GetBusyCount(), 0);
  EXPECT_TRUE(r->IsRecording());
  // The same again for the stop: state 0 is the status that ends the wait.
  arrival.state = 0;
  arrival.busyDuringWait = -1;
  arrival.PostUserMessage(1, 0, 0);
  r->StopRecording();
  EXPECT_EQ(arrival.busyDuringWait, 1);
  EXPECT_FALSE(r->IsRecording());
  // The flag is global; left on, it would make the client starts and stops of later tests wait
  // too.
  gHostLink.hosted = false;
  delete r;
}

TEST_F(RecorderTest, BusyCountLoweredToZeroRepostsADeferredClose) {
  window->SetBusyCount(1);
  PostMessageA(window->GetHandle(), WM_CLOSE, 0, 0);
  Pump();
  // The close is remembered but not carried out while the count is above zero.
  EXPECT_TRUE(window->IsClosing());
  EXPECT_TRUE(IsWindow(window->GetHandle())) << "deferred while busy";
  window->SetBusyCount(2);
  // From 2 to 1 the window is still busy: the call returns false and posts nothing.
  EXPECT_FALSE(window->LowerBusyCount());
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, window->GetHandle(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
  EXPECT_TRUE(window->LowerBusyCount());
  // Taken out of the queue and not only looked at, so the close does not reach the window before
  // TearDown deletes it.
  EXPECT_TRUE(PeekMessageA(&msg, window->GetHandle(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "the close comes again";
}

TEST_F(RecorderTest, RecordersAreListedForTheirLifetime) {
  // The window's own recorder is already in the list, so the test counts from here and not from
  // zero.
  const int before = gRecorders.GetCount();
  TK418Recorder* a = MakeAudio();
  TK418Recorder* d = MakeDDC();
  EXPECT_EQ(gRecorders.GetCount(), before + 2);
  delete a;
  // The list is searched for the address alone, so the deleted recorder is not touched.
  EXPECT_EQ(gRecorders.IndexOf(a), -1);
  EXPECT_NE(gRecorders.IndexOf(d), -1);
  delete d;
  EXPECT_EQ(gRecorders.GetCount(), before);
}

// The host program's stand-in: a window on this thread that counts the
// "a recording stopped" states it is told.
std::vector<WPARAM> gHostStates;
LRESULT CALLBACK HostStandIn(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 1029) gHostStates.push_back(wParam);
  return DefWindowProcA(w, message, wParam, lParam);
}

struct TChangeCount {
  int changes = 0;
  // Starts as true, so the final check for false also proves that the handler ran.
  bool recordingSeen = true;
  void Changed(TK418Recorder* r) {
    ++changes;
    // Reads the state inside the event: a listener told of the change must already find the
    // recording ended.
    recordingSeen = r->IsRecording();
  }
};

// A recorder deleted while it records (its channel closed) ends the
// recording as a stop does: the file closed, the network client, the host
// program and the change listeners told.
TEST_F(RecorderTest, DeletedWhileRecordingItStopsAndTellsEveryone) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostStandIn;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "HxRecorderHostStandIn";
  RegisterClassA(&wc);
  // A message-only window takes messages but is never shown.
  HWND host = CreateWindowA(wc.lpszClassName, "host", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(host, nullptr);
  TScriptedLink link;
  SetRecorderNetLink(&link);
  TK418Recorder* r = MakeAudio();
  r->GetSettings()->RecAction = 1;
  ASSERT_TRUE(r->StartRecording(Path("closing.wav").c_str()));
  TChangeCount count;
  // Bound after the start, so the changes counted are those that the deletion causes.
  r->OnChange.Bind(&TChangeCount::Changed, &count);
  link.sent.clear();
  gWriterLog.Clear();
  gHostStates.clear();
  gHostLink.hosted = true;
  gHostLink.hostWindow = host;
  delete r;
  // The link is taken back before the window is destroyed, so nothing is sent to a window that no
  // longer exists.
  gHostLink.hosted = false;
  gHostLink.hostWindow = nullptr;
  DestroyWindow(host);
  EXPECT_EQ(gWriterLog.Count("Close"), 1);
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].rfind("ClientRecording ", 0), 0u) << link.sent[0];
  // No tag was set on this recorder, so only the start of the line and the closing " 0", not
  // recording, are compared.
  EXPECT_EQ(link.sent[0].substr(link.sent[0].size() - 2), " 0") << link.sent[0];
  // Nothing pumps after the delete, so the state must have reached the window before the delete
  // returned, and exactly once.
  EXPECT_EQ(std::count(gHostStates.begin(), gHostStates.end(), WPARAM(0x10000)), 1);
  EXPECT_GE(count.changes, 1);
  EXPECT_FALSE(count.recordingSeen);
}

TEST_F(RecorderTest, WithoutTheLibraryNothingRecordsOrPlays) {
  // With no create function this recorder gets no writer or reader; every call below must fail
  // quietly instead of using one.
  gVmqWaveCreateInstance = nullptr;
  TK418Recorder* r = MakeAudio();
  EXPECT_FALSE(r->StartRecording(Path("none.wav").c_str()));
  EXPECT_FALSE(r->IsRecording());
  // Has no result to check: it passes if it returns at all.
  r->WriteSamples(nullptr, 0);
  EXPECT_FALSE(r->StartPlayback(Path("none.wav").c_str()));
  uint32_t buffer[4];
  EXPECT_FALSE(r->GetSamples(buffer, 2, 1));
  delete r;
}

}  // namespace
