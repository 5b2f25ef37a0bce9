// TmyScope: construction, setters, the coordinate mapping, trace building
// (on any thread, under "myScope") and the paint that rebuilds the trace
// layer over the cached grid and copies it to the window.
#include "myscope.h"

#include <cstring>

#include "myapplication.h"
#include "mydrawing.h"
#include "myformat.h"
#include "myinput.h"

// ---------------------------------------------------------------------------
// TmyScopeTrace

TmyScopeTrace::TmyScopeTrace() : points(new POINT[1]()), counts(new uint32_t[1]) { counts[0] = 2; }

TmyScopeTrace::~TmyScopeTrace() {
  delete[] points;
  delete[] counts;
}

void TmyScopeTrace::Grow(uint32_t n) {
  // A buffer that is large enough is kept with its contents. Growing throws the old points away,
  // so the caller has to write all points anew and set pointCount afterwards.
  if (n <= capacity) return;
  delete[] counts;
  delete[] points;
  // PolyPolyline wants a point count for each line, and here each line is a separate segment of
  // two points. The counts never change, so they are filled once for the whole capacity.
  const uint32_t segments = n / 2 + 1;
  counts = new uint32_t[segments];
  for (uint32_t i = 0; i < segments; ++i) counts[i] = 2;
  points = new POINT[n];
  capacity = n;
  pointCount = 0;
}

// ---------------------------------------------------------------------------
// Construction

TmyScope::TmyScope(TmyControl* parentControl, int x, int y, int width, int height, uint32_t traceCount)
    : TmyControl(parentControl, x, y, width, height),
      activeMarker(kNoActiveMarker),
      showGrid(1),
      showLevelAxis(1),
      showFrequencyAxis(1),
      rangeSelect(1),
      sizeCursor(nullptr),
      handCursor(nullptr),
      rightLevelLabels(0),
      unit("Hz"),
      frequencyLow(0),
      frequencyHigh(0),
      levelMin(0),
      levelMax(0),
      lastMouseFlags(0),
      solidGrid(0),
      gridColour(0x8800),
      lastMouseX(0),
      dragCode(0),
      showCursorLine(0),
      cursorFrequency(0),
      cursorLevel(0.0f),
      readoutColour(0),
      markerColour(0xFF),
      niceSteps(1),
      selectionStart(-1),
      selectionEnd(-1),
      traceBitmap(nullptr),
      gridBitmap(nullptr),
      overlay(nullptr),
      overlayAlpha(0),
      overlayMinAlpha(0),
      overlayMaxAlpha(0),
      overlayX(0),
      overlayY(0),
      overlayAlign(0),
      gridValid(0),
      tracesValid(0),
      lock("myScope"),
      plotWidth(0),
      plotHeight(0),
      plotLeft(0),
      plotTop(0),
      minLeftMargin(0),
      minRightMargin(0),
      levelOffset(0.0f) {
  RegisterTypeId(this, 28, "Scope");
  readoutColour = static_cast<COLORREF>(GetTextColor());
  const int b = GetBorderWidth();
  CreateBitmaps(width - 2 * b, height - 2 * b);
  for (uint32_t i = 0; i < traceCount; ++i) traces.Insert(new TmyScopeTrace, static_cast<unsigned>(-1));
  // These are shared system cursors, which must not be destroyed, so the destructor leaves them
  // alone.
  sizeCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEWE));
  handCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND));
  TmyScope::SetFrequencyRange(-18000, 18000);
  TmyScope::SetLevelRange(-100, 0);
  TmyScope::PaintGrid();
}

TmyScope::~TmyScope() { TmyScope::FreeBitmaps(); }

// ---------------------------------------------------------------------------
// Layers

void TmyScope::CreateBitmaps(int32_t width, int32_t height) {
  {
    TmyLockGuard hold(lock);
    delete gridBitmap;
    delete traceBitmap;
    // Both layers have pixel memory: the trace layer starts as a copy of
    // the grid's pixels and the traces are written into it directly.
    gridBitmap = new TmyBitmapDD(width, height, true);
    traceBitmap = new TmyBitmapDD(width, height, true);
  }
  InvalidateGrid();
}

void TmyScope::FreeBitmaps() {
  TmyLockGuard hold(lock);
  delete gridBitmap;
  delete traceBitmap;
  // The null pointers let CreateBitmaps delete again without harm and let WMPaint see that there
  // is nothing to draw on.
  gridBitmap = nullptr;
  traceBitmap = nullptr;
}

void TmyScope::RecreateBitmaps() {
  RECT r;
  GetClientRect(&r);
  FreeBitmaps();
  CreateBitmaps(r.right - r.left, r.bottom - r.top);
}

// There are three levels of redraw. This one repaints the grid, and WMPaint then rebuilds the
// trace layer too; InvalidateTraces keeps the cached grid; a plain Invalidate only copies the
// finished layer to the window again.
void TmyScope::InvalidateGrid() {
  gridValid = 0;
  Invalidate();
}

void TmyScope::InvalidateTraces() {
  tracesValid = 0;
  Invalidate();
}

void TmyScope::SetPlotRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  // SetTraceData reads these four values on other threads, so they have to change together under
  // the lock.
  TmyLockGuard hold(lock);
  plotLeft = left;
  plotTop = top;
  plotWidth = width;
  plotHeight = height;
}

// ---------------------------------------------------------------------------
// Coordinate mapping

int32_t TmyScope::FrequencyToX(int64_t f) {
  const int64_t span = frequencyHigh - frequencyLow;
  if (span == 0) return plotLeft;  // an empty span has no columns to map to
  // Adding half the span rounds to the nearest column for frequencies inside the range. With
  // -18000 to 18000, a plot 361 wide and plotLeft 40, a frequency of 60 falls at 180.6, becomes
  // 181 and gives x = 221. The low end maps to plotLeft and the high end to the last column.
  return static_cast<int32_t>(((f - frequencyLow) * (plotWidth - 1) + span / 2) / span + plotLeft);
}

namespace {

// An empty level range counts as 1 dB, so no mapping divides by 0.
inline int32_t LevelRange(int32_t min, int32_t max) {
  const int32_t range = max - min;
  return range == 0 ? 1 : range;
}

// Truncated to int, held at the range a row can be drawn at: values far
// outside the plot are clipped when drawn, they only must not overflow (a
// NaN counts as 0).
inline int32_t SaturatedRows(double v) {
  // Only a NaN differs from itself. It would fail both limit tests below and reach the cast, whose
  // result would then be undefined.
  if (!(v == v)) return 0;
  constexpr double kLimit = 1 << 29;  // far beyond any bitmap, room for the sums the callers add
  if (v >= kLimit) return 1 << 29;
  if (v <= -kLimit) return -(1 << 29);
  return static_cast<int32_t>(v);
}

// The rows of a bar of value v (a fraction of the plot height).
inline int32_t BarRows(int32_t plotHeight, float v) { return SaturatedRows(static_cast<double>(plotHeight) * v); }

}  // namespace

int32_t TmyScope::LevelToY(float level) {
  // Counts rows upward from the bottom. With levels -100 to 0, a plot 201 high and plotTop 10, a
  // level of -50 gives t = 100 and y = 111; the least level gives 211 and the greatest 11.
  const double t = (static_cast<double>(level) - levelMin) * (plotHeight - 1) / LevelRange(levelMin, levelMax);
  return plotHeight - SaturatedRows(t) + plotTop;
}

int32_t TmyScope::LevelToY(int32_t level) {
  // Here the finished row is truncated, not the offset, so the two overloads can differ by one
  // row. With a height of 202 and plotTop 10, level -50 of -100 to 0 lies 100.5 rows up: this one
  // returns 111, the float one 112.
  const double y = plotHeight -
                   static_cast<double>(level - levelMin) * (plotHeight - 1) / LevelRange(levelMin, levelMax) +
                   plotTop;
  return static_cast<int32_t>(y);
}

int64_t TmyScope::XToSampleIndex(int32_t x, int64_t n) {
  if (plotWidth < 2) return 0;
  // The caller must not pass an x left of plotLeft, as the unsigned offset would turn into a huge
  // column. Column 0 gives 0 and the last column gives n; with a plot 201 wide and n = 1000,
  // column 100 gives 500.
  const uint64_t column = static_cast<uint32_t>(x - plotLeft);
  return static_cast<int64_t>(column * static_cast<uint64_t>(n) / static_cast<uint64_t>(plotWidth - 1));
}

// ---------------------------------------------------------------------------
// View

void TmyScope::SetFrequencyRange(int64_t low, int64_t high) {
  // Setting the same range again must not reset the cursor line and the selection, which a real
  // change does below.
  if (low == frequencyLow && high == frequencyHigh) return;
  {
    TmyLockGuard hold(lock);
    frequencyLow = low;
    frequencyHigh = high;
    cursorFrequency = (low + high) / 2;
    // A value just below the range means no selection: WMPaint draws the band only when both ends
    // are at or above frequencyLow.
    selectionStart = selectionEnd = low - 1;
  }
  InvalidateGrid();
}

void TmyScope::SetLevelRange(int32_t min, int32_t max) {
  {
    TmyLockGuard hold(lock);
    levelMin = min;
    levelMax = max;
  }
  // Stored trace points are already in pixels and keep the rows of the old range until
  // SetTraceData builds them again.
  InvalidateGrid();
}

// ---------------------------------------------------------------------------
// Trace data

void TmyScope::PutColumn(POINT* p, uint32_t j, int32_t rowOfLeast, int32_t rowOfGreatest) {
  // Rows grow downward, so the least value has the larger y. When both are equal the second point
  // moves down by one, because GDI leaves out the end point of a line and a segment without length
  // would draw nothing.
  const LONG x = plotLeft + static_cast<LONG>(j);
  p[2 * j] = {x, rowOfLeast};
  p[2 * j + 1] = {x, rowOfGreatest};
  // A flat column still gets a segment one pixel long.
  if (rowOfLeast == rowOfGreatest) ++p[2 * j + 1].y;
}

void TmyScope::PutLevelColumn(POINT* p, uint32_t j, const int16_t* values, int64_t start, int64_t end) {
  // The starting values are the opposite extremes, so the first sample replaces both. The end
  // index is included, and the caller must pass at least one sample.
  int16_t lo = 32767, hi = -32768;
  for (int64_t i = start; i <= end; ++i) {
    if (values[i] < lo) lo = values[i];
    if (values[i] > hi) hi = values[i];
  }
  // The offset is added before the value is cut to a whole level, toward 0: -51 with an offset of
  // 0.5 becomes -50.
  PutColumn(p, j, LevelToY(static_cast<int32_t>(lo + levelOffset)), LevelToY(static_cast<int32_t>(hi + levelOffset)));
}

int TmyScope::SetTraceData(uint32_t trace, const int16_t* values, uint32_t count) {
  if (count == 1) return 0;
  {
    TmyLockGuard hold(lock);
    TmyScopeTrace* t = traces.Get(trace);
    if (!t) return 0;
    const int64_t span = frequencyHigh - frequencyLow;
    // No values or an empty span clears the trace but still counts as success. WMPaint skips a
    // trace with fewer than two points.
    if (count == 0 || span <= 0) {
      t->Grow(1);
      // Up to four values per column are joined one by one, beyond that they are reduced to
      // columns. A plot 500 wide takes this branch up to 1999 values. The product is formed in 64
      // bits so that it cannot overflow.
      t->pointCount = 0;
    } else if (count < 4 * static_cast<uint64_t>(plotWidth)) {
      // One point per value; the inner points are doubled so that segment k
      // joins value k and value k + 1.
      t->Grow(2 * count + 1);
      POINT* p = t->points;
      p[0].x = FrequencyToX(frequencyLow);
      p[0].y = LevelToY(static_cast<int32_t>(values[0] + levelOffset));
      for (uint32_t i = 1; i < count; ++i) {
        // Spreads the values evenly with the last one on frequencyHigh: five values over -18000 to
        // 18000 lie 9000 apart.
        const int64_t f = frequencyLow + static_cast<int64_t>(i) * span / (count - 1);
        const POINT at = {FrequencyToX(f), LevelToY(static_cast<int32_t>(values[i] + levelOffset))};
        p[2 * i - 1] = at;
        p[2 * i] = at;
      }
      // Four values make seven points, v0 v1 v1 v2 v2 v3 v3. Halving the count when drawing gives
      // three segments and leaves the last point unused.
      t->pointCount = 2 * count - 1;
    } else {
      // One vertical segment per column from the least to the greatest value
      // that falls into it; neighbouring columns share one value.
      const uint32_t w = static_cast<uint32_t>(plotWidth);
      t->Grow(2 * w);
      POINT* p = t->points;
      int64_t start = XToSampleIndex(plotLeft, count - 1);
      for (uint32_t j = 0; j < w; ++j) {
        int64_t end = XToSampleIndex(plotLeft + static_cast<int32_t>(j) + 1, count - 1);
        // The last column asks for the index one column past the plot. With 1001 values in 201
        // columns that is 1005, and without the limit PutLevelColumn would read past the end of
        // the values.
        if (end > count - 1) end = count - 1;
        PutLevelColumn(p, j, values, start, end);
        start = end;
      }
      t->pointCount = 2 * w;
    }
  }
  InvalidateTraces();
  return 1;
}

int TmyScope::SetTraceData(uint32_t trace, const float* values, uint32_t count) {
  // A single value has no spacing: the position formula further down divides by count - 1.
  if (count == 1) return 0;
  {
    TmyLockGuard hold(lock);
    TmyScopeTrace* t = traces.Get(trace);
    if (!t) return 0;
    const int64_t span = frequencyHigh - frequencyLow;
    // This overload draws bars instead of a curve. The values are fractions of the plot height, so
    // 1.0 reaches the top, and neither the level range nor levelOffset plays a part.
    const int32_t bottom = plotTop + plotHeight;
    if (count == 0 || span <= 0) {
      t->Grow(1);
      t->pointCount = 0;
    } else if (count > static_cast<uint32_t>(plotWidth)) {
      // One bar per column, from the greatest value above 0 that falls in it.
      const uint32_t w = static_cast<uint32_t>(plotWidth);
      t->Grow(2 * w);
      POINT* p = t->points;
      uint64_t start = 0;
      for (uint32_t j = 0; j < w; ++j) {
        // The ranges are half open, so no value falls into two columns. With 1000 values in 101
        // columns, column 1 takes 0 to 9 and column 100 takes 990 to 999; column 0 is empty and
        // shows a peak of 0.
        const uint64_t end = static_cast<uint64_t>(j) * count / (w - 1);
        float peak = 0.0f;
        for (uint64_t i = start; i < end && i < count; ++i) {
          if (values[i] > peak) peak = values[i];
        }
        const int32_t x = plotLeft + static_cast<int32_t>(j);
        // The extra row keeps a bar for value 0 visible as one pixel. In a plot 200 high, 0.25
        // gives 50 rows and a top at bottom - 51.
        p[2 * j] = {x, bottom - 1 - BarRows(plotHeight, peak)};
        p[2 * j + 1] = {x, bottom};
        start = end;
      }
      t->pointCount = 2 * w;
    } else {
      t->Grow(2 * count + 1);
      POINT* p = t->points;
      for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = FrequencyToX(frequencyLow + static_cast<int64_t>(i) * span / (count - 1));
        p[2 * i] = {x, bottom - 1 - BarRows(plotHeight, values[i])};
        p[2 * i + 1] = {x, bottom};
      }
      t->pointCount = 2 * count;
    }
  }
  InvalidateTraces();
  return 1;
}

void TmyScope::SetTraceColor(uint32_t trace, COLORREF colour) {
  TmyScopeTrace* t = traces.Get(trace);
  if (!t) return;
  t->colour = colour;
  Invalidate();
}

COLORREF TmyScope::GetTraceColor(uint32_t trace) {
  TmyScopeTrace* t = traces.Get(trace);
  return t ? t->colour : 0;
}

int TmyScope::AddTrace() {
  {
    TmyLockGuard hold(lock);
    traces.Insert(new TmyScopeTrace, static_cast<unsigned>(-1));
  }
  // The new trace is the last one, so its index is the returned count less one.
  return traces.GetCount();
}

int TmyScope::RemoveTrace(uint32_t trace) {
  {
    TmyLockGuard hold(lock);
    if (trace >= static_cast<uint32_t>(traces.GetCount())) return 0;
    traces.Delete(trace);
  }
  return 1;
}

void TmyScope::ClearTraces() {
  {
    TmyLockGuard hold(lock);
    // The buffers and colours stay; with a point count of 0 the painting passes over the trace
    // until new data arrives.
    for (int i = 0; i < traces.GetCount(); ++i) traces.Get(static_cast<unsigned>(i))->pointCount = 0;
  }
  tracesValid = 0;
  Invalidate();
}

// ---------------------------------------------------------------------------
// Markers, labels, readout, overlay

void TmyScope::SetMarker(uint32_t index, int64_t centre, int64_t width, TmyString text, COLORREF colour,
                         int32_t style) {
  if (index >= kScopeMarkerCount) return;
  TmyScopeMarker& m = markers[index];
  m.used = 1;
  m.centre = centre;
  m.width = width;
  m.text = text;
  m.colourLower = m.colourUpper = colour;
  // A style of -1 keeps the one the marker has, while the other arguments are always taken over.
  if (style != -1) m.style = style;
  InvalidateGrid();
}

void TmyScope::SetActiveMarker(int32_t index) {
  activeMarker = index;
  InvalidateGrid();
}

void TmyScope::SetMarkerColor(COLORREF colour) {
  markerColour = colour;
  Invalidate();
}

void TmyScope::SetFrequencyLabel(uint32_t index, int64_t frequency, TmyString text, TmyString text2,
                                 COLORREF colour) {
  if (PlaceScopeLabel(labels, index, frequency, text, text2, colour)) Invalidate();
}

void TmyScope::ShowCursorLine(int32_t show) {
  showCursorLine = show;
  Invalidate();
}

void TmyScope::SetCursorLine(int64_t frequency, float level) {
  cursorFrequency = frequency;
  cursorLevel = level;
  // The readout is drawn into the trace layer, so moving it needs that layer rebuilt but not the
  // grid.
  InvalidateTraces();
}

void TmyScope::SetReadoutColor(COLORREF colour) {
  readoutColour = colour;
  Invalidate();
}

void TmyScope::SetGridColor(COLORREF colour) {
  gridColour = colour;
  RecreateBitmaps();
  InvalidateGrid();
}

void TmyScope::SetSolidGrid(int32_t solid) {
  solidGrid = solid;
  InvalidateGrid();
}

void TmyScope::SetUnit(TmyString text) {
  unit = text;
  InvalidateGrid();
}

void TmyScope::SetNiceSteps(int32_t nice) {
  niceSteps = nice;
  InvalidateGrid();
}

void TmyScope::SetRightLevelLabels(int32_t on) {
  rightLevelLabels = on;
  InvalidateGrid();
}

void TmyScope::SetMinMargins(int32_t left, int32_t right) {
  if (left == minLeftMargin && right == minRightMargin) return;
  minLeftMargin = left;
  minRightMargin = right;
  InvalidateGrid();
}

void TmyScope::SetOverlayBitmap(TmyBitmapBase* bitmap, int32_t x, int32_t y, uint8_t minAlpha, uint8_t maxAlpha,
                                int32_t align) {
  if (!bitmap && !overlay) return;
  // The scope only refers to the bitmap and never deletes it. The caller has to keep it alive
  // until another one, or null, is set here.
  overlay = bitmap;
  overlayX = x;
  overlayY = y;
  overlayAlign = align;
  overlayAlpha = overlayMinAlpha = minAlpha;
  overlayMaxAlpha = maxAlpha;
  InvalidateTraces();
}

void TmyScope::MoveMouseTo(int64_t frequency) {
  POINT screen;
  GetScreenPosition(&screen, true);
  POINT now;
  if (!InputCursorPos(&now)) return;
  // Only the column changes; the pointer keeps its row. FrequencyToX counts from inside the
  // border, so the border and the control's screen position are added.
  InputSetCursorPos(screen.x + GetBorderWidth() + FrequencyToX(frequency), now.y);
}

TmyBitmapDD* TmyScope::GetTraceBitmap() {
  // Without a device context WMPaint only brings the layers up to date and stops before the window
  // copy. The bitmap stays the scope's own and is deleted on a resize or border change, so the
  // pointer must not be kept beyond that.
  WMPaint(nullptr);
  return traceBitmap;
}

// ---------------------------------------------------------------------------
// Framework setters and notifications

void TmyScope::SetFont(HFONT newFont) {
  TmyControl::SetFont(newFont);
  InvalidateGrid();
}

void TmyScope::SetBackColor(int colour) {
  TmyControl::SetBackColor(colour);
  InvalidateGrid();
}

void TmyScope::SetTextColor(int colour) {
  if (IsEnabled() && gridBitmap) {
    ::SetTextColor(gridBitmap->GetDC(), static_cast<COLORREF>(colour));
    InvalidateGrid();
  }
  TmyControl::SetTextColor(colour);
}

void TmyScope::SetDisabledTextColor(int colour) {
  TmyControl::SetDisabledTextColor(colour);
  if (!IsEnabled() && gridBitmap) {
    ::SetTextColor(gridBitmap->GetDC(), static_cast<COLORREF>(colour));
    InvalidateGrid();
  }
}

void TmyScope::SetBorderSize(int size) {
  TmyControl::SetBorderSize(size);
  // This has to follow the base call, since the new layers take their size from the client
  // rectangle, which depends on the border.
  RecreateBitmaps();
  InvalidateGrid();
}

void TmyScope::SetBorderStyle(int style) {
  TmyControl::SetBorderStyle(style);
  RecreateBitmaps();
  InvalidateGrid();
}

void TmyScope::DoOnEnabledChanged() { InvalidateGrid(); }

void TmyScope::DoOnControlMessage(int id, int param) {
  (void)param;
  if (id == 0) Invalidate();
}

void TmyScope::DoOnResize() {
  TmyControl::DoOnResize();
  RECT r;
  GetClientRect(&r);
  // Without at least one pixel of client area the old layers stay in place, so no bitmap of zero
  // or negative size is requested.
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  RecreateBitmaps();
  InvalidateGrid();
  PaintGrid();
  InvalidateTraces();
}

// ---------------------------------------------------------------------------
// Painting

void TmyScope::DrawReadout(HDC dc) {
  SetDCPenColor(dc, readoutColour);
  const int32_t x = FrequencyToX(cursorFrequency);
  MoveToEx(dc, x, plotTop, nullptr);
  LineTo(dc, x, plotTop + plotHeight);
  const TmyString a = FrequencyToStr(cursorFrequency, false, -1) + " [";
  // Taking off 0.5 before the cut toward 0 rounds negative levels to the nearest whole one: -72.4
  // shows as -72 and -72.6 as -73.
  const TmyString b = IntToStr(static_cast<int32_t>(cursorLevel - 0.5f)) + " dBm]";
  SIZE ea, eb, reserve;
  GetTextExtent(a, &ea, nullptr, dc);
  GetTextExtent(b, &eb, nullptr, dc);
  GetTextExtent(" -888 dBm]", &reserve, nullptr, dc);
  // Room is reserved for a fixed level text instead of the current one, so the frequency does not
  // jump sideways as the digits change. The level itself is set flush right in that room.
  const int32_t w = ea.cx + reserve.cx;
  int32_t tx = x - w / 2;
  if (tx < plotLeft) tx = plotLeft;
  // The right limit is applied last, so it wins when the text is wider than the plot.
  if (tx > plotLeft + plotWidth - w) tx = plotLeft + plotWidth - w;
  TextOutA(dc, tx, 1, a.GetText(), static_cast<int>(a.GetLength()));
  TextOutA(dc, tx + w - eb.cx, 1, b.GetText(), static_cast<int>(b.GetLength()));
}

void TmyScope::DrawTexts(HDC dc) {
  const int32_t lineHeight = GetTextHeight();
  int32_t textY = 0;
  for (uint32_t i = 0; i < kScopeMarkerCount; ++i) {
    const TmyScopeMarker& m = markers[i];
    if (!m.used) continue;
    const int32_t x = FrequencyToX(m.centre);
    ::SetTextColor(dc, static_cast<int32_t>(i) == activeMarker ? markerColour : ShadeColor(markerColour, -128));
    TextOutA(dc, x + 1, plotTop + textY, m.text.GetText(), static_cast<int>(m.text.GetLength()));
    // Each marker text moves the next one down a line, which keeps close markers from writing over
    // each other. The labels below carry on from the same row.
    if (m.text.GetLength() > 0) textY += lineHeight;
  }
  for (uint32_t i = 0; i < kScopeLabelCount; ++i) {
    const TmyScopeLabel& l = labels[i];
    if (!l.used) continue;
    SetDCPenColor(dc, l.colour);
    ::SetTextColor(dc, l.colour);
    const int32_t x = FrequencyToX(l.frequency);
    if (x <= plotLeft || x >= plotLeft + plotWidth) continue;
    MoveToEx(dc, x, plotTop, nullptr);
    LineTo(dc, x, plotTop + plotHeight);
    SIZE e1, e2;
    GetTextExtent(l.text, &e1, nullptr, dc);
    GetTextExtent(l.text2, &e2, nullptr, dc);
    const int32_t w = e1.cx > e2.cx ? e1.cx : e2.cx;
    // Text sits right of its line unless it would cross the plot's edge. With the edge at 440, a
    // line at 420 and text 50 wide, it would end at 472, so it moves left and starts at 368.
    const bool leftOfLine = x + 2 + w > plotLeft + plotWidth;
    const int32_t x1 = leftOfLine ? x - 2 - e1.cx : x + 2;
    const int32_t x2 = leftOfLine ? x - 2 - e2.cx : x + 2;
    TextOutA(dc, x1, plotTop + textY, l.text.GetText(), static_cast<int>(l.text.GetLength()));
    textY += e1.cy;
    TextOutA(dc, x2, plotTop + textY, l.text2.GetText(), static_cast<int>(l.text2.GetLength()));
    textY += e2.cy;
    // With less than two lines of room left the texts begin again at the top of the plot.
    if (textY >= plotHeight - 2 * lineHeight) textY = 0;
  }
}

void TmyScope::DrawOverlay(HDC dc) {
  const int32_t w = overlay->GetWidth(), h = overlay->GetHeight();
  const int32_t layerWidth = traceBitmap->GetWidth(), layerHeight = traceBitmap->GetHeight();
  // The low four bits choose the horizontal edge and the high four the vertical one; the offset
  // counts inward from that edge. Aligned right in a layer 600 wide, a bitmap 100 wide with an
  // offset of 10 starts at 490.
  const int32_t ox = (overlayAlign & 0x0F) == 2 ? layerWidth - overlayX - w : overlayX;
  const int32_t oy = (overlayAlign & 0xF0) == 0x20 ? plotTop + layerHeight - overlayY - h : plotTop + overlayY;
  RECT r = {ox, oy, ox + w, oy + h};
  overlay->AlphaDraw(dc, overlayAlpha, &r, nullptr);
  // The fade follows the pointer one step per rebuild of the layer, that
  // is with each new spectrum.
  POINT origin;
  GetScreenPosition(&origin, true);
  OffsetRect(&r, origin.x, origin.y);
  POINT pointer;
  const bool inside = InputCursorPos(&pointer) && PtInRect(&r, pointer);
  // The margin of 5 in both tests keeps a step from passing its limit or wrapping the byte.
  // Between 100 and 200 the value climbs from 100 to 195 and later falls back to 105.
  if (inside && overlayAlpha < overlayMaxAlpha - 5) overlayAlpha = static_cast<uint8_t>(overlayAlpha + 5);
  else if (!inside && overlayAlpha > overlayMinAlpha + 5) overlayAlpha = static_cast<uint8_t>(overlayAlpha - 5);
}

void TmyScope::CopyGridToTraces() {
  // A block copy of the pixels works only if both layers have pixel memory and the same width,
  // height and stride; otherwise GDI does the copy.
  const bool same = gridBitmap->GetBits() && traceBitmap->GetBits() && gridBitmap->GetWidth() == traceBitmap->GetWidth() &&
                    gridBitmap->GetHeight() == traceBitmap->GetHeight() && gridBitmap->GetStride() == traceBitmap->GetStride();
  if (!same) {
    gridBitmap->Draw(traceBitmap->GetDC(), 0, 0, nullptr, SRCCOPY);
    return;
  }
  // GDI may still hold drawing calls for the grid in its batch; they have to reach the pixels
  // before these are read directly.
  GdiFlush();
  memcpy(traceBitmap->GetBits(), gridBitmap->GetBits(),
         static_cast<size_t>(gridBitmap->GetStride()) * static_cast<size_t>(gridBitmap->GetHeight()));
}

void TmyScope::WMPaint(HDC dc) {
  if (frequencyLow >= frequencyHigh) return;
  if (!gridValid) {
    PaintGrid();
    // The trace layer contains a copy of the old grid, so it has to be rebuilt as well.
    tracesValid = 0;
  }
  if (!traceBitmap || !gridBitmap) return;
  if (!tracesValid) {
    HDC t = traceBitmap->GetDC();
    // The plot clipping set further down stays in the layer's context after a rebuild. It must go
    // first, or the grid copy by GDI and the readout above the plot would be cut off.
    SelectClipRgn(t, nullptr);
    CopyGridToTraces();
    const COLORREF oldBack = SetBkColor(t, static_cast<COLORREF>(GetBackColor()));
    const COLORREF oldText = ::SetTextColor(t, readoutColour);
    HGDIOBJ oldFont = SelectObject(t, GetFont());
    HGDIOBJ oldPen = SelectObject(t, GetStockObject(DC_PEN));
    const int oldMode = SetBkMode(t, TRANSPARENT);
    // A disabled scope shows the bare grid, without traces, texts or overlay.
    if (IsEnabled()) {
      if (showCursorLine) DrawReadout(t);
      // The right and bottom edges of a rectangle are exclusive. The extra pixel lets in the row
      // plotTop + plotHeight, where the least level falls.
      const RECT plot = {plotLeft, plotTop, plotLeft + plotWidth + 1, plotTop + plotHeight + 1};
      HRGN clip = CreateRectRgnIndirect(&plot);
      SelectClipRgn(t, clip);
      // Selecting a clip region copies it, so the handle can be deleted at once.
      DeleteObject(clip);
      // The last trace first, so that trace 0 ends on top. The segments go
      // straight into the layer's pixels (the system pen's pixels, without
      // its per-point mapping and clipping); a layer without pixel memory
      // takes the poly-polyline.
      for (int i = traces.GetCount() - 1; i >= 0; --i) {
        TmyScopeTrace* trace = traces.Get(static_cast<unsigned>(i));
        // Held while drawing, because SetTraceData on another thread may free the point array in
        // Grow. Taking it per trace lets such a thread in between two traces.
        TmyLockGuard hold(lock);
        if (trace->pointCount < 2) continue;
        if (traceBitmap->DrawSegments(trace->points, trace->pointCount / 2, trace->colour, &plot)) continue;
        SetDCPenColor(t, trace->colour);
        PolyPolyline(t, trace->points, reinterpret_cast<const DWORD*>(trace->counts), trace->pointCount / 2);
      }
      DrawTexts(t);
    }
    SelectObject(t, oldPen);
    ::SetTextColor(t, oldText);
    SetBkColor(t, oldBack);
    SetBkMode(t, oldMode);
    // The old font goes back so that the control's font is not left selected in the layer, since a
    // font should not be deleted while a context still holds it.
    SelectObject(t, oldFont);
    if (overlay && IsEnabled()) DrawOverlay(t);
    GdiFlush();
    tracesValid = 1;
  }
  if (!dc) return;
  RECT frame = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(dc, &frame);
  const int b = GetBorderWidth();
  traceBitmap->Draw(dc, b, b, nullptr, SRCCOPY);
  if (selectionStart >= frequencyLow && selectionEnd >= frequencyLow) {
    int32_t x1 = FrequencyToX(selectionStart), x2 = FrequencyToX(selectionEnd);
    // The selection may have been made from right to left, while the band needs its left column
    // first.
    if (x1 > x2) {
      const int32_t swap = x1;
      x1 = x2;
      x2 = swap;
    }
    // The frequency-axis band between the two columns, inverted.
    const int32_t top = plotTop + plotHeight + 1;
    // The band is inverted in the window and not in the layer, so the cached picture stays
    // unmarked. Each paint copies the layer first; inverting twice on the same pixels would make
    // the band vanish.
    PatBlt(dc, x1 + b, top + b, x2 - x1 + 1, traceBitmap->GetHeight() - top, DSTINVERT);
  }
  TmyControl::WMPaint(dc);
}
