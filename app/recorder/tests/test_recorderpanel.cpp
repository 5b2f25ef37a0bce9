// HALVEX_GUI_TEST: the strip is a real window's child on the shared desktop.
// The recorder strip over real recorders: the clicks' rules, the enabled
// states, the overwrite question's text and answers, the status texts, the
// position bar, the client and server cases, the programmatic commands and
// the buttons' faces read back from the window's pixels.
#include <gtest/gtest.h>

#include "k418recorderpanel.h"
#include "mybutton.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myfloatingselection.h"
#include "mylabel.h"
#include "myscrollbar.h"
#include "recordertesting.h"
#include "texttable.h"

using namespace rectest;

namespace {

// A parentless popup exactly as large as one strip. The fixture's TearDown deletes it, so the
// window's destruction must not delete the object as well.
class THost : public TmyComponent {
public:
  THost() : TmyComponent("strip", WS_POPUP | WS_VISIBLE, 0, 0, 0, 760, TK418RecorderPanel::kHeight, nullptr) {
    deleteWhenDestroyed = false;
  }
};

// Stands in for the overwrite message box, so no modal dialog stops the run. The members are
// static because the hook is a plain function pointer and carries no object. SetUp zeroes only the
// counter; the last answer stays, so a test that depends on the answer sets it first.
struct TQuestion {
  static inline int answer = 0;
  static inline int asked = 0;
  static inline std::string title, text;
  static int Ask(HWND, const TmyString& t, const TmyString& body) {
    ++asked;
    title = t.GetText();
    text = body.GetText();
    return answer;
  }
};

// Every test starts with an idle audio recorder already attached to the strip, with the path set
// to strip.wav. Settings go through data, and a change made there directly is followed by
// UpdateStatus so that the strip takes it up.
class RecorderPanelTest : public RecorderFixture {
protected:
  void SetUp() override {
    RecorderFixture::SetUp();
    LoadTextTable();
    TQuestion::asked = 0;
    SetOverwriteQuestionHook(&TQuestion::Ask);
    host = new THost();
    // The flag tells the audio strip (true) from the DDC one (false), and with it which settings
    // are edited: AudioRecording or DDCRecording.
    strip = new TK418RecorderPanel(host, "wav", true, data);
    strip->SetBounds(0, 0, 760, TK418RecorderPanel::kHeight);
    host->SetSkinned(true);  // as in the main window
    recorder = MakeAudio();
    data->AudioRecording.FileName = Path("strip.wav").c_str();
    strip->UpdateStatus(recorder);
  }
  void TearDown() override {
    // The strip goes before the recorder, since it stays attached to it and has its handlers bound
    // there.
    delete host;  // the strip with it
    delete recorder;
    SetOverwriteQuestionHook(nullptr);
    RecorderFixture::TearDown();
  }
  // A click as the mouse gives it: the button toggles, then its handler.
  void Click(Tmy_Btn2* b) {
    // The handler runs with the button already in its new state. A click that is refused or means
    // something else therefore has to put the button back itself, which several tests check.
    b->SetDown(b->IsDown() ? 0 : 1, 0);
    b->PerformClick();
    // Refreshes of the strip are posted, so they are delivered here before the caller looks at any
    // state.
    Pump();
  }
  // A short recording to play.
  void Record(const char* name) {
    // A recorder of its own keeps the strip and its recorder out of this.
    TK418Recorder* r = MakeAudio();
    // 1 is the overwrite action, so an existing file raises no question.
    r->GetSettings()->RecAction = 1;
    // A failed ASSERT leaves only this helper, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(r->StartRecording(Path(name).c_str()));
    std::vector<float> block(48000);
    // Each block is one second of silence. The two together give the 00:00:02 and the 20000000
    // units that the status test expects.
    r->WriteSamples(block.data(), 48000);
    r->WriteSamples(block.data(), 48000);
    r->StopRecording();
    delete r;
  }
  THost* host = nullptr;
  TK418RecorderPanel* strip = nullptr;
  // Owned by the test. It may be null at TearDown, after a test that deleted it and made no other.
  TK418Recorder* recorder = nullptr;
};

TEST_F(RecorderPanelTest, RecordWithAnEmptyPathStaysUpAndStartsNothing) {
  data->AudioRecording.FileName = "";
  strip->UpdateStatus(recorder);
  Click(strip->GetRecordButton());
  // Click pushed the button down, so up here means that the handler raised it again.
  EXPECT_FALSE(strip->GetRecordButton()->IsDown());
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_EQ(gWriterLog.Count("Open"), 0);
}

TEST_F(RecorderPanelTest, RecordStartsAndAClickWhilePausedResumesInsteadOfStopping) {
  Click(strip->GetRecordButton());
  ASSERT_TRUE(recorder->IsRecording());
  EXPECT_TRUE(strip->GetRecordButton()->IsDown());
  Click(strip->GetPauseButton());
  EXPECT_TRUE(recorder->IsRecordingPaused(false));
  // Record is down at this point, so the click toggles it up, just as a click meant to stop would.
  // The handler has to look at the pause first, resume, and push the button down again.
  Click(strip->GetRecordButton());
  EXPECT_TRUE(recorder->IsRecording()) << "not stopped";
  EXPECT_FALSE(recorder->IsRecordingPaused(false)) << "resumed";
  EXPECT_TRUE(strip->GetRecordButton()->IsDown());
  EXPECT_FALSE(strip->GetPauseButton()->IsDown());
  Click(strip->GetStopButton());
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_FALSE(strip->GetRecordButton()->IsDown());
}

TEST_F(RecorderPanelTest, EnabledStatesFollowRecordingAndPlaying) {
  ASSERT_NO_FATAL_FAILURE(Record("play.wav"));
  struct TState {
    const char* name;
    // The order matters, as the rows below fill these by position. The path flag covers both the
    // edit and the browse button.
    bool record, pause, stop, play, loop, split, fdt, path, position;
  };
  auto check = [&](const TState& s) {
    EXPECT_EQ(strip->GetRecordButton()->IsEnabled(), s.record) << s.name;
    EXPECT_EQ(strip->GetPauseButton()->IsEnabled(), s.pause) << s.name;
    EXPECT_EQ(strip->GetStopButton()->IsEnabled(), s.stop) << s.name;
    EXPECT_EQ(strip->GetPlayButton()->IsEnabled(), s.play) << s.name;
    EXPECT_EQ(strip->GetLoopButton()->IsEnabled(), s.loop) << s.name;
    EXPECT_EQ(strip->GetSplitButton()->IsEnabled(), s.split) << s.name;
    EXPECT_EQ(strip->GetInsertFDTButton()->IsEnabled(), s.fdt) << s.name;
    EXPECT_EQ(strip->GetFilePathEdit()->IsEnabled(), s.path) << s.name;
    EXPECT_EQ(strip->GetBrowseButton()->IsEnabled(), s.path) << s.name;
    EXPECT_EQ(strip->GetPositionBar()->IsEnabled(), s.position) << s.name;
  };
  // Play is enabled although the field names strip.wav and this test has recorded only play.wav.
  check({"idle", true, false, false, true, true, true, true, true, false});
  Click(strip->GetRecordButton());
  check({"recording", true, true, true, false, false, false, false, false, false});
  Click(strip->GetStopButton());
  data->AudioRecording.FileName = Path("play.wav").c_str();
  strip->UpdateStatus(recorder);
  Click(strip->GetPlayButton());
  ASSERT_TRUE(recorder->IsPlaying());
  // The file name stays locked while its file plays, and only now can the position bar be moved.
  check({"playing", false, true, true, true, true, true, true, false, true});
  Click(strip->GetStopButton());
  // The player may still be running when the click returns, so wait for its end before refreshing
  // and checking the idle state.
  PumpUntil([&] { return !recorder->IsPlaying(); });
  strip->UpdateStatus(recorder);
  check({"stopped", true, false, false, true, true, true, true, true, false});
}

TEST_F(RecorderPanelTest, OverwriteQuestionTextAndBothAnswers) {
  EXPECT_STREQ(TK418RecorderPanel::OverwriteText("C:\\a.wav").GetText(), "File C:\\a.wav exists.\r\nOverwrite ?");
  ASSERT_NO_FATAL_FAILURE(Record("strip.wav"));
  // 0 is the ask action, the only one under which the question is expected.
  data->AudioRecording.RecAction = 0;
  TQuestion::answer = 1;  // "No"
  Click(strip->GetRecordButton());
  EXPECT_EQ(TQuestion::asked, 1);
  EXPECT_EQ(TQuestion::title, "File exists");
  // The question names the full path, not just the file name.
  EXPECT_EQ(TQuestion::text, "File " + Path("strip.wav") + " exists.\r\nOverwrite ?");
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_FALSE(strip->GetRecordButton()->IsDown()) << "up again after the refusal";
  TQuestion::answer = 0;  // "Yes"
  Click(strip->GetRecordButton());
  EXPECT_EQ(TQuestion::asked, 2);
  EXPECT_TRUE(recorder->IsRecording());
  Click(strip->GetStopButton());

  // Serving network clients: overwritten without a question.
  TScriptedLink link;
  // The file from the Yes above still exists, so only the serving link can explain that the count
  // stays at 2.
  link.serving = true;
  SetRecorderNetLink(&link);
  Click(strip->GetRecordButton());
  EXPECT_EQ(TQuestion::asked, 2);
  EXPECT_TRUE(recorder->IsRecording());
  Click(strip->GetStopButton());
}

TEST_F(RecorderPanelTest, StatusTextsWhileRecordingAndPlaying) {
  Click(strip->GetRecordButton());
  // Time is in units of 100 ns: 37230000000 / 10000000 = 3723 s = 3600 + 120 + 3. Megabytes are
  // decimal: 2345678 bytes give 2.3, where a division by 1048576 would give 2.2.
  uint64_t bytes = 2345678, time = 37230000000ull;  // 1 h 2 min 3 s
  recorder->Notify(static_cast<IVmqWaveFileWriter*>(nullptr), 10, &bytes, &time);
  strip->UpdateStatus(recorder);
  EXPECT_STREQ(strip->GetStatusLabel()->GetText().GetText(), "01:02:03  [2.3 MB]");
  Click(strip->GetStopButton());

  ASSERT_NO_FATAL_FAILURE(Record("play.wav"));
  data->AudioRecording.FileName = Path("play.wav").c_str();
  strip->UpdateStatus(recorder);
  Click(strip->GetPlayButton());
  ASSERT_TRUE(recorder->IsPlaying());
  EXPECT_STREQ(strip->GetStatusLabel()->GetText().GetText(), "00:00:00 / 00:00:02");
  EXPECT_STREQ(strip->GetFilePathEdit()->GetText().GetText(), Path("play.wav").c_str());
  Tmy_ScrollBar* bar = strip->GetPositionBar();
  EXPECT_EQ(bar->GetMin(), 0);
  // The range is the file's length in 100 ns units, so 2 s is 20000000.
  EXPECT_EQ(bar->GetMax(), 20000000);
  // A line step is 5 s and does not shrink for a shorter file; a page step is a thirtieth of the
  // length, here 666666 after integer division.
  EXPECT_EQ(bar->GetLineStep(), 50000000);
  EXPECT_EQ(bar->GetPageStep(), 20000000 / 30);
  // Set from code, the bar does not move the player; the user's move does.
  recorder->UpdatePlaybackPosition();
  EXPECT_EQ(recorder->GetPlaybackPosition(), 0u);
  // This plays the user's move to the one-second mark. Unlike the values the strip sets while
  // refreshing, it has to reach the player.
  bar->SetPosition(10000000);
  Pump();
  recorder->UpdatePlaybackPosition();
  EXPECT_EQ(recorder->GetPlaybackPosition(), 10000000u);
  EXPECT_STREQ(strip->GetStatusLabel()->GetText().GetText(), "00:00:01 / 00:00:02");
  Click(strip->GetStopButton());
  PumpUntil([&] { return !recorder->IsPlaying(); });
}

TEST_F(RecorderPanelTest, AskIsDisabledOnTheDDCStripWhileTheClientLinkIsUp) {
  auto* ddcStrip = new TK418RecorderPanel(host, "ddc", false, data);
  TK418Recorder* ddc = MakeDDC();
  TScriptedLink link;
  SetRecorderNetLink(&link);
  ddcStrip->UpdateStatus(ddc);
  EXPECT_TRUE(ddcStrip->GetAskButton()->IsEnabled());
  link.client = true;
  // A change of the link shows only after a refresh, so both strips get one before they are
  // compared.
  ddcStrip->UpdateStatus(ddc);
  strip->UpdateStatus(recorder);
  EXPECT_FALSE(ddcStrip->GetAskButton()->IsEnabled());
  EXPECT_TRUE(strip->GetAskButton()->IsEnabled()) << "the audio strip stays local";
  // The client's clicks go to the server, with the options after them.
  link.sent.clear();
  Click(ddcStrip->GetSplitButton());
  ASSERT_FALSE(link.sent.empty());
  // A search from the back limited to position 0 matches only at the start, so this asks whether
  // the last message begins with the prefix.
  EXPECT_EQ(link.sent.back().rfind("Options 1 ", 0), 0u);
  // The strip goes first again: it is still attached to this recorder.
  delete ddcStrip;
  delete ddc;
}

TEST_F(RecorderPanelTest, ClientBrowseListsTheServersRecordingsUnderThePathField) {
  auto* ddcStrip = new TK418RecorderPanel(host, "ddc", false, data);
  ddcStrip->SetBounds(0, 0, 760, TK418RecorderPanel::kHeight);
  TK418Recorder* ddc = MakeDDC();
  TScriptedLink link;
  link.client = true;
  link.recordings.clear();
  for (int i = 0; i < 40; ++i) link.recordings.push_back("r" + std::to_string(i) + ".rxw");
  SetRecorderNetLink(&link);
  data->DDCRecording.FileName = "r7.rxw";
  ddcStrip->UpdateStatus(ddc);
  Tmy_Edit* field = ddcStrip->GetFilePathEdit();

  Click(ddcStrip->GetBrowseButton());
  TmyFloatingSelection* list = ddcStrip->GetRecordingList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 40);
  // Rows count from 0, so r7.rxw is row 7.
  EXPECT_EQ(list->GetHighlighted(), 7) << "the field's name is the one highlighted";
  EXPECT_STREQ(list->GetRowText(12).GetText(), "r12.rxw");
  POINT at;
  field->GetScreenPosition(&at, false);
  RECT shown;
  GetWindowRect(list->GetHandle(), &shown);
  EXPECT_EQ(shown.left, at.x);
  // The list's top edge meets the field's bottom edge, and it has the field's width. All of this
  // is in screen coordinates.
  EXPECT_EQ(shown.top, at.y + field->GetBoundsHeight());
  EXPECT_EQ(shown.right - shown.left, field->GetBoundsWidth());
  EXPECT_EQ(shown.bottom - shown.top, 200);
  SendMessageA(list->GetHandle(), WM_CLOSE, 0, 0);
  // Closing the window must also clear the strip's pointer, or the strip would keep a list that is
  // gone.
  EXPECT_EQ(ddcStrip->GetRecordingList(), nullptr);

  // A choice in the list: the field, the setting and the server follow.
  link.recordings = {"a.rxw", "b.rxw", "c.rxw"};
  // Only the field is set here, and the highlight follows it: b.rxw is row 1.
  field->SetText("b.rxw");
  Click(ddcStrip->GetBrowseButton());
  list = ddcStrip->GetRecordingList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetHighlighted(), 1);
  link.sent.clear();
  // One step down from row 1 reaches c.rxw. The move alone counts as the choice; no Enter is
  // needed.
  list->RouteKeyDown(VK_DOWN, 0);
  EXPECT_STREQ(field->GetText().GetText(), "c.rxw");
  EXPECT_STREQ(data->DDCRecording.FileName.GetText(), "c.rxw");
  ASSERT_FALSE(link.sent.empty());
  EXPECT_EQ(link.sent.back().rfind("Options 1 ", 0), 0u);
  SendMessageA(list->GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(ddcStrip->GetRecordingList(), nullptr);
  // Closing the list keeps the choice and does not bring back the earlier name.
  EXPECT_STREQ(data->DDCRecording.FileName.GetText(), "c.rxw");

  // An empty list opens nothing.
  link.recordings.clear();
  Click(ddcStrip->GetBrowseButton());
  EXPECT_EQ(ddcStrip->GetRecordingList(), nullptr);
  // A list still open goes with its strip.
  link.recordings = {"last.rxw"};
  Click(ddcStrip->GetBrowseButton());
  EXPECT_NE(ddcStrip->GetRecordingList(), nullptr);
  delete ddcStrip;
  // Whatever messages the strip and its list left behind are delivered while the recorder still
  // exists.
  Pump();
  delete ddc;
}

TEST_F(RecorderPanelTest, NoRecorderDetachesItAndARefreshStillPostedFindsNone) {
  recorder->SetPlaybackPosition(0);  // a change: the strip's refresh is posted
  // Nothing has been pumped since the change, so the refresh is still in the queue while the
  // recorder is detached.
  strip->UpdateStatus(nullptr);
  EXPECT_EQ(strip->GetRecorder(), nullptr);
  EXPECT_FALSE(recorder->OnChange.IsBound());
  EXPECT_FALSE(recorder->OnFileExists.IsBound());
  delete recorder;  // as a removed channel takes its recorder
  // Keeps TearDown from deleting it twice.
  recorder = nullptr;
  // The posted refresh arrives now, after the recorder's deletion, and must not touch it.
  Pump();
  Click(strip->GetRecordButton());
  EXPECT_EQ(gWriterLog.Count("Open"), 0) << "a click without a recorder does nothing";

  recorder = MakeAudio();
  strip->UpdateStatus(recorder);
  EXPECT_EQ(strip->GetRecorder(), recorder);
  EXPECT_TRUE(recorder->OnChange.IsBound());
  EXPECT_TRUE(recorder->OnFileExists.IsBound());
  // The click without a recorder had toggled the button, so attaching must set it by the new
  // recorder's idle state.
  EXPECT_FALSE(strip->GetRecordButton()->IsDown()) << "refreshed from the recorder";
}

TEST_F(RecorderPanelTest, ProgrammaticCommandsActOnlyOnAnEnabledUpButton) {
  ASSERT_NO_FATAL_FAILURE(Record("play.wav"));
  data->AudioRecording.FileName = Path("play.wav").c_str();
  strip->UpdateStatus(recorder);
  strip->Stop();  // disabled: nothing
  EXPECT_FALSE(recorder->IsPlaying());
  strip->StartPlayback();
  ASSERT_TRUE(recorder->IsPlaying());
  strip->StartPlayback();  // down already: nothing (no restart)
  // The one Open comes from Record() above; neither call to StartPlayback adds another.
  EXPECT_EQ(gWriterLog.Count("Open"), 1);
  EXPECT_FALSE(strip->StartRecording()) << "Record is disabled while playing";
  EXPECT_FALSE(recorder->IsRecording());
  strip->Stop();
  ASSERT_TRUE(PumpUntil([&] { return !recorder->IsPlaying(); }));
  // StartRecording needs an enabled Record button, and this refresh enables it again after
  // playback.
  strip->UpdateStatus(recorder);
  data->AudioRecording.FileName = Path("prog.wav").c_str();
  data->DDCFrequency = 9999000;
  EXPECT_TRUE(strip->StartRecording());
  EXPECT_TRUE(recorder->IsRecording());
  EXPECT_EQ(strip->GetFrequency(), 9999000u) << "plain format: the remembered frequency";
  strip->SetPause(true);
  EXPECT_TRUE(recorder->IsRecordingPaused(false));
  strip->Stop();
  EXPECT_FALSE(recorder->IsRecording());
}

TEST_F(RecorderPanelTest, OptionButtonsEditTheSettings) {
  Click(strip->GetIncrementButton());
  EXPECT_EQ(data->AudioRecording.RecAction, 2);
  Click(strip->GetOverwriteButton());
  EXPECT_EQ(data->AudioRecording.RecAction, 1);
  // Click toggles only the button it is given, so the Overwrite handler must have raised this one.
  // The three actions exclude each other: 0 ask, 1 overwrite, 2 increment.
  EXPECT_FALSE(strip->GetIncrementButton()->IsDown());
  Click(strip->GetAskButton());
  EXPECT_EQ(data->AudioRecording.RecAction, 0);
  Click(strip->GetSplitButton());
  EXPECT_EQ(data->AudioRecording.SplitLarge, 1);
  Click(strip->GetInsertFDTButton());
  EXPECT_EQ(data->AudioRecording.StoreFreq, 1);
  Click(strip->GetLoopButton());
  EXPECT_EQ(data->AudioRecording.LoopPlayback, 1);
  strip->GetFilePathEdit()->SetText(Path("typed.wav").c_str());
  // Setting the text is enough to store the name; no further click is needed.
  EXPECT_STREQ(data->AudioRecording.FileName.GetText(), Path("typed.wav").c_str());
}

// The prebuffer edit shows seconds with one decimal and keeps tenths: the
// stored milliseconds are the tenths times 100, both ways.
TEST_F(RecorderPanelTest, PrebufferEditShowsAndStoresTenthsOfASecond) {
  Tmy_FloatEdit* edit = strip->GetPreBufferEdit();
  data->AudioRecording.PreBuffer = 1500;
  strip->UpdateStatus(recorder);
  // The qualified call reads the base's integer, which counts tenths: 1500 ms is 15, shown as 1.5.
  EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), 15);
  EXPECT_STREQ(edit->GetText().GetText(), "1.5");
  struct Case {
    const char* typed;
    // For example, 0.3 is 3 tenths and stored as 300; a value cut off just below 3 would give 200.
    // The last case has no decimal point at all.
    int32_t stored;
  } cases[] = {{"2.5", 2500}, {"0.3", 300}, {"60.0", 60000}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(edit->SetFocus());
    edit->SetText("");
    // The characters go to whichever window took the focus, and the closing return ends the entry.
    for (char ch : std::string(c.typed) + "\r") SendMessageA(GetFocus(), WM_CHAR, WPARAM(static_cast<unsigned char>(ch)), 1);
    EXPECT_EQ(data->AudioRecording.PreBuffer, c.stored);
    strip->UpdateStatus(recorder);
    EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), c.stored / 100) << "the refresh keeps what was typed";
  }
}

// The face of a button: a pixel inside its frame, off the glyph.
COLORREF Face(HWND window, Tmy_Btn2* b) {
  HDC dc = GetDC(window);
  // The strip lies at 0,0 in the host, so the button's coordinates hold in the host's DC
  // unchanged.
  const COLORREF c = GetPixel(dc, b->GetLeft() + 4, b->GetTop() + b->GetBoundsHeight() / 2);
  ReleaseDC(window, dc);
  return c;
}

TEST_F(RecorderPanelTest, ButtonFacesShowTheStatesInThePixels) {
  ASSERT_NO_FATAL_FAILURE(Record("play.wav"));
  auto paint = [&] {
    // Paints at once, children included, instead of waiting for a paint message; the flush below
    // empties GDI's batch before any pixel is read.
    RedrawWindow(host->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    GdiFlush();
  };
  paint();
  const COLORREF upRecord = Face(host->GetHandle(), strip->GetRecordButton());
  const COLORREF upPlay = Face(host->GetHandle(), strip->GetPlayButton());
  // Two different glyphs with the same colour show that the sampled point lies off the glyph.
  // Later faces are compared with these samples, not with fixed colours, so the test does not
  // depend on the skin's palette.
  EXPECT_EQ(upRecord, upPlay) << "both up";
  Click(strip->GetRecordButton());
  paint();
  EXPECT_NE(Face(host->GetHandle(), strip->GetRecordButton()), upRecord) << "Record down";
  Click(strip->GetStopButton());
  data->AudioRecording.FileName = Path("play.wav").c_str();
  strip->UpdateStatus(recorder);
  Click(strip->GetPlayButton());
  paint();
  EXPECT_NE(Face(host->GetHandle(), strip->GetPlayButton()), upPlay) << "Play down";
  Click(strip->GetStopButton());
  // Play must have ended before the refresh, or the button would be painted down again.
  PumpUntil([&] { return !recorder->IsPlaying(); });
  strip->UpdateStatus(recorder);
  paint();
  EXPECT_EQ(Face(host->GetHandle(), strip->GetPlayButton()), upPlay) << "up again";
}

}  // namespace
