// The recorder calls of the receiver panel, answered as by a panel without
// a recorder until the recorder class is built in: nothing records or
// plays, and there is no strip.
#include "panelrecorders.h"

namespace panelrec {

TK418Recorder* CreateDDCRecorder(TK418Panel*, TK418windowData*) { return nullptr; }
TK418RecorderPanel* CreateStrip(TmyControl*, bool, TK418windowData*) { return nullptr; }
bool IsRecording(TK418Recorder*) { return false; }
bool IsPlaying(TK418Recorder*) { return false; }
void StopRecordingOnUIThread(TK418Recorder*) {}
void StopPlayback(TK418Recorder*) {}
void SetFormat(TK418Recorder*, uint32_t, uint32_t) {}
void WriteSamples(TK418Recorder*, const void*, uint32_t) {}
uint32_t GetSamples(TK418Recorder*, void*, uint32_t, uint32_t) { return 0; }
void Delete(TK418Recorder*) {}
void Attach(TK418RecorderPanel*, TK418Recorder*) {}
void Stop(TK418RecorderPanel*) {}
uint64_t Frequency(TK418RecorderPanel*) { return 0; }
void Show(TK418RecorderPanel*, bool) {}

}  // namespace panelrec
