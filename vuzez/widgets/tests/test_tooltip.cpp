// HALVEX_GUI_TEST: real windows on the shared desktop.
// The tool tip and the hover monitor under Wine, with time and cursor through
// the input seam and timer ticks sent rather than waited for: registration,
// activation by the mouse routing, where and when the tip shows and hides,
// and hovers reported once per watch.
#include <gtest/gtest.h>

#include "myapplication.h"
#include "mybitmap.h"
#include "myhover.h"
#include "myinput.h"
#include "mylabeltip.h"

namespace {

// Not reset between tests, which only add to it, so the clock never runs backwards for the tool
// tip and hover monitor shared through the application.
DWORD gTick = 100000;
POINT gCursor = {0, 0};
DWORD Tick() { return gTick; }
BOOL Cursor(POINT* p) {
  *p = gCursor;
  return TRUE;
}

// Puts the test's own clock and cursor behind the input seam before the tool tip is installed, and
// takes them out again after each test so that they do not reach later ones.
class SeamFixture : public ::testing::Test {
protected:
  void SetUp() override {
    TmyInputSeam seam = {};
    seam.tickCount = Tick;
    seam.cursorPos = Cursor;
    SetInputSeam(&seam);
    InstallToolTip();
  }
  void TearDown() override { SetInputSeam(nullptr); }
  // The screen point at (x, y) of the window's client area.
  static POINT At(TmyComponent* w, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(w->GetHandle(), &p);
    return p;
  }
};

// Counts hover reports in place of the control's own reaction to them.
class THovered : public TmyControl {
public:
  using TmyControl::TmyControl;
  void DoOnHover() override { ++hovers; }
  int hovers = 0;
};

}  // namespace

using ToolTip = SeamFixture;
using HoverMonitor = SeamFixture;

TEST_F(ToolTip, ControlsRegisterTheirHintsOnceAndUpdateThem) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200, nullptr);
  TmyControl a(&window, 10, 10, 50, 30), b(&window, 100, 10, 50, 30);
  TmyToolTip* tip = gApplication.GetToolTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(gApplication.GetToolTip(), tip) << "one tool tip";
  EXPECT_EQ(tip->GetTypeId(), 70);
  a.SetHint("First");
  const int index = a.GetHintIndex();
  // Index 0 stands for no hint: its text is empty, and GetActiveHint returns it when nothing is
  // active.
  ASSERT_GT(index, 0);
  a.SetHint("Changed");
  EXPECT_EQ(a.GetHintIndex(), index);
  EXPECT_EQ(a.GetHint(), TmyString("Changed"));
  b.SetHint("Other");
  EXPECT_NE(b.GetHintIndex(), index);
  EXPECT_EQ(tip->GetHint(0), TmyString(""));
  // An index beyond the registered hints gives an empty text as well.
  EXPECT_EQ(tip->GetHint(10000), TmyString(""));
  EXPECT_EQ(tip->GetActiveControl(), nullptr);
}

TEST_F(ToolTip, ShowsAtTheCursorStaysWhileInsideAndHidesAfterLeaving) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200, nullptr);
  TmyControl control(&window, 20, 20, 80, 40);
  control.SetHint("Hint text");
  TmyToolTip* tip = gApplication.GetToolTip();
  // The control covers 20 to 100 across and 20 to 60 down, so a move over its parent window at
  // (30, 30) is routed to it and activates its hint. Only the timer shows the tip.
  SendMessageA(window.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
  EXPECT_EQ(tip->GetActiveControl(), &control);
  EXPECT_FALSE(IsWindowVisible(tip->GetHandle())) << "nothing before the first tick";

  gCursor = At(&window, 30, 30);
  SendMessageA(tip->GetHandle(), WM_TIMER, TmyToolTip::kTimer, 0);
  ASSERT_TRUE(IsWindowVisible(tip->GetHandle()));
  RECT r;
  GetWindowRect(tip->GetHandle(), &r);
  EXPECT_EQ(r.left, gCursor.x);
  EXPECT_EQ(r.bottom, gCursor.y) << "its bottom-left corner at the cursor";
  EXPECT_GT(r.right - r.left, 20) << "sized to the text";

  // The cursor now moves on to (90, 55), still inside the control, and the tip has to stay where
  // it first appeared.
  const POINT shownAt = gCursor;
  gCursor = At(&window, 90, 55);
  SendMessageA(window.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(90, 55));
  SendMessageA(tip->GetHandle(), WM_TIMER, TmyToolTip::kTimer, 0);
  GetWindowRect(tip->GetHandle(), &r);
  EXPECT_EQ(r.left, shownAt.x) << "keeps its place inside the control";
  EXPECT_EQ(r.bottom, shownAt.y);

  // The control ends at 20 + 80 = 100 across and 20 + 40 = 60 down, so only the 61 puts this point
  // outside.
  gCursor = At(&window, 100, 61);  // the right edge counts as inside, one more is out
  SendMessageA(tip->GetHandle(), WM_TIMER, TmyToolTip::kTimer, 0);
  EXPECT_FALSE(IsWindowVisible(tip->GetHandle()));
  EXPECT_EQ(tip->GetActiveHint(), 0);
}

TEST_F(ToolTip, TheWholeTextIsDrawnUncut) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200, nullptr);
  TmyControl control(&window, 20, 20, 200, 40);
  // Ending in a capital: cut with an ellipsis, its place holds dots on the
  // base line only.
  const char text[] = "Tuned frequency in kHz, level in dB";
  control.SetHint(text);
  TmyToolTip* tip = gApplication.GetToolTip();
  // Activated by its index directly, without the mouse routing, since only the drawing matters
  // here.
  tip->Activate(control.GetHintIndex());
  gCursor = At(&window, 30, 30);
  SendMessageA(tip->GetHandle(), WM_TIMER, TmyToolTip::kTimer, 0);
  ASSERT_TRUE(IsWindowVisible(tip->GetHandle()));
  // RDW_UPDATENOW makes the window paint before the call returns, so the copy below finds the
  // finished text.
  RedrawWindow(tip->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);

  RECT client;
  GetClientRect(tip->GetHandle(), &client);
  TmyBitmap32 shot(client.right, client.bottom);
  HDC dc = GetDC(tip->GetHandle());
  BitBlt(shot.GetDC(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ReleaseDC(tip->GetHandle(), dc);
  GdiFlush();

  // Where the final "B" stands when the text is drawn whole from the frame's
  // inner corner: its upper half must hold ink.
  SIZE whole, head;
  HDC measuring = CreateCompatibleDC(nullptr);
  SelectObject(measuring, tip->GetFont());
  // The size of the array includes the terminator, so minus 1 measures the whole text and minus 2
  // everything but the final "B". That letter lies between the two widths.
  GetTextExtentPoint32A(measuring, text, int(sizeof text - 1), &whole);
  GetTextExtentPoint32A(measuring, text, int(sizeof text - 2), &head);
  DeleteDC(measuring);
  const int inner = 1;  // the tip's one-pixel frame
  ASSERT_GE(client.right, inner + whole.cx) << "room for the whole text";
  const COLORREF colour = static_cast<COLORREF>(tip->GetFaceColor());  // 0x00BBGGRR; pixels are 0x00RRGGBB
  // Red and blue change places: a colour of 0x00030201 becomes the pixel value 0x00010203.
  const DWORD face = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  // A spot inside the frame but below the text. It also proves that the converted face colour
  // matches the copied pixels before any ink is counted.
  EXPECT_EQ(shot.GetPixel(inner + head.cx, client.bottom - 2) & 0xFFFFFF, face) << "under the last letter";
  int ink = 0;
  // Only the upper half of the line is searched, because the dots of an ellipsis would sit lower,
  // on the base line.
  for (int x = inner + head.cx; x < inner + whole.cx; ++x)
    for (int y = inner + 2; y < inner + whole.cy / 2; ++y) ink += (shot.GetPixel(x, y) & 0xFFFFFF) != face;
  EXPECT_GT(ink, 3) << "the last letter is drawn, not an ellipsis";
}

TEST_F(ToolTip, AnEmptyTextNeverShowsAndADestroyedControlSwitchesItOff) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200, nullptr);
  TmyToolTip* tip = gApplication.GetToolTip();
  {
    TmyControl empty(&window, 20, 20, 80, 40);
    // An empty hint can be activated, but the first tick drops it without showing a window.
    empty.SetHint("");
    tip->Activate(empty.GetHintIndex());
    gCursor = At(&window, 30, 30);
    SendMessageA(tip->GetHandle(), WM_TIMER, TmyToolTip::kTimer, 0);
    EXPECT_FALSE(IsWindowVisible(tip->GetHandle()));
    EXPECT_EQ(tip->GetActiveHint(), 0);
    empty.SetHint("now");
    tip->Activate(empty.GetHintIndex());
    // Activating the hint that is already waiting changes nothing. It is left active on purpose,
    // so that the control is destroyed at the end of this block while its hint still waits.
    tip->Activate(empty.GetHintIndex());  // the same again: still waiting
    EXPECT_EQ(tip->GetActiveHint(), empty.GetHintIndex());
  }
  EXPECT_EQ(tip->GetActiveHint(), 0) << "a control going takes its active hint with it";
  EXPECT_EQ(tip->GetActiveControl(), nullptr);
}

TEST_F(HoverMonitor, AHoverIsReportedOnceAtTheFirstTickAfterTheDelay) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200, nullptr);
  THovered control(&window, 20, 20, 80, 40);
  gCursor = At(&window, 30, 30);
  SendMessageA(window.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
  TmyHoveringMonitor* monitor = static_cast<TmyHoveringMonitor*>(gApplication.GetHoverMonitorObject());
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->GetTypeId(), 33);
  EXPECT_EQ(monitor->GetWatched(), &control);
  // The delay has to be exceeded and not just reached: nothing at 500 ms, a report at 501.
  gTick += 500;
  SendMessageA(monitor->GetHandle(), WM_TIMER, TmyHoveringMonitor::kTimer, 0);
  EXPECT_EQ(control.hovers, 0) << "not more than the delay yet";
  gTick += 1;
  SendMessageA(monitor->GetHandle(), WM_TIMER, TmyHoveringMonitor::kTimer, 0);
  EXPECT_EQ(control.hovers, 1);
  EXPECT_EQ(monitor->GetWatched(), nullptr);
  // The report has ended the watch, so however much time passes, later ticks report nothing until
  // the mouse moves over the control again.
  gTick += 600;
  SendMessageA(monitor->GetHandle(), WM_TIMER, TmyHoveringMonitor::kTimer, 0);
  EXPECT_EQ(control.hovers, 1) << "once per watch";

  SendMessageA(window.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(31, 30));  // a new watch
  // Still inside the window but outside the control. The delay has passed at the tick, yet the
  // hover is dropped because the cursor is no longer over the control.
  gCursor = At(&window, 250, 150);  // gone before the tick
  gTick += 501;
  SendMessageA(monitor->GetHandle(), WM_TIMER, TmyHoveringMonitor::kTimer, 0);
  EXPECT_EQ(control.hovers, 1);
  EXPECT_EQ(monitor->GetWatched(), nullptr) << "the watch ends at that tick";

  {
    THovered gone(&window, 150, 20, 40, 40);
    // The control is destroyed while it is watched. If the monitor kept the pointer, its next tick
    // would work on a dead object.
    monitor->Watch(&gone);
  }
  EXPECT_EQ(monitor->GetWatched(), nullptr) << "a destroyed control is forgotten";
}
