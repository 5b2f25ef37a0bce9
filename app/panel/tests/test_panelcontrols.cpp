// HALVEX_GUI_TEST: the receiver panel stands in a real main window.
// The change handler of the panel's value controls and its click handlers
// on a real channel over the simulated receiver: what reaches the channel
// and the receiver from each control, the guard while SetupUI fills them,
// and the buttons that keep their state against a click.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../channels/tests/channelfixture.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mydigitwheel.h"
#include "mytabcontrol.h"
#include "noticelog.h"
#include "panelUnit.h"
#include "panelfixture.h"
#include "shared64.h"

namespace {

struct TNotice {
  uint32_t code;
  int32_t a;
};

class PanelControlsTest : public TPanelSimFixture {
protected:
  void SetUp() override {
    TPanelSimFixture::SetUp();
    window->OnPluginNotify.Bind(&PanelControlsTest::Notice, this);
  }
  void Notice(uint32_t code, int32_t a, int32_t, void*) { notices.Add({code, a}); }
  std::vector<int32_t> Notices(uint32_t code) const {
    std::vector<int32_t> found;
    for (const TNotice& n : notices.Of(code)) found.push_back(n.a);
    return found;
  }
  // A button as the user's click leaves it.
  void Click(Tmy_Btn2* button, bool down) {
    button->SetDown(down ? 1 : 0, 0);
    button->PerformClick();
  }
  TNoticeLog<TNotice> notices;
};

TEST_F(PanelControlsTest, TheFrequencyEditTunesOnlyForAnEntryOrWhenForced) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  panel->TakeFrequencyInfo();
  panel->FrequencyEdit->SetValue(7101000);
  EXPECT_EQ(LoadShared(channel->GetSettings()->Freq), 7100000) << "a value set by code does not tune";
  EXPECT_EQ(panel->TakeFrequencyInfo(), 1) << "but the name label is refreshed";
  panel->RaiseForcedEdit();
  panel->FrequencyEdit->SetValue(7102000);
  panel->LowerForcedEdit();
  EXPECT_EQ(LoadShared(channel->GetSettings()->Freq), 7102000);
}

TEST_F(PanelControlsTest, TheFrequencyEditsWheelCoversTheEditWithinTheChannelsRange) {
  TK418virtDemod* channel = Place(7100000, 3, 2400);  // USB: an uneven range
  Tmy_FrequencyEdit* edit = panel->FrequencyEdit;
  // Shift held over the edit opens its digit wheel.
  // The mouse over the edit, in the window that holds it.
  POINT at = {20, 10};
  HWND host = nullptr;
  for (TmyControl* c = edit; c && !host; c = c->GetParent()) {
    if (c->GetHandle()) {
      host = c->GetHandle();
    } else {
      at.x += c->GetLeft();
      at.y += c->GetTop();
    }
  }
  ASSERT_NE(host, nullptr);
  input->PressKey(VK_SHIFT);
  SendMessageA(host, WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(at.x, at.y));
  input->ReleaseKey(VK_SHIFT);
  TmyFloatingSelection2* wheel = edit->GetDigitWheel();
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->GetMin(), static_cast<int64_t>(panel->GetMinFrequency(static_cast<unsigned>(-1))) +
                                 channel->GetMinRelativeFrequency());
  EXPECT_EQ(wheel->GetMax(), static_cast<int64_t>(panel->GetMaxFrequency(static_cast<unsigned>(-1))) +
                                 channel->GetMaxRelativeFrequency());
  EXPECT_EQ(wheel->GetBorderSize(), 3);
  RECT r = {};
  GetWindowRect(wheel->GetHandle(), &r);
  POINT origin = {0, 0};
  panel->TuningArea->GetScreenPosition(&origin, true);
  const int middle = (edit->GetTop() + edit->GetBottom()) / 2;
  EXPECT_EQ(r.left, origin.x + edit->GetLeft() - 2);
  EXPECT_EQ(r.right - r.left, edit->GetBoundsWidth() + 4);
  EXPECT_EQ(r.bottom - r.top, 2 * middle);
  EXPECT_EQ(r.top, origin.y + 2) << "centred on the edit's middle row";
  EXPECT_LE(r.top, origin.y + edit->GetTop());
  EXPECT_GE(r.bottom, origin.y + edit->GetBottom()) << "it covers the edit";
  wheel->DoEnd();
  Pump();
}

TEST_F(PanelControlsTest, EditsReachTheChannelAndTheReceiver) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  TK418ModeSettings* mode = channel->GetModeSettings(-1);
  struct {
    int64_t low, high;        // typed into the low edit, then shown by both
    int64_t wantLow, wantHigh;
  } const cuts[] = {{3000, 2500, 3000, 3001}, {2500, 2500, 2500, 2500}, {400, 2800, 400, 2800}};
  for (const auto& c : cuts) {
    panel->AudioHighEdit->SetValue(c.high);
    panel->AudioLowEdit->SetValue(c.low);
    EXPECT_EQ(panel->AudioLowEdit->GetValue(), c.wantLow) << c.low << "/" << c.high;
    EXPECT_EQ(panel->AudioHighEdit->GetValue(), c.wantHigh);
    // The channel keeps its own rule for equal cut-offs.
    if (c.wantLow < c.wantHigh) {
      EXPECT_EQ(mode->AudioLow, c.wantLow);
      EXPECT_EQ(mode->AudioHigh, c.wantHigh);
    }
  }
  // The ADC threshold goes to the receiver in its units and comes back.
  panel->ADCThresholdEdit->SetValue(50);
  uint16_t threshold = 0;
  ASSERT_TRUE(device->GetADCNoiseBlankerThreshold(&threshold));
  EXPECT_EQ(threshold, 16350);
  EXPECT_EQ(data->NB_ADC_Threshold, 50u);
  // Averaging: tenths of a second times the spectra a second.
  struct {
    int64_t tenths;
    unsigned refresh, count;
  } const averages[] = {{15, 20, 30}, {0, 20, 0}, {7, 10, 7}};
  for (const auto& c : averages) {
    data->DDC1Refresh = c.refresh;
    panel->DDCAverageEdit->Tmy_IntEdit::SetValue(c.tenths == 0 ? 1 : 0);
    panel->DDCAverageEdit->Tmy_IntEdit::SetValue(c.tenths);
    EXPECT_EQ(panel->GetDDCSpectrumBuffer()->GetAverageCount(), c.count) << c.tenths;
  }
  panel->VolumeEdit->SetValue(12);
  EXPECT_EQ(mode->Volume, 12);
  EXPECT_EQ(Notices(0x0E00).back(), 12);
  panel->NotchWidthEdit[0]->SetValue(700);
  EXPECT_EQ(channel->GetSettings()->NotchBW, 700);
}

TEST_F(PanelControlsTest, UDMTakesTheChosenModesDemodulatorAndPresets) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  TK418ModeSettings* udm = channel->GetModeSettings(10);
  TK418ModeSettings* usb = channel->GetModeSettings(3);
  ASSERT_TRUE(udm && usb);
  const TK418ModeSettings before = *udm;
  panel->UDMModeList->SetItemIndex(2);  // USB, while the channel runs AM
  EXPECT_EQ(std::memcmp(udm, &before, sizeof before), 0);
  channel->SetMode(10);
  panel->UDMModeList->SetItemIndex(-1);
  panel->UDMModeList->SetItemIndex(2);
  EXPECT_EQ(udm->DemodIndex, usb->DemodIndex);
  for (int k = 0; k < TK418Panel::kPresetCount; ++k) EXPECT_EQ(udm->BWbtns[k], usb->BWbtns[k]) << k;
}

TEST_F(PanelControlsTest, SquelchButtonsBuildTheOverride) {
  Place(7100000, 0, 2400);
  struct {
    bool enable, level, noise, voice;
    unsigned flags;
  } const cases[] = {
      {true, false, true, false, 2}, {true, true, false, true, 0x101}, {true, false, false, false, 0}, {false, true, true, true, 0},
  };
  panel->SquelchNoiseEdit->SetValue(40);
  for (const auto& c : cases) {
    panel->SquelchLevelButton->SetDown(c.level ? 1 : 0, 0);
    panel->SquelchNoiseButton->SetDown(c.noise ? 1 : 0, 0);
    panel->SquelchVoiceButton->SetDown(c.voice ? 1 : 0, 0);
    Click(panel->SquelchEnableButton, c.enable);
    TK418SquelchRecord record = {};
    EXPECT_EQ(panel->GetSquelchOverride(&record), c.flags) << c.level << c.noise << c.voice;
    if (c.flags == 2) {
      EXPECT_EQ(record.Noise, 40);
    }
  }
}

TEST_F(PanelControlsTest, AShownValueNeverWritesBackButTheTwoNoticesPass) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  channel->GetModeSettings(-1)->Volume = 9;
  notices.Clear();
  panel->SettingsTabs->SetActiveTab(1, 0);
  panel->PostSetupUI();
  Pump();
  EXPECT_EQ(Notices(0x0E00), std::vector<int32_t>{9});
  EXPECT_TRUE(Notices(0x0800).empty()) << "no tuning while the controls are filled";
}

// ---- Buttons ------------------------------------------------------------------

TEST_F(PanelControlsTest, ButtonsThatMustStayDownStayDown) {
  TK418virtDemod* channel = Place(7100000, 1, 5000);  // AMS
  TK418DemodSettings* s = channel->GetSettings();
  // The last sideband cannot be let go.
  Click(panel->UpperSidebandButton, true);
  Click(panel->LowerSidebandButton, true);
  EXPECT_EQ(s->SideBands, 3);
  Click(panel->LowerSidebandButton, false);
  EXPECT_EQ(s->SideBands, 2);
  Click(panel->UpperSidebandButton, false);
  EXPECT_TRUE(panel->UpperSidebandButton->IsDown());
  EXPECT_EQ(s->SideBands, 2);
  // Pause and resume cannot be released by a click.
  Click(panel->PauseButton, true);
  EXPECT_EQ(s->PauseRecording, 1);
  EXPECT_EQ(s->PausePlaying, 0);
  Click(panel->PauseButton, false);
  EXPECT_TRUE(panel->PauseButton->IsDown());
  Click(panel->ResumeButton, true);
  EXPECT_EQ(s->PausePlaying, 1);
  Click(panel->ResumeButton, false);
  EXPECT_TRUE(panel->ResumeButton->IsDown());
  Click(panel->SkipButton, false);
  EXPECT_EQ(s->PausePlaying, 0);
  EXPECT_EQ(s->PauseRecording, 0);
  // A preset stays pressed and sets the bandwidth.
  Tmy_Btn2* preset = panel->PresetButtons[2];
  preset->Tag = 3100;
  Click(preset, false);
  EXPECT_TRUE(preset->IsDown());
  EXPECT_EQ(channel->GetModeSettings(-1)->Bandwidth, 3100);
  EXPECT_EQ(panel->IFBandwidthEdit->GetValue(), 3100);
}

TEST_F(PanelControlsTest, MixOffKeepsTheSideBitsAndEveryChannelReconsidersItsStream) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  TK418DemodSettings* s = channel->GetSettings();
  Click(panel->MixButton, true);
  Click(panel->LeftButton, true);
  EXPECT_EQ(s->AudioMix, 3u);
  EXPECT_EQ(data->AudioMixSwitch, 1);
  EXPECT_TRUE(panel->LeftButton->IsEnabled());
  Click(panel->MixButton, false);
  EXPECT_FALSE(panel->LeftButton->IsEnabled());
  EXPECT_FALSE(panel->RightButton->IsEnabled());
  EXPECT_EQ(s->AudioMix, 2u) << "left kept";
  EXPECT_EQ(data->AudioMixSwitch, 0);
}

TEST_F(PanelControlsTest, ModeButtonsAndTogglesActOnTheChannel) {
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  TK418DemodSettings* s = channel->GetSettings();
  notices.Clear();
  Click(panel->ModeButtons[3], true);
  EXPECT_EQ(s->ModeIndex, 3);
  Click(panel->IFLockButton, true);
  EXPECT_TRUE(panel->AudioLockButton->IsDown());
  EXPECT_EQ(s->Locked, 1);
  Click(panel->AudioLockButton, false);
  EXPECT_FALSE(panel->IFLockButton->IsDown());
  EXPECT_EQ(s->Locked, 0);
  Click(panel->MuteButton, true);
  EXPECT_EQ(channel->GetModeSettings(-1)->Mute, 1);
  EXPECT_EQ(Notices(0x0E01), std::vector<int32_t>{1});
  Click(panel->FilterButton, false);
  EXPECT_EQ(channel->GetModeSettings(-1)->EnableAudioFilter, 0);
  EXPECT_FALSE(panel->AudioLowEdit->IsEnabled());
  Click(panel->NotchEnableButton[1], true);
  EXPECT_EQ(s->Notch2, 1);
  panel->FrequencyEdit->SetValue(7101000);
  Click(panel->NotchCenterButton[1], false);
  EXPECT_EQ(panel->NotchFrequencyEdit[1]->GetValue(), 7101000);
  EXPECT_EQ(s->NotchFreq2, 7101000 - Ddc() - s->IFShift);
}

// The IF feed chosen with the panel's buttons writes to the virtual sound
// card: the audio feed's switching off that follows leaves it its resampler.
TEST_F(PanelControlsTest, TheIFFedVirtualSoundCardChosenOnThePanelWrites) {
  SetAudioSinkFactory(&TFakeSink::Make);
  // The resamplers come from the DSP library, which stays loaded (the
  // channel may hold its objects until the window goes).
  HMODULE dsp = LoadLibraryA("ruzodu.dll");
  ASSERT_NE(dsp, nullptr);
  gRuzOduCreateInstance =
      reinterpret_cast<PRUZODU_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(dsp, "CreateInstance")));
  ASSERT_NE(gRuzOduCreateInstance, nullptr);
  TK418virtDemod* channel = Place(7100000, 0, 2400);
  panel->SettingsTabs->SetActiveTab(1, 0);  // the page of the VSC buttons
  SetUpScopes();
  ASSERT_TRUE(panel->VSCButton->IsEnabled());
  Click(panel->VSCButton, true);
  ASSERT_TRUE(channel->IsVSCOn(true)) << "the audio feed first";
  Click(panel->VSCIFButton, true);
  EXPECT_FALSE(channel->IsVSCOn(true));
  ASSERT_TRUE(channel->IsVSCOn(false));
  TFakeSink* iq = nullptr;
  {
    std::lock_guard<std::mutex> hold(TFakeSink::Lock());
    for (TFakeSink* sink : TFakeSink::Live())
      if (sink->channels == 2) iq = sink;
  }
  ASSERT_NE(iq, nullptr);
  std::vector<float> pairs(2 * 4096, 0.25f);
  channel->ProcessDDC2Preprocessed(pairs.data(), 4096);
  EXPECT_FALSE(iq->Samples().empty());
  channel->UseVSC(false, false);
  SetAudioSinkFactory(nullptr);
}

}  // namespace
