// The wide-band view's own controls: the cursor readouts and clicks of
// both scopes, marker drags, zooming, the minimum levels, the waterfall
// palettes from the Defs folder, the page switch between spectrum and
// waterfall, freezing the waterfall and saving either page as a picture.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "mainUnit.h"
#include "myaveragingring.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfile.h"
#include "myfloatedit.h"
#include "myformat.h"
#include "myinput.h"
#include "myintedit.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mystringlist.h"
#include "mytabcontrol.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

constexpr float kMaxZoom = 256.0f;
// GetModifierKeys bits.
constexpr int kShift = 2, kCtrl = 4;
// Scope mouse flags.
constexpr uint32_t kLeftClick = 1, kRightClick = 2;
// Marker parts of a drag and the markers the main window uses.
constexpr uint32_t kLowerEdge = 1, kWholeMarker = 2, kUpperEdge = 3;

// A bitmap that got no handle is deleted and reported as null, so callers have one thing to test.
// The caller owns what is returned.
TmyBitmapBase* MakeBitmap32(int width, int height) {
  TmyBitmapBase* bitmap = new TmyBitmap32(width, height);
  if (!bitmap->GetHandle()) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

// Both picture savers and MakePicture allocate through this pointer. SetPictureAllocator can
// replace it, and passing null there brings MakeBitmap32 back.
TK418PictureAllocator gMakePicture = &MakeBitmap32;

// The entry whose edge lies nearest edges[entry] + delta, the upper one of
// two equally near.
int NearestEdge(const uint32_t* edges, int entry, int64_t delta) {
  // The edges must rise with the index. With edges 100, 200 and 400, entry 1 and a delta of 90,
  // the target is 290: the loop stops at 400, and since 90 is less than 110 the result steps back
  // to 200. A delta of 100 gives 300, equally far from both, and 400 stays. A target past either
  // end gives the first or last entry.
  const int64_t target = static_cast<int64_t>(edges[entry]) + delta;
  int i = 0;
  while (i < TK418window::kPreselCount - 1 && static_cast<int64_t>(edges[i]) < target) ++i;
  if (i > 0 && target - static_cast<int64_t>(edges[i - 1]) < static_cast<int64_t>(edges[i]) - target) --i;
  return i;
}

// Takes a double so that callers can pass an unlimited product or quotient: 200 doubled is cut to
// 256, and 1.5 halved is raised to 1.
float ClampZoom(double z) { return z < 1.0 ? 1.0f : z > kMaxZoom ? kMaxZoom : static_cast<float>(z); }

}  // namespace

void SetPictureAllocator(TK418PictureAllocator make) { gMakePicture = make ? make : &MakeBitmap32; }

TmyBitmapBase* MakePicture(int width, int height) { return gMakePicture(width, height); }

// Tries the wanted width and halves it until a bitmap can be made and painted, for example 16384,
// 8192, 4096. The failed picture is freed before the next one is allocated. False means that no
// width down to 2 worked; true means that a picture was handed to SaveAs, whose result is not
// looked at.
bool SaveScopePicture(TmyScopeZoomed* scope, int width, HWND owner, const char* name) {
  const int height = scope->GetBoundsHeight();
  for (; width >= 2; width /= 2) {
    std::unique_ptr<TmyBitmapBase> picture(gMakePicture(width, height));
    if (picture && scope->PaintToBitmap(picture.get())) {
      TmyString file(name);
      picture->SaveAs(owner, &file, true);
      return true;
    }
  }
  return false;
}

bool SaveWaterfallPicture(TmyScope3D* waterfall, HWND owner, const char* name) {
  // The axes around the history exist once the waterfall has painted.
  if (!waterfall->GetLayerBitmap(1)) {
    TmyBitmapDD scratch(waterfall->GetBoundsWidth(), waterfall->GetBoundsHeight());
    waterfall->DoPaint(scratch.GetDC());
  }
  // A layer that does not exist counts as 0 pixels, so the sums below also hold for a waterfall
  // without that axis or bar.
  auto width = [waterfall](int which) {
    TmyBitmapBase* layer = waterfall->GetLayerBitmap(which);
    return layer ? layer->GetWidth() : 0;
  };
  auto height = [waterfall](int which) {
    TmyBitmapBase* layer = waterfall->GetLayerBitmap(which);
    return layer ? layer->GetHeight() : 0;
  };
  // Left the level bar (1), right the time axis (2), below the frequency
  // axis (0), above the title strip (3).
  std::unique_ptr<TmyBitmapBase> picture(gMakePicture(waterfall->GetBitmapWidth() + width(1) + width(2),
                                                      waterfall->GetBitmapHeight() + height(0) + height(3) - 2));
  // A failed allocation and a failed paint share one message. No smaller size is tried here,
  // unlike in SaveScopePicture, because the size follows from the history bitmap and the layers
  // around it.
  if (!picture || !waterfall->PaintToBitmap(picture.get())) {
    waterfall->MessageBox(TableText(129), MB_OK);
    return false;
  }
  TmyString file(name);
  picture->SaveAs(owner, &file, true);
  return true;
}

void TK418window::BindViewHandlers() {
  Palette->OnDropDown.Bind(&TK418window::OnPaletteListOpen, this);
  Palette->OnChange.Bind(&TK418window::OnPaletteChanged, this);
  FreezeButton->OnClick.Bind(&TK418window::OnFreezeButton, this);
  WaterfallButton->OnClick.Bind(&TK418window::OnPageButton, this);
  SpectrumButton->OnClick.Bind(&TK418window::OnPageButton, this);
  HFScope->OnFrequencyMouse.Bind(&TK418window::OnSpectrumCursor, this);
  HFWaterfall->OnFrequencyMouse.Bind(&TK418window::OnScopeCursor, this);
  HFScope->OnMarkerDrag.Bind(&TK418window::OnMarkerDrag, this);
  HFScope->OnRangeSelect.Bind(&TK418window::OnSpectrumRange, this);
  HFWaterfall->OnRangeSelect.Bind(&TK418window::OnZoomToRange, this);
  HFScope->OnViewChanged.Bind(&TK418window::RedrawIFSpectrum, this);
  SpectrumMinLevel->OnValueChange.Bind(&TK418window::OnMinLevelChanged, this);
  WaterfallMinLevel->OnValueChange.Bind(&TK418window::OnMinLevelChanged, this);
  // Page 0 is the spectrum and page 1 the waterfall. Within a page, glyph 0 saves, 1 zooms in and
  // 2 zooms out; OnZoomButton and OnSaveImageButton find their page by comparing the sender with
  // the same indices, so the order must stay the same in all three.
  for (int page = 0; page < 2; ++page) {
    StripGlyphs[page][0]->OnClick.Bind(&TK418window::OnSaveImageButton, this);
    StripGlyphs[page][1]->OnClick.Bind(&TK418window::OnZoomButton, this);
    StripGlyphs[page][2]->OnClick.Bind(&TK418window::OnZoomButton, this);
  }
}

// The spectrum's events carry a TmyScope pointer while the shared handlers take a TmyControl, so
// this and OnSpectrumRange only pass the call on.
void TK418window::OnSpectrumCursor(TmyScope* scope, int64_t frequency, uint32_t flags) {
  OnScopeCursor(scope, frequency, flags);
}

void TK418window::OnSpectrumRange(TmyScope* scope, int64_t low, int64_t high) { OnZoomToRange(scope, low, high); }

// Serves the mouse events of both scopes and also RefreshReadouts, which passes no flags so that
// nothing is tuned and no menu opens. Whichever scope sent the event, both cursors are moved to
// the same frequency.
void TK418window::OnScopeCursor(TmyControl* scope, int64_t f, uint32_t flags) {
  const int keys = GetModifierKeys();
  // Adding half a step before the integer division rounds to the nearest step: with Ctrl 7123456
  // becomes 7123500, with Shift 7123000. This comes before the clicks are handled, so the menu and
  // the tuning use the rounded frequency.
  if (keys & kCtrl) f = (f + 50) / 100 * 100;
  if (keys & kShift) f = (f + 500) / 1000 * 1000;
  if (flags & kRightClick) RunMarkerMenu(scope, f);
  if (flags & kLeftClick) TuneToFrequency(f);

  // The present cursor level is the fallback, kept when there is no trace or the range is empty.
  float level = HFScope->GetCursorLevel();
  const int64_t low = HFScope->GetFrequencyLow(), high = HFScope->GetFrequencyHigh();
  {
    // The lock covers choosing the trace and reading one value from it. It is released before the
    // scopes are changed.
    TmyLockGuard lock(MainSection);
    // The qualified call reads the edit's value through Tmy_IntEdit, whatever a derived class
    // defines. Zero selects the latest frame, another value the average.
    const float* values = SpectrumAverage->Tmy_IntEdit::GetValue() != 0 ? IFAverage->GetAverage()
                                                                         : IFAverage->GetLatestFrame();
    const int64_t shown = IFShownBins;
    if (values && high > low && shown > 0) {
      // Signed: a cursor left of the range's low end reads bin 0.
      int64_t bin = ((f - low) * shown + (high - low) / 2) / (high - low);
      // The division above rounds to the nearest bin. With 1000 bins over 0 to 32 MHz, a cursor at
      // 100 kHz gives (100000 * 1000 + 16000000) / 32000000 = 3. A cursor past the high end reads
      // the last shown bin.
      if (bin < 0) bin = 0;
      if (bin > shown - 1) bin = shown - 1;
      // IFShownBins and the size of the average are separate numbers, so the index is checked
      // against the buffer as well before it is read.
      if (bin < static_cast<int64_t>(IFAverage->GetBinCount())) level = values[bin] + IFLevelOffset;
    }
  }
  HFScope->SetCursorLine(f, level);
  HFWaterfall->SetCursorFrequency(f);
}

void TK418window::RefreshReadouts() {
  // The cursors have not moved, but the trace beneath them may have, so the handler is run again
  // at their present frequencies to fetch new levels.
  OnScopeCursor(HFScope, HFScope->GetCursorFrequency(), 0);
  OnScopeCursor(HFWaterfall, HFWaterfall->GetCursorFrequency(), 0);
  // The levels are read under the lock, the labels changed after it.
  bool measured[kScopeLabelCount] = {};
  int levels[kScopeLabelCount] = {};
  {
    TmyLockGuard lock(MainSection);
    const float* average = IFAverage->GetAverage();
    const int64_t bins = IFAverage->GetBinCount();
    // Without an average the label texts stay as they were and nothing is redrawn.
    if (!average) return;
    for (unsigned i = 0; i < kScopeLabelCount; ++i) {
      const TmyScopeLabel* label = HFScope->GetFrequencyLabel(i);
      if (!label->used) continue;
      // Signed: a label left of the display offset has no bin.
      const int64_t bin =
          ((label->frequency - static_cast<int64_t>(data.DisplayOffset)) * bins + kRange50Centre) / kRange50;
      // Labels outside the measured bins keep their old text, because measured stays false for
      // them.
      if (bin < 0 || bin >= bins) continue;
      measured[i] = true;
      // The cast drops the fraction towards zero, so -87.9 is shown as -87.
      levels[i] = static_cast<int>(average[bin]);
    }
  }
  bool any = false;
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    if (!measured[i]) continue;
    const TmyString text = IntToStr(levels[i]) + " " + TableText(79);
    // Label i of the spectrum and label i of the waterfall get the same text. The used flag was
    // read from the spectrum's label alone, so the two sets must be kept in step.
    for (TmyScopeLabel* label : {HFScope->GetFrequencyLabel(i), HFWaterfall->GetFrequencyLabel(i)})
      label->text = text;
    any = true;
  }
  // When no label got a new level, neither scope is repainted.
  if (!any) return;
  HFScope->InvalidateTraces();
  HFWaterfall->Invalidate();
}

void TK418window::DrawAverageTrace(const float* average) {
  // A played DDC recording has no wide-band view of its own.
  if (Panel && Panel->IsDDCPlaying()) {
    HFScope->PaintGraph(0, nullptr, 0);
    return;
  }
  // The smaller of the two counts, so the trace never reads past the end of the average.
  const uint32_t shown = IFShownBins <= IFAverage->GetBinCount() ? IFShownBins : IFAverage->GetBinCount();
  // Bin 0, the DC bin, is never drawn.
  if (average && shown > 1) HFScope->PaintGraph(0, average + 1, shown - 1);
}

// Run when the scope's view changes. Events can arrive before the panel or the average exists, and
// then there is nothing to draw.
void TK418window::RedrawIFSpectrum(TmyScopeZoomed*) {
  if (!Panel || !IFAverage) return;
  // A network client draws what the server sends; unconnected there is none.
  if (data.NetClientMode) {
    HFScope->PaintGraph(0, nullptr, 0);
    return;
  }
  // Held through the drawing, because the pointer passed on refers to the average's own storage.
  TmyLockGuard lock(MainSection);
  DrawAverageTrace(IFAverage->GetAverage());
}

void TK418window::OnMarkerDrag(TmyScope*, uint32_t marker, int64_t delta) {
  if (delta == 0) return;
  // The high 16 bits name the marker and the low 16 bits the part of it: 0x00010003 is the upper
  // edge of marker 1. Index 0 is the DDC band; other indices move the preselector, where dragging
  // the whole marker does nothing and a list without a selection is left alone.
  const uint32_t index = marker >> 16, part = marker & 0xFFFF;
  if (index == 0) {
    DragDDCBand(part, delta);
    return;
  }
  // The selection's change event sets the preselector.
  if (part == kLowerEdge && PreselLow->GetItemIndex() >= 0)
    PreselLow->SetItemIndex(NearestEdge(kPreselLowEdge, PreselLow->GetItemIndex(), delta));
  else if (part == kUpperEdge && PreselHigh->GetItemIndex() >= 0)
    PreselHigh->SetItemIndex(NearestEdge(kPreselHighEdge, PreselHigh->GetItemIndex(), delta));
}

// The DDC band's marker: its middle moves the band, an edge picks the DDC
// type whose bandwidth comes nearest to the dragged width.
void TK418window::DragDDCBand(uint32_t part, int64_t delta) {
  if (!Panel) return;
  if (part == kWholeMarker) {
    // The frequency is made signed for the sum, so that a drag to the left subtracts, and is
    // turned back afterwards.
    Panel->TuneDDC(static_cast<uint64_t>(static_cast<int64_t>(data.DDCFrequency) + delta), false);
    Panel->PostSetupScopes();
    return;
  }
  const int64_t bandwidth = DDCBandwidth();
  // The band stays centred on its frequency, so moving one edge changes the width by twice the
  // distance. From 100 kHz, the upper edge dragged 10 kHz up or the lower edge 10 kHz down both
  // ask for 120 kHz.
  const int64_t target = part == kLowerEdge ? bandwidth - 2 * delta : bandwidth + 2 * delta;
  if (target == bandwidth) return;
  int best = -1;
  int64_t distance = 100000000;
  const unsigned types = static_cast<unsigned>(data.DDCBandwidths.GetCount());
  // Limited by the device's type count as well as the length of the bandwidth list, so neither is
  // overrun if they differ.
  for (unsigned type = 0; type < data.DeviceInfo.DDCTypeCount && type < types; ++type) {
    const int64_t d = std::llabs(static_cast<int64_t>(data.DDCBandwidths.GetValue(type)) - target);
    // The strict comparison keeps the first of two types that are equally near.
    if (d < distance) distance = d, best = static_cast<int>(type);
  }
  // A drag too short to reach another type ends here without setting the DDC again.
  if (best >= 0 && static_cast<uint32_t>(best) != data.DDCType) Panel->SetDDCIndex(best);
}

void TK418window::OnZoomToRange(TmyControl* scope, int64_t low, int64_t high) {
  if (high <= low) return;
  const int64_t middle = low + (high - low) / 2;
  if (scope == HFWaterfall) {
    const double visible =
        static_cast<double>(HFWaterfall->GetVisibleHighFrequency() - HFWaterfall->GetVisibleLowFrequency());
    // Visible width times zoom is the width at zoom 1, and dividing that by the selected width
    // gives the new zoom. With 8 MHz visible at zoom 4, selecting 2 MHz gives 8 * 4 / 2 = 16. The
    // zoom is set before the view is moved to the middle of the selection.
    HFWaterfall->SetZoom(ClampZoom(visible * HFWaterfall->GetZoom() / static_cast<double>(high - low)));
    HFWaterfall->ScrollToFrequency(middle);
  } else if (scope == HFScope) {
    const double visible = static_cast<double>(HFScope->GetVisibleHigh() - HFScope->GetVisibleLow());
    HFScope->SetFrequencyZoom(ClampZoom(visible * HFScope->GetFrequencyZoom() / static_cast<double>(high - low)));
    HFScope->SetCenterFrequency(middle);
  }
}

void TK418window::OnZoomButton(TmyControl* sender) {
  for (int page = 0; page < 2; ++page) {
    const bool in = sender == StripGlyphs[page][1];
    // A sender that is neither zoom glyph of this page is passed over, so only the page whose
    // button was clicked changes.
    if (!in && sender != StripGlyphs[page][2]) continue;
    const float zoom = page == 0 ? HFScope->GetFrequencyZoom() : HFWaterfall->GetZoom();
    const float next = ClampZoom(in ? zoom * 2.0 : zoom / 2.0);
    if (page == 0)
      HFScope->SetFrequencyZoom(next);
    else
      HFWaterfall->SetZoom(next);
  }
}

void TK418window::OnMinLevelChanged(TmyControl* sender) {
  if (sender == WaterfallMinLevel) {
    // The spectrum page's edit comes back here with the value.
    SpectrumMinLevel->SetValue(WaterfallMinLevel->GetValue());
    return;
  }
  // The attenuator's value counts only while its button is down.
  const int32_t attenuation = AttenButton->IsDown() ? static_cast<int32_t>(AttenEdit->GetValue()) : 0;
  HFScope->SetLevelRange(static_cast<int32_t>(SpectrumMinLevel->GetValue()), attenuation);
  // Read back from the spectrum after its range was set, so both displays cover the same levels.
  // The order of these two calls matters.
  HFWaterfall->SetLevelRange(static_cast<int16_t>(HFScope->GetLevelMin()), static_cast<int16_t>(HFScope->GetLevelMax()));
  WaterfallMinLevel->SetValue(SpectrumMinLevel->GetValue());
}

void TK418window::OnSaveImageButton(TmyControl* sender) {
  if (sender == StripGlyphs[0][0]) {
    // A quarter of the transform's points across; smaller while the scope
    // cannot paint that wide.
    const uint32_t points = IFTransform ? IFTransform->GetSize() : 2 * IFAverage->GetBinCount();
    // With 65536 points the first try is 16384 pixels wide. Before a transform exists, twice the
    // number of bins stands in for its size.
    SaveScopePicture(HFScope, static_cast<int>(points / 4), GetHandle(), "HFscope");
  } else if (sender == StripGlyphs[1][0]) {
    SaveWaterfallPicture(HFWaterfall, GetHandle(), "HFwaterfall");
  }
}

void TK418window::OnPaletteListOpen(TmyControl*, TmyStringList* items) { ListPalettes(data.DefsFolder, items); }

void TK418window::OnPaletteChanged(TmyControl*) {
  uint32_t colours[kPaletteEntries];
  const int index = Palette->GetItemIndex();
  const TmyString name = index >= 0 ? Palette->GetItem(index) : TmyString("");
  // The list holds bare names, so the folder and the extension are added here.
  LoadPaletteFile(data.DefsFolder + name + ".pal", colours);
  HFWaterfall->SetPalette(colours);
}

void TK418window::OnPageButton(TmyControl*) {
  // Both page buttons run this, and each one toggles: tab 0 goes to 1, any other tab goes back to
  // 0.
  HFTabs->SetActiveTab(HFTabs->GetActiveTab() == 0 ? 1 : 0, data.TabAnimation);
}

void TK418window::OnFreezeButton(TmyControl*) {
  if (FreezeButton->IsDown())
    HFWaterfall->Freeze();
  else
    HFWaterfall->Unfreeze();
}
