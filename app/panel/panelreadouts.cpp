// The receiver panel's live readouts driven by its timers: the S-meter
// (throttled, smoothed, its unit buttons and its under-range mark), the
// readout labels of the gain and squelch pages, the carrier-lock mark of
// the frequency edit, the recorder strips' slide, and the arrow and volume
// steps the main window forwards.
#include <cmath>
#include <cstring>

#include "demodUnit.h"
#include "k418hostlink.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mylogo.h"
#include "mysmeter.h"
#include "panelUnit.h"
#include "panelrecorders.h"
#include "shared64.h"
#include "texttable.h"

namespace {

constexpr DWORD kSMeterPeriodMs = 20;
// A stored tick this close to the wrap starts again from 0.
constexpr DWORD kTickWrap = 0xFFFFF001u;
// Message 1030 to the host program: the level in hundredths and the
// squelch state.
constexpr UINT kHostLevel = 1030;
constexpr int kAMS = 8, kDSB = 13, kDRM = 18;
// The recorder strips open to three rows.
constexpr int kRecorderHeight = 3 * TK418Panel::kRow;

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// A UTF-16 text of the DRM status (up to its terminator or its field's end)
// in the ANSI code page.
TmyString AnsiText(const wchar_t* text, int capacity) {
  int length = 0;
  while (length < capacity && text[length]) ++length;
  if (length == 0) return TmyString("");
  char buffer[1024];
  const int n = WideCharToMultiByte(CP_ACP, 0, text, length, buffer, sizeof buffer - 1, nullptr, nullptr);
  buffer[n > 0 ? n : 0] = 0;
  return TmyString(buffer);
}
bool Down(Tmy_Btn2* button) { return button && button->IsDown() != 0; }
void ShowText(Tmy_Label* label, const TmyString& text) {
  if (label && label->GetText() != text) label->SetText(text, true);
}

}  // namespace

void TK418Panel::UpdateLevelReadouts() {
  if (LastSMeterUpdate >= kTickWrap) LastSMeterUpdate = 0;
  const DWORD now = MainTickCount();
  if (now - LastSMeterUpdate < kSMeterPeriodMs) return;
  LastSMeterUpdate = now;

  TK418virtDemod* a = GetDemod(-1);
  const TK418DemodResults* r = a ? a->GetResults() : nullptr;
  if (r) {
    const int index = a->GetSettings()->ModeIndex;
    if (index >= 0 && index < kPanelModeCount && kPanelModeCodes[index] == kDRM)
      ShowDRMStatus(r->DRMStatus, a->GetModeSettings(-1)->DRMchannel);
    const float level = Down(SMeterRMS) ? r->RMSLevel : r->PeakLevel;
    if (!(SMeterSmoothed >= -1000.0f && SMeterSmoothed <= 1000.0f)) SMeterSmoothed = level;
    const float weight = Down(SMeterAverage) ? 0.95f : 0.6f;
    float shown = weight * SMeterSmoothed + (1.0f - weight) * level;
    // In microvolts a rising level is shown at once.
    if (Down(SMeterUnitMicroVolt) && level > shown) shown = level;
    SMeterSmoothed = shown;
  }
  SMeter->SetLevel(SMeterSmoothed);
  const float floor = Down(SMeterRMS) ? -117.0f : -128.0f;
  SMeter->SetUnderRange(LevelOffset > 0 && SMeterSmoothed < floor ? 1 : 0);
  if (a) {
    const TK418DemodSettings* s = a->GetSettings();
    SMeter->SetSquelched(r->SquelchClosed ? 1 : 0);
    SMeter->SetSquelchLevel(static_cast<float>(s->LSquelch));
    SMeter->SetSquelchOff(s->SquelchValid && (s->SquelchFlags & 1) ? 0 : 1);
  }
  if (gHostLink.hosted && gHostLink.hostWindow)
    PostMessageA(gHostLink.hostWindow, kHostLevel, static_cast<WPARAM>(static_cast<int>(SMeterSmoothed * 100.0f)),
                 r ? static_cast<LPARAM>(r->SquelchClosed) : 0);
  PostControlMessage(this, kMsgLevels, static_cast<int>(SMeterSmoothed * 10.0f - 0.5f));
}

// How the channel's DRM status record reads: the decoder is active while
// its status is fresh (Valid 1); the signal counts as decoded once the
// decoder announces a service with content; the SNR is the first 8-byte
// decoder value (H1), a double in dB; the station label is the text
// message; a service's flags byte has bit 0 audio, 1 text, 2 multimedia,
// 3 data.
void TK418Panel::ShowDRMStatus(const HalvexDRMStatus& status, int service) {
  if (status.Valid != 1) {
    ShowScrollingText(DRMTextLabel, "");
    ShowText(DRMStatusLabel, TableText(474));
    return;
  }
  bool decoded = false;
  for (const HalvexDRMService& each : status.Services) decoded = decoded || each.Flags != 0;
  if (decoded) {
    double snr = 0.0;
    std::memcpy(&snr, &status.H1, sizeof snr);
    ShowText(DRMStatusLabel, TmyString(TableText(520)) + " = " + FloatToStr(snr, 1, 0) + " " + TableText(84));
  } else {
    ShowText(DRMStatusLabel, TableText(474));
    ShowScrollingText(DRMTextLabel, "");
  }
  const HalvexDRMService& s = status.Services[service >= 0 && service < 4 ? service : 0];
  TmyString line;
  if (s.Flags != 0) {
    static const int kContent[4] = {217, 521, 522, 523};
    for (int bit = 0; bit < 4; ++bit)
      if (s.Flags & (1 << bit)) line = line + TableText(kContent[bit]) + "+";
    if (line.GetLength()) line.DeleteLast(1);
  } else {
    line = " ";
  }
  line = line + " ";
  // The service's texts in the order they are read: third, second, fourth,
  // then the first.
  static const struct {
    int index;
    const char* after;
  } kOrder[4] = {{2, ", "}, {1, ", "}, {3, ", "}, {0, "   "}};
  for (const auto& o : kOrder) {
    const TmyString text = AnsiText(s.Texts[o.index], 256);
    if (text.GetLength()) line = line + text + o.after;
  }
  const TmyString message = AnsiText(status.Label, 145);
  if (message.GetLength()) line = line + message + "     ";
  ShowScrollingText(DRMTextLabel, line);
  for (int n = 0; n < 4; ++n)
    if (DRMChannelButtons[n]) DRMChannelButtons[n]->SetEnabled(status.Services[n].Flags != 0);
}

void TK418Panel::ShowScrollingText(TmyHorizScrollingLabel* label, const TmyString& text) {
  if (label && label->GetText() != text) label->SetText(text);
}

void TK418Panel::OnSMeterButton(TmyControl* sender) {
  Tmy_Btn2* button = static_cast<Tmy_Btn2*>(sender);
  if (!button || !button->IsDown()) return;
  if (button == SMeterPeak) {
    SMeterUnitMicroVolt->SetEnabled(true);
    SMeterUnitMicroVolt->SetDown(1, 0);
  } else if (button == SMeterRMS) {
    SMeterUnitDBm->SetEnabled(true);
  } else if (button == SMeterUnitS || button == SMeterUnitDBm) {
    // Peak readings have no S units and no dBm scale of their own.
    SMeterRMS->SetDown(1, 0);
    SMeterPeak->SetEnabled(false);
    SMeterRMS->SetEnabled(true);
  } else if (button == SMeterUnitMicroVolt) {
    SMeterPeak->SetEnabled(true);
    SMeterRMS->SetEnabled(true);
  }
  if (Down(SMeterRMS)) {
    SMeter->SetReadouts(1, 1, 1);
  } else {
    SMeter->SetReadouts(0, 0, 1);
    SMeter->SetRightText(TableText(451));
  }
  SMeter->SetScales(Down(SMeterUnitDBm), Down(SMeterUnitS), Down(SMeterUnitMicroVolt));
}

void TK418Panel::ShowReadoutLabels() {
  TK418virtDemod* a = GetDemod(-1);
  if (!a) return;
  const TK418DemodResults* r = a->GetResults();
  ShowText(AGCGainLabel, IntToStr(Round(LoadShared(r->CurrentGain))) + " dB");
  ShowText(SignalLevelReadout, TmyString(TableText(483)) + " " + IntToStr(Round(r->RMSLevel)) + " dBm");
  ShowText(NoiseContentReadout, TmyString(TableText(484)) + " " + IntToStr(Round(LoadShared(r->NoiseContent))) + "%");
  ShowText(VoiceContentReadout, TmyString(TableText(485)) + " " + IntToStr(Round(LoadShared(r->VoiceLevel))) + "%");
  ShowText(SINADReadout, TmyString(TableText(532)) + ": " + FloatToStr(LoadShared(r->AnalyzerMeasure1), 1, 0));
  if (TakeFrequencyInfo()) UpdateFrequencyInfo();
}

void TK418Panel::UpdateCarrierLockMark(int code) {
  if (code != kAMS && code != kDSB) return;
  TK418virtDemod* a = GetDemod(-1);
  if (!a) return;
  uint32_t lock = 0;
  std::memcpy(&lock, a->GetResults()->State1, sizeof lock);
  if ((lock != 0) == (FrequencyEdit->Tag != 0)) return;
  FrequencyEdit->Tag = lock ? 1 : 0;
  FrequencyEdit->Invalidate();
}

void TK418Panel::PaintSyncIndicator(TmyControl* sender, HDC dc) {
  TK418virtDemod* a = GetDemod(-1);
  if (!a || sender != FrequencyEdit || !PadlockViolet[1]) return;
  uint32_t lock = 0;
  std::memcpy(&lock, a->GetResults()->State1, sizeof lock);
  const int index = a->GetSettings()->ModeIndex;
  if (index < 0 || index >= kPanelModeCount || kPanelModeCodes[index] != kAMS || !lock) return;
  RecolorBitmap(PadlockViolet[1], &PadlockColours[1], static_cast<COLORREF>(FrequencyEdit->GetTextColor()));
  const int b = FrequencyEdit->GetBorderWidth() + 1;
  PadlockViolet[1]->TransparentDraw(dc, b, b, 0, PadlockViolet[1]->GetWidth(), PadlockViolet[1]->GetHeight());
}

bool TK418Panel::AnimateRecorderStrip(TK418RecorderPanel* strip, Tmy_Panel* gap) {
  TmyControl* control = panelrec::AsControl(strip);
  if (!control) return true;
  const int h = control->GetBoundsHeight();
  const int target = control->Tag == 1 ? kRecorderHeight : 0;
  if (h == target) return true;
  int next;
  if (target > h) next = h < kRecorderHeight - 12 ? h + 12 : h + 1;
  else next = h >= 13 ? h - 12 : h - 1;
  control->Resize(control->GetBoundsWidth(), next);
  if (next == 0 && gap) gap->SetVisible(false);
  return false;
}

void TK418Panel::StepFrequency(bool up) { StepByKnob(up ? 1 : -1); }

void TK418Panel::StepVolume(bool up) {
  TK418virtDemod* a = GetDemod(-1);
  TK418ModeSettings* mode = a ? a->GetModeSettings(-1) : nullptr;
  if (mode) VolumeEdit->SetValue(mode->Volume + (up ? 1 : -1));
}

void TK418Panel::OnDRMChannelButton(TmyControl* sender) {
  TK418virtDemod* a = GetDemod(-1);
  if (!a || !sender) return;
  const int index = a->GetSettings()->ModeIndex;
  if (index < 0 || index >= kPanelModeCount || kPanelModeCodes[index] != 18) return;
  if (TK418ModeSettings* mode = a->GetModeSettings(-1)) mode->DRMchannel = sender->Tag;
  a->SetDRMChannel(static_cast<uint32_t>(sender->Tag));
}
