// Screenshot program of the waterfall: a synthetic history (two tones, a
// sweep, a pulsed carrier and noise) with markers and labels, clock labels
// and second labels, the colour-mapping panel closed and open with the
// curve on, frozen, zoomed and scrolled. Each picture is saved as <name>.bmp
// in the folder given as the first argument.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "myinput.h"
#include "myscope3d.h"
#include "myscrollbar.h"
#include "paintroot.h"
#include "screenshots.h"

namespace {

using screens::Save;

int gTimer = 0;
int SeamStart(TmyControl*, int) { return gTimer = 7; }
void SeamStop(TmyControl*, int) { gTimer = 0; }

// Black, blue, cyan, yellow, red, white.
void HeatPalette(uint32_t palette[256]) {
  static const int stops[6][3] = {{0, 0, 0}, {0, 0, 200}, {0, 200, 220}, {240, 240, 0}, {240, 40, 0}, {255, 255, 255}};
  for (int i = 0; i < 256; ++i) {
    const double t = i / 255.0 * 5.0;
    const int k = t >= 5.0 ? 4 : static_cast<int>(t);
    const double f = t - k;
    int c[3];
    for (int j = 0; j < 3; ++j) c[j] = static_cast<int>(stops[k][j] + (stops[k + 1][j] - stops[k][j]) * f);
    palette[i] = static_cast<uint32_t>((c[0] << 16) | (c[1] << 8) | c[2]);
  }
}

void FeedHistory(TmyScope3D* scope, int lines) {
  const int columns = scope->GetBitmapWidth();
  std::vector<float> levels(static_cast<size_t>(columns));
  unsigned seed = 12345;
  for (int k = 0; k < lines; ++k) {
    for (int x = 0; x < columns; ++x) {
      seed = seed * 1103515245u + 12345u;
      levels[x] = -118.0f + static_cast<float>((seed >> 16) & 0xFF) / 25.0f;
    }
    auto tone = [&](int centre, float level, int width) {
      for (int d = -width; d <= width; ++d)
        if (centre + d >= 0 && centre + d < columns) levels[centre + d] = std::max(levels[centre + d], level - 6.0f * std::abs(d));
    };
    tone(columns / 5, -40.0f, 2);
    tone(columns * 3 / 5, -62.0f, 1);
    tone((k * 3) % columns, -50.0f, 3);  // the sweep
    if ((k / 20) % 2 == 0) tone(columns * 4 / 5, -45.0f, 4);
    scope->AddLine(levels.data(), static_cast<unsigned>(columns));
  }
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  TmyInputSeam seam = {};
  seam.startTimer = &SeamStart;
  seam.stopTimer = &SeamStop;
  SetInputSeam(&seam);

  TmyPaintRoot root(640, 360);
  root.SetFaceColor(RGB(30, 30, 36));
  TmyScope3D* scope = new TmyScope3D(&root, 0, 0, 640, 360, -130, -20);
  scope->SetBorderStyle(1);
  scope->SetBackColor(RGB(10, 12, 28));
  scope->SetTextColor(RGB(210, 210, 220));
  scope->SetFaceColor(RGB(60, 60, 70));
  uint32_t palette[256];
  HeatPalette(palette);
  scope->SetPalette(palette);
  scope->SetHistorySize(600, 800);
  scope->SetFrequencyRange(7000000, 7300000, 0, 0);
  scope->SetLineRate(10.0f);
  scope->SetMarker(0, 7060000, 10000, "DDC", CLR_INVALID);
  scope->SetMarker(1, 7180000, 0, "", RGB(255, 80, 80));
  scope->SetFrequencyLabel(0, 7060000, "Beacon", "-40 dBm", RGB(255, 255, 0));
  scope->SetFrequencyLabel(1, 7240000, "Net", "", RGB(0, 255, 128));
  scope->SetCursorFrequency(7150000);
  FeedHistory(scope, 700);
  scope->SetLineTime(86400 * 9000 + 3600 * 14 + 60 * 5);
  root.Paint();
  Save(root.GetSurface(), "waterfall_clock_labels");

  scope->SetLineTime(0);
  root.Paint();
  Save(root.GetSurface(), "waterfall_second_labels");

  root.RouteMouseEvent(1, MK_LBUTTON, 4, 100);  // a click on the level bar opens the panel
  root.RouteMouseEvent(0x8001, 0, 4, 100);
  for (int i = 0; i < 40 && gTimer; ++i) scope->DoOnTimer(gTimer);
  scope->SetColorMapping(220, 40, 120, 1);
  root.Paint();
  Save(root.GetSurface(), "waterfall_panel_open_curve");

  root.RouteMouseEvent(1, MK_LBUTTON, 4, 100);
  root.RouteMouseEvent(0x8001, 0, 4, 100);
  for (int i = 0; i < 40 && gTimer; ++i) scope->DoOnTimer(gTimer);
  scope->SetColorMapping(255, 0, 127, 0);
  scope->Freeze();
  FeedHistory(scope, 50);  // held back while frozen
  scope->SetZoom(4.0f);
  root.Paint();
  scope->ScrollToFrequency(7060000);
  scope->GetScrollBar(true)->SetPosition(120);
  root.Paint();
  Save(root.GetSurface(), "waterfall_frozen_zoomed_scrolled");

  delete scope;
  SetInputSeam(nullptr);
  return screens::End();
}
