// The receiver panel's keyboard shortcut commands: each presses, releases
// or clicks one of the panel's controls, or moves an edit's value, so that
// the control's own handler does the work with its network and plug-in
// side effects.
#include "demodUnit.h"
#include "k418recorderpanel.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "panelUnit.h"

namespace {

// Down without a click event, then the click.
void Press(Tmy_Btn2* button) {
  if (!button) return;
  button->SetDown(1, 0);
  button->PerformClick();
}

// The click is sent for a release too: the handler runs after the state has changed and finds the
// button up.
void Release(Tmy_Btn2* button) {
  if (!button) return;
  button->SetDown(0, 0);
  button->PerformClick();
}

// The edit clamps to its range and fires its change event.
void Nudge(Tmy_IntEdit* edit, int64_t delta) {
  // The new value starts from what the edit holds, so at a limit a further nudge outward leaves it
  // there.
  if (edit) edit->SetValue(edit->GetValue() + delta);
}

// Unlike Press, this leaves the down state to the click itself. A repeated command does nothing
// while the button is still down.
void ClickWhenEnabledAndUp(Tmy_Btn2* button) {
  if (button && button->IsEnabled() && !button->IsDown()) button->PerformClick();
}

}  // namespace

// Maps a command number to a control. Related commands sit next to each other, so several cases
// derive an index or direction from the number; renumbering one means checking that arithmetic.
// Unknown numbers do nothing.
void TK418Panel::ExecuteShortcut(int command) {
  // Null when no channel is active. The cases that read channel settings test for it, while those
  // that only work a control do not need it.
  TK418virtDemod* demod = State->ActiveChannel >= 0 ? GetDemod(State->ActiveChannel) : nullptr;
  // Finds a mode button by its code instead of its position, so the order of the table can change.
  // A code not in the table gives null, which Press ignores.
  auto modeButton = [this](int code) -> Tmy_Btn2* {
    for (int i = 0; i < kPanelModeCount; ++i)
      if (kPanelModeCodes[i] == code) return ModeButtons[i];
    return nullptr;
  };
  switch (command) {
    case 1:
      (ShowWaterfallButton->IsVisible() ? ShowWaterfallButton : ShowSpectrumButton)->PerformClick();
      break;
    case 2:
      (ShowIFButton->IsVisible() ? ShowIFButton : ShowAudioButton)->PerformClick();
      break;
    case 3:
      // Steps stop at the last row instead of wrapping round; the next command does the same at
      // row 0.
      if (DDCBandwidthList->GetItemIndex() + 1 < static_cast<int>(DDCBandwidthList->GetCount()))
        DDCBandwidthList->SetItemIndex(DDCBandwidthList->GetItemIndex() + 1);
      break;
    case 4:
      if (DDCBandwidthList->GetItemIndex() > 0) DDCBandwidthList->SetItemIndex(DDCBandwidthList->GetItemIndex() - 1);
      break;
    case 5: DDCBandwidthList->SetItemIndex(0); break;
    case 6: DDCBandwidthList->SetItemIndex(7); break;
    case 7: DDCBandwidthList->SetItemIndex(17); break;
    case 8:
    case 9:
    case 10:
      // Commands 8 to 10 select channels 0 to 2; when no button is returned for that channel,
      // nothing happens.
      if (Tmy_Btn2* button = GetChannelButton(static_cast<unsigned>(command - 8))) {
        Press(button);
        PostSetupUI();
      }
      break;
    case 11:
    case 12: {
      if (!demod) break;
      const int32_t* presets = demod->GetModeSettings(-1)->BWbtns;
      const int64_t current = IFBandwidthEdit->GetValue();
      // The starting choice is the wrap-around: going up past the last preset returns to the
      // first, and going down past the first returns to the last.
      int64_t chosen = command == 11 ? presets[0] : presets[kPresetCount - 1];
      if (command == 11) {
        // Takes the first preset above the current bandwidth in stored order, so the presets need
        // to ascend for this to be the nearest one. With 5000, 6000 and 8000 stored and 6000 set,
        // command 11 picks 8000 and command 12 picks 5000.
        for (int i = 0; i < kPresetCount; ++i)
          if (presets[i] > current) {
            chosen = presets[i];
            break;
          }
      } else {
        for (int i = kPresetCount - 1; i >= 0; --i)
          if (presets[i] < current) {
            chosen = presets[i];
            break;
          }
      }
      // Setting the edit instead of the mode settings lets its change handler apply the bandwidth.
      IFBandwidthEdit->SetValue(chosen);
      break;
    }
    case 13: Nudge(IFBandwidthEdit, -10); break;
    case 14: Nudge(IFBandwidthEdit, 10); break;
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20: {
      // The commands come in up and down pairs for each step size. Command 18 gives (18 - 15) / 2
      // = 1 and an odd remainder, so it selects the second step size and tunes down.
      StepButtons[(command - 15) / 2]->SetDown(1, 0);
      Tmy_Btn2* step = (command - 15) % 2 == 0 ? StepUpButton : StepDownButton;
      // Calls the press handler directly, so the step button's own down state is not touched here.
      step->OnPress.Invoke(step);
      break;
    }
    case 21: Press(modeButton(1)); break;
    case 22: Press(modeButton(8)); break;
    case 23: Press(modeButton(4)); break;
    case 24: Press(modeButton(5)); break;
    case 25: Press(modeButton(0)); break;
    case 26: Press(modeButton(2)); break;
    case 27: {
      Tmy_Btn2* drm = modeButton(18);
      if (!drm) break;
      // The first use only selects the mode; the services are stepped through once its button is
      // already down.
      if (!drm->IsDown()) {
        Press(drm);
        break;
      }
      if (!demod) break;
      // The next service the decoder reports present, after the current
      // one and round from 3 to 0; none reported: the service stays.
      const HalvexDRMStatus& status = demod->GetResults()->DRMStatus;
      if (!status.Valid) break;
      const int current = demod->GetModeSettings(-1)->DRMchannel;
      // The fourth step comes back to the current service, so it is chosen again when it is the
      // only one present. From 3 the order is 0, 1, 2, 3.
      for (int step = 1; step <= 4; ++step) {
        const int service = (current + step) & 3;
        if (status.Services[service].Flags) {
          // The setting and the decoder are updated together, so the service that SetupUI shows is
          // the one the decoder was given.
          demod->GetModeSettings(-1)->DRMchannel = service;
          demod->SetDRMChannel(static_cast<uint32_t>(service));
          break;
        }
      }
      break;
    }
    case 28: Press(modeButton(7)); break;
    case 29:
      // A toggle: the state is flipped without an event first, then the click lets the handler act
      // on the new state.
      MuteButton->SetDown(MuteButton->IsDown() ? 0 : 1, 0);
      MuteButton->PerformClick();
      break;
    case 37: Press(FilterButton); break;
    case 38: Release(FilterButton); break;
    case 39: Nudge(AudioLowEdit, 10); break;
    case 40: Nudge(AudioLowEdit, -10); break;
    case 41: Nudge(AudioHighEdit, 10); break;
    case 42: Nudge(AudioHighEdit, -10); break;
    case 43: Nudge(DeEmphasisEdit, 1); break;
    case 44: Nudge(DeEmphasisEdit, -1); break;
    case 45: Nudge(AudioGainEdit, 1); break;
    case 46: Nudge(AudioGainEdit, -1); break;
    case 47: Press(AGCOnButton); break;
    case 48:
    case 49:
    case 50:
      // AGC is switched on before the speed is chosen. Commands 48 to 50 select rows 0 to 2, the
      // speeds whose attack and decay SetupUI keeps disabled.
      Press(AGCOnButton);
      AGCSpeedList->SetItemIndex(command - 48);
      break;
    case 51: Press(AGCManualButton); break;
    case 52: Nudge(ManualGainEdit, 1); break;
    case 53: Nudge(ManualGainEdit, -1); break;
    case 54: Press(NotchEnableButton[0]); break;
    case 55: Release(NotchEnableButton[0]); break;
    case 56:
    case 57:
      if (demod) {
        const TK418DemodSettings* s = demod->GetSettings();
        // Computed from the stored offset, not from the edit, because SetupUI fills the notch
        // edits only while their page is open. An offset of -300 becomes -200 with command 56 and
        // -400 with 57, before the centre is added.
        NotchFrequencyEdit[0]->SetValue(static_cast<int64_t>(State->DDCFrequency) + s->IFShift + s->NotchFreq +
                                        (command == 56 ? 100 : -100));
      }
      break;
    case 58:
    case 59:
      // Also starts from the stored width, for the same reason; the edit's limits bound the
      // result.
      if (demod) NotchWidthEdit[0]->SetValue(demod->GetSettings()->NotchBW + (command == 58 ? 10 : -10));
      break;
    case 60: Press(ADCThresholdButton); break;
    case 61: Release(ADCThresholdButton); break;
    case 62: Nudge(ADCThresholdEdit, 1); break;
    case 63: Nudge(ADCThresholdEdit, -1); break;
    case 64: Press(SquelchEnableButton); break;
    case 65: Release(SquelchEnableButton); break;
    case 66: Press(SquelchLevelButton); break;
    case 67: Release(SquelchLevelButton); break;
    case 68: Nudge(SquelchLevelEdit, 1); break;
    case 69: Nudge(SquelchLevelEdit, -1); break;
    case 70: Press(SquelchNoiseButton); break;
    case 71: Release(SquelchNoiseButton); break;
    case 72: Nudge(SquelchNoiseEdit, 1); break;
    case 73: Nudge(SquelchNoiseEdit, -1); break;
    case 74: Press(SquelchVoiceButton); break;
    case 75: Release(SquelchVoiceButton); break;
    case 76: Nudge(SquelchVoiceEdit, 1); break;
    case 77: Nudge(SquelchVoiceEdit, -1); break;
    case 78: Press(MixButton); break;
    case 79: Release(MixButton); break;
    case 80: Press(LeftButton); break;
    case 81: Release(LeftButton); break;
    case 82: Press(RightButton); break;
    case 83: Release(RightButton); break;
    case 84:
    case 86:
    case 87:
    case 89: {
      // Commands 84 and 86 go to the DDC recorder, 87 and 89 to the audio recorder. In each pair
      // the lower number records and the higher one plays.
      const bool ddc = command < 87;
      Tmy_Btn2* strip = RecorderButtons[ddc ? 0 : 2];
      TK418RecorderPanel* recorder = ddc ? DDCRecorderPanel : AudioRecorderPanel;
      // The recorder's strip button is pressed before its record or play button is clicked; if it
      // is already down it is not clicked again.
      if (strip && !strip->IsDown()) Press(strip);
      if (!recorder) break;
      ClickWhenEnabledAndUp(command == 84 || command == 87 ? recorder->GetRecordButton() : recorder->GetPlayButton());
      break;
    }
    case 85:
      // Stop is clicked whatever the strip button's state, and without pressing it first.
      if (DDCRecorderPanel) DDCRecorderPanel->GetStopButton()->PerformClick();
      break;
    case 88:
      if (AudioRecorderPanel) AudioRecorderPanel->GetStopButton()->PerformClick();
      break;
    case 90:
      // The enabled state is checked here because Press itself does not look at it.
      if (PauseButton && PauseButton->IsEnabled()) Press(PauseButton);
      break;
    case 91:
      if (ResumeButton && ResumeButton->IsEnabled()) Press(ResumeButton);
      break;
    case 92:
      if (SkipButton && SkipButton->IsEnabled()) SkipButton->PerformClick();
      break;
    default:
      // 35 and 36 ("MW filter on/off") have nothing to act on; the others
      // belong to the main window.
      break;
  }
}
