// The receiver state exchanged when a link starts: filled from the state
// block, the main window, the panel and the open channels; checked against
// this receiver and applied; and the two initialisations the server sends.
#include <cstring>

#include "RMTunit.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mycombobox.h"
#include "mainUnit.h"
#include "panelUnit.h"

namespace {

// The ranges the registry load keeps a channel's indexes in; a received
// value outside them keeps the receiving channel's own.
constexpr uint32_t kSpeedCount = 6;
// Inclusive, unlike the two counts: an index of 256 is still accepted, 257 is not.
constexpr uint32_t kMaxDemodIndex = 256;
// Exclusive: 0 to 3 are accepted.
constexpr uint32_t kDRMServiceCount = 4;

// The number of DDC types, capped at the length of the record's tables. Filling and checking both
// use it, so neither runs past those tables.
uint32_t TypeCount(const TK418windowData* data) {
  unsigned n = unsigned(data->DDCBandwidths.GetCount());
  return n < unsigned(kRMTMaxDDCTypes) ? n : unsigned(kRMTMaxDDCTypes);
}

}  // namespace

// Counts from channel 0 up to the first missing one, so channels are expected without gaps: with
// 0, 1 and 3 present the result is 2. Without an owner, window or panel it is 0, so a caller
// looping below the count may use the panel without testing it.
unsigned TK418RMT_Connection::OpenChannelCount() const {
  if (!owner || !owner->Window || !owner->Window->GetPanel()) return 0;
  TK418Panel* panel = owner->Window->GetPanel();
  unsigned n = 0;
  while (n < owner->RXCount && panel->GetDemod(int(n))) ++n;
  return n;
}

// The record must have room for OpenChannelCount() channel blocks behind its fixed part;
// SendInitListener sizes its packet that way. Without an owner nothing is written.
void TK418RMT_Connection::FillReceiverState(TK418RMT_ReceiverState* record) {
  if (!owner) return;
  TK418windowData* data = owner;
  TK418window* window = data->Window;
  TK418Panel* panel = window ? window->GetPanel() : nullptr;

  record->ActiveChannel = uint32_t(data->ActiveChannel);
  record->AMSrangeTune = data->AMSrangeTune;
  record->AMSrangeLock = data->AMSrangeLock;
  // Without a window these fields are not written and keep what the record held before.
  if (window) {
    record->FrontEndFlags = window->GetFrontEndFlags();
    int low = 0, high = 0;
    window->GetPreselectorRange(&low, &high);
    record->PreselectorLow = uint32_t(low);
    record->PreselectorHigh = uint32_t(high);
    record->Attenuation = uint32_t(window->GetAttenuation());
  }
  record->Range50MHz = uint32_t(data->Range50MHz);

  uint32_t types = TypeCount(data);
  record->DDCTypeCount = types;
  // Runs over the whole table, not just the types in use, so that unused entries go out as 0
  // instead of leftover memory.
  for (uint32_t i = 0; i < uint32_t(kRMTMaxDDCTypes); ++i) {
    bool used = i < types;
    record->DDCBandwidths[i] = used ? data->DDCBandwidths.GetValue(i) : 0;
    record->DDCSampleRates[i] = used ? data->DDCSampleRates.GetValue(i) : 0;
    record->DDCBits[i] = used ? data->DDCBitsPerSample.GetValue(i) : 0;
  }

  unsigned n = OpenChannelCount();
  record->ChannelCount = n;
  record->DemodTaps = data->DemodTaps;
  record->DisplayOffset = int64_t(data->DisplayOffset);
  record->SpectrumInverted = data->SignalInverted ? 1 : 0;
  // A side effect beyond filling the record: an inverted signal is also reported to the device, if
  // there is one.
  if (data->SignalInverted && data->Device) data->Device->SetInverted(1);

  record->DDCIndex = data->DDCType;
  record->DDC1Frequency = data->DDCFrequency;
  record->HFRBWIndex = window ? uint32_t(window->GetHFRBWIndex()) : 0;
  // Spectrum lists 0, 1 and 2 are DDC, demodulator and audio; ApplyRBWIndexes uses the same order
  // and must change with it.
  record->DDCRBWIndex = panel ? uint32_t(panel->GetSpectrumRBW(0)) : 0;
  record->DemodRBWIndex = panel ? uint32_t(panel->GetSpectrumRBW(1)) : 0;
  record->AudioRBWIndex = panel ? uint32_t(panel->GetSpectrumRBW(2)) : 0;
  record->NBEnable = uint32_t(data->NB_ADC_Enable);
  record->NBThreshold = data->NB_ADC_Threshold;
  record->AudioMixSwitch = uint32_t(data->AudioMixSwitch);

  TK418RMT_ChannelBlock* blocks = record->Channels();
  // The panel needs no test here: n is above 0 only when OpenChannelCount found one.
  for (unsigned k = 0; k < n; ++k) {
    TK418virtDemod* demod = panel->GetDemod(int(k));
    const TK418DemodSettings* s = demod->GetSettings();
    TK418RMT_ChannelBlock& b = blocks[k];
    // Cleared first, so that any byte not assigned below, padding included, is sent as 0.
    memset(&b, 0, sizeof b);
    b.ModeIndex = uint32_t(s->ModeIndex);
    b.Freq = s->Freq;
    b.IFShift = s->IFShift;
    b.IFShift2 = s->IFShift2;
    b.PBShift = s->PBShift;
    b.IsAGC = uint32_t(s->IsAGC);
    b.SAGCindex = uint32_t(s->SAGCindex);
    memcpy(b.AGCattack, s->AGCattack, sizeof b.AGCattack);
    memcpy(b.AGCdecay, s->AGCdecay, sizeof b.AGCdecay);
    b.RefLevel = s->RefLevel;
    b.ManGain = s->ManGain;
    b.MaxGain = s->MaxGain;
    b.Notch = uint32_t(s->Notch);
    b.NotchFreq = s->NotchFreq;
    b.NotchBW = uint32_t(s->NotchBW);
    b.Notch2 = uint32_t(s->Notch2);
    b.NotchFreq2 = s->NotchFreq2;
    b.NotchBW2 = uint32_t(s->NotchBW2);
    b.SideBands = uint32_t(s->SideBands);
    // Lets the other end see that its mode table has the same length; ApplyReceiverState compares
    // it before reading any mode.
    b.ModeCount = kRMTModeCount;
    b.NBenabled = uint32_t(s->NBenabled);
    b.NBthreshold = s->NBthreshold;
    b.AudioMix = s->AudioMix;
    b.SquelchValid = uint32_t(s->SquelchValid);
    b.SquelchFlags = s->SquelchFlags;
    b.LSquelch = int16_t(s->LSquelch);
    b.NSquelch = uint8_t(s->NSquelch);
    b.VSquelch = uint8_t(s->VSquelch);
    // Modes are sent by position: entry m always belongs to mode m, so both ends must number them
    // alike.
    for (int m = 0; m < kRMTModeCount; ++m) {
      const TK418ModeSettings* ms = demod->GetModeSettings(m);
      TK418RMT_ModeBlock& mb = b.Modes[m];
      mb.DemodIndex = uint32_t(ms->DemodIndex);
      mb.Bandwidth = uint32_t(ms->Bandwidth);
      mb.AudioLow = ms->AudioLow;
      mb.AudioHigh = ms->AudioHigh;
      mb.DeEmph = ms->DeEmph;
      mb.ToneFreq = uint32_t(ms->ToneFreq);
      mb.AudioGain = ms->AudioGain;
      mb.EnableAudioFilter = uint32_t(ms->EnableAudioFilter);
      mb.DRMchannel = uint32_t(ms->DRMchannel);
      mb.AFC = ms->AFC;
    }
  }
}

// Everything that can refuse the record is checked before the first setting changes, so a mismatch
// disconnects and leaves this receiver as it was. Afterwards the shared settings come first, then
// the number of channels, then each channel's settings, and the active channel last.
bool TK418RMT_Connection::ApplyReceiverState(const TK418RMT_ReceiverState* record) {
  if (!owner || !owner->Window || !owner->Window->GetPanel()) {
    Disconnect(kRMTCloseMismatch);
    return false;
  }
  TK418windowData* data = owner;
  TK418window* window = data->Window;
  TK418Panel* panel = window->GetPanel();
  const uint32_t n = record->ChannelCount;
  const uint32_t types = TypeCount(data);
  // A receiver always has a channel open: a record without one would close
  // every channel here and leave nothing to describe to other peers.
  bool fits = n >= 1 && n <= ReceiverChannel() && record->Channels()[0].ModeCount == uint32_t(kRMTModeCount) &&
              record->DDCTypeCount == types;
  // The type count already matched, so i stays inside both tables. The first difference clears
  // fits and ends the loop; a single differing bandwidth, sample rate or bit depth is enough to
  // refuse the record.
  for (uint32_t i = 0; fits && i < types; ++i)
    fits = record->DDCBits[i] == data->DDCBitsPerSample.GetValue(i) &&
           record->DDCBandwidths[i] == data->DDCBandwidths.GetValue(i) &&
           record->DDCSampleRates[i] == data->DDCSampleRates.GetValue(i);
  if (!fits) {
    Disconnect(kRMTCloseMismatch);
    return false;
  }

  data->AMSrangeTune = record->AMSrangeTune;
  data->AMSrangeLock = record->AMSrangeLock;
  data->DemodTaps = record->DemodTaps;
  data->DisplayOffset = RMTBoundedDisplayOffset(record->DisplayOffset);
  // Reduced to 0 or 1, whatever nonzero value was received.
  data->SignalInverted = record->SpectrumInverted ? 1 : 0;

  window->SetFrontEndFlags(record->FrontEndFlags);
  // The two limits are applied as a pair: if either index is outside its list, both stay as they
  // are.
  if (RMTPreselectorsInRange(window, record->PreselectorLow, record->PreselectorHigh))
    window->SetPreselectorRange(int(record->PreselectorLow), int(record->PreselectorHigh));
  window->SetAttenuation(int(record->Attenuation));
  window->SetRange50MHz(record->Range50MHz != 0);

  // An index past the known types is skipped while the rest of the record still applies: with 5
  // types, 0 to 4 are taken and 5 is not.
  if (record->DDCIndex < types) panel->SetDDCIndex(int(record->DDCIndex));
  panel->SetDDCFrequency(record->DDC1Frequency);
  ApplyRBWIndexes(record->HFRBWIndex, record->DDCRBWIndex, record->DemodRBWIndex, record->AudioRBWIndex);

  data->NB_ADC_Enable = int32_t(record->NBEnable);
  data->NB_ADC_Threshold = record->NBThreshold;
  data->AudioMixSwitch = int32_t(record->AudioMixSwitch);

  // Opens channels until there are as many as in the record. A refused one ends the loop, which
  // would otherwise never finish.
  while (OpenChannelCount() < n)
    if (!panel->AddChannel(false)) break;
  // Removes the channel at index n until n are left, so the first n stay: with 4 open and n = 2,
  // RemoveChannel(2) is called twice.
  while (OpenChannelCount() > n)
    if (!panel->RemoveChannel(n)) break;

  const TK418RMT_ChannelBlock* blocks = record->Channels();
  // Counted again because adding or removing may have stopped early. The loop is bounded by both
  // numbers, so it neither reads a block that was not sent nor uses a channel that did not open.
  unsigned open = OpenChannelCount();
  for (unsigned k = 0; k < n && k < open; ++k) {
    TK418virtDemod* demod = panel->GetDemod(int(k));
    // These are the channel's own settings, changed in place; ApplySettings is called on them only
    // after the loop.
    TK418DemodSettings* s = demod->GetSettings();
    const TK418RMT_ChannelBlock& b = blocks[k];
    // Indexes outside the ranges of the settings keep the channel's own:
    // every access of the current mode relies on them.
    if (b.ModeIndex < uint32_t(kRMTModeCount)) s->ModeIndex = int32_t(b.ModeIndex);
    s->Freq = b.Freq;
    s->IFShift = b.IFShift;
    s->IFShift2 = b.IFShift2;
    s->PBShift = b.PBShift;
    s->IsAGC = int32_t(b.IsAGC);
    // Accepts 0 to 5; anything else leaves the channel's present index.
    if (b.SAGCindex < kSpeedCount) s->SAGCindex = int32_t(b.SAGCindex);
    memcpy(s->AGCattack, b.AGCattack, sizeof s->AGCattack);
    memcpy(s->AGCdecay, b.AGCdecay, sizeof s->AGCdecay);
    s->RefLevel = b.RefLevel;
    s->ManGain = b.ManGain;
    s->MaxGain = b.MaxGain;
    s->Notch = int32_t(b.Notch);
    s->NotchFreq = b.NotchFreq;
    s->NotchBW = int32_t(b.NotchBW);
    s->Notch2 = int32_t(b.Notch2);
    s->NotchFreq2 = b.NotchFreq2;
    s->NotchBW2 = int32_t(b.NotchBW2);
    s->SideBands = int32_t(b.SideBands);
    s->NBenabled = int32_t(b.NBenabled);
    s->NBthreshold = b.NBthreshold;
    s->AudioMix = b.AudioMix;
    for (int m = 0; m < kRMTModeCount; ++m) {
      TK418ModeSettings* ms = demod->GetModeSettings(m);
      const TK418RMT_ModeBlock& mb = b.Modes[m];
      // The index is checked for each mode separately, so one bad value leaves the other modes and
      // the rest of this mode to be taken over.
      if (mb.DemodIndex <= kMaxDemodIndex) ms->DemodIndex = int32_t(mb.DemodIndex);
      ms->Bandwidth = int32_t(mb.Bandwidth);
      ms->AudioLow = mb.AudioLow;
      ms->AudioHigh = mb.AudioHigh;
      ms->DeEmph = mb.DeEmph;
      ms->ToneFreq = int32_t(mb.ToneFreq);
      ms->AudioGain = mb.AudioGain;
      ms->EnableAudioFilter = int32_t(mb.EnableAudioFilter);
      if (mb.DRMchannel < kDRMServiceCount) ms->DRMchannel = int32_t(mb.DRMchannel);
      ms->AFC = mb.AFC;
    }
  }
  // Runs once all settings are written and covers every open channel, including any beyond n that
  // could not be removed.
  for (unsigned k = 0; k < open; ++k) panel->GetDemod(int(k))->ApplySettings();
  // Comes after the channels were opened and set up, so the selected one can already exist.
  panel->SetActiveChannel(record->ActiveChannel);
  return true;
}

// False as well when the window or either list is missing. The indexes are unsigned, so a negative
// one sent as 0xFFFFFFFF fails the comparison with the count instead of passing as small.
bool RMTPreselectorsInRange(TK418window* window, uint32_t low, uint32_t high) {
  return window && window->GetPreselLow() && window->GetPreselHigh() && low < window->GetPreselLow()->GetCount() &&
         high < window->GetPreselHigh()->GetCount();
}

// The index must be below the list's count: in a list of 8 entries, 7 passes and 8 does not. A
// missing window or list gives false.
bool RMTHFRBWInRange(TK418window* window, uint32_t index) {
  return window && window->GetSpectrumRBW() && index < window->GetSpectrumRBW()->GetCount();
}

// Each of the four indexes is judged on its own, so one that is refused does not hold back the
// others. Without a window nothing happens.
void TK418RMT_Connection::ApplyRBWIndexes(uint32_t hf, uint32_t ddc, uint32_t demod, uint32_t audio) {
  TK418window* window = owner ? owner->Window : nullptr;
  if (!window) return;
  // An index outside its list keeps the list's own selection.
  if (RMTHFRBWInRange(window, hf)) window->SetHFRBWIndex(int(hf));
  if (TK418Panel* panel = window->GetPanel()) {
    // The position in this array is the panel's list number, in the order FillReceiverState reads
    // them.
    const uint32_t lists[3] = {ddc, demod, audio};
    // Values above the largest int are dropped here, since they would turn negative in the
    // conversion.
    for (int i = 0; i < 3; ++i)
      if (lists[i] <= 0x7FFFFFFFu) panel->SetSpectrumRBW(i, int(lists[i]));
  }
}

namespace {
void PutSerial(const TK418windowData* data, char* out) {
  // The 8 characters of the serial number, without a terminating NUL.
  memcpy(out, data ? data->DeviceInfo.SerialNumber : "", data ? 8 : 1);
}
}  // namespace

// Sends only the serial number, without a receiver state. The role changes once the packet exists,
// so a failed allocation leaves it alone.
void TK418RMT_Connection::SendInitMaster() {
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_INIT_MASTER, int(ReceiverChannel()), sizeof(TK418RMT_InitMaster));
  if (!p) return;
  role = 1;
  PutSerial(owner, reinterpret_cast<TK418RMT_InitMaster*>(p)->serial);
  // A queued packet belongs to the queue; only a refused one is still ours to free.
  if (!QueuePacket(p, nullptr)) FreeRMTPacket(p);
}

// Sends the serial number together with the complete receiver state, which the other end can check
// and apply with ApplyReceiverState.
void TK418RMT_Connection::SendInitListener() {
  // Sized from the same OpenChannelCount() that FillReceiverState uses for its loop. No channel
  // may be opened between here and that call, or the blocks would run past the packet.
  uint64_t length = 20 + RMTStateSize(OpenChannelCount());
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_INIT_LISTENER, int(ReceiverChannel()), unsigned(length));
  if (!p) return;
  role = 3;
  auto* init = reinterpret_cast<TK418RMT_InitListener*>(p);
  PutSerial(owner, init->serial);
  FillReceiverState(&init->state);
  if (!QueuePacket(p, nullptr)) FreeRMTPacket(p);
}
