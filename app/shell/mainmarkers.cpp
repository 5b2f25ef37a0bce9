// The wide-band view's frequency markers: the right-click menu (built for
// one frequency, tracked at the cursor, its command carried out), the label
// pairs of the spectrum scope and the waterfall with the marker reference,
// and the search for the nearest peak in the latest spectrum.
#include "mainmarkers.h"

#include "demodUnit.h"
#include "mainUnit.h"
#include "myaveragingring.h"
#include "myformat.h"
#include "myinput.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "myscrollbar.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

TmyString FrequencyText(int64_t hz) { return FrequencyToStr(hz, true, -1); }

// The input spectrum covers 0 to 50 MHz: the ADC samples at 100 MHz.
constexpr int64_t kSampleRate = 100000000;

}  // namespace

TK418MarkerMenu* TK418window::BuildMarkerMenu(int64_t frequency) {
  TmyScopeLabel labels[kScopeLabelCount];
  for (unsigned i = 0; i < kScopeLabelCount; ++i) labels[i] = *HFScope->GetFrequencyLabel(i);
  return new TK418MarkerMenu(labels, data.HFLabelReference, frequency);
}

void TK418window::RunMarkerMenu(TmyControl* scope, int64_t frequency) {
  std::unique_ptr<TK418MarkerMenu> menu(BuildMarkerMenu(frequency));
  POINT cursor = {0, 0};
  InputCursorPos(&cursor);
  // A drag in progress ends before the menu takes the mouse: the button's
  // release goes to the top-level window at the cursor.
  HWND top = GetAncestor(GetHandle(), GA_ROOT);
  POINT client = cursor;
  ScreenToClient(top, &client);
  PostMessageA(top, WM_RBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  const TmyMenuItem chosen = menu->GetPopup()->TrackPopup(cursor.x, cursor.y, 0);
  RunMarkerCommand(*menu, chosen.GetId(), scope);
}

void TK418window::RunMarkerCommand(const TK418MarkerMenu& menu, uint16_t id, TmyControl* scope) {
  if (id == 0) return;
  const int nearest = menu.GetNearestSlot();
  if (menu.nearestPeak.HasId(id)) {
    TuneToFrequency(FindNearestPeak(scope, menu.GetFrequency()));
  } else if (menu.place.HasId(id)) {
    PlaceMarker(menu.GetFrequency());
  } else if (menu.cancelReference.HasId(id)) {
    CancelMarkerReference();
  } else if (menu.remove.HasId(id) && nearest >= 0) {
    RemoveMarker(static_cast<unsigned>(nearest));
  } else if (menu.tuneToMarker.HasId(id) && nearest >= 0) {
    TuneToFrequency(HFScope->GetFrequencyLabel(static_cast<unsigned>(nearest))->frequency);
  } else if (menu.clearAll.HasId(id)) {
    ClearMarkers();
  } else {
    for (unsigned k = 0; k < menu.GetReferenceCount(); ++k)
      if (menu.referenceItems[k].HasId(id)) SetMarkerReference(menu.GetReferenceSlot(k));
  }
}

TmyString TK418window::MarkerText(int64_t frequency, bool reference) {
  const TmyString plain = FrequencyText(frequency);
  if (reference) return "R " + plain;
  if (data.HFLabelReference == kNoMarkerReference) return plain;
  const int64_t distance = frequency - static_cast<int64_t>(data.HFLabelReference);
  return plain + " (" + (distance > 0 ? "+" : "") + FrequencyText(distance) + ")";
}

void TK418window::SetLabelPair(unsigned slot, int64_t frequency, const TmyString& level, const TmyString& text) {
  const COLORREF colour = data.DisplayColors.HFLabels;
  HFScope->SetFrequencyLabel(slot, frequency, level, text, colour);
  HFWaterfall->SetFrequencyLabel(slot, frequency, level, text, colour);
  // The spectrum scope draws its labels with the traces: with the receiver
  // off no new spectrum would show them.
  HFScope->InvalidateTraces();
}

void TK418window::PlaceMarker(int64_t frequency) {
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    if (HFScope->GetFrequencyLabel(i)->used) continue;
    SetLabelPair(i, frequency, TmyString("X ") + TableText(79), MarkerText(frequency, false));
    return;
  }
}

void TK418window::RemoveMarker(unsigned slot) {
  TmyScopeLabel* label = HFScope->GetFrequencyLabel(slot);
  if (!label || !label->used) return;
  label->used = 0;
  HFWaterfall->GetFrequencyLabel(slot)->used = 0;
  HFScope->InvalidateTraces();
  HFWaterfall->Invalidate();
  // The reference goes with its marker.
  if (static_cast<uint64_t>(label->frequency) == data.HFLabelReference) CancelMarkerReference();
}

void TK418window::ClearMarkers() {
  // The reference stays: markers placed later still show their distance.
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    HFScope->GetFrequencyLabel(i)->used = 0;
    HFWaterfall->GetFrequencyLabel(i)->used = 0;
  }
  HFScope->InvalidateTraces();
  HFWaterfall->Invalidate();
}

void TK418window::SetMarkerReference(unsigned slot) {
  const TmyScopeLabel* reference = HFScope->GetFrequencyLabel(slot);
  if (!reference || !reference->used) return;
  data.HFLabelReference = static_cast<uint64_t>(reference->frequency);
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    const TmyScopeLabel* label = HFScope->GetFrequencyLabel(i);
    if (label->used) SetLabelPair(i, label->frequency, label->text, MarkerText(label->frequency, i == slot));
  }
}

void TK418window::CancelMarkerReference() {
  data.HFLabelReference = kNoMarkerReference;
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    const TmyScopeLabel* label = HFScope->GetFrequencyLabel(i);
    if (label->used) SetLabelPair(i, label->frequency, label->text, MarkerText(label->frequency, false));
  }
}

void TK418window::TuneToFrequency(int64_t frequency) {
  if (!Panel || frequency < 0) return;
  TK418virtDemod* active = Panel->GetActiveChannel();
  if (!active) return;
  const uint64_t g = static_cast<uint64_t>(frequency);
  active->ResetShift();
  Panel->TuneDDC(g, true);
  active->SetFreq(frequency, static_cast<int32_t>(frequency - static_cast<int64_t>(data.DDCFrequency)), false);
  // Once more with the relative frequency the channel could take.
  const int32_t rel = active->GetRelativeFrequency();
  active->SetFreq(static_cast<int64_t>(data.DDCFrequency) + rel, rel, false);
  Panel->PostSetupScopes();
}

int64_t TK418window::FindNearestPeak(TmyControl* scope, int64_t frequency) {
  if (!IFTransform || !IFAverage) return frequency;
  const int64_t n = IFTransform->GetSize();
  const int64_t offset = static_cast<int64_t>(data.DisplayOffset);
  // Half the search width: 7.5 pixels' worth of bins at the scope's zoom.
  double pixels;
  if (scope == HFWaterfall) {
    const Tmy_ScrollBar* bar = HFWaterfall->GetScrollBar(false);
    pixels = static_cast<double>(bar ? bar->GetPageSize() : 0) * HFWaterfall->GetZoom();
  } else {
    pixels = static_cast<double>(HFScope->GetPlotWidth()) * HFScope->GetFrequencyZoom();
  }
  int64_t widthTimesZoom = static_cast<int64_t>(pixels);
  if (widthTimesZoom < 1) widthTimesZoom = 1;
  const int64_t half = (n * 15 / 2) / widthTimesZoom;
  // Signed: a cursor left of the display offset lies below bin 0.
  const int64_t bin = (frequency - offset) * n / kSampleRate;

  TmyLockGuard lock(MainSection);
  const float* latest = IFAverage->GetLatestFrame();
  int64_t last = n / 2 - 1;
  if (last > static_cast<int64_t>(IFAverage->GetBinCount()) - 1) last = static_cast<int64_t>(IFAverage->GetBinCount()) - 1;
  if (!latest || last < 0) return frequency;
  int64_t lo = bin - half < 0 ? 0 : bin - half;
  const int64_t hi = bin + half > last ? last : bin + half;
  if (lo > hi) lo = hi;
  int64_t peak = lo;
  float best = -1000.0f;
  for (int64_t i = lo; i <= hi; ++i) {
    if (latest[i] > best) {
      best = latest[i];
      peak = i;
    }
  }
  return peak * kSampleRate / n + offset;
}
