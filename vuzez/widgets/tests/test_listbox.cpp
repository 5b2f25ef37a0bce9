// HALVEX_GUI_TEST: real windows on the shared desktop.
// The list box through real messages: clicks, double and triple clicks timed
// through the input seam (also below the last row), keys at the list's ends,
// the selection on its row across insertions and deletions, the modes that
// keep the number, multiple selection, the wheel, rows drawn by the owner;
// by pixels the selection colours and the drum display's big middle row and
// wrapping rows.
#include <gtest/gtest.h>

#include <string>

#include "../../framework/tests/inputfixture.h"
#include "mybitmap.h"
#include "mycomponent.h"
#include "mylistbox.h"
#include "myscrollbar.h"

namespace {

// Drives a real list box with window messages and checks its state, the handler counters and the
// painted pixels afterwards. Each test first calls Make, which creates the list inside the host
// window, fills it and connects its events to the counters here. RowY turns a row number into a
// client coordinate for Click and Down, and Render paints the list into a bitmap for reading
// pixels. Time for the clicks comes from input.ticks, which moves only when a test changes it, so
// the intervals between clicks are exact.
struct Events {
  int clicks = 0, doubles = 0, changes = 0, scrolls = 0, drawn = 0;
  void Click(TmyControl*) { ++clicks; }
  void Double(TmyControl*) { ++doubles; }
  void Change(TmyControl*) { ++changes; }
  void Scroll(TmyControl*) { ++scrolls; }
  // Counts every call but paints only row 1 itself. Clearing drawDefault there keeps the list from
  // painting over the green; for the other rows the flag stays as it came.
  void DrawGreen(TmyControl*, HDC dc, RECT* r, int index, bool& drawDefault) {
    ++drawn;
    if (index == 1) {
      HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
      FillRect(dc, r, green);
      DeleteObject(green);
      drawDefault = false;
    }
  }
};

// The channel sum runs from 0 to 765. Black text gives 0 and counts as dark, while the selection
// colour used below (200 + 180 + 0 = 380) and white do not. A back colour of RGB(0, 0, 90) would
// count as dark too, so this suits only rows with a light background.
bool Dark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 300; }

// Members are built in the order of their declaration, so the input seam exists before the host
// window and outlives it.
class ListBoxTest : public ::testing::Test {
protected:
  ListBoxTest() : host("host", WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 400, nullptr) {}
  // The handlers are bound after the rows are added, so filling the list cannot touch the
  // counters. Each text carries the row's original number, which lets a test recognise a row after
  // it has moved. The constructor's last argument, 1, makes a list that holds items; with 0 it
  // only counts rows.
  TmyListBox* Make(int mode, int rows, int height = 200) {
    list = new TmyListBox(host.GetHandle(), 10, 10, 200, height, mode, 1);
    for (int i = 0; i < rows; ++i) list->AddItem(TmyString(("row " + std::to_string(i)).c_str()));
    list->OnItemClick.Bind(&Events::Click, &events);
    list->OnItemDblClick.Bind(&Events::Double, &events);
    list->OnSelChange.Bind(&Events::Change, &events);
    list->OnScroll.Bind(&Events::Scroll, &events);
    return list;
  }
  // The middle of a row (or of where row n would be) in client coordinates.
  int RowY(int row) { return list->GetBorderSize() + row * list->GetTextHeight() + list->GetTextHeight() / 2; }
  // SendMessageA returns after the list has handled the message, so a test can check the result at
  // once. The x of 40 lies inside the 200 pixel wide list, clear of its frame and bar.
  void Down(int y, int keys = 0) {
    SendMessageA(list->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(40, y));
  }
  void Click(int y, int keys = 0) {
    Down(y, keys);
    SendMessageA(list->GetHandle(), WM_LBUTTONUP, keys, MAKELPARAM(40, y));
  }
  // Goes straight to the list's window, so the test does not depend on keyboard focus.
  void Key(int key) { SendMessageA(list->GetHandle(), WM_KEYDOWN, static_cast<WPARAM>(key), 0); }
  // The list's client area as a paint through its window procedure renders it.
  void Render(TmyBitmap32* canvas) {
    InvalidateRect(list->GetHandle(), nullptr, FALSE);
    // The target DC travels in wParam, so the list draws into the bitmap instead of on the screen.
    SendMessageA(list->GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(canvas->GetDC()), 0);
    // GDI may hold drawing calls back in a batch; the flush completes them before pixels are read.
    GdiFlush();
  }

  TInputFixture input;
  TmyComponent host;
  TmyListBox* list = nullptr;
  Events events;
};

}  // namespace

TEST_F(ListBoxTest, ClicksAndQuickSecondAndThirdClicks) {
  Make(0, 5);
  EXPECT_EQ(list->GetTypeId(), 9);
  input.ticks = 100000;
  Click(RowY(1));
  EXPECT_EQ(events.clicks, 1);
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_EQ(events.changes, 1);
  // One millisecond inside the limit: the second click raises the double click event instead of
  // another click, so clicks stays at 1.
  input.ticks += GetDoubleClickTime() - 1;
  Click(RowY(1));
  EXPECT_EQ(events.clicks, 1);
  EXPECT_EQ(events.doubles, 1);
  // Now exactly the full double click time has passed since the first click. The limit itself is
  // already too late, and the double click in between did not restart the measurement.
  input.ticks += 1;
  Click(RowY(1));
  EXPECT_EQ(events.doubles, 1) << "counted from the first click, the third comes too late";
  EXPECT_EQ(events.clicks, 2);
  // The late click began a new series. The next two come 10 and 20 ms after it, so both are double
  // clicks and the count goes from 1 to 3.
  input.ticks += 10;
  Click(RowY(1));
  input.ticks += 10;
  Click(RowY(1));
  EXPECT_EQ(events.doubles, 3) << "a third quick click is a double click again";
  EXPECT_EQ(events.changes, 1) << "the selected row selected again raises nothing";

  input.ticks += 100000;
  Click(RowY(1));
  input.ticks += 5;
  Click(RowY(2));
  EXPECT_EQ(events.doubles, 3) << "another row is no double click";
  EXPECT_EQ(list->GetItemIndex(), 2);
}

TEST_F(ListBoxTest, ClicksBelowTheLastRowSelectNothingButStillCount) {
  Make(0, 3);
  input.ticks = 100000;
  Click(RowY(1));
  // Starts the counters afresh once row 1 is selected. The assignment keeps the same object, so
  // the handlers bound to its address stay valid.
  events = Events();
  input.ticks += 100000;
  Click(RowY(6));
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_EQ(events.clicks, 1);
  // Both clicks miss the three rows, at different heights, yet they pair up as a double click: two
  // misses count as the same place, unlike two different rows.
  input.ticks += 10;
  Click(RowY(7));
  EXPECT_EQ(events.doubles, 1);
  EXPECT_EQ(events.changes, 0);
}

TEST_F(ListBoxTest, KeysStopAtTheListsEnds) {
  Make(0, 30, 120);
  const int page = static_cast<int>(list->GetScrollBar()->GetPageSize());
  ASSERT_EQ(page, list->GetVisibleRows());
  // The page must exceed 2 for the case {27, VK_NEXT, 29} to test the stop at the end, since 27 +
  // 2 would reach row 29 without any clamping.
  ASSERT_GT(page, 2);
  struct Case {
    int start;
    int key;
    int expected;
  } cases[] = {
      {-1, VK_DOWN, 0}, {0, VK_UP, 0},   {5, VK_UP, 4},         {29, VK_DOWN, 29},  {3, VK_DOWN, 4},
      {27, VK_NEXT, 29}, {1, VK_PRIOR, 0}, {3, VK_NEXT, 3 + page}, {20, VK_PRIOR, 20 - page},
  };
  for (const Case& c : cases) {
    // Each case starts from a cleared selection. The index is checked first because -1 means no
    // selection and must not be cast to an unsigned row number. A start of -1 leaves nothing
    // selected, from where the down key goes to row 0.
    if (list->GetItemIndex() != -1) list->SetSelected(static_cast<unsigned>(list->GetItemIndex()), 0);
    if (c.start != -1) list->SetSelected(static_cast<unsigned>(c.start), 1);
    Key(c.key);
    EXPECT_EQ(list->GetItemIndex(), c.expected) << c.start << " " << c.key;
    const int top = list->GetTopIndex();
    EXPECT_TRUE(c.expected >= top && c.expected < top + page) << "the selected row is scrolled into view";
  }
  events.clicks = 0;
  // Return raises the click event without the mouse, for the row the last case left selected.
  Key(VK_RETURN);
  EXPECT_EQ(events.clicks, 1);
}

TEST_F(ListBoxTest, TheSelectionStaysOnItsRowInModeZero) {
  Make(0, 5);
  list->SetSelected(2, 1);
  // A row inserted above the selection pushes it from 2 to 3; the one inserted next at 4 lies
  // below it and changes nothing.
  list->InsertItem("new", 0);
  EXPECT_EQ(list->GetItemIndex(), 3);
  EXPECT_EQ(list->GetItemText(3), TmyString("row 2"));
  list->InsertItem("after", 4);
  EXPECT_EQ(list->GetItemIndex(), 3);
  list->DeleteItem(0);
  EXPECT_EQ(list->GetItemIndex(), 2);
  // The rows are now row 0, row 1, row 2, after, row 3, row 4. Swapping 2 and 4 carries the
  // selected "row 2" to index 4, and the selection goes along.
  list->SwapItems(2, 4);
  EXPECT_EQ(list->GetItemIndex(), 4);
  EXPECT_EQ(list->GetItemText(4), TmyString("row 2"));
  list->DeleteItem(4);
  EXPECT_EQ(list->GetItemIndex(), -1) << "the selected row went";
  EXPECT_EQ(list->InsertItem("end", 99), 1);
  EXPECT_EQ(list->GetItemText(list->GetCount() - 1), TmyString("end")) << "past the count appends";
  EXPECT_EQ(list->DeleteItem(99), 0);
  EXPECT_EQ(list->GetScrollBar()->GetMax(), static_cast<int64_t>(list->GetCount()));
}

TEST_F(ListBoxTest, InEveryModeTheSelectionOrAnchorStaysOnItsRowAndGoesWithIt) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    // Destroys the previous mode's list before Make overwrites the pointer. In the first round it
    // is null, and deleting null does nothing.
    delete list;
    Make(mode, 6);
    if (mode == 2) Click(RowY(3));  // a plain click sets the anchor
    else list->SetSelected(3, 1);
    ASSERT_EQ(list->GetItemIndex(), 3);
    list->DeleteItem(0);
    EXPECT_EQ(list->GetItemIndex(), 2);
    EXPECT_EQ(list->GetItemText(2), TmyString("row 3"));
    // The rows become row 1, new, row 2, row 3, row 4, row 5, so the tracked "row 3" is at 3 again
    // and index 4 is the row just below it.
    list->InsertItem("new", 1);
    EXPECT_EQ(list->GetItemIndex(), 3);
    list->DeleteItem(4);
    EXPECT_EQ(list->GetItemIndex(), 3) << "a row below it changes nothing";
    list->DeleteItem(3);
    EXPECT_EQ(list->GetItemIndex(), -1) << "its row went";
  }
}

TEST_F(ListBoxTest, AShiftClickRangesFromTheAnchorRowWhereverItMovedAndIsPlainOnceItWent) {
  Make(2, 6);
  Click(RowY(3));
  list->DeleteItem(0);  // the anchor row "row 3" is row 2 now
  // The range runs from the anchor's present index 2 to the clicked row 4, not from index 3 where
  // the anchor was set.
  Click(RowY(4), MK_SHIFT);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->IsSelected(static_cast<unsigned>(i)), i >= 2 && i <= 4) << i;
  Click(RowY(4));  // anchor on the last row
  list->DeleteItem(4);
  EXPECT_EQ(list->GetItemIndex(), -1);
  Click(RowY(1), MK_SHIFT);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->IsSelected(static_cast<unsigned>(i)), i == 1) << i;
  EXPECT_EQ(list->GetItemIndex(), 1) << "a plain click, which sets the anchor";
}

TEST_F(ListBoxTest, MultipleSelectionWithCtrlAndShift) {
  Make(2, 6);
  Click(RowY(2), MK_SHIFT);
  EXPECT_EQ(list->GetItemIndex(), 2) << "without an anchor Shift-click is a plain click and sets one";
  EXPECT_TRUE(list->IsSelected(2));
  EXPECT_FALSE(list->IsSelected(0));
  events.changes = 0;
  // Rows 2 to 4 become selected together, and the whole range raises a single change event.
  Click(RowY(4), MK_SHIFT);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list->IsSelected(static_cast<unsigned>(i)), i >= 2 && i <= 4) << i;
  EXPECT_EQ(events.changes, 1);
  EXPECT_EQ(list->GetItemIndex(), 2) << "the anchor stays";
  // Ctrl-click flips only its own row, so 2 and 4 stay selected until the plain click on row 0
  // clears them.
  Click(RowY(3), MK_CONTROL);
  EXPECT_FALSE(list->IsSelected(3));
  Click(RowY(0));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list->IsSelected(static_cast<unsigned>(i)), i == 0) << i;
  EXPECT_EQ(list->GetItemIndex(), 0);
}

TEST_F(ListBoxTest, InModeOneTheSelectionFollowsTheMouse) {
  Make(1, 5);
  SendMessageA(list->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(40, RowY(3)));
  EXPECT_EQ(list->GetItemIndex(), 3);
  SendMessageA(list->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(40, 1));
  EXPECT_EQ(list->GetItemIndex(), 3) << "the frame is no row";
}

TEST_F(ListBoxTest, OneWheelNotchScrollsOneRow) {
  Make(0, 40, 100);
  // The wheel delta is the signed high word of wParam, hence the cast; -120 is one notch towards
  // the user and moves the list down.
  SendMessageA(list->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(list->GetTopIndex(), 1);
  EXPECT_EQ(events.scrolls, 1);
  // Two notches up from row 1 would give -1; the list stops at 0.
  SendMessageA(list->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(240)), 0);
  EXPECT_EQ(list->GetTopIndex(), 0);
}

TEST_F(ListBoxTest, RowsInTheSelectionColoursAndRowsTheOwnerDraws) {
  Make(0, 4);
  list->SetBackColor(RGB(0, 0, 90));
  list->SetTextColor(RGB(255, 255, 255));
  list->SetSelectionBackColor(RGB(200, 180, 0));
  list->SetSelectionTextColor(RGB(0, 0, 0));
  list->SetSelected(2, 1);
  list->OnDrawItem.Bind(&Events::DrawGreen, &events);
  TmyBitmap32 canvas(200, 200);
  Render(&canvas);
  HDC dc = canvas.GetDC();
  // Right of the short row texts and left of the scroll bar, so the sampled pixel shows the row's
  // background.
  const int x = 200 - list->GetBorderSize() - list->GetScrollBar()->GetBoundsWidth() - 4;
  EXPECT_EQ(GetPixel(dc, x, RowY(2)), RGB(200, 180, 0)) << "the selected row";
  EXPECT_EQ(GetPixel(dc, x, RowY(0)), RGB(0, 0, 90));
  EXPECT_EQ(GetPixel(dc, x, RowY(1)), RGB(0, 255, 0)) << "left as the handler drew it";
  EXPECT_EQ(GetPixel(dc, x, RowY(6)), RGB(0, 0, 90)) << "below the rows";
  // One call for each of the four rows; the empty space below them is not offered to the handler.
  EXPECT_EQ(events.drawn, 4);
  bool ink = false;
  for (int px = 4; px < 60; ++px) ink = ink || Dark(GetPixel(dc, px, RowY(2)));
  EXPECT_TRUE(ink) << "the selected row's text in its own colour";
}

TEST_F(ListBoxTest, AnEmptyListPaintsItsBackColour) {
  Make(0, 0);
  list->SetBackColor(RGB(10, 120, 10));
  TmyBitmap32 canvas(200, 200);
  Render(&canvas);
  EXPECT_EQ(GetPixel(canvas.GetDC(), 100, 100), RGB(10, 120, 10));
}

TEST_F(ListBoxTest, WithoutItemsOnlyCountedRowsThatTheOwnerDraws) {
  list = new TmyListBox(host.GetHandle(), 10, 10, 200, 200, 0, 0);
  // Without item storage adding and inserting are refused with 0, and SetRowCount sets the count
  // instead. A list with items refuses SetRowCount in turn, as the end of the test checks.
  EXPECT_EQ(list->AddItem("x"), 0);
  EXPECT_EQ(list->InsertItem("x", 0), 0);
  EXPECT_EQ(list->SetRowCount(3), 1);
  EXPECT_EQ(list->GetCount(), 3u);
  list->OnDrawItem.Bind(&Events::DrawGreen, &events);
  TmyBitmap32 canvas(200, 200);
  Render(&canvas);
  EXPECT_EQ(events.drawn, 3);
  EXPECT_EQ(GetPixel(canvas.GetDC(), 100, RowY(1)), RGB(0, 255, 0));
  TmyListBox withItems(host.GetHandle(), 0, 0, 50, 50, 0, 1);
  EXPECT_EQ(withItems.SetRowCount(3), 0);
}

TEST_F(ListBoxTest, TheDrumShowsTheMiddleRowLargeAndWraps) {
  // Room for three rows above and below the big one.
  TmyListBox probe(host.GetHandle(), 0, 0, 50, 50, 3, 1);
  // The drum's height depends on its two fonts, so a probe list of the same mode supplies them for
  // measuring before the real list is created.
  SIZE small, big;
  HDC measure = GetDC(probe.GetHandle());
  SelectObject(measure, probe.GetFont());
  GetTextExtentPointA(measure, "123abcd!", 8, &small);
  SelectObject(measure, probe.GetBigFont());
  GetTextExtentPointA(measure, "123abcd!", 8, &big);
  ReleaseDC(probe.GetHandle(), measure);
  const int frame = 3;
  // One big row, three small rows on either side and 2 spare pixels.
  const int inner = big.cy + 6 * small.cy + 2;
  LOGFONTA font = {};
  GetObjectA(probe.GetBigFont(), sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -20);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_STREQ(font.lfFaceName, "Arial");
  EXPECT_TRUE(probe.GetScrollBar()->IsHidden()) << "the drum has no bar";
  list = new TmyListBox(host.GetHandle(), 0, 0, 300, inner + 2 * frame, 3, 1);
  ASSERT_EQ(list->GetBorderWidth(), frame);
  // Every text has its own width, so the ink's width tells which row was drawn. With five rows the
  // middle one is 5 / 2 = 2, "WWW"; above it come 1, 0 and, wrapped, 4, and directly below it 3.
  const char* texts[] = {"W", "WW", "WWW", "WWWW", "WWWWWWW"};
  for (const char* t : texts) list->AddItem(t);
  list->SetBackColor(RGB(255, 255, 255));
  list->SetTextColor(RGB(0, 0, 0));
  TmyBitmap32 canvas(300, inner + 2 * frame);
  Render(&canvas);
  HDC dc = canvas.GetDC();
  // Ink rows and the ink's width inside one band of rows.
  auto inkOf = [&](int top, int bottom, int* width) {
    // The start values lie outside the 300 pixel canvas, so a band without ink gives 0 rows and a
    // width of -1000, which fails the checks below.
    int rows = 0, left = 1000, right = -1;
    for (int y = top; y < bottom; ++y) {
      bool any = false;
      // Leaves out the frame, whose dark pixels would count as ink.
      for (int x = frame; x < 300 - frame; ++x) {
        if (Dark(GetPixel(dc, x, y))) {
          any = true;
          if (x < left) left = x;
          if (x > right) right = x;
        }
      }
      rows += any;
    }
    *width = right - left + 1;
    return rows;
  };
  int topWidth = 0, middleWidth = 0, nextWidth = 0;
  const int topRows = inkOf(frame, frame + small.cy, &topWidth);
  const int middleTop = frame + 3 * small.cy;
  const int middleRows = inkOf(middleTop, middleTop + big.cy, &middleWidth);
  inkOf(middleTop + big.cy, middleTop + big.cy + small.cy, &nextWidth);
  EXPECT_GT(middleRows, topRows) << "the middle row (row count / 2) in the big font";
  SIZE wrapped, next;
  list->GetTextExtent(texts[4], &wrapped);
  list->GetTextExtent(texts[3], &next);
  // The measured extent includes the space beside the letters while the ink does not, so a few
  // pixels of difference are allowed.
  EXPECT_NEAR(topWidth, wrapped.cx, 3) << "the row above row 0 is the last row";
  EXPECT_NEAR(nextWidth, next.cx, 3);
  EXPECT_GT(middleWidth, next.cx) << "WWW in the big font is wider than WWWW in the small one";
}
