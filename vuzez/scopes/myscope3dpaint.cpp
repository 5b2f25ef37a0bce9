// How the waterfall paints itself: the plot of the visible lines framed by
// four cached layers (level bar, time axis, title strip, frequency axis with
// marker bands), the cursor and mouse-row lines, the frequency labels, the
// overlay, the selection band, and pictures of the view or the history.
#include <algorithm>
#include <cstring>

#include "mydatetime.h"
#include "mydrawing.h"
#include "myformat.h"
#include "myinput.h"
#include "myregistry.h"
#include "myscope3d.h"
#include "myscrollbar.h"

namespace {

// The control's measure in the layer's DC (an empty text keeps the line
// height), as a value.
SIZE TextSize(TmyControl* control, HDC dc, const TmyString& text) {
  SIZE size = {0, 0};
  control->GetTextExtent(text, &size, nullptr, dc);
  return size;
}

// LineTo leaves out the end pixel, so a line from 0 to scaleMargin covers columns 0 to scaleMargin
// - 1.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void Text(HDC dc, int x, int y, const TmyString& text) { TextOutA(dc, x, y, text.GetText(), text.GetLength()); }

void FillLayer(TmyBitmapBase* layer, COLORREF colour) {
  const RECT all = {0, 0, layer->GetWidth(), layer->GetHeight()};
  FillRectColor(layer->GetDC(), &all, colour);
}

// The DC state a layer painter changes, put back when it ends.
class TDcState {
public:
  // The saved state must be put back before the DC's bitmap is deleted, so painters that may
  // replace their layer end this object's block first.
  explicit TDcState(HDC dc) : dc(dc), saved(SaveDC(dc)) {}
  ~TDcState() { RestoreDC(dc, saved); }
  TDcState(const TDcState&) = delete;
  TDcState& operator=(const TDcState&) = delete;

private:
  HDC dc;
  int saved;
};

}  // namespace

// Gives x relative to the plot's left edge; callers add the border and level bar and do their own
// range check. With an axis 1000 wide, zoom 2, a range of 0 to 100 and horzPos 300, frequency 25
// gives 500 - 300 = 200. The range must not be empty, since it is the divisor.
int TmyScope3D::PlotX(int64_t frequency, int horzPos, float atZoom) const {
  const double w = FrequencyAxisWidth();
  const double x = w * atZoom * static_cast<double>(frequency - lowFrequency) / static_cast<double>(highFrequency - lowFrequency);
  return static_cast<int>(x) - horzPos;
}

// The level bar has no valid flag: PaintTo redraws it only when the pointer is null, so it is
// dropped instead of marked.
void TmyScope3D::InvalidateScales() {
  frequencyAxisValid = timeAxisValid = titleStripValid = 0;
  ReplaceLayer(&levelBar, nullptr);
}

// Colours are baked into the cached layers, so a new one shows only once they are redrawn.
void TmyScope3D::SetBackColor(int colour) {
  TmyControl::SetBackColor(colour);
  InvalidateScales();
}

void TmyScope3D::SetTextColor(int colour) {
  TmyControl::SetTextColor(colour);
  InvalidateScales();
}

void TmyScope3D::DoOnEnabledChanged() { InvalidateScales(); }

void TmyScope3D::SetBorderSize(int size) {
  TmyControl::SetBorderSize(size);
  DoOnResize();
}

void TmyScope3D::SetBorderStyle(int frameStyle) {
  TmyControl::SetBorderStyle(frameStyle);
  DoOnResize();
}

// An absent or hidden bar counts as 0, so callers can subtract the result without a test of their
// own.
int TmyScope3D::HorzBarHeight() const {
  return horzScrollBar && !horzScrollBar->IsHidden() ? horzScrollBar->GetBoundsHeight() : 0;
}

int TmyScope3D::VertBarWidth() const {
  return vertScrollBar && !vertScrollBar->IsHidden() ? vertScrollBar->GetBoundsWidth() : 0;
}

// ---------------------------------------------------------------------------
// The whole paint

void TmyScope3D::WMPaint(HDC hdc) {
  TmyProfilerScope scope(__LINE__, __FILE__, "TmyScope3D::WMPaint");
  const int w = GetBoundsWidth(), h = GetBoundsHeight();
  RECT area = {0, 0, w, h};
  if (backBuffer && (backBuffer->GetWidth() != w || backBuffer->GetHeight() != h)) ReplaceLayer(&backBuffer, nullptr);
  if (!backBuffer) backBuffer = new TmyBitmapDD(w, h);
  // With an overlay the whole frame is composed in the back buffer and reaches hdc in one copy
  // near the end; without one it is painted straight to hdc.
  HDC target = overlayBitmap ? backBuffer->GetDC() : hdc;
  DrawFrame(target, &area, GetBorderStyle(), GetBorderSize(), GetShadow(), GetFaceColor(), -1);
  area.right -= VertBarWidth();
  area.bottom -= HorzBarHeight();

  // The open panel's flags lie over the plot: painting goes around them.
  HRGN region = GetPanelRegion(target);
  // ExtSelectClipRgn works on a copy of the region, so the handle still belongs to this method and
  // is deleted on both ways out.
  if (region) ExtSelectClipRgn(target, region, RGN_DIFF);
  const int horzPos = static_cast<int>(horzScrollBar->GetPosition());
  const int vertPos = static_cast<int>(vertScrollBar->GetPosition());
  // PaintTo gives 0 only when the plot's bitmap could not be made; the selection, the scroll bars
  // and the base class's paint are then skipped.
  if (!PaintTo(target, &area, horzPos, vertPos, static_cast<int>(vertScrollBar->GetPageSize()), zoom)) {
    if (region) DeleteObject(region);
    return;
  }
  if (region) {
    // The panel's area is added back to the clip, or PaintPanel could not draw there.
    ExtSelectClipRgn(target, region, RGN_OR);
    DeleteObject(region);
  }
  if (IsEnabled()) PaintPanel(target);

  // An end below lowFrequency means there is no selection to show. The ends may come in either
  // order and are sorted below.
  if (selectionAnchor >= lowFrequency && selectionEnd >= lowFrequency) {
    const int64_t lo = selectionAnchor < selectionEnd ? selectionAnchor : selectionEnd;
    const int64_t hi = selectionAnchor < selectionEnd ? selectionEnd : selectionAnchor;
    // Read after PaintTo, which may have replaced the level bar with a wider one.
    const int bar = levelBar ? levelBar->GetWidth() : 0, border = GetBorderWidth();
    const int top = h - HorzBarHeight() - FrequencyAxisHeight() + 1;
    RECT band = {PlotX(lo, horzPos, zoom) + bar, top, PlotX(hi, horzPos, zoom) + bar, top + FrequencyAxisHeight()};
    OffsetRect(&band, border, border);
    const int saved = SaveDC(target);
    // The band is drawn without the current clip; RestoreDC brings the clip back.
    SelectClipRgn(target, nullptr);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetTextColor()));
    SelectObject(target, brush);
    // R2_NOT inverts what is already there, so the brush's colour has no effect. PaintTo copies
    // the clean axis layer to the target on each paint, so the inversion does not toggle from one
    // paint to the next.
    SetROP2(target, R2_NOT);
    Rectangle(target, band.left, band.top, band.right, band.bottom);
    RestoreDC(target, saved);
    // Deleted only after RestoreDC has deselected it, as a GDI object must not be deleted while
    // selected.
    DeleteObject(brush);
  }

  // The bars follow the content; an unchanged range is not set again, since
  // setting one repaints the bar (and with it this control).
  if (plot) {
    const int64_t rows = history->GetHeight(), ph = plot->GetHeight(), pw = plot->GetWidth();
    // The horizontal range is the zoomed width and the page is the plot's: 800 pixels at zoom 2.5
    // give a range of 2000 with a page of 800.
    const int64_t zoomedWidth = static_cast<int64_t>(static_cast<double>(pw) * zoom);
    if (vertScrollBar->GetMax() != rows || vertScrollBar->GetPageSize() != ph || vertScrollBar->GetMin() != 0)
      vertScrollBar->SetRange(0, rows, ph, vertScrollBar->GetPosition(), 0, 0);
    if (horzScrollBar->GetMax() != zoomedWidth || horzScrollBar->GetPageSize() != pw || horzScrollBar->GetMin() != 0)
      horzScrollBar->SetRange(0, zoomedWidth, pw, horzScrollBar->GetPosition(), 0, 0);
  }
  if (overlayBitmap) backBuffer->Draw(hdc, 0, 0, nullptr, SRCCOPY);
  TmyControl::WMPaint(hdc);
}

// Each layer cuts its strip off the area, so the caller gets it back as the plot's rectangle. The
// order matters: the side layers take the full height and the horizontal ones fit what is left
// between them. An area of 800 x 400 with a time axis of 60, a level bar of 40, a text height of
// 14 and a scaleMargin of 6 leaves a plot of 700 x 366. Returns 0 if the plot cannot be allocated,
// otherwise 1.
int TmyScope3D::PaintTo(HDC hdc, RECT* area, int horzPos, int vertPos, int vertPage, float atZoom) {
  const int th = GetTextHeight();
  const int areaHeight = area->bottom - area->top;

  // Time axis, full height at the right.
  int w = timeAxisMinWidth;
  if (timeAxis && timeAxis->GetHeight() != areaHeight) {
    // Only the height changed, so the width already fitted to the labels is carried over instead
    // of being found again.
    w = timeAxis->GetWidth() > timeAxisMinWidth ? timeAxis->GetWidth() : timeAxisMinWidth;
    ReplaceLayer(&timeAxis, nullptr);
  }
  if (!timeAxis) {
    timeAxis = new TmyBitmapDD(w, areaHeight);
    timeAxisValid = 0;
  }
  // Passed by address because the painter may put a layer of another width in its place; the width
  // is therefore read only afterwards.
  if (!timeAxisValid) PaintTimeAxis(&timeAxis, vertPos, vertPage);
  area->right -= timeAxis->GetWidth();
  timeAxis->Draw(hdc, area->right, area->top, nullptr, SRCCOPY);

  // Level bar, full height at the left.
  w = 20;
  if (levelBar && levelBar->GetHeight() != areaHeight) {
    w = levelBar->GetWidth();
    ReplaceLayer(&levelBar, nullptr);
  }
  if (!levelBar) {
    levelBar = new TmyBitmapDD(w, areaHeight);
    // Here too the layer may be replaced by a wider one, so its width is used only after this
    // call.
    DrawLevelBar(&levelBar, colorTable);
  }
  levelBar->Draw(hdc, area->left, area->top, nullptr, SRCCOPY);
  area->left += levelBar->GetWidth();

  // Frequency axis under the plot.
  if (frequencyAxis && frequencyAxis->GetWidth() != area->right - area->left) ReplaceLayer(&frequencyAxis, nullptr);
  if (!frequencyAxis) {
    // Tick marks take the upper scaleMargin rows and the labels the text height below them.
    frequencyAxis = new TmyBitmapDD(area->right - area->left, th + scaleMargin);
    frequencyAxisValid = 0;
  }
  area->bottom -= frequencyAxis->GetHeight();
  if (!frequencyAxisValid) DrawFrequencyAxis(&frequencyAxis, horzPos, atZoom);
  frequencyAxis->Draw(hdc, area->left, area->bottom, nullptr, SRCCOPY);

  // Title strip over the plot.
  const int stripHeight = titleStrip ? titleStrip->GetHeight() : th;
  if (titleStrip && titleStrip->GetWidth() != area->right - area->left) ReplaceLayer(&titleStrip, nullptr);
  if (!titleStrip) {
    titleStrip = new TmyBitmapDD(frequencyAxis->GetWidth(), stripHeight);
    titleStripValid = 0;
  }
  if (!titleStripValid) DrawTitleStrip(&titleStrip, horzPos, atZoom);
  titleStrip->Draw(hdc, area->left, area->top, nullptr, SRCCOPY);
  area->top += titleStrip->GetHeight();
  // Keeps at least one row, so the plot bitmap never gets a height of zero or less in a very low
  // control.
  if (area->top >= area->bottom) area->bottom = area->top + 1;

  // The plot, rendered in full only when it is out of date.
  historyLock.Enter();
  plotLock.Enter();
  const int pw = area->right - area->left, ph = area->bottom - area->top;
  if (plot && (plot->GetWidth() != pw || plot->GetHeight() != ph)) {
    delete plot;
    plot = nullptr;
  }
  if (!plot) {
    plot = NewIndexedBitmap(pw > 0 ? pw : 1, ph);
    if (!plot) {
      plotLock.Leave();
      historyLock.Leave();
      return 0;
    }
    plotValid = 0;
  }
  if (!plotValid) {
    RenderRows(0, static_cast<unsigned>(history->GetHeight()), 0, static_cast<unsigned>(plot->GetWidth()), vertPos,
               static_cast<unsigned>(horzPos), atZoom);
    plotValid = 1;
    // Remembers the scroll positions that the plot's content was rendered for.
    lastVertPosition = vertPos;
    lastHorzPosition = horzPos;
  }
  plotLock.Leave();
  historyLock.Leave();

  // A disabled control still shows its scales, but the plot is blanked and the cursor, labels and
  // overlay are left out.
  if (!IsEnabled()) {
    FillRectColor(hdc, area, static_cast<COLORREF>(GetBackColor()));
    return 1;
  }
  DrawPlotView(hdc, area->left, area->top);
  {
    TDcState state(hdc);
    int cursorX = PlotX(cursorFrequency, horzPos, atZoom);
    // A cursor outside the view is moved far off the surface, so that the line below is clipped
    // away without a further test.
    if (cursorX < 0 || cursorX > FrequencyAxisWidth() - 1) cursorX = -10000;
    cursorX += GetBorderWidth() + levelBar->GetWidth();
    SelectObject(hdc, GetStockObject(DC_PEN));
    SetDCPenColor(hdc, cursorColor);
    SelectObject(hdc, GetFont());
    ::SetTextColor(hdc, cursorColor);
    ::SetBkMode(hdc, TRANSPARENT);
    if (showCursor) Line(hdc, cursorX, area->top, cursorX, area->bottom);
    // A row outside the plot is forgotten, not just hidden: INT32_MIN stands for no row until a
    // new one is set.
    if (!(mouseRow > area->top && mouseRow < area->bottom)) mouseRow = INT32_MIN;
    if (mouseRow != INT32_MIN) Line(hdc, area->left, mouseRow, area->right, mouseRow);
    // Labels step down the plot so that neighbours do not cover each other. With a page of 100 and
    // a text height of 14, labels 28 high start at 0, 28 and 56; y is then 84, not below 72, so
    // the next one starts at 0 again.
    int y = 0;
    for (unsigned i = 0; i < kScopeLabelCount; ++i) {
      if (!labels[i].used) continue;
      DrawFrequencyLabel(hdc, i, &y, horzPos, atZoom);
      if (y >= vertPage - 2 * th) y = 0;
    }
  }
  if (overlayBitmap) {
    TmyProfilerScope overlayScope(__LINE__, __FILE__, "TmyScope3D::PaintTo");
    const int border = GetBorderWidth(), bw = overlayBitmap->GetWidth(), bh = overlayBitmap->GetHeight();
    RECT r;
    // The low four bits of the alignment choose the side (2 is right, others left) and the high
    // four the edge (0x20 is bottom, others top). The offsets count inwards from the chosen edges.
    r.left = (overlayAlign & 0x0F) == 2 ? GetBoundsWidth() - border - VertBarWidth() - overlayX - bw : border + overlayX;
    r.top = (overlayAlign & 0xF0) == 0x20 ? GetBoundsHeight() - border - FrequencyAxisHeight() - overlayY - bh
                                           : border + overlayY + TitleStripHeight();
    r.right = r.left + bw;
    r.bottom = r.top + bh;
    overlayBitmap->AlphaDraw(hdc, overlayAlpha, &r, nullptr);
    POINT origin = {0, 0}, mouse = {0, 0};
    GetScreenPosition(&origin, true);
    // The rectangle is moved to screen coordinates to be compared with the mouse position, after
    // its last use for drawing.
    OffsetRect(&r, origin.x, origin.y);
    InputCursorPos(&mouse);
    if (PtInRect(&r, mouse)) {
      // The opacity moves 5 per paint, towards the maximum under the mouse and back to the minimum
      // elsewhere, and the new value shows at the next paint. The sums are made as int, so they
      // cannot wrap; from 100 with a maximum of 252 it stops at 250.
      if (overlayAlpha + 5 <= overlayAlphaMax) overlayAlpha = static_cast<uint8_t>(overlayAlpha + 5);
    } else if (overlayAlpha - 5 >= overlayAlphaMin) {
      overlayAlpha = static_cast<uint8_t>(overlayAlpha - 5);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Layers

void TmyScope3D::PaintTimeAxis(TmyBitmapBase** axis, int vertPos, int vertPage) {
  TmyBitmapBase* b = *axis;
  const bool enabled = IsEnabled();
  FillLayer(b, static_cast<COLORREF>(GetBackColor()));
  const int th = GetTextHeight(), height = b->GetHeight();
  if (height - th - scaleMargin - th <= 0) return;  // no room: stays invalid
  // Every n-th tick gets a label, so that labels do not touch. At 10 lines a second and a text
  // height of 14, n is 14 / 10 + 1 = 2, which puts labels 20 rows apart. At slow rates the ticks
  // are at least 5 rows apart, and n = 14 / 4 = 3 gives 15 rows.
  int n = lineRate > 1.0f ? th / static_cast<int>(lineRate) + 1 : th / 4;
  if (n == 0) n = 1;
  HDC dc = b->GetDC();
  int widest = 0;
  {
    // This block ends before the layer may be replaced below, so the state is restored while the
    // DC still exists.
    TDcState state(dc);
    SelectObject(dc, GetFont());
    SelectObject(dc, GetStockObject(DC_PEN));
    SetDCPenColor(dc, enabled ? tickColor : static_cast<COLORREF>(GetDisabledTextColor()));
    ::SetTextColor(dc, static_cast<COLORREF>(enabled ? GetTextColor() : GetDisabledTextColor()));
    SetBkColor(dc, static_cast<COLORREF>(GetBackColor()));
    const int rows = (frozenHistory ? frozenHistory : history)->GetHeight();
    // While the history has fewer rows than the page, the scale is shortened by the difference.
    const int offset = rows < vertPage ? vertPage - rows : 0;
    const int limit = height - th - scaleMargin - th - offset;
    int counter = 0, lastSecond = -1, lastTickRow = 1000000;
    const int stamp = frozenHistory ? frozenLineTime : lineTime;
    for (int i = 0; i < limit; ++i) {
      // Row i counts upwards from the newest visible line. At 10 lines a second and vertPos 25,
      // row 0 lies in second 2, whose first row is 20 - 25 = -5 and is skipped; second 3 gets its
      // tick at row 5.
      const int second = static_cast<int>((i + vertPos) / lineRate);
      const int first = static_cast<int>(second * lineRate - vertPos);
      // The unsigned difference skips ticks less than 5 rows after the last one. The large start
      // value of lastTickRow makes the first difference negative, hence huge as unsigned, so the
      // first tick passes.
      if (first < 0 || static_cast<unsigned>(first - lastTickRow) < 5) continue;
      lastTickRow = first;
      if (second == lastSecond) continue;
      const int y = height - 1 - th - scaleMargin - i;
      Line(dc, 0, y, scaleMargin, y);
      if (counter == 0) {
        TmyString label;
        // Without a line time the labels give the age of the line; otherwise they give the clock
        // time, counted back from the newest line's stamp.
        if (lineTime == 0) {
          label = IntToStr(second) + timeUnit;
        } else {
          TmyDateTime time;
          time.SetSecondsSince2000(static_cast<uint32_t>(stamp - second));
          label = time.FormatTime("HH:mm:ss");
        }
        const SIZE size = TextSize(this, dc, label);
        Text(dc, scaleMargin, y - size.cy / 2, label);
        if (size.cx > widest) widest = size.cx;
      }
      lastSecond = second;
      counter = (counter + 1) % n;
    }
  }
  const int width = b->GetWidth();
  // Too narrow a layer is always remade, one more than two pixels too wide only if no minimum
  // width is set. With labels 50 wide and a scaleMargin of 6 the new width is 57, which meets
  // neither condition, so the second pass ends the recursion.
  if ((timeAxisMinWidth == 0 && widest + scaleMargin + 3 < width) || widest + scaleMargin + 1 > width) {
    ReplaceLayer(axis, new TmyBitmapDD(widest + scaleMargin + 1, height));
    PaintTimeAxis(axis, vertPos, vertPage);
    return;
  }
  timeAxisValid = 1;
}

void TmyScope3D::DrawLevelBar(TmyBitmapBase** bar, const uint32_t* table) {
  TmyBitmapBase* b = *bar;
  const bool enabled = IsEnabled();
  HDC dc = b->GetDC();
  const int th = GetTextHeight();
  const int saved = SaveDC(dc);
  SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetFont());
  ::SetTextColor(dc, static_cast<COLORREF>(enabled ? GetTextColor() : GetDisabledTextColor()));
  ::SetBkMode(dc, TRANSPARENT);
  FillLayer(b, static_cast<COLORREF>(GetBackColor()));
  const SIZE low = TextSize(this, dc, IntToStr(levelMin)), high = TextSize(this, dc, IntToStr(levelMax));
  const int lw = low.cx > high.cx ? low.cx : high.cx;
  // The height of the wider of the two end labels serves to centre all the labels on their ticks.
  const int lh = low.cx > high.cx ? low.cy : high.cy;
  // The DC belongs to the layer, so its state is restored before the layer is replaced. The new
  // width equals the one needed, so the repeated call does not come back here.
  if (b->GetWidth() < lw + scaleMargin + 9) {
    // Widened to its labels, never narrowed.
    RestoreDC(dc, saved);
    ReplaceLayer(bar, new TmyBitmapDD(lw + scaleMargin + 9, b->GetHeight()));
    DrawLevelBar(bar, table);
    return;
  }
  // Leaves a text height above the gradient and a text height plus scaleMargin below it, matching
  // the first height of the title strip and that of the frequency axis, so the gradient runs
  // beside the plot.
  const int g = b->GetHeight() - (2 * th + scaleMargin);
  if (g >= 2) {
    // Label step: 1, 2, 5, 10, 20, 50, 100 until the labels have room.
    int intervals = levelMax - levelMin, step = 1;
    struct Stage {
      int multiply, divide, step;
    };
    // Each stage turns the number of intervals into that of the next step. For levels -100 to 0, g
    // 300 and a text height of 14, 100 intervals leave 3 pixels each, 50 leave 6 and 20 leave 15,
    // so the step becomes 5. If no stage gives enough room, 100 stays.
    static const Stage stages[6] = {{1, 2, 2}, {2, 5, 5}, {1, 2, 10}, {1, 2, 20}, {2, 5, 50}, {1, 2, 100}};
    for (const Stage& s : stages) {
      // No intervals left means no division by zero; the loop further down then labels only the
      // lowest level.
      if (intervals == 0 || g / intervals >= th) break;
      intervals = intervals * s.multiply / s.divide;
      step = s.step;
    }
    if (enabled) {
      const int sw = (b->GetWidth() - lw - scaleMargin - 1) / 2;
      for (int i = 0; i < g; ++i) {
        // The top row takes entry 255 and the bottom row entry 0; g of at least 2 keeps the
        // divisor above zero. The table holds pixel values, whose red and blue are the other way
        // round in a COLORREF.
        SetDCPenColor(dc, SwapRedBlue(table[(g - i - 1) * 255 / (g - 1)]));
        Line(dc, lw + scaleMargin + 1, th + i, lw + scaleMargin + sw + 1, th + i);
      }
    }
    // Equal limits would divide by zero in the position of the ticks.
    if (levelMax != levelMin) {
      SetDCPenColor(dc, enabled ? tickColor : static_cast<COLORREF>(GetDisabledTextColor()));
      int level = levelMin;
      for (int j = 0; j <= intervals; ++j) {
        const int y = th + g - (level - levelMin) * g / (levelMax - levelMin) - 1;
        const TmyString text = IntToStr(level);
        // Labels are right-aligned against the ticks by their own measured width.
        Text(dc, lw - TextSize(this, dc, text).cx + 1, y - lh / 2, text);
        Line(dc, lw + 1, y, lw + scaleMargin + 1, y);
        level += step;
      }
    }
  }
  RestoreDC(dc, saved);
  GdiFlush();
}

void TmyScope3D::DrawFrequencyAxis(TmyBitmapBase** axis, int horzPos, float atZoom) {
  TmyBitmapBase* b = *axis;
  if (!b) return;
  const bool enabled = IsEnabled();
  HDC dc = b->GetDC();
  TDcState state(dc);
  SelectObject(dc, GetFont());
  const int bw = b->GetWidth();
  const int64_t zoomedWidth = static_cast<int64_t>(bw * atZoom + 0.5f);
  const int64_t span = highFrequency - lowFrequency;
  // A generous first guess from the bare numbers; the loop below tightens it using the labels as
  // they will be drawn.
  unsigned minSpacing = 2u * static_cast<unsigned>(std::max(TextSize(this, dc, IntToStr(lowFrequency)).cx,
                                                            TextSize(this, dc, IntToStr(highFrequency)).cx));
  int64_t step = 1, first = 0, last = 0, divisor = 1;
  int decimals = 0;
  TmyString unit;
  auto label = [&](int64_t f) {
    return FloatToStr(static_cast<double>(f) / static_cast<double>(divisor), decimals, 0) + unit;
  };
  for (;;) {
    step = GetAxisStep(static_cast<unsigned>(zoomedWidth), span, minSpacing);
    if (step < 1) step = 1;
    // Division truncates towards zero, so a positive start may fall below the range and is moved
    // up: 101 with step 25 gives 100, then 125. A start of -101 gives -100, which is already
    // inside.
    first = lowFrequency / step * step;
    if (first < lowFrequency) first += step;
    last = highFrequency / step * step;
    const TmyAxisUnit axisUnit = GetAxisUnit(std::max(first < 0 ? -first : first, last), step);
    divisor = axisUnit.divisor;
    decimals = axisUnit.decimals;
    unit = TmyString(axisUnit.prefix) + frequencyUnit;
    const unsigned widest =
        static_cast<unsigned>(std::max(TextSize(this, dc, label(first)).cx, TextSize(this, dc, label(last)).cx));
    // A smaller spacing allows a finer step, which may need longer labels, so everything is worked
    // out again. Starting at 140 with labels 45 wide the spacing drops to 75; if the labels then
    // measure 48, the limit is 80 and the loop ends. Each repeat lowers the spacing, so it cannot
    // run for ever.
    if (minSpacing > widest * 5 / 3) minSpacing = widest * 5 / 3;
    else break;
  }
  FillLayer(b, static_cast<COLORREF>(GetBackColor()));
  if (enabled) {
    for (unsigned i = 0; i < kScope3DMarkerCount; ++i)
      if (static_cast<int>(i) != activeMarker) DrawMarker(b, i, horzPos);
    // The active marker is drawn last so that it lies over the others; ticks and labels follow on
    // top of the bands.
    if (activeMarker != -1) DrawMarker(b, static_cast<unsigned>(activeMarker), horzPos);
  }
  ::SetTextColor(dc, static_cast<COLORREF>(enabled ? GetTextColor() : GetDisabledTextColor()));
  SetBkColor(dc, static_cast<COLORREF>(GetBackColor()));
  ::SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, GetStockObject(DC_PEN));
  SetDCPenColor(dc, enabled ? tickColor : static_cast<COLORREF>(GetDisabledTextColor()));
  if (span != 0) {
    for (int64_t f = first; f <= last; f += step) {
      // Rounded integer scaling that puts highFrequency on the last pixel of the zoomed axis. With
      // a zoomed width of 1001 and a span of 100, an offset of 25 gives (25000 + 50) / 100 = 250,
      // before scrolling.
      const int64_t x = ((f - lowFrequency) * (zoomedWidth - 1) + span / 2) / span - horzPos;
      if (x < 0) continue;
      // Frequencies rise, so nothing after this one can be in view.
      if (x > bw) break;
      Line(dc, static_cast<int>(x), 0, static_cast<int>(x), scaleMargin);
      const TmyString text = label(f);
      const int tw = TextSize(this, dc, text).cx;
      int tx = static_cast<int>(x) - tw / 2;
      // End labels are pushed inwards to stay whole; if one is wider than the axis, its start is
      // kept.
      if (tx + tw > bw) tx = bw - tw;
      if (tx < 0) tx = 0;
      Text(dc, tx, scaleMargin, text);
    }
  }
  GdiFlush();
  // Set whichever bitmap was painted, so a caller that paints an axis of its own has to put the
  // flag back.
  frequencyAxisValid = 1;
}

void TmyScope3D::DrawMarker(TmyBitmapBase* axis, unsigned index, int horzPos) {
  if (index >= kScope3DMarkerCount || !markers[index].used) return;
  const TmyScope3DMarker& m = markers[index];
  // Positions on the given axis, which is the frequency axis or, for a
  // picture of the history, a wider one of its own.
  const double w = axis->GetWidth();
  auto at = [&](int64_t f) {
    return static_cast<int>(w * zoom * static_cast<double>(f - lowFrequency) /
                            static_cast<double>(highFrequency - lowFrequency)) - horzPos;
  };
  int left = at(m.centre - m.width / 2);
  const int mid = at(m.centre);
  // The right edge mirrors the left about the centre, so rounding cannot make the band lopsided.
  int right = 2 * mid - left;
  // A band too narrow to see becomes three pixels wide, since the fill ends before right + 1.
  if (left == right) {
    left = mid - 1;
    right = mid + 1;
  }
  const int shade = static_cast<int>(index) == activeMarker ? 128 : 32;
  const COLORREF back = ShadeColor(static_cast<COLORREF>(GetBackColor()), shade);
  // CLR_INVALID asks for a shade of the background. The two halves may differ in colour and then
  // meet at the centre.
  const COLORREF lower = m.colourLower == CLR_INVALID ? back : m.colourLower;
  const COLORREF upper = m.colourUpper == CLR_INVALID ? back : m.colourUpper;
  HDC dc = axis->GetDC();
  if (lower == upper) {
    const RECT band = {left, 0, right + 1, scaleMargin + 2};
    FillRectColor(dc, &band, lower);
  } else {
    const RECT low = {left, 0, mid, scaleMargin + 2}, high = {mid, 0, right + 1, scaleMargin + 2};
    FillRectColor(dc, &low, lower);
    FillRectColor(dc, &high, upper);
  }
}

void TmyScope3D::DrawFrequencyLabel(HDC hdc, unsigned index, int* y, int horzPos, float atZoom) {
  if (index >= kScopeLabelCount) return;
  const TmyScopeLabel& label = labels[index];
  SetDCPenColor(hdc, label.colour);
  int x = PlotX(label.frequency, horzPos, atZoom);
  if (x >= FrequencyAxisWidth()) x = -10000;
  const int plotWidth = plot ? plot->GetWidth() : 0;
  // As unsigned, a negative x becomes huge, so one comparison rejects both sides. A label out of
  // view returns before y is advanced and takes no place in the stack.
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(plotWidth)) return;
  x += GetBorderWidth() + (levelBar ? levelBar->GetWidth() : 0);
  const int top = TitleStripHeight() + *y, th = GetTextHeight();
  Line(hdc, x, top, x, top + 2 * th);
  const SIZE s1 = TextSize(this, hdc, label.text), s2 = TextSize(this, hdc, label.text2);
  const int w = s1.cx > s2.cx ? s1.cx : s2.cx;
  // The text stands right of its line, or left of it when x + w + 2 exceeds plotWidth; there both
  // rows are aligned to the line.
  const bool left = x + w + 2 > plotWidth;
  const int tx = left ? x - w - 2 : x + 2;
  auto place = [&](const TmyString& text, const SIZE& size, int ty) {
    const int at = left ? tx + w - size.cx : tx;
    static const COLORREF outline[2] = {0x000000, 0xFFFFFF};
    // A black copy up and left and a white one down and right keep the text readable on any plot
    // colour. This needs the transparent background mode that PaintTo sets, or each copy would
    // wipe out the one before.
    for (int k = 0; k < 2; ++k) {
      ::SetTextColor(hdc, outline[k]);
      Text(hdc, at + (k ? 1 : -1), ty + (k ? 1 : -1), text);
    }
    ::SetTextColor(hdc, label.colour);
    Text(hdc, at, ty, text);
  };
  place(label.text, s1, top);
  place(label.text2, s2, top + s1.cy);
  *y += s1.cy + s2.cy;
}

void TmyScope3D::DrawTitleStrip(TmyBitmapBase** strip, int horzPos, float atZoom) {
  TmyBitmapBase* b = *strip;
  FillLayer(b, static_cast<COLORREF>(GetBackColor()));
  if (IsEnabled()) {
    HDC dc = b->GetDC();
    TDcState state(dc);
    SelectObject(dc, GetFont());
    ::SetTextColor(dc, cursorColor);
    SetBkColor(dc, static_cast<COLORREF>(GetBackColor()));
    // The title belongs to the cursor display: with the cursor off the strip stays blank.
    if (showCursor) {
      Text(dc, 0, 0, title);
      const TmyString text = FrequencyToStr(cursorFrequency, false, -1);
      const int sw = b->GetWidth(), tw = TextSize(this, dc, text).cx;
      int x = 0;
      if (highFrequency > lowFrequency) {
        x = static_cast<int>(static_cast<double>(sw) * atZoom * static_cast<double>(cursorFrequency - lowFrequency) /
                             static_cast<double>(highFrequency - lowFrequency)) - horzPos;
      }
      if (x > 0 && x < sw) {
        // The frequency is centred on the cursor, kept 20 pixels clear of the title, then pulled
        // back to fit the strip. With a strip of 400, text of 80, a title of 100 and the cursor at
        // 130, x goes from 90 to 120. The last limit wins, so on a narrow strip the text may reach
        // into the title.
        x -= tw / 2;
        const int titleWidth = title.GetLength() ? TextSize(this, dc, title).cx : 0;
        if (title.GetLength() && x < titleWidth + 20) x = titleWidth + 20;
        if (x < 0) x = 0;
        if (x + tw > sw) x = sw - tw;
        Text(dc, x, 0, text);
      }
    }
  }
  GdiFlush();
  titleStripValid = 1;
}

// ---------------------------------------------------------------------------
// Setters of the painted parts

void TmyScope3D::SetFrequencyLabel(unsigned index, int64_t frequency, TmyString text, TmyString text2, COLORREF colour) {
  // Labels are drawn over the plot at every paint and are in no cached layer, so a repaint is
  // enough and no flag needs clearing.
  if (PlaceScopeLabel(labels, index, frequency, text, text2, colour)) Invalidate();
}

void TmyScope3D::SetMarker(unsigned index, int64_t centre, int64_t width, TmyString text, COLORREF colour) {
  if (index >= kScope3DMarkerCount) return;
  TmyScope3DMarker& m = markers[index];
  m.used = 1;
  m.centre = centre;
  m.width = width;
  m.text = text;
  m.colourLower = m.colourUpper = colour;
  // Only the layer is marked; the band shows with the next paint, as none is asked for here.
  frequencyAxisValid = 0;
}

void TmyScope3D::SetTitle(TmyString text) {
  title = text;
  titleStripValid = 0;
  Invalidate();
}

void TmyScope3D::ShowCursorLine(int on) {
  showCursor = on;
  // The strip shows its texts only with the cursor on, so it has to be redrawn as well as the
  // line.
  titleStripValid = 0;
  Invalidate();
}

void TmyScope3D::SetTimeUnit(TmyString unit) {
  if (unit == timeUnit) return;
  timeUnit = unit;
  timeAxisValid = 0;
  Invalidate();
}

void TmyScope3D::SetFrequencyUnit(TmyString unit) {
  if (unit == frequencyUnit) return;
  frequencyUnit = unit;
  frequencyAxisValid = 0;
  Invalidate();
}

void TmyScope3D::SetTimeAxisWidth(int pixels) {
  // Zero lets PaintTimeAxis shrink the layer to its labels; any positive width stops the
  // shrinking, though not the widening.
  timeAxisMinWidth = pixels;
  timeAxisValid = 0;
  Invalidate();
}

void TmyScope3D::SetOverlayBitmap(TmyBitmapBase* bitmap, int x, int y, uint8_t alpha, uint8_t maximumAlpha,
                                  int alignment) {
  // The pointer is kept as it is, so the bitmap must stay alive while it is set; null turns the
  // overlay off.
  overlayBitmap = bitmap;
  overlayX = x;
  overlayY = y;
  overlayAlign = alignment;
  // The given alpha is both the starting opacity and the lowest one the fading returns to.
  overlayAlpha = overlayAlphaMin = alpha;
  overlayAlphaMax = maximumAlpha;
  plotValid = 0;
  Invalidate();
}

// ---------------------------------------------------------------------------
// Pictures

int TmyScope3D::PaintToBitmap(TmyBitmapBase* target) {
  RECT area = {0, 0, target->GetWidth(), target->GetHeight()};
  // Draws the view from scroll position 0 at zoom 1, through the same layers and plot as the
  // screen. PaintTo's size checks refit them at the next screen paint.
  const int result = PaintTo(target->GetDC(), &area, 0, 0, target->GetHeight(), 1.0f);
  // The plot now holds the picture's view; the screen renders its own again.
  plotValid = 0;
  Invalidate();
  return result;
}

// The system's blit of an 8-bit picture to a 32-bit surface costs several
// times the table look-up of its pixels and a plain 32-bit copy, so the
// plot is shown through a 32-bit picture made from it on each paint; the
// plot itself stays the 8-bit picture that lines are rendered into.
void TmyScope3D::DrawPlotView(HDC hdc, int x, int y) {
  const int w = plot->GetWidth(), h = plot->GetHeight();
  if (plotView && (plotView->GetWidth() != w || plotView->GetHeight() != h)) ReplaceLayer(&plotView, nullptr);
  if (!plotView) plotView = new TmyBitmap32(w, h);
  // Without pixel memory for the 32-bit picture the plot is blitted directly, with the same result
  // on screen.
  if (!plotView->GetBits()) {
    plot->Draw(hdc, x, y, nullptr, SRCCOPY);
    return;
  }
  plotLock.Enter();  // lines reach the plot from data threads
  for (int row = 0; row < h; ++row) {
    const uint8_t* from = plot->GetScanLine(static_cast<unsigned>(row));
    uint32_t* to = reinterpret_cast<uint32_t*>(plotView->GetScanLine(static_cast<unsigned>(row)));
    for (int i = 0; i < w; ++i) to[i] = colorTable[from[i]];
  }
  plotLock.Leave();
  GdiFlush();
  plotView->Draw(hdc, x, y, nullptr, SRCCOPY);
}

void TmyScope3D::DrawPlotTo(HDC dc, int x, int y, const RECT* source) {
  plotLock.Enter();
  // The lock is held during the blit, so the plot cannot be replaced or written to halfway;
  // without a plot nothing is drawn.
  if (plot) plot->Draw(dc, x, y, source, SRCCOPY);
  plotLock.Leave();
}

TmyBitmap8* TmyScope3D::CreateHistoryImage() {
  if (HDC own = GetDC()) {
    // Paints once first, so that the layers exist and have their fitted sizes when they are
    // measured below.
    WMPaint(own);
    ReleaseDC(own);
  }
  const int columns = history->GetWidth(), rows = history->GetHeight();
  const int axisHeight = FrequencyAxisHeight(), stripHeight = TitleStripHeight();
  const int fullHeight = rows + axisHeight + stripHeight;

  TmyBitmapBase* axis = new TmyBitmapDD(columns, axisHeight > 0 ? axisHeight : 1);
  const int64_t low = lowFrequency, high = highFrequency;
  const int64_t middle = (low + high) / 2;
  // The axis painter reads the range from the members, so they are switched to the whole data span
  // for one call and put back after it. A view of 90 to 110 with a dataSpan of 100 gives an axis
  // from 50 to 150.
  lowFrequency = middle - static_cast<int64_t>(dataSpan / 2);
  highFrequency = middle + static_cast<int64_t>(dataSpan / 2);
  if (highFrequency <= lowFrequency) highFrequency = lowFrequency + 1;
  const float keptZoom = zoom;
  // DrawMarker scales by this member rather than by the zoom passed to the axis painter, so it has
  // to be 1 as well.
  zoom = 1.0f;
  const int keptAxisValid = frequencyAxisValid;
  DrawFrequencyAxis(&axis, 0, 1.0f);
  // The painter marked the screen's axis as valid although it drew another bitmap; without this a
  // stale screen axis would stay.
  frequencyAxisValid = keptAxisValid;
  zoom = keptZoom;
  lowFrequency = low;
  highFrequency = high;
  TmyBitmapBase* strip = new TmyBitmapDD(columns, stripHeight > 0 ? stripHeight : 1);
  FillLayer(strip, static_cast<COLORREF>(GetBackColor()));
  // Twice the screen layer's width usually spares a widening. The painters may still swap the
  // bitmap, so the widths are read only after they have run.
  TmyBitmapBase* bar = new TmyBitmapDD(2 * (levelBar ? levelBar->GetWidth() : 20), fullHeight);
  DrawLevelBar(&bar, colorTable);
  TmyBitmapBase* times = new TmyBitmapDD(2 * (timeAxis ? timeAxis->GetWidth() : 20), fullHeight);
  const int keptTimeValid = timeAxisValid;
  PaintTimeAxis(&times, 0, 10);
  timeAxisValid = keptTimeValid;

  const int pictureWidth = bar->GetWidth() + columns + times->GetWidth();
  TmyBitmap8* picture = new TmyBitmap8(pictureWidth, fullHeight, nullptr);
  if (picture->GetBits()) {
    // The picture shares the plot's colour table, so history bytes can be copied as they are.
    picture->SetColorTable(0, 256, reinterpret_cast<const RGBQUAD*>(colorTable));
    HDC dc = picture->GetDC();
    bar->Draw(dc, 0, 0, nullptr, SRCCOPY);
    strip->Draw(dc, bar->GetWidth(), 0, nullptr, SRCCOPY);
    axis->Draw(dc, bar->GetWidth(), fullHeight - axisHeight, nullptr, SRCCOPY);
    times->Draw(dc, bar->GetWidth() + columns, 0, nullptr, SRCCOPY);
    // Pending GDI drawing must reach the pixels before they are written directly.
    GdiFlush();
    historyLock.Enter();
    TmyBitmap8* source = frozenHistory ? frozenHistory : history;
    const int stop = frozenHistory ? frozenWriteRow : static_cast<int>(writeRow);
    // The history is a ring: the newest line is the one before the write position, and adding rows
    // keeps the remainder from going negative. With 500 rows and stop 0 it starts at 499.
    int line = (stop - 1 + rows) % rows;
    for (int k = 0; k < rows; ++k) {
      // Walks from newest to oldest and leaves out the row at the write position. With 4 rows and
      // stop 2 it copies rows 1, 0 and 3. The test on k lets a history of a single row still be
      // copied.
      if (k > 0 && line == stop) break;
      // The newest line lies directly above the frequency axis and older ones go upwards, as on
      // the time axis.
      const int y = fullHeight - axisHeight - 1 - k;
      std::memcpy(picture->GetScanLine(static_cast<unsigned>(y)) + bar->GetWidth(),
                  source->GetScanLine(static_cast<unsigned>(line)), static_cast<size_t>(columns));
      line = (line - 1 + rows) % rows;
    }
    historyLock.Leave();
  }
  delete axis;
  delete strip;
  delete bar;
  delete times;
  // The caller owns the picture. It is returned even if it got no pixel memory, so GetBits has to
  // be checked before use.
  return picture;
}
