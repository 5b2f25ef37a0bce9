// Drawing helpers: frames, glyphs, shadow text, colour arithmetic, fills and
// the control's own drawing entry points (DrawFrame, DrawText) that fill the
// painter's parameters from the control's style.
#include "mydrawing.h"

#include <cmath>

#include "mybitmap.h"
#include "mycontrol.h"

// ---------------------------------------------------------------------------
// Rectangles

RECT* InflateRectBy(RECT* r, int d) {
  // Each edge moves by d, so width and height grow by 2 * d and a negative d shrinks the
  // rectangle. The pointer that came in is returned so that calls can be nested.
  r->left -= d;
  r->top -= d;
  r->right += d;
  r->bottom += d;
  return r;
}

RECT* OffsetRectBy(RECT* r, int dx, int dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return r;
}

// On entry io holds the size of the thing to place, on return its top-left corner. With several
// flags for one axis the order of the tests decides: top before bottom before centre, left before
// right before centre. Centring a width of 30 in 10..110 gives (100 - 30) / 2 + 10 = 45; content
// wider than the outer rectangle starts left of it.
void AlignInRect(const RECT* outer, int flags, POINT* io) {
  // The size is copied first because io is overwritten with the position below.
  const LONG w = io->x, h = io->y;
  if (flags & kAlignTop) io->y = outer->top;
  else if (flags & kAlignBottom) io->y = outer->bottom - h;
  else if (flags & kAlignVCenter) io->y = (outer->bottom - outer->top - h) / 2 + outer->top;
  else io->y = 0;
  if (flags & kAlignLeft) io->x = outer->left;
  else if (flags & kAlignRight) io->x = outer->right - w;
  else if (flags & kAlignHCenter) io->x = (outer->right - outer->left - w) / 2 + outer->left;
  else io->x = 0;
}

// ---------------------------------------------------------------------------
// Colour arithmetic

namespace {

// In a COLORREF red is at shift 0, green at 8 and blue at 16.
inline int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Applies fn to red, green and blue; the top byte comes from `top`.
template <class Fn>
COLORREF PerChannel(COLORREF c, COLORREF top, Fn fn) {
  COLORREF out = top & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    // The mask keeps a result outside 0..255 from spilling into the next channel, but it wraps and
    // does not clamp: 310 becomes 54. Callers have to keep their factors in range.
    out |= static_cast<COLORREF>(fn(Channel(c, shift), shift) & 0xFF) << shift;
  }
  return out;
}

// Nearest integer, ties to even (the FPU's default rounding).
inline int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Floor division for a positive divisor.
inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

COLORREF ShadeColor(COLORREF c, int amount) {
  // Only the low 16 bits count, taken as signed. The scale is 256: 256 gives white, -256 black.
  // For a channel of 100, amount 128 gives 100 + 155 * 128 / 256 = 177 and -128 gives 50.
  const int a = static_cast<int16_t>(amount);
  return PerChannel(c, c, [a](int x, int) { return a > 0 ? x + (255 - x) * a / 256 : x - x * -a / 256; });
}

// f runs from -1 (black) through 0 (unchanged) to 1 (white); beyond that channels wrap. For a
// channel of 100, f = 0.5 adds 77.5, which rounds to the even 78 and gives 178.
COLORREF LightenColor(COLORREF c, double f) {
  return PerChannel(c, c, [f](int x, int) { return f > 0 ? x + RoundEven(f * (255 - x)) : x + RoundEven(f * x); });
}

COLORREF BlendColors(COLORREF a, COLORREF b, int w) {
  // Weight 0 gives a and 256 gives b. Flooring matters when the channel falls: from 100 to 99 at
  // weight 128 the quotient is -0.5, which floors to -1 and gives 99, where plain division would
  // stay at 100.
  return PerChannel(a, a, [b, w](int x, int shift) { return x + FloorDiv((Channel(b, shift) - x) * w, 256); });
}

// The same blend with a fraction: 0 gives a, 1 gives b, and the top byte is again that of a.
COLORREF BlendColorsF(COLORREF a, COLORREF b, double f) {
  return PerChannel(a, a, [b, f](int x, int shift) { return x + RoundEven((Channel(b, shift) - x) * f); });
}

// Converts between COLORREF order and 0xRRGGBB in either direction, since a second call undoes the
// first. The top byte is dropped.
COLORREF SwapRedBlue(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// An unweighted sum of the channels, 0 to 765 for a 24-bit colour, hence the 16-bit result. It
// serves to compare two colours, as ShadowColour does.
uint16_t GetColorBrightness(COLORREF c) { return static_cast<uint16_t>((c & 0xFF) + ((c >> 8) & 0xFF) + (c >> 16)); }

// ---------------------------------------------------------------------------
// Fills and fonts

void FillRectColor(HDC dc, const RECT* r, COLORREF c) {
  // The stock DC brush takes its colour from the device context, so no brush has to be created or
  // deleted for a fill.
  HGDIOBJ brush = GetStockObject(DC_BRUSH);
  HGDIOBJ previous = SelectObject(dc, brush);
  SetDCBrushColor(dc, c);
  FillRect(dc, r, static_cast<HBRUSH>(brush));
  SelectObject(dc, previous);
}

// Works as FillRectColor does, for a region; the region still belongs to the caller.
void FillRgnColor(HDC dc, COLORREF c, HRGN rgn) {
  HGDIOBJ brush = GetStockObject(DC_BRUSH);
  HGDIOBJ previous = SelectObject(dc, brush);
  SetDCBrushColor(dc, c);
  FillRgn(dc, rgn, static_cast<HBRUSH>(brush));
  SelectObject(dc, previous);
}

HFONT MakeFont(int height, const char* face, bool bold, int italic, int underline, int strikeOut,
               int pitchAndFamily, int charSet, int quality) {
  // A positive height is the cell height and a negative one the character height, as CreateFont
  // defines them. Width 0 lets the font mapper choose by aspect ratio. The caller owns the font
  // and must release it with DeleteObject.
  return CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_DONTCARE, static_cast<DWORD>(italic),
                     static_cast<DWORD>(underline), static_cast<DWORD>(strikeOut), static_cast<DWORD>(charSet),
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, static_cast<DWORD>(quality),
                     static_cast<DWORD>(pitchAndFamily), face);
}

// ---------------------------------------------------------------------------
// The frame painter. Inside it r is inclusive (right and bottom are the last
// pixel drawn); the DC pen is selected for the whole drawing.

namespace {

// The painting steps share r: most draw at its edge and then move it inwards, so the next step
// continues where the last one ended. What is left of r becomes the area DrawFrameStyle hands
// back.
class FramePainter {
public:
  // A slot 8 outside the 24-bit colours, such as -1, makes slot 2 the extra colour. u is the shade
  // step of one bevel ring, chosen so that n steps add up to slot 6 / 255: with 102 and n = 2 it
  // is 0.2, and the rings use 0.2 and 0.4. n must not be zero here, which DrawFrameStyle checks
  // beforehand.
  FramePainter(HDC dc, RECT* r, const TmyFrameParams* p, COLORREF parentFace)
      : dc(dc), r(*r), n((*p)[4]), face(static_cast<COLORREF>((*p)[0])), back(static_cast<COLORREF>((*p)[1])),
        extra(static_cast<COLORREF>(static_cast<unsigned>((*p)[8]) > 0xFFFFFF ? (*p)[2] : (*p)[8])),
        parent(parentFace), u(static_cast<double>((*p)[6]) / (n * 255.0)) {}

  void Pen(COLORREF c) { SetDCPenColor(dc, c); }
  // LineTo leaves out the end point, so the pixel at x1, y1 is not drawn. The coordinates in
  // Style12 count on that.
  void Line(int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
  }
  void Shrink(int d) {
    r.left += d;
    r.top += d;
    r.right -= d;
    r.bottom -= d;
  }
  // One bevel ring: first pen left and top, second pen right and bottom.
  void Ring(COLORREF first, COLORREF second) {
    Pen(first);
    MoveToEx(dc, r.left, r.bottom, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right, r.top);
    // Changing the pen colour keeps the current position, so the second half goes on from the top
    // right corner. As end points are left out, that corner and the bottom right one get the
    // second colour, while the bottom left one keeps the first.
    Pen(second);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left, r.bottom);
    Shrink(1);
  }
  void Sunken(int rings) {
    // The shade grows inwards, weakest on the outer ring, with the dark side at the left and top.
    for (int i = 1; i <= rings; ++i) Ring(LightenColor(face, -u * i), LightenColor(face, u * i));
  }
  void Raised(int rings) {
    // The reverse of Sunken: the strongest shade is on the outer ring and the light side is at the
    // left and top.
    for (int k = 0; k < rings; ++k) Ring(LightenColor(face, u * (rings - k)), LightenColor(face, -u * (rings - k)));
  }
  // The outline of the inclusive rectangle r (the null brush is selected).
  void Outline(COLORREF c) {
    Pen(c);
    // Rectangle excludes its right and bottom coordinates, so 1 is added to reach the inclusive
    // edges.
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
  }
  void Corners(COLORREF c) {
    SetPixelV(dc, r.left, r.top, c);
    SetPixelV(dc, r.right, r.top, c);
    SetPixelV(dc, r.left, r.bottom, c);
    SetPixelV(dc, r.right, r.bottom, c);
  }
  // n - 1 rings in the parent's face, then the line ring in the extra colour
  // with its corners in the parent's face (rounded look); r stays on it.
  void MarginAndLine(bool leftMargin) {
    for (int k = 0; k < n - 1; ++k) {
      Outline(parent);
      Shrink(1);
    }
    // The loop moved the left edge in by n - 1. Taking that back puts the line on the frame's
    // original left edge, over the margin already painted there.
    if (!leftMargin) r.left -= n - 1;
    Outline(extra);
    Corners(parent);
  }
  // Black shadow lines below and right of r, `lines` pixels deep.
  void DropShadow(int lines) {
    Pen(0);
    // Each pass is shifted one more pixel down and right, so the shadow starts l pixels in from
    // the left and top. It is drawn outside r, and the caller must have left room there.
    for (int l = 1; l <= lines; ++l) {
      MoveToEx(dc, r.left + l, r.bottom + l, nullptr);
      LineTo(dc, r.right + l, r.bottom + l);
      LineTo(dc, r.right + l, r.top + l);
    }
  }

  void Style12();

  HDC dc;
  RECT r;
  // Members are initialised in the order of declaration, and u divides by n, so n has to stay
  // above u.
  const int n;
  const COLORREF face, back, extra, parent;
  const double u;
};

void FramePainter::Style12() {
  // The original right and bottom edges are kept because Shrink below moves r while later lines
  // still measure from the outside.
  const int R = r.right, D = r.bottom;
  for (int l = 0; l < n; ++l) {
    Pen(parent);
    Rectangle(dc, r.left + l, r.top + l, R - l + 1, D - l + 1);
  }
  Pen(extra);
  // The four lines stop short of their shared corners, which stay in the parent's face and look
  // rounded. Only the bottom right corner is set afterwards, in black, to join the shadow.
  Line(r.left + n, r.top + n - 1, R - 1, r.top + n - 1);
  Line(R - 1, r.top + n, R - 1, D - n + 1);
  Line(r.left + n - 1, r.top + n, r.left + n - 1, D - n + 1);
  Line(r.left + n, D - n + 1, R - 1, D - n + 1);
  SetPixelV(dc, R - 1, D - n + 1, 0);
  const int left = r.left;
  const int top = r.top;
  Shrink(n);
  Pen(back);
  // Fills the columns between the inner area and the line at R - 1 with the back colour. For n = 3
  // that is the single column R - 2; for n = 2 there is no gap and the loop does not run.
  for (int k = 1; k <= n - 2; ++k) Line(r.right + k, r.top, r.right + k, r.bottom + 1);
  Pen(0);
  for (int l = 1; l <= n - 1; ++l) Line(left + n + l, D - n + 1 + l, R - 1 + l, D - n + 1 + l);
  Line(R, top + n + 1, R, D);
  SetPixelV(dc, R, D, parent);
}

}  // namespace

void DrawFrameStyle(HDC dc, RECT* r, const TmyFrameParams* p, COLORREF parentFace) {
  const int n = (*p)[4];
  // A frame that is empty or leaves no room is refused before r is touched. The test on n also
  // protects the division in the painter's constructor.
  if (n <= 0 || r->left + n >= r->right || r->top + n >= r->bottom) return;
  // Only the low byte selects the style; higher bits are ignored.
  const int frameStyle = (*p)[5] & 0xFF;
  if (frameStyle == 0 || frameStyle > 14) return;

  // From here to the end r is inclusive, as the painter expects. Every path past this point must
  // reach the matching additions at the bottom.
  r->right -= 1;
  r->bottom -= 1;
  FramePainter f(dc, r, p, parentFace);
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  HGDIOBJ previousBrush = nullptr;
  // These styles use Rectangle or RoundRect, which fill their inside with the selected brush. The
  // null brush keeps what is already there.
  if (frameStyle == 2 || frameStyle == 6 || frameStyle == 7 || frameStyle == 8 || frameStyle >= 10) {
    previousBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  }

  switch (frameStyle) {
    case 1:
      f.Ring(LightenColor(f.face, f.u), LightenColor(f.face, f.u));
      break;
    case 2:
      f.Pen(LightenColor(f.face, f.u));
      // Two rounded outlines, the dark one a pixel further down and right, give an engraved look.
      // Here n sets the corner size, not the number of lines.
      RoundRect(dc, f.r.left, f.r.top, f.r.right, f.r.bottom, 2 * n, 2 * n);
      f.Pen(LightenColor(f.face, -f.u));
      RoundRect(dc, f.r.left + 1, f.r.top + 1, f.r.right + 1, f.r.bottom + 1, 2 * n, 2 * n);
      break;
    case 3:
      f.Sunken(n);
      break;
    case 4:
      f.Raised(n);
      break;
    case 5:
      f.Ring(LightenColor(f.face, -f.u), LightenColor(f.face, f.u));
      break;
    case 6:
      f.MarginAndLine(true);
      f.Shrink(1);
      break;
    case 7:
    case 13:
      f.MarginAndLine(frameStyle == 7);
      // The line ring lies n - 1 pixels inside the frame, so a shadow of that depth just fills the
      // right and bottom margin. The outermost shadow corner then goes back to the parent's face.
      f.DropShadow(n - 1);
      SetPixelV(dc, f.r.right + n - 1, f.r.bottom + n - 1, f.parent);
      f.Shrink(1);
      break;
    case 8:
      for (int k = 0; k < n; ++k) {
        f.Outline(f.parent);
        f.Shrink(1);
      }
      // All n rings are margin here and r already lies inside them, so the shadow may be n deep
      // and still end on the frame's outer edge.
      f.DropShadow(n);
      SetPixelV(dc, f.r.right + n, f.r.bottom + n, f.parent);
      break;
    case 9:
      // Both calls move r inwards, so the sunken bevel sits inside the raised one and the frame
      // takes 2 * n pixels a side, as GetBorderWidth reports.
      f.Raised(n);
      f.Sunken(n);
      break;
    case 10:
    case 11:
      // The area returned keeps the innermost ring's right column and bottom
      // row: callers lay out inside it as they always have.
      for (int k = 0; k < n; ++k) {
        f.Outline(frameStyle == 10 ? f.parent : f.face);
        f.Shrink(1);
      }
      // With a right edge of 100 and n = 3 the rings cover columns 97 to 99. r.right is then 96,
      // becomes 97 here and 98 at the end, so column 97 belongs to the returned area.
      f.r.right += 1;
      f.r.bottom += 1;
      break;
    case 12:
      f.Style12();
      break;
    case 14:
      f.Outline(f.extra);
      for (int k = 1; k < n; ++k) {
        f.Shrink(1);
        f.Outline(f.back);
      }
      f.Corners(f.parent);
      f.Shrink(1);
      break;
    default:
      break;
  }

  if (previousBrush && frameStyle != 10 && frameStyle != 11) SelectObject(dc, previousBrush);
  SelectObject(dc, previousPen);
  *r = f.r;
  // Back to the exclusive form, now describing what the frame left free.
  r->right += 1;
  r->bottom += 1;
}

// ---------------------------------------------------------------------------
// Glyphs

namespace {

inline void Segment(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void FilledTriangle(HDC dc, int x, int y, int n, int kind) {
  // An odd base gives the tip a centre pixel. For n = 8 the base is 7, the height 4 and the centre
  // offset 3.
  const int b = (n & 1) ? n : n - 1;  // the base, always odd
  const int c = b / 2 + 1;            // the height
  const int e = (n - 1) / 2;          // the centre offset
  POINT pt[3];
  switch (kind) {
    case kGlyphFilledRight: {
      // Centres the shape along its direction. For n = 8 the tip is at x + 5 and the base at x +
      // 2, with rows y to y + 6. The left glyph mirrors this with its tip at x + 2.
      const int m = x + (n - 1 + c) / 2;
      pt[0] = {m, y + e};
      pt[1] = {m - c + 1, y + e + b / 2};
      pt[2] = {m - c + 1, y + e + b / 2 - b + 1};
      break;
    }
    case kGlyphFilledLeft: {
      const int m = x + (n - c) / 2;
      pt[0] = {m, y + e};
      pt[1] = {m + c - 1, y + e + b / 2};
      pt[2] = {m + c - 1, y + e + b / 2 - b + 1};
      break;
    }
    case kGlyphFilledUp: {
      const int t = y + (n - c) / 2;
      pt[0] = {x + e, t};
      pt[1] = {x + e + b / 2, t + c - 1};
      pt[2] = {x + e + b / 2 - b + 1, t + c - 1};
      break;
    }
    default: {  // down
      const int t = y + (n - 1 + c) / 2;
      pt[0] = {x + e, t};
      pt[1] = {x + e + b / 2, t - c + 1};
      pt[2] = {x + e + b / 2 - b + 1, t - c + 1};
      break;
    }
  }
  // Polygon draws the outline with the pen and the inside with the brush; DrawGlyph has set both
  // to the glyph's colour.
  Polygon(dc, pt, 3);
}

}  // namespace

// n is the side of the box the glyph is fitted to, with its top-left corner at `at`. The point is
// changed for kGlyphUpDown only, so a caller that reuses it has to allow for that.
void DrawGlyph(HDC dc, POINT* at, int n, int kind, COLORREF colour) {
  if (n <= 0) return;
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  SetDCPenColor(dc, colour);
  SetDCBrushColor(dc, colour);
  const int x = at->x, y = at->y;
  switch (kind) {
    case kGlyphTriangleDown:
      // The halved index makes rows come in pairs of equal width: for n = 6 the widths are 6, 6,
      // 4, 4, 2, 2. The other three triangles use the same scheme turned or mirrored.
      for (int i = 0; i < n; ++i) Segment(dc, x + i / 2, y + i, x + n - i / 2, y + i);
      break;
    case kGlyphTriangleUp:
      for (int i = 0; i < n; ++i) Segment(dc, x + i / 2, y + n - 1 - i, x + n - i / 2, y + n - 1 - i);
      break;
    case kGlyphTriangleLeft:
      for (int i = 0; i < n; ++i) Segment(dc, x + n - 1 - i, y + i / 2, x + n - 1 - i, y + n - i / 2);
      break;
    case kGlyphTriangleRight:
      for (int i = 0; i < n; ++i) Segment(dc, x + i, y + i / 2, x + i, y + n - i / 2);
      break;
    case kGlyphBar:
      // The bar is a third of the box high, so nothing appears for n below 3.
      for (int i = 0; i < n / 3; ++i) Segment(dc, x, y + i, x + n, y + i);
      break;
    case kGlyphCross:
      Segment(dc, x, y, x + n, y + n);
      Segment(dc, x, y + n, x + n, y);
      break;
    case kGlyphSquare:
      for (int i = 0; i < n; ++i) Segment(dc, x, y + i, x + n, y + i);
      break;
    case kGlyphCircle: {
      const int m = n & ~1;
      Ellipse(dc, x, y, x + m, y + m);
      break;
    }
    case kGlyphFastForward:
      // Two triangles half a box apart, whose columns shrink by 2 each step: for n = 8 the heights
      // are 8, 6, 4, 2 and 0. Rewind grows them from 0 instead.
      for (int c = 0; c <= n / 2; ++c) {
        Segment(dc, x + c, y + c, x + c, y + n - c);
        Segment(dc, x + c + n / 2, y + c, x + c + n / 2, y + n - c);
      }
      break;
    case kGlyphRewind:
      for (int c = 0; c <= n / 2; ++c) {
        Segment(dc, x + c, y + n / 2 - c, x + c, y + n / 2 + c);
        Segment(dc, x + c + n / 2, y + n / 2 - c, x + c + n / 2, y + n / 2 + c);
      }
      break;
    case kGlyphPause:
      // Each bar has n / 3 + 1 columns. For n = 9 these are columns 0 to 3 and 6 to 9.
      for (int c = 0; c <= n / 3; ++c) {
        Segment(dc, x + c, y, x + c, y + n);
        Segment(dc, x + n - c, y, x + n - c, y + n);
      }
      break;
    case kGlyphUpDown:
      // Two half-size triangles, drawn by calling this function again with the moved point. For n
      // = 8 the upper one takes rows 0 to 3 and the lower one starts at row 5, leaving one row
      // between them.
      at->x += n / 4;
      DrawGlyph(dc, at, n / 2, kGlyphTriangleUp, colour);
      at->y += n / 2 + 1;
      DrawGlyph(dc, at, n / 2, kGlyphTriangleDown, colour);
      break;
    case kGlyphNarrowRight:
      // Both the column and the height follow i / 2, so each pair of passes draws the same segment
      // twice. For n = 8 this gives four columns from x + 2, with heights 8, 6, 4 and 2.
      for (int i = 0; i < n; ++i) Segment(dc, x + i / 2 + n / 4, y + i / 2, x + i / 2 + n / 4, y + n - i / 2);
      break;
    case kGlyphFilledRight:
    case kGlyphFilledLeft:
    case kGlyphFilledUp:
    case kGlyphFilledDown:
      FilledTriangle(dc, x, y, n, kind);
      break;
    default:
      break;
  }
  SelectObject(dc, previousPen);
}

// ---------------------------------------------------------------------------
// Text with a shadow

namespace {

// The shade of the back colour that the shadow copies take; false for none.
bool ShadowColour(const TmyFrameParams* p, COLORREF* shade) {
  // The low byte is a signed amount for ShadeColor: 0 means no shadow, negative values darken. 127
  // chooses by contrast: text darker than its back gets a faint shadow (-32 turns 200 into 175),
  // other text a strong one (-128 turns 200 into 100).
  const int v = static_cast<int8_t>((*p)[7] & 0xFF);
  if (v == 0) return false;
  int amount = v;
  if (v == 127) {
    amount = GetColorBrightness(static_cast<COLORREF>((*p)[2])) < GetColorBrightness(static_cast<COLORREF>((*p)[1]))
                 ? -32
                 : -128;
  }
  *shade = ShadeColor(static_cast<COLORREF>((*p)[1]), amount);
  return true;
}

}  // namespace

namespace {

// A text of one line without tabs: DrawTextA measures it as its extent and
// draws it at the box's top-left corner when it fits, so the text routine
// can do both directly at a fraction of the cost (captions are redrawn on
// every paint).
bool IsPlainLine(const TmyString& text) {
  for (const char* c = text.GetText(); *c; ++c) {
    if (*c == '\r' || *c == '\n' || *c == '\t') return false;
  }
  return true;
}

}  // namespace

void DrawShadowText(HDC dc, RECT* r, TmyString text, HFONT font, int flags, const TmyFrameParams* p) {
  HGDIOBJ previousFont = SelectObject(dc, font);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColour = GetTextColor(dc);
  const char* chars = text.GetText();
  const int length = static_cast<int>(text.GetLength());
  const bool plain = IsPlainLine(text);

  RECT measured = {0, 0, 0, 0};
  SIZE extent;
  // If the extent cannot be read, the DrawTextA branch measures instead.
  if (plain && GetTextExtentPoint32A(dc, chars, length, &extent)) {
    measured.right = extent.cx;
    measured.bottom = extent.cy;
  } else {
    ::DrawTextA(dc, chars, length, &measured, DT_NOPREFIX | DT_CALCRECT | DT_EXPANDTABS);
  }
  // Goes in as the text's size and comes back from AlignInRect as its position.
  POINT at = {measured.right - measured.left, measured.bottom - measured.top};
  AlignInRect(r, flags, &at);
  RECT box = measured;
  OffsetRect(&box, at.x - measured.left, at.y - measured.top);
  // The box is cut at the sides only; text that is too tall still runs over the top or bottom.
  if (box.right > r->right) box.right = r->right;
  if (box.left < r->left) box.left = r->left;
  // A box narrower than the text means it was cut. Then DrawTextA has to draw, as it can put an
  // ellipsis at the end.
  const bool fits = plain && box.right - box.left == measured.right - measured.left;

  UINT format = DT_NOPREFIX | DT_EXPANDTABS | DT_END_ELLIPSIS | DT_NOCLIP;
  if (flags & kAlignBottom) format |= DT_BOTTOM;
  else if (flags & kAlignVCenter) format |= DT_VCENTER;
  if (flags & kAlignRight) format |= DT_RIGHT;
  else if (flags & kAlignHCenter) format |= DT_CENTER;
  auto draw = [&](int d) {
    RECT moved = box;
    OffsetRect(&moved, d, d);
    if (fits) ExtTextOutA(dc, moved.left, moved.top, 0, nullptr, chars, static_cast<UINT>(length), nullptr);
    else ::DrawTextA(dc, chars, length, &moved, format);
  };

  // ExtTextOutA reads its point according to the alignment set in the device context, so a setting
  // left by the caller would shift the text.
  const UINT previousAlign = fits ? SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP) : 0;
  COLORREF shade;
  // The shadow copies go first, 1 and 2 pixels down and right, so that the text itself ends up on
  // top.
  if (ShadowColour(p, &shade)) {
    SetTextColor(dc, shade);
    draw(1);
    draw(2);
  }
  SetTextColor(dc, static_cast<COLORREF>((*p)[2]));
  draw(0);

  if (fits) SetTextAlign(dc, previousAlign);
  SetTextColor(dc, previousColour);
  SetBkMode(dc, previousMode);
  SelectObject(dc, previousFont);
}

// Unlike DrawShadowText this neither measures nor aligns: x and y are the text position as given.
// A null font keeps the one already selected, and a clip rectangle limits the shadow copies too.
void DrawShadowTextW(HDC dc, int x, int y, TmyWString text, HFONT font, const TmyFrameParams* p, RECT* clip) {
  HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColour = GetTextColor(dc);
  UINT options = 0;
  if (clip) {
    options = ETO_CLIPPED;
    text += L" ";
  }
  // Taken after the space is appended, so that the space is drawn as well.
  const UINT length = text.GetLength();
  COLORREF shade;
  if (ShadowColour(p, &shade)) {
    SetTextColor(dc, shade);
    ExtTextOutW(dc, x + 1, y + 1, options, clip, text.GetText(), length, nullptr);
    ExtTextOutW(dc, x + 2, y + 2, options, clip, text.GetText(), length, nullptr);
  }
  SetTextColor(dc, static_cast<COLORREF>((*p)[2]));
  ExtTextOutW(dc, x, y, options, clip, text.GetText(), length, nullptr);
  SetTextColor(dc, previousColour);
  SetBkMode(dc, previousMode);
  if (font) SelectObject(dc, previousFont);
}

// ---------------------------------------------------------------------------
// The control's drawing entry points

void TmyControl::DrawFrame(HDC dc, RECT* r, int frameStyle, int size, int shadow, int face, int colour) {
  // An argument of -1 means the control's own value. Slots not set below stay zero.
  TmyFrameParams p = {};
  const bool enabled = IsEnabled();
  p[5] = frameStyle == -1 ? GetBorderStyle() : frameStyle;
  p[4] = size == -1 ? GetBorderSize() : size;
  p[6] = shadow == -1 ? (GetShadow() & 0xFF) : shadow;
  p[2] = colour == -1 ? (enabled ? GetTextColor() : GetDisabledTextColor()) : colour;
  p[0] = face == -1 ? GetFaceColor() : face;
  p[1] = GetBackColor();
  // Needs slot 2 to be filled already: a disabled control draws its frame line in the text colour
  // chosen above.
  p[8] = enabled ? GetStyleValue(kStyleExtra) : p[2];
  // A control without a parent uses its own face for margins and corners.
  const COLORREF parentFace = static_cast<COLORREF>(parent ? parent->GetFaceColor() : GetFaceColor());
  DrawFrameStyle(dc, r, &p, parentFace);
}

int TmyControl::GetBorderWidth(int frameStyle, int size) const {
  const int s = (frameStyle == -1 ? GetBorderStyle() : frameStyle) & 0xFF;
  const int n = size == -1 ? GetBorderSize() : size;
  switch (s) {
    case 0: return 0;
    case 1:
    case 2:
    case 5: return 1;
    case 9: return 2 * n;
    default: return n;
  }
}

COLORREF TmyControl::GetShadedFace(unsigned step, bool darker) const {
  const COLORREF faceColour = static_cast<COLORREF>(GetFaceColor());
  const int size = GetBorderSize();
  if (size == 0) return faceColour;  // no border: no bevel to shade
  // The same scale as the frame painter's u, so step 0 equals one ring step and step size - 1 the
  // full shadow. With shadow 102 and size 2, step 0 gives 0.2 and step 1 gives 0.4.
  double f = (static_cast<double>(step) + 1.0) * (GetShadow() & 0xFF) / (size * 255.0);
  return LightenColor(faceColour, darker ? -f : f);
}

void TmyControl::DrawText(HDC dc, RECT* r, TmyString text, int alignFlags, int colour) {
  // DrawShadowText reads only the back colour, the text colour and the shadow amount, so the other
  // slots can stay zero.
  TmyFrameParams p = {};
  p[1] = GetBackColor();
  p[2] = colour == -1 ? (IsEnabled() ? GetTextColor() : GetDisabledTextColor()) : colour;
  p[7] = GetStyleValue(kStyleTextShadow);
  DrawShadowText(dc, r, text, GetFont(), alignFlags, &p);
}

// ---------------------------------------------------------------------------
// Bitmap reduction

namespace {

// A DIB section of 3 bytes per pixel whose rows hold the whole width: the
// only layout the reduction reads and writes.
bool Is24BitDib(TmyBitmapBase* bitmap) {
  DIBSECTION dib;
  if (!bitmap || !bitmap->GetHandle() || !bitmap->GetBits()) return false;
  // GetObject fills a whole DIBSECTION for DIB sections only; for a device bitmap it returns the
  // smaller BITMAP size.
  if (GetObjectA(bitmap->GetHandle(), sizeof dib, &dib) != static_cast<int>(sizeof dib)) return false;
  return dib.dsBm.bmBitsPixel == 24 && dib.dsBm.bmWidth == bitmap->GetWidth() &&
         bitmap->GetStride() >= 3 * bitmap->GetWidth();
}

}  // namespace

bool HalveBitmap(TmyBitmapBase* source, TmyBitmapBase* target) {
  // Any other format (an 8-bit or 32-bit DIB, a device bitmap) is refused
  // rather than read as 3 bytes a pixel past the end of its rows.
  if (!Is24BitDib(source) || !Is24BitDib(target)) return false;
  // An odd last column or row is left out: 7 by 5 pixels become 3 by 2.
  const int halfWidth = source->GetWidth() / 2;
  const int halfHeight = source->GetHeight() / 2;
  if (halfWidth < 1) return false;  // no target pixel exists
  // A larger target is accepted; the pixels beyond the halved size keep their content.
  if (target->GetWidth() < halfWidth || target->GetHeight() < halfHeight) return false;
  for (int i = 0; i < halfHeight; ++i) {
    const uint8_t* a = source->GetScanLine(static_cast<unsigned>(2 * i));
    const uint8_t* b = source->GetScanLine(static_cast<unsigned>(2 * i + 1));
    uint8_t* out = target->GetScanLine(static_cast<unsigned>(i));
    if (!a || !b || !out) return false;
    for (int j = 0; j < halfWidth; ++j) {
      for (int k = 0; k < 3; ++k) {
        // Adds one channel of a 2 by 2 block: two neighbouring pixels, 3 bytes apart, from each of
        // two rows. The sum is at most 1020, so a quarter of it fits a byte; the fraction is
        // dropped, as 10, 20, 30 and 41 give 25.
        const int sum = a[6 * j + k] + a[6 * j + 3 + k] + b[6 * j + k] + b[6 * j + 3 + k];
        out[3 * j + k] = static_cast<uint8_t>(sum / 4);
      }
    }
  }
  return true;
}
