// HALVEX_GUI_TEST: the task editor is a real window on the shared desktop.
// The task editor: a task shown and written back, the edge cases of its
// fields (period 0, days under "Run Once", DRM, an unknown plug-in, a
// period with seconds, the DDC browse button of a network client, OK on an
// unchanged task), and its enable rules as a table, all through clicks a
// user's mouse would give.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "k418scheduleredit.h"
#include "k418windowdata.h"
#include "mybrowsebtn.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydateedit.h"
#include "myedit.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mylabel.h"
#include "programfont.h"
#include "schedulerdouble.h"
#include "texttable.h"

namespace {

// A whole number of days (9858 times 86400), so it is the start of a day; the time of day goes
// into startTime separately.
constexpr uint32_t kMonday = 851731200;

// Each test gets its own data and an open editor that points to that data. A test may delete and
// replace the editor, but must leave the pointer either valid or null for TearDown.
class EditorTest : public ::testing::Test {
public:
  void SetUp() override {
    LoadTextTable();
    data.SchedulerDirectory = "C:\\rec\\";
    // Three types, so a DDC task in these tests can hold the indexes 0 to 2 as its bandwidth.
    for (uint32_t bw : {20000u, 100000u, 2000000u}) data.DDCBandwidths.Insert(bw, ~0u);
    data.DDCType = 1;
    editor = new CK418SchedulerDlg("Edit task", nullptr, &data, 10, 10);
    editor->SetVisible(true);
  }
  // Deleting null is harmless, which the font test uses after deleting its editor early.
  void TearDown() override { delete editor; }
  // A user's click in the middle of a windowless control of the editor.
  void Click(TmyControl* control) {
    // The control has no window of its own, so the editor's window gets the messages, at the
    // control's offset plus half its size: offset 100, 40 and size 60 by 20 give 130, 50.
    // SendMessageA returns after the click is handled, so a test can check its effect at once.
    POINT p = {0, 0};
    control->GetWindowOffset(&p);
    const LPARAM at = MAKELPARAM(p.x + control->GetBoundsWidth() / 2, p.y + control->GetBoundsHeight() / 2);
    SendMessageA(editor->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(editor->GetHandle(), WM_LBUTTONUP, 0, at);
  }
  // A task with every field set, as a file might hold it.
  static TK418SchedulerEvent Full() {
    // 22:05:07, which is 79507 seconds into the day.
    TK418SchedulerEvent t = MakeTask(kMonday, 3600 * 22 + 60 * 5 + 7);
    t.untilDate = kMonday + 10 * 86400;
    t.weekDays = 0x2A;
    t.maxRecordTime = 5400;
    t.maxFileSize = 250;
    t.frequency = 9410000;
    t.bandwidth = 7000;
    t.modeIndex = 3;
    t.squelchFlags = 0x101;
    t.levelSquelch = -97;
    t.noiseSquelch = 33;
    t.voiceSquelch = 66;
    t.audioFilterOn = 1;
    t.audioFilterLow = 300;
    t.audioFilterHigh = 3100;
    // In tenths: -35 is -3.5, as the field test below shows with -99 and "-9.9".
    t.deEmphasis = -35;
    std::strcpy(t.description, "Evening news");
    std::strcpy(t.fileName, "C:\\rec\\news.wav");
    std::strcpy(t.appPath, "C:\\Tools\\app.exe -x");
    t.actions = kTaskRecord | kTaskProgram;
    t.deleteWhenEnded = 1;
    t.maxSquelchTime = 120;
    // 2 days, 3 hours and 4 minutes, 183840 seconds. Without odd seconds it comes back whole from
    // the editor, which has no field for them.
    t.repeatPeriod = 86400 * 2 + 3600 * 3 + 60 * 4;
    t.repeat = 1;
    t.useUntil = 1;
    return t;
  }
  TK418windowData data;
  CK418SchedulerDlg* editor = nullptr;
};

TEST_F(EditorTest, ShowsATaskAndWritesItBackLeavingTheRunTimeFields) {
  const TK418SchedulerEvent shown = Full();
  editor->SetData(&shown);
  EXPECT_STREQ(editor->DescriptionEdit->GetText().GetText(), "Evening news");
  EXPECT_EQ(editor->DaysEdit->GetValue(), 2);
  EXPECT_EQ(editor->HoursEdit->GetValue(), 3);
  EXPECT_EQ(editor->MinutesEdit->GetValue(), 4);
  EXPECT_TRUE(editor->ModeButtons[3]->IsDown());
  EXPECT_FALSE(editor->ModeButtons[0]->IsDown());
  TK418SchedulerEvent written;
  // A pattern no field should hold by chance: what GetData does not write keeps 0x5A and can be
  // told from what it does write.
  std::memset(&written, 0x5A, sizeof written);
  // Must be replaced as a whole: the expected record has the shown task's actions, with no bit of
  // this value left over.
  written.actions = 0x35;
  editor->GetData(&written);
  TK418SchedulerEvent expected = shown;
  // The fields that belong to the running engine, which GetData must leave alone; four bytes of
  // the pattern each.
  expected.runState = expected.reserved = expected.squelchSince = expected.squelched = 0x5A5A5A5A;
  // Written as 0, not kept, so that a task that comes out of the editor is planned anew.
  expected.nextTime = 0;
  expected.checksum = 0;
  // Texts are zero-filled to their field's end.
  int differing = -1;
  // Stops at the first difference, so the failure message gives an offset from which the field can
  // be found in the record.
  for (size_t i = 0; i < sizeof written && differing < 0; ++i) {
    if (reinterpret_cast<unsigned char*>(&written)[i] != reinterpret_cast<unsigned char*>(&expected)[i])
      differing = static_cast<int>(i);
  }
  EXPECT_EQ(differing, -1) << "the first byte that differs";
}

// The start time is typed as the field shows it, separators included, and
// taken over with Enter.
TEST_F(EditorTest, AStartTimeIsTypedAsTheFieldShowsIt) {
  const TK418SchedulerEvent shown = Full();
  editor->SetData(&shown);
  // The click gives the field the keyboard focus; the characters below go to whichever window
  // GetFocus names.
  Click(editor->StartTimeEdit);
  editor->StartTimeEdit->SetText("");
  // The closing "\r" is the Enter key that takes the typed text over.
  for (char c : std::string("12:30:15\r"))
    SendMessageA(GetFocus(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
  EXPECT_EQ(editor->StartTimeEdit->GetValue(), 12 * 3600 + 30 * 60 + 15);
  // Typed without blanks, the time is shown again in the field's own form, with blanks around the
  // separators.
  EXPECT_STREQ(editor->StartTimeEdit->GetText().GetText(), "12 : 30 : 15");
  TK418SchedulerEvent written = shown;
  editor->GetData(&written);
  EXPECT_EQ(written.startTime, 12u * 3600 + 30 * 60 + 15);
}

// Every value field shows its widest value whole in the program's own
// font, which the editor takes from the main window: no digit, sign or
// separator is cut off by the field's edge or its unit.
TEST_F(EditorTest, EveryFieldShowsItsWidestValueWholeInTheProgramsFont) {
  // The editor uses this font without owning it here, so the font has to live until the editor is
  // deleted at the end.
  HFONT font = MakeProgramFont();
  editor->SetFont(font);
  TK418SchedulerEvent task = Full();
  task.startTime = 19 * 3600 + 46 * 60 + 38;
  // 366 days, 23 hours and 59 minutes, to fill the three period fields with their widest numbers
  // at once.
  task.repeatPeriod = 366 * 86400 + 23 * 3600 + 59 * 60;
  // Above 4294967295, so the value also needs the full 64 bits on its way to the field.
  task.frequency = 20000000000LL;
  task.bandwidth = 64000;
  task.squelchFlags = 0x103;
  task.levelSquelch = -140;
  task.noiseSquelch = 100;
  task.voiceSquelch = 100;
  task.audioFilterLow = 15999;
  task.audioFilterHigh = 16000;
  task.deEmphasis = -99;
  task.maxRecordTime = 23 * 3600 + 59 * 60 + 59;
  task.maxFileSize = 1000000;
  task.maxSquelchTime = 23 * 3600 + 59 * 60 + 59;
  editor->SetData(&task);
  // Twice: a unit measured while painting places the text at the next paint.
  for (int i = 0; i < 2; ++i) {
    // RDW_UPDATENOW paints before the call returns; the loop after it then empties the message
    // queue so that the next pass starts settled.
    RedrawWindow(editor->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // A null text means the wording is not compared; the width and position of whatever the field
  // shows are still checked.
  const struct {
    const char* name;
    Tmy_Edit* edit;
    const char* shown;
  } fields[] = {{"start time", editor->StartTimeEdit, "19 : 46 : 38"},
                {"level squelch", editor->SquelchEdits[0], "-140"},
                {"noise squelch", editor->SquelchEdits[1], "100"},
                {"voice squelch", editor->SquelchEdits[2], "100"},
                {"days", editor->DaysEdit, "366"},
                {"hours", editor->HoursEdit, "23"},
                {"minutes", editor->MinutesEdit, "59"},
                {"frequency", editor->FrequencyEdit, nullptr},
                {"bandwidth", editor->BandwidthEdit, nullptr},
                {"cut-off low", editor->LowEdit, nullptr},
                {"cut-off high", editor->HighEdit, nullptr},
                {"de-emphasis", editor->DeEmphasisEdit, "-9.9"},
                {"recording time", editor->TimeLimitEdit, "23 : 59 : 59"},
                {"file size", editor->SizeLimitEdit, "1000000"},
                {"squelched time", editor->SquelchLimitEdit, "23 : 59 : 59"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    if (f.shown) {
      EXPECT_STREQ(f.edit->GetText().GetText(), f.shown);
    }
    RECT area;
    f.edit->GetTextArea(&area);
    // The text is drawn inside the area less a pixel on each side.
    EXPECT_LE(f.edit->GetTextExtentSize().cx, area.right - area.left - 2)
        << '"' << f.edit->GetText().GetText() << "\" in a field of " << f.edit->GetBoundsWidth() << " pixels";
    // Text wider than its area could be pushed out at the left, where the width check alone would
    // not say on which side it is cut.
    EXPECT_GE(f.edit->GetTextOrigin().x, area.left + 1);
    // A text never measured has the width 0 and would pass the width check; this catches a field
    // where neither text nor unit has a size.
    EXPECT_GT(f.edit->GetUnitWidth() + f.edit->GetTextExtentSize().cx, 0);
  }
  // The editor goes before its font, and the null keeps TearDown from deleting it a second time.
  delete editor;
  editor = nullptr;
  DeleteObject(font);
}

// One row of the table: setup changes a MakeTask task before it is shown, act makes the user's
// clicks, and check sees the record written back while the editor is still open. A null act means
// OK without touching anything.
struct EditCase {
  const char* name;
  void (*setup)(TK418SchedulerEvent& task);
  std::function<void(EditorTest&, CK418SchedulerDlg*)> act;
  std::function<void(const TK418SchedulerEvent&, CK418SchedulerDlg*)> check;
};

TEST_F(EditorTest, TheEdgeCasesOfTheFields) {
  const EditCase cases[] = {
      {"a period of 0 with Repeat down is saved as a one-time task",
       [](TK418SchedulerEvent& t) {
         t.repeat = 1;
         t.repeatPeriod = 0;
       },
       nullptr,
       [](const TK418SchedulerEvent& t, CK418SchedulerDlg* e) {
         // The button and the record differ on purpose: Repeat stays down on the screen, but a
         // period of 0 is saved as no repeat.
         EXPECT_TRUE(e->RepeatButton->IsDown());
         EXPECT_EQ(t.repeat, 0u);
         EXPECT_EQ(t.repeatPeriod, 0u);
       }},
      {"under Run Once the day buttons are disabled but keep their state, which is saved",
       [](TK418SchedulerEvent& t) {
         t.repeat = 1;
         t.repeatPeriod = 86400;
       },
       [](EditorTest& test, CK418SchedulerDlg* e) {
         // Has to come before Run Once, which disables the day buttons. Bit 2 goes out of 0x7F,
         // which leaves the 0x7B checked below.
         test.Click(e->DayButtons[2]);  // Tuesday off while Repeat is down
         test.Click(e->RunOnceButton);
       },
       [](const TK418SchedulerEvent& t, CK418SchedulerDlg* e) {
         EXPECT_FALSE(e->DayButtons[0]->IsEnabled());
         EXPECT_FALSE(e->DayButtons[2]->IsDown());
         EXPECT_EQ(t.repeat, 0u);
         EXPECT_EQ(t.weekDays, 0x7Bu);
       }},
      {"choosing DRM releases and disables the audio filter and saves 10000 Hz",
       [](TK418SchedulerEvent& t) { t.audioFilterOn = 1; },
       [](EditorTest& test, CK418SchedulerDlg* e) {
         // Makes sure the filter was on first; otherwise the check after the DRM click would prove
         // nothing.
         EXPECT_TRUE(e->FilterButton->IsDown());
         test.Click(e->ModeButtons[e->DRMButton]);
       },
       [](const TK418SchedulerEvent& t, CK418SchedulerDlg* e) {
         EXPECT_FALSE(e->FilterButton->IsDown());
         EXPECT_FALSE(e->FilterButton->IsEnabled());
         EXPECT_EQ(t.modeIndex, 8);
         // The task came with 6000 from MakeTask, so 10000 can only come from choosing DRM.
         EXPECT_EQ(t.bandwidth, 10000u);
         EXPECT_EQ(t.audioFilterOn, 0u);
       }},
      {"a plug-in that is no longer loaded is shown and kept",
       [](TK418SchedulerEvent& t) {
         std::strcpy(t.pluginName, "Gone decoder");
         t.actions |= kTaskPlugin;
       },
       nullptr,
       [](const TK418SchedulerEvent& t, CK418SchedulerDlg* e) {
         // This test installs no plug-in link, so the name shown has to come from the task itself.
         EXPECT_STREQ(e->PluginList->GetText().GetText(), "Gone decoder");
         EXPECT_STREQ(t.pluginName, "Gone decoder");
       }},
      {"a period of 1 day, 1 hour, 1 minute and 1 second is shown as 1/1/1 and saved without the second",
       [](TK418SchedulerEvent& t) {
         t.repeat = 1;
         // 86400 + 3600 + 60 + 1; the editor drops the last second, which leaves 90060.
         t.repeatPeriod = 90061;
       },
       nullptr,
       [](const TK418SchedulerEvent& t, CK418SchedulerDlg* e) {
         EXPECT_EQ(e->DaysEdit->GetValue(), 1);
         EXPECT_EQ(e->HoursEdit->GetValue(), 1);
         EXPECT_EQ(e->MinutesEdit->GetValue(), 1);
         EXPECT_EQ(t.repeatPeriod, 90060u);
       }},
      {"OK on an unchanged task plans it anew and clears the run-time marks",
       [](TK418SchedulerEvent& t) {
         // The record written to starts as a copy of this task, so the marks set here would
         // survive if GetData did not clear them.
         t.nextTime = kTaskEnded;
         t.actions = kTaskRecord | kTaskPlugin | kTaskPluginStarted | kTaskProgramStarted;
         t.checksum = 1234;
       },
       nullptr,
       [](const TK418SchedulerEvent& t, CK418SchedulerDlg*) {
         EXPECT_EQ(t.nextTime, 0u);
         EXPECT_EQ(t.actions, kTaskRecord | kTaskPlugin);
         EXPECT_EQ(t.checksum, 0u);
       }},
      {"a DDC task selects its type and keeps the type's index",
       [](TK418SchedulerEvent& t) {
         // A mode of -1 makes it a DDC task, and bandwidth is then the index of a DDC type, not
         // Hz: 2 is the third of the fixture's types.
         t.modeIndex = -1;
         t.bandwidth = 2;
       },
       nullptr,
       [](const TK418SchedulerEvent& t, CK418SchedulerDlg* e) {
         EXPECT_TRUE(e->DDCButton->IsDown());
         // A DDC task has no audio mode to show, so the first mode button is down in its place.
         EXPECT_TRUE(e->ModeButtons[0]->IsDown());
         EXPECT_EQ(e->DDCBandwidthList->GetItemIndex(), 2);
         EXPECT_STREQ(e->BandwidthLabel->GetText().GetText(), "DDC BW");
         EXPECT_EQ(t.modeIndex, -1);
         EXPECT_EQ(t.bandwidth, 2u);
       }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new editor for each row, so that no button or text left by the row before can decide the
    // result.
    delete editor;
    editor = new CK418SchedulerDlg("Edit task", nullptr, &data, 10, 10);
    editor->SetVisible(true);
    TK418SchedulerEvent task = MakeTask(kMonday, 3600);
    c.setup(task);
    editor->SetData(&task);
    if (c.act) c.act(*this, editor);
    // A copy, as when an existing task is edited: fields that GetData leaves alone keep the task's
    // values.
    TK418SchedulerEvent written = task;
    editor->GetData(&written);
    c.check(written, editor);
  }
}

TEST_F(EditorTest, ADDCTaskOfANetworkClientCannotBrowseButKeepsATypedName) {
  // Set after SetUp has built the editor, so the test also needs the connection to be looked at
  // later than the editor's creation.
  data.ClientLinkConnected = 1;
  TK418SchedulerEvent task = MakeTask(kMonday, 3600);
  task.modeIndex = -1;
  task.bandwidth = 0;
  editor->SetData(&task);
  EXPECT_TRUE(editor->DDCBrowse->IsVisible());
  // The DDC browse button takes the audio button's place but cannot be used; typing a name is the
  // way left.
  EXPECT_FALSE(editor->DDCBrowse->IsEnabled());
  EXPECT_FALSE(editor->AudioBrowse->IsVisible());
  editor->FileEdit->SetText("band.ddc");
  editor->GetData(&task);
  // The bare name is saved as typed, without the scheduler folder from the fixture put before it.
  EXPECT_STREQ(task.fileName, "band.ddc");
}

// The enable rules: from a task with every action and button up, the
// buttons clicked, then which controls are enabled (and visible).
struct RuleCase {
  const char* name;
  // Indexes into the buttons array of the test below, clicked in this order; the numbers in
  // enabled index its controls array. Both arrays must keep their order, or the rows silently
  // check other controls.
  std::vector<int> clicks;  // 0 Record, 1 DDC, 2 DRM, 3 Run Once, 4 Until, 5 Run app., 6 Run plugin,
                            // 7 Audio filter, 8 level squelch, 9 time limit
  std::vector<std::pair<int, bool>> enabled;  // control code, enabled
  // The bandwidth field and the list of DDC types share one role, so the test expects the list to
  // be visible exactly when this is false.
  bool bandwidthEditVisible;
};

TEST_F(EditorTest, TheEnableRules) {
  // Order matters in the clicks. Record comes first because the recording controls are disabled
  // without it, and the DRM row presses the audio filter before DRM to show that DRM disables the
  // cut-off field again while level squelch stays available. The audio row expects the DDC list
  // enabled although it is hidden: the two states are checked apart.
  const RuleCase cases[] = {
      {"nothing to record", {}, {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {5, true}}, true},
      {"an audio recording", {0}, {{0, true}, {1, true}, {2, true}, {3, false}, {6, true}, {7, false}}, true},
      {"an audio recording with level squelch, filter and time limit",
       {0, 8, 7, 9},
       {{3, true}, {7, true}, {8, true}, {9, true}},
       true},
      {"a DDC recording", {0, 1}, {{0, false}, {1, true}, {2, false}, {6, true}, {10, true}}, false},
      {"DRM", {0, 7, 2}, {{3, false}, {9, false}, {2, true}}, true},
      {"Run Once", {3}, {{4, false}, {5, false}, {11, false}}, true},
      {"Until", {4}, {{11, true}}, true},
      {"the program and the plug-in", {5, 6}, {{12, true}, {13, true}}, true},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TK418SchedulerEvent task = MakeTask(kMonday, 3600);
    // Undoes the recording that MakeTask sets, so clicking Record turns it on, not off.
    task.actions = 0;
    // Repeats daily, so the period and day controls start enabled and the Run Once row can show
    // them go off.
    task.repeat = 1;
    task.repeatPeriod = 86400;
    task.maxRecordTime = 0;
    editor->SetData(&task);
    Tmy_Btn2* buttons[] = {editor->RecordButton,    editor->DDCButton,      editor->ModeButtons[editor->DRMButton],
                           editor->RunOnceButton,   editor->UntilButton,    editor->AppButton,
                           editor->PluginButton,    editor->FilterButton,   editor->SquelchButtons[0],
                           editor->LimitButtons[0]};
    for (int b : c.clicks) Click(buttons[b]);
    TmyControl* controls[] = {editor->ModeButtons[0], editor->DDCBandwidthList, editor->SquelchButtons[0],
                              editor->LowEdit,        editor->DaysEdit,         editor->DayButtons[0],
                              editor->FileEdit,       editor->TimeLimitEdit,    editor->SquelchEdits[0],
                              editor->FilterLabels[0], editor->DDCBrowse,       editor->UntilDatePicker,
                              editor->AppEdit,        editor->PluginList};
    // A row lists only the controls its rule is about; the others are not checked.
    for (const auto& [control, on] : c.enabled) EXPECT_EQ(controls[control]->IsEnabled(), on) << "control " << control;
    EXPECT_EQ(editor->BandwidthEdit->IsVisible(), c.bandwidthEditVisible);
    EXPECT_EQ(editor->DDCBandwidthList->IsVisible(), !c.bandwidthEditVisible);
    // Back to the starting buttons for the next case.
    delete editor;
    // Rebuilt after the row, not before it: the first row uses the editor from SetUp, and the last
    // one made is left for TearDown to delete.
    editor = new CK418SchedulerDlg("Edit task", nullptr, &data, 10, 10);
    editor->SetVisible(true);
  }
}

}  // namespace
