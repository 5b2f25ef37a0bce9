// The waterfall's line history and colour mapping: spectrum lines stored as
// level indexes (0..255) in an 8-bit history ring, resampled onto the plot
// columns (maximum hold when narrowing, 16.16 interpolation when widening)
// and coloured through a 256-entry table built from the palette, the three
// handle levels and the contrast curve.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mybitmap.h"

// Level indexes of one history row of `columns` bytes from `count` levels:
// (level - base) x scale clamped to 0..255 in float (a NaN and negatives give
// 0; an infinite scale from an empty level range is clamped as well), then
// rounded to the nearest index, ties to even. Columns past the levels get 0.
void LevelsToIndexes(const float* levels, unsigned count, uint8_t* row, unsigned columns, float base, float scale);
// The same from 16-bit levels: above max 255, below min 0, else
// (level - min) x 255 / (max - min) truncated; 0 for an empty range.
void LevelsToIndexes16(const int16_t* levels, unsigned count, uint8_t* row, unsigned columns, int min, int max);

// Keeps the largest index of the source columns falling on each destination
// column, walking an integer error accumulator from the last column.
void DecimateRowMax(const uint8_t* src, unsigned srcLen, uint8_t* dst, unsigned dstLen);
// Stretches count source columns from column start onto n destination
// columns (16.16 fixed point); columns at or past the last source column in
// reach take its value.
void InterpolateRow(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n);
// The plain form of the same interpolation: signed arithmetic, no end fill,
// a zero step kept; its caller keeps every column it reads inside the row.
void InterpolateRowPlain(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n);
// Row y of from into row y of to, at to's width; 0 (nothing copied) when the
// heights differ.
int ResampleRows(TmyBitmapBase* from, TmyBitmapBase* to);

// The effective colour table (DIB order) from the user colours and the
// levels of the handles "Top", "Bottom" and "Gravity", with or without the
// S-shaped contrast curve around the gravity level.
void BuildWaterfallColorTable(const uint32_t userColors[256], uint8_t top, uint8_t bottom, uint8_t gravity,
                              bool curve, uint32_t table[256]);
// The index the contrast curve maps level index i to (i without the curve).
int CurveIndex(int i, int gravity);

// What the rendering of history lines into the plot reads: the history (or
// its frozen copy) with the row of its newest line, and where the view's
// frequency window lies inside a line.
struct TmyWaterfallSource {
  TmyBitmapBase* history;
  unsigned newestRow;
  double visibleFraction;  // (high - low frequency) / the span of a line
  double windowPosition;   // 0: the window at the line's left end, 1: its right end
};
// Fills the plot rows first..end-1 (counted upward from its bottom row),
// columns x0..x1-1, with the lines of age vertPos + row, scrolled to horzPos
// zoomed pixels. No run reads outside a history row.
void RenderWaterfallRows(const TmyWaterfallSource& source, TmyBitmapBase* plot, unsigned first, unsigned end,
                         unsigned x0, unsigned x1, int vertPos, unsigned horzPos, float zoom);
