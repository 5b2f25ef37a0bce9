// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The panel's shortcut commands 1 to 92 as one table on a panel with three
// channels: each is checked by the control it presses or sets, with the
// edges that matter (RX3 without a third channel, the DRM service cycle,
// the preset wrap, the DDC list at both ends, the two commands that do
// nothing).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418recorderpanel.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Drives the receiver panel through ExecuteShortcut in a real main window and reads the outcome
// back from the panel's controls, the active channel's settings or the log of receiver calls.
// SetUp only prepares the fixture; a test has to call Open before it touches window, panel or
// data, which are null until then. The large table runs its rows in sequence on one panel, so a
// row may start from the state its predecessor left. The smaller tests cover tuning steps, preset
// wrapping, commands without effect and the DRM service cycle.
class PanelShortcutsTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxpshort", false);
  }
  // The channel count is stored before the window is constructed, because the window takes it up
  // while it is being built; storing it afterwards would leave the test with another number of
  // channels.
  void Open(int channels) {
    StorePanelDword("DemodsCount", DWORD(channels));
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    // Shown, so that the view pages' buttons are visible, and switching
    // pages at once.
    window->SetVisible(true);
    data->TabAnimation = 0;
    Pump();
  }
  void TearDown() override {
    Pump();
    delete window;
    TK418WindowFixture::TearDown();
  }
  // Empties the thread's message queue without waiting. The check of window turns this into a
  // no-op when a test ends before Open has built one.
  void Pump() {
    MSG msg;
    while (window && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  TK418virtDemod* Active() { return panel->GetDemod(data->ActiveChannel); }
  // Band centre, IF shift and notch offset add up to the absolute frequency that the notch edit
  // shows. The sum is made in signed 64 bits because delta can be negative.
  int64_t NotchFrequency(int delta) {
    const TK418DemodSettings* s = Active()->GetSettings();
    return int64_t(data->DDCFrequency) + s->IFShift + s->NotchFreq + delta;
  }
  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
};

// Translates a mode code into its position among the mode buttons; the two differ, as the tuning
// tests find code 0 on ModeButtons[4]. Callers index with the result directly, so they may pass
// only codes the table holds: an unknown one gives -1.
int ModeIndex(int code) {
  for (int i = 0; i < kPanelModeCount; ++i)
    if (kPanelModeCodes[i] == code) return i;
  return -1;
}

}  // namespace

TEST_F(PanelShortcutsTest, EveryCommandActsOnItsControl) {
  Open(3);
  ASSERT_EQ(data->RXCount, 3u);
  TK418Panel* p = panel;
  // An edit's value before the command, compared after it.
  int64_t before = 0;
  // A null prepare means that the row relies on the state left by the row before it, so such rows
  // cannot be moved or removed on their own.
  struct Case {
    int command;
    std::function<void()> prepare;
    std::function<bool()> check;
  };
  // Returns a closure, so the button is read when the row is checked and not while the table is
  // being built. The pointer is captured by value because the parameter is gone by then.
  auto down = [](Tmy_Btn2* b) { return [b] { return b->IsDown() != 0; }; };
  auto up = [](Tmy_Btn2* b) { return [b] { return b->IsDown() == 0; }; };
  auto setUp = [](Tmy_Btn2* b, int state) { return [b, state] { b->SetDown(state, 0); }; };
  // Starts the edit in the middle of its range, so that a step in either direction is not cut off
  // at a limit. The value is read back into before, which all rows share; that works because each
  // row is finished before the next one prepares.
  auto moved = [&before](Tmy_IntEdit* e, int64_t delta) {
    return Case{0, [e, &before] {
                  e->SetValue((e->GetMin() + e->GetMax()) / 2);
                  before = e->GetValue();
                }, [e, &before, delta] { return e->GetValue() == before + delta; }};
  };
  // Fills in the command number that moved leaves at 0.
  auto withCommand = [](Case c, int command) {
    c.command = command;
    return c;
  };
  auto listAt = [](Tmy_ComboBox* list, int index) { return [list, index] { return list->GetItemIndex() == index; }; };
  auto mode = [p](int code) {
    return [p, code] { return p->ModeButtons[ModeIndex(code)]->IsDown() != 0; };
  };
  // Commands 6 and 7 aim at entries 7 and 17 but stop at the end of a shorter list: with three
  // entries last is 2, and both are expected to select 2.
  const int last = int(p->DDCBandwidthList->GetCount()) - 1;
  // The order carries meaning. Command 9 comes before 8 so that returning to the first channel is
  // a visible change, and 51 before 47 so that the AGC button has to go down again. The second 21
  // leaves code 18, so the filter, gain and squelch rows run in code 1. Off commands such as 38
  // undo the row above them.
  std::vector<Case> cases = {
      {1, [p] { p->DDCViews->SetActiveTab(0, 0); }, [p] { return p->DDCViews->GetActiveTab() == 1; }},
      {1, nullptr, [p] { return p->DDCViews->GetActiveTab() == 0; }},
      {2, [p] { p->DemodViews->SetActiveTab(0, 0); }, [p] { return p->DemodViews->GetActiveTab() == 1; }},
      {3, [p] { p->DDCBandwidthList->SetItemIndex(0); }, listAt(p->DDCBandwidthList, 1)},
      {3, [p, last] { p->DDCBandwidthList->SetItemIndex(last); }, listAt(p->DDCBandwidthList, last)},
      {4, [p] { p->DDCBandwidthList->SetItemIndex(1); }, listAt(p->DDCBandwidthList, 0)},
      {4, [p] { p->DDCBandwidthList->SetItemIndex(0); }, listAt(p->DDCBandwidthList, 0)},
      {5, [p, last] { p->DDCBandwidthList->SetItemIndex(last); }, listAt(p->DDCBandwidthList, 0)},
      {6, nullptr, listAt(p->DDCBandwidthList, last < 7 ? last : 7)},
      {7, nullptr, listAt(p->DDCBandwidthList, last < 17 ? last : 17)},
      {9, nullptr, [p] { return p->GetChannelButton(1)->IsDown() != 0; }},
      {8, nullptr, [p] { return p->GetChannelButton(0)->IsDown() != 0; }},
      {13, [p] { p->IFBandwidthEdit->SetValue(3000); }, [p] { return p->IFBandwidthEdit->GetValue() == 2990; }},
      {14, [p] { p->IFBandwidthEdit->SetValue(3000); }, [p] { return p->IFBandwidthEdit->GetValue() == 3010; }},
      {21, nullptr, mode(1)},
      {22, nullptr, mode(8)},
      {23, nullptr, mode(4)},
      {24, nullptr, mode(5)},
      {25, nullptr, mode(0)},
      {26, nullptr, mode(2)},
      {28, nullptr, mode(7)},
      {27, nullptr, mode(18)},
      {21, nullptr, mode(1)},
      {29, setUp(p->MuteButton, 0), down(p->MuteButton)},
      {29, nullptr, up(p->MuteButton)},
      {37, setUp(p->FilterButton, 0), down(p->FilterButton)},
      {38, nullptr, up(p->FilterButton)},
      withCommand(moved(p->AudioLowEdit, 10), 39),
      withCommand(moved(p->AudioLowEdit, -10), 40),
      withCommand(moved(p->AudioHighEdit, 10), 41),
      withCommand(moved(p->AudioHighEdit, -10), 42),
      withCommand(moved(p->DeEmphasisEdit, 1), 43),
      withCommand(moved(p->DeEmphasisEdit, -1), 44),
      withCommand(moved(p->AudioGainEdit, 1), 45),
      withCommand(moved(p->AudioGainEdit, -1), 46),
      {51, nullptr, down(p->AGCManualButton)},
      {47, nullptr, down(p->AGCOnButton)},
      {48, nullptr, [p] { return p->AGCOnButton->IsDown() && p->AGCSpeedList->GetItemIndex() == 0; }},
      {49, nullptr, listAt(p->AGCSpeedList, 1)},
      {50, nullptr, listAt(p->AGCSpeedList, 2)},
      withCommand(moved(p->ManualGainEdit, 1), 52),
      withCommand(moved(p->ManualGainEdit, -1), 53),
      {54, setUp(p->NotchEnableButton[0], 0), down(p->NotchEnableButton[0])},
      {55, nullptr, up(p->NotchEnableButton[0])},
      {60, setUp(p->ADCThresholdButton, 0), down(p->ADCThresholdButton)},
      {61, nullptr, up(p->ADCThresholdButton)},
      withCommand(moved(p->ADCThresholdEdit, 1), 62),
      withCommand(moved(p->ADCThresholdEdit, -1), 63),
      {64, setUp(p->SquelchEnableButton, 0), down(p->SquelchEnableButton)},
      {65, nullptr, up(p->SquelchEnableButton)},
      {66, setUp(p->SquelchLevelButton, 0), down(p->SquelchLevelButton)},
      {67, nullptr, up(p->SquelchLevelButton)},
      withCommand(moved(p->SquelchLevelEdit, 1), 68),
      withCommand(moved(p->SquelchLevelEdit, -1), 69),
      {70, setUp(p->SquelchNoiseButton, 0), down(p->SquelchNoiseButton)},
      {71, nullptr, up(p->SquelchNoiseButton)},
      withCommand(moved(p->SquelchNoiseEdit, 1), 72),
      withCommand(moved(p->SquelchNoiseEdit, -1), 73),
      {74, setUp(p->SquelchVoiceButton, 0), down(p->SquelchVoiceButton)},
      {75, nullptr, up(p->SquelchVoiceButton)},
      withCommand(moved(p->SquelchVoiceEdit, 1), 76),
      withCommand(moved(p->SquelchVoiceEdit, -1), 77),
      {78, setUp(p->MixButton, 0), down(p->MixButton)},
      {79, nullptr, up(p->MixButton)},
      {80, setUp(p->LeftButton, 0), down(p->LeftButton)},
      {81, nullptr, up(p->LeftButton)},
      {82, setUp(p->RightButton, 0), down(p->RightButton)},
      {83, nullptr, up(p->RightButton)},
      // The notch edits are set from the channel's own values, taken before.
      {56, [&before, this] { before = NotchFrequency(100); }, [&before, p] { return p->NotchFrequencyEdit[0]->GetValue() == before; }},
      {57, [&before, this] { before = NotchFrequency(-100); }, [&before, p] { return p->NotchFrequencyEdit[0]->GetValue() == before; }},
      {58, [&before, this] { before = Active()->GetSettings()->NotchBW + 10; }, [&before, p] { return p->NotchWidthEdit[0]->GetValue() == before; }},
      {59, [&before, this] { before = Active()->GetSettings()->NotchBW - 10; }, [&before, p] { return p->NotchWidthEdit[0]->GetValue() == before; }},
      {84, setUp(p->RecorderButtons[0], 0), down(p->RecorderButtons[0])},
      {87, setUp(p->RecorderButtons[2], 0), down(p->RecorderButtons[2])},
  };
  for (const Case& c : cases) {
    if (c.prepare) c.prepare();
    p->ExecuteShortcut(c.command);
    // EXPECT lets the remaining rows run after a failure. Some commands occur twice, 1 and 29 for
    // example, so the number in the message may fit two rows.
    EXPECT_TRUE(c.check()) << "command " << c.command;
  }
}

TEST_F(PanelShortcutsTest, StepCommandsMoveTheChannelByTheirStep) {
  Open(1);
  data->TuneStep0 = 5000;
  data->TuneStep1 = 9000;
  data->TuneStep2 = 10000;
  // Runs after the three steps are assigned, so that the panel works with these values. They all
  // differ, so a command using the wrong step cannot pass.
  panel->SetupUI();
  struct Case {
    int command;
    int64_t delta;
  } cases[] = {{15, 5000}, {16, -5000}, {17, 9000}, {18, -9000}, {19, 10000}, {20, -10000}};
  for (const Case& c : cases) {
    // Read anew for every command, since each one starts where the previous one left the channel.
    const int64_t start = Active()->GetSettings()->Freq;
    panel->ExecuteShortcut(c.command);
    EXPECT_EQ(Active()->GetSettings()->Freq - start, c.delta) << c.command;
    // Commands come in up and down pairs that share a button: 17 and 18 both give (c.command - 15)
    // / 2 = 1.
    EXPECT_TRUE(panel->StepButtons[(c.command - 15) / 2]->IsDown()) << c.command;
  }
}

TEST_F(PanelShortcutsTest, PresetsWrapAtBothEndsAndSelectingAMissingChannelDoesNothing) {
  Open(2);
  TK418ModeSettings* mode = Active()->GetModeSettings(-1);
  // The presets rise from 1000 in steps of 500. The expected last value of 8000 is 1000 + 500 *
  // 14, so the cases below count on 15 presets.
  for (int i = 0; i < TK418Panel::kPresetCount; ++i) mode->BWbtns[i] = 1000 + 500 * i;
  struct Case {
    int command;
    int64_t from, to;
  } cases[] = {
      {11, 2200, 2500}, {11, 9000, 1000} /* above every preset: the first */,
      {12, 2200, 2000}, {12, 500, 8000} /* below every preset: the last */,
  };
  for (const Case& c : cases) {
    panel->IFBandwidthEdit->SetValue(c.from);
    panel->ExecuteShortcut(c.command);
    EXPECT_EQ(panel->IFBandwidthEdit->GetValue(), c.to) << c.command << " from " << c.from;
  }
  ASSERT_EQ(panel->GetChannelButton(2), nullptr);
  const int active = data->ActiveChannel;
  // Building the window and stepping the presets may already have logged receiver calls; clearing
  // here leaves only those of the three commands below.
  ClearDoubleCalls();
  for (int nothing : {10, 35, 36}) panel->ExecuteShortcut(nothing);
  EXPECT_EQ(data->ActiveChannel, active);
  EXPECT_TRUE(DoubleCalls().empty());
}

TEST_F(PanelShortcutsTest, DRMModeTwiceCyclesToTheNextReportedService) {
  Open(1);
  panel->ExecuteShortcut(27);
  // The cycling is reached only by a press while this mode is already on, so the first press must
  // have selected it.
  ASSERT_TRUE(panel->ModeButtons[ModeIndex(18)]->IsDown());
  TK418virtDemod* demod = Active();
  // A reference into the channel's own results: writing to it stands in for a report from the
  // receiver.
  HalvexDRMStatus& status = demod->GetResults()->DRMStatus;
  demod->GetModeSettings(-1)->DRMchannel = 0;
  status.Valid = 0;
  panel->ExecuteShortcut(27);
  EXPECT_EQ(demod->GetModeSettings(-1)->DRMchannel, 0) << "no service reported: it stays";
  status.Valid = 1;
  status.Services[0].Flags = 1;
  status.Services[2].Flags = 4;
  // Services 0 and 2 have non-zero flags and service 1 has none, so from 0 the cycle skips to 2,
  // wraps to 0 and reaches 2 again.
  for (int service : {2, 0, 2}) {
    panel->ExecuteShortcut(27);
    EXPECT_EQ(demod->GetModeSettings(-1)->DRMchannel, service);
  }
  status = HalvexDRMStatus{};
}
