// HALVEX_GUI_TEST: real windows on the shared desktop.
// The scope's mouse handling through the window's own mouse messages: marker
// drags by edge, centre, band and press-anywhere, which marker wins a press,
// frequency reports, the right-button range selection and the cursors.
#include <gtest/gtest.h>

#include <vector>

#include "myapplication.h"
#include "mycomponent.h"
#include "myinput.h"
#include "scopetesting.h"

namespace {

// One marker drag report. The code carries the marker index times 65536 plus the part being
// dragged, so for marker 0 it is just the part.
struct Drag {
  uint32_t code;
  int64_t delta;
};
struct Range {
  int64_t low, high;
};

// Keeps every report in arrival order, so a test can check how many came as well as what they
// held. The handlers only store and never move a marker, so a marker stays where the test put it
// during a drag.
struct Recorder {
  std::vector<Drag> drags;
  std::vector<int64_t> frequencies;
  // Parallel to frequencies: keys[i] holds the button flags that came with frequencies[i].
  std::vector<uint32_t> keys;
  std::vector<Range> ranges;
  void OnDrag(TmyScope*, uint32_t code, int64_t delta) { drags.push_back({code, delta}); }
  void OnFrequency(TmyScope*, int64_t f, uint32_t k) {
    frequencies.push_back(f);
    keys.push_back(k);
  }
  void OnRange(TmyScope*, int64_t low, int64_t high) { ranges.push_back({low, high}); }
};

// A window holding one borderless scope at its origin, events recorded.
class ScopeMouse : public ::testing::Test {
protected:
  ScopeMouse() : window("scope", WS_POPUP | WS_VISIBLE, 0, 20, 20, 480, 300, nullptr) {
    scope = new TTestScope(&window, 0, 0, 480, 300, 1);
    UseTestColours(scope);
    scope->OnMarkerDrag.Bind(&Recorder::OnDrag, &events);
    scope->OnFrequencyMouse.Bind(&Recorder::OnFrequency, &events);
    scope->OnRangeSelect.Bind(&Recorder::OnRange, &events);
    // The plot geometry is read once here, and the helpers below rely on it, so it holds only
    // while the scope keeps its size.
    left = scope->GetPlotLeft();
    top = scope->GetPlotTop();
    width = scope->GetPlotWidth();
    height = scope->GetPlotHeight();
    mid = top + height / 2;
    // Four rows below the plot, inside the axis band where a right press starts a range selection.
    axis = top + height + 4;
  }

  // SendMessageA returns only after the window has handled the message, so a test can check the
  // result on the next line. The scope fills the borderless window from its origin, so window and
  // scope coordinates are the same.
  void Send(UINT message, WPARAM keys, int x, int y) {
    SendMessageA(window.GetHandle(), message, keys, MAKELPARAM(x, y));
  }
  void LeftPress(int x, int y) { Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
  void LeftDrag(int x, int y) { Send(WM_MOUSEMOVE, MK_LBUTTON, x, y); }
  void LeftRelease(int x, int y) { Send(WM_LBUTTONUP, 0, x, y); }
  void Hover(int x, int y) { Send(WM_MOUSEMOVE, 0, x, y); }
  int X(int64_t f) { return scope->FrequencyToX(f); }
  // The frequency expected from a button press in column x: the division truncates. Like
  // MoveFrequency it assumes the plot shows -18000 to 18000, so neither fits after a zoom.
  int64_t PressFrequency(int x) { return -18000 + int64_t(x - left) * 36000 / width; }
  // The frequency expected from a move: adding half the width first rounds to the nearest. Were
  // the plot 470 columns wide, column 1 would give -17923 here and -17924 from PressFrequency.
  int64_t MoveFrequency(int x) { return -18000 + (int64_t(x - left) * 36000 + width / 2) / width; }

  TmyComponent window;
  TTestScope* scope;  // the window deletes it
  Recorder events;
  int left, top, width, height, mid, axis;
};

}  // namespace

TEST_F(ScopeMouse, ACentrePressDragsReportingDeltasAgainstTheCentre) {
  // Centre 0 and width 8000 put the edges at -4000 and 4000, far enough apart that each press
  // below can reach only one part.
  scope->SetMarker(0, 0, 8000, "", RGB(90, 0, 0), kMarkerDragLower | kMarkerCentreLine | kMarkerDragUpper);
  const int xc = X(0);
  LeftPress(xc + 2, mid);
  EXPECT_EQ(scope->GetDragCode(), kDragCentre) << "within 2 pixels of the centre line";
  EXPECT_TRUE(events.frequencies.empty()) << "a press on a marker reports no frequency";
  LeftDrag(xc + 5, mid);
  LeftDrag(xc + 6, mid);
  ASSERT_EQ(events.drags.size(), 2u);
  EXPECT_EQ(events.drags[0].code, kDragCentre);
  EXPECT_EQ(events.drags[0].delta, MoveFrequency(xc + 5));
  EXPECT_EQ(events.drags[1].delta, MoveFrequency(xc + 6)) << "against the centre, not the last step";
  EXPECT_TRUE(events.frequencies.empty());
  LeftRelease(xc + 6, mid);
  EXPECT_EQ(scope->GetDragCode(), 0u);

  // The edges report against themselves; 3 pixels away hits nothing.
  const int x1 = X(-4000), x2 = X(4000);
  LeftPress(x1 - 1, mid);
  EXPECT_EQ(scope->GetDragCode(), kDragLowerEdge);
  LeftDrag(x1 - 4, mid);
  // An edge drag is measured from the edge's own frequency, so -4000 is subtracted. The centre
  // drags above needed no subtraction because that centre is 0.
  EXPECT_EQ(events.drags.back().delta, MoveFrequency(x1 - 4) - (-4000));
  LeftRelease(x1 - 4, mid);
  LeftPress(x2 + 2, mid);
  EXPECT_EQ(scope->GetDragCode(), kDragUpperEdge);
  LeftRelease(x2 + 2, mid);
  LeftPress(x1 - 3, mid);
  EXPECT_EQ(scope->GetDragCode(), 0u) << "3 pixels from the edge";
  ASSERT_EQ(events.frequencies.size(), 1u) << "a press that hits nothing reports its frequency";
  EXPECT_EQ(events.frequencies[0], PressFrequency(x1 - 3));
  EXPECT_EQ(events.keys[0], static_cast<uint32_t>(MK_LBUTTON));
  LeftRelease(x1 - 3, mid);
}

TEST_F(ScopeMouse, ThePressGoesToTheActiveMarkerThenTheLowestAboveItElseTheHighestBelow) {
  // All three centre lines lie on frequency 0, so one press hits them all and only the active
  // index can decide between them.
  scope->SetMarker(2, 0, 4000, "", RGB(90, 0, 0), kMarkerCentreLine);
  scope->SetMarker(5, 0, 6000, "", RGB(0, 90, 0), kMarkerCentreLine);
  scope->SetMarker(9, 0, 2000, "", RGB(0, 0, 90), kMarkerCentreLine);
  // Active 3 is unused, so the search goes up and finds 5. Active 10 and 32 have nothing above
  // them and fall back to 9, the highest below.
  const struct {
    int32_t active;
    uint32_t winner;
  } cases[] = {{32, 9}, {5, 5}, {2, 2}, {3, 5}, {6, 9}, {10, 9}, {0, 2}};
  for (const auto& c : cases) {
    scope->SetActiveMarker(c.active);
    LeftPress(X(0), mid);
    EXPECT_EQ(scope->GetDragCode(), c.winner * 65536 + kDragCentre) << "active " << c.active;
    LeftRelease(X(0), mid);
  }
}

TEST_F(ScopeMouse, PressAnywhereMarkersDragByColumnsAndReportTheirOwnIndex) {
  scope->SetMarker(3, 9000, 2000, "", RGB(90, 0, 0), kMarkerPressAnywhere);
  scope->SetMarker(7, -9000, 2000, "", RGB(0, 90, 0), kMarkerCentreLine);
  // Frequency 0 lies outside both markers, which cover 8000 to 10000 and -10000 to -8000, so no
  // part is hit here.
  const int x = X(0);
  LeftPress(x, mid);
  EXPECT_EQ(scope->GetDragCode(), 3u * 65536 + kDragPressAnywhere) << "the index of the marker that has style 8";
  LeftDrag(x + 10, mid);
  LeftDrag(x + 4, mid);
  ASSERT_EQ(events.drags.size(), 2u);
  EXPECT_EQ(events.drags[0].delta, 10 * 36000 / width);
  // Column 10 back to column 4 is -6. Measured from the press it would have been +4, unlike a
  // centre drag, which reports its whole offset each time.
  EXPECT_EQ(events.drags[1].delta, -6 * 36000 / width) << "from the last move";
  LeftRelease(x + 4, mid);
  LeftPress(X(-9000), mid);
  EXPECT_EQ(scope->GetDragCode(), 7u * 65536 + kDragCentre) << "a part that is hit wins over press-anywhere";
  LeftRelease(X(-9000), mid);

  // Marker 0 keeps the old code 4; a right press in the axis band selects.
  scope->GetMarker(3)->used = 0;
  // Marker 3 was taken out of use first, so marker 0 is now the only one that accepts a press
  // anywhere.
  scope->SetMarker(0, 9000, 2000, "", RGB(90, 0, 0), kMarkerPressAnywhere);
  LeftPress(x, mid);
  EXPECT_EQ(scope->GetDragCode(), 4u);
  LeftRelease(x, mid);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, x, axis);
  EXPECT_EQ(scope->GetDragCode(), 0u);
  EXPECT_EQ(scope->GetSelectionStart(), PressFrequency(x));
  Send(WM_RBUTTONUP, 0, x, axis);
}

TEST_F(ScopeMouse, BandsDragByAHalfThatIsNotInTheBackColour) {
  scope->SetMarker(4, 0, 8000, "", RGB(90, 0, 0), kMarkerDragBand);
  scope->GetMarker(4)->colourLower = kBack;  // an upper sideband
  // The band runs from -4000 to 4000, so -2000 is the middle of the lower half and 2000 the middle
  // of the upper one, both well clear of the edges.
  LeftPress(X(-2000), mid);
  EXPECT_EQ(scope->GetDragCode(), 0u) << "the invisible half";
  LeftRelease(X(-2000), mid);
  LeftPress(X(2000), mid);
  EXPECT_EQ(scope->GetDragCode(), 4u * 65536 + kDragBand);
  LeftDrag(X(2000) + 3, mid);
  EXPECT_EQ(events.drags.back().delta, 3 * 36000 / width);
  LeftRelease(X(2000) + 3, mid);
}

TEST_F(ScopeMouse, RightDragInTheAxisBandSelectsARangeInIncreasingOrder) {
  // The drag runs from the higher frequency to the lower one, so the report has to swap the two
  // ends.
  const int a = X(6000), b = X(-3000);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, a, axis);
  EXPECT_EQ(scope->GetSelectionStart(), PressFrequency(a));
  Send(WM_MOUSEMOVE, MK_RBUTTON, b, axis);
  EXPECT_EQ(scope->GetSelectionEnd(), MoveFrequency(b));
  EXPECT_TRUE(events.frequencies.empty()) << "no frequency reports while selecting";
  Send(WM_RBUTTONUP, 0, b, axis);
  ASSERT_EQ(events.ranges.size(), 1u);
  // The ends round differently: the one set by the press is truncated, the one set by the move is
  // rounded to the nearest.
  EXPECT_EQ(events.ranges[0].low, MoveFrequency(b));
  EXPECT_EQ(events.ranges[0].high, PressFrequency(a));
  // A selection start below the lowest visible frequency means that nothing is selected.
  EXPECT_LT(scope->GetSelectionStart(), scope->GetFrequencyLow()) << "cleared after the report";

  Send(WM_RBUTTONDOWN, MK_RBUTTON, a, axis);
  Send(WM_RBUTTONUP, 0, a, axis);
  EXPECT_EQ(events.ranges.size(), 1u) << "a release without movement selects nothing";

  // A right press in the plot clears a started selection.
  Send(WM_RBUTTONDOWN, MK_RBUTTON, a, axis);
  // No button release comes between the two presses, so it is the second press itself that drops
  // the selection.
  Send(WM_RBUTTONDOWN, MK_RBUTTON, a, mid);
  EXPECT_LT(scope->GetSelectionStart(), scope->GetFrequencyLow());
  Send(WM_RBUTTONUP, 0, a, mid);
  scope->rangeSelect = 0;
  Send(WM_RBUTTONDOWN, MK_RBUTTON, a, axis);
  EXPECT_LT(scope->GetSelectionStart(), scope->GetFrequencyLow()) << "range selection off";
  Send(WM_RBUTTONUP, 0, a, axis);
}

TEST_F(ScopeMouse, AfterARangeZoomTheColumnUnderThePointerReportsItsNewFrequency) {
  // The owner zooms to the selected range, as the main window does.
  struct Zoomer {
    TmyScope* scope;
    void OnRange(TmyScope*, int64_t low, int64_t high) { scope->SetFrequencyRange(low, high); }
  } zoomer{scope};
  // Only the range report goes to the zoomer; frequency reports still reach events, which the
  // checks below depend on.
  scope->OnRangeSelect.Bind(&Zoomer::OnRange, &zoomer);
  const int a = X(-9000), b = X(9000);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, a, axis);
  Send(WM_MOUSEMOVE, MK_RBUTTON, b, axis);
  Send(WM_RBUTTONUP, 0, b, axis);
  const int64_t low = scope->GetFrequencyLow(), high = scope->GetFrequencyHigh();
  // Shows that the zoom took place before the new limits are used to work out the expected
  // frequency.
  ASSERT_EQ(high, MoveFrequency(b));
  ASSERT_FALSE(events.frequencies.empty()) << "reported without a move";
  // The same rounding as MoveFrequency, but with the zoomed limits in place of -18000 and 36000.
  EXPECT_EQ(events.frequencies.back(), low + (int64_t(b - left) * (high - low) + width / 2) / width)
      << "the pointer's column in the new range";
  EXPECT_EQ(events.keys.back(), 0u) << "no click";
}

TEST_F(ScopeMouse, MovesReportTheNearestFrequencyInsideThePlotOnly) {
  Hover(left + 100, mid);
  Hover(left + 100, mid);  // the same column: nothing
  Hover(left + 150, top);  // on the top row: ignored
  Hover(left + 200, top + height + 2);  // below the plot: no report
  Hover(left + width + 30, mid);  // limited to the last column, which reports nothing
  // One count covers all five moves: only the first may report, so a report from any of the others
  // fails here.
  ASSERT_EQ(events.frequencies.size(), 1u);
  EXPECT_EQ(events.frequencies[0], MoveFrequency(left + 100));
  Hover(left + 3, mid);
  EXPECT_EQ(events.frequencies.back(), MoveFrequency(left + 3));
  LeftPress(left + 30, mid);
  EXPECT_EQ(events.frequencies.back(), PressFrequency(left + 30)) << "a press truncates";
  LeftRelease(left + 30, mid);
}

TEST_F(ScopeMouse, ThePointerShowsWhatCanBeDragged) {
  // Marker 1 spans -8000 to -4000 with its centre at -6000, so -7000 falls in the lower half and
  // -5000 in the upper half, which is given the back colour below.
  scope->SetMarker(1, -6000, 4000, "", RGB(90, 0, 0), kMarkerDragLower | kMarkerDragUpper | kMarkerDragBand);
  scope->SetMarker(2, 9000, 2000, "", RGB(0, 90, 0), kMarkerCentreLine);
  scope->GetMarker(1)->colourUpper = kBack;
  const struct {
    int x;
    HCURSOR cursor;
    const char* where;
  } cases[] = {
      {X(-8000) + 2, scope->sizeCursor, "lower edge"},
      {X(-4000) - 2, scope->sizeCursor, "upper edge"},
      {X(9000) + 1, scope->sizeCursor, "centre line"},
      {X(-7000), scope->handCursor, "coloured half"},
      {X(-5000), gApplication.GetDefaultCursor(), "half in the back colour"},
      {X(0), gApplication.GetDefaultCursor(), "no marker"},
      {X(-8000) + 3, scope->handCursor, "3 pixels inside the edge: the band"},
  };
  for (const auto& c : cases) {
    Hover(c.x, mid);
    EXPECT_EQ(scope->GetCursor(), c.cursor) << c.where;
  }
  // The loop only compares handles, so it would prove little if the size cursor were null or the
  // same as the default one.
  ASSERT_NE(scope->sizeCursor, nullptr);
  ASSERT_NE(scope->handCursor, nullptr);
  ASSERT_NE(scope->sizeCursor, gApplication.GetDefaultCursor());
}

TEST_F(ScopeMouse, MoveMouseToPutsThePointerOnTheFrequencysColumnInItsRow) {
  // Static because the lambdas below are used as plain function pointers and so cannot capture a
  // local variable.
  static POINT pointer = {5, 77};
  TmyInputSeam seam = {};
  seam.cursorPos = [](POINT* p) {
    *p = pointer;
    return TRUE;
  };
  seam.setCursorPos = [](int x, int y) {
    pointer = {x, y};
    return TRUE;
  };
  SetInputSeam(&seam);
  // Moves the scope off the window's origin, so a result that ignored the scope's own position
  // would miss the expected column.
  scope->Move(30, 0);
  POINT origin;
  scope->GetScreenPosition(&origin, true);
  scope->MoveMouseTo(9000);
  // The seam is a local variable, so it is removed before the test ends and before any check runs.
  SetInputSeam(nullptr);
  EXPECT_EQ(pointer.x, origin.x + X(9000));
  // The row read through cursorPos must come back unchanged; only the column may move.
  EXPECT_EQ(pointer.y, 77);
}
