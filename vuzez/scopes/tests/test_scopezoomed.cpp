// The zoomed scope under a paint root: full ranges, frequency and level zoom
// with their scroll bars, the data band placed on the canvas by both trace
// builders, the 16-bit forms, and pictures rendered at zoom 1.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../framework/tests/paintroot.h"
#include "myscopezoomed.h"
#include "scopetesting.h"

namespace {

// A zoomed scope on a root, sized so that its plot is plotW columns wide at
// zoom 1, with an owner that re-sends its spectrum on every view change.
class Zoomed : public ::testing::Test {
protected:
  void Make(int plotW, int plotH) {
    root = new TmyPaintRoot(plotW + 300, plotH + 300);
    scope = new TmyScopeZoomed(root, 0, 0, plotW + 100, plotH + 100, 2);
    UseTestColours(scope);
    scope->Resize(plotW + (scope->GetBoundsWidth() - scope->GetPlotWidth()),
                  plotH + (scope->GetBoundsHeight() - scope->GetPlotHeight()));
    scope->OnViewChanged.Bind(&Zoomed::ViewChanged, this);
  }
  ~Zoomed() override { delete root; }

  void ViewChanged(TmyScopeZoomed* sender) {
    ++views;
    if (!spectrum.empty()) sender->PaintGraph(0, spectrum.data(), static_cast<uint32_t>(spectrum.size()));
    if (sender->GetFrequencyZoom() == 1.0f) {
      renderedLeft = sender->GetPlotLeft();
      renderedTop = sender->GetPlotTop();
      renderedWidth = sender->GetPlotWidth();
      renderedHeight = sender->GetPlotHeight();
    }
  }

  TmyPaintRoot* root = nullptr;
  TmyScopeZoomed* scope = nullptr;  // the root deletes it
  std::vector<float> spectrum;
  int views = 0;
  int renderedLeft = 0, renderedTop = 0, renderedWidth = 0, renderedHeight = 0;
};

}  // namespace

TEST_F(Zoomed, StartsOnTheWholeThirtyMegahertzWithBothBarsHidden) {
  Make(400, 200);
  EXPECT_EQ(scope->GetTypeId(), 68);
  EXPECT_EQ(scope->GetVisibleLow(), 0);
  EXPECT_EQ(scope->GetVisibleHigh(), 30000000);
  EXPECT_EQ(scope->GetFrequencyHigh(), 30000000);
  TmyScope* base = scope;
  EXPECT_EQ(base->GetLevelMin(), -140) << "the virtual getters give the full range";
  EXPECT_EQ(base->GetLevelMax(), 0);
  EXPECT_TRUE(scope->GetHorzScrollBar()->IsHidden());
  EXPECT_TRUE(scope->GetVertScrollBar()->IsHidden());
  EXPECT_EQ(scope->GetFrequencyZoom(), 1.0f);
  EXPECT_EQ(scope->GetLevelZoom(), 1.0f);
  EXPECT_DOUBLE_EQ(scope->GetDataFraction(), 0.5);
}

TEST_F(Zoomed, FrequencyZoomKeepsTheMiddleColumnAndShowsTheBar) {
  Make(400, 200);
  scope->SetFullRange(0, 36000, 0, 0);
  ASSERT_EQ(scope->GetPlotWidth(), 400);
  views = 0;
  scope->SetFrequencyZoom(4.0f);
  Tmy_ScrollBar* bar = scope->GetHorzScrollBar();
  EXPECT_FALSE(bar->IsHidden());
  EXPECT_EQ(bar->GetMin(), 0);
  EXPECT_EQ(bar->GetMax(), 1600);
  EXPECT_EQ(bar->GetPageSize(), 400);
  EXPECT_EQ(scope->GetHorzPosition(), 600) << "200 x 4 - 200";
  EXPECT_EQ(scope->GetVisibleLow(), 13500);
  EXPECT_EQ(scope->GetVisibleHigh(), 22500);
  EXPECT_GE(views, 1);
  EXPECT_LT(scope->GetTraceBitmap()->GetHeight() + bar->GetBoundsHeight(), scope->GetBoundsHeight() + 1)
      << "the plot leaves the bar's strip";

  scope->SetCenterFrequency(9000);  // column (9000 x 1600 + 18000) / 36000 = 400
  EXPECT_EQ(scope->GetHorzPosition(), 200);
  EXPECT_EQ(scope->GetVisibleLow(), 4500);
  EXPECT_EQ(scope->GetVisibleHigh(), 13500);
  scope->SetHorzPosition(5000);  // the bar clamps it to its end
  EXPECT_EQ(scope->GetHorzPosition(), 1200);
  EXPECT_EQ(scope->GetVisibleHigh(), 36000);

  views = 0;
  scope->SetFrequencyZoom(4.0f);
  EXPECT_EQ(views, 0) << "an unchanged zoom does nothing";
  scope->SetFrequencyZoom(0.5f);  // counts as 1
  EXPECT_EQ(scope->GetFrequencyZoom(), 1.0f);
  EXPECT_TRUE(bar->IsHidden());
  EXPECT_EQ(scope->GetVisibleLow(), 0);
  EXPECT_EQ(scope->GetVisibleHigh(), 36000);
  scope->SetCenterFrequency(30000);
  EXPECT_EQ(scope->GetVisibleLow(), 0) << "at zoom 1 nothing moves";
  EXPECT_EQ(scope->GetVisibleHigh(), 36000);
}

TEST_F(Zoomed, LevelZoomShowsAPartOfTheFullLevelsAndNeverGoesBelowOne) {
  Make(400, 200);
  const int h = scope->GetPlotHeight();
  scope->SetLevelZoom(2.0f);
  Tmy_ScrollBar* bar = scope->GetVertScrollBar();
  EXPECT_FALSE(bar->IsHidden());
  EXPECT_EQ(bar->GetMax(), 2 * h);
  EXPECT_EQ(bar->GetPageSize(), h);
  EXPECT_EQ(scope->GetVertPosition(), h - h / 2);
  EXPECT_LT(scope->GetTraceBitmap()->GetWidth(), scope->GetBoundsWidth() - bar->GetBoundsWidth() + 1);
  // The rows below the visible part give the visible levels.
  const int64_t r = 2 * h - h - scope->GetVertPosition();
  EXPECT_EQ(scope->TmyScope::GetLevelMin(), static_cast<int32_t>(-140 + r * 140 / (2 * h)));
  EXPECT_EQ(scope->TmyScope::GetLevelMax(), static_cast<int32_t>(-140 + (h + r) * 140 / (2 * h)));
  scope->SetVertPosition(0);  // the top of the canvas
  EXPECT_EQ(scope->TmyScope::GetLevelMax(), 0);

  // A new full range shows its lowest half until the bar moves.
  scope->SetLevelRange(-120, 0);
  EXPECT_EQ(scope->GetLevelMin(), -120);
  EXPECT_EQ(scope->TmyScope::GetLevelMin(), -120);
  EXPECT_EQ(scope->TmyScope::GetLevelMax(), -60);

  scope->SetLevelZoom(0.25f);
  EXPECT_EQ(scope->GetLevelZoom(), 1.0f) << "below 1 counts as 1";
  EXPECT_TRUE(bar->IsHidden());
  scope->SetLevelRange(-100, -10);  // divides by the whole zoom: no division by 0
  EXPECT_EQ(scope->TmyScope::GetLevelMin(), -100);
  EXPECT_EQ(scope->TmyScope::GetLevelMax(), -10);
}

TEST_F(Zoomed, ZoomsThatAreNoFiniteNumberAreRefused) {
  Make(400, 200);
  scope->SetFrequencyZoom(4.0f);
  scope->SetLevelZoom(2.0f);
  const int64_t low = scope->GetVisibleLow(), high = scope->GetVisibleHigh();
  const int32_t levelMin = scope->TmyScope::GetLevelMin(), levelMax = scope->TmyScope::GetLevelMax();
  views = 0;
  for (float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
    scope->SetFrequencyZoom(bad);
    scope->SetLevelZoom(bad);
  }
  EXPECT_EQ(scope->GetFrequencyZoom(), 4.0f);
  EXPECT_EQ(scope->GetLevelZoom(), 2.0f);
  EXPECT_EQ(scope->GetVisibleLow(), low);
  EXPECT_EQ(scope->GetVisibleHigh(), high);
  EXPECT_EQ(scope->TmyScope::GetLevelMin(), levelMin);
  EXPECT_EQ(scope->TmyScope::GetLevelMax(), levelMax);
  EXPECT_EQ(views, 0) << "nothing changed, nothing to redraw";
}

TEST_F(Zoomed, ADataBandGivesTheShareOfItsSurplusBelowTheFullRangeWhicheverEdgeItPasses) {
  Make(400, 200);
  const struct {
    int64_t centre, span;
    double fraction;
  } cases[] = {
      {500, 2000, 0.5},    // -500..1500: as much below as above
      {0, 2000, 1.0},      // -1000..1000: ends at the full range's top
      {300, 1200, 1.0},    // -300..900: below only, ending inside
      {1000, 2000, 0.0},   // 0..2000: above only
      {400, 1600, 2.0 / 3.0},  // -400..1200
      {500, 1000, 0.5},    // exactly the full range
  };
  for (const auto& c : cases) {
    scope->SetFullRange(0, 1000, c.centre, c.span);
    EXPECT_DOUBLE_EQ(scope->GetDataFraction(), c.fraction) << c.centre << " " << c.span;
  }
}

TEST_F(Zoomed, PolylinesPlaceTheMiddleOfAWiderDataBandAcrossThePlot) {
  Make(400, 200);
  const int64_t fc = 7100000;
  scope->SetFullRange(fc - 50000, fc + 50000, fc, 200000);
  EXPECT_DOUBLE_EQ(scope->GetDataFraction(), 0.5);
  std::vector<float> values(801, -70.0f);
  ASSERT_EQ(scope->PaintGraph(0, values.data(), 801), 1);
  TmyScopeTrace* t = scope->GetTrace(0);
  // Value i at column i x (2W - 1) / 800 - W / 2: the quarter at the left
  // edge, three quarters at the right one. The values from the last one left
  // of the plot (200) to the first one right of it (602) are kept.
  ASSERT_EQ(t->pointCount, 2 * 403u - 1) << "one point per value";
  const int left = scope->GetPlotLeft();
  EXPECT_EQ(t->points[0].x, left - 1);
  EXPECT_EQ(t->points[2 * 1].x, left + 0);
  EXPECT_EQ(t->points[2 * 400].x, left + 399);
  EXPECT_EQ(t->points[2 * 401].x, left + 400);
  EXPECT_EQ(t->points[2 * 402].x, left + 401);
  // -70 dB on the canvas of -140..0 over the plot height.
  const int h = scope->GetPlotHeight();
  EXPECT_EQ(t->points[0].y, h - static_cast<int>(70.0 * h / 140) + scope->GetPlotTop());

  // With the band twice the range the switch to columns comes at 8 values a
  // column: 3199 values keep their points (an odd count), 3200 become 400
  // segments.
  values.assign(3199, -70.0f);
  scope->PaintGraph(0, values.data(), 3199);
  EXPECT_EQ(t->pointCount % 2, 1u);
  EXPECT_GT(t->pointCount, 2 * 1600u);
  values.assign(3200, -70.0f);
  scope->PaintGraph(0, values.data(), 3200);
  EXPECT_EQ(t->pointCount, 800u);
  EXPECT_EQ(scope->PaintGraph(0, values.data(), 1), 0);
  EXPECT_EQ(t->pointCount, 800u);
  EXPECT_EQ(scope->PaintGraph(5, values.data(), 3200), 1) << "no such trace: nothing changes";
}

TEST_F(Zoomed, ColumnsTakeOnlyTheFullRangePartOfTheDataBand) {
  Make(400, 200);
  const int64_t fc = 7100000;
  scope->SetFullRange(fc - 50000, fc + 50000, fc, 200000);
  std::vector<float> values(4000, -120.0f);
  values[999] = -10.0f;   // just below fullLow: off the canvas
  values[1002] = -40.0f;  // in the first column (values 1000..1005)
  values[2997] = -30.0f;  // in the last one (values 2995..3000)
  values[3001] = -10.0f;  // just above fullHigh
  scope->PaintGraph(0, values.data(), 4000);
  TmyScopeTrace* t = scope->GetTrace(0);
  ASSERT_EQ(t->pointCount, 800u);
  EXPECT_EQ(t->points[1].y, scope->LevelToY(-40.0f));
  EXPECT_EQ(t->points[2 * 399 + 1].y, scope->LevelToY(-30.0f));
  EXPECT_EQ(t->points[2 * 200].y, scope->LevelToY(-120.0f));
  EXPECT_EQ(t->points[2 * 200 + 1].y, scope->LevelToY(-120.0f) + 1) << "a flat column still gets two pixels";
  for (int j = 0; j < 400; ++j) ASSERT_EQ(t->points[2 * j].x, scope->GetPlotLeft() + j);

  // Zoomed 4 times around the middle, the canvas columns follow the bar.
  scope->SetFrequencyZoom(4.0f);
  values.assign(16000, -120.0f);  // 8 values a canvas column
  values[8000] = -20.0f;          // the middle of the full range
  scope->PaintGraph(0, values.data(), 16000);
  ASSERT_EQ(t->pointCount, 800u);
  int peak = -1;
  for (int j = 0; j < 400; ++j)
    if (t->points[2 * j + 1].y == scope->LevelToY(-20.0f)) peak = j;
  EXPECT_NEAR(peak, 200, 1);
}

TEST_F(Zoomed, EqualSpansDrawOneSegmentPerValueOrPerColumnByWidth) {
  Make(400, 200);
  scope->SetFullRange(0, 24000, 0, 0);
  std::vector<float> values(1024, -60.0f);
  scope->PaintGraph(0, values.data(), 1024);
  EXPECT_EQ(scope->GetTrace(0)->pointCount, 2047u) << "1023 segments";
  scope->Resize(scope->GetBoundsWidth() - 200, scope->GetBoundsHeight());
  ASSERT_EQ(scope->GetPlotWidth(), 200);
  scope->PaintGraph(0, values.data(), 1024);
  EXPECT_EQ(scope->GetTrace(0)->pointCount, 400u) << "200 segments";

  // 16-bit levels cover exactly the full range.
  std::vector<int16_t> levels(1000, -100);
  levels[500] = -20;
  ASSERT_EQ(scope->SetTraceData(1, levels.data(), 1000), 1);
  TmyScopeTrace* t = scope->GetTrace(1);
  ASSERT_EQ(t->pointCount, 400u) << "1000 values on 200 columns: columns";
  EXPECT_EQ(t->points[2 * 100 + 1].y, scope->LevelToY(-20));
  ASSERT_EQ(scope->SetTraceData(1, levels.data(), 799), 1);
  EXPECT_EQ(t->pointCount, 2 * 799u - 1);
  EXPECT_EQ(scope->SetTraceData(1, levels.data(), 1), 0);
}

TEST_F(Zoomed, PicturesShowTheFullRangeAtZoomOneAndLeaveTheViewAsItWas) {
  Make(400, 200);
  scope->SetFullRange(0, 100000, 0, 0);
  spectrum.assign(1000, -120.0f);
  spectrum[100] = -20.0f;  // 10 kHz, outside the zoomed view below
  scope->SetFrequencyZoom(8.0f);
  scope->SetCenterFrequency(60000);
  const int64_t low = scope->GetVisibleLow(), high = scope->GetVisibleHigh();
  const int64_t hpos = scope->GetHorzPosition();
  ASSERT_GT(low, 10000);
  TmyBitmap32 target(500, 260);
  views = 0;
  ASSERT_EQ(scope->PaintToBitmap(&target), 1);
  GdiFlush();
  EXPECT_GE(views, 1) << "the owner was asked for its spectrum";

  // The picture: the peak at its zoom-1 column of the picture's plot.
  ASSERT_GT(renderedWidth, 400) << "laid out for the picture's width";
  auto traceAbove = [&](int x) {
    for (int y = renderedTop; y < renderedTop + renderedHeight / 2; ++y)
      if ((target.GetPixel(x, y) & 0xFFFFFF) == SwapRedBlue(kTrace0)) return true;
    return false;
  };
  const int x = renderedLeft + 100 * (renderedWidth - 1) / 999;
  EXPECT_TRUE(traceAbove(x)) << "the peak at its column";
  EXPECT_FALSE(traceAbove(x + 30)) << "only the floor beside it";

  EXPECT_EQ(scope->GetFrequencyZoom(), 8.0f);
  EXPECT_EQ(scope->GetHorzPosition(), hpos);
  EXPECT_EQ(scope->GetVisibleLow(), low);
  EXPECT_EQ(scope->GetVisibleHigh(), high);
  EXPECT_FALSE(scope->GetHorzScrollBar()->IsHidden());
  EXPECT_EQ(scope->GetTraceBitmap()->GetWidth(), scope->GetBoundsWidth()) << "the layers are back at the control's size";
  EXPECT_EQ(scope->GetTraceBitmap()->GetHeight(),
            scope->GetBoundsHeight() - scope->GetHorzScrollBar()->GetBoundsHeight());

  TmyBitmap32 huge(30000, 30000);  // more than a 32-bit process can hold
  EXPECT_EQ(scope->PaintToBitmap(&huge), 0) << "no layers for the picture";
  EXPECT_EQ(scope->GetVisibleLow(), low);
  EXPECT_EQ(scope->GetHorzPosition(), hpos);
}

TEST_F(Zoomed, AnEmptyFullRangeIsWidenedToOneHertzBeforeAnyDivision) {
  Make(400, 200);
  scope->SetFullRange(5000, 5000, 0, 0);
  std::vector<float> values(5000, -60.0f);
  EXPECT_EQ(scope->PaintGraph(0, values.data(), 5000), 1);
  EXPECT_EQ(scope->GetFrequencyHigh(), 5001);
  std::vector<int16_t> levels(3000, -60);
  EXPECT_EQ(scope->SetTraceData(0, levels.data(), 3000), 1);
  scope->SetFullRange(0, 100000, 0, 0);
  scope->SetLevelRange(-50, -50);  // an empty level range: 1 dB
  EXPECT_EQ(scope->PaintGraph(0, values.data(), 1000), 1);
  EXPECT_EQ(scope->GetTrace(0)->pointCount, 1999u);
  scope->GetTraceBitmap();
}

TEST_F(Zoomed, AResizeKeepsTheFrequencyInTheMiddleOfTheZoomedView) {
  Make(400, 200);
  scope->SetFullRange(0, 36000, 0, 0);
  scope->SetFrequencyZoom(4.0f);
  scope->SetCenterFrequency(9000);
  const int64_t middle = (scope->GetVisibleLow() + scope->GetVisibleHigh()) / 2;
  views = 0;
  scope->Resize(scope->GetBoundsWidth() - 100, scope->GetBoundsHeight());
  ASSERT_EQ(scope->GetPlotWidth(), 300);
  EXPECT_EQ(scope->GetHorzScrollBar()->GetMax(), 1200);
  EXPECT_EQ(scope->GetHorzScrollBar()->GetPageSize(), 300);
  EXPECT_NEAR((scope->GetVisibleLow() + scope->GetVisibleHigh()) / 2, middle, 36000 / 1200);
  EXPECT_EQ(scope->GetVisibleHigh() - scope->GetVisibleLow(), 9000) << "a quarter of the range at zoom 4";
  EXPECT_GE(views, 1);
  scope->Resize(scope->GetBoundsWidth() + 100, scope->GetBoundsHeight());
  EXPECT_EQ(scope->GetHorzPosition(), 200) << "back at the old width, back at the old column";
}
