// The spectrum scope drawn into its layers under a paint root: mapping and
// trace arithmetic, traces, grid lines and labels, marker bands, frequency
// labels, the readout line, the overlay and its fade, the disabled look and
// the inverted selection band, read back from the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../../framework/tests/paintroot.h"
#include "mydrawing.h"
#include "myformat.h"
#include "myinput.h"
#include "scopetesting.h"

namespace {

// A scope of the given plot width and height under a root, laid out by its
// own grid: the bitmap is sized so that the plot comes out as asked.
struct ScopeOnRoot {
  // The scope is made once to learn its margins, which depend on the text size, then resized to
  // the wanted plot plus those margins. The level axis flag is set before measuring because the
  // axis takes room at the left. The final GetTraceBitmap lays out and paints, so tests can read
  // positions at once.
  ScopeOnRoot(int plotW, int plotH, bool levelAxis = true) : root(plotW + 200, plotH + 200) {
    scope = new TTestScope(&root, 0, 0, plotW + 100, plotH + 100, 2);
    scope->showLevelAxis = levelAxis;
    UseTestColours(scope);
    const int w = plotW + (scope->GetBoundsWidth() - scope->GetPlotWidth());
    const int h = plotH + (scope->GetBoundsHeight() - scope->GetPlotHeight());
    scope->Resize(w, h);
    scope->GetTraceBitmap();
  }
  TmyPaintRoot root;
  TTestScope* scope;  // the root deletes it
};

// The count of pixels of one colour in a column range of one row.
int CountInRow(TmyScope* s, int y, int x0, int x1, COLORREF c) {
  int n = 0;
  for (int x = x0; x <= x1; ++x) n += LayerPixel(s, x, y) == c;
  return n;
}

}  // namespace

TEST(Scope, StartsWithTheDocumentedViewAndRecords) {
  TmyPaintRoot root(300, 200);
  TmyScope scope(&root, 0, 0, 300, 200, 3);
  EXPECT_EQ(scope.GetTypeId(), 28);
  EXPECT_EQ(scope.GetFrequencyLow(), -18000);
  EXPECT_EQ(scope.GetFrequencyHigh(), 18000);
  EXPECT_EQ(scope.GetLevelMin(), -100);
  EXPECT_EQ(scope.GetLevelMax(), 0);
  EXPECT_EQ(scope.GetCursorFrequency(), 0);
  // One below the low end of the view, so the start lies outside it.
  EXPECT_EQ(scope.GetSelectionStart(), -18001);
  // One past the last marker index, 31, so no marker is the active one.
  EXPECT_EQ(scope.GetActiveMarker(), 32);
  EXPECT_EQ(scope.GetGridColor(), 0x8800u);
  EXPECT_EQ(scope.GetMarkerColor(), 0xFFu);
  EXPECT_EQ(scope.GetReadoutColor(), static_cast<COLORREF>(scope.GetTextColor()));
  EXPECT_EQ(scope.GetSolidGrid(), 0);
  EXPECT_EQ(scope.GetTraceCount(), 3u);
  EXPECT_EQ(scope.GetTraceColor(2), 0xFFFFu);
  EXPECT_EQ(scope.GetTraceColor(3), 0u);
  EXPECT_GT(scope.GetPlotWidth(), 2) << "the constructor lays the plot out";
  ASSERT_NE(scope.GetMarker(31), nullptr);
  EXPECT_EQ(scope.GetMarker(32), nullptr);
  EXPECT_EQ(scope.GetMarker(0)->used, 0);
  ASSERT_NE(scope.GetFrequencyLabel(15), nullptr);
  EXPECT_EQ(scope.GetFrequencyLabel(16), nullptr);
  EXPECT_EQ(scope.GetFrequencyLabel(0)->colour, 0xFFu);
  // Returns the new count, so the new trace has index 3; index 4 is past the end and is refused.
  EXPECT_EQ(scope.AddTrace(), 4);
  EXPECT_EQ(scope.RemoveTrace(4), 0);
  EXPECT_EQ(scope.RemoveTrace(3), 1);
  EXPECT_EQ(scope.GetTraceCount(), 3u);
}

TEST(Scope, MapsFrequenciesLevelsAndColumnsWithItsIntegerRules) {
  TmyPaintRoot root(300, 200);
  TTestScope scope(&root, 0, 0, 300, 200, 1);
  // 36000 Hz over 100 column steps is 360 Hz per column, and 100 dB over 100 row steps is 1 dB per
  // row. Frequency 0 gives 30 + 50 = 80.
  scope.SetPlotRect(30, 10, 101, 101);  // levels -100..0 over 101 rows
  EXPECT_EQ(scope.FrequencyToX(-18000), 30);
  EXPECT_EQ(scope.FrequencyToX(0), 80);
  EXPECT_EQ(scope.FrequencyToX(18000), 130) << "the high end is the plot's last column";
  // -17821 is 179 Hz above the low end, just under half of 360, and -17820 is 180, exactly half.
  EXPECT_EQ(scope.FrequencyToX(-17821), 30) << "half a column rounds down";
  EXPECT_EQ(scope.FrequencyToX(-17820), 31) << "and half a column up";
  EXPECT_EQ(scope.LevelToY(0), 11) << "levelMax one row below the top";
  EXPECT_EQ(scope.LevelToY(-100), 111) << "levelMin on the bottom row";
  EXPECT_EQ(scope.LevelToY(0.0f), 11);
  EXPECT_EQ(scope.LevelToY(-100.0f), 111);
  // The float form truncates the rows above levelMin; the integer form
  // truncates the row as a whole.
  scope.SetPlotRect(30, 10, 101, 100);
  EXPECT_EQ(scope.LevelToY(-50.0f), 110 - 49);  // t = 49.5 -> 49
  EXPECT_EQ(scope.LevelToY(-50), 60);           // 110 - 49.5 = 60.5 -> 60
  // 100 column steps over 1000: column 80 is 50 steps in, 50 * 1000 / 100 = 500.
  EXPECT_EQ(scope.XToSampleIndex(30, 1000), 0);
  EXPECT_EQ(scope.XToSampleIndex(130, 1000), 1000);
  EXPECT_EQ(scope.XToSampleIndex(80, 1000), 500);
  // 29 - 30 is -1, which wraps to a large unsigned number, so a column left of the plot must be
  // caught before the result is used as an index.
  EXPECT_GT(scope.XToSampleIndex(29, 1000), 1000) << "left of the plot counts as a huge unsigned column";
  scope.SetPlotRect(30, 10, 1, 100);
  // One column has no steps to divide by, so the result is 0.
  EXPECT_EQ(scope.XToSampleIndex(80, 1000), 0);
}

TEST(Scope, GetStepPicksOneTwoFiveStepsAndNeverZero) {
  // The expected step is the span over the divisions, pixels / minPixels, rounded up. With nice
  // steps it goes to 1, 2, 5 or 10 times a power of ten: 400 / 80 = 5 divisions, 36000 / 5 = 7200,
  // so 10000. Plain steps keep one leading digit: 2345 gives 3000.
  struct Case {
    uint32_t pixels;
    int64_t span;
    uint32_t minPixels;
    int32_t nice;
    int64_t step;
  } cases[] = {
      {1, 999, 1, 1, 1000},     {1, 1500, 1, 1, 2000},   {1, 2500, 1, 1, 5000},  {1, 6000, 1, 1, 10000},
      {400, 36000, 80, 1, 10000},                         // -18000..18000 with 40-pixel labels
      {200, 140, 21, 1, 20},                              // levels -140..0 with 13-pixel texts
      {10, 100, 20, 1, 100},                              // fewer pixels than one division: 1
      {1, 1500, 1, 0, 2000},    {1, 1234, 1, 0, 2000},   {1, 2345, 1, 0, 3000},
      {100, 5, 1, 0, 1},                                  // span below the divisions: 1, not 0
      {100, 0, 1, 1, 1},        {100, 7, 0, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TmyScope::GetStep(c.pixels, c.span, c.minPixels, c.nice), c.step)
        << c.pixels << " px, span " << c.span << ", min " << c.minPixels << ", nice " << c.nice;
}

TEST(Scope, SixteenBitTracesTakeOnePointPerValueOrOneSegmentPerColumn) {
  TmyPaintRoot root(300, 200);
  TTestScope scope(&root, 0, 0, 300, 200, 1);
  scope.SetPlotRect(30, 10, 101, 101);
  const int16_t three[] = {0, -50, -100};
  ASSERT_EQ(scope.SetTraceData(0, three, 3), 1);
  TmyScopeTrace* t = scope.GetTrace(0);
  ASSERT_EQ(t->pointCount, 5u);
  // Three values make 2 * 3 - 1 = 5 points: the first once, the later ones twice. The values are
  // 50 columns apart, and the rows go down by 1 per dB from row 11.
  const POINT expected[] = {{30, 11}, {80, 61}, {80, 61}, {130, 111}, {130, 111}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t->points[i].x, expected[i].x) << i;
    EXPECT_EQ(t->points[i].y, expected[i].y) << i;
  }
  scope.SetLevelOffset(50.0f);
  const int16_t lowered[] = {-50, -100, -150};
  scope.SetTraceData(0, lowered, 3);
  EXPECT_EQ(t->points[0].y, 11) << "the offset is added before mapping";
  scope.SetLevelOffset(0.0f);

  // At 100 columns, 400 values are exactly four per column, which is enough for the trace to
  // change to one vertical segment, two points, per column; 399 keep 2 * 399 - 1 = 797 points.
  scope.SetPlotRect(30, 10, 100, 101);
  std::vector<int16_t> many(400, -50);
  ASSERT_EQ(scope.SetTraceData(0, many.data(), 400), 1);
  EXPECT_EQ(t->pointCount, 200u) << "400 values on 100 columns: one segment per column";
  for (int j = 0; j < 100; ++j) {
    ASSERT_EQ(t->points[2 * j].x, 30 + j);
    ASSERT_EQ(t->points[2 * j + 1].y, t->points[2 * j].y + 1) << "a flat column still gets two pixels";
  }
  many[200] = 0;  // the greatest value of its column
  scope.SetTraceData(0, many.data(), 400);
  // The column that holds value 200 follows from the mapping: column 50 starts at 50 * 399 / 99 =
  // 201, so value 200 belongs to column 49.
  const int column = static_cast<int>(scope.XToSampleIndex(30 + 50, 399)) >= 200 ? 49 : 50;
  // Of a column's two points the second holds its greatest value and the first its least.
  EXPECT_EQ(t->points[2 * column + 1].y, scope.LevelToY(0));
  EXPECT_EQ(t->points[2 * column].y, scope.LevelToY(-50));
  ASSERT_EQ(scope.SetTraceData(0, many.data(), 399), 1);
  EXPECT_EQ(t->pointCount, 797u) << "399 values keep one point per value";

  EXPECT_EQ(scope.SetTraceData(0, three, 1), 0) << "one value is refused";
  EXPECT_EQ(t->pointCount, 797u) << "and leaves the trace as it was";
  EXPECT_EQ(scope.SetTraceData(1, three, 3), 0) << "no such trace";
  // Passing zero values is the way to empty a trace and succeeds, unlike one value, which is
  // refused.
  EXPECT_EQ(scope.SetTraceData(0, three, 0), 1);
  EXPECT_EQ(t->pointCount, 0u);
}

TEST(Scope, EmptyRangesBuildNothingInsteadOfDividingByZero) {
  TmyPaintRoot root(300, 200);
  TTestScope scope(&root, 0, 0, 300, 200, 1);
  const int16_t values[] = {-10, -20, -30, -40};
  const float bars[] = {0.1f, 0.2f, 0.3f, 0.4f};
  // Both ends are equal, so there is no span to spread columns over. The call still succeeds and
  // leaves the trace empty.
  scope.SetFrequencyRange(7000, 7000);
  EXPECT_EQ(scope.SetTraceData(0, values, 4), 1);
  EXPECT_EQ(scope.GetTrace(0)->pointCount, 0u);
  EXPECT_EQ(scope.SetTraceData(0, bars, 4), 1);
  EXPECT_EQ(scope.GetTrace(0)->pointCount, 0u);
  scope.GetTraceBitmap();  // paints nothing for an empty span

  scope.SetFrequencyRange(0, 1000);
  scope.SetPlotRect(0, 0, 100, 101);
  scope.SetLevelRange(-50, -50);  // taken as 1 dB
  EXPECT_EQ(scope.SetTraceData(0, values, 4), 1);
  EXPECT_EQ(scope.GetTrace(0)->pointCount, 7u);
  // The 1 dB fills the 100 row steps of the plot: -50 on row 101 and -49 on row 1.
  EXPECT_EQ(scope.LevelToY(-50), 101);
  EXPECT_EQ(scope.LevelToY(-49), 1);
  scope.PaintGrid();  // one level line, no endless loop
  EXPECT_TRUE(scope.GetTraceBitmap());
  // Plain steps over a span narrower than the divisions: a step of 1.
  scope.SetNiceSteps(0);
  scope.SetLevelRange(-100, 0);
  scope.SetFrequencyRange(0, 5);
  scope.PaintGrid();
  scope.SetNiceSteps(1);
  EXPECT_EQ(scope.GetPlotLeft() + scope.GetPlotWidth(), scope.GetGridBitmap()->GetWidth());
}

TEST(Scope, FloatBarsRiseFromTheBottomByTheirFraction) {
  TmyPaintRoot root(300, 200);
  TTestScope scope(&root, 0, 0, 300, 200, 1);
  scope.SetPlotRect(10, 5, 11, 100);
  const float few[] = {0.0f, 0.5f, 1.0f};
  ASSERT_EQ(scope.SetTraceData(0, few, 3), 1);
  TmyScopeTrace* t = scope.GetTrace(0);
  ASSERT_EQ(t->pointCount, 6u);
  // A bar is a top and a bottom point, with the bottom at 5 + 100 = 105. The top is 104 - 100 *
  // value: 0.5 gives 54, and 0 still leaves a short bar from 104 to 105.
  const POINT expected[] = {{10, 104}, {10, 105}, {15, 54}, {15, 105}, {20, 4}, {20, 105}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t->points[i].x, expected[i].x) << i;
    EXPECT_EQ(t->points[i].y, expected[i].y) << i;
  }
  std::vector<float> many(100, 0.25f);
  many[99] = -1.0f;
  ASSERT_EQ(scope.SetTraceData(0, many.data(), 100), 1);
  ASSERT_EQ(t->pointCount, 22u) << "more values than columns: one bar per column";
  EXPECT_EQ(t->points[0].y, 104) << "column 0 takes no value";
  EXPECT_EQ(t->points[2].y, 104 - 25);
  EXPECT_EQ(t->points[21].y, 105);
  EXPECT_EQ(scope.SetTraceData(0, few, 1), 0);
  EXPECT_EQ(scope.SetTraceData(0, few, 0), 1);
  EXPECT_EQ(t->pointCount, 0u);
  // Filled first so that ClearTraces has something to clear.
  scope.SetTraceData(0, few, 3);
  scope.ClearTraces();
  EXPECT_EQ(t->pointCount, 0u);
}

TEST(Scope, BarsAndFloatLevelsFarOutsideThePlotAreHeldAtRowsThatDoNotOverflow) {
  TmyPaintRoot root(300, 200);
  TTestScope scope(&root, 0, 0, 300, 200, 1);
  scope.SetPlotRect(10, 5, 11, 100);
  // Values that no int can hold, and a NaN. Converting those straight to an integer is undefined
  // in C++, so they must be limited before the conversion.
  const float wild[] = {1e30f, -1e30f, std::nanf(""), HUGE_VALF};
  // Both forms: one bar per value, and one per column; nothing wraps.
  for (uint32_t n : {4u, 44u}) {
    // On 11 columns, 4 values take the form with one bar per value and 44 the form with one bar
    // per column.
    std::vector<float> values(n);
    for (uint32_t i = 0; i < n; ++i) values[i] = wild[i % 4];
    ASSERT_EQ(scope.SetTraceData(0, values.data(), n), 1);
    TmyScopeTrace* t = scope.GetTrace(0);
    for (uint32_t i = 0; i < t->pointCount; ++i) {
      EXPECT_GT(t->points[i].y, INT32_MIN / 2) << n << " " << i;
      EXPECT_LT(t->points[i].y, INT32_MAX / 2) << n << " " << i;
    }
  }
  ASSERT_EQ(scope.SetTraceData(0, wild, 4), 1);
  // Even indexes are bar tops, so p[0], p[2], p[4] and p[6] belong to the four values in order.
  const POINT* p = scope.GetTrace(0)->points;
  EXPECT_LT(p[0].y, 5) << "a huge bar rises above the plot";
  EXPECT_GT(p[2].y, 105) << "a huge negative one hangs below it";
  EXPECT_EQ(p[4].y, 104) << "not a number: no bar";
  EXPECT_LT(p[6].y, 5);
  EXPECT_LT(scope.LevelToY(1e30f), 5) << "above the plot";
  EXPECT_GT(scope.LevelToY(-1e30f), 105) << "below the plot";
  EXPECT_GT(scope.LevelToY(-1e30f), 0) << "without wrapping";
}

TEST(Scope, TracesAreDrawnInTheirColoursWithTraceZeroOnTop) {
  ScopeOnRoot s(101, 101);
  TTestScope* scope = s.scope;
  // On 101 columns the rising trace climbs 1 dB per column and meets the flat one at column 50.
  const int16_t rising[] = {-100, -50, 0};
  const int16_t flat[] = {-50, -50, -50};
  scope->SetTraceData(1, flat, 3);
  scope->SetTraceData(0, rising, 3);
  const int left = scope->GetPlotLeft();
  const int mid = scope->LevelToY(-50);
  EXPECT_EQ(LayerPixel(scope, left + 50, mid), kTrace0) << "the crossing shows trace 0";
  EXPECT_EQ(LayerPixel(scope, left + 10, mid), kTrace1);
  EXPECT_EQ(LayerPixel(scope, left + 90, mid), kTrace1);
  EXPECT_EQ(LayerPixel(scope, left, scope->LevelToY(-100)), kTrace0);
  // -25 is halfway between the second and the third value, so it lies on the joining line, not on
  // a data point.
  EXPECT_EQ(LayerPixel(scope, left + 75, scope->LevelToY(-25)), kTrace0) << "between the values on the segment";
  EXPECT_NE(LayerPixel(scope, left + 10, mid - 3), kTrace1);
}

TEST(Scope, GridLinesStandAtTheLabelledFrequenciesAndEveryTwentyDecibels) {
  ScopeOnRoot s(400, 200, false);
  TTestScope* scope = s.scope;
  scope->SetLevelRange(-140, 0);
  scope->GetTraceBitmap();
  ASSERT_EQ(scope->GetPlotLeft(), 0) << "no level axis: the plot starts at column 0";
  ASSERT_EQ(scope->GetPlotWidth(), 400);
  ASSERT_EQ(scope->GetPlotHeight(), 200);
  const int top = scope->GetPlotTop();
  // A row between two level lines.
  const int row = (scope->LevelToY(-80) + scope->LevelToY(-60)) / 2;  // -70 dB: no line
  // A 10 kHz step gives multiples of 10000; -20000 and 20000 fall outside the view of -18000 to
  // 18000, so three lines remain.
  for (int64_t f : {-10000, 0, 10000}) {
    const int x = scope->FrequencyToX(f);
    EXPECT_EQ(LayerPixel(scope, x, row), kGrid) << f;
    EXPECT_NE(LayerPixel(scope, x - 2, row), kGrid) << f;
    EXPECT_NE(LayerPixel(scope, x + 2, row), kGrid) << f;
  }
  EXPECT_EQ(CountInRow(scope, row, 0, 399, kGrid), 3) << "a 10 kHz step: three lines";
  for (int level = -140; level <= 0; level += 20) {
    const int y = scope->LevelToY(level);
    EXPECT_GT(CountInRow(scope, y, 5, 395, kGrid), 380) << level;
  }
  const int between = scope->LevelToY(-130);
  EXPECT_EQ(CountInRow(scope, between, 5, 395, kGrid), 3) << "only the frequency lines cross -130 dB";
  EXPECT_EQ(top, 0) << "no level axis and no readout: no top margin";

  // The labels sit under their lines: -10 kHz, 0 kHz and 10 kHz without a
  // decimal point (their ink is no wider than those texts).
  HDC dc = scope->GetTraceBitmap()->GetDC();
  // The minimum level is on row top + height, so the labels' area starts one row below it.
  const int labelTop = top + scope->GetPlotHeight() + 1;
  const int labelBottom = scope->GetTraceBitmap()->GetHeight();
  for (auto [f, text] : {std::pair<int64_t, const char*>{-10000, "-10 kHz"}, {0, "0 kHz"}, {10000, "10 kHz"}}) {
    const int x = scope->FrequencyToX(f);
    RECT box = InkBox(dc, {x - 60, labelTop, x + 60, labelBottom});
    SIZE e;
    scope->GetTextExtent(text, &e);
    // A box whose right is less than its left means that no ink was found.
    ASSERT_GE(box.right, box.left) << text;
    EXPECT_LE(box.right - box.left + 1, e.cx) << text;
    // The extent includes blank space at the glyphs' sides, so the ink may be a few pixels
    // narrower.
    EXPECT_GE(box.right - box.left + 1, e.cx - 4) << text;
    EXPECT_LE(abs((box.left + box.right) / 2 - x), 3) << text << " is centred on its line";
  }
}

TEST(Scope, DottedGridCarriesGridPixelsAndTheLevelAxisHasTexts) {
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  scope->SetSolidGrid(0);
  scope->SetLevelRange(-140, 0);
  const int row = (scope->LevelToY(-80) + scope->LevelToY(-60)) / 2;  // -70 dB: no line
  const int x = scope->FrequencyToX(0);
  int grid = 0;
  // Counts 11 rows of the line at 0 Hz: a solid one would give 11 and a missing one 0.
  for (int y = row - 5; y <= row + 5; ++y) grid += LayerPixel(scope, x, y) == kGrid;
  EXPECT_GT(grid, 0) << "a dotted line still shows grid pixels";
  EXPECT_LT(grid, 11) << "with gaps";
  HDC dc = scope->GetTraceBitmap()->GetDC();
  const int left = scope->GetPlotLeft();
  ASSERT_GT(left, 10);
  const int y = scope->LevelToY(-60);
  // Nine rows around the line at -60 dB, stopping short of the plot, so the ink can only be the
  // axis label.
  RECT box = InkBox(dc, {0, y - 4, left - 2, y + 5});
  EXPECT_GE(box.right, box.left) << "a level label beside -60 dB";
  // Three rows above the level line, so this pixel belongs to the frame and not to the -60 dB
  // line.
  EXPECT_EQ(LayerPixel(scope, left, y - 3), kGrid) << "the left frame line";
}

TEST(Scope, ReadoutLineKeepsItsTextInsideThePlotAndReservesRoomAbove) {
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  const int topWithout = scope->GetPlotTop();
  scope->ShowCursorLine(1);
  // The top margin is worked out with the grid, so it must be rebuilt before the plot's top is
  // read.
  scope->InvalidateGrid();
  scope->GetTraceBitmap();
  const int top = scope->GetPlotTop();
  EXPECT_EQ(top, scope->GetTextHeight() + scope->GetTextHeight() / 4) << "a text line plus the margin";
  EXPECT_GT(top, topWithout);
  const COLORREF readout = RGB(255, 0, 255);
  scope->SetReadoutColor(readout);
  // 10 Hz short of the high end, so a centred text would run past the plot and has to be pushed
  // left.
  scope->SetCursorLine(17990, -73.2f);
  const int x = scope->FrequencyToX(17990);
  EXPECT_EQ(LayerPixel(scope, x, top + 50), readout);
  HDC dc = scope->GetTraceBitmap()->GetDC();
  // The strip above the plot, right of the level labels.
  const RECT strip = {scope->GetPlotLeft(), 0, scope->GetTraceBitmap()->GetWidth(), top - 1};
  RECT box = InkBox(dc, strip);
  const int right = scope->GetPlotLeft() + scope->GetPlotWidth();
  ASSERT_GE(box.right, box.left);
  EXPECT_LE(box.right, right) << "ends at the plot's right edge";
  EXPECT_GE(box.right, right - 6);
  SIZE a, reserve;
  scope->GetTextExtent(FrequencyToStr(17990, false, -1) + " [", &a);
  // The level part reserves the width of three digits and a minus sign, so the text's start does
  // not depend on the level shown.
  scope->GetTextExtent(" -888 dBm]", &reserve);
  EXPECT_GE(box.left, right - a.cx - reserve.cx);
  EXPECT_LE(box.left, right - a.cx - reserve.cx + 3);
  scope->SetCursorLine(0, -73.2f);
  scope->GetTraceBitmap();
  box = InkBox(dc, strip);
  const int centre = scope->FrequencyToX(0);
  // The shown level may be narrower than its reserved width, so the ink's middle may be off the
  // line by up to a quarter of the total.
  EXPECT_LE(abs((box.left + box.right) / 2 - centre), (a.cx + reserve.cx) / 4) << "centred on the line in the middle";
}

TEST(Scope, MarkerBandsAreAtLeastThreeColumnsWithHalvesAndTheActiveOnTop) {
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  const int row = scope->GetPlotTop() + 7;
  const COLORREF red = RGB(200, 0, 0), blue = RGB(0, 0, 200);

  // Width 0 would be less than one column; the band is widened to xc - 1 to xc + 1.
  scope->SetMarker(3, 3000, 0, "", red, 0);
  int xc = scope->FrequencyToX(3000);
  EXPECT_EQ(LayerPixel(scope, xc - 1, row), red);
  EXPECT_EQ(LayerPixel(scope, xc, row), red);
  EXPECT_EQ(LayerPixel(scope, xc + 1, row), red);
  EXPECT_EQ(LayerPixel(scope, xc - 2, row), kBack);
  EXPECT_EQ(LayerPixel(scope, xc + 2, row), kBack);

  // A lower half in the back colour stays invisible.
  scope->GetMarker(3)->width = 4000;
  // With 4000 Hz around 3000 the band runs from 1000 to 5000, its lower half below 3000 and its
  // upper half above.
  scope->GetMarker(3)->colourLower = kBack;
  scope->GetMarker(3)->colourUpper = blue;
  // Fields written through the pointer do not announce themselves, so the grid is invalidated by
  // hand.
  scope->InvalidateGrid();
  EXPECT_EQ(LayerPixel(scope, scope->FrequencyToX(2000), row), kBack);
  EXPECT_EQ(LayerPixel(scope, scope->FrequencyToX(4000), row), blue);

  // Two overlapping bands: the active one lies on top, whatever its index.
  scope->SetMarker(3, -2000, 4000, "", red, 0);
  scope->SetMarker(9, 0, 4000, "", blue, 0);
  // The bands cover -4000 to 0 and -2000 to 2000, and -500 lies in both.
  const int overlap = scope->FrequencyToX(-500);
  EXPECT_EQ(LayerPixel(scope, overlap, row), blue) << "the higher index paints later";
  scope->SetActiveMarker(3);
  EXPECT_EQ(LayerPixel(scope, overlap, row), red);

  // Automatic colours: an eighth of the way to white, a half for the active.
  scope->SetMarker(3, -12000, 2000, "", static_cast<COLORREF>(-1), 0x02);
  scope->SetMarker(9, 12000, 2000, "", static_cast<COLORREF>(-1), 0);
  // Marker 3 is still active: 0x80 of 256 is a half, 0x20 of 256 an eighth. The points sit 500 Hz
  // off the centres to miss the centre line.
  EXPECT_EQ(LayerPixel(scope, scope->FrequencyToX(-12500), row), ShadeColor(kBack, 0x80));
  EXPECT_EQ(LayerPixel(scope, scope->FrequencyToX(12500), row), ShadeColor(kBack, 0x20));
  EXPECT_EQ(LayerPixel(scope, scope->FrequencyToX(-12000), row), kText) << "the centre line of style 2";

  scope->SetMarker(32, 0, 100, "", red, 0);  // ignored
  scope->SetMarker(9, 0, 100, "", red, -1);
  EXPECT_EQ(scope->GetMarker(9)->style, 0) << "style -1 keeps the style";
}

TEST(Scope, MarkerTextsStackAtThePlotTopInTheirShades) {
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  scope->SetMarkerColor(RGB(255, 0, 0));
  // The band takes the back colour, so only the text leaves ink in the boxes below.
  scope->SetMarker(0, -9000, 1000, "WWW", kBack, 0);
  scope->SetMarker(1, 9000, 1000, "WWW", kBack, 0);
  scope->SetActiveMarker(1);
  HDC dc = scope->GetTraceBitmap()->GetDC();
  const int top = scope->GetPlotTop(), h = scope->GetTextHeight();
  const int x0 = scope->FrequencyToX(-9000), x1 = scope->FrequencyToX(9000);
  RECT first = InkBox(dc, {x0 + 1, top, x0 + 60, top + 3 * h});
  RECT second = InkBox(dc, {x1 + 1, top, x1 + 60, top + 3 * h});
  ASSERT_GE(first.right, first.left);
  ASSERT_GE(second.right, second.left);
  EXPECT_LT(first.bottom, top + h) << "the first text on the plot's top line";
  EXPECT_GE(second.top, top + h) << "the next one a line lower";
  EXPECT_LT(second.bottom, top + 2 * h);
  // Glyphs are smoothed: compare the strongest red of each text.
  auto reddest = [&](const RECT& box) {
    int most = 0;
    for (int y = box.top; y <= box.bottom; ++y)
      for (int x = box.left; x <= box.right; ++x) most = std::max(most, int(GetRValue(::GetPixel(dc, x, y))));
    return most;
  };
  // Half of 255 is at most 128, so 160 separates the full marker colour from the halved one even
  // with smoothed edges.
  EXPECT_GT(reddest(second), 160) << "the active marker's text in the marker colour";
  EXPECT_LE(reddest(first), 128) << "the others' half way to black";
}

TEST(Scope, FrequencyLabelsRefuseOnlyFrequenciesThatALabelInUseHolds) {
  TmyPaintRoot root(300, 200);
  TmyScope scope(&root, 0, 0, 300, 200, 1);
  scope.SetFrequencyLabel(0, 0, "zero", "", RGB(1, 2, 3));
  EXPECT_EQ(scope.GetFrequencyLabel(0)->used, 1) << "free slots hold 0 Hz but do not block it";
  scope.SetFrequencyLabel(1, 0, "again", "", 0);
  EXPECT_EQ(scope.GetFrequencyLabel(1)->used, 0) << "a label in use does";
  // A slot does not clash with its own old frequency, so its texts can be changed in place.
  scope.SetFrequencyLabel(0, 0, "same slot", "two", static_cast<COLORREF>(-1));
  EXPECT_EQ(scope.GetFrequencyLabel(0)->text, TmyString("same slot"));
  EXPECT_EQ(scope.GetFrequencyLabel(0)->colour, RGB(1, 2, 3)) << "colour -1 keeps the colour";
  scope.GetFrequencyLabel(0)->used = 0;  // the owner clears it
  // Written by hand to show that setting a label puts spare back to 0.
  scope.GetFrequencyLabel(0)->spare = 7;
  scope.SetFrequencyLabel(2, 0, "after", "", 0);
  EXPECT_EQ(scope.GetFrequencyLabel(2)->used, 1) << "a cleared label blocks nothing";
  scope.SetFrequencyLabel(0, 5, "x", "", 0);
  EXPECT_EQ(scope.GetFrequencyLabel(0)->spare, 0);
  scope.SetFrequencyLabel(16, 99, "x", "", 0);  // ignored
}

TEST(Scope, FrequencyLabelsDrawALineWithTextsOnTheSideThatHasRoom) {
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  const COLORREF magenta = RGB(255, 0, 255), cyan = RGB(0, 255, 255);
  scope->SetFrequencyLabel(0, -9000, "WWW", "W", magenta);
  scope->SetFrequencyLabel(1, 17900, "WWW", "W", cyan);
  scope->SetFrequencyLabel(2, -18000, "WWW", "W", cyan);  // on the first column: not drawn
  scope->InvalidateTraces();
  HDC dc = scope->GetTraceBitmap()->GetDC();
  const int top = scope->GetPlotTop(), h = scope->GetTextHeight();
  // 100 Hz from the edge is about one column on this plot, so there is no room at the right of the
  // line.
  const int xa = scope->FrequencyToX(-9000), xb = scope->FrequencyToX(17900);
  EXPECT_EQ(LayerPixel(scope, xa, top + 100), magenta);
  EXPECT_EQ(LayerPixel(scope, xb, top + 100), cyan);
  EXPECT_NE(LayerPixel(scope, scope->GetPlotLeft(), top + 100), cyan);
  RECT right = InkBox(dc, {xa + 1, top, xa + 60, top + 2 * h});
  RECT left = InkBox(dc, {xa - 60, top, xa, top + 2 * h});
  EXPECT_GE(right.left, xa + 2) << "texts right of the line";
  EXPECT_LT(left.right, left.left) << "nothing left of it";
  // The search goes four lines down, since label 0 takes the first two and label 1 is placed under
  // them.
  RECT nearEdge = InkBox(dc, {xb - 80, top, xb, top + 4 * h});
  ASSERT_GE(nearEdge.right, nearEdge.left) << "near the right edge the texts go left of the line";
  EXPECT_LE(nearEdge.right, xb - 1);
  EXPECT_GE(nearEdge.top, top + 2 * h) << "below the first label's two lines";
}

TEST(Scope, OverlayBlendsInAtItsCornerAndFadesWithThePointer) {
  // Static, because the seam takes a plain function pointer: the lambda may not capture and can
  // only use static storage.
  static POINT pointer = {-1000, -1000};
  TmyInputSeam seam = {};
  seam.cursorPos = [](POINT* p) {
    *p = pointer;
    return TRUE;
  };
  SetInputSeam(&seam);
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  TmyBitmap32 picture(20, 10);
  RECT all = {0, 0, 20, 10};
  FillRectColor(picture.GetDC(), &all, RGB(255, 255, 255));
  scope->SetOverlayBitmap(&picture, 5, 40, 128, 200, 0x22);  // from the right and from the bottom
  const int layerW = scope->GetTraceBitmap()->GetWidth(), layerH = scope->GetTraceBitmap()->GetHeight();
  const int ox = layerW - 5 - 20, oy = scope->GetPlotTop() + layerH - 40 - 10;
  scope->InvalidateTraces();
  // Alpha 128 of 255 turns white over black into about 128.
  const COLORREF c = LayerPixel(scope, ox + 10, oy + 5);
  EXPECT_GT(GetRValue(c), 100) << "half-blended white over black";
  EXPECT_LT(GetRValue(c), 160);
  EXPECT_EQ(scope->GetOverlayAlpha(), 128) << "the pointer is outside: stays at rest";

  POINT origin;
  scope->GetScreenPosition(&origin, true);
  // The seam speaks screen coordinates, so the overlay's layer position is added to the scope's
  // screen origin.
  pointer = {origin.x + ox + 10, origin.y + oy + 5};
  // From 128, 14 rebuilds of 5 reach 198; a further 5 would pass 200, so the remaining six leave
  // it there.
  for (int i = 0; i < 20; ++i) scope->InvalidateTraces(), scope->GetTraceBitmap();
  EXPECT_EQ(scope->GetOverlayAlpha(), 198) << "5 per rebuild up to the hover value less 5";
  pointer = {-1000, -1000};
  scope->InvalidateTraces();
  scope->GetTraceBitmap();
  EXPECT_EQ(scope->GetOverlayAlpha(), 193);
  SetInputSeam(nullptr);
  // The picture is declared after s and so is destroyed first; passing null detaches it before
  // that.
  scope->SetOverlayBitmap(nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(LayerPixel(scope, ox + 10, oy + 5), kBack) << "removed";
}

TEST(Scope, DisabledScopeShowsTheBareGridInTheDisabledColour) {
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  const COLORREF disabled = RGB(100, 100, 100);
  scope->SetDisabledTextColor(static_cast<int>(disabled));
  const int16_t flat[] = {-50, -50, -50};
  scope->SetTraceData(0, flat, 3);
  scope->SetMarker(0, 0, 4000, "", RGB(200, 0, 0), 0);
  scope->SetEnabled(false);
  const int y = scope->LevelToY(-50);
  EXPECT_NE(LayerPixel(scope, scope->GetPlotLeft() + 50, y), kTrace0) << "no traces";
  // Three rows off the -50 dB line, so the colour comes from the vertical line at 0 Hz.
  EXPECT_EQ(LayerPixel(scope, scope->FrequencyToX(0), y + 3), disabled) << "grid lines in the disabled colour";
  EXPECT_NE(LayerPixel(scope, scope->FrequencyToX(1000), y + 3), RGB(200, 0, 0)) << "no marker bands";
  scope->SetEnabled(true);
  // Enabling again shows the old trace without new data, so disabling keeps the points.
  EXPECT_EQ(LayerPixel(scope, scope->GetPlotLeft() + 50, y), kTrace0);
}

TEST(Scope, PaintCopiesTheLayerInsideTheFrameAndInvertsTheSelectionBand) {
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  scope->SetBorderStyle(1);  // one pixel
  scope->Move(10, 10);
  s.root.Paint();
  const int b = scope->GetBorderWidth();
  ASSERT_EQ(b, 1);
  // Three rows below the plot's lower edge, in the strip of frequency labels where the selection
  // is shown.
  const int axisRow = scope->GetPlotTop() + scope->GetPlotHeight() + 3;
  const int x0 = scope->FrequencyToX(-5000), x1 = scope->FrequencyToX(5000);
  // Turns layer coordinates into root ones: the scope stands at (10, 10) and its layer starts
  // inside the border.
  auto at = [&](int x, int y) { return s.root.Pixel(10 + b + x, 10 + b + y); };
  const int inPlot = scope->GetPlotTop() + 20;
  const COLORREF plotBefore = at(x0 + 20, inPlot);
  EXPECT_EQ(at(x0 + 20, axisRow), kBack);
  EXPECT_EQ(at(-b, 30), s.root.Pixel(10, 40) ) << "the frame's column";
  // Start lies above end here; the band still runs from the lower column to the higher, both
  // included.
  scope->selectionStart = 5000;
  scope->selectionEnd = -5000;
  scope->Invalidate();
  s.root.Paint();
  EXPECT_EQ(at(x0 + 20, axisRow), RGB(255, 255, 255)) << "inverted between the two columns";
  EXPECT_NE(at(x0, axisRow), kBack);
  EXPECT_NE(at(x1, axisRow), kBack);
  EXPECT_EQ(at(x0 - 1, axisRow), kBack);
  EXPECT_EQ(at(x1 + 1, axisRow), kBack);
  EXPECT_EQ(at(x0 + 20, inPlot), plotBefore) << "the plot itself is not inverted";
}

TEST(Scope, DisplayChangesShowWhenTheTraceLayerIsNextRebuilt) {
  ScopeOnRoot s(400, 200);
  TTestScope* scope = s.scope;
  scope->ShowCursorLine(1);
  scope->InvalidateGrid();
  scope->SetReadoutColor(RGB(255, 0, 255));
  scope->SetCursorLine(5000, -50.0f);  // rebuilds the trace layer
  const int x = scope->FrequencyToX(5000), y = scope->GetPlotTop() + 30;
  ASSERT_EQ(LayerPixel(scope, x, y), RGB(255, 0, 255));
  scope->SetReadoutColor(RGB(0, 255, 255));
  EXPECT_EQ(LayerPixel(scope, x, y), RGB(255, 0, 255)) << "only the control is invalidated";
  const int16_t flat[] = {-90, -90};
  // Setting trace data rebuilds the trace layer, which picks up the colour set earlier.
  scope->SetTraceData(0, flat, 2);  // the next spectrum
  EXPECT_EQ(LayerPixel(scope, x, y), RGB(0, 255, 255));
  const int top = scope->GetPlotTop();
  scope->SetMarker(0, 0, 2000, "", RGB(90, 0, 0), 0);
  // 500 Hz is inside the band of -1000 to 1000 and off the centre line at 0.
  EXPECT_EQ(LayerPixel(scope, scope->FrequencyToX(500), top + 10), RGB(90, 0, 0)) << "markers repaint the grid";
}

TEST(Scope, AMinimumLevelOnAGridLineIsLabelledAndATraceThereStaysInView) {
  // At -130 dB the bottom edge is a grid line when the step is 10 dB, and
  // none when it is 20 (the labels stand at the step's multiples).
  struct Case {
    // With 13-pixel texts a division needs 21 pixels. 360 rows give 17 divisions, 130 / 17 = 7.6,
    // step 10, and -130 is a multiple. 200 rows give 9, 130 / 9 = 14.4, step 20, and -130 is not.
    int height;
    bool labelled;
  } cases[] = {{360, true}, {200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    ScopeOnRoot s(400, c.height);
    TTestScope* scope = s.scope;
    scope->SetLevelRange(-130, 0);
    const int16_t floor[] = {-130, -130, -130};
    scope->SetTraceData(0, floor, 3);
    HDC dc = scope->GetTraceBitmap()->GetDC();
    const int left = scope->GetPlotLeft(), bottom = scope->LevelToY(-130);
    EXPECT_EQ(bottom, scope->GetPlotTop() + scope->GetPlotHeight());
    RECT box = InkBox(dc, {0, bottom - 4, left - 2, bottom + 5});
    EXPECT_EQ(box.right >= box.left, c.labelled) << "the -130 label";
    EXPECT_EQ(LayerPixel(scope, left + 100, bottom), kTrace0) << "the trace on the bottom row";
  }
}
