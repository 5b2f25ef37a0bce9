// Screenshot program of the meters and the knob: S-meters with every
// combination of scale rows, squelched, under range and disabled; a balance
// meter; the knob at rest and hovered. Each picture is saved as <name>.bmp
// in the folder given as the first argument.
#include <windows.h>

#include <cstdint>

#include "myknob.h"
#include "mysmeter.h"
#include "paintroot.h"
#include "screenshots.h"
#include "myinput.h"

namespace {

using screens::Save;

void StyleMeter(TmyControl* c) {
  c->SetFaceColor(RGB(40, 40, 48));
  c->SetBackColor(RGB(16, 24, 40));
  c->SetTextColor(RGB(230, 230, 230));
  c->SetDisabledTextColor(RGB(110, 110, 110));
  c->SetShadow(120);
}

// The root measures 770 x 210, which fits four columns and two rows at a pitch of 190 x 100 with a
// 10-pixel margin.
void RenderSMeters() {
  // Rows: the seven non-empty choices of scale rows, then the states.
  TmyPaintRoot root(4 * 190 + 10, 2 * 100 + 10);
  StyleMeter(&root);
  static const int rows[7][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  Tmy_SMeter* meters[8];
  for (int i = 0; i < 8; ++i) {
    // Meter 5, for example, lands in column 1 of row 1, at (200, 110).
    meters[i] = new Tmy_SMeter(&root, 10 + (i % 4) * 190, 10 + (i / 4) * 100, 180, 90, -140, 0);
    // Levels fall by 8 dB per meter, from -60 to -116, so meter 5 sits exactly on the squelch
    // level of -100 and meters 6 and 7 lie below it.
    meters[i]->SetLevel(-60.0f - 8.0f * static_cast<float>(i));
    meters[i]->SetSquelchLevel(-100.0f);
    // The table has seven rows, so meter 7 keeps the scales its constructor chose.
    if (i < 7) meters[i]->SetScales(rows[i][0], rows[i][1], rows[i][2]);
  }
  meters[0]->SetLeftText("AM");
  meters[0]->SetRightText("Peak");
  meters[1]->SetSquelched(1);
  meters[2]->SetUnderRange(1);
  meters[3]->SetSUnitShift(1);
  meters[4]->SetSquelchOff(1);
  meters[5]->SetScaleLength(4.0f);
  meters[6]->SetReadouts(0, 1, 0);
  meters[6]->SetValueText("12.5 dB");
  meters[7]->SetEnabled(false);
  root.Paint();
  Save(root.GetSurface(), "smeters");
  // The meters go while root, their parent and a local, still exists.
  for (Tmy_SMeter* m : meters) delete m;
}

void RenderBalanceMeter() {
  TmyComponent window("balance", WS_POPUP, 0, 0, 0, 220, 30, nullptr);
  TmyBalanceMeter meter(&window, 0, 0, 200, 14);
  static const int16_t block[4] = {-3000, 1200, 8000, -500};
  meter.SetSamples(block, 4);
  TmyBitmap32 picture(200, 14);
  // The bar comes straight from the meter's own buffer; the window is never painted.
  BitBlt(picture.GetDC(), 0, 0, 200, 14, meter.GetBarBuffer()->GetDC(), 0, 0, SRCCOPY);
  // GDI may batch the blit, so it is flushed before Save gets the picture.
  GdiFlush();
  Save(&picture, "balance_meter");
}

POINT gCursor = {0, 0};
// Replaces the real mouse position, so the picture does not depend on where the pointer is.
BOOL SeamCursor(POINT* p) {
  *p = gCursor;
  return TRUE;
}

void BuildKnob(Tmy_Knob* knob) {
  knob->SetFaceColor(0x340707);
  knob->SetBackColor(0xFFAAAA);
  knob->SetTextColor(0xFFAAAA);
  // For a width of 87, w / 2 is 43: the first bevel gets 35 and the dimple radius is 28.
  const int w = knob->GetBoundsWidth();
  knob->AddBevel(w / 2 - 8, static_cast<COLORREF>(-2), 0.27f, 1, 0);
  knob->AddBevel(4, static_cast<COLORREF>(-2), 0.98f, 0, 0);
  knob->AddBevel(1, 0, 0.0f, 1, 0);
  knob->AddBevel(3, static_cast<COLORREF>(-1), 0.24f, 1, 0);
  knob->AddDimpleBevel(3, 204, 0.78f, 0, 0);
  knob->AddDimpleBevel(2, static_cast<COLORREF>(-2), 0.78f, 1, 0);
  knob->SetDimpleRadius(w / 2 - 15);
  knob->SetShading(0.8f);
  knob->SetValue(0.125);
}

void RenderKnobs() {
  TmyPaintRoot root(2 * 90 + 10, 100);
  root.SetFaceColor(0x340707);
  Tmy_Knob rest(&root, 5, 5, 87, 87);
  Tmy_Knob hovered(&root, 97, 5, 87, 87);
  BuildKnob(&rest);
  BuildKnob(&hovered);
  TmyInputSeam seam = {};
  seam.cursorPos = &SeamCursor;
  SetInputSeam(&seam);
  // The hovered knob's origin (97, 5) plus the local point (43, 43) passed to DoOnMouseMove.
  gCursor = {140, 48};
  hovered.DoOnMouseMove(0, 43, 43);
  // No message loop runs here, so timer ticks are delivered by hand, with the id read afresh each
  // time.
  for (int i = 0; i < 5; ++i) hovered.DoOnTimer(hovered.GetTimer());
  root.Paint();
  // Unhooked before seam, a local, goes out of scope.
  SetInputSeam(nullptr);
  Save(root.GetSurface(), "knob_rest_hovered");
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderSMeters();
  RenderBalanceMeter();
  RenderKnobs();
  // End supplies the exit code, after the last picture.
  return screens::End();
}
