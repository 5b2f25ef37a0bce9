// TmyScopeZoomed: full ranges, zooms and scroll bars over the scope, the
// trace builders that place a data band on the zoomed canvas, and pictures
// at zoom 1. Builders run on the data threads under "myScope"; every view
// field they read is written under it, and no event fires while it is held.
#include "myscopezoomed.h"

#include <cmath>

#include "myregistry.h"

namespace {

// The rows and columns of levels far outside the plot are clipped when the
// trace is drawn; they only must not overflow on the way.
inline int64_t Trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

inline int64_t Clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

TmyScopeZoomed::TmyScopeZoomed(TmyControl* parentControl, int x, int y, int width, int height, uint32_t traceCount)
    : TmyScope(parentControl, x, y, width, height, traceCount),
      frequencyZoom(1.0f),
      levelZoom(1.0f),
      fullLevelMin(0),
      fullLevelMax(0),
      fullLow(0),
      fullHigh(0),
      vertBar(nullptr),
      horzBar(nullptr),
      dataSpan(30000000),
      dataCentre(15000000),
      dataFraction(0.5),
      horzPosition(0),
      vertPosition(0) {
  RegisterTypeId(this, 68, "ScopeZoomed");
  vertBar = new Tmy_ScrollBar(this, 1, 0, 0, 20, 20, 4);
  vertBar->SetRange(0, 0, 0, 0, 0, 0);
  vertBar->OnChange.Bind(&TmyScopeZoomed::OnScrollBarChange, this);
  vertBar->SetVisible(false);
  horzBar = new Tmy_ScrollBar(this, 0, 0, 0, 20, 20, 6);
  horzBar->SetRange(0, 0, 0, 0, 0, 0);
  horzBar->OnChange.Bind(&TmyScopeZoomed::OnScrollBarChange, this);
  horzBar->SetVisible(false);
  fullHigh = TmyScope::GetFrequencyHigh();
  fullLevelMax = TmyScope::GetLevelMax();
  fullLow = TmyScope::GetFrequencyLow();
  fullLevelMin = TmyScope::GetLevelMin();
  SetFullRange(0, 30000000, 0, 0);
  SetLevelRange(-140, 0);
  DoOnResize();
}

TmyScopeZoomed::~TmyScopeZoomed() {
  // The bars are children: deleting them takes them out of the tree.
  delete vertBar;
  vertBar = nullptr;
  delete horzBar;
  horzBar = nullptr;
}

// ---------------------------------------------------------------------------
// Layers and view

// Also what the scope's RecreateBitmaps makes: the client size less the
// strips of the shown bars.
void TmyScopeZoomed::CreateBitmaps(int32_t width, int32_t height) {
  if (vertBar && !vertBar->TestFlag(kFlagHidden)) width -= vertBar->GetBoundsWidth();
  if (horzBar && !horzBar->TestFlag(kFlagHidden)) height -= horzBar->GetBoundsHeight();
  TmyScope::CreateBitmaps(width, height);
}

int64_t TmyScopeZoomed::CanvasWidth() const { return Trunc64(static_cast<double>(plotWidth) * frequencyZoom); }

void TmyScopeZoomed::OnScrollBarChange(TmyControl* bar) {
  if (bar && bar == horzBar) {
    const int64_t hpos = horzBar->GetPosition();
    const int64_t page = horzBar->GetPageSize();
    const int64_t d = CanvasWidth();
    {
      TmyLockGuard hold(lock);
      horzPosition = hpos;
    }
    if (d > 0) {
      const int64_t span = fullHigh - fullLow;
      TmyScope::SetFrequencyRange(fullLow + hpos * span / d, fullLow + (hpos + page) * span / d);
    }
  } else if (bar && bar == vertBar) {
    const int64_t vpos = vertBar->GetPosition();
    const int64_t page = vertBar->GetPageSize();
    const int64_t r = vertBar->GetMax() - page - vpos;  // canvas rows below the visible part
    const int64_t e = Trunc64(static_cast<double>(plotHeight) * levelZoom);
    {
      TmyLockGuard hold(lock);
      vertPosition = vpos;
    }
    if (e > 0) {
      const int64_t range = int64_t(fullLevelMax) - fullLevelMin;
      TmyScope::SetLevelRange(static_cast<int32_t>(fullLevelMin + r * range / e),
                              static_cast<int32_t>(fullLevelMin + (page + r) * range / e));
    }
  }
  FireViewChanged();
}

void TmyScopeZoomed::SetFullRange(int64_t low, int64_t high, int64_t centre, int64_t span) {
  double fraction = 0.5;
  if (centre == 0 && span == 0) {
    span = high - low;
    centre = (high + low) / 2;
  } else {
    const int64_t a = low - (centre - span / 2);   // Hz of data below the full range
    const int64_t b = (centre + span / 2) - high;  // and above it
    // A band that does not cover the full range is kept inside 0..1, the
    // shares the builders can place.
    // Only data past an edge counts: a band with data below fullLow alone
    // (ending at or inside fullHigh) gets all of its surplus below.
    const int64_t below = a > 0 ? a : 0, above = b > 0 ? b : 0;
    if (below + above > 0) fraction = static_cast<double>(below) / static_cast<double>(below + above);
  }
  {
    TmyLockGuard hold(lock);
    dataFraction = fraction;
    if (low == fullLow && high == fullHigh && centre == dataCentre && span == dataSpan) return;
    dataCentre = centre;
    dataSpan = span;
    fullLow = low;
    fullHigh = high;
  }
  OnScrollBarChange(horzBar);
  InvalidateGrid();
}

void TmyScopeZoomed::SetFrequencyZoom(float zoom) {
  if (!std::isfinite(zoom)) return;  // a NaN would collapse the view
  if (zoom < 1.0f) zoom = 1.0f;
  if (zoom == frequencyZoom) return;
  const uint32_t half = static_cast<uint32_t>(plotWidth) / 2;
  // The zoom-1 column in the middle of the plot.
  const int64_t c = Trunc64(static_cast<double>(horzBar->GetPosition() + half) / frequencyZoom);
  {
    TmyLockGuard hold(lock);
    frequencyZoom = zoom;
  }
  horzBar->SetVisible(zoom != 1.0f);
  RecreateBitmaps();
  OnScrollBarChange(horzBar);
  InvalidateGrid();
  PaintGrid();
  const int64_t w = plotWidth;
  horzBar->SetRange(0, CanvasWidth(), w, Trunc64(static_cast<double>(c) * zoom) - w / 2, 0, 0);
  FireViewChanged();
}

void TmyScopeZoomed::SetLevelZoom(float zoom) {
  if (!std::isfinite(zoom)) return;  // a NaN would collapse the view
  // Below 1 the integer zoom that divides the level range would be 0.
  if (zoom < 1.0f) zoom = 1.0f;
  const uint32_t half = static_cast<uint32_t>(plotHeight) / 2;
  const int64_t c = static_cast<int32_t>(Trunc64(static_cast<double>(vertBar->GetPosition() + half) / levelZoom));
  {
    TmyLockGuard hold(lock);
    levelZoom = zoom;
  }
  const int64_t h = plotHeight;
  vertBar->SetRange(0, Trunc64(static_cast<double>(h) * zoom), h, Trunc64(static_cast<double>(c) * zoom) - h / 2, 0,
                    0);
  const bool shown = zoom != 1.0f;
  if (shown == vertBar->TestFlag(kFlagHidden)) {
    vertBar->SetVisible(shown);
    TmyScope::DoOnResize();
  }
  OnScrollBarChange(vertBar);
  InvalidateGrid();
  FireViewChanged();
}

void TmyScopeZoomed::SetLevelRange(int32_t min, int32_t max) {
  if (min == fullLevelMin && max == fullLevelMax) return;
  {
    TmyLockGuard hold(lock);
    fullLevelMin = min;
    fullLevelMax = max;
  }
  TmyScope::SetLevelRange(min, min + (max - min) / static_cast<int32_t>(levelZoom));
}

void TmyScopeZoomed::SetCenterFrequency(int64_t f) {
  const int64_t span = fullHigh - fullLow;
  if (span <= 0) return;
  const int64_t x =
      Trunc64(static_cast<double>(f - fullLow) * plotWidth * frequencyZoom + static_cast<double>(span / 2)) / span;
  horzBar->SetPosition(x - horzBar->GetPageSize() / 2);
}

void TmyScopeZoomed::SetHorzPosition(uint32_t position) { horzBar->SetPosition(static_cast<int64_t>(position)); }
int64_t TmyScopeZoomed::GetHorzPosition() { return horzBar->GetPosition(); }
void TmyScopeZoomed::SetVertPosition(uint32_t position) { vertBar->SetPosition(static_cast<int64_t>(position)); }
int64_t TmyScopeZoomed::GetVertPosition() { return vertBar->GetPosition(); }

void TmyScopeZoomed::DoOnResize() {
  TmyScope::DoOnResize();
  RecreateBitmaps();
  InvalidateGrid();
  PaintGrid();
  // The canvas column in the middle of the plot keeps its relative place
  // at the new width, so the same frequency stays in the middle. The middle
  // is that of the old plot, whose width is still the bar's page; worked out
  // in integers, so that an unchanged width keeps the position exactly.
  const int64_t w = plotWidth;
  const int64_t canvas = CanvasWidth();
  const int64_t oldCanvas = horzBar->GetMax();
  const int64_t middle = horzBar->GetPosition() + horzBar->GetPageSize() / 2;
  const int64_t position = frequencyZoom > 1.0f && oldCanvas > 0 ? middle * canvas / oldCanvas - w / 2 : -w / 2;
  horzBar->SetRange(0, canvas, w, position, 0, 0);
  OnScrollBarChange(horzBar);
  FireViewChanged();
}

// ---------------------------------------------------------------------------
// Traces

int TmyScopeZoomed::PaintGraph(uint32_t trace, const float* values, uint32_t count) {
  TmyProfilerScope profile(__LINE__, __FILE__, "TmyScopeZoomed::PaintGraph");
  if (count == 1) return 0;
  {
    TmyLockGuard hold(lock);
    if (fullHigh == fullLow) fullHigh = fullLow + 1;
    int64_t k = dataSpan / (fullHigh - fullLow);  // how many times wider the data band is
    if (k < 1) k = 1;
    // More than four values per column in the plot: one segment per column.
    if (count < 4.0 * plotWidth * frequencyZoom * static_cast<double>(static_cast<int32_t>(k)))
      BuildPolyline(trace, values, count);
    else
      BuildColumns(trace, values, count);
  }
  InvalidateTraces();
  return 1;
}

int TmyScopeZoomed::SetTraceData(uint32_t trace, const int16_t* values, uint32_t count) {
  if (count == 1) return 0;
  {
    TmyLockGuard hold(lock);
    if (fullHigh == fullLow) fullHigh = fullLow + 1;
    if (count < 4.0 * plotWidth * frequencyZoom)
      BuildPolyline(trace, values, count);
    else
      BuildColumns(trace, values, count);
  }
  InvalidateTraces();
  return 1;
}

int32_t TmyScopeZoomed::DataBandWidth() const {
  return static_cast<int32_t>(int64_t(plotWidth) * dataSpan / (fullHigh - fullLow));
}

template <class T>
void TmyScopeZoomed::PolylineOf(uint32_t trace, const T* values, uint32_t n) {
  TmyScopeTrace* t = traces.Get(trace);
  if (!t) return;
  t->Grow(2 * n + 1);
  if (n == 0) {
    t->pointCount = 0;
    return;
  }
  const int64_t w = plotWidth;
  const int64_t m = DataBandWidth();
  // How far the data band starts left of fullLow on the canvas.
  const int64_t o = static_cast<int32_t>(Trunc64(static_cast<double>(m - w) * frequencyZoom * dataFraction));
  const int64_t mz = Trunc64(static_cast<double>(m) * frequencyZoom) - 1;
  const float canvas = static_cast<float>(plotHeight) * levelZoom;  // the level canvas, rows
  const int64_t canvasTop = Trunc64(canvas);
  int32_t range = fullLevelMax - fullLevelMin;
  if (range == 0) range = 1;  // an empty level range counts as 1 dB
  const int64_t left = plotLeft - horzPosition;
  const int64_t top = canvasTop + plotTop - vertPosition;
  const int64_t last = n > 1 ? n - 1 : 1;
  // Value i lies at column i x mz / (n - 1) - o + X0 - hpos. Only the values
  // from the last one left of the plot to the first one right of it are
  // kept: the segments beyond them are clipped away when the trace is drawn,
  // and a zoomed view shows a small part of the values.
  uint32_t first = 0, end = n;
  if (mz > 0) {
    const int64_t lowColumn = o + horzPosition;             // canvas offset of the plot's first column
    const int64_t highColumn = lowColumn + plotWidth + 1;   // just past its last column
    if (lowColumn > 0) {
      const int64_t i = (lowColumn * last + mz - 1) / mz;   // the first value at or right of the plot
      first = static_cast<uint32_t>(Clamp(i - 1, 0, n - 1));
    }
    const int64_t i = (highColumn * last + mz - 1) / mz;    // the first value right of the plot
    end = static_cast<uint32_t>(Clamp(i + 1, first + 1, n));
  }
  POINT* p = t->points;
  for (uint32_t i = first; i < end; ++i) {
    const double level = static_cast<double>(values[i]) + levelOffset - fullLevelMin;
    const POINT at = {static_cast<LONG>(int64_t(i) * mz / last - o + left),
                      static_cast<LONG>(Clamp(top - Trunc64(level * canvas / range), INT32_MIN, INT32_MAX))};
    const uint32_t k = i - first;
    if (k == 0) {
      p[0] = at;
    } else {
      p[2 * k - 1] = at;
      p[2 * k] = at;
    }
  }
  t->pointCount = 2 * (end - first) - 1;
}

void TmyScopeZoomed::BuildPolyline(uint32_t trace, const float* values, uint32_t count) {
  PolylineOf(trace, values, count);
}

void TmyScopeZoomed::BuildPolyline(uint32_t trace, const int16_t* values, uint32_t count) {
  PolylineOf(trace, values, count);
}

void TmyScopeZoomed::BuildColumns(uint32_t trace, const float* values, uint32_t n) {
  TmyScopeTrace* t = traces.Get(trace);
  if (!t) return;
  const uint32_t w = static_cast<uint32_t>(plotWidth);
  t->Grow(2 * w);
  const int64_t m = DataBandWidth();
  if (m == 0 || n == 0) return;  // the trace keeps what it had
  const int64_t fullSpan = fullHigh - fullLow;
  // The index of the first value at fullLow.
  const int64_t off = static_cast<int32_t>(
      Trunc64(static_cast<double>(int64_t(n) - int64_t(n) * fullSpan / dataSpan) * dataFraction));
  int64_t mz = static_cast<int32_t>(Trunc64(static_cast<double>(m) * frequencyZoom));
  if (mz < 1) mz = 1;
  const int64_t hpos = horzPosition, lastIndex = int64_t(n) - 1;
  int64_t start = hpos * n / mz + off;
  POINT* p = t->points;
  for (uint32_t j = 0; j < w; ++j) {
    int64_t end = (j + 1 + hpos) * n / mz + off;
    if (end > lastIndex) end = lastIndex;
    float lo = 1.0e9f, hi = -1.0e9f;
    // Neighbouring columns share one value; indexes off the data are
    // skipped (a band narrower than the full range).
    for (int64_t i = Clamp(start, 0, lastIndex), e = Clamp(end, -1, lastIndex); i <= e; ++i) {
      if (values[i] < lo) lo = values[i];
      if (values[i] > hi) hi = values[i];
    }
    PutColumn(p, j, LevelToY(lo + levelOffset), LevelToY(hi + levelOffset));
    start = end;
  }
  t->pointCount = 2 * w;
}

void TmyScopeZoomed::BuildColumns(uint32_t trace, const int16_t* values, uint32_t n) {
  TmyScopeTrace* t = traces.Get(trace);
  if (!t) return;
  const uint32_t w = static_cast<uint32_t>(plotWidth);
  t->Grow(2 * w);
  if (n == 0) return;
  // The values cover exactly the full range.
  const double canvas = static_cast<double>(plotWidth) * frequencyZoom;
  const int64_t hpos = horzPosition, lastIndex = int64_t(n) - 1;
  int64_t start = Clamp(Trunc64(static_cast<double>(hpos) * n / canvas), 0, lastIndex);
  POINT* p = t->points;
  for (uint32_t j = 0; j < w; ++j) {
    int64_t end = Clamp(Trunc64(static_cast<double>(j + 1 + hpos) * n / canvas), 0, lastIndex);
    PutLevelColumn(p, j, values, start, end);
    start = end;
  }
  t->pointCount = 2 * w;
}

// ---------------------------------------------------------------------------
// Pictures

int TmyScopeZoomed::PaintToBitmap(TmyBitmapBase* target) {
  int result = 1;
  const float savedFrequencyZoom = frequencyZoom, savedLevelZoom = levelZoom;
  const int64_t savedHorz = horzBar->GetPosition(), savedVert = vertBar->GetPosition();
  // The events on the way are fired without the lock: owners answer them
  // under their spectrum buffer's lock, which a feeding thread holds while
  // it waits for this scope's. A spectrum that arrives meanwhile is built
  // for the view being rendered.
  SetFrequencyZoom(1.0f);
  SetLevelZoom(1.0f);
  FreeBitmaps();
  CreateBitmaps(target->GetWidth(), target->GetHeight());
  if (!gridBitmap || !gridBitmap->GetHandle()) {
    TraceDebug(this, 0, "myScope Grid not created");
    result = 0;
  }
  if (!traceBitmap || !traceBitmap->GetHandle()) {
    TraceDebug(this, 0, "myScope Bitmap not created");
    result = 0;
  }
  PaintGrid();
  FireViewChanged();
  InvalidateTraces();
  WMPaint(target->GetDC());
  SetFrequencyZoom(savedFrequencyZoom);
  SetLevelZoom(savedLevelZoom);
  horzBar->SetPosition(savedHorz);
  vertBar->SetPosition(savedVert);
  DoOnResize();
  return result;
}
