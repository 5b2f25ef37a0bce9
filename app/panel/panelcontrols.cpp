// The receiver panel's one change handler of its value controls: the
// frequency edit, the settings pages' edits, lists and bars, the scope
// headers' bandwidth and averaging edits and the squelch buttons, each
// writing its value into the active channel, the DDC spectrum buffer or
// the receiver. While SetupUI fills the controls it lets nothing through
// but the plug-ins' bandwidth and volume notices.
#include "demodUnit.h"
#include "k418netclient.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "mydateedit.h"
#include "mydigitwheel.h"
#include "myintedit.h"
#include "myregistry.h"
#include "myscrollbar.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "shared64.h"

namespace {

// NotifyPlugins passes these codes to the plug-ins. Bandwidth and volume notices go out in two
// places: the early block taken while the controls are being filled, and the rows that apply a
// change.
constexpr uint32_t kNotifyBandwidth = 0x0D00, kNotifyVolume = 0x0E00;
// The UDM list's items: AM, LSB, USB, CW and FM of the mode table.
constexpr int kUDMBases[5] = {0, 2, 3, 4, 5};
// The mode code that the current mode must have before the UDM list may rewrite its settings.
constexpr int kUDMCode = 20;
// The highest DDC centre the frequency edit accepts, counted from the display offset. The upper
// clamp adds the channel's own reach to it.
constexpr int64_t kRange = 50000000;

// Frequencies are stored unsigned but relative offsets can be negative. Converting first keeps
// sums and comparisons signed; mixed with unsigned operands, a negative result would compare as a
// huge number.
int64_t Signed(uint64_t v) { return static_cast<int64_t>(v); }
// A DDC type table's entry; 0 past its end.
int64_t At(const TmyDwordList& list, unsigned i) { return i < static_cast<unsigned>(list.GetCount()) ? list.GetValue(i) : 0; }

}  // namespace

void TK418Panel::NotifyPlugins(uint32_t code, int32_t value) {
  if (State->Window) State->Window->NotifyPlugins(code, value, 0, nullptr);
}

// Dispatches on the sender's address. The rows down to the IF bandwidth return by themselves, the
// later ones form one chain. Several rows only set a sibling control and rely on that control's
// change event to come back here and do the work.
void TK418Panel::OnControlChanged(TmyControl* sender) {
  if (!sender) return;
  // This test stands before the channel look-up, so the two notices go out even when there is no
  // active channel.
  if (UpdatingControls) {
    if (sender == IFBandwidthEdit) NotifyPlugins(kNotifyBandwidth, static_cast<int32_t>(IFBandwidthEdit->GetValue()));
    else if (sender == VolumeEdit) NotifyPlugins(kNotifyVolume, static_cast<int32_t>(VolumeEdit->GetValue()));
    return;
  }
  TK418virtDemod* a = GetDemod(-1);
  if (!a) return;
  TK418DemodSettings* s = a->GetSettings();
  TK418ModeSettings* mode = a->GetModeSettings(-1);
  const int64_t ddc = Signed(State->DDCFrequency);

  if (sender == FrequencyEdit) {
    // Set before the entry test, so a value written by the program also marks the frequency info
    // as pending although it tunes nothing.
    FrequencyInfoPending.exchange(1);
    // Values set by the program stop here unless ForcedEdit is non-zero. Without this, showing a
    // tuned frequency in the edit would tune again.
    if (!FrequencyEdit->IsUserEntry() && ForcedEdit == 0) return;
    int64_t v = FrequencyEdit->GetValue();
    const unsigned type = State->DDCType;
    const int64_t B = At(State->DDCBandwidths, type);
    const int64_t m = a->GetMinRelativeFrequency(), M = a->GetMaxRelativeFrequency();
    const int64_t offset = Signed(State->DisplayOffset);
    // The lowest centre is half a DDC bandwidth above the offset, and the channel may lie m from
    // it. With offset 0, B 1000000, m -400000 and M 400000, the entry is held between 100000 and
    // 50400000.
    if (v < offset + B / 2 + m) v = offset + B / 2 + m;
    else if (v > offset + kRange + M) v = offset + kRange + M;
    // The second test uses the centre limits in force now, which can be narrower than the clamp
    // above. It widens them by the channel's reach on either side.
    const bool below = v < Signed(GetMinFrequency(static_cast<unsigned>(-1))) + m;
    const bool above = v > Signed(GetMaxFrequency(static_cast<unsigned>(-1))) + M;
    if (below || above) {
      // The locked or recording channels hold the band: they are marked and
      // the edit goes back.
      MarkBlockingChannels(static_cast<uint64_t>(v - (below ? m : M)));
      // The edit returns to the channel's present frequency, the DDC centre plus its relative
      // offset, so it does not go on showing a refused entry.
      FrequencyEdit->SetValue(ddc + a->GetRelativeFrequency());
      return;
    }
    SetFreq(static_cast<uint64_t>(v));
    return;
  }

  // The IF bandwidth row does the whole job, including writing the same value back here, so the
  // two edits stay equal.
  if (sender == AudioBandwidthEdit) {
    IFBandwidthEdit->SetValue(AudioBandwidthEdit->GetValue());
    return;
  }
  if (sender == IFBandwidthEdit) {
    const int64_t v = IFBandwidthEdit->GetValue();
    AudioBandwidthEdit->SetValue(v);
    // Read before the bandwidth changes; the comparison at the end of this row needs to know
    // whether the channel was streaming under the old width.
    const bool streamed = a->UpdateStreaming(ddc, true);
    a->SetBandwidth(static_cast<int32_t>(v));
    const int32_t rel = a->GetRelativeFrequency();
    // The limits are fetched after SetBandwidth, so the clamp uses those of the new width. A
    // channel at 480000 with a new upper limit of 470000 is moved to 470000.
    const int32_t m = a->GetMinRelativeFrequency(), M = a->GetMaxRelativeFrequency();
    if (rel > M) a->SetFreq(ddc + M, M, false);
    else if (rel < m) a->SetFreq(ddc + m, m, false);
    // A preset's Tag is its width, so a button is down exactly when it matches the new value.
    // Buttons already in the right state are not touched.
    for (Tmy_Btn2* preset : PresetButtons)
      if (preset && (preset->IsDown() != 0) != (preset->Tag == v)) preset->SetDown(preset->Tag == v ? 1 : 0, 0);
    NotifyPlugins(kNotifyBandwidth, static_cast<int32_t>(v));
    // A channel that fell out of the band is tuned to its own frequency
    // once, so it comes back where it can stream.
    if (streamed && !a->UpdateStreaming(ddc, true)) {
      const int32_t now = a->GetRelativeFrequency();
      a->SetFreq(ddc + now, now, false);
    }
    return;
  }

  // The notch edits show absolute frequencies while the channel takes them relative to this
  // centre. With a DDC centre of 14000000 and a shift of 100000, an entry of 14101500 becomes
  // 1500.
  const int64_t ddc2Centre = ddc + s->IFShift;
  if (sender == NotchFrequencyEdit[0] || sender == NotchFrequencyEdit[1]) {
    const int32_t at = static_cast<int32_t>(static_cast<Tmy_IntEdit*>(sender)->GetValue() - ddc2Centre);
    if (sender == NotchFrequencyEdit[0]) a->SetNotchFrequency(at);
    else a->SetNotch2Frequency(at);
    PostSetupScopes();
  } else if (sender == NotchWidthEdit[0] || sender == NotchWidthEdit[1]) {
    const int32_t width = static_cast<int32_t>(static_cast<Tmy_IntEdit*>(sender)->GetValue());
    if (sender == NotchWidthEdit[0]) a->SetNotchBandwidth(width);
    else a->SetNotch2Bandwidth(width);
    PostSetupScopes();
  } else if (sender == MaxBufferTimeEdit) {
    // Stored before sending, since the message reads the length back from the settings together
    // with both pause flags.
    s->MaxPauseLengthSecs = static_cast<uint32_t>(MaxBufferTimeEdit->GetValue());
    if (State->ClientLinkConnected && State->Client)
      State->Client->SendPauseState(State->ActiveChannel, s->PauseRecording ? 1 : 0, s->PausePlaying ? 1 : 0, 0,
                                    s->MaxPauseLengthSecs);
  } else if (sender == DelayBar) {
    SkipToPausePosition();
  } else if (sender == PBTuningEdit) {
    a->SetFilterShift(static_cast<int32_t>(PBTuningEdit->GetValue()));
  } else if (sender == ToneEdit) {
    if (mode) mode->ToneFreq = static_cast<int32_t>(ToneEdit->GetValue());
    a->SetToneFrequency(static_cast<int32_t>(ToneEdit->GetValue()));
  } else if (sender == DDCAverageEdit) {
    // The qualified call reads the edit's underlying integer, in tenths of a second. 15 tenths at
    // 20 spectra a second give 15 * 20 / 10 = 30 spectra to average.
    DDCSpectrumBuffer.SetAverageCount(
        static_cast<uint32_t>(DDCAverageEdit->Tmy_IntEdit::GetValue() * State->DDC1Refresh / 10));
  } else if (sender == IFAverageEdit || sender == AudioAverageEdit) {
    const int kind = sender == IFAverageEdit ? 0 : 1;
    const unsigned tenths = static_cast<unsigned>(static_cast<Tmy_FloatEdit*>(sender)->Tmy_IntEdit::GetValue());
    // Averaging is set on all the receivers in use, not just the active channel.
    for (unsigned p = 0; p < State->RXCount; ++p) Channels[p]->SetSpectrumAveraging(kind, tenths);
  } else if (sender == DeEmphasisEdit || sender == AudioLowEdit || sender == AudioHighEdit) {
    const int64_t low = AudioLowEdit->GetValue(), high = AudioHighEdit->GetValue();
    // Setting the other edit runs its own row, which applies the pair.
    if (low > high && sender == AudioLowEdit) {
      // A low cut of 3000 over a high cut of 2500 turns the high edit into 3001. Returning here
      // avoids applying the crossed pair; equal cuts pass as they are.
      AudioHighEdit->SetValue(low + 1);
      return;
    }
    if (low > high && sender == AudioHighEdit) {
      AudioLowEdit->SetValue(high - 1);
      return;
    }
    a->SetAudioFilterParams(static_cast<int32_t>(low), static_cast<int32_t>(high), DeEmphasisEdit->GetValue());
    PostSetupScopes();
  } else if (sender == AGCSpeedList) {
    if (AGCSpeedList->GetItemIndex() >= 0)
      a->SetAGCParams(s->RefLevel, static_cast<uint32_t>(AGCSpeedList->GetItemIndex()));
  } else if (sender == AGCAttackEdit || sender == AGCDecayEdit) {
    // The index picks one of six time slots, so it is checked before the write. The parameters are
    // then set again with the same level and index.
    if (s->SAGCindex >= 0 && s->SAGCindex < 6) {
      const uint32_t ms = static_cast<uint32_t>(static_cast<Tmy_FloatEdit*>(sender)->Tmy_IntEdit::GetValue());
      (sender == AGCAttackEdit ? s->AGCattack : s->AGCdecay)[s->SAGCindex] = ms;
    }
    a->SetAGCParams(s->RefLevel, static_cast<uint32_t>(s->SAGCindex));
  } else if (sender == ManualGainEdit) {
    s->ManGain = static_cast<int32_t>(ManualGainEdit->GetValue());
    a->SetGain(s->ManGain);
  } else if (sender == RefLevelEdit) {
    a->SetAGCParams(static_cast<int32_t>(RefLevelEdit->GetValue()), static_cast<uint32_t>(s->SAGCindex));
  } else if (sender == MaxGainEdit) {
    a->SetMaxAGCGain(static_cast<int32_t>(MaxGainEdit->GetValue()));
  } else if (sender == SampleExcessEdit) {
    a->SetNoiseBlankerThreshold(static_cast<uint32_t>(SampleExcessEdit->GetValue()));
  } else if (sender == ADCThresholdEdit) {
    // One percent is 327 steps of the 16-bit threshold, so 50 becomes 16350. On the way back 163,
    // half a step, rounds to the nearest percent: (16350 + 163) / 327 = 50.
    uint16_t t = static_cast<uint16_t>(ADCThresholdEdit->GetValue() * 327);
    if (IHalvexDevice* device = State->Device) {
      device->SetADCNoiseBlankerThreshold(t);
      device->GetADCNoiseBlankerThreshold(&t);
    }
    // Stored as the device took it.
    State->NB_ADC_Threshold = (static_cast<uint32_t>(t) + 163) / 327;
    // The link sends only while it is connected.
    if (State->Client) State->Client->SendNoiseBlanker(State->ActiveChannel);
  } else if (sender == UDMModeList) {
    const int i = UDMModeList->GetItemIndex();
    const int index = s->ModeIndex;
    // The list counts only while the current mode is the UDM one; otherwise the copy below would
    // overwrite the settings of an ordinary mode.
    if (i < 0 || i >= 5 || index < 0 || index >= kPanelModeCount || kPanelModeCodes[index] != kUDMCode) return;
    TK418ModeSettings* base = a->GetModeSettings(kUDMBases[i]);
    if (!base || !mode) return;
    // The UDM mode takes over the demodulator and preset widths of the chosen base mode, so item 2
    // copies from mode 3. Setting the same mode index again afterwards applies the copy.
    mode->DemodIndex = base->DemodIndex;
    for (int k = 0; k < kPresetCount; ++k) mode->BWbtns[k] = base->BWbtns[k];
    a->SetMode(static_cast<unsigned>(index));
  } else if (sender == VolumeEdit) {
    const int64_t v = VolumeEdit->GetValue();
    a->SetVolume(static_cast<int32_t>(v), MuteButton->IsDown() != 0);
    VolumeBar->SetPosition(static_cast<int>(v));
    NotifyPlugins(kNotifyVolume, static_cast<int32_t>(v));
  } else if (sender == VolumeBar) {
    // Moving the bar sets the edit, whose own row applies the volume and puts the bar at the same
    // position.
    VolumeEdit->SetValue(VolumeBar->GetPosition());
  } else if (sender == AudioGainEdit) {
    a->SetAudioGain(static_cast<int32_t>(AudioGainEdit->GetValue()));
  } else if (sender == SquelchEnableButton || sender == SquelchLevelButton || sender == SquelchNoiseButton ||
             sender == SquelchVoiceButton || sender == SquelchLevelEdit || sender == SquelchNoiseEdit ||
             sender == SquelchVoiceEdit) {
    // With the enable button up a null record ends the override, whatever the other buttons show.
    if (!SquelchEnableButton->IsDown()) {
      SetSquelchOverride(nullptr, 0);
      return;
    }
    // Values whose button is up stay zero and their flag stays clear. Level and voice down
    // together give flags 0x101, so the noise value is not marked as set.
    TK418SquelchRecord record = {};
    unsigned flags = 0;
    if (SquelchLevelButton->IsDown()) record.Level = static_cast<int32_t>(SquelchLevelEdit->GetValue()), flags |= 1;
    if (SquelchNoiseButton->IsDown()) record.Noise = static_cast<int32_t>(SquelchNoiseEdit->GetValue()), flags |= 2;
    if (SquelchVoiceButton->IsDown()) record.Voice = static_cast<int32_t>(SquelchVoiceEdit->GetValue()), flags |= 0x100;
    SetSquelchOverride(&record, flags);
  }
}

void TK418Panel::OnFrequencyEditPopup(TmyControl*, TmyFloatingSelection2* popup) {
  TK418virtDemod* a = GetDemod(-1);
  if (!popup || !a) return;
  // The same limits the frequency row tests against: the lowest and highest DDC centre, each moved
  // by the channel's reach on that side.
  popup->SetRange(Signed(GetMinFrequency(static_cast<unsigned>(-1))) + a->GetMinRelativeFrequency(),
                  Signed(GetMaxFrequency(static_cast<unsigned>(-1))) + a->GetMaxRelativeFrequency());
  if (TmyStyleRef* edits = gCurrentStyles.Find("Edits")) popup->GetStyle()->Assign(edits, true);
  popup->SetBorderSize(3);
  // It covers the edit, centred on the edit's middle row.
  const int y = (FrequencyEdit->GetTop() + FrequencyEdit->GetBottom()) / 2;
  POINT origin = {0, 0};
  TuningArea->GetScreenPosition(&origin, true);
  // Twice the middle row makes the top come out at the area's top plus 2. An edit from 10 to 40
  // has y 25 and height 50, and 25 - 50 / 2 + 2 = 2.
  const int height = 2 * y;
  popup->SetBounds(origin.x + FrequencyEdit->GetLeft() - 2, origin.y + y - height / 2 + 2,
                   FrequencyEdit->GetBoundsWidth() + 4, height);
  popup->SetShadow(200);
  popup->SetBorderStyle(6);
}
