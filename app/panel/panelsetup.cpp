// SetupUI: the receiver panel's controls show the active channel (its mode,
// frequency, bandwidth limits and the open settings page), and the audio-mix
// flag and the receiver's DAC routing word follow the channels. Handlers see
// UpdatingControls raised while it runs, so showing a value never writes it
// back.
#include <cmath>
#include <cstdio>

#include "demodUnit.h"
#include "k418windowdata.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "mydateedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mylogo.h"
#include "myregistry.h"
#include "myscrollbar.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "panelrecorders.h"

namespace {

// hz / 1000 with up to `decimals` decimals, trailing zeros and a trailing
// point removed: 5000 gives "5", 6250 gives "6.25".
TmyString KiloText(int64_t hz, int decimals) {
  // The result is at most 31 characters plus the terminator, because snprintf cuts the text at the
  // size it is given. Rounding happens here, so 12346 with two decimals starts as "12.35".
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(hz) / 1000.0);
  char* end = text;
  while (*end) ++end;
  // Stripping is limited to texts that have a decimal part: with decimals at 0, 100000 prints as
  // "100", and removing its zeros would turn it into "1".
  if (decimals > 0) {
    while (end > text && end[-1] == '0') *--end = 0;
    // The point can only be last once the zeros after it are gone, so this follows the loop:
    // "5.00" becomes "5." and then "5".
    if (end > text && end[-1] == '.') *--end = 0;
  }
  return text;
}

// A null control is skipped, and the setter runs only on a real change, so repeated SetupUI runs
// leave controls already in the right state alone.
void Visible(TmyControl* control, bool visible) {
  if (control && control->IsVisible() != visible) control->SetVisible(visible);
}
void Usable(TmyControl* control, bool enabled) {
  if (control && control->IsEnabled() != enabled) control->SetEnabled(enabled);
}
// IsDown is reduced to a bool before comparing, so any nonzero state counts as down. The 0 passed
// to SetDown changes the state without a click event.
void Pressed(Tmy_Btn2* button, bool down) {
  if (button && (button->IsDown() != 0) != down) button->SetDown(down ? 1 : 0, 0);
}

}  // namespace

// Builds the routing word in one of two ways. With AudioMixSwitch set, each channel contributes
// its own two bits; otherwise only the active channel gets a pair, with both bits on. A silent
// channel contributes zeros either way. The flag must be current before the call, which is why
// SetupUI updates it first.
uint32_t TK418Panel::DACWord() {
  const int active = State->ActiveChannel;
  auto silent = [](TK418virtDemod* ch) {
    // Silence has three independent causes: mute in the mode settings, a closed squelch, or a
    // pause that is recording without playing back. Missing mode settings count as not muted.
    TK418DemodSettings* s = ch->GetSettings();
    TK418ModeSettings* m = ch->GetModeSettings(-1);
    const bool paused = s->PauseRecording && !s->PausePlaying;
    return (m && m->Mute) || ch->GetResults()->SquelchClosed || paused;
  };
  uint32_t word = 0;
  if (State->AudioMixSwitch) {
    // Counting down leaves channel 0 in the lowest two bits. The index is signed so that the loop
    // can end at -1, and a count of zero gives a word of 0.
    for (int c = static_cast<int>(State->RXCount) - 1; c >= 0; --c) {
      // The shift comes before the test, so a silent or unmixed channel still takes up its two
      // bits and the channels above it keep their places.
      word <<= 2;
      TK418virtDemod* ch = Channels[c];
      const uint32_t mix = ch->GetSettings()->AudioMix;
      // Bit 0 of AudioMix admits the channel and bits 1 and 2 are its routing pair. With channel 0
      // at 7 and channel 1 at 3, the word is (1 << 2) | 3 = 7.
      if ((mix & 1) && !silent(ch)) word |= mix >> 1 & 3;
    }
    return word;
  }
  // This check also protects the Channels index in the return below; the sign is tested before the
  // cast, since a negative number would turn into a huge unsigned one.
  if (active < 0 || static_cast<unsigned>(active) >= State->RXCount) return 0;
  // Two bits a channel; the device keeps the low six.
  word = active < 16 ? 3u << (2 * active) : 0;
  // Channel 2 gives 3 << 4 = 0x30. From channel 16 on the word is already 0, because shifting a
  // 32-bit value by 32 or more is undefined.
  return silent(Channels[active]) ? 0 : word;
}

// Runs in a fixed order: common controls first, then the mix flag and DAC word, then the page that
// is open, and last the follow-up calls with the guard lowered. The order matters in several
// places, because later steps read back button states or shared fields set by earlier ones.
void TK418Panel::SetupUI() {
  TmyProfilerScope profile(__LINE__, "panelUnit", "TK418Panel::SetupUI");
  TK418virtDemod* channel = GetDemod(-1);
  if (!channel) {
    // Both exits set UIIdle. This one leaves before UpdatingControls is raised, so it has nothing
    // to lower.
    UIIdle = true;
    return;
  }
  // A return added between here and the line that lowers the flag would leave handlers treating
  // the user's own changes as updates from this function.
  UpdatingControls = true;
  TK418DemodSettings* s = channel->GetSettings();
  TK418ModeSettings* mode = channel->GetModeSettings(-1);

  FrequencyEdit->Invalidate();
  ApplyVolumeToChannels();
  // The edit shows the tuned frequency under the guard, which keeps its
  // change handler from marking the name for the slow tick: a channel tuned
  // by the knob, the steps, a memory or another program is marked here.
  if (FrequencyEdit->GetValue() != static_cast<int64_t>(LoadShared(s->Freq))) FrequencyInfoPending.exchange(1);
  // Must stay after the comparison above: once the edit holds the new frequency, the difference
  // that marks the name is gone.
  FrequencyEdit->SetValue(LoadShared(s->Freq));
  const int modeIndex = s->ModeIndex;
  // An index outside the table gives -1, which matches neither of the codes tested for the DRM and
  // UDM controls, so both sets are hidden.
  const int code = modeIndex >= 0 && modeIndex < kPanelModeCount ? kPanelModeCodes[modeIndex] : -1;
  if (modeIndex >= 0 && modeIndex < kPanelModeCount) Pressed(ModeButtons[modeIndex], true);
  Pressed(IFLockButton, s->Locked != 0);
  Pressed(AudioLockButton, s->Locked != 0);
  panelrec::Attach(AudioRecorderPanel, channel->GetRecorder());

  // Without mode settings this is -1, which equals none of the demodulator numbers tested below,
  // so controls tied to one of them are disabled or hidden.
  const int demod = mode ? mode->DemodIndex : -1;
  int64_t lowest = 1, highest = State->DDC2Type < static_cast<unsigned>(State->DDCBandwidths.GetCount())
                                    ? State->DDCBandwidths.GetValue(State->DDC2Type)
                                    : 0;
  // Equal limits pin both bandwidth edits to the single value 10000.
  if (demod == 18) lowest = highest = 10000;
  for (Tmy_IntEdit* edit : {static_cast<Tmy_IntEdit*>(IFBandwidthEdit), static_cast<Tmy_IntEdit*>(AudioBandwidthEdit)}) {
    // The limits go in before the value because the edit clamps to its range; under the previous
    // channel's limits a valid bandwidth could be cut.
    edit->SetMin(lowest);
    edit->SetMax(highest);
    if (mode) edit->SetValue(mode->Bandwidth);
  }

  const bool drm = code == 18, udm = code == 20;
  Visible(UDMModeLabel, udm);
  Visible(UDMModeList, udm);
  if (udm && mode) {
    // Maps list rows to mode settings indexes, skipping index 1: a match on settings index 4
    // selects row 3. The first match wins, and with no match the list keeps its selection.
    const int entries[5] = {0, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
      TK418ModeSettings* base = channel->GetModeSettings(entries[i]);
      if (base && base->DemodIndex == mode->DemodIndex) {
        UDMModeList->SetItemIndex(i);
        break;
      }
    }
  }

  // Has to precede DACWord below, which chooses between mixing and the single active channel by
  // this flag.
  State->AudioMixSwitch = static_cast<int32_t>(s->AudioMix & 1);
  for (unsigned j = 0; j < State->RXCount; ++j) Channels[j]->UpdateStreaming(static_cast<int64_t>(State->DDCFrequency), true);
  const uint32_t word = DACWord();
  if (IHalvexDevice* device = State->Device) {
    // Starting from the complement guarantees a difference from word, so a failed GetDAC always
    // leads to a write. It is set again on failure in case the call changed it. When the read
    // succeeds, the device is written only if its word differs.
    uint32_t current = ~word;
    if (!device->GetDAC(&current)) current = ~word;
    if (current != word) {
      device->SetDAC(word);
      TraceDebug(this, 0, "DAC=%x", static_cast<unsigned>(word));
    }
  }

  // Notch settings are stored as offsets from this centre but shown as absolute frequencies. With
  // the DDC at 7100000, an IFShift of 5000 and a notch offset of -300, the edit shows 7104700.
  const int64_t ddc2Centre = static_cast<int64_t>(State->DDCFrequency) + s->IFShift;
  // Only the open page is filled; this function leaves the controls of the other pages as they
  // are.
  switch (SettingsTabs->GetActiveTab()) {
    case 0: {
      if (mode) Pressed(AFCButton, mode->AFC != 0);
      Usable(AFCButton, demod == 1 || demod == 8 || demod == 2);
      PBTuningEdit->SetMin(channel->GetMinDemodOffset());
      PBTuningEdit->SetMax(channel->GetMaxDemodOffset());
      PBTuningEdit->SetValue(s->PBShift);
      const uint32_t steps[3] = {State->TuneStep0, State->TuneStep1, State->TuneStep2};
      for (int k = 0; k < 3; ++k) {
        // The tag keeps the exact step in hertz while the caption is rounded: 8333 is tagged 8333
        // but reads "8.33".
        StepButtons[k]->Tag = static_cast<int>(steps[k]);
        StepButtons[k]->SetCaption(KiloText(steps[k], 2));
      }
      const bool sides = demod == 8 || demod == 14 || demod == 13;
      Visible(UpperSidebandButton, sides);
      Visible(LowerSidebandButton, sides);
      Visible(SidebandLabel, sides);
      // Bit 1 stands for the upper sideband and bit 0 for the lower, so 3 presses both. Values
      // outside 1 to 3 leave the buttons as they were.
      if (sides && s->SideBands >= 1 && s->SideBands <= 3) {
        Pressed(UpperSidebandButton, s->SideBands & 2);
        Pressed(LowerSidebandButton, s->SideBands & 1);
      }
      for (int i = 0; i < kPresetCount && mode; ++i) {
        PresetButtons[i]->SetCaption(KiloText(mode->BWbtns[i], 3));
        PresetButtons[i]->Tag = mode->BWbtns[i];
        // Presets are matched by value, so two presets holding the current bandwidth both show as
        // pressed, and a bandwidth typed by hand may press none.
        Pressed(PresetButtons[i], mode->BWbtns[i] == mode->Bandwidth);
        Visible(PresetButtons[i], !drm);
      }
      Visible(PresetsLabel, !drm);
      break;
    }
    case 1: {
      const bool vscAudio = channel->IsVSCOn(true), vscIF = channel->IsVSCOn(false);
      Pressed(VSCButton, vscAudio || vscIF);
      Pressed(VSCAudioButton, vscAudio);
      Pressed(VSCIFButton, vscIF);
      Pressed(MixButton, s->AudioMix & 1);
      // The mix button's state is read back, so it must be set before this. The VSC output buttons
      // below depend on VSCButton in the same way.
      Usable(LeftButton, MixButton->IsDown());
      Usable(RightButton, MixButton->IsDown());
      Pressed(LeftButton, s->AudioMix & 2);
      Pressed(RightButton, s->AudioMix & 4);
      Usable(VSCButton, true);
      // A connected network client has no IF output of its own.
      Usable(VSCIFButton, VSCButton->IsDown() != 0 && !State->ClientLinkConnected);
      Usable(VSCAudioButton, VSCButton->IsDown());
      if (mode) {
        Pressed(MuteButton, mode->Mute != 0);
        VolumeEdit->SetValue(mode->Volume);
        VolumeBar->SetPosition(mode->Volume);
        AudioGainEdit->SetValue(mode->AudioGain);
        Pressed(FilterButton, mode->EnableAudioFilter != 0);
        // The down state is set first, so the click handler runs with the state just shown and
        // with UpdatingControls still raised.
        FilterButton->PerformClick();
        AudioLowEdit->SetValue(mode->AudioLow);
        AudioHighEdit->SetValue(mode->AudioHigh);
        DeEmphasisEdit->SetValue(mode->DeEmph);
        ToneEdit->SetValue(mode->ToneFreq);
      }
      Visible(ToneLabel, demod == 0);
      Visible(ToneEdit, demod == 0);
      // The casts give the braced list one element type, which it needs for the loop. The controls
      // returned by GetButton are listed separately so that they are hidden along with their
      // edits.
      for (TmyControl* c : {static_cast<TmyControl*>(FilterButton), static_cast<TmyControl*>(AudioLowEdit),
                            static_cast<TmyControl*>(AudioHighEdit), static_cast<TmyControl*>(DeEmphasisEdit),
                            static_cast<TmyControl*>(AudioLowEdit->GetButton()),
                            static_cast<TmyControl*>(AudioHighEdit->GetButton()),
                            static_cast<TmyControl*>(DeEmphasisEdit->GetButton()), static_cast<TmyControl*>(AudioLowLabel),
                            static_cast<TmyControl*>(AudioHighLabel), static_cast<TmyControl*>(DeEmphasisLabel)})
        Visible(c, !drm);
      Visible(DRMTextLabel, drm);
      Visible(DRMStatusLabel, drm);
      for (int n = 0; n < 4; ++n) {
        Visible(DRMChannelButtons[n], drm);
        Usable(DRMChannelButtons[n], false);
      }
      // The range check keeps the index within the four buttons.
      if (mode && mode->DRMchannel >= 0 && mode->DRMchannel <= 3) Pressed(DRMChannelButtons[mode->DRMchannel], true);
      break;
    }
    case 3: {
      const int on[2] = {s->Notch, s->Notch2};
      const int32_t offsets[2] = {s->NotchFreq, s->NotchFreq2};
      const int32_t widths[2] = {s->NotchBW, s->NotchBW2};
      const int32_t lows[2] = {channel->GetMinNotchFrequency(), channel->GetMinNotch2Frequency()};
      const int32_t highs[2] = {channel->GetMaxNotchFrequency(), channel->GetMaxNotch2Frequency()};
      for (int r = 0; r < 2; ++r) {
        Pressed(NotchEnableButton[r], on[r] != 0);
        NotchFrequencyEdit[r]->SetMin(lows[r] + ddc2Centre);
        NotchFrequencyEdit[r]->SetMax(highs[r] + ddc2Centre);
        NotchFrequencyEdit[r]->SetValue(offsets[r] + ddc2Centre);
        NotchWidthEdit[r]->SetMin(10);
        NotchWidthEdit[r]->SetMax(3000);
        NotchWidthEdit[r]->SetValue(widths[r]);
        // Read after the button has been set above, so the controls of each notch follow the
        // channel now shown.
        const bool enabled = NotchEnableButton[r]->IsDown();
        for (TmyControl* c : {static_cast<TmyControl*>(NotchWidthEdit[r]), static_cast<TmyControl*>(NotchFrequencyEdit[r]),
                              static_cast<TmyControl*>(NotchWidthLabel[r]), static_cast<TmyControl*>(NotchFrequencyLabel[r]),
                              static_cast<TmyControl*>(NotchCenterButton[r])})
          Usable(c, enabled);
      }
      break;
    }
    case 4: {
      const bool valid = s->SquelchValid != 0;
      Pressed(SquelchEnableButton, valid);
      Pressed(SquelchLevelButton, s->SquelchFlags & 1);
      Pressed(SquelchNoiseButton, s->SquelchFlags & 2);
      Pressed(SquelchVoiceButton, s->SquelchFlags & 0x100);
      for (Tmy_Btn2* b : {SquelchLevelButton, SquelchNoiseButton, SquelchVoiceButton}) Usable(b, valid);
      SquelchLevelEdit->SetValue(s->LSquelch);
      SquelchNoiseEdit->SetValue(s->NSquelch);
      SquelchVoiceEdit->SetValue(s->VSquelch);
      // An edit needs both the main squelch and its own flag: with SquelchFlags at 0x101 and
      // squelch valid, level and voice are usable and noise is not.
      Usable(SquelchLevelEdit, valid && (s->SquelchFlags & 1));
      Usable(SquelchNoiseEdit, valid && (s->SquelchFlags & 2));
      Usable(SquelchVoiceEdit, valid && (s->SquelchFlags & 0x100));
      break;
    }
    case 5: {
      const bool agc = s->IsAGC != 0;
      Pressed(AGCOnButton, agc);
      Pressed(AGCManualButton, !agc);
      AGCManualButton->PerformClick();
      AGCSpeedList->SetItemIndex(s->SAGCindex);
      ManualGainEdit->SetValue(s->ManGain);
      RefLevelEdit->SetValue(s->RefLevel);
      MaxGainEdit->SetValue(s->MaxGain);
      Visible(ManualGainEdit, !agc);
      Usable(ManualGainEdit, !agc);
      Visible(ManualGainEdit->GetButton(), !agc);
      Usable(ManualGainEdit->GetButton(), !agc);
      Visible(AGCGainLabel, agc);
      Usable(ManualGainLabel, true);
      for (TmyControl* c : {static_cast<TmyControl*>(MaxGainLabel), static_cast<TmyControl*>(MaxGainEdit),
                            static_cast<TmyControl*>(RefLevelLabel), static_cast<TmyControl*>(RefLevelEdit),
                            static_cast<TmyControl*>(AGCSpeedLabel), static_cast<TmyControl*>(AGCSpeedList)})
        Usable(c, agc);
      // Attack and decay can be edited only from speed index 3 up; for 0 to 2 their values are
      // shown but disabled.
      const bool user = agc && s->SAGCindex >= 3;
      for (TmyControl* c : {static_cast<TmyControl*>(AGCAttackLabel), static_cast<TmyControl*>(AGCAttackEdit),
                            static_cast<TmyControl*>(AGCDecayLabel), static_cast<TmyControl*>(AGCDecayEdit)})
        Usable(c, user);
      if (s->SAGCindex >= 0 && s->SAGCindex < 6) {
        // The qualified name calls the base class version directly, bypassing any SetValue of the
        // derived edit.
        AGCAttackEdit->Tmy_IntEdit::SetValue(s->AGCattack[s->SAGCindex]);
        AGCDecayEdit->Tmy_IntEdit::SetValue(s->AGCdecay[s->SAGCindex]);
      }
      break;
    }
    case 6: {
      Pressed(DDCNoiseBlankerButton, s->NBenabled != 0);
      SampleExcessEdit->SetValue(s->NBthreshold);
      for (TmyControl* c : {static_cast<TmyControl*>(SampleExcessLabel), static_cast<TmyControl*>(SampleExcessEdit),
                            static_cast<TmyControl*>(CurrentExcessReadout)})
        Usable(c, s->NBenabled != 0);
      const bool adc = State->NB_ADC_Enable != 0;
      Pressed(ADCThresholdButton, adc);
      ADCThresholdEdit->SetValue(State->NB_ADC_Threshold);
      for (TmyControl* c : {static_cast<TmyControl*>(ADCThresholdLabel), static_cast<TmyControl*>(ADCThresholdEdit),
                            static_cast<TmyControl*>(CurrentADCLevelReadout)})
        Usable(c, adc);
      break;
    }
    case 7:
      // The same condition that makes DACWord treat the channel as silent. Once playback starts,
      // Resume is shown pressed in place of Pause.
      Pressed(PauseButton, s->PauseRecording && !s->PausePlaying);
      Pressed(ResumeButton, s->PausePlaying != 0);
      Usable(DelayBar, s->PausePlaying != 0);
      MaxBufferTimeEdit->SetValue(s->MaxPauseLengthSecs);
      break;
    default:
      break;
  }

  // Lowered before the calls below, so whatever they trigger at once runs without the guard.
  UpdatingControls = false;
  ReportChannelStateToHost();
  PostSetupScopes();
  UIIdle = true;
}
