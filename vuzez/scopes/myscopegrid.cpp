// TmyScope's grid layer: the plot rectangle laid out from the label sizes,
// 1-2-5 grid steps, unit-prefixed frequency labels, level labels, grid lines,
// marker bands and the frame, painted into the cached grid bitmap. The step
// and unit rules are the waterfall's frequency axis's too.
#include <cmath>

#include "mydrawing.h"
#include "myformat.h"
#include "myscope.h"
#include "myscopeaxis.h"

int64_t TmyScope::GetStep(uint32_t pixels, int64_t span, uint32_t minPixels, int32_t nice) {
  uint32_t divisions = pixels / (minPixels ? minPixels : 1);
  if (divisions < 1) divisions = 1;
  const int64_t q = span / static_cast<int64_t>(divisions);
  // The largest power of ten not above q + 1 (none for an empty span).
  const double above = static_cast<double>(q) + 1.0;
  int64_t p = above >= 1.0 ? static_cast<int64_t>(std::pow(10.0, std::floor(std::log10(above)))) : 0;
  if (p == 0) OutputDebugStringA("TmyScope GetStep, step is zero\r\n");
  int64_t step;
  if (nice) {
    if (p < q) p *= 2;
    if (p < q) p = p / 2 * 5;
    if (p < q) p *= 2;
    step = p;
  } else {
    step = p ? (q + p - 1) / p * p : q;
  }
  // A span narrower than the divisions gives 0 with plain steps: the label
  // loop needs at least 1 to end.
  return step < 1 ? 1 : step;
}

int64_t GetAxisStep(unsigned pixels, int64_t span, unsigned minSpacing) {
  return TmyScope::GetStep(pixels, span, minSpacing, 1);
}

TmyAxisUnit GetAxisUnit(int64_t largest, int64_t step) {
  TmyAxisUnit unit = {1, " ", 0};
  if (largest > 1000000000) unit = {1000000000, " G", 0};
  else if (largest > 1000000) unit = {1000000, " M", 0};
  else if (largest > 1000) unit = {1000, " k", 0};
  if (step < unit.divisor) {
    // One decimal per digit of the divisor, one fewer for every trailing
    // zero of the step.
    for (int64_t d = unit.divisor; d > 1; d /= 10) ++unit.decimals;
    for (int64_t s = step; s > 0 && s % 10 == 0 && unit.decimals > 0; s /= 10) --unit.decimals;
  }
  return unit;
}

namespace {

TmyString FrequencyLabel(int64_t f, const TmyAxisUnit& s, const TmyString& suffix) {
  return FloatToStr(static_cast<double>(f) / static_cast<double>(s.divisor), s.decimals,
                    static_cast<unsigned>(s.decimals)) +
         suffix;
}

}  // namespace

void TmyScope::PaintGrid() {
  gridValid = 1;
  if (frequencyLow >= frequencyHigh || !gridBitmap) return;
  {
    TmyLockGuard hold(lock);
    HDC dc = gridBitmap->GetDC();
    const bool enabled = IsEnabled();
    HGDIOBJ oldFont = SelectObject(dc, GetFont());
    const COLORREF oldText =
        ::SetTextColor(dc, static_cast<COLORREF>(enabled ? GetTextColor() : GetDisabledTextColor()));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF line = enabled ? gridColour : static_cast<COLORREF>(GetDisabledTextColor());
    HPEN gridPen = CreatePen(solidGrid ? PS_SOLID : PS_DOT, 0, line);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
    const COLORREF oldPenColour = SetDCPenColor(dc, line);

    // Layout: the plot rectangle from the sizes of the outermost labels.
    const int32_t margin = static_cast<int32_t>(static_cast<uint32_t>(GetTextHeight()) / 4);
    SIZE eLow, eHigh, eUnit, eMin, eMax;
    GetTextExtent(IntToStr(frequencyLow), &eLow, nullptr, dc);
    GetTextExtent(IntToStr(frequencyHigh), &eHigh, nullptr, dc);
    int32_t labelWidth = eLow.cx > eHigh.cx ? eLow.cx : eHigh.cx;
    int32_t top = eHigh.cy + margin;
    int32_t bottomMargin = top;
    // With the readout line on, a text line and the margin stay free above
    // the plot for its text.
    if (!showCursorLine) top = showLevelAxis ? eLow.cy / 2 : 0;
    GetTextExtent(unit, &eUnit, nullptr, dc);
    labelWidth += eUnit.cx;
    GetTextExtent(IntToStr(levelMin), &eMin, nullptr, dc);
    GetTextExtent(IntToStr(levelMax), &eMax, nullptr, dc);
    int32_t left = (eMin.cx > eMax.cx ? eMin.cx : eMax.cx) + margin;
    if (left < minLeftMargin) left = minLeftMargin;
    const int32_t levelTextHeight = (eMin.cy > eMax.cy ? eMin.cy : eMax.cy) + 1;
    if (!showLevelAxis) left = 0;
    int32_t width = gridBitmap->GetWidth() - left;
    if (width < 2) width = 2;
    if (rightLevelLabels) {
      width -= minRightMargin > left + 1 ? minRightMargin : left + 1;
      if (width < 2) width = 2;
    }
    if (!showFrequencyAxis) bottomMargin = showLevelAxis ? bottomMargin / 2 : 0;
    int32_t height = gridBitmap->GetHeight() - bottomMargin - top;
    if (height < 2) height = 2;
    SetPlotRect(left, top, width, height);

    // Frequency step: the label spacing starts at the width of the raw
    // integer frequencies and shrinks to twice the width of the scaled
    // labels, one attempt at a time (it strictly decreases).
    const int64_t span = frequencyHigh - frequencyLow;
    uint32_t spacing = static_cast<uint32_t>(2 * labelWidth);
    int64_t step, first, last;
    TmyAxisUnit scale;
    TmyString suffix;
    for (;;) {
      step = GetStep(static_cast<uint32_t>(plotWidth), span, spacing, niceSteps);
      first = frequencyLow / step * step;
      last = frequencyHigh / step * step;
      if (first < frequencyLow) first += step;
      const int64_t magnitude = first < 0 ? -first : first;
      scale = GetAxisUnit(magnitude > last ? magnitude : last, step);
      suffix = TmyString(scale.prefix) + unit;
      SIZE eLast;
      GetTextExtent(FrequencyLabel(last, scale, suffix), &eLast, nullptr, dc);
      if (eLast.cx > 0 && spacing > static_cast<uint32_t>(2 * eLast.cx)) {
        spacing = static_cast<uint32_t>(2 * eLast.cx);
        continue;
      }
      break;
    }

    RECT all = {0, 0, gridBitmap->GetWidth(), gridBitmap->GetHeight()};
    FillRectColor(dc, &all, static_cast<COLORREF>(GetBackColor()));
    if (enabled) {
      // The active band last, so that it lies on top.
      for (uint32_t i = 0; i < kScopeMarkerCount; ++i) {
        if (static_cast<int32_t>(i) != activeMarker) DrawMarker(i);
      }
      if (activeMarker >= 0 && activeMarker < static_cast<int32_t>(kScopeMarkerCount))
        DrawMarker(static_cast<uint32_t>(activeMarker));
      SetDCPenColor(dc, line);
    }

    int32_t levelStep = static_cast<int32_t>(GetStep(static_cast<uint32_t>(plotHeight), int64_t(levelMax) - levelMin,
                                                     static_cast<uint32_t>(1.5 * levelTextHeight), niceSteps));
    if (levelStep < 1) levelStep = 1;
    int32_t firstLevel = levelMin / levelStep * levelStep;
    if (firstLevel < levelMin) firstLevel += levelStep;

    const int32_t bottom = plotTop + plotHeight;
    for (int64_t f = first; f <= last; f += step) {
      const int32_t x = FrequencyToX(f);
      if (showGrid) {
        SelectObject(dc, gridPen);
        MoveToEx(dc, x, plotTop, nullptr);
        LineTo(dc, x, bottom);
        SelectObject(dc, GetStockObject(DC_PEN));
      }
      if (showFrequencyAxis) {
        MoveToEx(dc, x, bottom, nullptr);
        LineTo(dc, x, bottom + margin);
        const TmyString text = FrequencyLabel(f, scale, suffix);
        SIZE e;
        GetTextExtent(text, &e, nullptr, dc);
        int32_t lx = x - e.cx / 2;
        if (lx < plotLeft) lx = plotLeft;
        if (lx > plotLeft + plotWidth - e.cx) lx = plotLeft + plotWidth - e.cx;
        TextOutA(dc, lx, bottom + margin, text.GetText(), static_cast<int>(text.GetLength()));
      }
    }

    // From the first level up to the first multiple of the step at or
    // above the top level.
    for (int64_t level = firstLevel;; level += levelStep) {
      const int32_t y = LevelToY(static_cast<int32_t>(level));
      if (y >= plotTop) {
        if (showGrid) {
          SelectObject(dc, gridPen);
          MoveToEx(dc, plotLeft + plotWidth, y, nullptr);
          LineTo(dc, plotLeft, y);
          SelectObject(dc, GetStockObject(DC_PEN));
        }
        const TmyString text = IntToStr(level);
        SIZE e;
        GetTextExtent(text, &e, nullptr, dc);
        if (showLevelAxis) {
          MoveToEx(dc, plotLeft, y, nullptr);
          LineTo(dc, plotLeft - margin, y);
          TextOutA(dc, plotLeft - margin - e.cx, y - e.cy / 2, text.GetText(), static_cast<int>(text.GetLength()));
        }
        if (rightLevelLabels) {
          MoveToEx(dc, plotLeft + plotWidth, y, nullptr);
          LineTo(dc, plotLeft + plotWidth + margin, y);
          TextOutA(dc, plotLeft + plotWidth + margin + 1, y - e.cy / 2, text.GetText(),
                   static_cast<int>(text.GetLength()));
        }
      }
      if (level >= levelMax) break;
    }

    if (showLevelAxis) {
      MoveToEx(dc, plotLeft, plotTop, nullptr);
      LineTo(dc, plotLeft, bottom);
    }
    if (showFrequencyAxis) {
      MoveToEx(dc, plotLeft, bottom, nullptr);
      LineTo(dc, plotLeft + plotWidth, bottom);
    }

    SetDCPenColor(dc, oldPenColour);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
    DeleteObject(gridPen);
    GdiFlush();
  }
  Invalidate();
}

void TmyScope::DrawMarker(uint32_t index) {
  if (index >= kScopeMarkerCount || !gridBitmap) return;
  const TmyScopeMarker& m = markers[index];
  if (!m.used) return;
  HDC dc = gridBitmap->GetDC();
  int32_t x1 = FrequencyToX(m.centre - m.width / 2);
  int32_t xc = FrequencyToX(m.centre);
  int32_t x2 = 2 * xc - x1;  // symmetric about the centre
  if (x1 < plotLeft) x1 = plotLeft;
  if (xc < x1) xc = x1;
  if (x2 < xc) x2 = xc;
  if (x2 == plotLeft && m.centre >= frequencyLow) {
    xc = x1 + 1;
    x2 = xc + 1;
  }
  if (x2 == plotLeft) return;  // the band lies left of the plot
  if (x1 == x2) {
    // At least three columns wide.
    x1 = xc - 1;
    x2 = xc + 1;
  }
  const COLORREF back = static_cast<COLORREF>(GetBackColor());
  const int shade = static_cast<int32_t>(index) == activeMarker ? 0x80 : 0x20;
  auto colourOf = [&](COLORREF c) { return c == static_cast<COLORREF>(-1) ? ShadeColor(back, shade) : c; };
  const int32_t bottom = plotTop + plotHeight;
  if (m.colourLower == m.colourUpper) {
    RECT r = {x1, plotTop, x2 + 1, bottom};
    FillRectColor(dc, &r, colourOf(m.colourLower));
  } else {
    // A half in the back colour stays invisible (a single sideband).
    if (m.colourLower != back) {
      RECT r = {x1, plotTop, xc, bottom};
      FillRectColor(dc, &r, colourOf(m.colourLower));
    }
    if (m.colourUpper != back) {
      RECT r = {xc, plotTop, x2 + 1, bottom};
      FillRectColor(dc, &r, colourOf(m.colourUpper));
    }
  }
  if (m.style & kMarkerCentreLine) {
    SetDCPenColor(dc, static_cast<COLORREF>(GetTextColor()));
    MoveToEx(dc, xc, plotTop, nullptr);
    LineTo(dc, xc, bottom);
  }
}
