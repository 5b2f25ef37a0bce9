// Screenshot program of the window framework: renders the frame styles,
// glyphs, shadow text, a tree of overlapping children and the 8-bit grey
// ramp through the framework's own code and saves each as <name>.bmp in the
// folder given as the first argument (scripts/screens makes PNGs of them).
#include <windows.h>

#include <cstdio>
#include <string>

#include "mybitmap.h"
#include "screenshots.h"
#include "mycomponent.h"
#include "mycontrol.h"
#include "mydrawing.h"
#include "paintroot.h"

namespace {

using screens::Save;

HFONT LabelFont() { return MakeFont(-11, "Tahoma", false, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY); }

// A control that fills its face and draws its own frame, with a caption in
// the area the frame leaves.
class TFrameSample : public TmyControl {
public:
  TFrameSample(TmyControl* parent, int x, int y, int w, int h, const char* caption)
      : TmyControl(parent, x, y, w, h), caption(caption) {}
  void WMPaint(HDC dc) override {
    RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
    FillRectColor(dc, &r, static_cast<COLORREF>(GetFaceColor()));
    RECT inner = r;
    DrawFrame(dc, &inner);
    DrawText(dc, &inner, caption, kAlignHCenter | kAlignVCenter);
  }
  const char* caption;
};

// One image of every frame style (rows) at sizes 1, 3 and 6 (columns).
void RenderFrames(const char* name, COLORREF parentFace, COLORREF face, COLORREF text) {
  const int cellW = 96, cellH = 46, gap = 6;
  TmyPaintRoot root(gap + 3 * (cellW + gap), gap + 14 * (cellH + gap));
  HFONT font = LabelFont();
  root.SetFont(font);
  root.SetFaceColor(static_cast<int>(parentFace));
  char captions[14][3][24];
  for (int style = 1; style <= 14; ++style) {
    const int sizes[3] = {1, 3, 6};
    for (int i = 0; i < 3; ++i) {
      std::snprintf(captions[style - 1][i], sizeof captions[0][0], "style %d size %d", style, sizes[i]);
      auto* c = new TFrameSample(&root, gap + i * (cellW + gap), gap + (style - 1) * (cellH + gap), cellW, cellH,
                                 captions[style - 1][i]);
      c->SetFaceColor(static_cast<int>(face));
      c->SetBackColor(static_cast<int>(LightenColor(face, -0.4)));
      c->SetTextColor(static_cast<int>(text));
      c->SetStyleValue(kStyleExtra, 0x00A0FF);
      c->SetBorderStyle(style);
      c->SetBorderSize(sizes[i]);
      c->SetShadow(160);
    }
  }
  RECT all = {0, 0, root.GetBoundsWidth(), root.GetBoundsHeight()};
  FillRectColor(root.GetSurface()->GetDC(), &all, parentFace);
  root.Paint();
  Save(root.GetSurface(), name);
  root.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  DeleteObject(font);
}

// Every glyph kind, 1 to 19 (7 and 13 have none), at 9 and 16 pixels.
void RenderGlyphs() {
  const int cell = 28;
  TmyBitmap32 b(19 * cell + 8, 2 * cell + 8);
  HDC dc = b.GetDC();
  RECT all = {0, 0, b.GetWidth(), b.GetHeight()};
  FillRectColor(dc, &all, 0x303030);
  for (int row = 0; row < 2; ++row) {
    const int n = row == 0 ? 9 : 16;
    for (int kind = 1; kind <= 19; ++kind) {
      RECT cellRect = {4 + (kind - 1) * cell, 4 + row * cell, 4 + kind * cell - 2, 4 + (row + 1) * cell - 2};
      FillRectColor(dc, &cellRect, 0x505050);
      POINT at = {cellRect.left + (cell - 2 - n) / 2, cellRect.top + (cell - 2 - n) / 2};
      DrawGlyph(dc, &at, n, kind, 0x40E0FF);
    }
  }
  Save(&b, "glyphs");
}

// A double-buffered window with top, left and fill strips and anchored
// children, before and after a resize: the back buffer after a full paint.
void SaveWindow(TmyComponent* w, const char* name) {
  InvalidateRect(w->GetHandle(), nullptr, TRUE);
  UpdateWindow(w->GetHandle());
  TmyBitmap32 copy(w->GetWidth(), w->GetHeight());
  w->GetBackBuffer()->Draw(copy.GetDC(), 0, 0, nullptr, SRCCOPY);
  Save(&copy, name);
}

void RenderWindow() {
  HFONT font = LabelFont();
  auto* w = new TmyComponent("screens", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 20, 20, 360, 240, nullptr);
  w->SetFont(font);
  w->SetFaceColor(0x383838);
  struct Part {
    int align, anchors, x, y, width, height;
    const char* caption;
    int style;
    COLORREF face;
  } parts[] = {
      {1, 0, 0, 0, 10, 30, "top strip (1)", 4, 0x606060},
      {3, 0, 0, 0, 80, 10, "left (3)", 3, 0x505050},
      {7, 0, 0, 0, 10, 10, "fill (7)", 1, 0x484848},
  };
  TmyControl* fill = nullptr;
  for (const Part& p : parts) {
    auto* c = new TFrameSample(w, p.x, p.y, p.width, p.height, p.caption);
    c->SetFaceColor(static_cast<int>(p.face));
    c->SetBorderStyle(p.style);
    c->SetBorderSize(2);
    c->SetAlign(p.align);
    fill = c;
  }
  // Anchored children of the fill area: right, stretched, and centred.
  struct Anchored {
    int anchors, x, y, width, height;
    const char* caption;
  } anchored[] = {
      {0x12, 170, 10, 90, 30, "anchor 0x12"},
      {0x03, 10, 60, 250, 30, "anchor 0x03"},
      {0x40, 10, 0, 120, 30, "anchor 0x40"},
      {0x22, 170, 150, 90, 30, "anchor 0x22"},
  };
  for (const Anchored& a : anchored) {
    auto* c = new TFrameSample(fill, a.x, a.y, a.width, a.height, a.caption);
    c->SetFaceColor(0x7A5A30);
    c->SetBorderStyle(6);
    c->SetBorderSize(2);
    c->SetStyleValue(kStyleExtra, 0x00C0FF);
    c->SetAnchors(a.anchors);
  }
  fill->AlignChildren();  // anchors take effect at the next layout
  w->SetDoubleBuffered(true);
  SaveWindow(w, "window_before");
  SetWindowPos(w->GetHandle(), nullptr, 0, 0, 480, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SaveWindow(w, "window_after");
  delete w;
  DeleteObject(font);
}

// Shadow text: none, automatic and explicit, on a dark and a light back.
void RenderShadowText() {
  TmyBitmap32 b(560, 132);
  HDC dc = b.GetDC();
  HFONT font = MakeFont(-20, "Arial", true, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY);
  const struct {
    COLORREF back, text;
  } looks[2] = {{0x303030, 0xFFFFFF}, {0xD8D8D8, 0x202020}};
  const struct {
    int shadow;
    const char* caption;
  } kinds[3] = {{0, "no shadow"}, {127, "automatic shadow"}, {-96, "explicit shadow -96"}};
  for (int look = 0; look < 2; ++look) {
    RECT half = {look * 280, 0, (look + 1) * 280, 132};
    FillRectColor(dc, &half, looks[look].back);
    for (int k = 0; k < 3; ++k) {
      TmyFrameParams p = {};
      p[1] = static_cast<int>(looks[look].back);
      p[2] = static_cast<int>(looks[look].text);
      p[7] = kinds[k].shadow;
      RECT r = {half.left + 12, 10 + k * 40, half.right - 12, 10 + k * 40 + 34};
      DrawShadowText(dc, &r, kinds[k].caption, font, kAlignLeft | kAlignVCenter, &p);
    }
  }
  Save(&b, "shadowtext");
  DeleteObject(font);
}

// Overlapping children: two opaque ones (the first on top), a transparent
// strip over both, a hidden one, and a nested opaque child.
class TGlass : public TmyControl {
public:
  TGlass(TmyControl* parent, int x, int y, int w, int h) : TmyControl(parent, x, y, w, h) {}
  void WMPaint(HDC dc) override {
    // Only an outline and a diagonal: what lies below stays visible.
    RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
    DrawFrame(dc, &r, 6, 1, 0, -1, 0xFFFFFF);
    HGDIOBJ pen = SelectObject(dc, GetStockObject(DC_PEN));
    SetDCPenColor(dc, 0x00FFFF);
    MoveToEx(dc, 2, 2, nullptr);
    LineTo(dc, GetBoundsWidth() - 2, GetBoundsHeight() - 2);
    SelectObject(dc, pen);
  }
};

void RenderTree() {
  TmyPaintRoot root(320, 200);
  auto* panel = new TmyFillControl(&root, 0, 0, 320, 200, 0x404040);
  new TmyFillControl(panel, 30, 30, 140, 90, 0x0000C0);    // first: on top
  new TmyFillControl(panel, 110, 70, 150, 100, 0x00A000);  // second: below the first
  auto* nested = new TmyFillControl(panel, 200, 20, 100, 40, 0xA06000);
  new TmyFillControl(nested, 10, 10, 30, 20, 0xE0E0E0);
  auto* hidden = new TmyFillControl(panel, 10, 150, 60, 40, 0xFF00FF);
  hidden->SetVisible(false);
  auto* glass = new TGlass(panel, 60, 50, 220, 60);
  glass->SetTransparent(true);
  root.Paint();
  Save(root.GetSurface(), "tree");
}

void RenderGreyRamp() {
  TmyBitmap8 b(256, 32, nullptr);
  for (unsigned y = 0; y < 32; ++y)
    for (unsigned x = 0; x < 256; ++x) b.SetPixel(x, y, static_cast<BYTE>(x));
  Save(&b, "greyramp");
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderFrames("frames_dark", 0x202020, 0x505050, 0xE0E0E0);
  RenderFrames("frames_light", 0xF0F0F0, 0xC8C8C8, 0x202020);
  RenderGlyphs();
  RenderShadowText();
  RenderTree();
  RenderGreyRamp();
  RenderWindow();
  return screens::End();
}
