// HALVEX_GUI_TEST: the pop-up is a top-level window holding the capture.
// The floating selection list: its layout for short lists and near the work
// area's bottom, the wheel with its multipliers and its first jump, clicks,
// endless drags, coasting, the leave check, Execute and the painting.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "myapplication.h"
#include "../../framework/tests/inputfixture.h"
#include "../../framework/tests/modalguard.h"
#include "mybitmap.h"
#include "myfloatingselection.h"
#include "mysysinfo.h"

namespace {

// Closing is deferred: the tests see OnClose only after this has run the queue, so closes is
// compared after a Pump and not right after the click or key.
void Pump() { gApplication.ProcessMessages(); }

// The WORD casts keep the low 16 bits of a negative coordinate: -30 travels as 0xFFE2 and does not
// spill into the other half of the LPARAM.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// The turn sits in the high word, 120 to a notch, so Wheel(-1) carries 0xFF88. The low word, which
// holds the key flags, stays 0; held modifiers come from the input fixture instead.
WPARAM Wheel(int notches) { return MAKEWPARAM(0, static_cast<WORD>(notches * 120)); }

class FloatingList : public ::testing::Test {
protected:
  // The cursor starts far from the list, which opens at 100, 130, so a test that wants it inside
  // must put it there.
  void SetUp() override { input.cursor = {5, 5}; }
  // Runs while window and owner still exist. A list that closed itself has already been set to
  // null by Closed and is not deleted twice. The capture is released so that the next test starts
  // without one.
  void TearDown() override {
    if (list && IsWindow(list->GetHandle())) delete list;
    ReleaseCapture();
  }
  // A list of count rows below the owner, 200 high, opened at index.
  TmyFloatingSelection* Open(int count, int index, int alignment = 0x42, int y = 130) {
    // With y at 130 the list touches the lower edge of the window, which is 30 high at 100. The
    // events are bound before Popup, so anything reported while opening would be recorded too.
    list = new TmyFloatingSelection(owner, 100, y, 120, 200, count);
    list->OnSelect.Bind(&FloatingList::Selected, this);
    list->OnClose.Bind(&FloatingList::Closed, this);
    list->Popup(index, alignment);
    return list;
  }
  void Selected(TmyControl* sender, int index) {
    EXPECT_EQ(sender, owner) << "the owner is the sender";
    selects.push_back(index);
  }
  void Closed(TmyControl*) {
    ++closes;
    list = nullptr;  // a non-modal list deletes itself
  }
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(list->GetHandle(), message, wParam, lParam);
  }

  TInputFixture input;
  // The members are destroyed in reverse order: the window goes before the input fixture, and
  // owner needs the window above it to be built first.
  TmyComponent window{"owner", WS_POPUP | WS_VISIBLE, 0, 100, 100, 200, 30, nullptr};
  TmyControl* owner = new TmyControl(&window, 0, 0, 120, 24);
  TmyFloatingSelection* list = nullptr;
  std::vector<int> selects;
  int closes = 0;
};

}  // namespace

TEST_F(FloatingList, ShortListsGetRoomForThreeRowsAndBlankRowsAbove) {
  for (int count : {1, 2}) {
    Open(count, 0);
    const int border = list->GetBorderWidth();
    EXPECT_EQ(list->GetTypeId(), 46);
    // Three rows in all, one at the highlight's height and two plain ones, although the list has
    // only one or two entries.
    EXPECT_EQ(list->GetBoundsHeight(), list->GetHighlightHeight() + 2 * list->GetRowHeight() + 2 * border + 4)
        << count << " rows";
    EXPECT_LT(list->GetScroll(), 0) << "blank rows fill the top";
    // The row under the line is (scroll + cursor y) / row height. With the cursor y equal to minus
    // the scroll the sum is 0, which is row 0, wherever the line stands in the window.
    EXPECT_EQ(list->GetCursorY(), -list->GetScroll());
    // An index on either side of the range gives two spaces, not an empty text and not the number;
    // without OnGetText a valid row shows its index.
    EXPECT_EQ(list->GetRowText(-1), TmyString("  "));
    EXPECT_EQ(list->GetRowText(count), TmyString("  "));
    EXPECT_EQ(list->GetRowText(0), TmyString("0"));
    delete list;
    list = nullptr;
  }
  // A list that fits in fewer rows than the window shrinks to them.
  Open(5, 2);
  // Five entries take four plain rows and one highlighted one, less than the 200 asked for. This
  // height has no extra 4, unlike that of the lists padded to three rows.
  EXPECT_EQ(list->GetBoundsHeight(), 4 * list->GetRowHeight() + list->GetHighlightHeight() + 2 * list->GetBorderWidth());
  EXPECT_EQ(list->GetScroll(), list->GetMaxScroll());
}

TEST_F(FloatingList, NearTheWorkAreasBottomItOpensAboveItsOwner) {
  const int bottom = GetWorkAreaBottom(100, 100);
  ASSERT_GT(bottom, 300);
  // With a work area ending at 1040 the list is asked for at 940 and would reach 1140. It goes to
  // 940 - 200 - 24 = 716 instead, so that its lower edge meets the top of an owner 24 high.
  Open(100, 10, 0x42, bottom - 100);
  EXPECT_EQ(list->GetTop(), bottom - 100 - 200 - owner->GetBoundsHeight());
  RECT r;
  // The position the control reports must also be that of the real window, in screen coordinates.
  GetWindowRect(list->GetHandle(), &r);
  EXPECT_EQ(r.top, list->GetTop());
  delete list;
  list = nullptr;
  Open(100, 10);
  EXPECT_EQ(list->GetTop(), 130) << "room below: it stays";
  EXPECT_TRUE(IsWindowVisible(list->GetHandle()));
  EXPECT_EQ(GetCapture(), list->GetHandle());
  EXPECT_TRUE(list->TestFlag(TmyControl::kFlagFocusPath));
}

TEST_F(FloatingList, TheFirstTurnWithNothingHighlightedJumpsToAnEndSilently) {
  // Index -1 opens the list with no row highlighted. The first turn then only picks the end: up
  // gives the last row, down gives row 0, and OnSelect stays quiet because no row was left.
  Open(50, -1);
  Send(WM_MOUSEWHEEL, Wheel(1), 0);
  EXPECT_EQ(list->GetHighlighted(), 49);
  EXPECT_EQ(list->GetScroll(), list->GetMaxScroll());
  EXPECT_TRUE(selects.empty());
  delete list;
  Open(50, -1);
  Send(WM_MOUSEWHEEL, Wheel(-1), 0);
  EXPECT_EQ(list->GetHighlighted(), 0);
  EXPECT_EQ(list->GetScroll(), 0);
  EXPECT_TRUE(selects.empty());
  // At the top the highlight line itself moves, one row a notch.
  Send(WM_MOUSEWHEEL, Wheel(-1), 0);
  EXPECT_EQ(list->GetHighlighted(), 1);
  // selects is shared by both lists of this test, so a single entry also proves that neither of
  // the two jumps was reported.
  EXPECT_EQ(selects, std::vector<int>{1});
  Send(WM_MOUSEWHEEL, Wheel(1), 0);
  EXPECT_EQ(list->GetHighlighted(), 0);
}

namespace {

// One row of the table: either the wheel by notches or one key, with at most one modifier held,
// and the velocity that must come out.
struct TurnCase {
  const char* name;
  int modifier;  // virtual key held, 0 none
  int key;       // a key instead of the wheel, 0 the wheel
  int notches;
  int velocity;  // the list coasts by minus the multiplied notches
};

// The factors multiply: Page Down counts as ten notches down and Shift makes each of them ten,
// hence 100. Turning up gives a negative velocity, turning down a positive one.
const TurnCase kTurns[] = {
    {"WheelUp", 0, 0, 1, -1},
    {"WheelDownTwo", 0, 0, -2, 2},
    {"AltTimesThree", VK_MENU, 0, 1, -3},
    {"ShiftTimesTen", VK_SHIFT, 0, 1, -10},
    {"CtrlTimesThirty", VK_CONTROL, 0, -1, 30},
    {"UpKeyIsOneNotch", 0, VK_UP, 0, -1},
    {"DownKeyWithShift", VK_SHIFT, VK_DOWN, 0, 10},
    {"PageUpIsTenNotches", 0, VK_PRIOR, 0, -10},
    {"PageDownWithShiftIsAHundred", VK_SHIFT, VK_NEXT, 0, 100},
};

class FloatingTurns : public FloatingList, public ::testing::WithParamInterface<TurnCase> {};

}  // namespace

TEST_P(FloatingTurns, InTheMiddleBandTheListCoastsByTheMultipliedNotches) {
  const TurnCase& c = GetParam();
  // Row 500 of 1000 leaves room on both sides, so the rows move under the line. Near an end the
  // line itself would move and there would be no velocity to read.
  Open(1000, 500);
  const int highlighted = list->GetHighlighted();
  if (c.modifier) input.PressKey(c.modifier);
  // Keys go straight to the control, while the modifier was set in the fixture's key state
  // beforehand; it must be held before the turn, as the factor is taken then.
  if (c.key) list->RouteKeyDown(c.key, 0);
  else Send(WM_MOUSEWHEEL, Wheel(c.notches), 0);
  EXPECT_EQ(list->GetVelocity(), c.velocity);
  // The velocity holds for one row height of ticks. At 1 pixel a tick that is exactly one row,
  // which is what a single plain notch should move. No timer message is sent here, so the
  // highlighted row has not changed yet.
  EXPECT_EQ(list->GetVelocityCountdown(), list->GetRowHeight());
  EXPECT_EQ(list->GetHighlighted(), highlighted) << "the line stays; the rows move under it";
}

// The case names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, FloatingTurns, ::testing::ValuesIn(kTurns),
                         [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

TEST_F(FloatingList, AClickWithoutMovementHighlightsTheRowOnce) {
  Open(100, 50, 0x41);
  const int row = list->GetHighlighted();
  // The border is added because the point is in client coordinates. What remains below the line's
  // top is two row heights and one pixel, which divides to two rows further down.
  const int y = list->GetCursorY() + list->GetBorderWidth() + 2 * list->GetRowHeight() + 1;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(20, y));
  // The fixture's clock makes the first click last a second. The second one follows with no time
  // passing at all, and that is what makes it a double click.
  input.ticks += 1000;
  Send(WM_LBUTTONUP, 0, At(20, y));
  EXPECT_EQ(selects, std::vector<int>{row + 2});
  EXPECT_EQ(GetCapture(), list->GetHandle()) << "the release takes the capture again";
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(20, y));
  Send(WM_LBUTTONUP, 0, At(20, y));
  EXPECT_EQ(selects.size(), 1u) << "the same row again changes nothing";
  // The double click has been recognised by now, but the list still exists until the queue is run.
  EXPECT_EQ(closes, 0);
  Pump();
  EXPECT_EQ(closes, 1) << "the second quick click was a double click";
}

TEST_F(FloatingList, APressOutsideReleasesTheCaptureAndCloses) {
  Open(100, 10);
  // The point left of the client area reaches the list because it holds the capture after Popup.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(-30, 40));
  // Closed may already have cleared list, so its handle is only asked for while the pointer is
  // set.
  EXPECT_NE(GetCapture(), list ? list->GetHandle() : nullptr);
  Pump();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(list, nullptr);
}

TEST_F(FloatingList, EscapeCloses) {
  Open(10, 3);
  // Escape asks for the close as the mouse does: the list goes when the queue is run.
  list->RouteKeyDown(VK_ESCAPE, 0);
  Pump();
  EXPECT_EQ(closes, 1);
}

TEST_F(FloatingList, ADragPastTheWorkAreasEdgesGoesOnFromTheOtherEnd) {
  Open(1000, 500);
  const int top = GetWorkAreaTop(150, 150), bottom = GetWorkAreaBottom(150, 150);
  POINT client;
  // The client area's screen position turns the cursor's screen y into the client y that mouse
  // messages carry.
  list->GetScreenPosition(&client, true);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(20, 100));
  input.ticks += 100;
  // The cursor's place decides about the jump, the message's coordinates about the scrolling: from
  // 100 to 90 is ten pixels up and scrolls by 10, while the cursor at the top edge is sent to the
  // last line of the work area.
  input.cursor = {150, top};
  const int scroll = list->GetScroll();
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(20, 90));  // up, at the top
  EXPECT_EQ(list->GetScroll(), scroll + 10);
  EXPECT_EQ(input.cursorSets, 1);
  EXPECT_EQ(input.cursor.y, bottom - 1);
  // The next move is measured from the cursor's new place.
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(20, bottom - 1 - client.y - 5));
  EXPECT_EQ(list->GetScroll(), scroll + 15);
  EXPECT_EQ(input.cursorSets, 1) << "moving up at the bottom needs no jump";
  // The same place as before the last move, but now the drag goes down, so this time the cursor
  // jumps to the top.
  input.cursor = {150, bottom - 1};
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(20, bottom - 1 - client.y + 3));  // down, at the bottom
  EXPECT_EQ(input.cursorSets, 2);
  EXPECT_EQ(input.cursor.y, top);
}

TEST_F(FloatingList, AfterAQuickDragTheListCoastsAndTheStepHalvesEveryRowHeightTicks) {
  // Starting in the middle of 5000 rows keeps the coasting clear of both ends, where it could not
  // go its full way.
  Open(5000, 2500);
  const int rowHeight = list->GetRowHeight();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, At(20, 150));
  input.ticks += 10;
  Send(WM_MOUSEMOVE, MK_LBUTTON, At(20, 130));  // 20 pixels in one 10 ms step
  EXPECT_EQ(list->GetVelocity(), 20 * 5 / 2);
  // The drag may have reported rows of its own; from here on only those passed while coasting
  // count.
  selects.clear();
  Send(WM_LBUTTONUP, 0, At(20, 130));
  int expected = 50;
  for (int half = 0; half < 3; ++half) {
    for (int t = 0; t < rowHeight; ++t) {
      EXPECT_EQ(list->GetVelocity(), expected);
      const int scroll = list->GetScroll();
      // Ticks are sent by hand, so the pace does not depend on a real timer and the scroll can be
      // checked after each one.
      Send(WM_TIMER, TmyFloatingSelection::kCoastTimer, 0);
      EXPECT_EQ(list->GetScroll(), scroll + expected);
    }
    // The half taken off is rounded down, so the rest is rounded up: 50, 25, 13, then 7. The three
    // rounds move the list by 50 + 25 + 13 = 88 row heights.
    expected -= expected / 2;
  }
  EXPECT_EQ(list->GetVelocity(), expected);
  EXPECT_GT(selects.size(), 10u) << "the highlighted row follows";
  EXPECT_EQ(selects.back(), list->GetHighlighted());
  EXPECT_EQ(list->GetHighlighted(), (list->GetScroll() + list->GetCursorY()) / rowHeight);
  // A velocity of 1 dies at the next halving.
  while (list->GetVelocity() != 0) Send(WM_TIMER, TmyFloatingSelection::kCoastTimer, 0);
  const int scroll = list->GetScroll();
  Send(WM_TIMER, TmyFloatingSelection::kCoastTimer, 0);
  EXPECT_EQ(list->GetScroll(), scroll);
}

TEST_F(FloatingList, TheLeaveCheckClosesFifteenTicksAfterTheMouseLeftWithoutCapture) {
  Open(100, 10);
  // Twenty ticks are more than the fifteen allowed, so a countdown that was running would have
  // closed the list by now.
  for (int i = 0; i < 20; ++i) Send(WM_TIMER, TmyFloatingSelection::kLeaveTimer, 0);
  EXPECT_EQ(list->GetLeaveCountdown(), 15) << "untouched and captured: it waits";
  // Screen point 150, 160 and client point 50, 30 are the same place in a list opened at 100, 130;
  // the cursor and the message have to agree.
  input.cursor = {150, 160};  // inside
  Send(WM_MOUSEMOVE, 0, At(50, 30));
  ReleaseCapture();
  for (int i = 0; i < 20; ++i) Send(WM_TIMER, TmyFloatingSelection::kLeaveTimer, 0);
  EXPECT_EQ(list->GetLeaveCountdown(), 15) << "the cursor is inside";
  input.cursor = {5, 5};
  // Fourteen ticks bring the countdown from 15 to 1, and the list must still be there; the
  // fifteenth closes it.
  for (int i = 0; i < 14; ++i) Send(WM_TIMER, TmyFloatingSelection::kLeaveTimer, 0);
  EXPECT_EQ(list->GetLeaveCountdown(), 1);
  Send(WM_TIMER, TmyFloatingSelection::kLeaveTimer, 0);
  Pump();
  EXPECT_EQ(closes, 1);
}

TEST_F(FloatingList, ExecuteReturnsTheLastHighlightedRowOrMinusOne) {
  TmyStringList rows(16, 100);
  for (const char* s : {"alpha", "beta", "gamma"}) rows.Add(s, -1);
  {
    // The list lives on the stack: unlike one shown by Popup it must not delete itself, or it
    // would be destroyed a second time at the end of the block.
    TmyFloatingSelection modal(owner, 100, 130, 120, 200, 3);
    ModalGuard guard(&modal);
    // Execute does not return until the list is closed, so whatever ends it has to be in the queue
    // beforehand.
    PostMessageA(modal.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(modal.Execute(window.GetHandle(), &rows, -1, 0x42), -1);
    EXPECT_TRUE(IsWindow(modal.GetHandle())) << "the caller deletes it";
  }
  {
    TmyFloatingSelection modal(owner, 100, 130, 120, 200, 3);
    ModalGuard guard(&modal);
    EXPECT_EQ(modal.GetRowText(1), TmyString("1"));
    // Posted messages are handled in order: two steps down from row 0 reach row 2, then the close
    // ends the run. The row last highlighted is the result, although no click confirmed it.
    PostMessageA(modal.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(modal.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(modal.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(modal.Execute(window.GetHandle(), &rows, 0, 0x42), 2);
    EXPECT_EQ(modal.GetRowText(1), TmyString("1")) << "the rows are the caller's only during the run";
  }
}

namespace {

struct Names {
  void Text(TmyControl*, int index, TmyString* out) { *out = index % 2 ? "odd" : "even"; }
};

// The list's client area as its own paint renders it.
std::unique_ptr<TmyBitmap32> Shot(TmyFloatingSelection* list) {
  RECT client;
  GetClientRect(list->GetHandle(), &client);
  auto shot = std::make_unique<TmyBitmap32>(client.right, client.bottom);
  InvalidateRect(list->GetHandle(), nullptr, FALSE);
  SendMessageA(list->GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(shot->GetDC()), 0);
  GdiFlush();
  return shot;
}

// Counts in rows top up to but not including bottom. Only pure red counts, so softened edges of
// the letters are left out.
int RedPixels(TmyBitmap32& bitmap, int top, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) n += ::GetPixel(bitmap.GetDC(), x, y) == RGB(255, 0, 0);
  return n;
}

}  // namespace

TEST_F(FloatingList, TheHighlightedRowIsDrawnInRedOverTheBackColour) {
  owner->SetBackColor(static_cast<int>(RGB(0, 0, 40)));
  owner->SetTextColor(static_cast<int>(RGB(200, 200, 200)));
  Names names;
  // The list is given no colours of its own; the last check expects the owner's back colour in it.
  list = new TmyFloatingSelection(owner, 100, 130, 120, 200, 40);
  list->OnGetText.Bind(&Names::Text, &names);
  EXPECT_EQ(list->GetRowText(3), TmyString("odd"));
  list->Popup(20, 0x41);
  RECT client;
  GetClientRect(list->GetHandle(), &client);
  std::unique_ptr<TmyBitmap32> picture = Shot(list);
  TmyBitmap32& shot = *picture;
  const int lineTop = list->GetCursorY() + 2;  // rows start 2 below the scroll origin
  // Red must appear within the highlight line and nowhere above or below it, which shows that the
  // other rows are drawn in a different colour.
  EXPECT_GT(RedPixels(shot, lineTop, lineTop + list->GetHighlightHeight()), 5);
  EXPECT_EQ(RedPixels(shot, 0, lineTop - 1), 0);
  EXPECT_EQ(RedPixels(shot, lineTop + list->GetHighlightHeight() + 1, client.bottom), 0);
  // Right of the left-aligned texts only the opaque row fill shows.
  EXPECT_EQ(::GetPixel(shot.GetDC(), client.right - list->GetBorderWidth() - 2, client.bottom / 2), RGB(0, 0, 40));
}

TEST_F(FloatingList, AHighlightedRowWiderThanTheListIsDrawnWhole) {
  owner->SetBackColor(static_cast<int>(RGB(0, 0, 40)));
  struct Wide {
    void Text(TmyControl*, int, TmyString* out) { *out = "-130 dBm"; }
  } wide;
  // The first and last red columns, counted from the inside of the border,
  // of the highlighted row of a list of the given width and alignment, and
  // the list's width once shown.
  struct Row {
    int first = -1, last = -1, width = 0;
  };
  // These lists are not the fixture's, so each is deleted here and the capture given back before
  // the next one opens.
  auto redRow = [&](int width, int alignment) {
    TmyFloatingSelection* l = new TmyFloatingSelection(owner, 100, 130, width, 200, 40);
    l->OnGetText.Bind(&Wide::Text, &wide);
    l->Popup(20, alignment);
    std::unique_ptr<TmyBitmap32> shot = Shot(l);
    const int top = l->GetCursorY() + 2, bottom = top + l->GetHighlightHeight();
    Row row;
    // Columns are the outer loop, so the first hit is the leftmost red column and the last one to
    // be stored is the rightmost.
    for (int x = 0; x < shot->GetWidth(); ++x)
      for (int y = top; y < bottom; ++y)
        if (::GetPixel(shot->GetDC(), x, y) == RGB(255, 0, 0)) {
          if (row.first < 0) row.first = x - l->GetBorderWidth();
          row.last = x - l->GetBorderWidth();
        }
    row.width = l->GetBoundsWidth();
    delete l;
    ReleaseCapture();
    return row;
  };
  const Row roomy = redRow(300, 0x41);  // left-aligned with room: one column after the border
  // Also fails when no red was found at all, since first is then still -1.
  ASSERT_GE(roomy.first, 1);
  for (int alignment : {0x42, 0x44}) {  // right-aligned and centred in a list too narrow
    // Asked for 30 wide, the list grows to fit the text. Nothing is left over to align, so
    // right-aligned and centred rows must cover the same columns as the left-aligned one.
    const Row narrow = redRow(30, alignment);
    EXPECT_EQ(narrow.first, roomy.first) << alignment << ": the sign is not cut";
    EXPECT_EQ(narrow.last, roomy.last) << alignment << ": nor the last letter";
    EXPECT_GT(narrow.width, 30) << alignment << ": the list widened to its widest row";
  }
}
