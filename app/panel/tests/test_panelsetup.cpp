// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// SetupUI on the scripted receiver: nothing without a channel, the DRM and
// UDM pages, the DAC word with and without the audio mix, a notch width
// beyond the construction range, and no device or network call from the
// handlers the setters fire; and a bandwidth change after which the
// library has moved the demodulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mylogo.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// Runs the panel's set-up inside a live main window and checks two results: what the controls show
// and which device calls were recorded. Tests write straight into a channel's settings, so the
// set-up has to carry the values to the controls. It runs only when its posted message is
// dispatched, so a test must pump messages between changing a setting and reading a control.
// RunSetup does this and returns the calls from that run; Without then strips the ones a test does
// not care about.
class PanelSetupTest : public TK418WindowFixture {
protected:
  // No window is made here, so a test can still change the scripted receiver, as
  // StartWithoutChannels does, before calling Open.
  void SetUp() override {
    LoadTextTable();
    Prepare("hxpsetup", false);
  }
  // The pump at the end dispatches what start-up posted, so a later RunSetup does not count those
  // calls as its own.
  void Open() {
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    Pump();
  }
  // The window may already be null after a test that deletes it itself; Pump then does nothing and
  // the delete is harmless. The window goes before the base fixture is torn down.
  void TearDown() override {
    Pump();
    delete window;
    TK418WindowFixture::TearDown();
  }
  // Dispatches the thread's waiting messages and returns when none is left, without blocking.
  void Pump() {
    MSG msg;
    while (window && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // One set-up run as the loop would give it, and the device calls it made.
  std::vector<std::string> RunSetup() {
    // Calls recorded earlier, for example by a page change just before, are dropped here.
    ClearDoubleCalls();
    panel->PostSetupUI();
    Pump();
    return DoubleCalls();
  }
  // Matches by prefix, so "SetDAC" also drops "SetDAC 48". The order of the kept calls is
  // unchanged.
  static std::vector<std::string> Without(const std::vector<std::string>& calls, std::initializer_list<const char*> names) {
    std::vector<std::string> kept;
    for (const std::string& c : calls) {
      bool drop = false;
      for (const char* n : names) drop = drop || c.rfind(n, 0) == 0;
      if (!drop) kept.push_back(c);
    }
    return kept;
  }

  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
};

}  // namespace

TEST_F(PanelSetupTest, WithoutAChannelNothingChangesAndTheNextRequestPostsAgain) {
  StartWithoutChannels();
  Open();
  // A marker value: it survives only if the set-up leaves the control alone.
  panel->FrequencyEdit->SetValue(1234567);
  EXPECT_TRUE(RunSetup().empty());
  EXPECT_EQ(panel->FrequencyEdit->GetValue(), 1234567);
  // The pending state must clear even when the set-up had nothing to do, or the next request could
  // not be seen to post.
  EXPECT_TRUE(panel->IsUIIdle());
  panel->PostSetupUI();
  EXPECT_FALSE(panel->IsUIIdle()) << "posted again";
}

TEST_F(PanelSetupTest, TheActiveChannelsValuesAreShownWithoutWritingThemBack) {
  Open();
  ASSERT_EQ(data->RXCount, 3u);
  TK418virtDemod* channel = panel->GetDemod(0);
  TK418DemodSettings* s = channel->GetSettings();
  s->NotchBW = 2500;
  s->SquelchValid = 1;
  // Flag 2 selects the noise squelch, so its button and edit are active and the level pair is not;
  // flag 1 selects the level.
  s->SquelchFlags = 2;
  s->NSquelch = 33;
  panel->SettingsTabs->SetActiveTab(3, 0);
  std::vector<std::string> calls = RunSetup();
  EXPECT_EQ(panel->NotchWidthEdit[0]->GetValue(), 2500) << "the range 10 to 3000 holds before the value";
  EXPECT_EQ(panel->FrequencyEdit->GetValue(), LoadShared(s->Freq));
  EXPECT_TRUE(panel->ModeButtons[s->ModeIndex]->IsDown());
  // Only the set-up's own steps reach the device: the volumes re-applied,
  // the streaming decision and the DAC word.
  EXPECT_TRUE(Without(calls, {"SetVolume", "StartDDC2", "StopDDC2", "GetDAC", "SetDAC", "StartAudio", "StopAudio"}).empty())
      << calls.size() << " calls, first " << (calls.empty() ? "" : calls[0]);
  panel->SettingsTabs->SetActiveTab(4, 0);
  calls = RunSetup();
  EXPECT_TRUE(panel->SquelchEnableButton->IsDown());
  EXPECT_TRUE(panel->SquelchNoiseButton->IsDown());
  EXPECT_FALSE(panel->SquelchLevelButton->IsDown());
  EXPECT_EQ(panel->SquelchNoiseEdit->GetValue(), 33);
  EXPECT_TRUE(panel->SquelchNoiseEdit->IsEnabled());
  EXPECT_FALSE(panel->SquelchLevelEdit->IsEnabled());
  EXPECT_TRUE(Without(calls, {"SetVolume", "StartDDC2", "StopDDC2", "GetDAC", "SetDAC", "StartAudio", "StopAudio"}).empty());
}

TEST_F(PanelSetupTest, DRMAndUDMShowTheirOwnControls) {
  Open();
  TK418virtDemod* channel = panel->GetDemod(0);
  TK418DemodSettings* s = channel->GetSettings();
  // DRM: the mode table's ninth entry, code 18.
  s->ModeIndex = 8;
  // Index -1 means the mode held in ModeIndex, so ModeIndex has to be set first.
  TK418ModeSettings* drm = channel->GetModeSettings(-1);
  drm->DemodIndex = 18;
  drm->DRMchannel = 2;
  panel->SettingsTabs->SetActiveTab(1, 0);
  RunSetup();
  // Equal limits pin the DRM bandwidth at 10000.
  EXPECT_EQ(panel->IFBandwidthEdit->GetMin(), 10000);
  EXPECT_EQ(panel->IFBandwidthEdit->GetMax(), 10000);
  EXPECT_FALSE(panel->FilterButton->IsVisible());
  EXPECT_FALSE(panel->AudioLowEdit->IsVisible());
  EXPECT_TRUE(panel->DRMTextLabel->IsVisible());
  EXPECT_TRUE(panel->DRMStatusLabel->IsVisible());
  for (int n = 0; n < 4; ++n) {
    EXPECT_TRUE(panel->DRMChannelButtons[n]->IsVisible()) << n;
    EXPECT_FALSE(panel->DRMChannelButtons[n]->IsEnabled()) << n;
    EXPECT_EQ(panel->DRMChannelButtons[n]->IsDown() != 0, n == 2) << n;
  }
  panel->SettingsTabs->SetActiveTab(0, 0);
  RunSetup();
  EXPECT_FALSE(panel->PresetButtons[0]->IsVisible());
  EXPECT_FALSE(panel->PresetsLabel->IsVisible());

  // UDM (the eleventh entry) on the USB demodulator: the list shows USB.
  s->ModeIndex = 10;
  channel->GetModeSettings(-1)->DemodIndex = channel->GetModeSettings(3)->DemodIndex;
  RunSetup();
  EXPECT_TRUE(panel->UDMModeList->IsVisible());
  // The list has its own numbering: USB is mode entry 3 but list item 2.
  EXPECT_EQ(panel->UDMModeList->GetItemIndex(), 2);
  EXPECT_TRUE(panel->PresetButtons[0]->IsVisible());
}

TEST_F(PanelSetupTest, TheDACWordFollowsTheMixAndTheActiveChannel) {
  Open();
  ASSERT_EQ(data->RXCount, 3u);
  // All three channels start audible and unmixed, so only the active channel decides the first
  // word.
  for (unsigned p = 0; p < 3; ++p) {
    TK418virtDemod* ch = panel->GetDemod(static_cast<int>(p));
    ch->GetModeSettings(-1)->Mute = 0;
    ch->GetResults()->SquelchClosed = 0;
    ch->GetSettings()->AudioMix = 0;
  }
  // Mix off, the third channel active: its two bits.
  panel->SetActiveChannel(2);
  std::vector<std::string> calls = RunSetup();
  EXPECT_EQ(Without(calls, {"SetVolume", "StartDDC2", "StopDDC2", "StartAudio", "StopAudio"}),
            (std::vector<std::string>{"GetDAC", "SetDAC 48"}));
  // Reading the word again is allowed, so GetDAC is filtered out too; a repeated SetDAC would fail
  // here.
  EXPECT_TRUE(Without(RunSetup(), {"SetVolume", "StartDDC2", "StopDDC2", "StartAudio", "StopAudio", "GetDAC"}).empty())
      << "the same word is not written again";
  // Mix on (the active channel's bit 0): channels 0 and 1 mixed, 1 muted,
  // 2 not mixed: only channel 0's left and right.
  panel->GetDemod(0)->GetSettings()->AudioMix = 1 | 2 | 4;
  // Channel p owns bits 2p and 2p+1. Without its mute, channel 1 would add 12 and the word would
  // be 15 instead of 3.
  panel->GetDemod(1)->GetSettings()->AudioMix = 1 | 2 | 4;
  panel->GetDemod(1)->GetModeSettings(-1)->Mute = 1;
  panel->SetActiveChannel(0);
  calls = RunSetup();
  EXPECT_EQ(data->AudioMixSwitch, 1);
  EXPECT_EQ(Without(calls, {"SetVolume", "StartDDC2", "StopDDC2", "StartAudio", "StopAudio"}),
            (std::vector<std::string>{"GetDAC", "SetDAC 3"}));
}

TEST_F(PanelSetupTest, ViewSwitchesTurnThePagesAndANewSettingsPageIsFilled) {
  Open();
  panel->ShowWaterfallButton->PerformClick();
  EXPECT_EQ(panel->DDCViews->GetActiveTab(), 1);
  panel->ShowSpectrumButton->PerformClick();
  EXPECT_EQ(panel->DDCViews->GetActiveTab(), 0);
  panel->ShowAudioButton->PerformClick();
  EXPECT_EQ(panel->DemodViews->GetActiveTab(), 1);
  panel->ShowIFButton->PerformClick();
  EXPECT_EQ(panel->DemodViews->GetActiveTab(), 0);

  TK418DemodSettings* s = panel->GetDemod(0)->GetSettings();
  s->SquelchValid = 1;
  s->SquelchFlags = 1;
  s->LSquelch = -87;
  panel->SettingsTabs->SetActiveTab(4, 0);
  // Must be checked before Pump, which runs the pending set-up. No PostSetupUI is called here: the
  // page change alone has to request it.
  EXPECT_FALSE(panel->IsUIIdle()) << "the page change asked for a set-up";
  Pump();
  EXPECT_EQ(panel->SquelchLevelEdit->GetValue(), -87);
  EXPECT_TRUE(panel->SquelchLevelButton->IsDown());
}

// A channel streams while its stored frequency equals the band's centre plus its relative
// frequency. In the first case the move takes the offset from 1000 to 1300 and the stored
// frequency follows to centre + 1300. In the second it was already off at centre + 7777, and must
// stay there.
TEST_F(PanelSetupTest, ABandwidthThatTakesTheChannelOffItsFrequencyRetunesItOnce) {
  struct Case {
    const char* name;
    bool streamingBefore;
    bool retuned;
  } const cases[] = {
      {"streaming before", true, true},
      {"already off its frequency", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    TK418virtDemod* channel = panel->GetDemod(-1);
    ASSERT_NE(channel, nullptr);
    const int64_t ddc = static_cast<int64_t>(data->DDCFrequency);
    channel->SetFreq(ddc + 1000, 1000, false);
    // Only the stored frequency changes; the offset stays 1000, so the two disagree and
    // UpdateStreaming returns false.
    if (!c.streamingBefore) StoreShared(channel->GetSettings()->Freq, ddc + 7777);
    const int64_t before = LoadShared(channel->GetSettings()->Freq);
    ASSERT_EQ(channel->UpdateStreaming(ddc, true), c.streamingBefore);
    // The library moves the demodulator 300 Hz with the new filter.
    TDoubleChannel* state = DoubleChannel(device, static_cast<uint32_t>(channel->GetChannelIndex()));
    ASSERT_NE(state, nullptr);
    state->demodFrequency = channel->GetSettings()->IFShift2 + 300;
    // The edit's handler runs within this call and picks up the moved demodulator, so the checks
    // below need no pump.
    panel->IFBandwidthEdit->SetValue(panel->IFBandwidthEdit->GetValue() + 200);
    const int32_t relative = channel->GetRelativeFrequency();
    EXPECT_EQ(relative, 1300);
    EXPECT_EQ(LoadShared(channel->GetSettings()->Freq), c.retuned ? ddc + relative : before);
    EXPECT_EQ(channel->UpdateStreaming(ddc, true), c.retuned) << "back on its frequency, it streams on";
    Pump();
    delete window;
    // Keeps TearDown from deleting the window a second time.
    window = nullptr;
  }
}
