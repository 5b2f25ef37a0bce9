// HALVEX_GUI_TEST: presses focus the hidden host windows, which takes the shared desktop.
// Scroll bars: a new bar's values and thumb, the range rules, the thumb's
// geometry, arrow steps with the modifier keys, the page-click repeat, a
// thumb drag through real mouse messages, the disabled bar, the skinned
// rails and marked band, and what the windowed twin does differently.
// Windows stay hidden; timers tick through the input fixture.
#include <gtest/gtest.h>

#include <vector>

#include "../../framework/tests/inputfixture.h"
#include "../../framework/tests/paintroot.h"
#include "mydrawing.h"
#include "myscrollbar.h"

namespace {

struct Events {
  int changes = 0, userScrolls = 0;
  std::vector<int> thumbTopsAtChange;
  Tmy_ScrollBar* bar = nullptr;
  void Change(TmyControl*) {
    ++changes;
    if (bar) thumbTopsAtChange.push_back(bar->GetButton(1)->GetTop());
  }
  void User(TmyControl*) { ++userScrolls; }
};

// A hidden window holding the bar; mouse messages go to the window, so the
// framework's own routing and capture decide who gets them.
class BarTest : public ::testing::Test {
protected:
  BarTest() : host("host", WS_POPUP, 0, 0, 0, 400, 300, nullptr) {}

  Tmy_ScrollBar* MakeBar(bool vertical, int x, int y, int w, int h) {
    auto* bar = new Tmy_ScrollBar(&host, vertical, x, y, w, h, 0);
    bar->OnChange.Bind(&Events::Change, &events);
    bar->OnUserScroll.Bind(&Events::User, &events);
    return bar;
  }
  void Mouse(UINT message, WPARAM keys, int x, int y) {
    SendMessageA(host.GetHandle(), message, keys, MAKELPARAM(x, y));
  }
  // The one running timer of a control, 0 when it has none.
  int TimerOf(TmyControl* control) {
    for (auto& [id, timer] : input.running)
      if (timer.control == control) return id;
    return 0;
  }

  TInputFixture input;
  TmyComponent host;
  Events events;
};

}  // namespace

TEST_F(BarTest, ANewBarHoldsTheDefaultsWithATenthLongThumbAtTheTop) {
  Tmy_ScrollBar* bar = MakeBar(true, 10, 10, 16, 200);
  EXPECT_EQ(bar->GetTypeId(), 6);
  EXPECT_EQ(bar->GetMin(), 0);
  EXPECT_EQ(bar->GetMax(), 100);
  EXPECT_EQ(bar->GetPageSize(), 10);
  EXPECT_EQ(bar->GetPageStep(), 10);
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_EQ(bar->GetLineStep(), 1);
  EXPECT_EQ(bar->GetMinThumbLength(), 5);
  EXPECT_EQ(bar->GetMarkLow(), 0);
  EXPECT_EQ(bar->GetMarkHigh(), 0);
  EXPECT_EQ(bar->GetBorderStyle(), 4);
  EXPECT_FALSE(bar->IsTracking());

  // Border width 3: the parts are 10 wide; track 194 - 2 x 10 = 174.
  Tmy_Btn2* up = bar->GetButton(0);
  Tmy_Btn2* thumb = bar->GetButton(1);
  Tmy_Btn2* down = bar->GetButton(2);
  EXPECT_EQ(bar->GetButton(7), down);
  EXPECT_EQ(up->GetKind(), kGlyphTriangleUp);
  EXPECT_EQ(down->GetKind(), kGlyphTriangleDown);
  EXPECT_EQ(thumb->GetKind(), 0);
  EXPECT_FALSE(thumb->IsPressable());
  EXPECT_EQ(thumb->GetCaption().GetLength(), 0);
  EXPECT_EQ(up->GetLeft(), 3);
  EXPECT_EQ(up->GetTop(), 3);
  EXPECT_EQ(up->GetBoundsWidth(), 10);
  EXPECT_EQ(down->GetTop(), 187);
  EXPECT_EQ(thumb->GetTop(), 13);
  EXPECT_EQ(thumb->GetBoundsHeight(), 17);
  EXPECT_EQ(thumb->GetBoundsWidth(), 10);

  // The parts share one block of their own.
  EXPECT_EQ(up->GetStyle()->GetBlock(), thumb->GetStyle()->GetBlock());
  EXPECT_EQ(up->GetStyle()->GetBlock(), down->GetStyle()->GetBlock());
  EXPECT_NE(up->GetStyle()->GetBlock(), bar->GetStyle()->GetBlock());

  Tmy_ScrollBar* across = MakeBar(false, 10, 250, 200, 16);
  EXPECT_EQ(across->GetButton(0)->GetKind(), kGlyphTriangleLeft);
  EXPECT_EQ(across->GetButton(2)->GetKind(), kGlyphTriangleRight);
  EXPECT_EQ(across->GetButton(2)->GetLeft(), 187);
  EXPECT_EQ(across->GetButton(1)->GetLeft(), 13);
  EXPECT_EQ(events.changes, 0) << "construction fires nothing";
}

TEST_F(BarTest, RangeRulesClampEveryValueAndFireOnChangeBeforeTheThumbMoves) {
  Tmy_ScrollBar* bar = MakeBar(true, 10, 10, 16, 200);
  bar->SetBorderStyle(0);
  struct Case {
    int64_t min, max, page, position, markLow, markHigh;
    int64_t wantMax, wantPage, wantPosition, wantLow, wantHigh;
    bool thumbShown;
  } cases[] = {
      {0, 1000, 100, 500, 0, 0, 1000, 100, 500, 0, 0, true},
      {0, 1000, 100, 950, 0, 0, 1000, 100, 900, 0, 0, true},        // above max - page
      {10, 1000, 100, 3, 0, 0, 1000, 100, 10, 0, 0, true},          // below min
      {50, 20, 10, 30, 0, 0, 50, 0, 50, 0, 0, false},               // max below min
      {0, 100, 500, 40, 0, 0, 100, 100, 0, 0, 0, false},            // page larger than the range
      {0, 100, -20, 100, 0, 0, 100, 0, 100, 0, 0, true},            // negative page raised to 0
      {100, 200, 10, 150, 50, 250, 200, 10, 150, 100, 200, true},  // marks brought into the range
      {100, 200, 10, 150, 0, 0, 200, 10, 150, 0, 0, true},          // marks at 0 stay
  };
  for (const Case& c : cases) {
    bar->SetRange(c.min, c.max, c.page, c.position, c.markLow, c.markHigh);
    const std::string at = "case min " + std::to_string(c.min) + " page " + std::to_string(c.page);
    EXPECT_EQ(bar->GetMax(), c.wantMax) << at;
    EXPECT_EQ(bar->GetPageSize(), c.wantPage) << at;
    EXPECT_EQ(bar->GetPageStep(), c.wantPage) << at;
    EXPECT_EQ(bar->GetPosition(), c.wantPosition) << at;
    EXPECT_EQ(bar->GetMarkLow(), c.wantLow) << at;
    EXPECT_EQ(bar->GetMarkHigh(), c.wantHigh) << at;
    EXPECT_EQ(bar->GetButton(1)->IsHidden(), !c.thumbShown) << at;
    EXPECT_EQ(bar->GetButton(0)->IsEnabled(), c.thumbShown) << at;
    EXPECT_EQ(bar->GetButton(2)->IsEnabled(), c.thumbShown) << at;
  }

  // OnChange comes before the thumb is laid out for the new position.
  bar->SetRange(0, 100, 10, 0, 0, 0);
  events.bar = bar;
  events.changes = 0;
  const int topBefore = bar->GetButton(1)->GetTop();
  bar->SetRange(0, 100, 10, 90, 0, 0);
  ASSERT_EQ(events.changes, 1);
  EXPECT_EQ(events.thumbTopsAtChange[0], topBefore);
  EXPECT_GT(bar->GetButton(1)->GetTop(), topBefore);
  events.bar = nullptr;

  // The stored values again: no event, no layout, no repaint.
  TmyPaintRoot root(100, 220);
  Tmy_ScrollBar* painted = new Tmy_ScrollBar(&root, true, 0, 0, 16, 200, 0);
  painted->OnChange.Bind(&Events::Change, &events);
  painted->SetRange(0, 50, 5, 20, 3, 9);
  painted->GetButton(1)->Move(0, 0);
  root.ClearInvalid();
  events.changes = 0;
  painted->SetRange(0, 50, 5, 20, 3, 9);
  painted->SetMarkedRange(3, 9);
  painted->SetPosition(20);
  painted->SetPosition(999);  // clamped to 45
  EXPECT_EQ(painted->GetPosition(), 45);
  EXPECT_EQ(events.changes, 1);
  painted->SetPosition(45);
  EXPECT_EQ(events.changes, 1);
  painted->GetButton(1)->Move(0, 0);
  root.ClearInvalid();
  painted->SetRange(0, 50, 5, 45, 3, 9);
  EXPECT_EQ(painted->GetButton(1)->GetTop(), 0) << "no layout";
  EXPECT_EQ(root.GetInvalidations(), 0) << "no repaint";
  delete painted;
}

TEST_F(BarTest, PageSizeMovesThePositionBackWhenItWouldPassTheEnd) {
  Tmy_ScrollBar* bar = MakeBar(false, 10, 10, 200, 16);
  bar->SetRange(0, 100, 10, 85, 0, 0);
  events.changes = 0;
  bar->SetPageSize(20);
  EXPECT_EQ(bar->GetPageSize(), 20);
  EXPECT_EQ(bar->GetPageStep(), 20);
  EXPECT_EQ(bar->GetPosition(), 80);
  EXPECT_EQ(events.changes, 1);
  bar->SetPageSize(500);
  EXPECT_EQ(bar->GetPageSize(), 100);
  EXPECT_EQ(bar->GetPosition(), 0);
  bar->SetPageSize(-5);
  EXPECT_EQ(bar->GetPageSize(), 0) << "a negative page is raised to 0";
  bar->SetPosition(100);
  EXPECT_EQ(bar->GetPosition(), 100) << "the position reaches the maximum, never past it";
  bar->SetPageStep(7);
  EXPECT_EQ(bar->GetPageStep(), 7);
  EXPECT_EQ(bar->GetPageSize(), 0);
}

TEST_F(BarTest, ThumbGeometryFollowsOrientationReversalLengthAndBorder) {
  struct Case {
    const char* name;
    bool vertical, reversed;
    int w, h, borderStyle, borderSize;
    int64_t position;
    int wantStart, wantLength, wantCross;
  } cases[] = {
      // Client 16 x 200, arrows 16: track 168, thumb 16; span 90.
      {"vertical top", true, false, 16, 200, 0, 3, 0, 16, 16, 16},
      {"vertical middle", true, false, 16, 200, 0, 3, 45, 16 + 76, 16, 16},  // (152 x 45 + 45) / 90 = 76
      {"vertical end", true, false, 16, 200, 0, 3, 90, 16 + 152, 16, 16},
      {"horizontal middle", false, false, 200, 16, 0, 3, 45, 16 + 76, 16, 16},
      {"reversed at min", true, true, 16, 200, 0, 3, 0, 16 + 152, 16, 16},
      {"reversed at 30", false, true, 200, 16, 0, 3, 30, 16 + 152 - 51, 16, 16},  // (152 x 30 + 45) / 90 = 51
      // Too short for its arrows: the track counts as 5 pixels.
      {"too short", true, false, 16, 20, 0, 3, 45, 16 + 0, 5, 16},
      // Border style 3 size 2: client inset by 2, parts 12 wide; track 172,
      // thumb 17; start 2 + 12 + (155 x 90 + 45) / 90 = 169.
      {"bordered", true, false, 16, 200, 3, 2, 90, 2 + 12 + 155, 17, 12},
  };
  for (const Case& c : cases) {
    Tmy_ScrollBar* bar = MakeBar(c.vertical, 0, 0, c.w, c.h);
    bar->SetBorderStyle(c.borderStyle);
    bar->SetBorderSize(c.borderSize);
    bar->SetReversed(c.reversed);
    bar->SetPosition(c.position);
    Tmy_Btn2* thumb = bar->GetButton(1);
    EXPECT_EQ(c.vertical ? thumb->GetTop() : thumb->GetLeft(), c.wantStart) << c.name;
    EXPECT_EQ(c.vertical ? thumb->GetBoundsHeight() : thumb->GetBoundsWidth(), c.wantLength) << c.name;
    EXPECT_EQ(c.vertical ? thumb->GetBoundsWidth() : thumb->GetBoundsHeight(), c.wantCross) << c.name;
    delete bar;
  }

  // The thumb is at least twice the border width and the minimum length.
  Tmy_ScrollBar* bar = MakeBar(true, 0, 0, 30, 200);  // border 3: parts 24, track 146
  bar->SetRange(0, 10000, 1, 0, 0, 0);
  EXPECT_EQ(bar->GetButton(1)->GetBoundsHeight(), 6);
  bar->SetMinThumbLength(9);
  EXPECT_EQ(bar->GetButton(1)->GetBoundsHeight(), 9);
}

TEST_F(BarTest, ArrowsStepByTheLineStepDividedByTheModifiersAndAlwaysReportTheUserAction) {
  Tmy_ScrollBar* bar = MakeBar(true, 10, 10, 16, 200);
  bar->SetBorderStyle(0);
  bar->SetRange(0, 1000, 10, 500, 0, 0);
  bar->SetLineStep(5);
  events.changes = events.userScrolls = 0;
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 194);  // the down arrow
  EXPECT_EQ(bar->GetPosition(), 505);
  EXPECT_TRUE(bar->IsTracking()) << "an arrow held";
  Mouse(WM_LBUTTONUP, 0, 18, 194);
  EXPECT_FALSE(bar->IsTracking());
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 14);  // the up arrow
  Mouse(WM_LBUTTONUP, 0, 18, 14);
  EXPECT_EQ(bar->GetPosition(), 500);
  EXPECT_EQ(events.userScrolls, 2);

  // Shift: 5 / 10 = 0; nothing moves, yet each press and repeat reports.
  input.PressKey(VK_SHIFT);
  events.changes = events.userScrolls = 0;
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 194);
  EXPECT_EQ(events.userScrolls, 1);
  ASSERT_NE(TimerOf(bar->GetButton(2)), 0);
  for (int i = 0; i < 17; ++i) input.Tick(TimerOf(bar->GetButton(2)));  // the repeat starts on the 17th tick
  EXPECT_EQ(events.userScrolls, 2);
  input.Tick(TimerOf(bar->GetButton(2)));
  EXPECT_EQ(events.userScrolls, 3);
  Mouse(WM_LBUTTONUP, 0, 18, 194);
  EXPECT_EQ(bar->GetPosition(), 500);
  EXPECT_EQ(events.changes, 0);
  input.ReleaseKey(VK_SHIFT);

  struct Step {
    int key;
    int64_t lineStep, want;
  } steps[] = {{VK_SHIFT, 50, 505}, {VK_CONTROL, 500, 505}, {0, -3, 497}};
  for (const Step& s : steps) {
    bar->SetPosition(500);
    bar->SetLineStep(s.lineStep);
    if (s.key) input.PressKey(s.key);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 194);
    Mouse(WM_LBUTTONUP, 0, 18, 194);
    if (s.key) input.ReleaseKey(s.key);
    EXPECT_EQ(bar->GetPosition(), s.want) << "line step " << s.lineStep;
  }

  bar->SetLineStep(1);
  bar->SetPosition(500);
  bar->SetReversed(true);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 14);
  Mouse(WM_LBUTTONUP, 0, 18, 14);
  EXPECT_EQ(bar->GetPosition(), 501) << "reversed: the first arrow increases";
}

TEST_F(BarTest, ATrackPressStepsAtOnceRepeatsFollowingThePointerAndStopsAtTheRelease) {
  Tmy_ScrollBar* bar = MakeBar(true, 10, 10, 16, 200);
  bar->SetBorderStyle(0);
  bar->SetRange(0, 100, 10, 0, 0, 0);  // thumb at y 16..31 of the bar
  events.userScrolls = 0;
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 10 + 150);
  EXPECT_EQ(bar->GetPosition(), 10);
  EXPECT_EQ(events.userScrolls, 1);
  int timer = TimerOf(bar);
  ASSERT_NE(timer, 0);
  EXPECT_EQ(input.PeriodOf(timer), 500);

  input.Tick(timer);
  EXPECT_EQ(bar->GetPosition(), 20);
  timer = TimerOf(bar);
  EXPECT_EQ(input.PeriodOf(timer), 100) << "then every 100 ms";
  // The thumb reaches the pointer: the repeat goes on without moving.
  for (int i = 0; i < 12; ++i) input.Tick(TimerOf(bar));
  const int64_t reached = bar->GetPosition();
  Tmy_Btn2* thumb = bar->GetButton(1);
  EXPECT_LE(thumb->GetTop(), 150);
  EXPECT_GE(thumb->GetBottom(), 150);
  input.Tick(TimerOf(bar));
  EXPECT_EQ(bar->GetPosition(), reached);
  EXPECT_EQ(events.userScrolls, 15);
  EXPECT_NE(TimerOf(bar), 0);

  // The pointer moves above the thumb: the repeat follows it.
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 18, 10 + 5);
  input.Tick(TimerOf(bar));
  EXPECT_EQ(bar->GetPosition(), reached - 10);
  Mouse(WM_LBUTTONUP, 0, 18, 10 + 5);
  EXPECT_EQ(TimerOf(bar), 0) << "the release stops the repeat";

  // Reversed, a press before the thumb increases the position.
  bar->SetReversed(true);
  bar->SetPosition(50);
  const int top = thumb->GetTop();
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 10 + top - 3);
  Mouse(WM_LBUTTONUP, 0, 18, 10 + top - 3);
  EXPECT_EQ(bar->GetPosition(), 60);
}

TEST_F(BarTest, DraggingTheThumbMovesThePositionByTheDraggedShareOfTheTrack) {
  Tmy_ScrollBar* bar = MakeBar(true, 10, 10, 16, 200);
  bar->SetBorderStyle(0);
  // Client 200, arrows 16, thumb 16: the drag track is 200 - 32 - 16 = 152.
  bar->SetRange(0, 168, 16, 0, 0, 0);
  Tmy_Btn2* thumb = bar->GetButton(1);
  ASSERT_EQ(thumb->GetTop(), 16);
  events.userScrolls = events.changes = 0;
  Mouse(WM_MOUSEMOVE, 0, 18, 10 + 20);  // takes the anchor 4 pixels into the thumb
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 10 + 20);
  EXPECT_TRUE(bar->IsTracking());
  EXPECT_EQ(bar->GetPosition(), 0) << "a press on the thumb is no page click";
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 18, 10 + 20 + 19);
  EXPECT_EQ(bar->GetPosition(), 19) << "19 x 152 / 152";
  // The thumb moved with the position: the offset against the anchor is
  // what is still to go.
  const int thumbTop = thumb->GetTop();
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 18, 10 + thumbTop + 4);
  EXPECT_EQ(bar->GetPosition(), 19);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 18, 10 + 400);
  EXPECT_EQ(bar->GetPosition(), 152) << "the end of the range";
  EXPECT_EQ(events.userScrolls, 0);
  Mouse(WM_LBUTTONUP, 0, 18, 10 + 400);
  EXPECT_EQ(events.userScrolls, 1) << "the release reports the user action";
  EXPECT_FALSE(bar->IsTracking());
  EXPECT_FALSE(thumb->IsPressed()) << "the thumb never shows pressed";

  bar->SetReversed(true);
  bar->SetPosition(100);
  const int reversedTop = thumb->GetTop();
  Mouse(WM_MOUSEMOVE, 0, 18, 10 + reversedTop + 2);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 18, 10 + reversedTop + 2);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 18, 10 + reversedTop + 12);
  Mouse(WM_LBUTTONUP, 0, 18, 10 + reversedTop + 12);
  EXPECT_EQ(bar->GetPosition(), 90) << "reversed: dragging down decreases";

  // A bar without room for a drag divides by 1.
  Tmy_ScrollBar* tight = MakeBar(true, 100, 10, 16, 48);  // 48 - 32 - 16 = 0
  tight->SetBorderStyle(0);
  tight->SetRange(0, 1000, 500, 0, 0, 0);
  tight->SetMinThumbLength(16);
  Mouse(WM_MOUSEMOVE, 0, 108, 10 + 20);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 108, 10 + 20);
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, 108, 10 + 21);
  Mouse(WM_LBUTTONUP, 0, 108, 10 + 21);
  EXPECT_EQ(tight->GetPosition(), 500);
}

TEST_F(BarTest, ADisabledBarHidesItsThumbAndDisablesItsArrowsUntilEnabled) {
  Tmy_ScrollBar* bar = MakeBar(false, 10, 10, 200, 16);
  bar->SetEnabled(false);
  EXPECT_TRUE(bar->GetButton(1)->IsHidden());
  EXPECT_FALSE(bar->GetButton(0)->IsEnabled());
  EXPECT_FALSE(bar->GetButton(2)->IsEnabled());
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 100, 18);
  Mouse(WM_LBUTTONUP, 0, 100, 18);
  EXPECT_EQ(bar->GetPosition(), 0);
  bar->SetEnabled(true);
  EXPECT_FALSE(bar->GetButton(1)->IsHidden());
  EXPECT_TRUE(bar->GetButton(0)->IsEnabled());
  EXPECT_TRUE(bar->GetButton(2)->IsEnabled());

  bar->SetTextColor(RGB(1, 2, 3));
  EXPECT_EQ(bar->GetButton(0)->GetIndicatorColor(), RGB(1, 2, 3));
  EXPECT_EQ(bar->GetButton(2)->GetIndicatorDownColor(), RGB(1, 2, 3));
}

TEST(ScrollBarPaint, SkinnedBarsDrawTwoRailsAndAMarkedBandAtLeastOnePixelLong) {
  constexpr COLORREF kFace = RGB(40, 40, 48), kRail = RGB(0, 220, 120);
  TmyPaintRoot root(60, 220);
  root.SetFaceColor(static_cast<int>(RGB(200, 0, 0)));
  root.SetSkinned(true);
  Tmy_ScrollBar bar(&root, true, 0, 0, 16, 216, 0);
  ASSERT_TRUE(bar.GetButton(0)->IsSkinned());
  bar.GetStyle()->MakeUnique();
  bar.SetBorderStyle(0);
  bar.SetFaceColor(static_cast<int>(kFace));
  bar.SetTextColor(static_cast<int>(kRail));
  // Arrows 16 long: the track runs from 16 to 200, 184 pixels; the thumb
  // sits at the end, clear of the probes.
  bar.SetRange(0, 184, 10, 174, 23, 46);
  root.Paint();
  // Rails at 16 / 2 - 2 = 6 and 15 - 6 = 9; the band between them.
  EXPECT_EQ(root.Pixel(6, 100), kRail);
  EXPECT_EQ(root.Pixel(9, 100), kRail);
  EXPECT_EQ(root.Pixel(7, 100), kFace);
  EXPECT_EQ(root.Pixel(5, 100), kFace);
  EXPECT_EQ(root.Pixel(7, 16 + 23), kRail);
  EXPECT_EQ(root.Pixel(8, 16 + 45), kRail);
  EXPECT_EQ(root.Pixel(8, 16 + 46), kFace) << "the band ends before its high mark";
  EXPECT_EQ(root.Pixel(8, 16 + 22), kFace);

  bar.SetMarkedRange(30, 30);
  root.Paint();
  for (int y = 16; y < 180; ++y) EXPECT_EQ(root.Pixel(7, y), kFace) << "no band for equal marks, y " << y;

  // Two marks on one pixel: a band 1 pixel long.
  bar.SetRange(0, 1840, 100, 1740, 300, 305);
  root.Paint();
  EXPECT_EQ(root.Pixel(7, 16 + 30), kRail);
  EXPECT_EQ(root.Pixel(7, 16 + 31), kFace);
  EXPECT_EQ(root.Pixel(7, 16 + 29), kFace);

  bar.SetEnabled(false);
  bar.SetDisabledTextColor(static_cast<int>(RGB(90, 90, 90)));
  root.Paint();
  EXPECT_EQ(root.Pixel(6, 100), RGB(90, 90, 90)) << "rails in the disabled-text colour";
}

TEST(ScrollBarPaint, ClassicBarsPaintAsTheirPanel) {
  TmyPaintRoot root(220, 20);
  Tmy_ScrollBar bar(&root, false, 0, 0, 216, 16, 0);
  bar.GetStyle()->MakeUnique();
  bar.SetFaceColor(static_cast<int>(RGB(10, 200, 10)));
  bar.SetShadow(200);
  bar.SetRange(0, 100, 100, 0, 0, 0);  // no thumb
  root.Paint();
  EXPECT_EQ(root.Pixel(100, 8), RGB(10, 200, 10));
  EXPECT_NE(root.Pixel(100, 0), RGB(10, 200, 10)) << "the panel's frame";
}

namespace {

// The windowed twin in a hidden window; its mouse messages go to its own
// window.
class WindowedBarTest : public ::testing::Test {
protected:
  WindowedBarTest() : host("host", WS_POPUP, 0, 0, 0, 400, 300, nullptr) {}
  TmyScrollBar* MakeBar(bool vertical) {
    auto* bar = new TmyScrollBar(host.GetHandle(), vertical, 10, 10, vertical ? 16 : 200, vertical ? 200 : 16, 0);
    bar->OnChange.Bind(&Events::Change, &events);
    return bar;
  }
  static Tmy_Btn2* Part(TmyControl* bar, int index) {
    TmyControl* c = bar->GetFirstChild();
    for (int i = 0; i < index && c; ++i) c = c->GetNextSibling();
    return static_cast<Tmy_Btn2*>(c);
  }
  static void Mouse(TmyScrollBar* bar, UINT message, WPARAM keys, int x, int y) {
    SendMessageA(bar->GetHandle(), message, keys, MAKELPARAM(x, y));
  }

  TInputFixture input;
  TmyComponent host;
  Events events;
};

}  // namespace

TEST_F(WindowedBarTest, SharesTheModelAndDiffersInMirrorSnapPagingAndRelease) {
  TmyScrollBar* bar = MakeBar(true);
  EXPECT_EQ(bar->GetTypeId(), 93);
  EXPECT_EQ(GetWindowLongA(bar->GetHandle(), GWL_STYLE) & (WS_CHILD | WS_CLIPCHILDREN),
            static_cast<LONG>(WS_CHILD | WS_CLIPCHILDREN));
  bar->SetBorderStyle(0);
  Tmy_Btn2* thumb = Part(bar, 2);
  EXPECT_EQ(Part(bar, 0)->GetKind(), kGlyphTriangleUp);
  EXPECT_EQ(Part(bar, 1)->GetKind(), kGlyphTriangleDown);
  EXPECT_FALSE(thumb->IsPressable());
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_EQ(thumb->GetTop(), 16);
  EXPECT_EQ(thumb->GetBoundsHeight(), 16);

  // Reversed, the windowed bar mirrors through the span: (152 x (90 - 30) + 45) / 90.
  bar->SetRange(0, 100, 10, 30);
  bar->SetReversed(true);
  EXPECT_EQ(thumb->GetTop(), 16 + 101);
  bar->SetReversed(false);

  // Thumb drags snap to whole line steps.
  bar->SetRange(0, 168, 16, 0);  // thumb 16: drag track 152, span 152
  bar->SetLineStep(5);
  events.changes = 0;
  Mouse(bar, WM_MOUSEMOVE, 0, 8, 20);
  Mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, 8, 20);
  EXPECT_TRUE(bar->IsTracking());
  Mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, 8, 20 + 13);
  EXPECT_EQ(bar->GetPosition(), 15) << "13 snapped to 15";
  Mouse(bar, WM_LBUTTONUP, 0, 8, 20 + 13);
  EXPECT_FALSE(bar->IsTracking());
  const int changes = events.changes;
  Mouse(bar, WM_MOUSEMOVE, 0, 8, thumb->GetTop() + 2);
  Mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, 8, thumb->GetTop() + 2);
  Mouse(bar, WM_LBUTTONUP, 0, 8, thumb->GetTop() + 2);
  EXPECT_EQ(events.changes, changes + 1) << "the release fires OnChange without a move";

  // A 0 line step: no snapping and no division by it.
  bar->SetLineStep(0);
  bar->SetPosition(0);
  Mouse(bar, WM_MOUSEMOVE, 0, 8, 20);
  Mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, 8, 20);
  Mouse(bar, WM_MOUSEMOVE, MK_LBUTTON, 8, 20 + 13);
  Mouse(bar, WM_LBUTTONUP, 0, 8, 20 + 13);
  EXPECT_EQ(bar->GetPosition(), 13);

  // Page clicks step by the page size on window timer 1 until the release.
  bar->SetLineStep(1);
  bar->SetRange(0, 100, 10, 0);
  Mouse(bar, WM_LBUTTONDOWN, MK_LBUTTON, 8, 150);
  EXPECT_EQ(bar->GetPosition(), 10);
  bar->DoOnTimer(TmyScrollBar::kRepeatTimer);
  EXPECT_EQ(bar->GetPosition(), 20);
  Mouse(bar, WM_LBUTTONUP, 0, 8, 150);
  bar->SetPageSize(-4);
  EXPECT_EQ(bar->GetPosition(), 20);
  bar->SetPosition(500);
  EXPECT_EQ(bar->GetPosition(), 100) << "a negative page is raised to 0";
}

TEST_F(WindowedBarTest, SkinnedWindowedBarsDrawTheRailsOverTheirFace) {
  TmyScrollBar* bar = MakeBar(true);
  bar->SetBorderStyle(0);
  bar->SetSkinned(true);
  EXPECT_TRUE(Part(bar, 2)->IsSkinned()) << "the parts take the look too";
  bar->SetFaceColor(static_cast<int>(RGB(30, 30, 30)));
  bar->SetTextColor(static_cast<int>(RGB(250, 200, 0)));
  TmyBitmap32 out(16, 200);
  bar->WMPaint(out.GetDC());
  GdiFlush();
  // Rails at 16 / 2 - 2 = 6 and 9 between the arrows (16 to 184).
  EXPECT_EQ(::GetPixel(out.GetDC(), 6, 100), RGB(250, 200, 0));
  EXPECT_EQ(::GetPixel(out.GetDC(), 9, 17), RGB(250, 200, 0));
  EXPECT_EQ(::GetPixel(out.GetDC(), 7, 100), RGB(30, 30, 30));
  EXPECT_EQ(::GetPixel(out.GetDC(), 6, 190), RGB(30, 30, 30)) << "no rail beside the arrows";
}
