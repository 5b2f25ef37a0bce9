// Tests of the drawing helpers: the colour arithmetic's worked values, the
// frame painter's returned rectangles and ring pixels, glyph apexes and
// bases, shadow text read back from an off-screen bitmap, fills, fonts and
// the 2:1 reduction.
#include <gtest/gtest.h>

#include <climits>

#include "mybitmap.h"
#include "mycontrol.h"
#include "mydrawing.h"
#include "paintroot.h"

namespace {

// An off-screen surface filled with one background colour.
struct Canvas {
  Canvas(int w, int h, COLORREF background) : bitmap(w, h), background(background) {
    RECT all = {0, 0, w, h};
    FillRectColor(dc(), &all, background);
  }
  HDC dc() { return bitmap.GetDC(); }
  COLORREF at(int x, int y) {
    GdiFlush();
    return GetPixel(dc(), x, y);
  }
  // Pixels of exactly this colour.
  int Count(COLORREF c) {
    GdiFlush();
    int n = 0;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
      for (int x = 0; x < bitmap.GetWidth(); ++x) n += GetPixel(dc(), x, y) == c;
    return n;
  }
  // The bounding box of the pixels of this colour (empty when none).
  RECT InkBox(COLORREF c) {
    GdiFlush();
    RECT box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = 0; y < bitmap.GetHeight(); ++y)
      for (int x = 0; x < bitmap.GetWidth(); ++x)
        if (GetPixel(dc(), x, y) == c) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  TmyBitmap32 bitmap;
  COLORREF background;
};

}  // namespace

// ---------------------------------------------------------------------------
// Colour arithmetic

TEST(ColourArithmetic, WorkedValues) {
  struct Case {
    const char* what;
    COLORREF got, expected;
  } cases[] = {
      {"shade grey 128 by -128", ShadeColor(0x7F808080, -128), 0x7F404040},
      {"shade grey 128 by 128", ShadeColor(0x7F808080, 128), 0x7FBFBFBF},
      {"shade to white", ShadeColor(0x00123456, 256), 0x00FFFFFF},
      {"shade to black", ShadeColor(0x00123456, -256), 0x00000000},
      {"shade amount is a 16-bit value", ShadeColor(0x00808080, 0x10000 - 128), 0x00404040},
      {"lighten grey 100 by 0.5 (77.5 to even)", LightenColor(0x00646464, 0.5), 0x00B2B2B2},
      {"darken grey 100 by 0.5", LightenColor(0x00646464, -0.5), 0x00323232},
      {"lighten keeps the top byte", LightenColor(0x5A000000, 1.0), 0x5AFFFFFF},
      {"blend red and blue at 128", BlendColors(0x000000FF, 0x00FF0000, 128), 0x007F007F},
      {"blend keeps a's top byte", BlendColors(0x11000000, 0x22FFFFFF, 256), 0x11FFFFFF},
      {"blendF red and blue at 0.5 (ties to even)", BlendColorsF(0x000000FF, 0x00FF0000, 0.5), 0x0080007F},
      {"swap red and blue", SwapRedBlue(0x12345678), 0x00785634},
      {"brightness of white", GetColorBrightness(0x00FFFFFF), 765},
      {"brightness adds the top byte's value above blue", GetColorBrightness(0x01000000), 256},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(ColourArithmetic, ShadedFaceFollowsShadowAndBorderSize) {
  TmyPaintRoot root(10, 10);
  root.SetFaceColor(0x646464);
  root.SetShadow(100);
  root.SetBorderSize(3);
  const double f = 2.0 * 100 / (3 * 255.0);
  EXPECT_EQ(root.GetShadedFace(1, false), LightenColor(0x646464, f));
  EXPECT_EQ(root.GetShadedFace(1, true), LightenColor(0x646464, -f));
  root.SetBorderSize(0);
  EXPECT_EQ(root.GetShadedFace(1, true), 0x646464u) << "no border: the face itself";
}

TEST(Rectangles, AlignInRectPlacesBySizeAndFlags) {
  const RECT outer = {10, 20, 110, 70};
  struct Case {
    int flags;
    LONG x, y;
  } cases[] = {
      {0x44, 50, 40}, {0x00, 0, 0}, {0x12, 90, 20}, {0x21, 10, 60}, {0x11, 10, 20},
      {0x15, 10, 20} /* the first flag of a direction wins */,
  };
  for (const Case& c : cases) {
    POINT io = {20, 10};
    AlignInRect(&outer, c.flags, &io);
    EXPECT_EQ(io.x, c.x) << "flags " << c.flags;
    EXPECT_EQ(io.y, c.y) << "flags " << c.flags;
  }
  const RECT small = {0, 0, 10, 10};
  POINT big = {15, 15};
  AlignInRect(&small, 0x44, &big);
  EXPECT_EQ(big.x, -2) << "the halving drops the fraction toward zero";
  RECT r = {0, 0, 10, 10};
  EXPECT_EQ(OffsetRectBy(InflateRectBy(&r, -2), 5, 1), &r);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right, 13);
  EXPECT_EQ(r.bottom, 9);
}

// ---------------------------------------------------------------------------
// Frames

TEST(Frames, BorderWidthPerStyle) {
  TmyPaintRoot root(10, 10);
  struct Case {
    int style, size, width;
  } cases[] = {{0, 3, 0}, {1, 3, 1}, {2, 6, 1}, {5, 3, 1}, {3, 3, 3}, {4, 6, 6},
               {9, 3, 6}, {12, 3, 3}, {14, 1, 1}, {0x109, 3, 6} /* only the low byte */};
  for (const Case& c : cases) EXPECT_EQ(root.GetBorderWidth(c.style, c.size), c.width) << "style " << c.style;
  root.SetBorderStyle(9);
  root.SetBorderSize(4);
  EXPECT_EQ(root.GetBorderWidth(), 8) << "-1 takes the control's own";
}

namespace {

constexpr COLORREF kFace = 0x808080;
constexpr COLORREF kBack = 0x302010;
constexpr COLORREF kExtra = 0x0000FF;
constexpr COLORREF kParent = 0x00A000;
constexpr COLORREF kWall = 0x5A5A00;  // the canvas, never a frame colour

TmyFrameParams Params(int style, int size) {
  TmyFrameParams p = {};
  p[0] = kFace;
  p[1] = kBack;
  p[2] = 0xFFFFFF;
  p[4] = size;
  p[5] = style;
  p[6] = 100;
  p[8] = kExtra;
  return p;
}

RECT Framed(Canvas& canvas, int style, int size, RECT r = {0, 0, 40, 30}) {
  TmyFrameParams p = Params(style, size);
  DrawFrameStyle(canvas.dc(), &r, &p, kParent);
  return r;
}

}  // namespace

TEST(Frames, ReturnedRectanglePerStyle) {
  struct Case {
    int style;
    RECT inside;
  } cases[] = {
      {0, {0, 0, 40, 30}},  {1, {1, 1, 39, 29}},  {2, {0, 0, 40, 30}},  {3, {3, 3, 37, 27}},
      {4, {3, 3, 37, 27}},  {5, {1, 1, 39, 29}},  {6, {3, 3, 37, 27}},  {7, {3, 3, 37, 27}},
      {8, {3, 3, 37, 27}},  {9, {6, 6, 34, 24}},  {10, {3, 3, 38, 28}}, {11, {3, 3, 38, 28}},
      {12, {3, 3, 37, 27}}, {13, {1, 3, 37, 27}}, {14, {3, 3, 37, 27}}, {15, {0, 0, 40, 30}},
  };
  for (const Case& c : cases) {
    Canvas canvas(40, 30, kWall);
    RECT r = Framed(canvas, c.style, 3);
    EXPECT_EQ(r.left, c.inside.left) << "style " << c.style;
    EXPECT_EQ(r.top, c.inside.top) << "style " << c.style;
    EXPECT_EQ(r.right, c.inside.right) << "style " << c.style;
    EXPECT_EQ(r.bottom, c.inside.bottom) << "style " << c.style;
    EXPECT_EQ(canvas.at(20, 15), kWall) << "style " << c.style << " leaves the inside alone";
  }
}

TEST(Frames, NothingIsDrawnForSizeZeroOrARectangleTooSmall) {
  for (int style = 1; style <= 14; ++style) {
    Canvas canvas(40, 30, kWall);
    RECT zero = Framed(canvas, style, 0);
    RECT narrow = Framed(canvas, style, 3, {0, 0, 3, 30});
    RECT flat = Framed(canvas, style, 3, {0, 0, 40, 3});
    EXPECT_EQ(canvas.Count(kWall), 40 * 30) << "style " << style;
    EXPECT_EQ(zero.right, 40);
    EXPECT_EQ(narrow.right, 3);
    EXPECT_EQ(flat.bottom, 3);
  }
}

TEST(Frames, RingPixelsInTheirColours) {
  const double u = 100 / (3 * 255.0);
  struct Probe {
    int x, y;
    COLORREF colour;
  };
  struct Case {
    int style;
    std::vector<Probe> probes;
  } cases[] = {
      {3,  // sunken, deepening inwards
       {{0, 10, LightenColor(kFace, -u)}, {1, 10, LightenColor(kFace, -2 * u)}, {2, 10, LightenColor(kFace, -3 * u)},
        {20, 0, LightenColor(kFace, -u)}, {39, 10, LightenColor(kFace, u)}, {20, 29, LightenColor(kFace, u)},
        {37, 10, LightenColor(kFace, 3 * u)}, {3, 10, kWall}}},
      {4,  // raised, strongest outside
       {{0, 10, LightenColor(kFace, 3 * u)}, {2, 10, LightenColor(kFace, u)}, {39, 10, LightenColor(kFace, -3 * u)},
        {20, 28, LightenColor(kFace, -2 * u)}, {3, 10, kWall}}},
      {6,  // margin in the parent's face, a line in the extra colour, rounded corners
       {{0, 10, kParent}, {1, 10, kParent}, {2, 10, kExtra}, {37, 10, kExtra}, {20, 27, kExtra},
        {2, 2, kParent}, {37, 27, kParent}, {39, 29, kParent}, {3, 10, kWall}}},
      {8,  // parent-face rings with a black drop shadow
       {{0, 10, kParent}, {2, 10, kParent}, {20, 2, kParent}, {20, 28, 0}, {20, 29, 0}, {39, 15, 0},
        {39, 29, kParent}, {1, 29, kParent}, {3, 10, kWall}}},
      {12,
       {{0, 10, kParent}, {1, 10, kParent}, {2, 10, kExtra}, {20, 2, kExtra}, {38, 10, kExtra}, {20, 27, kExtra},
        {38, 27, 0}, {37, 10, kBack}, {20, 28, 0}, {20, 29, 0}, {39, 10, 0}, {39, 29, kParent}, {3, 10, kWall}}},
      {14,  // a line in the extra colour around rings of the back colour
       {{0, 10, kExtra}, {39, 29, kExtra}, {1, 10, kBack}, {2, 10, kBack}, {2, 2, kParent}, {37, 27, kParent},
        {3, 10, kWall}}},
  };
  for (const Case& c : cases) {
    Canvas canvas(40, 30, kWall);
    Framed(canvas, c.style, 3);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(canvas.at(p.x, p.y), p.colour) << "style " << c.style << " at (" << p.x << ", " << p.y << ")";
    }
  }
}

TEST(Frames, DrawFrameTakesTheControlsStyleAndTheParentsFace) {
  TmyPaintRoot root(60, 40);
  auto* parent = new TmyControl(&root, 0, 0, 60, 40);
  parent->SetFaceColor(kParent);
  auto* c = new TmyControl(parent, 0, 0, 40, 30);
  c->SetBorderStyle(6);
  c->SetBorderSize(3);
  c->SetFaceColor(kFace);
  c->SetStyleValue(kStyleExtra, static_cast<int>(kExtra));
  Canvas canvas(40, 30, kWall);
  RECT r = {0, 0, 40, 30};
  c->DrawFrame(canvas.dc(), &r);
  EXPECT_EQ(canvas.at(0, 10), kParent);
  EXPECT_EQ(canvas.at(2, 10), kExtra);
  EXPECT_EQ(r.left, 3);

  c->SetEnabled(false);
  c->SetDisabledTextColor(0x777777);
  r = {0, 0, 40, 30};
  c->DrawFrame(canvas.dc(), &r);
  EXPECT_EQ(canvas.at(2, 10), 0x777777u) << "a disabled control's line takes the disabled-text colour";
}

// ---------------------------------------------------------------------------
// Glyphs

TEST(Glyphs, FilledTrianglesApexAndBase) {
  struct Case {
    int kind, n;
    POINT apex, baseA, baseB, outside;
  } cases[] = {
      {16, 9, {16, 14}, {12, 10}, {12, 18}, {17, 14}},
      {17, 9, {12, 14}, {16, 10}, {16, 18}, {11, 14}},
      {18, 9, {14, 12}, {10, 16}, {18, 16}, {14, 11}},
      {19, 9, {14, 16}, {10, 12}, {18, 12}, {14, 17}},
      {16, 16, {21, 17}, {14, 10}, {14, 24}, {22, 17}},  // even size: base 15, height 8
  };
  for (const Case& c : cases) {
    Canvas canvas(40, 40, kWall);
    POINT at = {10, 10};
    DrawGlyph(canvas.dc(), &at, c.n, c.kind, kExtra);
    for (POINT p : {c.apex, c.baseA, c.baseB}) {
      EXPECT_EQ(canvas.at(p.x, p.y), kExtra) << "kind " << c.kind << " n " << c.n << " at " << p.x << "," << p.y;
    }
    EXPECT_EQ(canvas.at(c.outside.x, c.outside.y), kWall) << "kind " << c.kind << " beyond the apex";
  }
}

TEST(Glyphs, LineTrianglesExcludeTheirEndPoints) {
  Canvas canvas(20, 20, kWall);
  POINT at = {0, 0};
  DrawGlyph(canvas.dc(), &at, 9, kGlyphTriangleDown, kExtra);
  EXPECT_EQ(canvas.at(0, 0), kExtra);
  EXPECT_EQ(canvas.at(8, 0), kExtra);
  EXPECT_EQ(canvas.at(9, 0), kWall);
  EXPECT_EQ(canvas.at(4, 8), kExtra) << "the point of the triangle";
  EXPECT_EQ(canvas.at(3, 8), kWall);
  EXPECT_EQ(canvas.at(5, 8), kWall);
}

TEST(Glyphs, UpDownArrowsMoveTheCallersPoint) {
  Canvas canvas(40, 40, kWall);
  POINT at = {10, 10};
  DrawGlyph(canvas.dc(), &at, 16, kGlyphUpDown, kExtra);
  EXPECT_EQ(at.x, 14);
  EXPECT_EQ(at.y, 19);
  EXPECT_EQ(canvas.at(14, 17), kExtra) << "bottom row of the up arrow";
  EXPECT_EQ(canvas.at(14, 19), kExtra) << "top row of the down arrow";
  EXPECT_EQ(canvas.at(14, 18), kWall) << "one blank row between them";
}

TEST(Glyphs, NothingForSizeZeroOrLessOrAnUnknownKind) {
  const struct {
    int kind, n;
  } cases[] = {{1, 0}, {16, -3}, {7, 9}, {13, 9}, {20, 9}, {0, 9}};
  for (const auto& c : cases) {
    Canvas canvas(30, 30, kWall);
    POINT at = {5, 5};
    DrawGlyph(canvas.dc(), &at, c.n, c.kind, kExtra);
    EXPECT_EQ(canvas.Count(kWall), 900) << "kind " << c.kind << " n " << c.n;
    EXPECT_EQ(at.x, 5);
  }
}

TEST(Glyphs, DrawingRestoresThePen) {
  Canvas canvas(30, 30, kWall);
  HGDIOBJ pen = GetStockObject(BLACK_PEN);
  SelectObject(canvas.dc(), pen);
  POINT at = {5, 5};
  DrawGlyph(canvas.dc(), &at, 9, kGlyphCircle, kExtra);
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen);
  EXPECT_EQ(canvas.at(9, 9), kExtra) << "inside the filled circle";
}

// ---------------------------------------------------------------------------
// Text with a shadow

namespace {

// Unsmoothed glyphs, so that every ink pixel has exactly the colour drawn.
HFONT SharpFont() { return MakeFont(-28, "Arial", true, 0, 0, 0, 0, DEFAULT_CHARSET, NONANTIALIASED_QUALITY); }

struct ShadowCase {
  const char* what;
  COLORREF back, text;
  int textShadow;
  int amount;  // expected shade of the back colour; 0: no shadow
};

}  // namespace

TEST(ShadowText, ShadowColourAndOffsets) {
  const ShadowCase cases[] = {
      {"none", 0x202020, 0xFFFFFF, 0, 0},
      {"automatic, light text on dark", 0x404040, 0xFFFFFF, 127, -128},
      {"automatic, dark text on light", 0xC0C0C0, 0x000000, 127, -32},
      {"explicit", 0x404040, 0xFFFFFF, 64, 64},
      {"explicit, signed byte", 0x808080, 0x000000, 0x1C0, -64},
  };
  HFONT font = SharpFont();
  for (const ShadowCase& c : cases) {
    Canvas canvas(120, 50, c.back);
    TmyFrameParams p = {};
    p[1] = static_cast<int>(c.back);
    p[2] = static_cast<int>(c.text);
    p[7] = c.textShadow;
    RECT r = {10, 5, 110, 45};
    DrawShadowText(canvas.dc(), &r, "HH", font, kAlignLeft | kAlignTop, &p);
    RECT ink = canvas.InkBox(c.text);
    ASSERT_LT(ink.left, ink.right) << c.what;
    EXPECT_GE(ink.left, 10) << c.what;
    if (c.amount == 0) {
      EXPECT_EQ(canvas.Count(c.text) + canvas.Count(c.back), 120 * 50) << c.what << ": two colours only";
      continue;
    }
    const COLORREF shade = ShadeColor(c.back, c.amount);
    RECT shadow = canvas.InkBox(shade);
    EXPECT_EQ(shadow.right, ink.right + 2) << c.what;
    EXPECT_EQ(shadow.bottom, ink.bottom + 2) << c.what;
    EXPECT_EQ(canvas.Count(c.text) + canvas.Count(c.back) + canvas.Count(shade), 120 * 50) << c.what;
  }
  DeleteObject(font);
}

TEST(ShadowText, AlignmentFlagsPlaceTheText) {
  HFONT font = SharpFont();
  TmyFrameParams p = {};
  p[2] = 0xFFFFFF;
  Canvas left(200, 60, 0), right(200, 60, 0);
  RECT r = {0, 0, 200, 60};
  DrawShadowText(left.dc(), &r, "H", font, kAlignLeft | kAlignTop, &p);
  DrawShadowText(right.dc(), &r, "H", font, kAlignRight | kAlignBottom, &p);
  RECT a = left.InkBox(0xFFFFFF), b = right.InkBox(0xFFFFFF);
  EXPECT_LT(a.right, 40);
  EXPECT_GT(b.left, 160);
  EXPECT_GT(b.top, a.top + 20);
  DeleteObject(font);
}

TEST(ShadowText, WideTextAtAPointWithAndWithoutClip) {
  HFONT font = SharpFont();
  TmyFrameParams p = {};
  p[1] = 0x404040;
  p[2] = 0xFFFFFF;
  p[7] = 127;
  Canvas canvas(120, 50, 0x404040);
  DrawShadowTextW(canvas.dc(), 10, 5, L"HH", font, &p, nullptr);
  RECT ink = canvas.InkBox(0xFFFFFF);
  RECT shadow = canvas.InkBox(ShadeColor(0x404040, -128));
  EXPECT_GE(ink.left, 10);
  EXPECT_EQ(shadow.right, ink.right + 2);

  Canvas clipped(120, 50, 0x404040);
  RECT clip = {0, 0, 20, 50};
  DrawShadowTextW(clipped.dc(), 10, 5, L"HH", font, &p, &clip);
  EXPECT_LE(clipped.InkBox(0xFFFFFF).right, 20);
  EXPECT_EQ(GetBkMode(clipped.dc()), OPAQUE) << "the background mode is restored";
  DeleteObject(font);
}

TEST(ShadowText, ControlDrawTextUsesTextOrDisabledColour) {
  TmyPaintRoot root(10, 10);
  HFONT font = SharpFont();
  auto* c = new TmyControl(&root, 0, 0, 10, 10);
  c->SetFont(font);
  c->SetBackColor(0x101010);
  c->SetTextColor(0x00FF00);
  c->SetDisabledTextColor(0x0000AA);
  Canvas canvas(100, 50, 0x101010);
  RECT r = {0, 0, 100, 50};
  c->DrawText(canvas.dc(), &r, "H", kAlignLeft | kAlignTop);
  EXPECT_GT(canvas.Count(0x00FF00), 0);
  c->SetEnabled(false);
  c->DrawText(canvas.dc(), &r, "H", kAlignLeft | kAlignTop);
  EXPECT_GT(canvas.Count(0x0000AA), 0);
  EXPECT_EQ(canvas.Count(0x00FF00), 0) << "drawn over in the disabled colour";
  c->SetFont(TmyControl::InheritFont());
  DeleteObject(font);
}

// ---------------------------------------------------------------------------
// Fills, fonts, reduction

TEST(Fills, SolidFillsLeaveTheBrushSelected) {
  Canvas canvas(20, 20, kWall);
  HGDIOBJ brush = GetStockObject(GRAY_BRUSH);
  SelectObject(canvas.dc(), brush);
  RECT r = {2, 2, 6, 6};
  FillRectColor(canvas.dc(), &r, kExtra);
  HRGN rgn = CreateRectRgn(10, 10, 12, 12);
  FillRgnColor(canvas.dc(), kParent, rgn);
  DeleteObject(rgn);
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), brush);
  EXPECT_EQ(canvas.at(2, 2), kExtra);
  EXPECT_EQ(canvas.at(5, 5), kExtra);
  EXPECT_EQ(canvas.at(6, 6), kWall);
  EXPECT_EQ(canvas.at(11, 11), kParent);
  EXPECT_EQ(canvas.Count(kParent), 4);
}

TEST(Fills, MakeFontPassesItsArguments) {
  HFONT font = MakeFont(-17, "Courier New", true, 1, 0, 1, FIXED_PITCH, ANSI_CHARSET, NONANTIALIASED_QUALITY);
  LOGFONTA lf;
  ASSERT_EQ(GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -17);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(lf.lfQuality, NONANTIALIASED_QUALITY);
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  DeleteObject(font);
}

TEST(Reduction, HalveBitmapAveragesTwoByTwoBlocks) {
  TmyBitmap24 source(5, 4), target(2, 2), small(1, 1), narrowSource(1, 4);
  for (unsigned y = 0; y < 4; ++y)
    for (unsigned x = 0; x < 5; ++x) source.SetPixel(x, y, (x * 40 + y * 10) | (y << 8) | (0x07u << 16));
  ASSERT_TRUE(HalveBitmap(&source, &target));
  // Block (0,0): blues 0, 40, 10, 50 -> 25; greens 0, 0, 1, 1 -> 0 (fraction dropped).
  const uint8_t* row0 = target.GetScanLine(0);
  EXPECT_EQ(row0[0], 25);
  EXPECT_EQ(row0[1], 0);
  EXPECT_EQ(row0[2], 7);
  const uint8_t* row1 = target.GetScanLine(1);
  // Block (1,1): blues 100, 140, 110, 150 -> 125; greens 2, 2, 3, 3 -> 2.
  EXPECT_EQ(row1[3], 125);
  EXPECT_EQ(row1[4], 2);
  EXPECT_FALSE(HalveBitmap(&source, &small)) << "target smaller than half";
  TmyBitmap24 untouched(1, 1);
  untouched.SetPixel(0, 0, 0x123456);
  EXPECT_FALSE(HalveBitmap(&narrowSource, &untouched));
  EXPECT_EQ(untouched.GetScanLine(0)[0], 0x56) << "nothing written";
}

TEST(Reduction, HalveBitmapRefusesEveryFormatButTwentyFourBits) {
  // The top row of an 8-bit picture lies last in memory: read as 3 bytes a
  // pixel, its pairs would run past the bitmap's end.
  TmyBitmap8 eight(64, 2, nullptr);
  TmyBitmap32 thirtyTwo(64, 2);
  TmyBitmapDD device(64, 2);
  TmyBitmap24 twentyFour(64, 2);
  TmyBitmap24 target(32, 1);
  target.SetPixel(0, 0, 0x123456);
  for (TmyBitmapBase* source : {static_cast<TmyBitmapBase*>(&eight), static_cast<TmyBitmapBase*>(&thirtyTwo),
                                static_cast<TmyBitmapBase*>(&device)}) {
    EXPECT_FALSE(HalveBitmap(source, &target)) << source->GetStride();
    EXPECT_FALSE(HalveBitmap(&twentyFour, source)) << "as the target either";
  }
  EXPECT_EQ(target.GetScanLine(0)[0], 0x56) << "nothing written";
  EXPECT_TRUE(HalveBitmap(&twentyFour, &target));
  EXPECT_EQ(target.GetScanLine(0)[0], 0);
}
