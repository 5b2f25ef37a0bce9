// The channel's tuning and device control: every setter sets the device's
// value and reads it back under the "Device" lock, so the settings hold what
// the device accepted, then tells the panel (OnChange) and the plug-ins. The
// limits of the DDC2 and demodulator offsets, the split of a tuning step
// between them, the DDC2 stream's start and stop, and the timer's AFC.
#include <cmath>

#include "demodUnit.h"
#include "k418audiosink.h"
#include "k418hostlink.h"
#include "k418netclient.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mypausebuffer.h"
#include "panelUnit.h"

namespace {

constexpr uint32_t kNotifyMode = 0x0900;
constexpr uint32_t kNotifyFrequencyInfo = 0x0D0B;
// Unlike kOverlayNone, this marker gets a reaction whether the notch is on or off: it differs from
// a real centre, so an enabled notch is rebuilt, and from kOverlayNone, so a disabled one has its
// overlay cleared.
constexpr int32_t kOverlayRebuild = 0x40000000;
// Must have the same bits as the marker that ProcessDDC2 compares with, where it is a signed
// value; hence the cast where it is stored.
constexpr uint32_t kOverlayNone = 0x80000000u;

// x / 2 toward zero.
int32_t Half(int64_t x) { return static_cast<int32_t>(x / 2); }

// The low limit is tested last, so it wins if the limits ever cross: Clamp(0, 5, -5) gives 5.
int32_t Clamp(int32_t v, int32_t low, int32_t high) {
  if (v > high) v = high;
  if (v < low) v = low;
  return v;
}

// A device double converted to an integer toward zero; tiny errors of the
// seconds-to-milliseconds conversion do not lose a unit.
int32_t Truncate(double v) { return static_cast<int32_t>(v + (v >= 0 ? 1e-9 : -1e-9)); }

// The 16-byte record of the frequency-information notification.
struct TFrequencyInfo {
  uint32_t kind;
  uint32_t unused;
  int64_t value;
};
static_assert(sizeof(TFrequencyInfo) == 16);

}  // namespace

// ---- helpers ---------------------------------------------------------------

uint32_t TK418virtDemod::CurrentModeCode() { return ModeCodeOf(Settings.ModeIndex); }

// An index outside the list reads as 0 here and in DDC2SampleRate, so callers that divide by the
// result or limit something with it must test for 0 first.
uint32_t TK418virtDemod::DDC2Bandwidth() {
  const uint32_t type = Owner->DDC2Type;
  return type < static_cast<uint32_t>(Owner->DDCBandwidths.GetCount()) ? Owner->DDCBandwidths.GetValue(type) : 0;
}

uint32_t TK418virtDemod::DDC2SampleRate() {
  const uint32_t type = Owner->DDC2Type;
  return type < static_cast<uint32_t>(Owner->DDCSampleRates.GetCount()) ? Owner->DDCSampleRates.GetValue(type) : 0;
}

void TK418virtDemod::Notify(uint32_t code, int32_t a, int32_t b, void* p) {
  if (Owner->Window) Owner->Window->NotifyPlugins(code, a, b, p);
}

// The record lives on this stack frame, so its address is valid only for the duration of the call.
// Kind 2 carries the DDC2 offset and kind 3 the demodulator offset.
void TK418virtDemod::NotifyFrequencyInfo(uint32_t kind, int64_t value) {
  TFrequencyInfo info{kind, 0, value};
  Notify(kNotifyFrequencyInfo, 0, sizeof info, &info);
}

void TK418virtDemod::RaiseChange() { OnChange.Invoke(this); }

// The values are taken from the settings at the time of the call, so a setter must store what it
// read back before it calls this.
void TK418virtDemod::TellPeers(TK418PeerMessage what) {
  // Both sides get the change: the server's broadcast and the client link,
  // each of which sends nothing while its side is not connected.
  TK418NetServer* server = Owner->Server;
  TK418NetClientLink* client = Owner->Client;
  const int drm = static_cast<int>(GetModeSettings(-1)->DRMchannel);
  switch (what) {
    case kPeersMode:
      if (server) server->SendDemodMode(ChannelIndex, Settings.ModeIndex);
      if (client) client->SendDemodMode(ChannelIndex, Settings.ModeIndex);
      break;
    case kPeersAGC:
      if (server) server->SendAGC(ChannelIndex);
      if (client) client->SendAGC(ChannelIndex);
      break;
    case kPeersAudioFilter:
      if (server) server->SendAudioFilter(ChannelIndex);
      if (client) client->SendAudioFilter(ChannelIndex);
      break;
    case kPeersNoiseBlanker:
      if (server) server->SendNoiseBlanker(ChannelIndex);
      if (client) client->SendNoiseBlanker(ChannelIndex);
      break;
    case kPeersDRM:
      if (server) server->SendDRMMultimedia(ChannelIndex, drm);
      if (client) client->SendDRMMultimedia(ChannelIndex, drm);
      break;
  }
}

bool TK418virtDemod::RecorderPlaying() { return Recorder && Recorder->IsPlaying(); }
bool TK418virtDemod::RecorderRecording() { return Recorder && Recorder->IsRecording(); }
// A recording stores the active channel's frequency, mode code and level,
// whichever channel records: found through the panel under its channel lock
// (channels leave the list under it before they go), this channel's own
// while no panel holds channels.
void TK418virtDemod::FillRecorderItems(TK418Recorder*, TK418RecorderChannelItems* items) {
  TK418Panel* panel = Owner->Window ? Owner->Window->GetPanel() : nullptr;
  if (panel) panel->LockChannels();
  TK418virtDemod* source = panel ? panel->GetActiveChannel() : this;
  // With a panel but no active channel the items stay as the caller passed them. The source is
  // read only while the channel lock is held, as it may be gone afterwards.
  if (source) {
    items->Frequency = static_cast<uint64_t>(LoadShared(source->Settings.Freq));
    items->Mode = static_cast<uint8_t>(source->CurrentModeCode());
    items->Level = source->Results.RMSLevel;  // 32 bits: read whole
  }
  if (panel) panel->UnlockChannels();
}

bool TK418virtDemod::ClientConnected() { return Owner->ClientLinkConnected != 0; }

// ---- limits ------------------------------------------------------------------

int32_t TK418virtDemod::GetMinDDC2Offset() {
  const int64_t ddc1 = Owner->DDCType < static_cast<uint32_t>(Owner->DDCBandwidths.GetCount())
                           ? Owner->DDCBandwidths.GetValue(Owner->DDCType)
                           : 0;
  // The DDC2 band has to stay inside the DDC1 band, so its centre can move by half the difference
  // of the widths. With 1000000 and 80000 Hz the range is -460000 to 460000. The signed 64-bit
  // difference avoids an unsigned wrap when DDC2 is the wider one.
  return -Half(ddc1 - static_cast<int64_t>(DDC2Bandwidth()));
}

int32_t TK418virtDemod::GetMaxDDC2Offset() { return -GetMinDDC2Offset(); }

int32_t TK418virtDemod::GetMinDemodOffset() {
  const int64_t ddc2 = DDC2Bandwidth();
  const int64_t bw = GetModeSettings(-1)->Bandwidth;
  // The passband must stay inside the DDC2 band, and where it lies relative to the offset depends
  // on the mode. With a DDC2 of 24000 Hz and a bandwidth of 3000, LSB extends below the offset and
  // may go from -9000 to 12000, USB from -12000 to 9000, and the centred modes from -10500 to
  // 10500.
  switch (CurrentModeCode()) {
    case kCodeLSB: return -Half(ddc2 - 2 * bw);
    case kCodeUSB: return -Half(ddc2);
    default: return -Half(ddc2 - bw);
  }
}

int32_t TK418virtDemod::GetMaxDemodOffset() {
  const int64_t ddc2 = DDC2Bandwidth();
  const int64_t bw = GetModeSettings(-1)->Bandwidth;
  switch (CurrentModeCode()) {
    case kCodeUSB: return Half(ddc2 - 2 * bw);
    case kCodeLSB: return Half(ddc2);
    default: return Half(ddc2 - bw);
  }
}

// The relative frequency is the sum of both offsets, so its range is the sum of their ranges. It
// shifts with the mode and the bandwidth.
int32_t TK418virtDemod::GetMinRelativeFrequency() { return GetMinDDC2Offset() + GetMinDemodOffset(); }
int32_t TK418virtDemod::GetMaxRelativeFrequency() { return GetMaxDDC2Offset() + GetMaxDemodOffset(); }
int32_t TK418virtDemod::GetMinNotchFrequency() { return -GetMaxNotchFrequency(); }
// Keeps the notch's full width inside the DDC2 band: 80000 Hz with a 2000 Hz notch allows -39000
// to 39000. The range therefore depends on the notch bandwidth set at that moment.
int32_t TK418virtDemod::GetMaxNotchFrequency() { return Half(int64_t(DDC2Bandwidth()) - Settings.NotchBW); }
int32_t TK418virtDemod::GetMinNotch2Frequency() { return -GetMaxNotch2Frequency(); }
int32_t TK418virtDemod::GetMaxNotch2Frequency() { return Half(int64_t(DDC2Bandwidth()) - Settings.NotchBW2); }

// ---- tuning -------------------------------------------------------------------

int TK418virtDemod::SetMode(unsigned index) {
  // An unknown index is refused before anything has changed.
  if (index >= static_cast<unsigned>(kModeCount)) return 0;
  TraceDebug(this, 1, "TK418virtDemod::SetMode");
  IHalvexDevice* device = Owner->Device;
  const uint32_t ch = static_cast<uint32_t>(ChannelIndex);
  DeviceLock.Enter();
  // Stored before the rest because CurrentModeCode, the offset limits and the peer message all
  // take the mode from here.
  Settings.ModeIndex = static_cast<int32_t>(index);
  device->SetDDC2Frequency(ch, Settings.IFShift);
  device->SetDemodulatorFrequency(ch, Settings.IFShift2);
  const BOOL accepted = device->SetDemodulatorMode(ch, static_cast<uint32_t>(Modes[index].DemodIndex));
  // On a client the remote server does the work.
  const int result = accepted || ClientConnected() ? 1 : 0;
  DeviceLock.Leave();

  NotifyFrequencyInfo(2, Settings.IFShift);
  NotifyFrequencyInfo(3, Settings.IFShift2);
  if (Owner->Window) Owner->Window->QueueNotification(2);
  // The mode goes to the peers before the new mode's values that follow:
  // a peer applies each value to the mode it is in when it arrives.
  TellPeers(kPeersMode);

  // A copy, because the setters below write the values they read back into the mode's settings
  // while this sequence is still using them.
  const TK418ModeSettings m = Modes[index];
  SetBandwidth(m.Bandwidth);
  SetToneFrequency(m.ToneFreq);
  SetAudioFilter(m.EnableAudioFilter != 0);
  SetAudioFilterParams(m.AudioLow, m.AudioHigh, m.DeEmph);
  SetAudioGain(m.AudioGain);
  // From here on, values that belong to the channel and not to the mode are sent again, so that
  // the device holds them under the new mode too.
  SetMaxAGCGain(Settings.MaxGain);
  SetGain(Settings.ManGain);
  SetAGCParams(Settings.RefLevel, static_cast<uint32_t>(Settings.SAGCindex));
  SetAGC(Settings.IsAGC != 0);
  SetFilterShift(Settings.PBShift);
  SetFilterLength(Owner->DemodTaps);
  if (CurrentModeCode() == kCodeDRM) SetDRMChannel(static_cast<uint32_t>(Modes[index].DRMchannel));
  SetNotchFrequency(Settings.NotchFreq);
  SetNotchBandwidth(Settings.NotchBW);
  // The switch comes after the bandwidth on purpose: its marker replaces the kOverlayNone left by
  // the bandwidth setter, and only then is the overlay of a notch that is off cleared.
  SetNotch(Settings.Notch != 0);
  SetNotch2Frequency(Settings.NotchFreq2);
  SetNotch2Bandwidth(Settings.NotchBW2);
  SetNotch2(Settings.Notch2 != 0);
  SetAMSCaptureRange(Owner->AMSrangeTune, Owner->AMSrangeLock);
  SetSideBands(Settings.SideBands);

  // The DDC2 centre stays where it was; the demodulator offset obeys the
  // new mode's limits.
  const int64_t centre = LoadShared(Settings.Freq) - Settings.IFShift2;
  SetTuningOffset(false, Settings.IFShift2);
  StoreShared(Settings.Freq, centre + Settings.IFShift2);

  Notify(kNotifyMode, static_cast<int32_t>(CurrentModeCode()), 0, nullptr);
  TraceDebug(this, -1, "TK418virtDemod::SetMode");
  return result;
}

// Limits one of the two offsets, sends it and keeps what the device reports; if the read-back
// fails, the old setting stays. Freq is not touched, so the caller has to keep it equal to the
// DDC2 centre plus the demodulator offset. SetFreq calls this with DeviceLock already held, so the
// lock must allow the same thread to enter again.
void TK418virtDemod::SetTuningOffset(bool ddc2, int32_t value) {
  IHalvexDevice* device = Owner->Device;
  const uint32_t ch = static_cast<uint32_t>(ChannelIndex);
  int32_t v = ddc2 ? Clamp(value, GetMinDDC2Offset(), GetMaxDDC2Offset())
                   : Clamp(value, GetMinDemodOffset(), GetMaxDemodOffset());
  DeviceLock.Enter();
  int32_t read = v;
  if (ddc2) {
    device->SetDDC2Frequency(ch, v);
    if (device->GetDDC2Frequency(ch, &read)) Settings.IFShift = read;
  } else {
    device->SetDemodulatorFrequency(ch, v);
    if (device->GetDemodulatorFrequency(ch, &read)) Settings.IFShift2 = read;
  }
  DeviceLock.Leave();
  NotifyFrequencyInfo(ddc2 ? 2 : 3, ddc2 ? Settings.IFShift : Settings.IFShift2);
  if (ddc2 && Owner->Window) Owner->Window->QueueNotification(2);
}

void TK418virtDemod::MoveNotches(int64_t oldCentre) {
  const int64_t newCentre = LoadShared(Settings.Freq) - Settings.IFShift2;
  // Notch frequencies count from the DDC2 centre, so they move against it: when the centre rises
  // from 7100000 to 7101000, a notch at 5000 goes to 4000 and still covers 7105000. A notch that
  // would leave the band stops at its edge and no longer keeps its absolute frequency.
  const int64_t delta = oldCentre - newCentre;
  SetNotchFrequency(Clamp(static_cast<int32_t>(Settings.NotchFreq + delta), GetMinNotchFrequency(),
                          GetMaxNotchFrequency()));
  SetNotch2Frequency(Clamp(static_cast<int32_t>(Settings.NotchFreq2 + delta), GetMinNotch2Frequency(),
                           GetMaxNotch2Frequency()));
}

// Tunes to frequency, where relative is the wanted sum of the DDC2 and demodulator offsets.
// demodFirst picks the stage that takes the step; the other stage gets only what exceeds the first
// one's limits. Setters called on the way raise OnChange while DeviceLock is held, so a handler
// must not wait for a thread that needs that lock.
void TK418virtDemod::SetFreq(int64_t frequency, int32_t relative, bool demodFirst) {
  IHalvexDevice* device = Owner->Device;
  const uint32_t ch = static_cast<uint32_t>(ChannelIndex);
  DeviceLock.Enter();
  // Must be worked out before Freq is overwritten, because MoveNotches needs the centre the
  // notches were placed for.
  const int64_t oldCentre = LoadShared(Settings.Freq) - Settings.IFShift2;
  StoreShared(Settings.Freq, frequency);
  if (relative == GetRelativeFrequency()) {
    // Only the notches move: they keep their absolute frequencies.
    MoveNotches(oldCentre);
    DeviceLock.Leave();
    return;
  }
  int32_t delta = relative - GetRelativeFrequency();
  const int32_t lowDemod = GetMinDemodOffset(), highDemod = GetMaxDemodOffset();
  const int32_t lowDDC2 = GetMinDDC2Offset(), highDDC2 = GetMaxDDC2Offset();
  int32_t clearedShift = 0;
  if (demodFirst) {
    // The passband shift is dropped for this kind of step; the old value is kept only for the
    // trace below.
    clearedShift = Settings.PBShift;
    SetFilterShift(0);
    int32_t d = Settings.IFShift2 + delta;
    // Example: with a limit of 9000, IFShift2 at 8000 and a step of 3000, d is 11000. The DDC2
    // moves up by the excess 2000 and the demodulator stops at 9000, so the sum still grows by
    // 3000.
    if (d > highDemod) {
      SetTuningOffset(true, Settings.IFShift + d - highDemod);
      d = highDemod;
    } else if (d < lowDemod) {
      SetTuningOffset(true, Settings.IFShift + d - lowDemod);
      d = lowDemod;
    }
    SetTuningOffset(false, d);
  } else {
    // The DDC2 follows; the demodulator first returns toward the centre.
    auto setDemod = [&](int32_t v) {
      device->SetDemodulatorFrequency(ch, v);
      int32_t read = v;
      if (device->GetDemodulatorFrequency(ch, &read)) Settings.IFShift2 = read;
    };
    // Example: with IFShift2 at -3000, a step of 5000 first brings the demodulator to 0 and leaves
    // 2000 for the DDC2. A step of 2000 is used up by the demodulator alone, which ends at -1000,
    // and the DDC2 stays where it is.
    if (delta > 0 && Settings.IFShift2 < 0) {
      if (Settings.IFShift2 + delta > 0) {
        delta = Settings.IFShift2 + delta;
        setDemod(0);
      } else {
        setDemod(Settings.IFShift2 + delta);
        delta = 0;
      }
    }
    // The same for a downward step. The branch above leaves delta at zero or more, so at most one
    // of the two runs in a call.
    if (delta < 0 && Settings.IFShift2 > 0) {
      if (Settings.IFShift2 + delta < 0) {
        delta = Settings.IFShift2 + delta;
        setDemod(0);
      } else {
        setDemod(Settings.IFShift2 + delta);
        delta = 0;
      }
    }
    int32_t n = Settings.IFShift + delta;
    // The DDC2 cannot leave the DDC1 band, so the rest goes to the demodulator: with a limit of
    // 460000 and n at 462000, the demodulator takes 2000 more. SetTuningOffset limits that share
    // in turn, so a request beyond both ranges ends short of the target.
    if (n > highDDC2) {
      SetTuningOffset(false, Settings.IFShift2 + n - highDDC2);
      n = highDDC2;
    } else if (n < lowDDC2) {
      SetTuningOffset(false, Settings.IFShift2 + n - lowDDC2);
      n = lowDDC2;
    }
    SetTuningOffset(true, n);
  }
  // Both offsets are read again so the settings match the device whichever path was taken. This
  // has to come before MoveNotches, which works out the new centre from IFShift2.
  int32_t read = 0;
  if (device->GetDDC2Frequency(ch, &read)) Settings.IFShift = read;
  if (device->GetDemodulatorFrequency(ch, &read)) Settings.IFShift2 = read;
  MoveNotches(oldCentre);
  if (Active)
    TraceDebug(this, 0, "Demod %d SetFreq %d (%d=>%d = %d+%d)", ChannelIndex, static_cast<int32_t>(frequency),
               relative + clearedShift, Settings.IFShift + Settings.IFShift2, Settings.IFShift, Settings.IFShift2);
  DeviceLock.Leave();
  RaiseChange();
}

// Sets both offsets directly instead of splitting a step. Unlike in SetFreq, no limits are applied
// and the notches are not moved. An offset that already matches is not sent again, and nothing is
// raised if all three values are unchanged.
void TK418virtDemod::SetTuning(int64_t frequency, int32_t ddc2Offset, int32_t demodOffset) {
  if (frequency == LoadShared(Settings.Freq) && ddc2Offset == Settings.IFShift && demodOffset == Settings.IFShift2)
    return;
  IHalvexDevice* device = Owner->Device;
  const uint32_t ch = static_cast<uint32_t>(ChannelIndex);
  DeviceLock.Enter();
  StoreShared(Settings.Freq, frequency);
  if (ddc2Offset != Settings.IFShift) {
    device->SetDDC2Frequency(ch, ddc2Offset);
    int32_t read = ddc2Offset;
    if (device->GetDDC2Frequency(ch, &read)) Settings.IFShift = read;
    NotifyFrequencyInfo(2, Settings.IFShift);
    if (Owner->Window) Owner->Window->QueueNotification(2);
  }
  if (demodOffset != Settings.IFShift2) {
    device->SetDemodulatorFrequency(ch, demodOffset);
    int32_t read = demodOffset;
    if (device->GetDemodulatorFrequency(ch, &read)) Settings.IFShift2 = read;
    NotifyFrequencyInfo(3, Settings.IFShift2);
  }
  DeviceLock.Leave();
  RaiseChange();
}

// Puts both stages back to the centre of their bands. Freq is left alone, so afterwards it may no
// longer equal the DDC1 frequency plus the offsets; UpdateStreaming tests for exactly that.
void TK418virtDemod::ResetShift() {
  if (Settings.IFShift == 0 && Settings.IFShift2 == 0) return;
  IHalvexDevice* device = Owner->Device;
  const uint32_t ch = static_cast<uint32_t>(ChannelIndex);
  DeviceLock.Enter();
  TraceDebug(this, 0, "Demod %d reset shift", ChannelIndex);
  device->SetDemodulatorFrequency(ch, 0);
  device->SetDDC2Frequency(ch, 0);
  Settings.IFShift = Settings.IFShift2 = 0;
  DeviceLock.Leave();
  NotifyFrequencyInfo(2, 0);
  NotifyFrequencyInfo(3, 0);
  if (Owner->Window) Owner->Window->QueueNotification(2);
  RaiseChange();
}

// Works out whether the channel's frequency is covered by the DDC1 band and whether something uses
// its stream, and with apply set starts or stops the stream to match. The result tells only about
// the coverage, so it can be true while no stream is running.
bool TK418virtDemod::UpdateStreaming(int64_t ddc1Frequency, bool apply) {
  TK418ModeSettings* mode = GetModeSettings(-1);
  const uint32_t ddc2 = DDC2Bandwidth();
  // A mode cannot be wider than the DDC2 band. This is done before the range test because the
  // offset limits are derived from the bandwidth.
  if (ddc2 > 0 && mode->Bandwidth > static_cast<int32_t>(ddc2)) mode->Bandwidth = static_cast<int32_t>(ddc2);
  const int32_t relative = GetRelativeFrequency();
  if (relative > GetMaxRelativeFrequency() || relative < GetMinRelativeFrequency()) ResetShift();
  const bool playing = RecorderPlaying();
  // The offsets have to lead exactly from the DDC1 frequency to Freq. With DDC1 at 7000000 and a
  // sum of 100000, only a Freq of 7100000 counts as inside. During playback the recorder supplies
  // the signal, so the test is skipped.
  const bool inside = ddc1Frequency + GetRelativeFrequency() == LoadShared(Settings.Freq) || playing;
  // Any one of these is reason enough to keep the stream running, so a new user of the DDC2 data
  // has to be added here or its stream may be stopped.
  const bool consumer = IsVSCOn(true) || IsVSCOn(false) || Settings.PauseRecording || RecorderRecording() ||
                        Settings.RemoteListener || Active || ((Settings.AudioMix & 1) && Owner->AudioMixSwitch);
  const bool wanted = inside && consumer;
  if (apply) {
    IHalvexDevice* device = Owner->Device;
    const uint32_t ch = static_cast<uint32_t>(ChannelIndex);
    if (!wanted && Settings.Streaming) {
      if (!playing) {
        TraceDebug(this, 0, "Demod %d has stopped stream", ChannelIndex);
        device->StopDDC2(ch);
        Settings.Streaming = 0;
      }
      // Pause recording is itself a consumer, so it can still be set here only when the channel
      // has fallen outside the DDC1 band. Without a stream there is nothing left to record.
      Settings.PauseRecording = 0;
    }
    if (wanted && !Settings.Streaming) {
      // Streaming follows the device: a stream that did not start is not
      // flagged as running, so the next call tries again.
      if (device->StartDDC2(ch, DDC2SampleRate() / 50)) {
        Settings.Streaming = 1;
        // During playback the audio is started by OnPlaybackStarted instead.
        if (!playing) {
          device->StartAudio(ch, 960);
          TraceDebug(this, 0, "Demod %d has started audio", ChannelIndex);
        }
        TraceDebug(this, 0, "Demod %d has started stream", ChannelIndex);
      }
    }
  }
  return inside;
}

void TK418virtDemod::SetActive(bool on) {
  if (on) {
    // The lock keeps WaveOut from being replaced between the test and the call. The meters restart
    // so that their rates cover only the time since activation.
    WaveOutLock.Enter();
    if (WaveOut) WaveOut->ResetRateMeter();
    WaveOutLock.Leave();
    VSCRate.Reset();
    DDC2Rate.Reset();
    AudioRate.Reset();
  } else if (Active) {
    TraceDebug(this, 0, "Audio SR: in %d Hz, out %d Hz", static_cast<int>(AudioRate.GetRate()),
               static_cast<int>(GetWaveOutRate() / 4));
  }
  // Has to be set before UpdateStreaming, which counts an active channel as a consumer; this is
  // how activation starts a stream and deactivation can end it.
  Active = on;
  IFSpectrum.SetEnabled(on);
  AudioSpectrum.SetEnabled(on);
  OutputSpectrum.SetEnabled(on);
  UpdateStreaming(static_cast<int64_t>(Owner->DDCFrequency), true);
}

double TK418virtDemod::GetTuningError() {
  int32_t offset = 0;
  // Asks the device directly, where the timer's AFC uses the value stored with the last block. A
  // failed read returns 0.0 and cannot be told apart from exact tuning.
  if (!Owner->Device->GetDemodulatorState(static_cast<uint32_t>(ChannelIndex), 4, &offset, sizeof offset)) return 0.0;
  return static_cast<double>(offset);
}

// ---- device setters -------------------------------------------------------------

#define CH static_cast<uint32_t>(ChannelIndex)

void TK418virtDemod::SetFilterLength(uint32_t taps) {
  DeviceLock.Enter();
  Owner->Device->SetDemodulatorFilterLength(CH, taps);
  DeviceLock.Leave();
}

void TK418virtDemod::SetAGC(bool on) {
  DeviceLock.Enter();
  Owner->Device->SetAGC(CH, on ? 1 : 0);
  uint32_t read = 0;
  if (Owner->Device->GetAGC(CH, &read)) Settings.IsAGC = read ? 1 : 0;
  DeviceLock.Leave();
  RaiseChange();
  // The peers are told after the lock is released, so sending does not hold up other threads
  // waiting for the device.
  TellPeers(kPeersAGC);
}

void TK418virtDemod::SetGain(int32_t dB) {
  DeviceLock.Enter();
  Owner->Device->SetGain(CH, dB);
  double read = 0;
  if (Owner->Device->GetGain(CH, &read)) Settings.ManGain = Truncate(read);
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersAGC);
}

void TK418virtDemod::SetMaxAGCGain(int32_t dB) {
  DeviceLock.Enter();
  Owner->Device->SetMaxAGCGain(CH, dB);
  double read = 0;
  if (Owner->Device->GetMaxAGCGain(CH, &read)) Settings.MaxGain = Truncate(read);
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersAGC);
}

void TK418virtDemod::SetAGCParams(int32_t referenceLevel, uint32_t speed) {
  // The speed indexes the attack and decay tables, so a value outside 0 to 5 is ignored before it
  // can reach them.
  if (speed > 5) return;
  DeviceLock.Enter();
  // The tables hold milliseconds and the device takes seconds: 5 goes out as 0.005 and comes back
  // as 5. Truncate keeps a rounding error in that round trip from turning it into 4.
  double attack = Settings.AGCattack[speed] / 1000.0, decay = Settings.AGCdecay[speed] / 1000.0;
  Owner->Device->SetAGCParams(CH, attack, decay, referenceLevel);
  double reference = referenceLevel;
  // The selected speed is kept even if the read-back fails; the times and the reference level
  // change only when it succeeds.
  Settings.SAGCindex = static_cast<int32_t>(speed);
  if (Owner->Device->GetAGCParams(CH, &attack, &decay, &reference)) {
    Settings.AGCattack[speed] = static_cast<uint32_t>(Truncate(attack * 1000.0));
    Settings.AGCdecay[speed] = static_cast<uint32_t>(Truncate(decay * 1000.0));
    Settings.RefLevel = Truncate(reference);
  }
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersAGC);
}

void TK418virtDemod::SetNotchCommon(int notch, bool on) {
  DeviceLock.Enter();
  Owner->Device->SetNotchFilter(CH, static_cast<uint32_t>(notch), on ? 1 : 0);
  uint32_t read = 0;
  int32_t& field = notch == 0 ? Settings.Notch : Settings.Notch2;
  if (Owner->Device->GetNotchFilter(CH, static_cast<uint32_t>(notch), &read)) field = read ? 1 : 0;
  // Rebuilt on the next block, or cleared once when the notch is off.
  (notch == 0 ? Settings.Notch1OverlayCentre : Settings.Notch2OverlayCentre) = kOverlayRebuild;
  DeviceLock.Leave();
  RaiseChange();
}

void TK418virtDemod::SetNotchFrequencyCommon(int notch, int32_t hz) {
  // No overlay marker is needed here: ProcessDDC2 compares the notch's centre on each block of the
  // active channel, so a new frequency triggers the rebuild by itself.
  const int32_t v = notch == 0 ? Clamp(hz, GetMinNotchFrequency(), GetMaxNotchFrequency())
                               : Clamp(hz, GetMinNotch2Frequency(), GetMaxNotch2Frequency());
  DeviceLock.Enter();
  Owner->Device->SetNotchFilterFrequency(CH, static_cast<uint32_t>(notch), v);
  int32_t read = v;
  if (Owner->Device->GetNotchFilterFrequency(CH, static_cast<uint32_t>(notch), &read))
    (notch == 0 ? Settings.NotchFreq : Settings.NotchFreq2) = read;
  DeviceLock.Leave();
  RaiseChange();
}

// A new width leaves the centre as it was, so ProcessDDC2 would not notice it. The stored centre
// is reset here to force the rebuild when the notch is on.
void TK418virtDemod::SetNotchBandwidthCommon(int notch, int32_t hz) {
  DeviceLock.Enter();
  Owner->Device->SetNotchFilterBandwidth(CH, static_cast<uint32_t>(notch), static_cast<uint32_t>(hz));
  uint32_t read = 0;
  if (Owner->Device->GetNotchFilterBandwidth(CH, static_cast<uint32_t>(notch), &read))
    (notch == 0 ? Settings.NotchBW : Settings.NotchBW2) = static_cast<int32_t>(read);
  (notch == 0 ? Settings.Notch1OverlayCentre : Settings.Notch2OverlayCentre) = static_cast<int32_t>(kOverlayNone);
  DeviceLock.Leave();
  RaiseChange();
}

void TK418virtDemod::SetNotch(bool on) { SetNotchCommon(0, on); }
void TK418virtDemod::SetNotch2(bool on) { SetNotchCommon(1, on); }
void TK418virtDemod::SetNotchFrequency(int32_t hz) { SetNotchFrequencyCommon(0, hz); }
void TK418virtDemod::SetNotch2Frequency(int32_t hz) { SetNotchFrequencyCommon(1, hz); }
void TK418virtDemod::SetNotchBandwidth(int32_t hz) { SetNotchBandwidthCommon(0, hz); }
void TK418virtDemod::SetNotch2Bandwidth(int32_t hz) { SetNotchBandwidthCommon(1, hz); }

void TK418virtDemod::SetFilterShift(int32_t hz) {
  DeviceLock.Enter();
  Owner->Device->SetDemodulatorFilterShift(CH, hz);
  int32_t read = hz;
  if (Owner->Device->GetDemodulatorFilterShift(CH, &read)) Settings.PBShift = read;
  DeviceLock.Leave();
  RaiseChange();
}

void TK418virtDemod::SetToneFrequency(int32_t hz) {
  DeviceLock.Enter();
  Owner->Device->SetDemodulatorParam(CH, 3, &hz, 4);
  int32_t read = hz;
  if (Owner->Device->GetDemodulatorParam(CH, 3, &read, 4)) GetModeSettings(-1)->ToneFreq = read;
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersAudioFilter);
}

void TK418virtDemod::SetBandwidth(int32_t hz) {
  DeviceLock.Enter();
  Owner->Device->SetDemodulatorFilterBandwidth(CH, static_cast<uint32_t>(hz));
  uint32_t read = 0;
  if (Owner->Device->GetDemodulatorFilterBandwidth(CH, &read)) GetModeSettings(-1)->Bandwidth = static_cast<int32_t>(read);
  // The device may move the demodulator when the filter changes.
  int32_t offset = 0;
  if (Owner->Device->GetDemodulatorFrequency(CH, &offset)) Settings.IFShift2 = offset;
  DeviceLock.Leave();
  RaiseChange();
}

void TK418virtDemod::SetSideBands(int32_t value) {
  uint32_t code = 0;
  // The same setting goes to a different device parameter depending on the demodulator. The
  // parameter must match the mode in force, which is why SetMode calls this again after the mode
  // change.
  switch (GetModeSettings(-1)->DemodIndex) {
    case 8: code = 1; break;
    case 14: code = 7; break;
    case 13: code = 6; break;
    default: code = 0; break;
  }
  DeviceLock.Enter();
  Owner->Device->SetDemodulatorParam(CH, code, &value, 4);
  int32_t read = value;
  if (Owner->Device->GetDemodulatorParam(CH, code, &read, 4)) Settings.SideBands = read;
  DeviceLock.Leave();
  RaiseChange();
}

void TK418virtDemod::SetDRMChannel(uint32_t service) {
  // The DRM status has four service entries; a peer may send any value.
  if (service > 3) return;
  DeviceLock.Enter();
  // The choice is stored whatever the flags say, so it is kept even while the service cannot be
  // selected.
  GetModeSettings(-1)->DRMchannel = static_cast<int32_t>(service);
  // The device counts services from 1, and 0 means none. Example for service 2: with Flags 5 both
  // parameters get 3; with Flags 1 parameter 4 gets 3 and parameter 5 gets 0; with Flags 0 only
  // parameter 5 is sent, as 0.
  int32_t v = static_cast<int32_t>(service) + 1;
  const uint8_t flags = Results.DRMStatus.Services[service].Flags;
  if (flags & 1) Owner->Device->SetDemodulatorParam(CH, 4, &v, 4);
  if (!(flags & 4)) v = 0;
  TraceDebug(this, 0, "DRM mmedia: %d", v);
  Owner->Device->SetDemodulatorParam(CH, 5, &v, 4);
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersDRM);
}

void TK418virtDemod::SetAMSCaptureRange(uint32_t tuneRange, uint32_t lockRange) {
  // Both ranges travel as one 8-byte parameter with the tuning range first, so their order must
  // not change.
  const uint32_t ranges[2] = {tuneRange, lockRange};
  DeviceLock.Enter();
  Owner->Device->SetDemodulatorParam(CH, 2, ranges, sizeof ranges);
  DeviceLock.Leave();
}

void TK418virtDemod::SetAudioFilter(bool on) {
  DeviceLock.Enter();
  Owner->Device->SetAudioFilter(CH, on ? 1 : 0);
  uint32_t read = 0;
  if (Owner->Device->GetAudioFilter(CH, &read)) GetModeSettings(-1)->EnableAudioFilter = read ? 1 : 0;
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersAudioFilter);
}

void TK418virtDemod::SetAudioFilterParams(int32_t low, int32_t high, double deEmphasis) {
  DeviceLock.Enter();
  Owner->Device->SetAudioFilterParams(CH, static_cast<uint32_t>(low), static_cast<uint32_t>(high), deEmphasis);
  uint32_t l = 0, h = 0;
  double d = 0;
  // The three values are taken over together or not at all, so a failed read leaves the previous
  // set complete.
  if (Owner->Device->GetAudioFilterParams(CH, &l, &h, &d)) {
    TK418ModeSettings* m = GetModeSettings(-1);
    m->AudioLow = static_cast<int32_t>(l);
    m->AudioHigh = static_cast<int32_t>(h);
    m->DeEmph = static_cast<float>(d);
  }
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersAudioFilter);
}

void TK418virtDemod::SetAudioGain(int32_t gain) {
  DeviceLock.Enter();
  Owner->Device->SetAudioGain(CH, gain);
  double read = 0;
  if (Owner->Device->GetAudioGain(CH, &read)) GetModeSettings(-1)->AudioGain = Truncate(read);
  DeviceLock.Leave();
  TellPeers(kPeersAudioFilter);
}

void TK418virtDemod::SetNoiseBlanker(bool on) {
  DeviceLock.Enter();
  Owner->Device->SetDDC2NoiseBlanker(CH, on ? 1 : 0);
  uint32_t read = 0;
  if (Owner->Device->GetDDC2NoiseBlanker(CH, &read)) Settings.NBenabled = read ? 1 : 0;
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersNoiseBlanker);
}

void TK418virtDemod::SetNoiseBlankerThreshold(uint32_t threshold) {
  DeviceLock.Enter();
  Owner->Device->SetDDC2NoiseBlankerThreshold(CH, threshold);
  double read = 0;
  if (Owner->Device->GetDDC2NoiseBlankerThreshold(CH, &read)) Settings.NBthreshold = static_cast<uint32_t>(Truncate(read));
  DeviceLock.Leave();
  RaiseChange();
  TellPeers(kPeersNoiseBlanker);
}

void TK418virtDemod::SetVolume(int32_t volume, bool mute) {
  TK418ModeSettings* m = GetModeSettings(-1);
  // Held to 0 to 31, so 40 becomes 31 and -3 becomes 0. This also keeps the conversion to one byte
  // in ApplyVolume within range.
  m->Volume = volume < 0 ? 0 : (volume > 31 ? 31 : volume);
  m->Mute = mute ? 1 : 0;
  ApplyVolume();
}

void TK418virtDemod::ApplyVolume() {
  const TK418ModeSettings* m = GetModeSettings(-1);
  // Either mute silences the device, but the stored volume is left as it is, so calling this again
  // once both are off restores the old level.
  const bool silent = m->Mute || gHostLink.IsMuted();
  DeviceLock.Enter();
  Owner->Device->SetVolume(CH, silent ? 0 : static_cast<uint8_t>(m->Volume));
  DeviceLock.Leave();
}

#undef CH

// ---- timer and recorder ------------------------------------------------------------

void TK418virtDemod::DoOnTimer(int timerId) {
  // The correction runs for the active channel only, since TuningOffset is refreshed only by
  // blocks of an active channel.
  if (timerId == kTimerId && GetModeSettings(-1)->AFC && Owner->ActiveChannel == ChannelIndex) {
    const int32_t error = Results.TuningOffset;
    // Example: with Freq 7100000, a relative frequency of 5000 and an error of 30, the target is
    // 4970 and Freq becomes 7099970. Both drop by the same amount, so the DDC1 frequency stays
    // put. A target on or beyond a limit is skipped.
    const int32_t target = GetRelativeFrequency() - error;
    if (target > GetMinRelativeFrequency() && target < GetMaxRelativeFrequency())
      SetFreq(LoadShared(Settings.Freq) - error, target, true);
  }
  // The server's clients follow this channel's pause buffer.
  TK418NetServer* server = Owner->Server;
  if (server && server->HasClients())
    server->SendPauseInfo(ChannelIndex, PauseBuffer->GetReadCount(), PauseBuffer->GetWrittenCount(), GetPauseLength());
}

void TK418virtDemod::OnPlaybackStarted(TK418Recorder* recorder) {
  // Events from a recorder that is not this channel's own are ignored.
  if (!recorder || recorder != Recorder) return;
  Owner->Device->StartAudioPlayback(static_cast<uint32_t>(ChannelIndex), 960);
  OnPlaybackChange.Invoke(this);
}

void TK418virtDemod::OnPlaybackPaused(TK418Recorder* recorder, bool paused) {
  (void)recorder;
  const uint32_t ch = static_cast<uint32_t>(ChannelIndex);
  if (paused) Owner->Device->PauseAudioPlayback(ch);
  else Owner->Device->ResumeAudioPlayback(ch);
}

void TK418virtDemod::OnPlaybackStopped(TK418Recorder* recorder) {
  if (!recorder || recorder != Recorder) return;
  // The audio keeps running while the pause buffer is still recording.
  if (!Settings.PauseRecording) Owner->Device->StopAudio(static_cast<uint32_t>(ChannelIndex));
  // UpdateStreaming may have set this flag during playback without starting the audio. Clearing it
  // makes the next call start the live stream, and its audio, if the channel still needs them.
  Settings.Streaming = 0;
  OnPlaybackChange.Invoke(this);
}
