// The receiver panel's two text overlays: the measurements of the active
// channel over the demodulator and audio scopes and the data rates over
// the DDC scope, switched by the main menu and redrawn by the slow timer.
#include <cmath>
#include <cstring>

#include "demodUnit.h"
#include "k418netclient.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "mydatetime.h"
#include "mybitmap.h"
#include "mydrawing.h"
#include "myformat.h"
#include "myregistry.h"
#include "myscopezoomed.h"
#include "mystringlist.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "shared64.h"
#include "texttable.h"

namespace {

// Both overlays keep this width; the height holds until RenderTextOverlay finds that its lines
// need another.
constexpr int kOverlaySide = 150;
constexpr uint8_t kOverlayMinAlpha = 100, kOverlayMaxAlpha = 200;
constexpr int kOverlayAlign = 2;  // counted from the scope's right edge
constexpr int kAM = 1, kAMS = 8, kFM = 2, kFSK = 7, kDRM = 18;
// Added to the DDC stream's bytes: the other streams of the card.
constexpr uint64_t kStreamBase = 2621440, kWideStreamExtra = 640000;

// Halves go up on both sides of zero: 2.5 gives 3, but -2.5 gives -2.
int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

TmyString Line(unsigned text, const TmyString& value) { return TmyString(TableText(text)) + ": " + value; }

// v to `digits` significant figures, halves away from zero.
uint64_t Significant(uint64_t v, unsigned digits) {
  uint64_t limit = 1;
  for (unsigned i = 0; i < digits; ++i) limit *= 10;
  // Grows to the smallest power of ten that leaves at most `digits` digits. For 2621440 and 3
  // digits the limit is 1000 and the unit 10000, so the result is 262 * 10000 = 2620000. A v of 0
  // keeps unit 1 and returns 0.
  uint64_t unit = 1;
  while (v / unit >= limit) unit *= 10;
  return (v + unit / 2) / unit * unit;
}

}  // namespace

// Passes on the current pointer, null included, so it has to run after a bitmap is replaced or
// deleted.
void TK418Panel::AttachOverlay(bool dataRates) {
  if (dataRates) {
    DDCScope->SetOverlayBitmap(RatesOverlay, 0, 0, kOverlayMinAlpha, kOverlayMaxAlpha, kOverlayAlign);
    return;
  }
  for (TmyScopeZoomed* scope : {IFScope, AudioScope})
    scope->SetOverlayBitmap(MeasureOverlay, 0, 0, kOverlayMinAlpha, kOverlayMaxAlpha, kOverlayAlign);
  MeasureAttached = MeasureOverlay != nullptr;
}

void TK418Panel::ToggleScopeOverlay(bool dataRates) {
  // A reference, so that the delete and the new below change the member itself.
  TmyBitmapDD*& overlay = dataRates ? RatesOverlay : MeasureOverlay;
  if (overlay) {
    delete overlay;
    overlay = nullptr;
  } else {
    overlay = new TmyBitmapDD(kOverlaySide, kOverlaySide);
  }
  // Needed in both cases: after a delete it gives the scopes null in place of the freed bitmap.
  AttachOverlay(dataRates);
}

// Takes the member's address because a change of height swaps the bitmap. An empty slot means the
// overlay is switched off, and nothing is drawn.
void TK418Panel::RenderTextOverlay(TmyBitmapDD** slot, const TmyStringList& lines) {
  if (!slot || !*slot) return;
  TmyStyleRef* look = gCurrentStyles.Find("Panel");
  HFONT font = GetFont();
  // The screen's DC serves just to measure the font, as the height must be known before the bitmap
  // to draw on is settled.
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA metrics = {};
  GetTextMetricsA(screen, &metrics);
  SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  const int rowHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 13;
  const int height = static_cast<int>(lines.GetCount()) * rowHeight + 4;
  if ((*slot)->GetHeight() != height) {
    // The old bitmap still supplies the width, so it is deleted afterwards.
    TmyBitmapDD* resized = new TmyBitmapDD((*slot)->GetWidth(), height);
    delete *slot;
    *slot = resized;
    // Whichever slot was resized, both attachments are renewed, so the scopes concerned drop the
    // deleted bitmap for the new one.
    AttachOverlay(true);
    AttachOverlay(false);
  }
  TmyFrameParams p = {};
  for (int i = 0; i < 9; ++i) p[i] = look ? look->GetValue(i) : 0;
  HDC dc = (*slot)->GetDC();
  RECT all = {0, 0, (*slot)->GetWidth(), height};
  HBRUSH back = CreateSolidBrush(static_cast<COLORREF>(p[kStyleBack]));
  FillRect(dc, &all, back);
  DeleteObject(back);
  // Read while p still holds the style's own border size, which the frame settings below
  // overwrite.
  const int inset = p[kStyleBorderSize] + 2;
  for (unsigned i = 0; i < static_cast<unsigned>(lines.GetCount()); ++i) {
    RECT row = {inset, inset + static_cast<int>(i) * rowHeight, all.right - inset, inset + static_cast<int>(i + 1) * rowHeight};
    if (const TmyString* text = lines.GetString(i)) DrawShadowText(dc, &row, *text, font, kAlignLeft | kAlignTop, &p);
  }
  p[kStyleBorderSize] = 2;
  p[kStyleBorderStyle] = 6;
  DrawFrameStyle(dc, &all, &p, static_cast<COLORREF>(p[kStyleBack]));
  if (MeasureOverlay == *slot) {
    IFScope->InvalidateTraces();
    AudioScope->InvalidateTraces();
  } else {
    DDCScope->InvalidateTraces();
  }
}

void TK418Panel::MeasurementLines(TK418virtDemod* a, int code, TmyStringList* lines) {
  const TK418DemodResults* r = a->GetResults();
  // Percent of 32768, rounded by adding half the divisor: a level of 8192 gives (819200 + 16384) /
  // 32768 = 25.
  lines->Add(Line(528, IntToStr((static_cast<int64_t>(State->ADCLevel) * 100 + 16384) / 32768) + "%"), -1);
  lines->Add(Line(529, FrequencyToStr(r->TuningOffset, true, -1)), -1);
  if (code == kAM || code == kAMS) lines->Add(Line(530, IntToStr(Round(LoadShared(r->State3))) + "%"), -1);
  if (code == kFM) {
    uint32_t deviation = 0;
    // Copies the first four bytes of State6 as a number, which needs no alignment of the field,
    // unlike a cast pointer.
    std::memcpy(&deviation, r->State6, sizeof deviation);
    lines->Add(Line(531, FrequencyToStr(deviation, true, -1)), -1);
  }
  lines->Add(Line(532, IntToStr(static_cast<int64_t>(LoadShared(r->AnalyzerMeasure1))) + " " + TableText(84)), -1);
  lines->Add(Line(533, IntToStr(static_cast<int64_t>(LoadShared(r->AnalyzerMeasure2))) + " %"), -1);
}

void TK418Panel::ShowMeasurements(TK418virtDemod* a, int code) {
  if (!MeasureOverlay) return;
  // These modes show no measurements. The bitmap itself is kept, so the overlay can return when
  // the mode changes.
  if (code == kFSK || code == kDRM) {
    IFScope->SetOverlayBitmap(nullptr, 0, 0, 0, 0, 0);
    AudioScope->SetOverlayBitmap(nullptr, 0, 0, 0, 0, 0);
    MeasureAttached = false;
    return;
  }
  TmyStringList lines(8, 0);
  MeasurementLines(a, code, &lines);
  RenderTextOverlay(&MeasureOverlay, lines);
  // Comes after the rendering because a resize there has already attached the bitmap and set the
  // flag.
  if (!MeasureAttached) AttachOverlay(false);
}

uint64_t TK418Panel::StreamRate() {
  const unsigned type = State->DDCType;
  // An index past the list gives a rate of 0. As `type` is unsigned, a negative DDCType fails the
  // same test.
  const uint64_t rate = type < static_cast<unsigned>(State->DDCSampleRates.GetCount()) ? State->DDCSampleRates.GetValue(type) : 0;
  const uint32_t bits = type < static_cast<unsigned>(State->DDCBitsPerSample.GetCount()) ? State->DDCBitsPerSample.GetValue(type) : 0;
  // Two values per sample, of 2 bytes at 16 bits and 3 otherwise. A rate of 1000000 at 16 bits
  // gives 4000000 + 2621440 = 6621440 bytes.
  uint64_t bytes = rate * 2 * (bits == 16 ? 2 : 3) + kStreamBase;
  if (rate >= 2000000) bytes += kWideStreamExtra;
  return bytes;
}

void TK418Panel::ShowDataRates(TK418virtDemod* a) {
  if (!RatesOverlay) return;
  TmyProfilerScope profile(__LINE__, __FILE__, "TK418Panel::DoOnTimer");
  TmyStringList lines(8, 0);
  DataRateLines(a, &lines);
  RenderTextOverlay(&RatesOverlay, lines);
}

void TK418Panel::DataRateLines(TK418virtDemod* a, TmyStringList* out) {
  const uint32_t measured[4] = {static_cast<uint32_t>(Round(DDCRateMeter.GetRate())),
                                static_cast<uint32_t>(Round(a->GetDDC2RateMeter()->GetRate())),
                                static_cast<uint32_t>(Round(a->GetAudioRateMeter()->GetRate())),
                                static_cast<uint32_t>(Round(a->GetWaveOutRate()))};
  // A stored rate of 0 takes the first measurement as it is.
  for (int i = 0; i < 4; ++i) {
    if (DataRates[i] == 0) DataRates[i] = measured[i];
    // A running mean that moves a sixteenth of the way per call: 1000 stored and 1160 measured
    // give 1010. The 64-bit factor keeps 15 times the rate from overflowing.
    DataRates[i] = static_cast<uint32_t>((15ull * DataRates[i] + measured[i]) / 16);
  }
  const uint64_t stream = StreamRate();
  if (DataCounter == 0) DataCounter = stream;
  DataCounter = (15 * DataCounter + stream) / 16;

  TmyStringList& lines = *out;
  TK418NetLinkFigures link;
  // The order matters: the pointer is tested before it is used, and `link` is read only once
  // GetLinkFigures has succeeded. Otherwise the card's figures are shown.
  if (State->Client && State->Client->IsLinkUp() && State->Client->GetLinkFigures(&link)) {
    // A network client's streams come from its link, not from a card.
    auto bytes = [](uint64_t n) { return ByteSizeToStr(Significant(n, 3), false, false); };
    // Tests the sign first, since converting a negative double to an unsigned type is undefined.
    auto rate = [&](double r) { return bytes(r > 0 ? static_cast<uint64_t>(r + 0.5) : 0) + "/s"; };
    lines.Add(Line(534, bytes(link.bytesReceived)), -1);
    lines.Add(Line(535, rate(link.receiveRate)), -1);
    lines.Add(Line(536, rate(link.audioRate)), -1);
    lines.Add(Line(537, rate(link.spectrumRate)), -1);
    lines.Add(Line(538, bytes(link.bytesSent)), -1);
    lines.Add(Line(539, rate(link.sendRate)), -1);
    TmyString audio = IntToStr(link.audioSampleRate / 1000) + " kHz";
    if (link.audioBitRate) audio = audio + ", " + IntToStr(link.audioBitRate / 1024) + " kbps";
    lines.Add(Line(217, audio), -1);
    lines.Add(Line(540, IntToStr(link.latencyMs) + " ms"), -1);
    const int64_t now = TmyDateTime(MainNow(true)).GetSecondsSince2000();
    // Signed arithmetic and the test give 0, not a huge duration, when the clock has been set back
    // behind the connect time.
    const int64_t up = now > int64_t(link.connectTime) ? now - int64_t(link.connectTime) : 0;
    lines.Add(Line(541, DurationToStr(static_cast<uint64_t>(up) * 1000, false, true)), -1);
  } else {
    lines.Add(Line(542, ByteSizeToStr(Significant(DataCounter, 3), false, false) + "/s"), -1);
    lines.Add(Line(543, FrequencyToStr(SmoothedADCRate, false, -1)), -1);
    lines.Add(Line(544, FrequencyToStr(DataRates[0], false, -1)), -1);
    lines.Add(Line(545, FrequencyToStr(DataRates[1], false, -1)), -1);
  }
  lines.Add(Line(546, FrequencyToStr(DataRates[2], true, -1)), -1);
  lines.Add(Line(547, FrequencyToStr(DataRates[3], true, -1)), -1);
  // Counts 20 ms per queued buffer plus one more: 4 queued give 5 * 1000 / 50 = 100 ms, and an
  // empty queue shows 20 ms.
  lines.Add(Line(548, IntToStr((static_cast<int64_t>(a->GetWaveOutQueued()) + 1) * 1000 / 50) + " ms"), -1);
  lines.Add(Line(549, IntToStr(State->CPULoad) + "%"), -1);
}
