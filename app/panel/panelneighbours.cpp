// What the receiver panel asks of its channels and of the DDC recorder,
// gathered in one place: the tuning model, the DDC path and the readouts
// reach the two classes only through these operations.
#include <cstring>

#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybutton.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mydateedit.h"
#include "mydatetime.h"
#include "mylabel.h"
#include "mypausebuffer.h"
#include "myscrollbar.h"
#include "myscope3d.h"
#include "mytabcontrol.h"
#include "myscopezoomed.h"
#include "mysmeter.h"
#include "texttable.h"
#include "panelUnit.h"
#include "panelrecorders.h"
#include "shared64.h"

namespace {

constexpr uint32_t kNotifyResults = 0x0E09;
// Without audio spectra for this long the audio scope is cleared.
constexpr DWORD kAudioSilenceMs = 1000;

}  // namespace

uint64_t TK418Panel::ChannelFrequency(unsigned position) {
  return static_cast<uint64_t>(LoadShared(Channels[position]->GetSettings()->Freq));
}

int32_t TK418Panel::ChannelRel(unsigned position) { return Channels[position]->GetRelativeFrequency(); }
int32_t TK418Panel::ChannelMinRel(unsigned position) { return Channels[position]->GetMinRelativeFrequency(); }
int32_t TK418Panel::ChannelMaxRel(unsigned position) { return Channels[position]->GetMaxRelativeFrequency(); }
bool TK418Panel::ChannelLocked(unsigned position) { return Channels[position]->GetSettings()->Locked != 0; }

bool TK418Panel::ChannelRecording(unsigned position) {
  return panelrec::IsRecording(Channels[position]->GetRecorder());
}

uint32_t TK418Panel::ChannelBandwidth(unsigned position) {
  TK418ModeSettings* mode = Channels[position]->GetModeSettings(-1);
  return mode && mode->Bandwidth > 0 ? static_cast<uint32_t>(mode->Bandwidth) : 0;
}

void TK418Panel::RetuneChannel(unsigned position, uint64_t frequency, int32_t rel) {
  Channels[position]->SetFreq(static_cast<int64_t>(frequency), rel, false);
}

bool TK418Panel::ChannelCanStream(unsigned position, uint64_t ddcFrequency, bool apply) {
  return Channels[position]->UpdateStreaming(static_cast<int64_t>(ddcFrequency), apply);
}

void TK418Panel::ResetChannelShift(unsigned position) { Channels[position]->ResetShift(); }

void TK418Panel::ClearChannelStreaming() {
  for (unsigned p = 0; p < State->RXCount; ++p) Channels[p]->GetSettings()->Streaming = 0;
}

void TK418Panel::UpdateChannelSampleRates() {
  for (unsigned p = 0; p < State->RXCount; ++p) Channels[p]->UpdateSampleRate();
}

void TK418Panel::ResetChannelSpectra(float conversion) {
  (void)conversion;  // the channel rebuilds its own conversion
  for (unsigned p = 0; p < State->RXCount; ++p) Channels[p]->ResetIFSpectrum();
}

double TK418Panel::ActiveNoiseBlankerExcess() {
  TK418virtDemod* active = GetActiveChannel();
  return active ? LoadShared(active->GetResults()->NBExcess) : 0.0;
}

void TK418Panel::ShowActiveChannelLevels() {
  TK418virtDemod* active = GetActiveChannel();
  if (!active || !State->Window) return;
  TK418DemodResults* results = active->GetResults();
  struct {
    uint32_t kind;
    int32_t offset;
    int32_t state6;
    int32_t state3;
  } record = {7, results->TuningOffset, 0, static_cast<int32_t>(LoadShared(results->State3))};
  std::memcpy(&record.state6, results->State6, sizeof record.state6);
  static_assert(sizeof record == 16, "the plug-ins read 16 bytes");
  State->Window->NotifyPlugins(kNotifyResults, 0, 16, &record);
}

namespace {

// Buffers longer than a day are shown as a day.
constexpr uint32_t kLongestPause = 86400;
// The settings page of the time shift.
constexpr int kPausePage = 7;

void ShowText(Tmy_Label* label, const TmyString& text) {
  if (label && label->GetText() != text) label->SetText(text, true);
}
void Usable(TmyControl* control, bool enabled) {
  if (control && control->IsEnabled() != enabled) control->SetEnabled(enabled);
}

}  // namespace

TmyString TK418Panel::FormatPauseDelay(uint32_t seconds) {
  TmyString days;
  if (seconds >= 2 * kLongestPause) days = IntToStr(static_cast<int>(seconds / kLongestPause)) + " " + TableText(512) + ", ";
  else if (seconds >= kLongestPause) days = TmyString("1 ") + TableText(514) + ", ";
  const uint32_t rest = seconds % kLongestPause;
  char clock[16];
  MsvcrtSnprintf(clock, sizeof clock, "%02u:%02u:%02u", rest / 3600, rest / 60 % 60, rest % 60);
  return TmyString(TableText(508)) + " " + days + clock;
}

// The time shift's readouts of the active channel, after each level update.
// They only show the channel: the guard keeps the maximum's new bound (which
// may cut the edit's value) from writing back into the channel's setting.
void TK418Panel::ShowPauseReadouts() {
  TK418virtDemod* a = GetActiveChannel();
  if (!a || !DelayBar) return;
  TK418DemodSettings* s = a->GetSettings();
  const bool saved = UpdatingControls;
  UpdatingControls = true;
  // The drive is asked only while the Pause page shows what it says: the
  // user data folder may be on a network share, and this runs twenty times
  // a second on the GUI thread.
  if (SettingsTabs && SettingsTabs->GetActiveTab() == kPausePage) {
    uint32_t length = a->GetPauseLength();
    if (length > kLongestPause) length = kLongestPause;
    ShowText(DiskSpaceReadout, TmyString(TableText(506)) + " " + IntToStr(static_cast<int>(length / 3600)) + " " +
                                   TableText(513));
    // Without a length (no stream rate yet, no drive) the bound stays; it
    // is never below the edit's own least, one minute. A new bound shows
    // the setting within it (an unchanged one leaves the edit alone: the
    // user may be typing into it).
    const uint32_t most = length / 60 * 60;
    const int64_t bound = most > 60 ? most : 60;
    if (length > 0 && MaxBufferTimeEdit->GetMax() != bound) {
      MaxBufferTimeEdit->SetMax(bound);
      MaxBufferTimeEdit->SetValue(s->MaxPauseLengthSecs);
    }
  }

  uint32_t end = a->GetPauseEndTime(), play = a->GetPausePlayTime();
  if (end < play) end = play;
  // Caught up with live reception: live audio, not the paused state. The
  // readouts below show the channel as it is afterwards.
  if (end == play && s->PausePlaying) a->GoLive();
  const bool on = s->PauseRecording != 0, playing = s->PausePlaying != 0;
  Usable(DelayBar, playing);
  for (TmyControl* c : {static_cast<TmyControl*>(MaxBufferTimeLabel), static_cast<TmyControl*>(MaxBufferTimeEdit),
                        static_cast<TmyControl*>(MaxBufferTimeUnit)})
    Usable(c, !on);
  Usable(ResumeButton, end != play);
  Usable(SkipButton, end != play);
  Usable(OrigTimeReadout, on);
  ShowText(CurrentDelayReadout, FormatPauseDelay(end - play));
  if (!DelayBar->IsTracking()) ShowPausePosition(play, end);
  if (TK418window* window = State->Window) {
    TmyDateTime at;
    if (s->PausePlaying) {
      at.SetSecondsSince2000(static_cast<uint32_t>(DelayBar->GetPosition()));
      ShowText(OrigTimeReadout, TmyString(TableText(510)) + ": " + window->FormatDateTime(at.GetValue()));
    } else if (on) {
      at.SetSecondsSince2000(static_cast<uint32_t>(DelayBar->GetMin()));
      ShowText(OrigTimeReadout, TmyString(TableText(515)) + ": " + window->FormatDateTime(at.GetValue()));
    }
  }
  UpdatingControls = saved;
}

// The bar spans the buffered stream from the play position (its start) to
// the newest second; a tenth of it is a page.
void TK418Panel::ShowPausePosition(uint32_t play, uint32_t end) {
  DelayBar->SetRange(play, end, 0, play, 0, 0);
  const int64_t page = (static_cast<int64_t>(end) - play) / 10;
  DelayBar->SetPageStep(page > 1 ? page : 1);
}

// A move of the bar skips to the second it points at. The bar's start is
// the play position when the bar was last set; playback has gone on since
// (during a drag the bar is not set), so the skip is measured from where
// playback is now, and never runs past the second the user chose. The bar
// then starts at the new play position, so held arrows and repeated page
// clicks each skip one step rather than adding up.
void TK418Panel::SkipToPausePosition() {
  TK418virtDemod* a = GetActiveChannel();
  if (!a) return;
  const int64_t target = DelayBar->GetPosition();
  const int64_t play = a->GetPausePlayTime();
  if (target > play) a->SkipPauseBuffer(static_cast<uint32_t>(target - play));
  uint32_t end = a->GetPauseEndTime();
  const uint32_t now = a->GetPausePlayTime();
  if (end < now) end = now;
  ShowPausePosition(now, end);
}

// A channel that holds the DDC back shows it on its tab for two seconds:
// the padlock of a locked one blinks (the lock stamp), the recording mark
// of a recording one (the out-of-band stamp).
void TK418Panel::StampChannelOutOfBand(unsigned position, DWORD now, bool recording) {
  uint32_t* stamps = Channels[position]->GetSettings()->IndicatorTicks;
  if (ChannelLocked(position)) stamps[0] = now;
  if (recording) stamps[1] = now;
}

bool TK418Panel::MarkBlockingChannels(uint64_t requested) {
  const DWORD now = MainTickCount();
  if (DDCRecorderPlaying() && requested != State->DDCFrequency) PlaybackMoveTime = now;
  bool marked = false;
  const int active = State->ActiveChannel;
  for (unsigned p = 0; p < State->RXCount; ++p) {
    const bool recording = ChannelRecording(p);
    if (!recording && !(ChannelLocked(p) && static_cast<int>(p) != active)) continue;
    const int64_t f = static_cast<int64_t>(ChannelFrequency(p));
    const int64_t low = f - ChannelMaxRel(p), high = f - ChannelMinRel(p);
    const int64_t centre = static_cast<int64_t>(requested);
    if (centre < low || centre > high) {
      StampChannelOutOfBand(p, now, recording);
      marked = true;
    }
  }
  return marked;
}

bool TK418Panel::LockedSpan(uint64_t* low, uint64_t* high) {
  if (!GetActiveChannel()) return false;
  int64_t lo = FrequencyEdit->GetValue(), hi = lo;
  for (unsigned p = 0; p < State->RXCount; ++p) {
    if (!ChannelRecording(p) && !ChannelLocked(p)) continue;
    const int64_t f = static_cast<int64_t>(ChannelFrequency(p));
    const int64_t half = ChannelBandwidth(p) / 2;
    if (f - half < lo) lo = f - half;
    if (f + half > hi) hi = f + half;
  }
  *low = static_cast<uint64_t>(lo);
  *high = static_cast<uint64_t>(hi);
  return true;
}

bool TK418Panel::DDCRecorderRecording() { return panelrec::IsRecording(DDCRecorder); }
bool TK418Panel::DDCRecorderPlaying() { return panelrec::IsPlaying(DDCRecorder); }

void TK418Panel::StopDDCRecordingFromStrip() {
  panelrec::Stop(DDCRecorderPanel);
}

void TK418Panel::StopDDCPlayback() {
  panelrec::StopPlayback(DDCRecorder);
}

uint32_t TK418Panel::PullDDCPlayback(void* buffer, uint32_t count, uint32_t format) {
  return panelrec::GetSamples(DDCRecorder, buffer, count, format);
}

uint32_t TK418Panel::PullChannelPlayback(TK418virtDemod* channel, float* buffer, uint32_t count) {
  return channel ? panelrec::GetSamples(channel->GetRecorder(), buffer, count, 2) : 0;
}

void TK418Panel::StopChannelPlayback(TK418virtDemod* channel) {
  if (channel) panelrec::StopPlayback(channel->GetRecorder());
}

void TK418Panel::SetDDCRecorderFormat(uint32_t rate, uint32_t bits) {
  panelrec::SetFormat(DDCRecorder, rate, bits);
}

void TK418Panel::WriteToDDCRecorder(const void* samples, uint32_t count) {
  panelrec::WriteSamples(DDCRecorder, samples, count);
}

uint64_t TK418Panel::RecordingFrequency() { return panelrec::Frequency(DDCRecorderPanel); }

void TK418Panel::OnChannelSpectrum(TK418virtDemod* sender, int kind, float* values, uint32_t count) {
  // On the channel's own threads: only the scopes' trace operations, which
  // take the scopes' locks; the readouts follow on the GUI thread.
  if (sender != GetActiveChannel()) return;
  (void)values, (void)count;
  TmySpectrumBuffer* buffer = sender->GetSpectrumBuffer(kind);
  if (!buffer) return;
  const DWORD now = MainTickCount();
  if (now - LastAudioSpectrum.load() > kAudioSilenceMs) {
    AudioScope->PaintGraph(0, nullptr, 0);
    AudioScope->PaintGraph(1, nullptr, 0);
  }
  // A pause that holds the audio back shows no data.
  const bool held = PauseHoldsAudio(sender);
  const float* shown = held ? nullptr : buffer->GetAverage();
  const uint32_t bins = held ? 0 : buffer->GetBinCount();
  TK418ModeSettings* mode = sender->GetModeSettings(-1);
  const bool second = mode && mode->EnableAudioFilter;
  if (kind == 0) {
    IFScope->PaintGraph(0, shown, bins);
  } else if (kind == 1) {
    if (second) AudioScope->PaintGraph(1, shown, bins);
  } else {
    LastAudioSpectrum.store(now);
    AudioScope->PaintGraph(0, shown, bins);
    if (!second) AudioScope->PaintGraph(1, nullptr, 0);
  }
  Repaint.fetch_or(kind == 0 ? 1 : 2);
  LevelUpdate.store(1);
}

// The demodulator and audio scopes' readouts at their cursors, after new
// spectra of the active channel.
void TK418Panel::RefreshChannelReadouts() {
  const int changed = Repaint.exchange(0);
  if (changed & 1) OnScopeClick(IFScope, IFScope->GetCursorFrequency(), 0);
  if (changed & 2) OnScopeClick(AudioScope, AudioScope->GetCursorFrequency(), 0);
}

// The level at each label in use replaces its second text.
void TK418Panel::ShowLabelLevels() {
  TK418virtDemod* active = GetActiveChannel();
  bool ddc = false, audio = false;
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    TmyScopeLabel* label = DDCScope->GetFrequencyLabel(i);
    if (label->used) {
      const TmyString text = IntToStr(static_cast<int>(GetDDCLevelAt(static_cast<uint64_t>(label->frequency)))) +
                             " " + TableText(79);
      if (label->text2 != text) {
        label->text2 = text;
        Waterfall->GetFrequencyLabel(i)->text2 = text;
        ddc = true;
      }
    }
    TmyScopeLabel* mark = AudioScope->GetFrequencyLabel(i);
    if (mark->used && active) {
      const TmyString text = IntToStr(static_cast<int>(active->GetSpectrumLevelAt(mark->frequency, true))) + " " +
                             TableText(84);
      if (mark->text2 != text) mark->text2 = text, audio = true;
    }
  }
  if (ddc) {
    DDCScope->InvalidateTraces();
    Waterfall->Invalidate();
  }
  if (audio) AudioScope->InvalidateTraces();
}

void TK418Panel::ShowMarkerReadouts() {
  ShowLabelLevels();
  TK418virtDemod* active = GetActiveChannel();
  if (!active || !SMeter) return;
  SMeter->SetLeftText(LevelOffset > 0 ? TableText(516) : LevelOffset < 0 ? TableText(517) : "");
  const float level = active->GetResults()->RMSLevel;
  if (SMeterAverage && SMeterAverage->IsDown()) SMeterReading = SMeterReading * 0.9f + (level + 106.9f) * 0.1f;
  else SMeterReading = level + 106.9f;
  TmyString text;
  if (State->ShowDBuV) {
    char reading[32];
    MsvcrtSnprintf(reading, sizeof reading, "%.1fdB", static_cast<double>(SMeterReading));
    char microVolt[8] = {};
    WideCharToMultiByte(CP_ACP, 0, L"\u00B5V", -1, microVolt, sizeof microVolt, nullptr, nullptr);
    text = TmyString(reading) + microVolt;
  } else if (State->ADCLevel >= 32700) {
    text = TableText(518);
  } else if (!active->GetSettings()->IsAGC) {
    text = TmyString(TableText(519)) + " ";
  }
  SMeter->SetValueText(text);
}

void TK418Panel::ShowRecorderStrip(bool ddc, bool show) {
  // The slide timer opens or closes the strip; its gap shows while it is
  // open and goes when it has closed.
  if (TmyControl* strip = panelrec::AsControl(ddc ? DDCRecorderPanel : AudioRecorderPanel)) strip->Tag = show ? 1 : 0;
  Tmy_Panel* gap = ddc ? DDCRecorderGap : AudioRecorderGap;
  if (gap && show) gap->SetVisible(true);
}
