// Drawing helpers that every control paints with: the frame painter of the
// fourteen border styles, glyphs, text with a soft shadow, colour arithmetic
// on COLORREF values, rectangle alignment, solid fills, a font factory and a
// 2:1 bitmap reduction. They draw with the DC pen and DC brush.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mystring.h"
#include "mywstring.h"

class TmyBitmapBase;

// The nine values the frame painter reads, laid out like a control style:
// 0 face, 1 back, 2 frame colour, 3 unread, 4 border size, 5 border style
// (low byte), 6 shadow (bevel strength 0..255), 7 text shadow, 8 extra
// colour (above 0xFFFFFF: not set, the frame colour is used).
struct TmyFrameParams {
  int values[9];
  int& operator[](int index) { return values[index]; }
  int operator[](int index) const { return values[index]; }
};

// Alignment flags, shared with the text routines and the layout.
enum : int {
  kAlignLeft = 0x01,
  kAlignRight = 0x02,
  kAlignHCenter = 0x04,
  kAlignTop = 0x10,
  kAlignBottom = 0x20,
  kAlignVCenter = 0x40,
};

// Glyph kinds of DrawGlyph.
enum : int {
  kGlyphTriangleDown = 1,
  kGlyphTriangleUp = 2,
  kGlyphTriangleLeft = 3,
  kGlyphTriangleRight = 4,
  kGlyphBar = 5,
  kGlyphCross = 6,
  kGlyphSquare = 8,
  kGlyphCircle = 9,
  kGlyphFastForward = 10,
  kGlyphRewind = 11,
  kGlyphPause = 12,
  kGlyphUpDown = 14,
  kGlyphNarrowRight = 15,
  kGlyphFilledRight = 16,
  kGlyphFilledLeft = 17,
  kGlyphFilledUp = 18,
  kGlyphFilledDown = 19,
};

RECT* InflateRectBy(RECT* r, int d);
RECT* OffsetRectBy(RECT* r, int dx, int dy);
// io holds a size on entry and the aligned top-left corner on return; a
// direction without a flag gives 0 (not the rectangle's edge).
void AlignInRect(const RECT* outer, int flags, POINT* io);

// Draws border style p[5] of size p[4] around r and leaves r as the area
// inside the frame. Nothing for size 0 or a rectangle too small for it.
void DrawFrameStyle(HDC dc, RECT* r, const TmyFrameParams* p, COLORREF parentFace);
// Glyph of size n with its top-left corner at *at; kind 14 moves *at.
void DrawGlyph(HDC dc, POINT* at, int n, int kind, COLORREF colour);
void DrawShadowText(HDC dc, RECT* r, TmyString text, HFONT font, int flags, const TmyFrameParams* p);
void DrawShadowTextW(HDC dc, int x, int y, TmyWString text, HFONT font, const TmyFrameParams* p, RECT* clip);

// Colour arithmetic; the top byte of the colour is kept unless said.
COLORREF ShadeColor(COLORREF c, int amount);      // 1/256 steps towards white (> 0) or black
COLORREF LightenColor(COLORREF c, double f);      // proportional, ties to even
COLORREF BlendColors(COLORREF a, COLORREF b, int w);        // w 0..256, floor
COLORREF BlendColorsF(COLORREF a, COLORREF b, double f);    // ties to even
COLORREF SwapRedBlue(COLORREF c);                 // also clears the top byte
uint16_t GetColorBrightness(COLORREF c);          // red + green + blue

void FillRectColor(HDC dc, const RECT* r, COLORREF c);
void FillRgnColor(HDC dc, COLORREF c, HRGN rgn);
HFONT MakeFont(int height, const char* face, bool bold, int italic, int underline, int strikeOut,
               int pitchAndFamily, int charSet, int quality);
// 2:1 reduction of a 24-bit bitmap; false (nothing written) when the target
// is too small or the source narrower than 2 pixels.
bool HalveBitmap(TmyBitmapBase* source, TmyBitmapBase* target);
