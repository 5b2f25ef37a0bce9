// Screenshot program of the spectrum scopes: a scope with its grid, two
// traces, markers (active and not), frequency labels, the readout line and
// an overlay; one with a range selection under way; one disabled; zoomed
// scopes at zoom 1 and at zoom 8 with both scroll bars. Each is saved as
// <name>.bmp in the folder given as the first argument.
#include <windows.h>

#include <cmath>
#include <vector>

#include "mydrawing.h"
#include "myscope.h"
#include "myscopezoomed.h"
#include "paintroot.h"
#include "screenshots.h"

namespace {

using screens::Save;

// A spectrum in dB: a noise floor with a few carriers and one wide signal.
std::vector<int16_t> Spectrum(unsigned n, int floor, unsigned seed) {
  std::vector<int16_t> v(n);
  for (unsigned i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    double level = floor + static_cast<int>((seed >> 16) % 9);
    const double carriers[][3] = {{0.18, 55, 1.5}, {0.42, 70, 2.0}, {0.63, 40, 1.0}, {0.8, 60, 40.0}};
    for (const auto& c : carriers) {
      const double d = (i - c[0] * n) / c[2];
      level += c[1] * std::exp(-d * d);
    }
    v[i] = static_cast<int16_t>(level);
  }
  return v;
}

void Style(TmyScope* scope) {
  scope->SetBackColor(static_cast<int>(RGB(8, 16, 32)));
  scope->SetTextColor(static_cast<int>(RGB(220, 220, 220)));
  scope->SetDisabledTextColor(static_cast<int>(RGB(96, 96, 96)));
  scope->SetFaceColor(static_cast<int>(RGB(60, 60, 60)));
  scope->SetBorderStyle(1);
  scope->SetTraceColor(0, RGB(255, 230, 0));
  scope->SetTraceColor(1, RGB(0, 170, 255));
  scope->SetLevelRange(-130, -10);
}

void Feed(TmyScope* scope) {
  const std::vector<int16_t> a = Spectrum(1024, -112, 7), b = Spectrum(1024, -122, 11);
  scope->SetTraceData(1, b.data(), static_cast<uint32_t>(b.size()));
  scope->SetTraceData(0, a.data(), static_cast<uint32_t>(a.size()));
}

void RenderFull() {
  TmyPaintRoot root(640, 320);
  TmyScope* scope = new TmyScope(&root, 0, 0, 640, 320, 2);
  Style(scope);
  scope->SetMarker(0, -6000, 3000, "USB", RGB(40, 40, 110), kMarkerDragLower | kMarkerDragUpper);
  scope->GetMarker(0)->colourLower = static_cast<COLORREF>(scope->GetBackColor());  // upper sideband
  scope->SetMarker(1, 4000, 6000, "DDC", static_cast<COLORREF>(-1), 7);
  scope->SetMarker(2, 12000, 0, "notch", RGB(120, 30, 30), kMarkerCentreLine);
  scope->SetActiveMarker(1);
  scope->SetMarkerColor(RGB(255, 120, 120));
  scope->SetFrequencyLabel(0, -12000, "Beacon", "-12 kHz", RGB(255, 80, 80));
  scope->SetFrequencyLabel(1, 16500, "Edge", "right side", RGB(80, 255, 80));
  scope->ShowCursorLine(1);
  scope->SetReadoutColor(RGB(255, 255, 255));
  scope->SetCursorLine(-2500, -64.6f);
  TmyBitmap32 logo(60, 24);
  RECT r = {0, 0, 60, 24};
  FillRectColor(logo.GetDC(), &r, RGB(200, 200, 255));
  SetBkMode(logo.GetDC(), TRANSPARENT);
  TextOutA(logo.GetDC(), 8, 5, "Halvex", 6);
  scope->SetOverlayBitmap(&logo, 8, 8, 150, 220, 0x02);
  Feed(scope);
  root.Paint();
  Save(root.GetSurface(), "scope");
}

void RenderSelection() {
  TmyPaintRoot root(640, 320);
  TmyScope* scope = new TmyScope(&root, 0, 0, 640, 320, 2);
  Style(scope);
  Feed(scope);
  root.Paint();
  // A right-button drag in the frequency-axis band, not yet released.
  const int y = scope->GetPlotTop() + scope->GetPlotHeight() + 6;
  scope->DoOnRButtonDown(MK_RBUTTON, scope->FrequencyToX(-9000), y);
  scope->DoOnMouseMove(MK_RBUTTON, scope->FrequencyToX(3000), y);
  root.Paint();
  Save(root.GetSurface(), "scope_selection");
}

void RenderDisabled() {
  TmyPaintRoot root(640, 320);
  TmyScope* scope = new TmyScope(&root, 0, 0, 640, 320, 2);
  Style(scope);
  scope->SetMarker(1, 4000, 6000, "DDC", static_cast<COLORREF>(-1), 7);
  Feed(scope);
  scope->SetEnabled(false);
  root.Paint();
  Save(root.GetSurface(), "scope_disabled");
}

// A zoomed scope over a DDC band twice as wide as its full range, at zoom 1
// (no bars) and at frequency zoom 8 with level zoom 2 (both bars shown).
void RenderZoomed(float frequencyZoom, float levelZoom, const char* name) {
  TmyPaintRoot root(640, 320);
  TmyScopeZoomed* scope = new TmyScopeZoomed(&root, 0, 0, 640, 320, 1);
  Style(scope);
  scope->SetLevelRange(-140, 0);
  const int64_t fc = 7100000;
  scope->SetFullRange(fc - 50000, fc + 50000, fc, 200000);
  std::vector<float> values(8192);
  unsigned seed = 3;
  for (unsigned i = 0; i < values.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const double d1 = (i - 4300.0) / 6.0, d2 = (i - 3600.0) / 60.0;
    values[i] = static_cast<float>(-118.0 + (seed >> 16) % 8 + 75.0 * std::exp(-d1 * d1) + 40.0 * std::exp(-d2 * d2));
  }
  scope->SetMarker(0, fc + 3000, 6000, "DDC", static_cast<COLORREF>(-1), 7);
  scope->SetFrequencyZoom(frequencyZoom);
  scope->SetLevelZoom(levelZoom);
  scope->SetCenterFrequency(fc + 4000);
  scope->PaintGraph(0, values.data(), static_cast<uint32_t>(values.size()));
  root.Paint();
  Save(root.GetSurface(), name);
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderFull();
  RenderSelection();
  RenderDisabled();
  RenderZoomed(1.0f, 1.0f, "scope_zoomed_1");
  RenderZoomed(8.0f, 2.0f, "scope_zoomed_8");
  return screens::End();
}
