// The recorder calls of the receiver panel: the DDC recorder with its
// playback events, the two control strips, and the few operations the
// panel's other files use on any recorder (a channel's may be missing).
#include "panelrecorders.h"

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
  return recorder && recorder->GetSamples(buffer, count, format) ? count : 0;
}

void Delete(TK418Recorder* recorder) { delete recorder; }

void Attach(TK418RecorderPanel* strip, TK418Recorder* recorder) {
  if (strip) strip->UpdateStatus(recorder);
}

void Stop(TK418RecorderPanel* strip) {
  if (strip) strip->Stop();
}

uint64_t Frequency(TK418RecorderPanel* strip) { return strip ? strip->GetFrequency() : 0; }

void Show(TK418RecorderPanel* strip, bool show) {
  if (strip) strip->Resize(strip->GetBoundsWidth(), show ? TK418RecorderPanel::kHeight : 0);
}

}  // namespace panelrec
