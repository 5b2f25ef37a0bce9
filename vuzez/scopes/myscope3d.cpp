// The waterfall's line history: level indexes from spectrum lines, the
// resampling of history rows onto plot columns, the colour table, and the
// control's history, frequency window and setters.
#include "myscope3d.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "myregistry.h"
#include "myscrollbar.h"

// ---------------------------------------------------------------------------
// Level indexes

void LevelsToIndexes(const float* levels, unsigned count, uint8_t* row, unsigned columns, float base, float scale) {
  // Levels past the row's columns are dropped. When there are fewer levels than columns, the rest
  // of the row is filled with zeros at the end.
  const unsigned n = count < columns ? count : columns;
  const __m128 vBase = _mm_set1_ps(base), vScale = _mm_set1_ps(scale);
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  // max(v, 0) answers its second operand for a NaN, so a NaN gives 0; the
  // conversion rounds to nearest, ties to even (the processor's default).
  auto index4 = [&](const float* p) {
    // Maps base to 0, one index per 1 / scale dB. With base -120 and scale 2.55, a level of -100
    // gives 20 * 2.55 = 51.
    const __m128 v = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(p), vBase), vScale);
    // The clamp has to come before the conversion: a float too large for an int converts to the
    // most negative int, which the packing would turn into 0, so a very strong level would show as
    // the weakest.
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top));
  };
  unsigned i = 0;
  // Four groups of four ints are narrowed to 16 bits and then to bytes, keeping their order. The
  // values are already 0..255, so the saturation of the two packs changes nothing.
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_packs_epi32(index4(levels + i), index4(levels + i + 4));
    const __m128i high = _mm_packs_epi32(index4(levels + i + 8), index4(levels + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(low, high));
  }
  // The last 0 to 15 levels go through the same operations one at a time, so an index does not
  // depend on which loop made it.
  for (; i < n; ++i) {
    const __m128 v = _mm_mul_ss(_mm_sub_ss(_mm_load_ss(levels + i), vBase), vScale);
    row[i] = static_cast<uint8_t>(_mm_cvtss_si32(_mm_min_ss(_mm_max_ss(v, zero), top)));
  }
  if (n < columns) std::memset(row + n, 0, columns - n);
}

void LevelsToIndexes16(const int16_t* levels, unsigned count, uint8_t* row, unsigned columns, int min, int max) {
  const unsigned n = count < columns ? count : columns;
  // The order of the tests protects the division. With min equal to max, or above it, each level
  // ends in one of the first two cases. Otherwise the quotient is truncated: for -100..0 a level
  // of -48 gives 52 * 255 / 100 = 132.
  for (unsigned i = 0; i < n; ++i) {
    const int level = levels[i];
    if (level > max) row[i] = 255;
    else if (level < min || max == min) row[i] = 0;
    else row[i] = static_cast<uint8_t>((level - min) * 255 / (max - min));
  }
  if (n < columns) std::memset(row + n, 0, columns - n);
}

// ---------------------------------------------------------------------------
// Resampling

void DecimateRowMax(const uint8_t* src, unsigned srcLen, uint8_t* dst, unsigned dstLen) {
  if (dstLen == 0) return;
  // The fill at the end reads src[0], so an empty source has to leave here.
  if (srcLen == 0) {
    std::memset(dst, 0, dstLen);
    return;
  }
  // The accumulator falls by dstLen - 1 per source column until it would
  // drop to that or below; then the run ends with a write and it rises by
  // srcLen. A run is therefore one column plus ceil((acc - down) / down).
  const unsigned down = dstLen - 1;
  // Both rows are walked from right to left. For 8 columns into 4, down is 3 and the accumulator
  // starts at 4. The runs are 2, 2 and 3 columns for dst[3], dst[2] and dst[1], and the last
  // column, src[0], is left for dst[0].
  unsigned acc = srcLen / 2;
  int j = static_cast<int>(dstLen) - 1;
  unsigned i = srcLen;  // columns not yet folded: src[0..i-1]
  uint8_t running = 0;
  while (i > 0 && j >= 0) {
    unsigned run;
    if (down == 0) run = i;  // one destination: nothing is ever written on the way
    else run = acc > down ? 1 + (acc - down + down - 1) / down : 1;
    // A run longer than the columns left is cut short and writes nothing; its maximum goes into
    // the fill after the loop.
    const bool writes = down != 0 && run <= i;
    if (run > i) run = i;
    const uint8_t* p = src + i - run;
    uint8_t m = running;
    for (unsigned k = 0; k < run; ++k) m = p[k] > m ? p[k] : m;
    i -= run;
    if (writes) {
      dst[j--] = m;
      running = 0;
      // The subtraction can pass below zero for a moment. Unsigned arithmetic wraps, and adding
      // srcLen brings it back above zero as long as dstLen is not greater than srcLen, which both
      // callers here ensure.
      acc = acc - (run - 1) * down - down + srcLen;
    } else {
      running = m;
      acc -= run * down;
    }
  }
  // Destinations that got no run of their own take the maximum of the unfinished run and the first
  // column. With a single destination this is the maximum of the whole source.
  const uint8_t rest = running > src[0] ? running : src[0];
  while (j >= 0) dst[j--] = rest;
}

void InterpolateRow(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n) {
  if (n == 0) return;
  // The 0.1 keeps a run that ends on a whole column from naming the column after it: start 0 and
  // count 100 give 99.
  const int lastColumn = static_cast<int>(start + count - 0.1f);
  const uint8_t last = src[lastColumn < 0 ? 0 : lastColumn];
  // The step is a 16-bit fraction of a source column: 100 columns over 400 pixels give 16384, a
  // quarter. It has no whole part, so this suits only widening; one full column per pixel is
  // 65536, which wraps to 0 and is replaced by the largest fraction below.
  uint16_t step = static_cast<uint16_t>(static_cast<unsigned>(count * 65536.0f / static_cast<float>(n) + 0.5f));
  if (step == 0) step = 0xFFFF;
  int pos = static_cast<int>(start);
  unsigned fraction = static_cast<unsigned>((start - static_cast<float>(pos)) * 65536.0f) & 0xFFFF;
  unsigned k = 0;
  // Stopping before lastColumn keeps src[pos + 1] inside the run. The pixels left over are filled
  // with the last column's value.
  while (k < n && pos < lastColumn) {
    const unsigned a = src[pos], b = src[pos + 1];
    // The two cases keep the unsigned difference from going negative, and both round towards a:
    // halfway from 10 to 20 and halfway from 20 to 10 each give 15.
    dst[k++] = static_cast<uint8_t>(b >= a ? a + (((b - a) * fraction) >> 16) : a - (((a - b) * fraction) >> 16));
    fraction += step;
    pos += static_cast<int>(fraction >> 16);
    fraction &= 0xFFFF;
  }
  if (k < n) std::memset(dst + k, last, n - k);
}

void InterpolateRowPlain(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n) {
  if (n == 0) return;
  // Unlike InterpolateRow, there is no stop at the last column, so src must be readable one column
  // past the last position reached.
  const unsigned step = static_cast<uint16_t>(static_cast<unsigned>(count * 65536.0f / static_cast<float>(n) + 0.5f));
  int pos = static_cast<int>(start);
  unsigned fraction = static_cast<unsigned>((start - static_cast<float>(pos)) * 65536.0f) & 0xFFFF;
  for (unsigned k = 0; k < n; ++k) {
    const int a = src[pos], b = src[pos + 1];
    dst[k] = static_cast<uint8_t>(a + (b - a) * static_cast<int>(fraction) / 65536);
    fraction += step;
    pos += static_cast<int>(fraction >> 16);
    fraction &= 0xFFFF;
  }
}

int ResampleRows(TmyBitmapBase* from, TmyBitmapBase* to) {
  // Rows are matched one to one, so a different number of rows writes nothing and returns 0.
  // Keeping each row at its index also keeps a history's write row meaningful after the copy.
  if (from->GetHeight() != to->GetHeight()) return 0;
  const unsigned fromWidth = static_cast<unsigned>(from->GetWidth()), toWidth = static_cast<unsigned>(to->GetWidth());
  for (int y = 0; y < from->GetHeight(); ++y) {
    const uint8_t* row = from->GetScanLine(static_cast<unsigned>(y));
    uint8_t* out = to->GetScanLine(static_cast<unsigned>(y));
    if (!row || !out) continue;
    // The same width is a copy: the interpolation's step just below one
    // column would round rising values down by one.
    if (toWidth == fromWidth) std::memcpy(out, row, toWidth);
    else if (toWidth < fromWidth) DecimateRowMax(row, fromWidth, out, toWidth);
    else InterpolateRow(row, 0.0f, static_cast<float>(fromWidth), out, toWidth);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Colours

int CurveIndex(int i, int gravity) {
  const int g = gravity;
  float b;
  // b is the distance from the gravity point, 0 at the point and 1 at the end of its side. Gravity
  // 0 needs its own case, while 255 never reaches the other division because no index lies above
  // it.
  if (i <= g) b = g == 0 ? 0.0f : static_cast<float>(g - i) / static_cast<float>(g);
  else b = static_cast<float>(i - g) / static_cast<float>(255 - g);
  const float rest = 1.0f - b;
  // The fifth power makes the curve steep at the gravity point and flat at the ends. With gravity
  // 127, index 143 has b = 0.125 and c of about 0.487, so it moves to 127 + 62 = 189, while 127
  // and 255 stay where they are.
  const float c = 1.0f - rest * rest * rest * rest * rest;
  if (i <= g) return g - static_cast<int>(static_cast<float>(g) * c);
  return g + static_cast<int>(static_cast<float>(255 - g) * c);
}

void BuildWaterfallColorTable(const uint32_t userColors[256], uint8_t top, uint8_t bottom, uint8_t gravity,
                              bool curve, uint32_t table[256]) {
  const int t = top, b = bottom;
  // With top equal to bottom, the one index that passes both tests below has d - b = 0, so a
  // divisor of 1 is enough.
  const int span = t > b ? t - b : 1;
  for (int i = 0; i < 256; ++i) {
    const int d = curve ? CurveIndex(i, gravity) : i;
    if (d < b) {
      table[i] = userColors[0];
    } else if (d > t) {
      table[i] = userColors[255];
    } else {
      // Spreads the whole user palette over bottom..top. With bottom 100 and top 200, index 150
      // takes colour 50 * 255 / 100 = 127.
      int k = (d - b) * 255 / span;
      k = k < 0 ? 0 : k > 255 ? 255 : k;
      table[i] = userColors[k];
    }
  }
}

// ---------------------------------------------------------------------------
// Rendering history lines into the plot

void RenderWaterfallRows(const TmyWaterfallSource& source, TmyBitmapBase* plot, unsigned first, unsigned end,
                         unsigned x0, unsigned x1, int vertPos, unsigned horzPos, float zoom) {
  TmyBitmapBase* history = source.history;
  const int rows = history->GetHeight();
  const unsigned s = static_cast<unsigned>(history->GetWidth());
  const unsigned p = static_cast<unsigned>(plot->GetWidth());
  const unsigned plotHeight = static_cast<unsigned>(plot->GetHeight());
  // A column range that passes the right edge is refused as a whole, not clipped.
  if (rows <= 0 || s == 0 || p == 0 || x1 <= x0 || x1 > p) return;
  const unsigned n = x1 - x0;
  const float fp = static_cast<float>(p);

  // From here on, offset and count are in history columns. For 1000 columns, a visible fraction of
  // 0.5, position 0.5 and zoom 2, the offset is 250 and the visible part shrinks from 500 to 250.
  // A horzPos of 200 on a 400 pixel plot then adds 125, giving 375.
  float visible = static_cast<float>(static_cast<float>(s) * static_cast<float>(source.visibleFraction));
  float offset = static_cast<float>((static_cast<float>(s) - visible) * source.windowPosition);
  // The zoom comes after the offset: the window position places the unzoomed window, and horzPos
  // then scrolls within it in zoomed plot pixels.
  visible = visible / zoom;
  offset = static_cast<float>(offset + static_cast<float>(horzPos) * visible / fp);
  offset = static_cast<float>(offset + static_cast<float>(x0) / fp * visible);
  float count = static_cast<float>(static_cast<float>(n) / fp * visible);
  // A window outside the line (its position past 0..1) shows what lies
  // inside the row; no run starts before it or reaches past its end.
  if (!(offset >= 0.0f)) offset = 0.0f;
  if (offset > static_cast<float>(s - 1)) offset = static_cast<float>(s - 1);
  // The negated comparison is also true for a NaN, which becomes 0 here.
  if (!(count > 0.0f)) count = 0.0f;
  if (offset + count > static_cast<float>(s)) count = static_cast<float>(s) - offset;

  if (end > plotHeight) end = plotHeight;
  uint8_t stretch[8192];
  for (unsigned a = first; a < end; ++a) {
    // first and end count lines by age, not plot rows from the top. The sum is 64-bit so that a
    // large scroll position cannot overflow.
    const int64_t age = static_cast<int64_t>(vertPos) + a;
    int64_t row = (static_cast<int64_t>(source.newestRow) - age) % rows;
    // The remainder keeps the sign of the dividend. With newest row 2, age 5 and 100 rows it is
    // -3, which becomes row 97.
    if (row < 0) row += rows;
    const uint8_t* line = history->GetScanLine(static_cast<unsigned>(row));
    // Age grows upwards: the line at a = 0 goes into the bottom row of the plot.
    uint8_t* out = plot->GetScanLine(plotHeight - 1 - a);
    if (!line || !out) continue;
    out += x0;
    // At least one source column per pixel: the run is cut to whole columns and reduced by
    // maximum, so a narrow signal does not vanish between pixels.
    if (count >= static_cast<float>(n)) {
      const unsigned from = static_cast<unsigned>(offset);
      unsigned length = static_cast<unsigned>(count);
      // Rounding in the float sums must not carry the run past the row. If this leaves fewer
      // columns than pixels, the run is widened instead.
      if (from + length > s) length = s - from;
      if (length >= n) DecimateRowMax(line + from, length, out, n);
      else InterpolateRow(line, static_cast<float>(from), static_cast<float>(length), out, n);
    } else if (offset + count < static_cast<float>(s) && n + 2 < sizeof stretch) {
      // A run with source columns beyond it reaches on toward the next one,
      // as a wider view would: the end fill of the last column in reach
      // belongs to the row's end only. Otherwise the columns at a run's end
      // would change when a scroll moves them inside the view.
      // The extra columns keep the run's step; near the row's end only as
      // many as the row still has.
      unsigned wider = n + static_cast<unsigned>(static_cast<float>(n) / count) + 2;
      // The source columns left after the run, counted in pixels. For 100 pixels from 25 columns,
      // wider starts as 106; with only half a column left, room is 2 and wider becomes 102.
      const float room = (static_cast<float>(s) - offset - count) * static_cast<float>(n) / count;
      if (static_cast<float>(wider - n) > room) wider = n + static_cast<unsigned>(room);
      if (wider > sizeof stretch) wider = sizeof stretch;
      // The count grows by the same ratio as the pixel count, which keeps the step. Only the first
      // n pixels are copied out.
      InterpolateRow(line, offset, count * static_cast<float>(wider) / static_cast<float>(n), stretch, wider);
      std::memcpy(out, stretch, n);
    } else {
      InterpolateRow(line, offset, count, out, n);
    }
  }
}

// ---------------------------------------------------------------------------
// TmyScope3D: construction and the line history

namespace {

// Shared by all scopes and loaded by the first constructor, so both are null until a scope exists.
// They are system cursors and need no destroying.
HCURSOR gArrowCursor = nullptr;
HCURSOR gSizeCursor = nullptr;

}  // namespace

HCURSOR TmyScope3D::ArrowCursor() { return gArrowCursor; }
HCURSOR TmyScope3D::SizeCursor() { return gSizeCursor; }

// The order of the body matters: the scroll bars exist before DoOnResize runs, while the history
// is made only after it and is still null during that call.
TmyScope3D::TmyScope3D(TmyControl* parent, int x, int y, int width, int height, int16_t levelMin, int16_t levelMax)
    : TmyControl(parent, x, y, width, height),
      historyLock("Scope3D BMP"),
      activeMarker(0),
      levelMin(levelMin),
      levelMax(levelMax),
      vertScrollBar(nullptr),
      horzScrollBar(nullptr),
      lowFrequency(0),
      highFrequency(30000000),
      frozenWriteRow(0),
      lastMouseX(0),
      timeUnit("s"),
      frequencyUnit("Hz"),
      scaleMargin(3),
      tickColor(0xFFFF),
      selectionAnchor(-1),
      selectionEnd(-1),
      cursorColor(0x3E3EF0),
      cursorFrequency(0),
      mouseRow(INT32_MIN),
      showMouseRow(0),
      rangeSelection(1),
      measureLineRate(0),
      lineRate(10.0f),
      lineCount(0),
      startTick(GetTickCount()),
      timeAxisMinWidth(0),
      showCursor(1),
      writeRow(0),
      zoom(1.0f),
      dataSpan(0),
      dataCentre(15000000),
      windowPosition(0.5),
      lineTime(0),
      frozenLineTime(0),
      panelOpen(0),
      dragging(0),
      dragStartY(0),
      dragStartHandleY(0),
      hoveredHandle(-1),
      curve(0),
      curveBox({0, 0, 0, 0}),
      boxPressed(0),
      slideOffset(0),
      slideStep(-15),
      slideTimer(0),
      levelBarWidth(0),
      history(nullptr),
      plot(nullptr),
      frozenHistory(nullptr),
      titleStrip(nullptr),
      frequencyAxis(nullptr),
      timeAxis(nullptr),
      levelBar(nullptr),
      backBuffer(nullptr),
      plotView(nullptr),
      frequencyAxisValid(0),
      timeAxisValid(0),
      titleStripValid(0),
      plotValid(0),
      overlayBitmap(nullptr),
      overlayAlpha(0),
      overlayAlphaMin(0),
      overlayAlphaMax(0),
      overlayX(0),
      overlayY(0),
      overlayAlign(0),
      plotLock("Scope3D main BMP"),
      lastHorzPosition(0),
      lastVertPosition(0) {
  RegisterTypeId(this, 29, "Scope3D");
  if (!gArrowCursor) {
    gArrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    gSizeCursor = LoadCursorA(nullptr, IDC_SIZENS);
  }
  cursorFrequency = (lowFrequency + highFrequency) / 2;
  // The data span starts equal to the view, so the visible fraction is 1 until SetFrequencyRange
  // is called.
  dataSpan = static_cast<uint64_t>(highFrequency - lowFrequency);
  // A grey ramp: the product puts i into all three colour bytes, so 128 gives 0x808080. Both
  // tables can start equal because top 255, bottom 0 and no curve map each index to itself.
  for (int i = 0; i < 256; ++i) colorTable[i] = userColors[i] = static_cast<uint32_t>(i) * 0x10101u;
  static const char* const names[3] = {"Top", "Bottom", "Gravity"};
  static const uint8_t levels[3] = {255, 0, 127};
  for (int i = 0; i < 3; ++i) {
    handles[i].name = names[i];
    handles[i].level = levels[i];
  }

  vertScrollBar = new Tmy_ScrollBar(this, 1, 0, 0, 20, 100, 0);
  vertScrollBar->OnChange.Bind(&TmyScope3D::OnScrollBarChange, this);
  vertScrollBar->SetReversed(true);
  horzScrollBar = new Tmy_ScrollBar(this, 0, 0, 0, 100, 20, 0);
  horzScrollBar->OnChange.Bind(&TmyScope3D::OnScrollBarChange, this);
  // Both bars always look alike: one body style, one button group.
  horzScrollBar->GetStyle()->Assign(vertScrollBar->GetStyle(), true);
  horzScrollBar->GetButton(0)->GetStyle()->AssignGroup(vertScrollBar->GetButton(0)->GetStyle(), true);
  horzScrollBar->SetVisible(false);
  DoOnResize();

  // The history is 128 columns wide until SetHistorySize is called. It always has at least one
  // row, since the write row is taken modulo the row count.
  history = new TmyBitmap8(128, height + 2 > 0 ? height + 2 : 1, nullptr);
  if (history->GetBits()) std::memset(history->GetBits(), 0, static_cast<size_t>(history->GetStride()) * history->GetHeight());
}

// The timer is stopped before the layers go. The overlay bitmap is not deleted, as it does not
// belong to the scope.
TmyScope3D::~TmyScope3D() {
  if (slideTimer) StopTimer(slideTimer);
  delete history;
  delete frequencyAxis;
  delete timeAxis;
  delete titleStrip;
  delete levelBar;
  delete plot;
  delete backBuffer;
  delete plotView;
  delete frozenHistory;
}

// Takes ownership of the new bitmap. Passing null just drops the layer.
void TmyScope3D::ReplaceLayer(TmyBitmapBase** layer, TmyBitmapBase* with) {
  delete *layer;
  *layer = with;
}

// Gives the caller a bitmap to own, or null when no pixel memory could be had. Its pixels are
// indexes into the current colour table.
TmyBitmap8* TmyScope3D::NewIndexedBitmap(int width, int height) const {
  TmyBitmap8* b = new TmyBitmap8(width, height, nullptr);
  if (!b->GetBits()) {
    delete b;
    return nullptr;
  }
  b->SetColorTable(0, 256, reinterpret_cast<const RGBQUAD*>(colorTable));
  return b;
}

void TmyScope3D::AddLine(const float* levels, unsigned count) {
  TmyProfilerScope scope(__LINE__, __FILE__, "TmyScope3D::AddLine");
  // Entered here and left in CommitLine, so a return between the two would keep the lock held. It
  // covers the level range as well as the history row.
  historyLock.Enter();
  const float scale = static_cast<float>(255.0 / (levelMax - levelMin));
  // Null levels count as zero values, which writes a row of index 0; the line still takes its
  // place in time.
  LevelsToIndexes(levels, levels ? count : 0, history->GetScanLine(writeRow), static_cast<unsigned>(history->GetWidth()),
                  static_cast<float>(levelMin), scale);
  CommitLine();
}

// Follows the same path as the float form, but its indexes are truncated instead of rounded: with
// a range of -100..0, a level of -48 gives 132 here and 133 there.
void TmyScope3D::AddLine(const int16_t* levels, unsigned count) {
  TmyProfilerScope scope(__LINE__, __FILE__, "TmyScope3D::AddLine");
  historyLock.Enter();
  LevelsToIndexes16(levels, levels ? count : 0, history->GetScanLine(writeRow),
                    static_cast<unsigned>(history->GetWidth()), levelMin, levelMax);
  CommitLine();
}

void TmyScope3D::RenderRows(unsigned first, unsigned end, unsigned x0, unsigned x1, int vertPos, unsigned horzPos,
                            float atZoom) {
  // While frozen, both the lines and the write row come from the copy. They must be taken as a
  // pair, because line ages are counted from the write row.
  TmyBitmap8* source = frozenHistory ? frozenHistory : history;
  const int rows = source->GetHeight();
  const int written = frozenHistory ? frozenWriteRow : static_cast<int>(writeRow);
  // The newest line is the one before the write row; adding rows handles the wrap, so write row 0
  // of 100 gives 99. The division needs a dataSpan above 0, which SetFrequencyRange ensures by
  // keeping it at least as large as a view of 1 Hz or more.
  const TmyWaterfallSource from = {source, static_cast<unsigned>((written - 1 + rows) % rows),
                                   static_cast<double>(highFrequency - lowFrequency) / static_cast<double>(dataSpan),
                                   windowPosition};
  RenderWaterfallRows(from, plot, first, end, x0, x1, vertPos, horzPos, atZoom);
}

// Must be called with historyLock held, and releases it. The plot lock is taken inside the history
// lock, in the same order as in SetHistorySize; reversing it in one place could deadlock the two.
void TmyScope3D::CommitLine() {
  const unsigned rows = static_cast<unsigned>(history->GetHeight());
  // Advanced before rendering, since RenderRows takes the row before writeRow as the newest.
  writeRow = (writeRow + 1) % rows;
  plotLock.Enter();
  const bool visible = IsVisible();
  // A plot that is still valid is only shifted by one line and given one new row, which is much
  // cheaper than rendering it whole. While frozen, new lines are still recorded but the plot
  // stands still.
  if (!frozenHistory && plot && plotValid && visible) {
    // Bottom-up rows: memory row m is plot row m from the bottom.
    const unsigned height = static_cast<unsigned>(plot->GetHeight());
    const unsigned moved = height < rows ? height : rows;
    if (moved > 1) {
      // Moves the picture up by one row and drops the topmost. The source and destination overlap,
      // so this has to be memmove.
      std::memmove(plot->GetBits() + plot->GetStride(), plot->GetBits(),
                   static_cast<size_t>(moved - 1) * static_cast<size_t>(plot->GetStride()));
    }
    // Fills only the bottom row. In a view scrolled back by 50 lines, it is the line of age 50
    // that comes in there.
    RenderRows(0, 1, 0, static_cast<unsigned>(plot->GetWidth()), lastVertPosition,
               static_cast<unsigned>(lastHorzPosition), zoom);
  } else if (!visible) {
    // The line was not drawn into the plot, so shifting it later would leave a gap; it has to be
    // rendered whole.
    plotValid = 0;
  }
  plotLock.Leave();
  historyLock.Leave();
  ++lineCount;
  if (measureLineRate) {
    // The unsigned difference stays right when the tick counter wraps. The rate is the average
    // since construction or the last Clear: 50 lines in 2000 ms give 25 lines per second.
    DWORD elapsed = GetTickCount() - startTick;
    if (elapsed == 0) elapsed = 1;
    const float rate = static_cast<float>(lineCount) * 1000.0f / static_cast<float>(elapsed);
    lineRate = rate < 0.001f ? 1.0f : rate;
  }
  Invalidate();
}

void TmyScope3D::SetHistorySize(int columns, int lines) {
  if (columns < 1) columns = 1;
  if (lines < 1) lines = 1;
  // All new bitmaps are made before the old ones are touched, so a failed allocation leaves the
  // history as it was.
  TmyBitmap8* fresh = NewIndexedBitmap(columns, lines);
  if (!fresh) return;
  TmyBitmap8* frozenFresh = nullptr;
  if (frozenHistory) {
    frozenFresh = NewIndexedBitmap(columns, lines);
    if (!frozenFresh) {
      delete fresh;
      return;
    }
    // Done outside the lock because new lines go only into the live history. The live one is
    // resampled under the lock below.
    ResampleRows(frozenHistory, frozenFresh);
  }
  historyLock.Enter();
  if (frozenFresh) {
    delete frozenHistory;
    frozenHistory = frozenFresh;
  }
  // Lines are carried over only when the line count stays the same; ResampleRows copies nothing
  // between different heights.
  ResampleRows(history, fresh);
  delete history;
  history = fresh;
  if (writeRow >= static_cast<unsigned>(lines)) writeRow = 0;
  // The frozen copy's write row too: rendering counts the frozen lines'
  // ages from it, and past the rows it would read outside the copy.
  if (frozenWriteRow >= lines) frozenWriteRow = 0;
  plotLock.Enter();
  plotValid = 0;  // the plot shows lines of the old history
  plotLock.Leave();
  historyLock.Leave();
  MeasureLevelBar();
}

void TmyScope3D::Clear() {
  // The start tick and the line count are reset together because the measured rate is one divided
  // by the other. A frozen copy keeps its lines.
  startTick = GetTickCount();
  lineCount = 0;
  plotValid = 0;
  historyLock.Enter();
  if (history->GetBits()) std::memset(history->GetBits(), 0, static_cast<size_t>(history->GetStride()) * history->GetHeight());
  historyLock.Leave();
}

void TmyScope3D::SetLevelRange(int16_t min, int16_t max) {
  historyLock.Enter();
  // Applies to lines added from now on. Lines already in the history keep the indexes they got
  // under the old range.
  levelMin = min;
  levelMax = max;
  historyLock.Leave();
  if (levelBar) DrawLevelBar(&levelBar, colorTable);
}

void TmyScope3D::SetPalette(const uint32_t colours[256]) {
  // SetColorMapping passes userColors itself to rebuild the table from the same colours; copying
  // an array onto itself with memcpy is not allowed.
  if (colours != userColors) std::memcpy(userColors, colours, sizeof userColors);
  BuildWaterfallColorTable(userColors, handles[kHandleTop].level, handles[kHandleBottom].level,
                           handles[kHandleGravity].level, curve != 0, colorTable);
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(colorTable);
  // The pixels hold indexes, so a new colour table recolours all lines, old ones included, without
  // rendering them again.
  if (history) history->SetColorTable(0, 256, table);
  if (plot) plot->SetColorTable(0, 256, table);
  if (frozenHistory) frozenHistory->SetColorTable(0, 256, table);
  ReplaceLayer(&levelBar, nullptr);
}

void TmyScope3D::SetColorMapping(uint8_t top, uint8_t bottom, uint8_t gravity, uint8_t curveOn) {
  if (bottom == 255) bottom = 254;
  // Raised before the bottom is compared, since top - 1 would otherwise wrap to 255. When the two
  // conflict the top wins: top 100 and bottom 120 give bottom 99.
  if (top == 0) top = 1;
  if (bottom >= top) bottom = static_cast<uint8_t>(top - 1);
  if (top == handles[kHandleTop].level && bottom == handles[kHandleBottom].level &&
      gravity == handles[kHandleGravity].level && curveOn == curve)
    return;
  handles[kHandleTop].level = top;
  handles[kHandleBottom].level = bottom;
  handles[kHandleGravity].level = gravity;
  curve = curveOn;
  SetPalette(userColors);
  UpdatePanelLayout();
  Invalidate();
}

void TmyScope3D::SetFrequencyRange(int64_t low, int64_t high, uint64_t span, int64_t centre) {
  if (high <= low) high = low + 1;
  double position;
  // A span of 0 means the data covers exactly the view; the centre passed in is then ignored.
  if (span == 0) {
    span = static_cast<uint64_t>(high - low);
    centre = (low + high) / 2;
    position = 0.5;
  } else {
    const uint64_t half = span / 2;
    // u and w are the Hz of data to the left and right of the view. With span 1000, centre 5000
    // and a view of 4700..4900 they are 200 and 600, so the position is 0.25. On 1000 columns the
    // rendering then starts at (1000 - 200) * 0.25 = 200.
    const int64_t u = low - (centre - static_cast<int64_t>(half));
    const int64_t w = (centre + static_cast<int64_t>(half)) - high;
    position = u + w == 0 ? 0.5 : static_cast<double>(u) / static_cast<double>(u + w);
  }
  plotLock.Enter();  // lines render with these on their own threads
  windowPosition = position;
  if (low == lowFrequency && high == highFrequency && centre == dataCentre && span == dataSpan) {
    plotLock.Leave();
    return;
  }
  lowFrequency = low;
  highFrequency = high;
  dataCentre = centre;
  // Never smaller than the view, which keeps the visible fraction at 1 or below.
  dataSpan = span < static_cast<uint64_t>(high - low) ? static_cast<uint64_t>(high - low) : span;
  plotLock.Leave();
  // One below the new range, as the constructor's -1 is for a range that starts at 0.
  selectionAnchor = selectionEnd = low - 1;
  cursorFrequency = (low + high) / 2;
  frequencyAxisValid = 0;
  Invalidate();
}

void TmyScope3D::SetLineTime(int seconds) {
  if (seconds == lineTime) return;
  lineTime = seconds;
  timeAxisValid = 0;
  Invalidate();
}

void TmyScope3D::SetLineRate(float linesPerSecond) {
  // The time axis divides by the rate: a rate that is not positive keeps
  // the last one.
  if (linesPerSecond > 0.0f) lineRate = linesPerSecond;
  timeAxisValid = 0;
  Invalidate();
}

void TmyScope3D::SetMeasureLineRate(int on) {
  // Turning this on does not restart the count, so the first measured rate also covers the lines
  // added before. Turning it off keeps the last rate.
  measureLineRate = on;
  timeAxisValid = 0;
  Invalidate();
}

void TmyScope3D::SetCursorFrequency(int64_t frequency) {
  if (frequency < lowFrequency) frequency = lowFrequency;
  if (frequency > highFrequency) frequency = highFrequency;
  // Compared after the clamp, so repeated values beyond the same edge cause no redraw.
  if (frequency == cursorFrequency) return;
  cursorFrequency = frequency;
  titleStripValid = 0;
  Invalidate();
}

void TmyScope3D::SetTickColor(COLORREF colour) {
  tickColor = colour;
  timeAxisValid = frequencyAxisValid = 0;
  ReplaceLayer(&levelBar, nullptr);
  Invalidate();
}

void TmyScope3D::Freeze() {
  // A second call keeps the first copy, so the picture stays at the moment of the first freeze.
  if (frozenHistory) return;
  TmyBitmap8* copy = NewIndexedBitmap(history->GetWidth(), history->GetHeight());
  if (!copy) return;
  historyLock.Enter();
  // One block copy is enough because the copy was made with the size of the history. The write row
  // is saved under the same lock, so no line can come in between the two.
  std::memcpy(copy->GetBits(), history->GetBits(), static_cast<size_t>(history->GetStride()) * history->GetHeight());
  frozenWriteRow = static_cast<int32_t>(writeRow);
  frozenLineTime = lineTime;
  frozenHistory = copy;
  historyLock.Leave();
  plotValid = 0;
  Invalidate();
}

void TmyScope3D::Unfreeze() {
  if (!frozenHistory) return;
  historyLock.Enter();
  // The pointer is taken out under the lock and the bitmap deleted after it, so a CommitLine
  // running on another thread sees either the whole copy or none.
  TmyBitmap8* copy = frozenHistory;
  frozenHistory = nullptr;
  historyLock.Leave();
  delete copy;
  // Lines recorded during the freeze were never drawn, so the plot must be rendered whole from the
  // live history.
  plotValid = 0;
  Invalidate();
}

TmyBitmapBase* TmyScope3D::GetLayerBitmap(int which) const {
  switch (which) {
    case 0: return frequencyAxis;
    case 1: return levelBar;
    case 2: return timeAxis;
    default: return titleStrip;
  }
}
