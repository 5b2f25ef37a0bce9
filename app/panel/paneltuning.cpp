// The tuning model of the receiver panel: where the DDC centre may go, when
// the active channel moves inside the band and when the band moves, how the
// other channels keep their frequencies, the frequency steps, and the small
// setters the other subsystems drive the panel's controls through.
#include <cmath>
#include <cstring>

#include "demodUnit.h"
#include "k418netclient.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myinput.h"
#include "myintedit.h"
#include "myknob.h"
#include "myscrollbar.h"
#include "panelUnit.h"

namespace {

// Codes the panel passes to NotifyPlugins when a frequency or the squelch override changes.
constexpr uint32_t kNotifyFrequency = 0x0800;
constexpr uint32_t kNotifySquelch = 0x0B01;
// Bits of SquelchFlags. GetSquelchFlags builds the same values from literals, so the two must
// change together.
constexpr unsigned kSquelchLevel = 1, kSquelchNoise = 2, kSquelchVoice = 0x100;

// Frequencies are stored unsigned while offsets can be negative. Differences are taken on signed
// values, because an unsigned one below zero would wrap to a huge number and pass the range tests.
int64_t Signed(uint64_t v) { return static_cast<int64_t>(v); }

}  // namespace

// A type out of range stands for the running one, which is why callers pass -1 cast to unsigned.
// The result is 0 when the running type has no entry in the list either.
uint32_t TK418Panel::RunningBandwidth(unsigned type) {
  if (type >= State->DeviceInfo.DDCTypeCount || type >= static_cast<unsigned>(State->DDCBandwidths.GetCount())) type = State->DDCType;
  return type < static_cast<unsigned>(State->DDCBandwidths.GetCount()) ? State->DDCBandwidths.GetValue(type) : 0;
}

// A non-zero RecordingFrequency is returned as both minimum and maximum, so clamping between the
// two gives exactly that centre.
uint64_t TK418Panel::GetMinFrequency(unsigned type) {
  if (const uint64_t pinned = RecordingFrequency()) return pinned;
  return BandMinimum(type);
}

// Lowest centre that keeps half the band above DisplayOffset and holds each other locked or
// recording channel within its reach. A locked channel at 10,000,000 that may sit at most 400,000
// above the centre forbids a centre below 9,600,000. The active channel sets no bound, since it is
// the one being tuned.
uint64_t TK418Panel::BandMinimum(unsigned type) {
  uint64_t minimum = State->DisplayOffset + RunningBandwidth(type) / 2;
  const int active = State->ActiveChannel;
  for (unsigned i = 0; i < State->RXCount; ++i) {
    if (static_cast<int>(i) == active || !(ChannelLocked(i) || ChannelRecording(i))) continue;
    const int64_t lowest = Signed(ChannelFrequency(i)) - ChannelMaxRel(i);
    const uint64_t bound = lowest < 0 ? 0 : static_cast<uint64_t>(lowest);
    if (bound > minimum) minimum = bound;
  }
  return minimum;
}

uint64_t TK418Panel::GetMaxFrequency(unsigned type) {
  if (const uint64_t pinned = RecordingFrequency()) return pinned;
  return BandMaximum(type);
}

// Mirror of BandMinimum: the top is the frequency edit's maximum less half the band, lowered by
// locked or recording channels through their lowest offset. Without the edit the top is 0, and a
// negative result becomes 0.
uint64_t TK418Panel::BandMaximum(unsigned type) {
  const int64_t top = FrequencyEdit ? FrequencyEdit->GetMax() : 0;
  int64_t maximum = top - static_cast<int64_t>(RunningBandwidth(type) / 2);
  const int active = State->ActiveChannel;
  for (unsigned i = 0; i < State->RXCount; ++i) {
    if (static_cast<int>(i) == active || !(ChannelLocked(i) || ChannelRecording(i))) continue;
    const int64_t highest = Signed(ChannelFrequency(i)) - ChannelMinRel(i);
    if (highest < maximum) maximum = highest;
  }
  return maximum < 0 ? 0 : static_cast<uint64_t>(maximum);
}

// Moves the band and gives the channels new offsets so that they keep their absolute frequencies.
// With keepActive the active channel is left alone, and the caller must retune it afterwards from
// the centre actually stored in State->DDCFrequency.
void TK418Panel::TuneDDC(uint64_t centre, bool keepActive) {
  const uint64_t minimum = GetMinFrequency(static_cast<unsigned>(-1));
  const uint64_t maximum = GetMaxFrequency(static_cast<unsigned>(-1));
  // The minimum first, so the maximum wins when the two cross.
  if (centre < minimum) centre = minimum;
  if (centre > maximum) centre = maximum;
  const int active = State->ActiveChannel;
  for (unsigned i = 0; i < State->RXCount; ++i) {
    if (keepActive && static_cast<int>(i) == active) continue;
    const uint64_t frequency = ChannelFrequency(i);
    // The unsigned difference wraps below zero, but the cast restores the sign: a channel at
    // 7,000,000 under a centre of 7,100,000 gets the offset -100,000.
    RetuneChannel(i, frequency, static_cast<int32_t>(frequency - centre));
  }
  SetDDCFrequency(centre);
  // Clamped again inside: one more pass with what was stored, never more.
  if (State->DDCFrequency != centre && !TuningAgain) {
    // The flag makes the inner call skip this block, so the recursion goes one level deep even if
    // the stored centre differs again.
    TuningAgain = true;
    TuneDDC(State->DDCFrequency, keepActive);
    TuningAgain = false;
  }
  if (active < 0 || static_cast<unsigned>(active) >= State->RXCount) return;
  const unsigned a = static_cast<unsigned>(active);
  // If the active channel cannot stream at the new centre, it gives up its absolute frequency and
  // takes the one its offset names around the stored centre.
  if (!keepActive && !ChannelCanStream(a, State->DDCFrequency, false)) {
    const int32_t rel = ChannelRel(a);
    RetuneChannel(a, State->DDCFrequency + rel, rel);
  }
  NotifyFrequency(a);
}

// Kind 0 moves the band and lets the channels keep their frequencies where they can, kind 2 tunes
// the active channel as SetFreq does, and an unknown kind changes nothing.
void TK418Panel::OnRecorderRetune(TK418Recorder*, uint64_t frequency, int kind) {
  switch (kind) {
    case 0: TuneDDC(frequency, false); break;
    case 1:
      // A jump past the band: the band is centred on the file's frequency
      // and the active channel sits at its centre.
      SetDDCFrequency(frequency);
      if (GetActiveChannel()) {
        const unsigned a = static_cast<unsigned>(State->ActiveChannel);
        ResetChannelShift(a);
        RetuneChannel(a, frequency, 0);
      }
      break;
    case 2: SetFreq(frequency); break;
    default: break;
  }
}

// Plug-ins get the low 32 bits as a signed value: 3,000,000,000 arrives as -1,294,967,296 and has
// to be read back as unsigned.
void TK418Panel::NotifyFrequency(unsigned position) {
  if (State->Window)
    State->Window->NotifyPlugins(kNotifyFrequency, static_cast<int32_t>(ChannelFrequency(position) & 0xFFFFFFFFu), 0,
                                 nullptr);
}

// Tunes the active channel to an absolute frequency, clamped to what it can reach, and lets
// TuneActiveChannel choose between moving the channel and moving the band.
void TK418Panel::SetFreq(uint64_t frequency) {
  if (!GetActiveChannel()) return;
  const unsigned a = static_cast<unsigned>(State->ActiveChannel);
  const uint64_t minimum = GetMinFrequency(static_cast<unsigned>(-1));
  const uint64_t maximum = GetMaxFrequency(static_cast<unsigned>(-1));
  const int32_t minRel = ChannelMinRel(a), maxRel = ChannelMaxRel(a);
  TraceDebug(this, 0, "Panel SetFreq %d, min=%d %d, max=%d + %d", static_cast<int>(frequency),
             static_cast<int>(minimum), minRel, static_cast<int>(maximum), maxRel);
  const uint64_t requested = frequency;
  // The reach is wider than the range of the centre, because the channel may sit off it. Centres
  // from 1,000,000 to 30,000,000 with offsets of 400,000 either way allow 600,000 to 30,400,000.
  const int64_t lowest = Signed(minimum) + minRel, highest = Signed(maximum) + maxRel;
  int64_t f = Signed(frequency);
  if (f < lowest) f = lowest;
  if (f > highest) f = highest;
  if (f < 0) f = 0;
  TuneActiveChannel(static_cast<uint64_t>(f), false);
  // The channel missed the request with the band at one of its limits, so the centre that would
  // put it there at its present offset is asked of SetDDCFrequency directly, past the clamp in
  // TuneDDC.
  if (ChannelFrequency(a) != requested && (State->DDCFrequency == minimum || State->DDCFrequency == maximum))
    SetDDCFrequency(requested - ChannelRel(a));
  PostSetupUI();
  if (State->Window)
    State->Window->NotifyPlugins(kNotifyFrequency,
                                 static_cast<int32_t>((State->DDCFrequency + ChannelRel(a)) & 0xFFFFFFFFu), 0, nullptr);
}

// Places the active channel at the frequency, moving the band only when the offset falls outside
// lo to hi. The frequency is not clamped here; SetFreq does that beforehand.
void TK418Panel::TuneActiveChannel(uint64_t frequency, bool centre) {
  if (!GetActiveChannel()) return;
  const unsigned a = static_cast<unsigned>(State->ActiveChannel);
  const int64_t f = Signed(frequency);
  int64_t rel = f - Signed(State->DDCFrequency);
  int64_t hi = ChannelMaxRel(a), lo = ChannelMinRel(a);
  bool shared = false;
  for (unsigned i = 0; i < State->RXCount && !shared; ++i) {
    if (i == a) continue;
    const int64_t other = Signed(ChannelFrequency(i));
    // True when some centre lets both channels stream, that is, when the ranges of centres the two
    // allow overlap. If both reach 400,000 either side, they share a band up to 800,000 apart. One
    // such neighbour is enough to keep the band still while the active channel moves inside it.
    shared = f - other <= hi - ChannelMinRel(i) && other - f <= ChannelMaxRel(i) - lo;
  }
  // A lone channel is tuned by moving the band so that it sits at the centre.
  if (!shared && !centre) hi = lo = 0;
  // With centre set, the band moves just far enough to leave the channel at its limit; without it,
  // the band goes to the frequency itself. For a centre of 7,000,000, hi of 400,000 and a target
  // of 7,500,000, that asks for 7,100,000 or 7,500,000.
  if (rel > hi) {
    TuneDDC(static_cast<uint64_t>(centre ? f - hi : f), true);
    // TuneDDC may have stored another centre than asked, so the offset is taken again from the
    // stored one; centre plus offset then still gives the target.
    rel = f - Signed(State->DDCFrequency);
  } else if (rel < lo) {
    TuneDDC(static_cast<uint64_t>(centre ? f - lo : f), true);
    rel = f - Signed(State->DDCFrequency);
  }
  if (rel == 0 && !centre) ResetChannelShift(a);
  RetuneChannel(a, static_cast<uint64_t>(Signed(State->DDCFrequency) + rel), static_cast<int32_t>(rel));
  NotifyFrequency(a);
}

// Steps the active channel by a signed amount. A step towards the centre first uses up the offset,
// a step away moves the band with the offset unchanged, and at a limit of the band the channel
// moves instead. While a recording pins the centre, both limits are equal and a step away from it
// goes into the offset.
void TK418Panel::ShiftFrequency(int32_t step) {
  if (!GetActiveChannel()) return;
  const unsigned a = static_cast<unsigned>(State->ActiveChannel);
  const int64_t frequency = Signed(ChannelFrequency(a));
  int64_t delta = step;
  int64_t target = frequency + delta;
  // A step below zero is cut short to end at 0, and delta shrinks with it so that the branches
  // below work with the same distance.
  if (target < 0) {
    target = 0;
    delta = -frequency;
  }
  const int64_t rel = ChannelRel(a);
  const int64_t ddc = Signed(State->DDCFrequency);
  const int64_t maximum = Signed(GetMaxFrequency(static_cast<unsigned>(-1)));
  const int64_t minimum = Signed(GetMinFrequency(static_cast<unsigned>(-1)));
  if ((rel < 0 && delta > 0) || (rel > 0 && delta < 0)) {
    // Towards the centre first; what passes it moves the band.
    int64_t rest = 0;
    // At offset -300 a step of 1000 splits in two: delta becomes 300 and brings the channel to the
    // centre, and rest, 700, moves the band.
    if ((rel < 0 && rel + delta > 0) || (rel > 0 && rel + delta < 0)) {
      rest = rel + delta;
      delta -= rest;
    }
    RetuneChannel(a, static_cast<uint64_t>(target), static_cast<int32_t>(rel + delta));
    TuneDDC(static_cast<uint64_t>(Signed(State->DDCFrequency) + rest), true);
    if (!ChannelCanStream(a, State->DDCFrequency, true)) TuneActiveChannel(static_cast<uint64_t>(target), false);
  } else if (delta > 0 && ddc + delta > maximum) {
    // The part of the step the band cannot take. With the centre 300 below the maximum and a step
    // of 1000, it is 700, which goes into the channel's offset once the band sits at the maximum.
    int64_t over = ddc + delta - maximum;
    TuneDDC(static_cast<uint64_t>(maximum), true);
    over -= maximum - Signed(State->DDCFrequency);
    RetuneChannel(a, static_cast<uint64_t>(Signed(State->DDCFrequency) + rel + over), static_cast<int32_t>(rel + over));
    // If the channel cannot stream at the larger offset, it returns to its old one, and its
    // frequency follows from whatever centre is then stored.
    if (!ChannelCanStream(a, State->DDCFrequency, true)) {
      SetDDCFrequency(static_cast<uint64_t>(maximum + 1));
      RetuneChannel(a, static_cast<uint64_t>(Signed(State->DDCFrequency) + rel), static_cast<int32_t>(rel));
    }
  } else if (delta < 0 && ddc + delta < minimum) {
    int64_t under = ddc + delta - minimum;
    TuneDDC(static_cast<uint64_t>(minimum), true);
    under -= minimum - Signed(State->DDCFrequency);
    RetuneChannel(a, static_cast<uint64_t>(Signed(State->DDCFrequency) + rel + under),
                  static_cast<int32_t>(rel + under));
    if (!ChannelCanStream(a, State->DDCFrequency, true)) {
      // The test keeps a minimum of 0 from becoming a huge frequency when 0 - 1 is cast to
      // unsigned.
      SetDDCFrequency(static_cast<uint64_t>(minimum > 0 ? minimum - 1 : 0));
      RetuneChannel(a, static_cast<uint64_t>(Signed(State->DDCFrequency) + rel), static_cast<int32_t>(rel));
    }
  } else {
    const int64_t moved = ddc + delta;
    const uint64_t centre = moved < 0 ? 0 : static_cast<uint64_t>(moved);
    TuneDDC(centre, true);
    RetuneChannel(a, static_cast<uint64_t>(Signed(centre) + rel), static_cast<int32_t>(rel));
  }
  PostSetupUI();
  NotifyFrequency(a);
}

// Steps are 1000 without a modifier, 100 with Alt, 10 with Shift and 1 with Ctrl. The sign of
// steps gives the direction, so -3 with Shift shifts by -30.
void TK418Panel::ShiftByModifiers(int steps) {
  const int keys = GetModifierKeys();
  // Ctrl wins over Shift, Shift over Alt.
  const int32_t step = (keys & 4) ? 1 : (keys & 2) ? 10 : (keys & 1) ? 100 : 1000;
  ShiftFrequency(step * steps);
}

// For steps that do not come from turning the knob itself: the knob is moved along, 24 steps to
// 1.0 of its value.
void TK418Panel::StepByKnob(int steps) {
  if (TuningKnob) TuningKnob->SetValue(TuningKnob->GetValue() + steps / 24.0);
  ShiftByModifiers(steps);
}

void TK418Panel::OnKnobTurn(TmyControl*, int speed, int* direction) {
  (void)speed;
  // The knob has turned itself already.
  if (direction) ShiftByModifiers(*direction);
}

// The first step button found down decides. With none down the result is 0, and ShiftFrequency(0)
// still runs its last branch, which retunes in place and notifies the plug-ins.
int32_t TK418Panel::PressedStep() {
  const uint32_t values[3] = {State->TuneStep0, State->TuneStep1, State->TuneStep2};
  for (int i = 0; i < 3; ++i)
    if (StepButtons[i] && StepButtons[i]->IsDown()) return static_cast<int32_t>(values[i]);
  return 0;
}

void TK418Panel::OnStepButton(TmyControl* sender) {
  const int32_t step = PressedStep();
  if (sender == StepDownButton) ShiftFrequency(-step);
  else if (sender == StepUpButton) ShiftFrequency(step);
  PostSetupUI();
}

// Kind 1 counts knob steps sized by the modifier keys, kind 2 counts steps of the pressed step
// button and is ignored while the frequency edit is disabled, and kind 3 adds to the volume.
void TK418Panel::StepCommand(int kind, int amount) {
  switch (kind) {
    case 1: StepByKnob(amount); break;
    case 2:
      if (FrequencyEdit && FrequencyEdit->IsEnabled()) {
        ShiftFrequency(amount * PressedStep());
        PostSetupUI();
      }
      break;
    case 3:
      if (VolumeEdit) VolumeEdit->SetValue(VolumeEdit->GetValue() + amount);
      break;
    default: break;
  }
}

// True means that the mode's button was clicked, not that the channel took the mode. An unknown
// code, or a missing or disabled button, gives false.
bool TK418Panel::SetMode(int code) {
  for (int i = 0; i < kPanelModeCount; ++i) {
    if (kPanelModeCodes[i] != code) continue;
    Tmy_Btn2* button = ModeButtons[i];
    if (!button || !button->IsEnabled()) return false;
    button->SetDown(1, 0);
    button->PerformClick();
    return true;
  }
  return false;
}

// This setter and those below that write to controls need the panel's controls to exist already.
// Their true result carries no news of whether the value was accepted.
bool TK418Panel::SetVolume(int volume) {
  VolumeEdit->SetValue(volume);
  VolumeBar->SetPosition(volume);
  return true;
}

bool TK418Panel::SetMute(bool on) {
  MuteButton->SetDown(on ? 1 : 0, 0);
  MuteButton->PerformClick();
  return true;
}

// A low of -1 turns the filter off and leaves the three edits as they are. Otherwise the edits are
// filled before the click.
bool TK418Panel::SetAudioFilter(int low, int high, double deEmphasis) {
  if (low == -1) {
    FilterButton->SetDown(0, 0);
  } else {
    FilterButton->SetDown(1, 0);
    AudioLowEdit->SetValue(low);
    AudioHighEdit->SetValue(high);
    DeEmphasisEdit->SetValue(deEmphasis);
  }
  FilterButton->PerformClick();
  return true;
}

bool TK418Panel::SetGain(int gain) {
  ManualGainEdit->SetValue(gain);
  return true;
}

// Mode 0 is manual; 1 and up switch AGC on and pick speed mode - 1, so 3 selects list item 2. A
// negative mode switches AGC on and leaves the speed as it was.
bool TK418Panel::SetAGC(int mode) {
  Tmy_Btn2* pressed = mode == 0 ? AGCManualButton : AGCOnButton;
  Tmy_Btn2* other = mode == 0 ? AGCOnButton : AGCManualButton;
  pressed->SetDown(1, 0);
  other->SetDown(0, 0);
  pressed->PerformClick();
  if (mode >= 1) AGCSpeedList->SetItemIndex(mode - 1);
  return true;
}

bool TK418Panel::SetBandwidth(int hz) {
  IFBandwidthEdit->SetValue(hz);
  return true;
}

// An index of -1 means the active channel; other indexes outside 0 to RXCount - 1 give null.
TK418virtDemod* TK418Panel::GetDemod(int index) {
  if (index == -1) return GetActiveChannel();
  if (index < 0 || static_cast<unsigned>(index) >= State->RXCount) return nullptr;
  return Channels[index];
}

// A non-null result also proves that ActiveChannel lies within 0 to RXCount - 1, so callers test
// it before casting ActiveChannel to unsigned.
TK418virtDemod* TK418Panel::GetActiveChannel() {
  const int active = State->ActiveChannel;
  if (active < 0 || static_cast<unsigned>(active) >= State->RXCount) return nullptr;
  return Channels[active];
}

// Switches by clicking the channel's tab rather than by writing State->ActiveChannel here. An
// index already active or out of range does nothing.
void TK418Panel::SetActiveChannel(unsigned index) {
  if (index >= State->RXCount || static_cast<int>(index) == State->ActiveChannel) return;
  if (Tmy_Btn2* tab = ChannelButtons[index]) {
    tab->SetDown(1, 0);
    tab->PerformClick();
  }
}

// 0 stands for no active channel.
uint64_t TK418Panel::GetActiveRXFrequency() {
  if (!GetActiveChannel()) return 0;
  return ChannelFrequency(static_cast<unsigned>(State->ActiveChannel));
}

// The maximum set here is also the top that BandMaximum reads back, so it limits how high the band
// can be tuned.
void TK418Panel::SetFrequencyEditRange(uint64_t minimum, uint64_t maximum) {
  FrequencyEdit->SetMin(static_cast<int64_t>(minimum));
  FrequencyEdit->SetMax(static_cast<int64_t>(maximum));
}

// Reads the buttons, not the channel's settings; GetSquelchOverride gives those. Level and voice
// both down give 0x101, and with the enable button up the result is 0 whatever the others show.
unsigned TK418Panel::GetSquelchFlags() {
  if (!SquelchEnableButton->IsDown()) return 0;
  unsigned flags = 0;
  if (SquelchLevelButton->IsDown()) flags |= 1;
  if (SquelchNoiseButton->IsDown()) flags |= 2;
  if (SquelchVoiceButton->IsDown()) flags |= 0x100;
  return flags;
}

// The record is filled even when no override is valid, but stays untouched without an active
// channel. A result of 0 can mean no override or one with no flag set.
unsigned TK418Panel::GetSquelchOverride(TK418SquelchRecord* out) {
  TK418virtDemod* active = GetActiveChannel();
  if (!active) return 0;
  const TK418DemodSettings* s = active->GetSettings();
  if (out) {
    out->Level = s->LSquelch;
    out->Noise = static_cast<int32_t>(s->NSquelch);
    out->Voice = static_cast<int32_t>(s->VSquelch);
  }
  return s->SquelchValid ? s->SquelchFlags : 0;
}

// False is returned for NaN alone, and then the output is not written.
bool TK418Panel::SquelchLevelFromRecord(double level, int32_t* out) {
  if (std::isnan(level)) return false;
  // The limits are tested before the cast, because converting an infinity or a double too large
  // for int32_t is undefined.
  if (level <= kSquelchLevelMin) *out = kSquelchLevelMin;
  else if (level >= kSquelchLevelMax) *out = kSquelchLevelMax;
  else *out = static_cast<int32_t>(level);  // truncated, toward 0
  return true;
}

// A record sets the active channel's override, and null ends it. A record with flags 0 is still a
// valid override, one that names no kind of squelch.
bool TK418Panel::SetSquelchOverride(const TK418SquelchRecord* record, unsigned flags) {
  TK418virtDemod* active = GetActiveChannel();
  if (!active) return true;
  TK418DemodSettings* s = active->GetSettings();
  TK418window* window = State->Window;
  if (record) {
    const bool same = s->SquelchValid && s->SquelchFlags == flags &&
                      (!(flags & kSquelchLevel) || s->LSquelch == record->Level) &&
                      (!(flags & kSquelchNoise) || static_cast<int32_t>(s->NSquelch) == record->Noise) &&
                      (!(flags & kSquelchVoice) || static_cast<int32_t>(s->VSquelch) == record->Voice);
    // Repeating the present override ends here, with no notice to plug-ins and nothing sent to the
    // server. Values whose flag is clear are not compared, and further down they are not stored
    // either.
    if (same) return true;
    s->SquelchFlags = flags;
    s->SquelchValid = 1;
    if (flags & kSquelchLevel) s->LSquelch = record->Level;
    if (flags & kSquelchNoise) s->NSquelch = static_cast<uint32_t>(record->Noise);
    if (flags & kSquelchVoice) s->VSquelch = static_cast<uint32_t>(record->Voice);
    PostSetupUI();
    if (window)
      window->NotifyPlugins(kNotifySquelch, static_cast<int32_t>(flags), sizeof *record,
                            const_cast<TK418SquelchRecord*>(record));
  } else {
    PostSetupUI();
    // Plug-ins hear of the end of an override once, with a null record; clearing again raises no
    // notice, though the server is still told below.
    if (s->SquelchValid) {
      s->SquelchValid = 0;
      if (window) window->NotifyPlugins(kNotifySquelch, static_cast<int32_t>(flags), sizeof(TK418SquelchRecord), nullptr);
    }
  }
  // A connected network client tells its server (nothing while the link
  // is down).
  if (State->Client) State->Client->SendSquelch(active->GetChannelIndex());
  return true;
}
