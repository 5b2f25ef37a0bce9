// The waterfall's line history: level indexes from spectrum lines, the
// resampling of history rows onto plot columns and the colour table.
#include "myscope3d.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Level indexes

void LevelsToIndexes(const float* levels, unsigned count, uint8_t* row, unsigned columns, float base, float scale) {
  const unsigned n = count < columns ? count : columns;
  const __m128 vBase = _mm_set1_ps(base), vScale = _mm_set1_ps(scale);
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  // max(v, 0) answers its second operand for a NaN, so a NaN gives 0; the
  // conversion rounds to nearest, ties to even (the processor's default).
  auto index4 = [&](const float* p) {
    const __m128 v = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(p), vBase), vScale);
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top));
  };
  unsigned i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_packs_epi32(index4(levels + i), index4(levels + i + 4));
    const __m128i high = _mm_packs_epi32(index4(levels + i + 8), index4(levels + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(low, high));
  }
  for (; i < n; ++i) {
    const __m128 v = _mm_mul_ss(_mm_sub_ss(_mm_load_ss(levels + i), vBase), vScale);
    row[i] = static_cast<uint8_t>(_mm_cvtss_si32(_mm_min_ss(_mm_max_ss(v, zero), top)));
  }
  if (n < columns) std::memset(row + n, 0, columns - n);
}

void LevelsToIndexes16(const int16_t* levels, unsigned count, uint8_t* row, unsigned columns, int min, int max) {
  const unsigned n = count < columns ? count : columns;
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
  if (srcLen == 0) {
    std::memset(dst, 0, dstLen);
    return;
  }
  // The accumulator falls by dstLen - 1 per source column until it would
  // drop to that or below; then the run ends with a write and it rises by
  // srcLen. A run is therefore one column plus ceil((acc - down) / down).
  const unsigned down = dstLen - 1;
  unsigned acc = srcLen / 2;
  int j = static_cast<int>(dstLen) - 1;
  unsigned i = srcLen;  // columns not yet folded: src[0..i-1]
  uint8_t running = 0;
  while (i > 0 && j >= 0) {
    unsigned run;
    if (down == 0) run = i;  // one destination: nothing is ever written on the way
    else run = acc > down ? 1 + (acc - down + down - 1) / down : 1;
    const bool writes = down != 0 && run <= i;
    if (run > i) run = i;
    const uint8_t* p = src + i - run;
    uint8_t m = running;
    for (unsigned k = 0; k < run; ++k) m = p[k] > m ? p[k] : m;
    i -= run;
    if (writes) {
      dst[j--] = m;
      running = 0;
      acc = acc - (run - 1) * down - down + srcLen;
    } else {
      running = m;
      acc -= run * down;
    }
  }
  const uint8_t rest = running > src[0] ? running : src[0];
  while (j >= 0) dst[j--] = rest;
}

void InterpolateRow(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n) {
  if (n == 0) return;
  const int lastColumn = static_cast<int>(start + count - 0.1f);
  const uint8_t last = src[lastColumn < 0 ? 0 : lastColumn];
  uint16_t step = static_cast<uint16_t>(static_cast<unsigned>(count * 65536.0f / static_cast<float>(n) + 0.5f));
  if (step == 0) step = 0xFFFF;
  int pos = static_cast<int>(start);
  unsigned fraction = static_cast<unsigned>((start - static_cast<float>(pos)) * 65536.0f) & 0xFFFF;
  unsigned k = 0;
  while (k < n && pos < lastColumn) {
    const unsigned a = src[pos], b = src[pos + 1];
    dst[k++] = static_cast<uint8_t>(b >= a ? a + (((b - a) * fraction) >> 16) : a - (((a - b) * fraction) >> 16));
    fraction += step;
    pos += static_cast<int>(fraction >> 16);
    fraction &= 0xFFFF;
  }
  if (k < n) std::memset(dst + k, last, n - k);
}

void InterpolateRowPlain(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n) {
  if (n == 0) return;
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
  if (i <= g) b = g == 0 ? 0.0f : static_cast<float>(g - i) / static_cast<float>(g);
  else b = static_cast<float>(i - g) / static_cast<float>(255 - g);
  const float rest = 1.0f - b;
  const float c = 1.0f - rest * rest * rest * rest * rest;
  if (i <= g) return g - static_cast<int>(static_cast<float>(g) * c);
  return g + static_cast<int>(static_cast<float>(255 - g) * c);
}

void BuildWaterfallColorTable(const uint32_t userColors[256], uint8_t top, uint8_t bottom, uint8_t gravity,
                              bool curve, uint32_t table[256]) {
  const int t = top, b = bottom;
  const int span = t > b ? t - b : 1;
  for (int i = 0; i < 256; ++i) {
    const int d = curve ? CurveIndex(i, gravity) : i;
    if (d < b) {
      table[i] = userColors[0];
    } else if (d > t) {
      table[i] = userColors[255];
    } else {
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
  if (rows <= 0 || s == 0 || p == 0 || x1 <= x0 || x1 > p) return;
  const unsigned n = x1 - x0;
  const float fp = static_cast<float>(p);

  float visible = static_cast<float>(static_cast<float>(s) * static_cast<float>(source.visibleFraction));
  float offset = static_cast<float>((static_cast<float>(s) - visible) * source.windowPosition);
  visible = visible / zoom;
  offset = static_cast<float>(offset + static_cast<float>(horzPos) * visible / fp);
  offset = static_cast<float>(offset + static_cast<float>(x0) / fp * visible);
  float count = static_cast<float>(static_cast<float>(n) / fp * visible);
  // A window outside the line (its position past 0..1) shows what lies
  // inside the row; no run starts before it or reaches past its end.
  if (!(offset >= 0.0f)) offset = 0.0f;
  if (offset > static_cast<float>(s - 1)) offset = static_cast<float>(s - 1);
  if (!(count > 0.0f)) count = 0.0f;
  if (offset + count > static_cast<float>(s)) count = static_cast<float>(s) - offset;

  if (end > plotHeight) end = plotHeight;
  for (unsigned a = first; a < end; ++a) {
    const int64_t age = static_cast<int64_t>(vertPos) + a;
    int64_t row = (static_cast<int64_t>(source.newestRow) - age) % rows;
    if (row < 0) row += rows;
    const uint8_t* line = history->GetScanLine(static_cast<unsigned>(row));
    uint8_t* out = plot->GetScanLine(plotHeight - 1 - a);
    if (!line || !out) continue;
    out += x0;
    if (count >= static_cast<float>(n)) {
      const unsigned from = static_cast<unsigned>(offset);
      unsigned length = static_cast<unsigned>(count);
      if (from + length > s) length = s - from;
      if (length >= n) DecimateRowMax(line + from, length, out, n);
      else InterpolateRow(line, static_cast<float>(from), static_cast<float>(length), out, n);
    } else {
      InterpolateRow(line, offset, count, out, n);
    }
  }
}
