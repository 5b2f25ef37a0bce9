// The waterfall's plain line functions: level indexes from float and 16-bit
// levels, the maximum-hold decimation and the fixed-point interpolation
// checked against plain transcriptions over random rows, the resampling of
// a history, the colour table with and without the contrast curve, and the
// rendering of history lines into plot rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "myscope3d.h"

namespace {

// The walk as it is told: from the last source column to the first.
void ReferenceDecimate(const uint8_t* src, unsigned srcLen, uint8_t* dst, unsigned dstLen) {
  // The accumulator starts at half the source length, so the first group is about half the usual
  // size. With 4 columns into 2, acc runs 2, 1, 4, 3, 2: dst[1] holds the maximum of columns 3 and
  // 2, and the loop at the end writes dst[0] from columns 1 and 0.
  unsigned acc = srcLen / 2;
  int j = static_cast<int>(dstLen) - 1;
  uint8_t m = 0;
  for (int i = static_cast<int>(srcLen) - 1; i >= 0; --i) {
    if (src[i] > m) m = src[i];
    // With dstLen 1 the right side is 0, so a row of two or more columns never emits here and its
    // overall maximum is left in m for the final loop.
    if (acc > dstLen - 1) {
      acc -= dstLen - 1;
    } else {
      // The test on j drops a group that would land before the first destination column.
      if (j >= 0) dst[j--] = m;
      m = 0;
      // acc is at most dstLen - 1 here, so the unsigned subtraction may wrap. Adding srcLen, which
      // must not be smaller than dstLen, brings it back into range.
      acc = acc - (dstLen - 1) + srcLen;
    }
  }
  while (j >= 0) dst[j--] = std::max(m, src[0]);
}

// Expects n to be at least count, because the walk advances by at most one source column per
// output column.
void ReferenceInterpolate(const uint8_t* src, float start, float count, uint8_t* dst, unsigned n) {
  // Taking off 0.1 keeps a window that ends on a whole number inside its own columns: start 0 and
  // count 3 give 2, not 3.
  const int lastColumn = static_cast<int>(start + count - 0.1f);
  const uint8_t last = src[lastColumn];
  // The step is a 16.16 fraction of a source column, rounded to nearest: 3 columns over 6 give
  // 32768, one half. When count equals n it is 65536, which the 16-bit cast turns into 0, hence
  // the replacement by 0xFFFF below.
  uint16_t step = static_cast<uint16_t>(static_cast<unsigned>(count * 65536.0f / static_cast<float>(n) + 0.5f));
  if (step == 0) step = 0xFFFF;
  int pos = static_cast<int>(start);
  uint32_t fraction = static_cast<uint32_t>((start - static_cast<float>(pos)) * 65536.0f);
  for (unsigned k = 0; k < n; ++k) {
    // Stopping here also keeps the read of src[pos + 1] at or before lastColumn.
    if (pos >= lastColumn) {
      for (; k < n; ++k) dst[k] = last;
      return;
    }
    const int a = src[pos], b = src[pos + 1];
    // fraction is unsigned, so the product is too. Each branch therefore multiplies a difference
    // that is not negative, and a falling pair truncates the amount taken off rather than the
    // result.
    dst[k] = static_cast<uint8_t>(b >= a ? a + (((b - a) * fraction) >> 16) : a - (((a - b) * fraction) >> 16));
    fraction += step;
    // Both fraction and step are at most 0xFFFF, so one carry per output column is enough.
    if (fraction > 0xFFFF) {
      fraction -= 0x10000;
      ++pos;
    }
  }
}

// About one column in four draws a new value. Until the first draw the row holds 0.
std::vector<uint8_t> RandomRow(std::mt19937& rng, unsigned n) {
  std::vector<uint8_t> row(n);
  // Runs of one value between random ones, as spectra have.
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 3);
  uint8_t v = 0;
  for (auto& b : row) {
    if (coin(rng) == 0) v = static_cast<uint8_t>(byte(rng));
    b = v;
  }
  return row;
}

uint8_t ReferenceIndex(float level, float base, float scale) {
  float v = (level - base) * scale;
  // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
  // Both clamps must come before the cast, since converting an out-of-range float to uint8_t is
  // undefined.
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 255.0f) v = 255.0f;
  // nearbyint follows the current rounding mode, by default ties to even, so 2.5 gives 2 and 1.5
  // gives 2.
  return static_cast<uint8_t>(std::nearbyint(v));
}

// The caller owns the bitmap. With up to 16 columns and 16 rows each byte is unique and tells its
// row (value / 16) and column (value % 16).
TmyBitmap8* FilledHistory(int columns, int rows) {
  TmyBitmap8* history = new TmyBitmap8(columns, rows, nullptr);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) history->GetScanLine(static_cast<unsigned>(y))[x] = static_cast<uint8_t>(y * 16 + x);
  return history;
}

}  // namespace

TEST(WaterfallLevels, FloatLevelsClampInFloatAndRoundToNearestEven) {
  // Range 0..255 dB: one index per dB, so the ties are exact.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float level;
    uint8_t index;
  } cases[] = {{0.0f, 0},   {0.5f, 0},     {1.5f, 2},   {2.5f, 2},  {3.49f, 3}, {254.6f, 255}, {255.0f, 255},
               {300.0f, 255}, {-3.0f, 0}, {nan, 0},     {inf, 255}, {-inf, 0},  {127.5f, 128}, {126.5f, 126}};
  std::vector<float> levels;
  for (const auto& c : cases) levels.push_back(c.level);
  // Twice over, so the cases meet both the 16-column blocks and the tail.
  levels.insert(levels.end(), levels.begin(), levels.end());
  // Five columns more than there are levels, prefilled with 0xEE, so the zeros expected there must
  // have been written by the call.
  std::vector<uint8_t> row(levels.size() + 5, 0xEE);
  LevelsToIndexes(levels.data(), static_cast<unsigned>(levels.size()), row.data(), static_cast<unsigned>(row.size()),
                  0.0f, 1.0f);
  const size_t n = sizeof cases / sizeof cases[0];
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(row[i], cases[i % n].index) << "level " << levels[i];
  for (size_t i = levels.size(); i < row.size(); ++i) EXPECT_EQ(row[i], 0) << "past the count: index 0";

  // The owners' range: a level at the top gives 255 and random levels agree
  // with the plain clamp-and-round.
  const float base = -140.0f, scale = static_cast<float>(255.0 / 140.0);
  std::mt19937 rng(7);
  // The range reaches 20 beyond both ends of -140..0, so both clamps are exercised.
  std::uniform_real_distribution<float> dist(-160.0f, 20.0f);
  std::vector<float> random(1000);
  for (auto& v : random) v = dist(rng);
  // An exact top level: 140 * 255 / 140 must come out as 255 in spite of the scale being rounded
  // to float.
  random[0] = 0.0f;
  std::vector<uint8_t> out(1000);
  LevelsToIndexes(random.data(), 1000, out.data(), 1000, base, scale);
  EXPECT_EQ(out[0], 255);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[i], ReferenceIndex(random[i], base, scale)) << i;

  // More levels than columns: only the columns are written.
  std::vector<uint8_t> narrow(8, 0xEE);
  // A guard byte just behind the 8 columns passed as the destination length.
  narrow.push_back(0x77);
  LevelsToIndexes(random.data(), 1000, narrow.data(), 8, base, scale);
  EXPECT_EQ(narrow[8], 0x77);
}

TEST(WaterfallLevels, AnEmptyLevelRangeGivesTheEndsWithoutDividingByZero) {
  const float levels[3] = {-50.0f, -49.0f, -51.0f};
  uint8_t row[3];
  // The scale is infinity here. A level equal to the base gives 0 * infinity, which is NaN and
  // must become 0; one above gives infinity and 255; one below gives minus infinity and 0.
  LevelsToIndexes(levels, 3, row, 3, -50.0f, static_cast<float>(255.0 / 0.0));
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[1], 255);
  EXPECT_EQ(row[2], 0);

  const int16_t shorts[6] = {-50, -49, -51, 10, -140, -70};
  uint8_t indexes[8];
  // The 16-bit version takes the bottom and top of the range instead of a scale, and must treat
  // equal ends as the float version does.
  LevelsToIndexes16(shorts, 3, indexes, 3, -50, -50);
  EXPECT_EQ(indexes[0], 0);
  EXPECT_EQ(indexes[1], 255);
  EXPECT_EQ(indexes[2], 0);
  LevelsToIndexes16(shorts, 6, indexes, 8, -140, 0);
  // Integer division truncates where the float version rounds: 90 * 255 / 140 is 163.9 and gives
  // 163. Level 10 lies above the top and clamps to 255, and the two columns past the sixth level
  // are 0.
  const uint8_t expected[8] = {(90 * 255) / 140, (91 * 255) / 140, (89 * 255) / 140, 255, 0, (70 * 255) / 140, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(indexes[i], expected[i]) << i;
}

TEST(WaterfallRows, DecimationAgreesWithTheAccumulatorWalkOverRandomRows) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<unsigned> length(1, 5000);
  for (int round = 0; round < 300; ++round) {
    const unsigned srcLen = length(rng);
    // The destination is never longer than the source, as the accumulator walk requires; equal
    // lengths and a single column can both come up.
    const unsigned dstLen = std::uniform_int_distribution<unsigned>(1, srcLen)(rng);
    const std::vector<uint8_t> src = RandomRow(rng, srcLen);
    std::vector<uint8_t> got(dstLen + 1, 0xAB), want(dstLen, 0);
    DecimateRowMax(src.data(), srcLen, got.data(), dstLen);
    ReferenceDecimate(src.data(), srcLen, want.data(), dstLen);
    ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), want) << srcLen << " -> " << dstLen;
    ASSERT_EQ(got.back(), 0xAB) << "nothing past the destination";
  }
  // A narrow strong signal survives any reduction.
  std::vector<uint8_t> quiet(4096, 3);
  // One column among 4096 is set, so exactly one peak in the output means it was neither lost nor
  // spread into a neighbouring group.
  quiet[2049] = 250;
  std::vector<uint8_t> out(100);
  DecimateRowMax(quiet.data(), 4096, out.data(), 100);
  int peaks = 0;
  for (uint8_t v : out) peaks += v == 250;
  EXPECT_EQ(peaks, 1);
}

TEST(WaterfallRows, InterpolationAgreesWithTheFixedPointWalkOverRandomRows) {
  std::mt19937 rng(13);
  for (int round = 0; round < 300; ++round) {
    const unsigned srcLen = std::uniform_int_distribution<unsigned>(2, 3000)(rng);
    const std::vector<uint8_t> src = RandomRow(rng, srcLen);
    // Stopping 1.5 short of the end leaves room for the smallest count of 0.5 and keeps the window
    // within the row.
    const float start = std::uniform_real_distribution<float>(0.0f, static_cast<float>(srcLen) - 1.5f)(rng);
    const float count = std::uniform_real_distribution<float>(0.5f, static_cast<float>(srcLen) - start)(rng);
    // n starts at the whole part of count plus one, so the row is never shrunk and the step fits
    // 16 bits, apart from the rounding case that becomes 0xFFFF.
    const unsigned n = std::uniform_int_distribution<unsigned>(static_cast<unsigned>(count) + 1, 4000)(rng);
    std::vector<uint8_t> got(n + 1, 0xAB), want(n, 0);
    InterpolateRow(src.data(), start, count, got.data(), n);
    ReferenceInterpolate(src.data(), start, count, want.data(), n);
    ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), want) << start << " + " << count << " -> " << n;
    ASSERT_EQ(got.back(), 0xAB);
  }
}

TEST(WaterfallRows, PlainInterpolationWalksHalfStepsWithoutAnEndFill) {
  const uint8_t rising[4] = {0, 100, 200, 40};
  uint8_t plain[6], fixed[6];
  InterpolateRowPlain(rising, 0.0f, 3.0f, plain, 6);
  InterpolateRow(rising, 0.0f, 3.0f, fixed, 6);
  // At position 2.5 the plain version blends 200 with 40 and gives 120, so it reads column 3,
  // beyond the window of 3 columns. The fixed-point version stops at column 2 and repeats 200.
  const uint8_t plainWant[6] = {0, 50, 100, 150, 200, 120};
  const uint8_t fixedWant[6] = {0, 50, 100, 150, 200, 200};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(plain[i], plainWant[i]) << i;
    EXPECT_EQ(fixed[i], fixedWant[i]) << i << ": the last column in reach fills the end";
  }
  const uint8_t falling[3] = {201, 100, 0};
  InterpolateRowPlain(falling, 0.0f, 1.0f, plain, 2);
  // The amount taken off is what gets truncated: 50.5 becomes 50 and 201 - 50 is 151. Truncating
  // the result 150.5 would give 150.
  EXPECT_EQ(plain[1], 151) << "201 - 50.5, truncated toward zero";
}

TEST(WaterfallRows, ResamplingKeepsLinesAtANewWidthOnlyForTheSameHeight) {
  std::unique_ptr<TmyBitmap8> history(FilledHistory(16, 4));
  // The other values go up to 3 * 16 + 15 = 63, so 255 marks this one column.
  history->GetScanLine(2)[5] = 255;
  TmyBitmap8 narrow(5, 4, nullptr), wide(40, 4, nullptr), same(16, 4, nullptr), taller(16, 5, nullptr);
  // A different height is refused with 0 and the target keeps its contents.
  EXPECT_EQ(ResampleRows(history.get(), &taller), 0);
  EXPECT_EQ(taller.GetScanLine(0)[3], 0) << "nothing copied";
  ASSERT_EQ(ResampleRows(history.get(), &same), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(same.GetScanLine(y)[x], history->GetScanLine(y)[x]);
  ASSERT_EQ(ResampleRows(history.get(), &narrow), 1);
  int hot = 0;
  for (int x = 0; x < 5; ++x) hot += narrow.GetScanLine(2)[x] == 255;
  EXPECT_EQ(hot, 1) << "maximum hold";
  ASSERT_EQ(ResampleRows(history.get(), &wide), 1);
  EXPECT_EQ(wide.GetScanLine(3)[0], history->GetScanLine(3)[0]);
  // Widening must reach both ends exactly: the last of 40 columns shows source column 15, value
  // 63.
  EXPECT_EQ(wide.GetScanLine(3)[39], history->GetScanLine(3)[15]);
}

TEST(WaterfallColours, TableFollowsTheHandlesAndTheCurve) {
  uint32_t user[256], table[256];
  // Each index gets a different colour, so a table entry shows which index it came from.
  for (int i = 0; i < 256; ++i) user[i] = static_cast<uint32_t>(i * 0x010203);
  BuildWaterfallColorTable(user, 255, 0, 127, false, table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], user[i]) << "default mapping: the user colours";

  // The handles are passed top first, then bottom. Indexes up to 50 take the first colour, those
  // from 200 the last, and the span between is stretched: 125 gives 75 * 255 / 150, truncated to
  // 127.
  BuildWaterfallColorTable(user, 200, 50, 127, false, table);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(table[i], user[0]);
  for (int i = 201; i < 256; ++i) EXPECT_EQ(table[i], user[255]);
  EXPECT_EQ(table[50], user[0]);
  EXPECT_EQ(table[200], user[255]);
  EXPECT_EQ(table[125], user[(125 - 50) * 255 / 150]);

  // Gravity 0 and 255 are included because one side of the curve then has no width to divide by.
  for (int g : {0, 1, 64, 127, 200, 254, 255}) {
    EXPECT_EQ(CurveIndex(g, g), g);
    EXPECT_EQ(CurveIndex(0, g), 0) << g;
    EXPECT_EQ(CurveIndex(255, g), 255) << g;
    int previous = -1;
    for (int i = 0; i < 256; ++i) {
      const int d = CurveIndex(i, g);
      EXPECT_GE(d, previous) << "the curve keeps the order";
      previous = d;
    }
  }
  // Index 137 is 10 above the gravity level, so a result more than 10 above it shows the curve is
  // steeper there than a straight line.
  EXPECT_GT(CurveIndex(137, 127) - 127, 10) << "indexes move quickly away from the gravity level";
  BuildWaterfallColorTable(user, 255, 0, 127, true, table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], user[CurveIndex(i, 127)]);
}

TEST(WaterfallRender, RowsShowLinesByAgeNewestAtTheBottom) {
  // 16 columns x 8 rows; row y column x holds y * 16 + x; newest line row 5.
  std::unique_ptr<TmyBitmap8> history(FilledHistory(16, 8));
  TmyBitmap8 plot(16, 4, nullptr);
  TmyWaterfallSource source = {history.get(), 5, 1.0, 0.5};
  // Asking for 100 rows of a plot that has 4 must fill those 4 and stop.
  RenderWaterfallRows(source, &plot, 0, 100, 0, 16, 0, 0, 1.0f);
  for (int a = 0; a < 4; ++a) {
    // Adding 8 before the remainder keeps the row from going negative. Age 0 is row 5 and its last
    // column holds 5 * 16 + 15 = 95.
    const int line = (5 - a + 8) % 8;
    EXPECT_EQ(plot.GetScanLine(3 - a)[15], line * 16 + 15) << "plot row " << a << " from the bottom";
  }
  RenderWaterfallRows(source, &plot, 0, 4, 0, 16, 7, 0, 1.0f);
  EXPECT_EQ(plot.GetScanLine(3)[15], ((5 - 7 + 8) % 8) * 16 + 15) << "scrolled back 7 lines";
  // A negative age steps forward from the newest row: 5 + 3 = 8 wraps to row 0.
  RenderWaterfallRows(source, &plot, 0, 4, 0, 16, -3, 0, 1.0f);
  EXPECT_EQ(plot.GetScanLine(3)[15], 0 * 16 + 15) << "ages wrap around the ring both ways";

  // Zoom 2: the left half of the line over the whole plot, then scrolled.
  RenderWaterfallRows(source, &plot, 0, 1, 0, 16, 0, 0, 2.0f);
  EXPECT_EQ(plot.GetScanLine(3)[0], 5 * 16 + 0);
  // At zoom 2 each plot column is half a source column, so plot column 2 falls exactly on source
  // column 1.
  EXPECT_EQ(plot.GetScanLine(3)[2], 5 * 16 + 1);
  // The scroll counts zoomed plot columns: 16 at zoom 2 starts at source column 8. Plot column 15
  // would be at 15.5, so it shows the last source column, 15.
  RenderWaterfallRows(source, &plot, 0, 1, 0, 16, 0, 16, 2.0f);
  EXPECT_EQ(plot.GetScanLine(3)[0], 5 * 16 + 8);
  EXPECT_EQ(plot.GetScanLine(3)[15], 5 * 16 + 15);
}

TEST(WaterfallRender, AWindowOutsideTheLineNeverReadsPastARow) {
  std::unique_ptr<TmyBitmap8> history(FilledHistory(16, 8));
  TmyBitmap8 plot(40, 2, nullptr);
  // The windows lie far to either side of the line, both narrower and wider than it.
  for (double position : {-3.0, 4.0}) {
    for (double fraction : {0.25, 3.0}) {
      TmyWaterfallSource source = {history.get(), 1, fraction, position};
      RenderWaterfallRows(source, &plot, 0, 2, 0, 40, 0, 0, 1.0f);
      for (int x = 0; x < 40; ++x) {
        const int v = plot.GetScanLine(1)[x];
        // Row 0 holds 0 to 15 and row 2 starts at 32, so a column taken from a neighbouring row
        // falls outside these bounds.
        EXPECT_GE(v, 16) << "row 1 of the history";
        EXPECT_LT(v, 32);
      }
    }
  }
}
