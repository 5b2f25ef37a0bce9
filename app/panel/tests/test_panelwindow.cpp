// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// What the main window hands the panel on the scripted receiver: the power
// switch (the DDC restarted at its type, the pause buffers ended), the
// level offset from the attenuator and preamplifier, the display offset,
// the stream ends of message 35 by channel position, the playback pulls,
// the host's recording state, the panel height kept in the settings, and
// the panel following a DDC recording it plays (type, format, frequency,
// level correction, pause) and coming back to the live state after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418hostlink.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "myaveragingring.h"
#include "mycombobox.h"
#include "mybutton.h"
#include "myintedit.h"
#include "myregistry.h"
#include "myscopezoomed.h"
#include "panelUnit.h"
#include "shared64.h"
#include "startupglobals.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// The sink is a plain function, so what it receives is kept at namespace scope instead of in the
// fixture. CaptureTraces empties the list before each capture, so Traced searches that capture's
// lines only.
std::vector<std::string> gTrace;
void CaptureTrace(void*, const char* text, unsigned length) { gTrace.emplace_back(text, length); }

bool Traced(const std::string& text) {
  for (const std::string& line : gTrace)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class PanelWindowTest : public TK418WindowFixture {
protected:
  // No window is made here. Each test calls Open itself, which leaves room to load the wave
  // library or store settings first, since the window reads its settings while it is created.
  void SetUp() override {
    LoadTextTable();
    Prepare("hxpwin", false);
    StartWithoutChannels();
  }
  // Only the window is owned by the fixture. The panel and data pointers are borrowed from it and
  // dangle once it is deleted, so a test that deletes the window must not use them until the next
  // Open.
  void Open() {
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
  }
  // The order matters: the sink goes first so that closing adds no trace lines, and the queue is
  // emptied while the window still exists. The library is freed only after the window is deleted
  // and the pointer into it is cleared, because code from it could otherwise be called after
  // unloading. Recorded files go once the window no longer exists.
  void TearDown() override {
    SetDebugOutputSink(nullptr, nullptr);
    Pump();
    delete window;
    if (host) DestroyWindow(host);
    gHostLink.hosted = false;
    gHostLink.hostWindow = nullptr;
    gVmqWaveCreateInstance = nullptr;
    if (wave) FreeLibrary(wave);
    for (const std::string& f : files) DeleteFileA(f.c_str());
    TK418WindowFixture::TearDown();
  }
  // Dispatches whatever the thread has queued, for all its windows, and returns when the queue is
  // empty. The window check makes it do nothing after a test has deleted the window and set the
  // pointer to null.
  void Pump() {
    MSG msg;
    while (window && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // The wparams of the main window's queued user message 1024 + id, taken
  // from the queue unhandled.
  std::vector<WPARAM> Queued(int id) {
    // The equal lower and upper limits pick out this one message and leave the others queued.
    // Because the matches are removed without being dispatched, the window does not act on them,
    // and a second call reports only newer ones.
    std::vector<WPARAM> found;
    MSG msg;
    while (PeekMessageA(&msg, window->GetHandle(), 1024 + id, 1024 + id, PM_REMOVE)) found.push_back(msg.wParam);
    return found;
  }
  // The button state is set before the click because the click's handler acts on the state it
  // finds and does not toggle it.
  void Click(Tmy_Btn2* button, bool down) {
    button->SetDown(down ? 1 : 0, 0);
    button->PerformClick();
  }
  // A new channel is appended, so its position is the count less one: with RXCount 3 after the
  // call it is position 2. A failed ASSERT here leaves only this helper; the calling test goes on.
  void Add(unsigned n) {
    TmyRegistry scratch(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    scratch.OpenKey((root + "\\scratch").c_str(), 1, KEY_ALL_ACCESS);
    for (unsigned i = 0; i < n; ++i) {
      ASSERT_TRUE(panel->AddChannel(false));
      panel->GetDemod(static_cast<int>(data->RXCount) - 1)->LoadSettings(&scratch);
    }
  }
  // The tests that record or play call this before Open. The library stays loaded until TearDown,
  // which also clears the create function taken from it.
  void LoadWaveLibrary() {
    wave = LoadLibraryA("vmqwave.dll");
    ASSERT_NE(wave, nullptr);
    gVmqWaveCreateInstance =
        reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
    ASSERT_NE(gVmqWaveCreateInstance, nullptr);
  }
  // The point count is copied while the scope is locked, so that it belongs to one finished trace.
  int TraceLength() {
    TmyScopeZoomed* scope = window->GetHFScope();
    scope->Lock();
    const int n = static_cast<int>(scope->GetTrace(0)->pointCount);
    scope->Unlock();
    return n;
  }
  // Keeps the recorded device calls in their order. A call matches by its whole name, either alone
  // or followed by a space and arguments, so "StartDDC1" keeps "StartDDC1 640" but not
  // "StartDDC1Playback 640 32", and "SetDDC1" does not keep "SetDDC1Frequency 7000000".
  static std::vector<std::string> Only(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> kept;
    for (const std::string& c : DoubleCalls())
      for (const char* p : prefixes)
        if (c == p || c.rfind(std::string(p) + " ", 0) == 0) kept.push_back(c);
    return kept;
  }

  // A short DDC recording of our own: half a second at a type and centre,
  // with the frequency stored and a level correction of its own.
  void RecordDDC(const std::string& file, int type, uint64_t centre) {
    panel->SetDDCIndex(type);
    panel->SetDDCFrequency(centre);
    for (int i = 0; i < 32; ++i) data->LevelCorrection[i] = FileCorrection(i);
    data->DDCRecording.StoreFreq = 1;
    TK418Recorder* ddc = panel->GetRecorder();
    DeleteFileA(file.c_str());
    ASSERT_TRUE(ddc->StartRecording(file.c_str()));
    // A fiftieth of the sample rate is 20 ms, so the 25 blocks below make the half second. Type 2
    // runs at 128000, which gives 2560 pairs a block.
    const uint32_t pairs = data->DDCSampleRates.GetValue(static_cast<unsigned>(type)) / 50;
    const bool wide = data->DDCBitsPerSample.GetValue(static_cast<unsigned>(type)) == 32;
    // The buffer is sized for 32-bit samples, two per pair. For a 16-bit type the same memory
    // reads as samples of 100, and only its first half is used.
    std::vector<int32_t> block(2 * pairs, 0x00640064);
    for (int i = 0; i < 25; ++i) panel->OnDDC1Stream(block.data(), pairs, wide);
    ddc->StopRecording();
    Pump();
    // Registered for deletion in TearDown, so the file can be played as often as the test likes.
    files.push_back(file);
  }
  // Rises in steps of 0.25 from -4.0 at 0 to 3.75 at 31. These values are exact in a float, so a
  // test may compare them with EXPECT_EQ after they went through the file.
  static float FileCorrection(int i) { return 0.25f * static_cast<float>(i) - 4.0f; }
  // The live state the playbacks start from: type 0 at 7 MHz, two
  // channels, the first active 2 kHz above the centre.
  void GoLive() {
    // Needs two channels to exist already. Each SetFreq gets a frequency and an offset that agree
    // with the centre, as 6997000 is 7000000 - 3000. The recorded calls are cleared last, so a
    // test sees only what its playback causes.
    panel->SetDDCIndex(0);
    panel->SetActiveChannel(0);
    panel->TuneDDC(7000000, false);
    panel->GetDemod(0)->SetFreq(7002000, 2000, false);
    panel->GetDemod(1)->SetFreq(6997000, -3000, false);
    Pump();
    ClearDoubleCalls();
    ClearDoubleCompensations();
  }
  // One pull of the device's playback thread, as many pairs as the type's 20 ms.
  bool PullPlayback() {
    // The block size follows the type in force at the moment of the pull: 640 pairs while type 0
    // still runs, 2560 once a file of type 2 has been applied.
    const uint32_t pairs = data->DDCSampleRates.GetValue(data->DDCType) / 50;
    std::vector<int32_t> buffer(2 * pairs);
    return window->Halvex_DDC1PlaybackStreamCallback(device, buffer.data(), pairs, 32);
  }
  // Takes a position in the panel's list, not the channel's number; the two differ once an earlier
  // channel is removed.
  uint64_t ChannelAt(int position) { return static_cast<uint64_t>(LoadShared(panel->GetDemod(position)->GetSettings()->Freq)); }
  void CaptureTraces() {
    // Trace output is switched on in the panel and the old lines dropped before the sink is set.
    // The caller takes the sink away again; TearDown does so too if a test ends early.
    panel->traceFlags = 1;
    gTrace.clear();
    SetDebugOutputSink(&CaptureTrace, nullptr);
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  std::vector<std::string> files;
  HWND host = nullptr;
  HMODULE wave = nullptr;
};

}  // namespace

TEST_F(PanelWindowTest, PowerOffEndsThePauseBuffersAndPowerOnRestartsTheDDCAtItsType) {
  Open();
  Add(2);
  panel->SetDDCIndex(1);
  for (unsigned p = 0; p < 2; ++p) {
    panel->GetDemod(static_cast<int>(p))->SetPauseRecording(true);
    panel->GetDemod(static_cast<int>(p))->SetPausePlaying(true);
  }
  Click(window->GetPowerButton(), false);
  for (unsigned p = 0; p < 2; ++p) {
    TK418DemodSettings* s = panel->GetDemod(static_cast<int>(p))->GetSettings();
    EXPECT_EQ(s->PauseRecording, 0) << p;
    EXPECT_EQ(s->PausePlaying, 0) << p;
  }
  EXPECT_FALSE(panel->IsEnabled());

  // Drops the calls made by switching off, so the exact list below covers the power-on alone.
  ClearDoubleCalls();
  Click(window->GetPowerButton(), true);
  EXPECT_EQ(Only({"SetPower", "StopDDC1", "SetDDC1", "GetDDC2", "StartDDC1"}),
            (std::vector<std::string>{"SetPower 1", "StopDDC1", "SetDDC1 1", "GetDDC2", "StartDDC1 1280"}))
      << "the running type again, although it did not change";
  EXPECT_EQ(data->DDCType, 1u);
  EXPECT_TRUE(panel->IsEnabled());
}

TEST_F(PanelWindowTest, AttenuatorAndPreampGiveThePanelItsLevelOffset) {
  Open();
  // The expected offset is the attenuation while its button is down, less 10 while the
  // preamplifier's is down: 12 - 10 = 2, and 0 - 10 = -10 with the attenuator off. A value of 20
  // counts as 18.
  struct Case {
    bool atten;
    int64_t value;
    bool preamp;
    int offset;
  } const cases[] = {{true, 12, false, 12}, {true, 12, true, 2}, {false, 12, true, -10}, {false, 12, false, 0},
                     {true, 20, false, 18}};
  for (const Case& c : cases) {
    // The value and the preamplifier state are set before the attenuator click, as that click
    // works out the offset from all three.
    window->GetAttenEdit()->SetValue(c.value);
    window->GetPreampButton()->SetDown(c.preamp ? 1 : 0, 0);
    Click(window->GetAttenButton(), c.atten);
    EXPECT_EQ(panel->GetLevelOffset(), c.offset) << c.value << (c.atten ? " atten" : "") << (c.preamp ? " preamp" : "");
    // The preamplifier's own click gives the same offset.
    panel->SetLevelOffset(999);
    // 999 is no case's result, so a click that failed to set the offset would show up in the next
    // check.
    window->GetPreampButton()->PerformClick();
    EXPECT_EQ(panel->GetLevelOffset(), c.offset) << "preamp click";
  }
}

TEST_F(PanelWindowTest, ADisplayOffsetChangeKeepsTheBandAndTheChannelsOnTheReceiversScale) {
  Open();
  Add(1);
  panel->SetActiveChannel(0);
  panel->SetDDCFrequency(7000000);
  TK418virtDemod* channel = panel->GetDemod(0);
  channel->SetFreq(7005000, 5000, false);
  ASSERT_EQ(channel->GetRelativeFrequency(), 5000);
  ClearDoubleCalls();
  // The band moves from 7000000 to 8000000 and the channel from 7005000 to 8005000, so the
  // distance of 5000 stays. The device is given 8000000 - 1000000 = 7000000.
  data->DisplayOffset = 1000000;
  window->ApplyDisplayOffset(0);
  EXPECT_EQ(data->DDCFrequency, 8000000u);
  EXPECT_EQ(LoadShared(channel->GetSettings()->Freq), 8005000);
  EXPECT_EQ(channel->GetRelativeFrequency(), 5000);
  std::vector<std::string> moves = Only({"SetDDC1Frequency"});
  ASSERT_FALSE(moves.empty());
  // Only the last move counts; steps in between are allowed.
  EXPECT_EQ(moves.back(), "SetDDC1Frequency 7000000") << "the receiver itself stays where it was";
}

TEST_F(PanelWindowTest, StreamEndsStopTheChannelAtThatPositionByItsNumber) {
  Open();
  Add(3);
  // RX2 moves to position 0 with its number 1, RX3 to position 1.
  ASSERT_TRUE(panel->RemoveChannel(0));
  Pump();
  // The wparam is the position plus one: 1 means position 0, which holds number 1, and 2 means
  // position 1 with number 2. 0 stands for the DDC playback and 3 lies past the two remaining
  // channels, so neither touches any audio.
  struct Case {
    WPARAM end;
    std::vector<std::string> calls;
  } const cases[] = {
      {0, {}},
      {1, {"StopAudio 1", "StartAudio 1 960"}},
      {2, {"StopAudio 2", "StartAudio 2 960"}},
      {3, {}},
      {4, {}},
  };
  for (const Case& c : cases) {
    ClearDoubleCalls();
    PostMessageA(window->GetHandle(), 1024 + 35, c.end, 0);
    Pump();
    EXPECT_EQ(Only({"StopAudio", "StartAudio"}), c.calls) << "wparam " << c.end;
  }
}

TEST_F(PanelWindowTest, EmptyPlaybackPullsEndThePlaybackOfTheirPosition) {
  Open();
  Add(3);
  ASSERT_TRUE(panel->RemoveChannel(0));
  Pump();
  float audio[64];
  // Device channel 2 is RX3, now at position 1; nothing plays, so the pull
  // is the end of its playback.
  EXPECT_FALSE(window->Halvex_AudioPlaybackStreamCallback(device, 2, audio, 64));
  // Number 2 is looked up as position 1 and posted as 1 + 1 = 2. A pull for a number that no
  // channel holds posts nothing.
  EXPECT_EQ(Queued(35), std::vector<WPARAM>{2});
  EXPECT_FALSE(window->Halvex_AudioPlaybackStreamCallback(device, 0, audio, 64)) << "number 0 is free";
  EXPECT_TRUE(Queued(35).empty());
  // Two 16-bit samples for each of the 64 pairs. The end of the DDC playback is posted as 0, which
  // no channel position can produce.
  int16_t ddc[2 * 64];
  EXPECT_FALSE(window->Halvex_DDC1PlaybackStreamCallback(device, ddc, 64, 16));
  EXPECT_EQ(Queued(35), std::vector<WPARAM>{0});
}

TEST_F(PanelWindowTest, TheHostHearsCode4WhileARecorderRecords) {
  LoadWaveLibrary();
  Open();
  host = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  gHostLink.hosted = true;
  gHostLink.hostWindow = host;
  // Reports left over from earlier steps are thrown away first, so the result holds just what this
  // one call to ReportStateToHost posts to the host window.
  auto reported = [&] {
    MSG msg;
    while (PeekMessageA(&msg, host, 1029, 1029, PM_REMOVE)) {
    }
    window->ReportStateToHost();
    std::vector<WPARAM> found;
    while (PeekMessageA(&msg, host, 1029, 1029, PM_REMOVE)) found.push_back(msg.wParam);
    return found;
  };
  EXPECT_EQ(reported(), std::vector<WPARAM>{0});
  const std::string file = documents + "\\panel.rxw";
  TK418Recorder* ddc = panel->GetRecorder();
  DeleteFileA(file.c_str());
  // Starting is enough for the state to count as recording; no block has to arrive.
  ASSERT_TRUE(ddc->StartRecording(file.c_str()));
  EXPECT_TRUE(panel->IsAnyRecording());
  EXPECT_EQ(reported(), std::vector<WPARAM>{4});
  ddc->StopRecording();
  EXPECT_EQ(reported(), std::vector<WPARAM>{0});
  Click(window->GetPowerButton(), false);
  EXPECT_EQ(reported(), std::vector<WPARAM>{6});
  DeleteFileA(file.c_str());
}

TEST_F(PanelWindowTest, ThePanelHeightIsLoadedAndSaved) {
  // Stored before Open because the height is read while the window is created.
  StoreDword("RecHeight", 260);
  Open();
  EXPECT_EQ(panel->GetBoundsHeight(), 260);
  panel->Resize(panel->GetBoundsWidth(), 240);
  // Deleting the window is what writes the height. The pointer is set to null so that TearDown
  // neither pumps for it nor deletes it a second time.
  delete window;
  window = nullptr;
  EXPECT_EQ(StoredDword("RecHeight"), 240u);
}

TEST_F(PanelWindowTest, AStoredCalibrationAppliesTheDDCFrequencyAgain) {
  // Counts the frequency calls up to the open window, before it is deleted, so closing adds
  // nothing to the count. Clearing the calls at the end gives the second run a fresh start.
  auto moves = [&] {
    Open();
    int count = 0;
    for (const std::string& c : DoubleCalls()) count += c.rfind("SetDDC1Frequency", 0) == 0;
    delete window;
    window = nullptr;
    ClearDoubleCalls();
    return count;
  };
  const int without = moves();
  HKEY stored;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stored, nullptr), 0);
  // Written between the two runs, after the first window is gone, so that window cannot overwrite
  // it on closing. The value is stored as the eight raw bytes of a double.
  RegDeleteValueA(stored, "PPM");
  const double ppm = 0.5;
  RegSetValueExA(stored, "PPM", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&ppm), sizeof ppm);
  RegCloseKey(stored);
  EXPECT_EQ(moves(), without + 1);
}

TEST_F(PanelWindowTest, WhileADDCRecordingPlaysTheWideBandTraceStaysEmpty) {
  LoadWaveLibrary();
  Open();
  // Fifty blocks of the running 16-bit type recorded and played.
  const std::string file = documents + "\\played.rxw";
  TK418Recorder* ddc = panel->GetRecorder();
  // A file left by an earlier run would ask before it is overwritten.
  DeleteFileA(file.c_str());
  ASSERT_TRUE(ddc->StartRecording(file.c_str()));
  std::vector<int16_t> block(2 * 640, 100);
  for (int i = 0; i < 50; ++i) panel->OnDDC1Stream(block.data(), 640, false);
  ddc->StopRecording();
  Pump();
  ASSERT_TRUE(ddc->StartPlayback(file.c_str()));
  ASSERT_TRUE(panel->IsDDCPlaying());
  // The library's 16-bit pull is answered from the file, and no further
  // than its buffer reaches (the recorder hands out 32-bit pairs).
  std::vector<int16_t> pulled(2 * 640 + 8, 0x5A5A);
  EXPECT_TRUE(window->Halvex_DDC1PlaybackStreamCallback(device, pulled.data(), 640, 16));
  EXPECT_EQ(pulled[0], 100);
  EXPECT_EQ(pulled[2 * 640 - 1], 100);
  for (size_t i = 2 * 640; i < pulled.size(); ++i) EXPECT_EQ(pulled[i], 0x5A5A) << "past the block at " << i;
  EXPECT_TRUE(Queued(35).empty()) << "not the end";

  // Only the played recording's type may run: another choice snaps back.
  data->PlaybackDDCType = static_cast<int32_t>(data->DDCType);
  const uint32_t running = data->DDCType;
  ClearDoubleCalls();
  // Both the type and the selection in the list must return to the running type, without the
  // device being restarted.
  panel->SetDDCIndex(static_cast<int>(running) + 1);
  EXPECT_EQ(data->DDCType, running);
  EXPECT_EQ(panel->DDCBandwidthList->GetItemIndex(), static_cast<int>(running));
  EXPECT_TRUE(Only({"SetDDC1", "StartDDC1"}).empty());

  // One frame is filled by hand so that message 32 has something to draw. The same frame serves
  // both checks below, so the ended playback is the only reason the trace appears the second time.
  TmyAveragingRing* ring = window->GetIFAverage();
  float* frame = ring->GetFrame(ring->GetWriteIndex());
  for (uint32_t i = 0; i < ring->GetBinCount(); ++i) frame[i] = -60.0f;
  ring->CommitFrame();
  SendMessageA(window->GetHandle(), 1024 + 32, 0, 0);
  EXPECT_EQ(TraceLength(), 0) << "message 32 clears the trace";
  ddc->StopPlayback();
  Pump();
  ASSERT_FALSE(panel->IsDDCPlaying());
  SendMessageA(window->GetHandle(), 1024 + 32, 0, 0);
  EXPECT_GT(TraceLength(), 0) << "drawn again once the playback ended";
  DeleteFileA(file.c_str());
}

TEST_F(PanelWindowTest, TheWideBandViewTunesTheActiveChannelAndDragsTheBand) {
  Open();
  Add(2);
  panel->SetActiveChannel(0);
  panel->SetDDCFrequency(7000000);
  panel->GetDemod(1)->SetFreq(7010000, 10000, false);
  // A click's tuning: the band follows the active channel, the other keeps
  // its frequency.
  window->TuneToFrequency(9000000);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9000000u);
  // The centre and the offset are checked as a sum, so the test does not depend on how the tuning
  // is shared between them.
  EXPECT_EQ(static_cast<int64_t>(data->DDCFrequency) + panel->GetDemod(0)->GetRelativeFrequency(), 9000000);
  EXPECT_EQ(LoadShared(panel->GetDemod(1)->GetSettings()->Freq), 7010000);
  window->TuneToFrequency(-5);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9000000u) << "no negative frequency";

  // Dragging the band's marker by its middle (marker 0, part 2) moves the
  // band by the drag; every channel keeps its frequency.
  const uint64_t before = data->DDCFrequency;
  // The channels stay at their frequencies while the centre rises by 3000, so their offsets from
  // it shrink by 3000.
  window->OnMarkerDrag(window->GetHFScope(), 2, 3000);
  EXPECT_EQ(data->DDCFrequency, before + 3000);
  EXPECT_EQ(panel->GetActiveRXFrequency(), 9000000u);
  EXPECT_EQ(LoadShared(panel->GetDemod(1)->GetSettings()->Freq), 7010000);
}

TEST_F(PanelWindowTest, AFileOfAnotherTypePlaysAtItsTypeAndTheLiveStateComesBack) {
  LoadWaveLibrary();
  Open();
  Add(2);
  const std::string file = documents + "\\wide.rxw";
  RecordDDC(file, 2, 5000000);
  // Played with the first channel still active at the end, and with the
  // second made active meanwhile.
  for (const bool switchActive : {false, true}) {
    SCOPED_TRACE(switchActive ? "another channel made active" : "the same channel active");
    GoLive();
    TK418Recorder* ddc = panel->GetRecorder();
    ASSERT_TRUE(ddc->StartPlayback(file.c_str()));
    // The format notice is handled here, and with it the type changes. The frequency follows only
    // after the first block has been pulled and the queue pumped again.
    Pump();
    EXPECT_EQ(data->DDCType, 2u) << "the file's type";
    EXPECT_EQ(data->PlaybackDDCType, 2);
    EXPECT_EQ(Only({"SetDDC1", "StartDDC1", "StartDDC1Playback"}),
              (std::vector<std::string>{"SetDDC1 2", "StartDDC1Playback 2560 32"}))
        << "the device plays 20 ms blocks of the file's format, no live stream";
    EXPECT_EQ(data->DDCFrequency, 7000000u) << "the file's frequency is not known before its first block";
    const std::vector<std::vector<float>> given = DoubleCompensations();
    ASSERT_FALSE(given.empty());
    // Must hold before the loop indexes the 32 values. An empty list, as expected at the end of
    // the pass, means that no correction from a file is in force.
    ASSERT_EQ(given.back().size(), 32u) << "the file's level correction goes to the device";
    for (int i = 0; i < 32; ++i) EXPECT_EQ(given.back()[static_cast<size_t>(i)], FileCorrection(i)) << i;

    ASSERT_TRUE(PullPlayback());
    Pump();
    EXPECT_EQ(data->DDCFrequency, 5000000u) << "the band follows the file";
    ClearDoubleCalls();
    ddc->PausePlayback(true);
    ddc->PausePlayback(false);
    EXPECT_EQ(Only({"PauseDDC1Playback", "ResumeDDC1Playback"}),
              (std::vector<std::string>{"PauseDDC1Playback", "ResumeDDC1Playback"}));

    if (switchActive) panel->SetActiveChannel(1);
    Pump();
    // Read before the stop, since the restored centre is added to it afterwards to give the
    // frequency expected of the switched channel.
    const int32_t rel = panel->GetDemod(switchActive ? 1 : 0)->GetRelativeFrequency();
    ClearDoubleCalls();
    ddc->StopPlayback();
    Pump();
    ASSERT_FALSE(panel->IsDDCPlaying());
    EXPECT_EQ(data->DDCType, 0u);
    const std::vector<std::string> restarted = Only({"SetDDC1", "StartDDC1", "StartDDC1Playback"});
    // Guards the two indexes below. Further restarts after them are tolerated, because only the
    // order of the first two matters.
    ASSERT_GE(restarted.size(), 2u);
    EXPECT_EQ(restarted[0], "SetDDC1 0");
    EXPECT_EQ(restarted[1], "StartDDC1 640") << "the live stream again";
    EXPECT_EQ(data->DDCFrequency, 7000000u);
    if (switchActive) {
      EXPECT_EQ(ChannelAt(1), static_cast<uint64_t>(7000000 + rel)) << "its offset kept from the restored centre";
      EXPECT_EQ(panel->GetDemod(1)->GetRelativeFrequency(), rel);
    } else {
      EXPECT_EQ(ChannelAt(0), 7002000u) << "back at its own frequency";
      EXPECT_EQ(panel->GetDemod(0)->GetRelativeFrequency(), 2000);
    }
    ASSERT_FALSE(DoubleCompensations().empty());
    EXPECT_TRUE(DoubleCompensations().back().empty()) << "the device's own correction applies again";
  }
}

// A first block pulled before the format notice is handled: the band is
// pinned to the file's frequency when its type is applied, and that is the
// frequency the stop comes back to when the file runs the live type.
TEST_F(PanelWindowTest, AFileOfTheLiveTypeBringsBackTheFrequencyOfItsFirstFormat) {
  LoadWaveLibrary();
  Open();
  Add(2);
  const std::string file = documents + "\\live.rxw";
  RecordDDC(file, 0, 5000000);
  GoLive();
  TK418Recorder* ddc = panel->GetRecorder();
  ASSERT_TRUE(ddc->StartPlayback(file.c_str()));
  // Pulled without a Pump after the start, so the block's frequency is already known when the
  // format notice is handled.
  ASSERT_TRUE(PullPlayback());
  Pump();
  EXPECT_EQ(data->DDCFrequency, 5000000u);
  EXPECT_EQ(ChannelAt(0), 5000000u) << "the active channel at the file's centre";
  EXPECT_EQ(panel->GetDemod(0)->GetRelativeFrequency(), 0);
  EXPECT_EQ(Only({"SetDDC1", "StartDDC1Playback"}), (std::vector<std::string>{"SetDDC1 0", "StartDDC1Playback 640 32"}))
      << "the running type applied anew";
  ClearDoubleCalls();
  ddc->StopPlayback();
  Pump();
  // Here the stop leaves the centre at the file's 5000000 and does not return to 7000000, unlike a
  // file of another type. The active channel still goes back to its own 7002000.
  EXPECT_EQ(data->DDCFrequency, 5000000u);
  EXPECT_EQ(Only({"SetDDC1"}), std::vector<std::string>{"SetDDC1 0"}) << "the saved type re-applied unchanged";
  EXPECT_EQ(ChannelAt(0), 7002000u) << "the active channel at its saved frequency";
}

TEST_F(PanelWindowTest, APlaybackTheReceiverCannotRunIsStoppedAndTraced) {
  LoadWaveLibrary();
  Open();
  Add(2);
  const std::string file = documents + "\\refused.rxw";
  RecordDDC(file, 2, 5000000);
  // Each case fails at a different check. 44100 matches no type; 128000 is the rate of type 2 and
  // passes, but on the shifted scale 5000000 - 6000000 is negative.
  struct Case {
    const char* name;
    uint32_t rate;           // of the next recording segment
    uint64_t displayOffset;  // the receiver's scale
    const char* trace;
  } const cases[] = {
      {"a sample rate of no DDC type", 44100, 0, "No DDC type for playback sample rate 44100"},
      {"a frequency below the band's lowest centre", 128000, 6000000, "Incorrect DDC playback frequency: 5000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoLive();
    TK418Recorder* ddc = panel->GetRecorder();
    // The playback first runs normally at type 2, so the refused format arrives in the middle of
    // it, as a later segment of a recording would.
    ASSERT_TRUE(ddc->StartPlayback(file.c_str()));
    ASSERT_TRUE(PullPlayback());
    Pump();
    ASSERT_EQ(data->DDCType, 2u);
    data->DisplayOffset = c.displayOffset;
    CaptureTraces();
    ClearDoubleCalls();
    // Calls the recorder's format event directly. The trace is written during this call, which is
    // why the sink can be removed before the queue is pumped.
    ddc->OnPlaybackFormat.Invoke(ddc, c.rate, 32);
    SetDebugOutputSink(nullptr, nullptr);
    Pump();
    EXPECT_TRUE(Traced(c.trace));
    EXPECT_FALSE(panel->IsDDCPlaying()) << "the playback stopped";
    const std::vector<std::string> starts = Only({"StartDDC1", "StartDDC1Playback"});
    // Only the last start is compared, and the check for an empty list keeps back() from being
    // called on it.
    EXPECT_EQ(starts.empty() ? "" : starts.back(), "StartDDC1 640") << "the live stream at the end";
    EXPECT_EQ(data->DDCType, 0u) << "a real type all along, the live one at the end";
    EXPECT_EQ(data->DDCFrequency, 7000000u);
    // Returned to zero so that the next pass tunes on the plain scale again.
    data->DisplayOffset = 0;
  }
}
