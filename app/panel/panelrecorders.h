// The receiver panel's calls into the recorder and its strip, one small
// function each, so that the panel's other files reach the two classes
// through one place.
#pragma once

#include <cstdint>

class TK418Panel;
class TK418Recorder;
class TK418RecorderPanel;
class TK418windowData;
class TmyControl;

namespace panelrec {

// The DDC recorder (kind 2) with its five playback events bound to the
// panel; the two strips "ddc" and "wav", collapsed. Null where the recorder
// class is not built in.
TK418Recorder* CreateDDCRecorder(TK418Panel* panel, TK418windowData* state);
TK418RecorderPanel* CreateStrip(TmyControl* parent, bool audio, TK418windowData* state);

bool IsRecording(TK418Recorder* recorder);
bool IsPlaying(TK418Recorder* recorder);
void StopRecordingOnUIThread(TK418Recorder* recorder);
void StopPlayback(TK418Recorder* recorder);
void SetFormat(TK418Recorder* recorder, uint32_t rate, uint32_t bits);
void WriteSamples(TK418Recorder* recorder, const void* samples, uint32_t count);
// Samples supplied (format 0 16-bit, 1 32-bit, 2 float); 0 without a recorder.
uint32_t GetSamples(TK418Recorder* recorder, void* buffer, uint32_t count, uint32_t format);
void Delete(TK418Recorder* recorder);

void Attach(TK418RecorderPanel* strip, TK418Recorder* recorder);
// Detaches the strip when it shows that recorder, which is about to go.
void Detach(TK418RecorderPanel* strip, TK418Recorder* recorder);
void Stop(TK418RecorderPanel* strip);
uint64_t Frequency(TK418RecorderPanel* strip);
void SetStripFrequency(TK418RecorderPanel* strip, uint64_t hz);
// Under the recorder's lock: whether it plays, and the played time
// (seconds since 2000, as recorded).
uint32_t PlaybackTime(TK418Recorder* recorder, bool* playing);
// The strip as the control it is, for its place and size.
TmyControl* AsControl(TK418RecorderPanel* strip);

}  // namespace panelrec
