// Screenshot program of the labels, panels, scroll bars and up-downs:
// labels plain, framed, shadowed, transparent and disabled, the framed
// panels, the windowed panel with its caption and with a background picture
// (1:1, halved, stretched, disabled), scroll bars both ways, reversed,
// disabled and skinned with a marked band, and up-downs in both layouts, each saved as
// <name>.bmp in the folder given as the first argument (scripts/screens
// makes PNGs of them). Windows stay hidden: their panels paint into bitmaps.
#include <windows.h>

#include "mybitmap.h"
#include "mydrawing.h"
#include "mylabel.h"
#include "mypanel.h"
#include "myscrollbar.h"
#include "myupdown.h"
#include "paintroot.h"
#include "screenshots.h"
#include "testimages.h"

namespace {

using screens::Save;

constexpr COLORREF kWindowFace = RGB(212, 208, 200);
constexpr COLORREF kDarkFace = RGB(48, 52, 60);

HFONT SampleFont() { return MakeFont(-12, "Tahoma", false, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY); }

void Colour(TmyControl* c, COLORREF face, COLORREF text) {
  c->GetStyle()->MakeUnique();
  c->SetFaceColor(static_cast<int>(face));
  c->SetBackColor(static_cast<int>(LightenColor(face, -0.3)));
  c->SetTextColor(static_cast<int>(text));
  c->SetDisabledTextColor(static_cast<int>(RGB(140, 140, 140)));
  c->SetShadow(160);
}

// A windowed panel painted through its own paint handler into cell i of a
// sheet (98 pixels a cell).
void PaintInCell(HDC dc, TmyPanel* panel, int i) {
  POINT previous;
  SetViewportOrgEx(dc, 8 + i * 98, 10, &previous);
  panel->WMPaint(dc);
  SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
}

// A window-backed control with its windowless children, as its window
// paints them, into a bitmap of its size.
void PaintWindowTree(TmyComponent* control, TmyBitmap32* into) {
  HDC dc = into->GetDC();
  HRGN clip = CreateRectRgn(0, 0, into->GetWidth(), into->GetHeight());
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  control->DoPaint(dc);
  SelectClipRgn(dc, nullptr);
  GdiFlush();
}

// Labels in a column: self-sized plain, framed, with a text shadow, on a
// striped parent (opaque and transparent), right-aligned in a fixed box,
// and disabled.
void RenderLabels() {
  TmyPaintRoot root(260, 230);
  HFONT font = SampleFont();
  root.SetFont(font);
  root.SetFaceColor(static_cast<int>(kWindowFace));
  TmyFillControl back(&root, 0, 0, 260, 230, kWindowFace);
  TmyFillControl stripe(&back, 0, 120, 260, 50, RGB(70, 110, 170));
  TmyFillControl band(&stripe, 110, 20, 150, 10, RGB(230, 200, 60));

  auto* plain = new Tmy_Label("Self-sized label", &back, 10, 10, 0, 0);
  Colour(plain, kWindowFace, RGB(0, 0, 0));
  auto* framed = new Tmy_Label("", &back, 10, 40, 0, 0);
  Colour(framed, RGB(255, 255, 255), RGB(0, 0, 120));
  framed->SetBorderStyle(3);
  framed->SetBorderSize(2);
  framed->SetText("Framed, sunken border", true);
  auto* shadowed = new Tmy_Label("", &back, 10, 75, 0, 0);
  Colour(shadowed, kDarkFace, RGB(255, 255, 255));
  shadowed->SetStyleValue(kStyleTextShadow, 127);
  shadowed->SetText("Text shadow", true);
  auto* opaque = new Tmy_Label("Opaque", &stripe, 10, 10, 90, 30);
  Colour(opaque, RGB(255, 255, 255), RGB(0, 0, 0));
  opaque->SetAlignment(kAlignHCenter | kAlignVCenter);
  auto* clear = new Tmy_Label("Transparent", &stripe, 120, 10, 120, 30);
  Colour(clear, RGB(255, 255, 255), RGB(255, 255, 255));
  clear->SetBorderStyle(1);
  clear->SetBorderSize(1);
  clear->SetTransparent(true);
  clear->SetAlignment(kAlignHCenter | kAlignVCenter);
  auto* right = new Tmy_Label("Right, bottom", &back, 10, 180, 150, 40);
  Colour(right, RGB(250, 250, 235), RGB(0, 0, 0));
  right->SetBorderStyle(1);
  right->SetBorderSize(1);
  right->SetAlignment(kAlignRight | kAlignBottom);
  auto* disabled = new Tmy_Label("Disabled", &back, 180, 190, 0, 0);
  Colour(disabled, kWindowFace, RGB(0, 0, 0));
  disabled->SetEnabled(false);

  root.Paint();
  Save(root.GetSurface(), "labels");
  DeleteObject(font);
}

// Windowless framed panels: raised, sunken, style 2 filled over the whole
// area, and a dark one with a drop shadow.
void RenderWindowlessPanels() {
  TmyPaintRoot root(340, 90);
  root.SetFaceColor(static_cast<int>(kWindowFace));
  TmyFillControl back(&root, 0, 0, 340, 90, kWindowFace);
  const int styles[4] = {4, 3, 2, 7};
  for (int i = 0; i < 4; ++i) {
    auto* panel = new Tmy_Panel(&back, 10 + i * 82, 10, 72, 70);
    Colour(panel, i == 3 ? kDarkFace : RGB(236, 233, 216), RGB(0, 0, 0));
    panel->SetBorderStyle(styles[i]);
    panel->SetBorderSize(3);
  }
  root.Paint();
  Save(root.GetSurface(), "panels_windowless");
}

// The windowed panel: caption centred and at the corners, the disabled
// caption, and style 3 with the back-colour fill.
void RenderWindowedPanels() {
  TmyComponent host("host", WS_POPUP, 0, 0, 0, 400, 200, nullptr);
  HFONT font = SampleFont();
  TmyBitmap32 sheet(400, 100);
  HDC dc = sheet.GetDC();
  const RECT all = {0, 0, 400, 100};
  FillRectColor(dc, &all, kWindowFace);
  struct Case {
    const char* caption;
    int alignment, borderStyle;
    bool enabled;
  } cases[4] = {{"Centred", 0x44, 4, true},
                {"Top left", 0x11, 4, true},
                {"Disabled", 0x22, 4, false},
                {"Back fill", 0x44, 3, true}};
  for (int i = 0; i < 4; ++i) {
    TmyPanel panel(cases[i].caption, host.GetHandle(), 0, 0, 90, 80, WS_CHILD | WS_VISIBLE, 0);
    panel.SetFont(font);
    Colour(&panel, RGB(236, 233, 216), RGB(0, 0, 0));
    panel.SetBorderStyle(cases[i].borderStyle);
    panel.SetBorderSize(3);
    panel.SetAlignment(cases[i].alignment);
    panel.SetEnabled(cases[i].enabled);
    PaintInCell(dc, &panel, i);
  }
  GdiFlush();
  Save(&sheet, "panels_windowed");
  DeleteObject(font);
}

// The windowed panel's picture in each mode, on a sheet.
void RenderPanelPictures() {
  TmyComponent host("host", WS_POPUP, 0, 0, 0, 400, 200, nullptr);
  TmyBitmap32 sheet(5 * 98 + 8, 100);
  HDC dc = sheet.GetDC();
  const RECT all = {0, 0, sheet.GetWidth(), 100};
  FillRectColor(dc, &all, kWindowFace);
  struct Case {
    const char* picture;
    int alignment;
    bool halfSize, enabled;
  } cases[5] = {{TEST_PANEL_EVEN, 0x44, false, true},
                {TEST_PANEL_ODD, 0x44, true, true},
                {TEST_PANEL_EVEN, TmyPanel::kBitmapStretch, true, true},
                {TEST_PANEL_EVEN, 0x44, true, false},
                {TEST_PANEL_EVEN, 0x11, false, false}};
  for (int i = 0; i < 5; ++i) {
    TmyPanel panel("", host.GetHandle(), 0, 0, 90, 80, WS_CHILD | WS_VISIBLE, 0);
    Colour(&panel, RGB(236, 233, 216), RGB(0, 0, 0));
    panel.SetDisabledTextColor(static_cast<int>(RGB(90, 90, 160)));
    panel.SetBorderSize(3);
    panel.LoadBitmap(cases[i].picture, TmyPanel::ProgramModule());
    panel.SetBitmapAlignment(cases[i].alignment);
    panel.SetHalfSizeBitmap(cases[i].halfSize);
    panel.SetEnabled(cases[i].enabled);
    PaintInCell(dc, &panel, i);
  }
  GdiFlush();
  Save(&sheet, "panels_pictures");
}

// Scroll bars: classic vertical and horizontal, reversed, disabled, and
// skinned with a marked band; the windowed twin beside them.
void RenderScrollBars() {
  TmyPaintRoot root(330, 230);
  root.SetFaceColor(static_cast<int>(kWindowFace));
  TmyFillControl back(&root, 0, 0, 330, 230, kWindowFace);
  Colour(&back, kWindowFace, RGB(0, 0, 0));
  auto* vertical = new Tmy_ScrollBar(&back, true, 10, 10, 17, 210, 0);
  vertical->SetRange(0, 100, 20, 30, 0, 0);
  auto* horizontal = new Tmy_ScrollBar(&back, false, 40, 10, 280, 17, 0);
  horizontal->SetRange(0, 1000, 100, 250, 0, 0);
  auto* reversed = new Tmy_ScrollBar(&back, false, 40, 40, 280, 17, 0);
  reversed->SetRange(0, 1000, 100, 250, 0, 0);
  reversed->SetReversed(true);
  auto* disabled = new Tmy_ScrollBar(&back, false, 40, 70, 280, 17, 0);
  disabled->SetEnabled(false);

  TmyFillControl dark(&back, 40, 100, 280, 120, kDarkFace);
  dark.SetSkinned(true);
  Colour(&dark, kDarkFace, RGB(200, 210, 230));
  auto* skinnedAcross = new Tmy_ScrollBar(&dark, false, 10, 10, 260, 17, 0);
  skinnedAcross->SetBorderStyle(0);
  skinnedAcross->SetRange(0, 1000, 150, 600, 100, 350);
  auto* skinnedDown = new Tmy_ScrollBar(&dark, true, 10, 40, 17, 72, 0);
  skinnedDown->SetBorderStyle(0);
  skinnedDown->SetRange(0, 100, 25, 0, 60, 80);
  auto* thin = new Tmy_ScrollBar(&dark, false, 40, 50, 230, 17, 0);
  thin->SetBorderStyle(0);
  thin->SetRange(0, 100000, 10000, 0, 50000, 50001);  // a band of one pixel
  root.Paint();
  Save(root.GetSurface(), "scrollbars");

  // The windowed twin with its parts, as its window paints them.
  TmyComponent host("host", WS_POPUP, 0, 0, 0, 300, 60, nullptr);
  Colour(&host, kWindowFace, RGB(0, 0, 0));
  TmyScrollBar windowed(host.GetHandle(), false, 0, 0, 280, 17, 0);
  windowed.SetRange(0, 1000, 100, 400);
  TmyBitmap32 sheet(280, 17);
  PaintWindowTree(&windowed, &sheet);
  Save(&sheet, "scrollbar_windowed");
}

// Up-downs: vertical and horizontal, with and without the drag button,
// classic and skinned, one with its down button held; the windowed form.
void RenderUpDowns() {
  TmyPaintRoot root(260, 110);
  root.SetFaceColor(static_cast<int>(kWindowFace));
  TmyFillControl back(&root, 0, 0, 260, 110, kWindowFace);
  Colour(&back, kWindowFace, RGB(0, 0, 0));
  struct Case {
    int x, y, w, h;
    bool drag;
  } cases[4] = {{10, 10, 16, 40, true}, {36, 10, 16, 40, false}, {62, 10, 60, 20, true}, {62, 36, 60, 20, false}};
  for (const Case& c : cases) {
    auto* u = new Tmy_UpDown(&back, c.x, c.y, c.w, c.h, 0, c.drag);
    u->SetBorderStyle(0);
    u->SetBorderSize(0);
  }
  TmyFillControl dark(&back, 130, 0, 130, 110, kDarkFace);
  dark.SetSkinned(true);
  Colour(&dark, kDarkFace, RGB(200, 210, 230));
  auto* tall = new Tmy_UpDown(&dark, 10, 10, 18, 48, 0, true);
  auto* wide = new Tmy_UpDown(&dark, 40, 10, 72, 22, 0, true);
  auto* held = new Tmy_UpDown(&dark, 40, 40, 72, 22, 0, false);
  for (Tmy_UpDown* u : {tall, wide, held}) {
    u->SetBorderStyle(0);
    u->SetBorderSize(0);
    u->GetUpButton()->GetStyle()->SetValue(kStyleShadow, 180, false);
  }
  held->GetDownButton()->SetDown(1, 0);

  // The windowed form on its own sheet part.
  TmyComponent host("host", WS_POPUP, 0, 0, 0, 300, 100, nullptr);
  Colour(&host, kWindowFace, RGB(0, 0, 0));
  TmyUpDown windowed(host.GetHandle(), 0, 0, 16, 40, 0, true);
  root.Paint();
  TmyBitmap32 own(16, 40);
  PaintWindowTree(&windowed, &own);
  BitBlt(root.GetSurface()->GetDC(), 10, 62, 16, 40, own.GetDC(), 0, 0, SRCCOPY);
  Save(root.GetSurface(), "updowns");
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderLabels();
  RenderWindowlessPanels();
  RenderWindowedPanels();
  RenderPanelPictures();
  RenderScrollBars();
  RenderUpDowns();
  return screens::End();
}
