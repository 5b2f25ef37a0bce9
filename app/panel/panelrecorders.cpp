// The recorder calls of the receiver panel: the DDC recorder with its
// playback events, the two control strips, and the few operations the
// panel's other files use on any recorder (a channel's may be missing).
#include "panelrecorders.h"

#include <vector>

#include "k418recorder.h"
#include "k418recorderpanel.h"
#include "k418windowdata.h"
#include "panelUnit.h"

namespace panelrec {

TK418Recorder* CreateDDCRecorder(TK418Panel* panel, TK418windowData* state) {
  TK418Recorder* recorder = new TK418Recorder(state, &state->DDCRecording, TK418Recorder::kDDC);
  recorder->OnPlaybackStarted.Bind(&TK418Panel::OnPlaybackStarted, panel);
  recorder->OnPlaybackFormat.Bind(&TK418Panel::OnPlaybackFormatChanged, panel);
  recorder->OnPlaybackCorrection.Bind(&TK418Panel::OnPlaybackFrequencyChanged, panel);
  recorder->OnPlaybackPaused.Bind(&TK418Panel::OnPlaybackPaused, panel);
  recorder->OnPlaybackStopped.Bind(&TK418Panel::OnPlaybackStopped, panel);
  recorder->OnRetune.Bind(&TK418Panel::OnRecorderRetune, panel);
  return recorder;
}

TK418RecorderPanel* CreateStrip(TmyControl* parent, bool audio, TK418windowData* state) {
  TK418RecorderPanel* strip = new TK418RecorderPanel(parent, audio ? "wav" : "ddc", audio, state);
  // Docked at the foot of its side, as wide as the side, with its gap
  // (docked the same way, made next) between it and the scopes: opening it
  // shortens the scopes and covers none of their headers.
  strip->SetAlign(6);
  strip->Resize(strip->GetBoundsWidth(), 0);
  return strip;
}

bool IsRecording(TK418Recorder* recorder) { return recorder && recorder->IsRecording(); }
bool IsPlaying(TK418Recorder* recorder) { return recorder && recorder->IsPlaying(); }

void StopRecordingOnUIThread(TK418Recorder* recorder) {
  if (recorder) recorder->StopRecordingOnUIThread();
}

void StopPlayback(TK418Recorder* recorder) {
  if (recorder) recorder->StopPlayback();
}

void SetFormat(TK418Recorder* recorder, uint32_t rate, uint32_t bits) {
  if (recorder) recorder->SetFormat(rate, bits, bits == 32 ? 1 : 0);
}

void WriteSamples(TK418Recorder* recorder, const void* samples, uint32_t count) {
  if (recorder) recorder->WriteSamples(samples, count);
}

uint32_t GetSamples(TK418Recorder* recorder, void* buffer, uint32_t count, uint32_t format) {
  if (!recorder || !buffer) return 0;
  // A DDC recorder always hands out 32-bit pairs: a 16-bit pull is filled
  // through a scratch block of the pulling thread and narrowed, so the
  // caller's buffer never gets more than it holds.
  if (recorder->GetKind() == TK418Recorder::kDDC && format == 0) {
    thread_local std::vector<int32_t> wide;
    wide.resize(2 * static_cast<size_t>(count));
    if (!recorder->GetSamples(wide.data(), count, 1)) return 0;
    int16_t* narrow = static_cast<int16_t*>(buffer);
    for (size_t i = 0; i < wide.size(); ++i) narrow[i] = static_cast<int16_t>(wide[i] >> 16);
    return count;
  }
  return recorder->GetSamples(buffer, count, format) ? count : 0;
}

void Delete(TK418Recorder* recorder) { delete recorder; }

void Attach(TK418RecorderPanel* strip, TK418Recorder* recorder) {
  if (strip) strip->UpdateStatus(recorder);
}

void Detach(TK418RecorderPanel* strip, TK418Recorder* recorder) {
  if (strip && recorder && strip->GetRecorder() == recorder) strip->UpdateStatus(nullptr);
}

void Stop(TK418RecorderPanel* strip) {
  if (strip) strip->Stop();
}

uint64_t Frequency(TK418RecorderPanel* strip) { return strip ? strip->GetFrequency() : 0; }

void SetStripFrequency(TK418RecorderPanel* strip, uint64_t hz) {
  if (strip) strip->SetFrequency(hz);
}

uint32_t PlaybackTime(TK418Recorder* recorder, bool* playing) {
  *playing = false;
  if (!recorder) return 0;
  recorder->Lock();
  *playing = recorder->IsPlaying();
  const uint32_t seconds = *playing ? recorder->GetPlaybackTime() : 0;
  recorder->Unlock();
  return seconds;
}

TmyControl* AsControl(TK418RecorderPanel* strip) { return strip; }

}  // namespace panelrec
