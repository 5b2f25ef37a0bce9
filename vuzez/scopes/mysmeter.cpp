// The S-meter and the balance meter. The meter's scale rows are arcs of
// circles around one centre far below the control, drawn pixel by pixel with
// their own anti-aliasing into the scale layer; the needle and the readouts
// go over a copy of that layer on every paint.
#include "mysmeter.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "mydrawing.h"
#include "myformat.h"

namespace {

// S-unit marks of the scale row (dBm) and their labels; only even indexes
// carry a label, and from index 9 on (S9 + 10 dB) the label is red.
struct SMark {
  int level;
  const char* label;
};
// Levels rise through index 18, so DrawScale can stop at the first mark above levelMax.
constexpr SMark kSMarks[] = {{-121, "1"}, {-115, "2"}, {-109, "3"}, {-103, "4"}, {-97, "5"},
                             {-91, "6"},  {-85, "7"},  {-79, "8"},  {-73, "9"},  {-63, "10"},
                             {-53, "20"}, {-43, "30"}, {-33, "40"}, {-23, "50"}, {-13, "60"},
                             {-3, "70"},  {7, "80"},   {17, "90"},  {27, "100"}, {0, ""}};
constexpr int kSMarkCount = sizeof kSMarks / sizeof kSMarks[0];

// Lower bounds of the readout steps in whole dBm, in rising order. The number of bounds at or
// below the level, plus one, indexes kSLabels; all 18 passed gives 19, its last entry.
constexpr int kSThresholds[18] = {-118, -112, -106, -100, -94, -88, -82, -76, -70,
                                  -58,  -48,  -38,  -28,  -18, -8,  3,   13,  23};
constexpr const char* kSLabels[20] = {"S0",     "S1",     "S2",     "S3",     "S4",     "S5",    "S6",
                                      "S7",     "S8",     "S9",     "S9+10",  "S9+20",  "S9+30", "S9+40",
                                      "S9+50",  "S9+60",  "S9+70",  "S9+80",  "S9+90",  "S9+100"};

struct UvMark {
  double microvolts;
  const char* label;
};
// A seventh value, 100000 µV, lies above every range the program sets.
constexpr UvMark kUvMarks[] = {{0.1, "0.1"}, {1, "1"}, {10, "10"}, {100, "100"}, {1000, "1000"}, {10000, "10000"}};

// COLORREF keeps red in its low byte, so this is pure red and the next a darker red.
constexpr COLORREF kSPlusColour = 0x0000FF;
constexpr COLORREF kSPlusDisabledColour = 0x000088;

// Layer pixels hold red and blue in the opposite order to a COLORREF, hence the swap here and in
// PutPixel. Neither checks bounds, and a negative coordinate would wrap to a huge unsigned one, so
// callers test first.
COLORREF PixelColour(TmyBitmap32* layer, int x, int y) {
  return SwapRedBlue(layer->GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)));
}

void PutPixel(TmyBitmap32* layer, int x, int y, COLORREF colour) {
  layer->SetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y), SwapRedBlue(colour));
}

// The micro sign is given as code point 0x00B5, so it does not depend on the encoding of the
// source. The unit follows the number without a space.
TmyString MicroSignText(const char* number) {
  static const wchar_t kMicroVolt[] = {0x00B5, L'V', 0};
  return TmyString(number) + TmyString(kMicroVolt, CP_ACP, -1);
}

// Measures with the font selected in dc at that moment, so the font must be selected before the
// call.
SIZE Extent(HDC dc, const TmyString& text) {
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, text.GetText(), text.GetLength(), &size);
  return size;
}

}  // namespace

TmyString SMeterDbmReadout(float level) {
  // floor(level + 0.5) rounds to the nearest integer for negative levels too: -73.6 gives -74,
  // where a plain cast would cut it to -73.
  return IntToStr(static_cast<int64_t>(std::floor(level + 0.5))) + " dBm";
}

TmyString SMeterSUnitReadout(float level, bool sUnitShift) {
  // The cast cuts toward zero, so -73.0 becomes -73.5 and then -73. Eight thresholds (-118 to -76)
  // lie at or below that, and kSLabels[9] is "S9".
  int value = static_cast<int>(level - 0.5f);
  // Matches DrawScale, which moves the marks down by 20: with the shift on, -93 dBm reads S9 and
  // the S9 tick stands at -93.
  if (sUnitShift) value += 20;
  int i = 0;
  while (i < 18 && kSThresholds[i] <= value) ++i;
  return TmyString(kSLabels[i + 1]);
}

TmyString SMeterMicrovoltReadout(float level) {
  // Voltage across 50 ohms: 10^(level / 10) is milliwatts, and the factor 0.05 is 50 ohms / 1000.
  // For -73 dBm this gives about 50 µV.
  const double v = std::sqrt(std::pow(10.0, level / 10.0) * 0.05);
  if (v < 1e-6) return MicroSignText(FloatToStr(v * 1e6, 2, 0).GetText());
  if (v < 1e-5) return MicroSignText(FloatToStr(v * 1e6, 1, 0).GetText());
  if (v < 1e-3) return MicroSignText(FloatToStr(v * 1e6, 0, 0).GetText());
  return FloatToStr(v * 1000.0, 1, 0) + " mV";
}

// Inverse of the formula in SMeterMicrovoltReadout: 20 is 1000 / 50 ohms, and 1e-12 turns squared
// microvolts into squared volts. 1 µV gives about -107 dBm, and ten times the voltage adds 20 dB.
// The argument must be above 0, since the logarithm of 0 is minus infinity.
double SMeterMicrovoltLevel(double microvolts) { return 10.0 * std::log10(microvolts * microvolts * 20.0 * 1e-12); }

// ---------------------------------------------------------------------------
// Tmy_SMeter

Tmy_SMeter::Tmy_SMeter(TmyControl* parent, int x, int y, int width, int height, int levelMin, int levelMax)
    : TmyControl(parent, x, y, width, height),
      background(nullptr),
      foreground(nullptr),
      backgroundValid(0),
      radiusFactor(5.0f),
      levelMin(static_cast<float>(levelMin)),
      levelMax(static_cast<float>(levelMax)),
      level(static_cast<float>(levelMax)),
      squelchLevel(static_cast<float>(levelMin) + static_cast<float>(levelMax - levelMin) / 3.0f),
      underRange(0),
      sUnitShift(0),
      centreX(0),
      arcCentreY(0),
      halfAngle(0.0f),
      halfChord(0),
      scaleRadius(0),
      labelGap(5),
      tickLength(3),
      scaleFont(MakeFont(-8, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0)),
      needleColor(0xFFFFFF),
      squelched(0),
      squelchColor(0x0000FF),
      altColor(0xFF0000),
      showDbScale(1),
      showSScale(1),
      showUvScale(1),
      showDbmReadout(1),
      showSReadout(1),
      showUvReadout(1),
      squelchOff(0) {
  RegisterTypeId(this, 41, "_SMeter");
  // CreateLayers deletes the previous bitmaps, so both pointers must already be null here.
  // SetBorderStyle below runs it again through DoOnResize, this time with the final border width.
  CreateLayers();
  SetBorderStyle(0);
}

Tmy_SMeter::~Tmy_SMeter() {
  delete background;
  delete foreground;
  if (scaleFont) DeleteObject(scaleFont);
}

// Both layers get the same size, the area inside the border; WMPaint copies one over the other
// byte by byte and relies on that. The scale is not drawn here but on the next paint, because
// backgroundValid is cleared.
void Tmy_SMeter::CreateLayers() {
  delete background;
  delete foreground;
  const int border = GetBorderWidth();
  int w = GetBoundsWidth() - 2 * border, h = GetBoundsHeight() - 2 * border;
  // Keeps the bitmaps at least one pixel in size when the border takes up the whole control.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  background = new TmyBitmap32(w, h);
  foreground = new TmyBitmap32(w, h);
  centreX = w / 2;
  // The centre's distance below the layer's top grows with the width: 200 pixels and a factor of 5
  // put it at 1000. Arcs therefore keep roughly the same curvature relative to the width when the
  // control is resized.
  arcCentreY = static_cast<int>(static_cast<float>(w) * radiusFactor);
  backgroundValid = 0;
}

void Tmy_SMeter::DoOnResize() {
  CreateLayers();
  TmyControl::DoOnResize();
}

// A different border changes the inner area, so the layers must be made again; the same holds for
// SetBorderStyle.
void Tmy_SMeter::SetBorderSize(int size) {
  TmyControl::SetBorderSize(size);
  DoOnResize();
}

void Tmy_SMeter::SetBorderStyle(int frameStyle) {
  TmyControl::SetBorderStyle(frameStyle);
  DoOnResize();
}

void Tmy_SMeter::DoOnEnabledChanged() {
  // The scale's text and mark colours depend on the enabled state and are baked into the
  // background layer.
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::DoOnControlMessage(int id, int param) {
  (void)param;
  // Id 0 is what SetLevel, SetSquelched and the text setters post; the repaint is requested when
  // the message is handled, not inside the setter.
  if (id == 0) Invalidate();
}

// Maps levelMin to 0 and levelMax to 1: in a range of -120 to 0, -80 gives 1/3. An empty range
// would divide by zero, which DrawScale's drawable test and DrawNeedle's halfAngle test keep from
// reaching the drawing.
float Tmy_SMeter::PositionOf(float dbm) const { return (dbm - levelMin) / (levelMax - levelMin); }

// Angle from the vertical: 0 gives -halfAngle at the left end, 0.5 straight up, 1 gives
// +halfAngle. It depends on the halfAngle that DrawScale last computed.
float Tmy_SMeter::AngleAt(float t) const { return (t - 0.5f) * 2.0f * halfAngle; }

void Tmy_SMeter::SetLayerPixel(TmyBitmap32* layer, int x, int y, COLORREF colour) {
  if (x < 0 || y < 0 || x >= layer->GetWidth() || y >= layer->GetHeight()) return;
  PutPixel(layer, x, y, colour);
}

// Walks the arc column by column and solves the circle for the height. With radius 900 and x 90
// the height is about 895.49: row 895 above the centre gets the full colour, the row over it about
// 49 % and the row under it about 51 %.
void Tmy_SMeter::DrawArc(int radius, float t0, float t1, COLORREF colour) {
  TmyBitmap32* layer = background;
  const int h = layer->GetHeight();
  int from = static_cast<int>(radius * std::sin(AngleAt(t0)));
  int to = static_cast<int>(radius * std::sin(AngleAt(t1)));
  // The two ends may come in either order, for instance when the end position lies below 0.
  if (from > to) std::swap(from, to);
  const double r2 = static_cast<double>(radius) * radius;
  for (int x = from; x <= to; ++x) {
    const double square = r2 - static_cast<double>(x) * x;
    if (square < 0.0) continue;
    const double y = std::sqrt(square);
    const double whole = std::floor(y);
    const double frac = y - whole;
    const int px = centreX + x;
    const int row = arcCentreY - static_cast<int>(whole);
    if (px < 0 || px >= layer->GetWidth()) continue;
    // The pixel below fades from the colour, the one above toward it.
    auto paint = [&](int r, auto blend) {
      // Keeps arcs off the top row and the bottom two, and must come before PixelColour, which
      // does not check its row.
      if (r <= 0 || r >= h - 2) return;
      SetLayerPixel(layer, px, r, blend(PixelColour(layer, px, r)));
    };
    paint(row + 1, [&](COLORREF there) { return BlendColorsF(colour, there, frac); });
    paint(row - 1, [&](COLORREF there) { return BlendColorsF(there, colour, frac); });
    paint(row, [&](COLORREF) { return colour; });
  }
}

// The sign of length sets the direction: positive runs outward, up from the arc, negative inward.
// Length counts pixel rows, not distance along the slanted line.
void Tmy_SMeter::DrawTick(int radius, float t, int length, COLORREF colour) {
  TmyBitmap32* layer = background;
  const double angle = AngleAt(t);
  const double slope = std::tan(angle);
  // Vertical distance from the centre to the arc at this angle; every further row moves x by
  // slope, so the tick points at the centre.
  const int start = static_cast<int>(radius * std::cos(angle));
  const COLORREF back = static_cast<COLORREF>(GetBackColor());
  const int count = length < 0 ? -length : length;
  const int w = layer->GetWidth();
  for (int k = 0; k < count; ++k) {
    const int d = length > 0 ? start + k : start - k;
    const int y = arcCentreY - d;
    const double x = centreX + d * slope;
    const int ix = static_cast<int>(std::floor(x));
    const double frac = x - ix;
    // Each row splits the colour over two neighbouring pixels: at x = 40.3 column 40 gets 70 % and
    // column 41 gets 30 %.
    if (ix >= 1 && ix < w - 2) SetLayerPixel(layer, ix, y, BlendColorsF(colour, back, frac));
    if (ix + 1 >= 1 && ix + 1 < w - 2) SetLayerPixel(layer, ix + 1, y, BlendColorsF(back, colour, frac));
  }
}

// Centres the text on the point at the given radius and angle. The background mode must already be
// transparent, and the text colour stays changed in dc until the caller restores it.
void Tmy_SMeter::DrawLabelAt(HDC dc, TmyString text, int radius, float t, COLORREF colour, int* minLeft) {
  const double angle = AngleAt(t);
  const int px = centreX + static_cast<int>(radius * std::sin(angle));
  const int py = arcCentreY - static_cast<int>(radius * std::cos(angle));
  const SIZE size = Extent(dc, text);
  int left = px - size.cx / 2;
  // Keeps a row's labels from overlapping: one that would start too far left is pushed right, and
  // minLeft then holds the earliest start for the next. A 20 pixel label at 50 leaves 73, a gap of
  // 3.
  if (minLeft) {
    if (left < *minLeft) left = *minLeft;
    *minLeft = left + size.cx + 3;
  }
  ::SetTextColor(dc, colour);
  TextOutA(dc, left, py - size.cy / 2, text.GetText(), text.GetLength());
}

void Tmy_SMeter::DrawScale() {
  TmyBitmap32* layer = background;
  const int w = layer->GetWidth(), h = layer->GetHeight();
  const int shadow = GetShadow() & 0xFF;
  const COLORREF back = static_cast<COLORREF>(GetBackColor());
  // The shade runs from -shadow at the top to about 0 at the bottom: with h = 100 and shadow = 40,
  // row 0 gets -40 and row 50 gets -20.
  for (int y = 0; y < h; ++y) layer->FillRow(0, y, w, SwapRedBlue(ShadeColor(back, ((y - h) * shadow) / h)));

  const bool enabled = IsEnabled();
  const COLORREF scaleColour = static_cast<COLORREF>(enabled ? GetTextColor() : GetDisabledTextColor());
  const COLORREF sPlusColour = enabled ? kSPlusColour : kSPlusDisabledColour;
  HDC dc = layer->GetDC();
  const int previousMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF previousColour = ::SetTextColor(dc, scaleColour);
  HGDIOBJ previousFont = SelectObject(dc, scaleFont);

  const SIZE lowSize = Extent(dc, IntToStr(static_cast<int64_t>(levelMin)));
  const SIZE highSize = Extent(dc, IntToStr(static_cast<int64_t>(levelMax)));
  // End labels are centred on the arc's ends, so half of the wider one is kept free at both sides.
  const int labelHalf = (lowSize.cx > highSize.cx ? lowSize.cx : highSize.cx) / 2;
  const int labelHeight = highSize.cy;
  const int parentText = parent ? parent->GetTextHeight() : GetTextHeight();
  // Leaves room above the arc for a line of readout text, the labels and the gap. With heights 15
  // and 12 and a gap of 5, the arc's highest point lies in row 32.
  scaleRadius = arcCentreY - labelHeight - labelGap - parentText;
  halfChord = centreX - labelGap - labelHalf;
  // A radius of zero or less gives 2.0, which fails the sine test below and so leaves the scale
  // undrawn.
  const float sine = scaleRadius > 0 ? static_cast<float>(halfChord) / static_cast<float>(scaleRadius) : 2.0f;
  // A meter too small for its labels, or one with an empty range, shows its
  // background only: its positions would come from a NaN, or from a scale
  // turned inside out.
  const bool drawable = levelMax != levelMin && halfChord > 0 && sine <= 1.0f;
  // Zero doubles as the sign for "no scale", which DrawNeedle tests.
  halfAngle = drawable ? std::asin(sine) : 0.0f;

  if (drawable) {
    int r = scaleRadius;
    if (showDbScale) {
      DrawArc(r, 0.0f, 1.0f, scaleColour);
      // Integer division cuts toward zero, so a minimum of -127 starts at -120, the first multiple
      // of ten inside the range.
      for (int v = static_cast<int>(levelMin) / 10 * 10; v <= static_cast<int>(levelMax); v += 10) {
        const float t = PositionOf(static_cast<float>(v));
        if (v % 20 == 0) {
          DrawTick(r, t, labelGap, scaleColour);
          DrawLabelAt(dc, IntToStr(v), r + labelGap + labelHeight / 2, t, scaleColour, nullptr);
        } else {
          DrawTick(r, t, tickLength, scaleColour);
        }
      }
      // Each row drawn moves r inward for the next, so a hidden row leaves no gap.
      r = scaleRadius - 6;
    }
    if (showSScale) {
      DrawArc(r, 0.0f, 1.0f, scaleColour);
      for (int i = 0; i < kSMarkCount; ++i) {
        const float mark = static_cast<float>(kSMarks[i].level - (sUnitShift ? 20 : 0));
        if (mark > levelMax) break;
        if (mark < levelMin) continue;
        const float t = PositionOf(mark);
        // Ticks and labels point inward when the dB row is shown, because its arc lies just
        // outside; as the outermost row they point outward.
        DrawTick(r, t, showDbScale ? -3 : 3, scaleColour);
        if (i % 2) continue;
        const TmyString label(kSMarks[i].label);
        const int height = Extent(dc, label).cy;
        const int at = showDbScale ? r - labelGap - height / 2 - 1 : r + labelGap + height / 2 + 1;
        DrawLabelAt(dc, label, at, t, i >= 9 ? sPlusColour : scaleColour, nullptr);
      }
      // Inward labels need their own height before the next arc; with outward ones 6 pixels are
      // enough.
      r -= showDbScale ? labelHeight + tickLength + 3 : 6;
    }
    if (showUvScale) {
      DrawArc(r, 0.0f, 1.0f, scaleColour);
      const bool inward = showDbScale || showSScale;
      // Low enough that the first label is never pushed.
      int minLeft = -0x7FFFFFFF;
      for (const UvMark& mark : kUvMarks) {
        const float at = static_cast<float>(SMeterMicrovoltLevel(mark.microvolts));
        if (at > levelMax) break;
        if (at < levelMin) continue;
        const float t = PositionOf(at);
        DrawTick(r, t, inward ? -3 : 3, scaleColour);
        const TmyString label(mark.label);
        const int height = Extent(dc, label).cy;
        const int radius = inward ? r - labelGap - height / 2 - 1 : r + labelGap + height / 2 + 1;
        DrawLabelAt(dc, label, radius, t, scaleColour, &minLeft);
      }
    }
    // The squelch arc runs from the low end to the squelch level, 3 pixels inside the outer radius
    // whichever rows are shown. Being part of this layer, a change of its level or colours needs a
    // rebuild.
    DrawArc(scaleRadius - 3, 0.0f, PositionOf(squelchLevel), squelchOff ? altColor : squelchColor);
  }

  // Takes scaleFont out of the device context again, since GDI cannot delete a font that is still
  // selected.
  SelectObject(dc, previousFont);
  ::SetTextColor(dc, previousColour);
  ::SetBkMode(dc, previousMode);
  // GDI batches its calls; the text must be in the bitmap before WMPaint reads the bits directly.
  GdiFlush();
  backgroundValid = 1;
}

// Draws the line from the arcs' centre through the level's position, row by row down to the bottom
// edge. It needs the geometry left by DrawScale, so WMPaint calls that first when the layer is out
// of date.
void Tmy_SMeter::DrawNeedle(COLORREF colour) {
  if (halfAngle == 0.0f) return;  // no scale, no needle
  TmyBitmap32* layer = foreground;
  const int w = layer->GetWidth(), h = layer->GetHeight();
  const double slope = std::tan(AngleAt(PositionOf(level)));
  auto span = [&](int y, double x, COLORREF c) {
    const int ix = static_cast<int>(std::floor(x));
    const double frac = x - ix;
    // Blends with the pixel already there, so the scale shows through the needle's soft edges.
    if (ix >= 0 && ix < w) SetLayerPixel(layer, ix, y, BlendColorsF(c, PixelColour(layer, ix, y), frac));
    if (ix + 1 >= 0 && ix + 1 < w) SetLayerPixel(layer, ix + 1, y, BlendColorsF(PixelColour(layer, ix + 1, y), c, frac));
  };
  int top = arcCentreY - (scaleRadius + labelGap + 10);
  if (top < 0) top = 0;
  for (int y = top; y < h; ++y) {
    const double x = centreX + (arcCentreY - y) * slope;
    // A black shadow two pixels to the right of the needle.
    span(y, x + 2.0, 0x000000);
    span(y, x, colour);
  }
}

void Tmy_SMeter::DrawReadouts(HDC dc) {
  const int w = foreground->GetWidth();
  // Replaces all the readouts, as the level is not shown as a number in this state.
  if (underRange) {
    const TmyString text("Under range");
    TextOutA(dc, (w - Extent(dc, text).cx) / 2, 0, text.GetText(), text.GetLength());
    return;
  }
  if (showDbmReadout) {
    const TmyString text = SMeterDbmReadout(level);
    const int box = Extent(dc, "-888 dBm").cx;
    // Right-aligns the text in a centred box as wide as "-888 dBm", so the unit stays in place
    // while the number of digits changes.
    const int x = (w - box) / 2 + box - Extent(dc, text).cx;
    TextOutA(dc, x, 0, text.GetText(), text.GetLength());
  } else if (valueText.GetLength() > 0) {
    TextOutA(dc, (w - Extent(dc, valueText).cx) / 2, 0, valueText.GetText(), valueText.GetLength());
  }
  if (showSReadout) {
    const TmyString text = SMeterSUnitReadout(level, sUnitShift != 0);
    TextOutA(dc, 3, 0, text.GetText(), text.GetLength());
  }
  if (showUvReadout) {
    const TmyString text = SMeterMicrovoltReadout(level);
    TextOutA(dc, w - 1 - Extent(dc, text).cx, 0, text.GetText(), text.GetLength());
  }
}

void Tmy_SMeter::WMPaint(HDC hdc) {
  if (!backgroundValid) DrawScale();
  RECT area = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(hdc, &area);
  // Copying the whole scale wipes the previous needle and texts, so nothing has to be erased one
  // by one.
  std::memcpy(foreground->GetBits(), background->GetBits(),
              static_cast<size_t>(background->GetStride()) * static_cast<size_t>(background->GetHeight()));
  // A disabled meter shows its scale without needle or texts.
  if (IsEnabled()) {
    DrawNeedle(squelched && !squelchOff ? squelchColor : needleColor);
    HDC dc = foreground->GetDC();
    const int previousMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColour = ::SetTextColor(dc, static_cast<COLORREF>(GetTextColor()));
    HGDIOBJ previousFont = SelectObject(dc, GetFont() ? GetFont() : GetStockObject(DEFAULT_GUI_FONT));
    DrawReadouts(dc);
    const int w = foreground->GetWidth(), h = foreground->GetHeight();
    if (squelched) {
      const TmyString text("Squelched");
      const SIZE size = Extent(dc, text);
      ::SetTextColor(dc, squelchColor);
      TextOutA(dc, (w - size.cx) / 2, h - size.cy, text.GetText(), text.GetLength());
      ::SetTextColor(dc, static_cast<COLORREF>(GetTextColor()));
    }
    if (leftText.GetLength() > 0) {
      TextOutA(dc, 0, h - Extent(dc, leftText).cy, leftText.GetText(), leftText.GetLength());
    }
    if (rightText.GetLength() > 0) {
      const SIZE size = Extent(dc, rightText);
      TextOutA(dc, w - size.cx, h - size.cy, rightText.GetText(), rightText.GetLength());
    }
    SelectObject(dc, previousFont);
    ::SetTextColor(dc, previousColour);
    ::SetBkMode(dc, previousMode);
    // Finishes the batched text before the bits are written directly again on the next paint.
    GdiFlush();
  }
  const int border = GetBorderWidth();
  foreground->Draw(hdc, border, border, nullptr, SRCCOPY);
  TmyControl::WMPaint(hdc);
}

void Tmy_SMeter::SetLevel(float dbm) {
  // Clamping keeps the needle on the scale, and the readouts show the clamped value: in a range of
  // -120 to 0, a level of 5 reads 0 dBm. Values beyond an end therefore compare equal and cause no
  // repaint.
  if (dbm < levelMin) dbm = levelMin;
  if (dbm > levelMax) dbm = levelMax;
  if (dbm == level) return;
  level = dbm;
  PostControlMessage(this, 0, 0);
}

void Tmy_SMeter::SetSquelchLevel(float dbm) {
  if (dbm < levelMin) dbm = levelMin;
  if (dbm == squelchLevel) return;
  squelchLevel = dbm;
  // The squelch arc belongs to the scale layer, so a repaint alone would keep showing the old one.
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::SetSquelched(int on) {
  if (on == squelched) return;
  // Affects just the needle's colour and the "Squelched" text, both drawn on each paint, so the
  // scale layer stays valid.
  squelched = on;
  PostControlMessage(this, 0, 0);
}

void Tmy_SMeter::SetSquelchOff(int on) {
  if (on == squelchOff) return;
  squelchOff = on;
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::SetSquelchColor(COLORREF colour) {
  if (colour == squelchColor) return;
  squelchColor = colour;
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::SetAltColor(COLORREF colour) {
  if (colour == altColor) return;
  altColor = colour;
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::SetScales(int db, int s, int microvolt) {
  showDbScale = db;
  showSScale = s;
  showUvScale = microvolt;
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::SetReadouts(int dbm, int s, int microvolt) {
  showDbmReadout = dbm;
  showSReadout = s;
  showUvReadout = microvolt;
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::SetValueText(TmyString text) {
  // Shown in the dBm readout's place, and so visible just while that readout is switched off.
  valueText = text;
  PostControlMessage(this, 0, 0);
}

void Tmy_SMeter::SetLeftText(TmyString text) {
  leftText = text;
  PostControlMessage(this, 0, 0);
}

void Tmy_SMeter::SetRightText(TmyString text) {
  rightText = text;
  PostControlMessage(this, 0, 0);
}

void Tmy_SMeter::SetScaleFontHeight(int height) {
  HFONT old = scaleFont;
  // The meter owns the font: the new one is stored before the old is deleted, so scaleFont does
  // not point at a deleted object.
  scaleFont = MakeFont(height, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  if (old) DeleteObject(old);
}

void Tmy_SMeter::SetRange(int min, int max) {
  if (static_cast<float>(min) == levelMin && static_cast<float>(max) == levelMax) return;
  levelMin = static_cast<float>(min);
  levelMax = static_cast<float>(max);
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::SetScaleLength(float factor) {
  // Kept for CreateLayers, which applies the same formula after a resize. A larger factor moves
  // the centre further down and flattens the arcs: at a width of 200, 2 gives 400 and 5 gives
  // 1000.
  radiusFactor = factor;
  arcCentreY = static_cast<int>(static_cast<float>(background->GetWidth()) * factor);
  backgroundValid = 0;
  Invalidate();
}

void Tmy_SMeter::SetNeedleColor(COLORREF colour) {
  needleColor = colour;
  Invalidate();
}

void Tmy_SMeter::SetUnderRange(int on) {
  if (on == underRange) return;
  underRange = on;
  Invalidate();
}

void Tmy_SMeter::SetSUnitShift(int on) {
  if (on == sUnitShift) return;
  sUnitShift = on;
  backgroundValid = 0;
  Invalidate();
}

// ---------------------------------------------------------------------------
// TmyBalanceMeter

namespace {

// Climbs to the nearest control that has a window handle, since a child window needs a real parent
// window; null when there is none up the chain.
HWND WindowOf(TmyControl* control) {
  while (control && !control->GetHandle()) control = control->GetParent();
  return control ? control->GetHandle() : nullptr;
}

// The fourth root spreads quiet blocks over much of the bar; 0 sits in the
// middle, full scale at either end.
double BalancePosition(int sample) {
  // A sample of 2048 is 1/16 of full scale, its fourth root is 0.5, and so it lands at 0.75; -2048
  // lands at 0.25.
  const double root = std::sqrt(std::sqrt(std::fabs(sample) / 32768.0)) / 2.0;
  return sample >= 0 ? 0.5 + root : 0.5 - root;
}

}  // namespace

TmyBalanceMeter::TmyBalanceMeter(TmyControl* parent, int x, int y, int width, int height)
    : TmyComponent("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, x, y, width, height, WindowOf(parent)),
      frameColor(0x00FFFF),
      barBuffer(nullptr),
      lowPosition(0.5),
      highPosition(0.5) {
  SetFaceColor(0x00AA00);
  // The requested size stands in when the component reports none yet, so SetSamples has a buffer
  // from the start.
  barBuffer = new TmyBitmapDD(GetWidth() > 0 ? GetWidth() : width, GetHeight() > 0 ? GetHeight() : height);
}

TmyBalanceMeter::~TmyBalanceMeter() { delete barBuffer; }

// Reduces the block to its lowest and highest sample and draws the bar between them into the
// buffer; WMPaint just copies it. A null or empty block leaves the last picture standing.
void TmyBalanceMeter::SetSamples(const int16_t* samples, int count) {
  if (!samples || count < 1 || !barBuffer) return;
  int low = samples[0], high = samples[0];
  for (int i = 1; i < count; ++i) {
    if (samples[i] < low) low = samples[i];
    if (samples[i] > high) high = samples[i];
  }
  lowPosition = BalancePosition(low);
  highPosition = BalancePosition(high);

  const int bw = barBuffer->GetWidth(), bh = barBuffer->GetHeight(), w2 = bw - 2;
  const int x1 = static_cast<int>(w2 * lowPosition) + 1;
  // One more than the offset of x1, so the bar is at least a pixel wide: in a 102 pixel buffer
  // silence gives x1 = 51 and x2 = 52.
  const int x2 = static_cast<int>(w2 * highPosition) + 2;
  HDC dc = barBuffer->GetDC();
  const RECT left = {1, 1, x1, bh}, right = {x2, 1, bw - 1, bh}, bar = {x1, 1, x2, bh};
  FillRectColor(dc, &left, static_cast<COLORREF>(GetBackColor()));
  FillRectColor(dc, &right, static_cast<COLORREF>(GetBackColor()));
  FillRectColor(dc, &bar, static_cast<COLORREF>(GetFaceColor()));
  // Frame and centre line go on after the fills, which reach into the bottom row and would cover
  // them.
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  const COLORREF previousColour = SetDCPenColor(dc, frameColor);
  const POINT outline[5] = {{0, 0}, {bw - 1, 0}, {bw - 1, bh - 1}, {0, bh - 1}, {0, 0}};
  Polyline(dc, outline, 5);
  MoveToEx(dc, bw / 2, 0, nullptr);
  LineTo(dc, bw / 2, bh);
  // An even width has no single middle column, so two are drawn: 50 and 51 for a width of 102.
  if (bw % 2 == 0) {
    MoveToEx(dc, bw / 2 - 1, 0, nullptr);
    LineTo(dc, bw / 2 - 1, bh);
  }
  SetDCPenColor(dc, previousColour);
  SelectObject(dc, previousPen);
  GdiFlush();
  Invalidate();
}

void TmyBalanceMeter::WMPaint(HDC dc) {
  if (barBuffer) barBuffer->Draw(dc, 0, 0, nullptr, SRCCOPY);
  TmyComponent::WMPaint(dc);
}

int TmyBalanceMeter::DoOnEraseBackground(HDC dc) {
  (void)dc;
  // Nothing is erased because the buffer covers the area on every paint, which avoids flicker.
  return 0;
}

void TmyBalanceMeter::DoOnResize() {
  const int w = GetWidth(), h = GetHeight();
  // A size of zero keeps the old buffer, as a bitmap needs a positive size.
  if (barBuffer && w > 0 && h > 0 && (w != barBuffer->GetWidth() || h != barBuffer->GetHeight())) {
    TmyBitmapDD* resized = new TmyBitmapDD(w, h);
    // Stretches the last picture into the new buffer so the meter is not blank until the next
    // SetSamples; the old buffer must live until this is done.
    StretchBlt(resized->GetDC(), 0, 0, w, h, barBuffer->GetDC(), 0, 0, barBuffer->GetWidth(),
               barBuffer->GetHeight(), SRCCOPY);
    delete barBuffer;
    barBuffer = resized;
  }
  TmyControl::DoOnResize();
}
