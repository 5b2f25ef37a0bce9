// The panel's calls into its channels and the DDC recorder, answered as a
// panel without either answers them: no channel is created yet.
#include "panelUnit.h"
#include "k418windowdata.h"
// Gives fixed answers that need no channel or recorder object: queries return zero, false or null,
// and actions do nothing. Position arguments are ignored, so no index is checked or used to reach
// an array. Two methods differ: ChannelCanStream agrees to every request, and DestroyChannels
// really frees memory.
uint64_t TK418Panel::ChannelFrequency(unsigned) { return 0; }
int32_t TK418Panel::ChannelRel(unsigned) { return 0; }
int32_t TK418Panel::ChannelMinRel(unsigned) { return 0; }
// With the minimum also 0, the allowed offsets shrink to the single value 0, which ChannelRel
// reports.
int32_t TK418Panel::ChannelMaxRel(unsigned) { return 0; }
bool TK418Panel::ChannelLocked(unsigned) { return false; }
bool TK418Panel::ChannelRecording(unsigned) { return false; }
uint32_t TK418Panel::ChannelBandwidth(unsigned) { return 0; }
void TK418Panel::RetuneChannel(unsigned, uint64_t, int32_t) {}
// True means no objection: without channels, nothing holds a DDC frequency back. The apply flag
// changes nothing.
bool TK418Panel::ChannelCanStream(unsigned, uint64_t, bool) { return true; }
void TK418Panel::ResetChannelShift(unsigned) {}
void TK418Panel::ClearChannelStreaming() {}
void TK418Panel::UpdateChannelSampleRates() {}
void TK418Panel::ResetChannelSpectra(float) {}
double TK418Panel::ActiveNoiseBlankerExcess() { return 0; }
void TK418Panel::ShowActiveChannelLevels() {}
void TK418Panel::StampChannelOutOfBand(unsigned, DWORD) {}
bool TK418Panel::MarkBlockingChannels(uint64_t) { return false; }
// Neither output is written, so a caller must test the result before reading them.
bool TK418Panel::LockedSpan(uint64_t*, uint64_t*) { return false; }
bool TK418Panel::DDCRecorderRecording() { return false; }
bool TK418Panel::DDCRecorderPlaying() { return false; }
void TK418Panel::StopDDCRecordingFromStrip() {}
void TK418Panel::StopDDCPlayback() {}
void TK418Panel::SetDDCRecorderFormat(uint32_t, uint32_t) {}
// Samples are dropped, not queued for later.
void TK418Panel::WriteToDDCRecorder(const void*, uint32_t) {}
uint64_t TK418Panel::RecordingFrequency() { return 0; }
void TK418Panel::OnChannelSpectrum(TK418virtDemod*, int, float*, uint32_t) {}
void TK418Panel::ShowMarkerReadouts() {}
void TK418Panel::ShowRecorderStrip(bool, bool) {}
bool TK418Panel::AddChannel(bool) { return false; }
bool TK418Panel::RemoveChannel(unsigned) { return false; }
// Callers must test for null before using the button.
Tmy_Btn2* TK418Panel::GetChannelButton(unsigned) const { return nullptr; }
bool TK418Panel::IsAnyRecording() { return false; }
unsigned TK418Panel::ApplyVolumeToChannels() { return 0; }
unsigned TK418Panel::StopAllPlayback() { return 0; }
void TK418Panel::OnChannelButton(TmyControl*) {}
void TK418Panel::OnChannelSettingsChanged(TK418virtDemod*) {}
void TK418Panel::OnChannelPlaybackChanged(TK418virtDemod*) {}
void TK418Panel::RecolorBitmap(TmyBitmapBase*, COLORREF*, COLORREF) {}
void TK418Panel::PaintChannelTab(TmyControl*, HDC) {}
void TK418Panel::DestroyChannels() {
  // Deleting null does nothing and both pointers are cleared, so a repeated call frees nothing
  // twice.
  delete[] ChannelButtons; ChannelButtons = nullptr; delete[] Channels; Channels = nullptr;
}
