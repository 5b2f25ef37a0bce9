// The receiver panel while the DDC recorder plays a recording back: the
// device takes its DDC1 stream from the file, so the panel runs the file's
// DDC type, sample format, frequency and level correction, and puts the
// live type, band and active channel back when the playback stops.
#include "k418netclient.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "panelUnit.h"

namespace {

// The DDC and channel corrections changed (KVP_NOTIFY_CORRECTION_CHANGED).
void QueueCorrectionNotices(TK418windowData* state) {
  if (!state->Window) return;
  state->Window->QueueNotification(1);
  state->Window->QueueNotification(2);
}

}  // namespace

void TK418Panel::OnPlaybackStarted(TK418Recorder*) {
  TraceDebug(this, 0, "OnPlaybackStarted");
  SavedDDCType = static_cast<int32_t>(State->DDCType);
  SavedDDCFrequency = State->DDCFrequency;
  SavedActiveChannel = State->ActiveChannel;
  SavedChannelFrequency = State->DDCFrequency;
  if (GetActiveChannel())
    SavedChannelFrequency += static_cast<int64_t>(ChannelRel(static_cast<unsigned>(State->ActiveChannel)));
  FirstPlaybackFormat = true;
  QueueCorrectionNotices(State);
}

void TK418Panel::OnPlaybackFormatChanged(TK418Recorder*, uint32_t rate, uint32_t bits) {
  TraceDebug(this, 0, "OnPlaybackFormatChanged");
  int32_t type = -1;
  for (int t = 0; t < State->DDCSampleRates.GetCount() && type < 0; ++t)
    if (State->DDCSampleRates.GetValue(static_cast<unsigned>(t)) == rate) type = t;
  State->PlaybackDDCType = type;
  if (type < 0) {
    // No DDC type runs at this rate: the live type stays (a type of -1
    // would index the DDC tables) and nothing is played.
    TraceDebug(this, 0, "No DDC type for playback sample rate %u, DDC type kept: %d", rate,
               static_cast<int>(State->DDCType));
    StopDDCPlayback();
    return;
  }
  // Applied even when it is the running type: the device must be set anew.
  const uint32_t running = State->DDCType;
  State->DDCType = static_cast<uint32_t>(-1);
  SetDDCIndex(type);
  if (State->DDCType == static_cast<uint32_t>(-1)) State->DDCType = running;
  if (FirstPlaybackFormat) {
    FirstPlaybackFormat = false;
    if (SavedDDCType == static_cast<int32_t>(State->DDCType)) SavedDDCFrequency = State->DDCFrequency;
  }
  DDCSpectrumBuffer.SetFormat(2, static_cast<int32_t>(bits / 16) - 1);
  // A network client's server plays the file; only a local device is switched.
  const bool client = State->Client && State->Client->IsLinkUp();
  if (!client && State->Device) {
    State->Device->StopDDC1();
    State->Device->StartDDC1Playback(rate / 50, bits);
  }
  const uint64_t f = RecordingFrequency();
  if (f == 0) return;
  // The band the receiver allows for this type, not the file's own pin.
  if (f < BandMinimum(State->DDCType) || f > BandMaximum(State->DDCType)) {
    MarkBlockingChannels(f);
    TraceDebug(this, 0, "Incorrect DDC playback frequency: %u", static_cast<unsigned>(f));
    StopDDCPlayback();
    return;
  }
  TuneDDC(f, true);
  if (!GetActiveChannel()) return;
  const unsigned a = static_cast<unsigned>(State->ActiveChannel);
  ResetChannelShift(a);
  RetuneChannel(a, f, 0);
  NotifyFrequency(a);
}

void TK418Panel::OnPlaybackFrequencyChanged(TK418Recorder*) {
  // The stored frequency is made to differ, so the unchanged frequency is
  // applied anew and the correction read back.
  State->DDCFrequency += 1;
  if (State->SpectrumCompensation)
    State->SpectrumCompensation->SetCompensation(State->LevelCorrection, 32);
  SetDDCFrequency(State->DDCFrequency - 1);
  QueueCorrectionNotices(State);
}

void TK418Panel::OnPlaybackPaused(TK418Recorder*, bool paused) {
  IHalvexDevice* device = State->Device;
  if (!device) return;
  if (paused) device->PauseDDC1Playback();
  else device->ResumeDDC1Playback();
}

void TK418Panel::OnPlaybackStopped(TK418Recorder*) {
  TraceDebug(this, 0, "Playback stopped");
  // The saved type is applied even when it is the one running.
  if (static_cast<int32_t>(State->DDCType) == SavedDDCType) State->DDCType = SavedDDCType == 0 ? 1 : 0;
  TraceDebug(this, 0, "Settings previous DDC1Index: %d", static_cast<int>(SavedDDCType));
  const bool active = GetActiveChannel() != nullptr;
  const unsigned a = active ? static_cast<unsigned>(State->ActiveChannel) : 0;
  const int32_t rel = active ? ChannelRel(a) : 0;
  SetDDCIndex(SavedDDCType);
  TuneDDC(SavedDDCFrequency, false);
  if (active) {
    ResetChannelShift(a);
    if (State->ActiveChannel == SavedActiveChannel)
      RetuneChannel(a, SavedChannelFrequency, static_cast<int32_t>(SavedChannelFrequency - State->DDCFrequency));
    else
      RetuneChannel(a, SavedDDCFrequency + static_cast<int64_t>(rel), rel);
    NotifyFrequency(a);
    ChannelCanStream(a, State->DDCFrequency, true);
  }
  if (State->SpectrumCompensation) State->SpectrumCompensation->SetCompensation(nullptr, 0);
  PostSetupUI();
}

void TK418Panel::OnChannelPlaybackChanged(TK418virtDemod*) {
  if (DDCRecorderRecording()) {
    bool held = false;
    for (unsigned p = 0; p < State->RXCount && !held; ++p) held = ChannelRecording(p) || ChannelLocked(p);
    if (held) {
      StopDDCRecordingFromStrip();
      return;
    }
    if (const uint64_t f = RecordingFrequency()) TuneDDC(f, false);
  }
  PostSetupUI();
}
