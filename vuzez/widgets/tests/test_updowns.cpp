// HALVEX_GUI_TEST: presses focus the hidden host windows, which takes the shared desktop.
// Up-down controls: steps from the arrows (with their repeat) and from the
// drag button, delivered as wheel turns to the target and reported by
// OnStep; the pointer wrapped at the monitor's top; the vertical and
// horizontal layouts with and without a border; both forms. Windows stay
// hidden; the cursor and the timers go through the input fixture.
#include <gtest/gtest.h>

#include <vector>

#include "../../framework/tests/inputfixture.h"
#include "mydrawing.h"
#include "myupdown.h"

namespace {

// Records the wheel turns it receives.
struct Target : TmyControl {
  explicit Target(TmyControl* parent) : TmyControl(parent, 0, 0, 10, 10) {}
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override {
    notches.push_back(static_cast<int16_t>(static_cast<unsigned>(wheelParam) >> 16));
    lowWords.push_back(wheelParam & 0xFFFF);
    senders.push_back(sender);
  }
  int Sum() const {
    int s = 0;
    for (int n : notches) s += n;
    return s;
  }
  std::vector<int> notches, lowWords;
  std::vector<TmyControl*> senders;
};

// A host window that records its wheel turns like the target.
struct HostWindow : TmyComponent {
  HostWindow() : TmyComponent("host", WS_POPUP, 0, 0, 0, 300, 200, nullptr) {}
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override {
    notches.push_back(static_cast<int16_t>(static_cast<unsigned>(wheelParam) >> 16));
    senders.push_back(sender);
  }
  std::vector<int> notches;
  std::vector<TmyControl*> senders;
};

struct StepLog {
  std::vector<int> steps;
  void Step(TmyControl*, int n) { steps.push_back(n); }
};

class UpDownTest : public ::testing::Test {
protected:
  // The windowless up-down sits in a panel (its default target) at (50, 20)
  // of the host window: 16 x 60 without a border, buttons of border width 3
  // (a gap of 5): up 0..27, drag 27..33, down 33..60.
  UpDownTest() : panel(new Target(&host)) {
    panel->SetBounds(40, 10, 200, 150);
    updown = new Tmy_UpDown(panel, 10, 10, 16, 60, 0, true);
    updown->GetUpButton()->GetStyle()->SetValue(kStyleBorderSize, 3, false);
    updown->SetBorderStyle(0);
    updown->SetBorderSize(0);
    updown->OnStep.Bind(&StepLog::Step, &log);
    input.cursor = {300, 300};  // well inside the monitor
  }
  void Mouse(UINT message, WPARAM keys, int x, int y) {
    SendMessageA(host.GetHandle(), message, keys, MAKELPARAM(x, y));
  }
  // Host coordinates of a point of the drag button.
  POINT OnDrag(int dy) {
    Tmy_Btn2* drag = updown->GetDragButton();
    return {50 + drag->GetLeft() + 4, 20 + drag->GetTop() + dy};
  }

  TInputFixture input;
  HostWindow host;
  Target* panel;
  Tmy_UpDown* updown;
  StepLog log;
};

}  // namespace

TEST_F(UpDownTest, BothFormsRegisterOneTypeAndBuildTheirButtons) {
  ASSERT_EQ(updown->GetDragButton()->GetTop(), 27);
  ASSERT_EQ(updown->GetDragButton()->GetBoundsHeight(), 6);
  HostWindow other;
  TmyUpDown windowed(other.GetHandle(), 0, 0, 16, 40, 0, true);
  const char* name = nullptr;
  EXPECT_EQ(GetTypeId(updown, &name), 27);
  EXPECT_STREQ(name, "UpDown");
  EXPECT_EQ(GetTypeId(&windowed, &name), 27);
  EXPECT_STREQ(name, "UpDown");
  for (Tmy_Btn2* b : {updown->GetDownButton(), updown->GetDragButton()})
    EXPECT_EQ(b->GetStyle()->GetBlock(), updown->GetUpButton()->GetStyle()->GetBlock());
  EXPECT_NE(updown->GetUpButton()->GetStyle()->GetBlock(), updown->GetStyle()->GetBlock());
  EXPECT_EQ(updown->GetUpButton()->GetKind(), kGlyphTriangleUp);
  EXPECT_EQ(updown->GetDownButton()->GetKind(), kGlyphTriangleDown);
  EXPECT_EQ(updown->GetDragButton()->GetKind(), kGlyphUpDown);
  EXPECT_EQ(windowed.GetDragButton()->GetKind(), kGlyphUpDown);
  EXPECT_EQ(updown->GetUpButton()->GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
  EXPECT_EQ(updown->GetDragButton()->GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZENS)));
  EXPECT_TRUE(updown->IsEraseSuppressed());
  EXPECT_EQ(windowed.DoOnEraseBackground(nullptr), 1);

  updown->SetIndicatorColor(RGB(1, 2, 3));
  EXPECT_EQ(updown->GetIndicatorColor(), RGB(1, 2, 3));
  EXPECT_EQ(updown->GetDragButton()->GetIndicatorDownColor(), RGB(1, 2, 3));
  updown->SetPixelsPerStep(0);
  EXPECT_EQ(updown->GetPixelsPerStep(), 1);

  Tmy_UpDown plain(panel, 0, 0, 16, 40, 0, false);
  EXPECT_EQ(plain.GetDragButton(), nullptr);
}

TEST_F(UpDownTest, ArrowsStepByOneAtOnceAndWhileHeldAsWheelTurnsOfTheTarget) {
  const int upX = 50 + 4, upY = 20 + 4;
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, upX, upY);
  ASSERT_EQ(panel->notches, std::vector<int>{1});
  EXPECT_EQ(panel->lowWords[0], 0) << "the count in the high word only";
  EXPECT_EQ(panel->senders[0], updown);
  EXPECT_EQ(log.steps, std::vector<int>{1});
  // The button's repeat: the 17th tick of its 20 ms timer, then every tick.
  for (int i = 0; i < 18; ++i) {
    for (auto& [id, timer] : input.running)
      if (timer.control == updown->GetUpButton()) {
        input.Tick(id);
        break;
      }
  }
  EXPECT_EQ(panel->Sum(), 3);
  Mouse(WM_LBUTTONUP, 0, upX, upY);

  const int downY = 20 + updown->GetDownButton()->GetTop() + 4;
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, upX, downY);
  Mouse(WM_LBUTTONUP, 0, upX, downY);
  EXPECT_EQ(panel->notches.back(), -1);

  // Another target; a step of 0 reaches nothing.
  Target other(&host);
  updown->SetNotifyControl(&other);
  updown->Step(0);
  EXPECT_TRUE(other.notches.empty());
  EXPECT_EQ(log.steps.size(), 4u);
  updown->Step(-5);
  EXPECT_EQ(other.notches, std::vector<int>{-5});
  EXPECT_EQ(log.steps.back(), -5);
}

TEST_F(UpDownTest, DraggingStepsByThePixelsTravelledAtPixelsPerStep) {
  // Pixels per step 1: 2 + 2 + 3 pixels up give +7; down gives negative steps.
  POINT p = OnDrag(2);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p.x, p.y);
  EXPECT_TRUE(updown->GetDragButton()->IsDown());
  for (int dy : {2, 2, 3}) {
    p.y -= dy;
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y);
  }
  EXPECT_EQ(panel->Sum(), 7);
  EXPECT_EQ(log.steps, (std::vector<int>{2, 2, 3}));
  p.y += 4;
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y);
  EXPECT_EQ(panel->notches.back(), -4);
  Mouse(WM_LBUTTONUP, 0, p.x, p.y);
  EXPECT_FALSE(updown->GetDragButton()->IsDown());
  const size_t count = panel->notches.size();
  Mouse(WM_MOUSEMOVE, 0, p.x, p.y - 10);
  EXPECT_EQ(panel->notches.size(), count) << "no drag after the release";

  // Four pixels a step: 3 pixels give nothing, the fourth one step; the
  // remainder starts again at the next press.
  updown->SetPixelsPerStep(4);
  p = OnDrag(1);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p.x, p.y);
  p.y -= 3;
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y);
  EXPECT_EQ(panel->notches.size(), count);
  p.y -= 1;
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y);
  EXPECT_EQ(panel->notches.back(), 1);
  p.y -= 3;
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y);
  Mouse(WM_LBUTTONUP, 0, p.x, p.y);
  p = OnDrag(1);
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p.x, p.y);
  p.y -= 1;
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, p.y);
  Mouse(WM_LBUTTONUP, 0, p.x, p.y);
  EXPECT_EQ(panel->Sum(), 7 - 4 + 1) << "3 left over from before are gone";
}

TEST_F(UpDownTest, APointerDraggedPastTheMonitorsTopReappearsAtItsBottomWithoutAJump) {
  POINT origin;
  updown->GetDragButton()->GetScreenPosition(&origin, false);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST), &monitor));
  const int top = monitor.rcMonitor.top, bottom = monitor.rcMonitor.bottom;

  // The screen y of a point in the drag button is origin.y + its local y;
  // host coordinates are local + (20 + the button's top).
  const int hostOffset = 20 + updown->GetDragButton()->GetTop();
  POINT p = OnDrag(1);
  input.cursor = {origin.x + 4, origin.y + 1};
  Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p.x, p.y);
  // Up to the monitor's top edge: the pointer moves to its bottom row.
  int localY = top - origin.y;
  input.cursor.y = top;
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, hostOffset + localY);
  const int travelled = 1 - localY;
  EXPECT_EQ(panel->Sum(), travelled);
  EXPECT_EQ(input.cursorSets, 1);
  EXPECT_EQ(input.cursor.y, bottom - 1);
  EXPECT_EQ(input.cursor.x, origin.x + 4);
  // On from the bottom: 3 more pixels up make 3 more steps, no jump.
  localY = bottom - 1 - origin.y - 3;
  input.cursor.y = bottom - 1 - 3;
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, hostOffset + localY);
  EXPECT_EQ(panel->Sum(), travelled + 3);
  EXPECT_EQ(input.cursorSets, 1);

  // Down to the bottom row: the pointer goes back to the top.
  localY = bottom - 1 - origin.y;
  input.cursor.y = bottom - 1;
  Mouse(WM_MOUSEMOVE, MK_LBUTTON, p.x, hostOffset + localY);
  EXPECT_EQ(panel->Sum(), travelled);
  EXPECT_EQ(input.cursorSets, 2);
  EXPECT_EQ(input.cursor.y, top);
  Mouse(WM_LBUTTONUP, 0, p.x, hostOffset + localY);
}

TEST_F(UpDownTest, LayoutIsVerticalWhenHigherThanWideAndHorizontalOtherwise) {
  struct Case {
    int w, h;
    bool drag;
    int borderStyle, borderSize;
    RECT up, drag_, down;  // left, top, right, bottom in the up-down
  } cases[] = {
      // Drag border width 1: gap 3 - 1 = 2, halves of 19.
      {16, 40, true, 0, 0, {0, 0, 16, 19}, {0, 19, 16, 21}, {0, 21, 16, 40}},
      {16, 40, false, 0, 0, {0, 0, 16, 20}, {}, {0, 20, 16, 40}},
      // A third of the width for the drag button, the up button on the left.
      {60, 20, true, 0, 0, {0, 0, 20, 20}, {20, 0, 40, 20}, {40, 0, 60, 20}},
      {60, 20, false, 0, 0, {0, 0, 30, 20}, {}, {30, 0, 60, 20}},
      // A border of 2: everything inside the client rectangle (2, 2, 14, 38).
      {16, 40, true, 4, 2, {2, 2, 14, 19}, {2, 19, 14, 21}, {2, 21, 14, 38}},
  };
  for (const Case& c : cases) {
    Tmy_UpDown u(panel, 0, 0, c.w, c.h, 0, c.drag);
    u.GetUpButton()->GetStyle()->SetValue(kStyleBorderSize, 1, false);  // for all three buttons
    u.SetBorderStyle(c.borderStyle);
    u.SetBorderSize(c.borderSize);
    const std::string at = std::to_string(c.w) + " x " + std::to_string(c.h) + (c.drag ? " drag" : "") +
                           " border " + std::to_string(c.borderSize);
    auto expect = [&](Tmy_Btn2* b, const RECT& r, const char* which) {
      ASSERT_NE(b, nullptr) << at;
      EXPECT_EQ(b->GetLeft(), r.left) << at << " " << which;
      EXPECT_EQ(b->GetTop(), r.top) << at << " " << which;
      EXPECT_EQ(b->GetRight(), r.right) << at << " " << which;
      EXPECT_EQ(b->GetBottom(), r.bottom) << at << " " << which;
    };
    expect(u.GetUpButton(), c.up, "up");
    expect(u.GetDownButton(), c.down, "down");
    if (c.drag) expect(u.GetDragButton(), c.drag_, "drag");
  }

  // The windowed form sets the drag button's look by direction.
  HostWindow other;
  TmyUpDown wide(other.GetHandle(), 0, 0, 60, 20, 0, true);
  EXPECT_EQ(wide.GetDragButton()->GetKind(), 0);
  EXPECT_EQ(wide.GetDragButton()->GetBoundsWidth(), 18) << "a third of the 54 inside the border";
  wide.Resize(16, 40);
  EXPECT_EQ(wide.GetDragButton()->GetKind(), kGlyphUpDown);
}

TEST(WindowedUpDown, StepsReachTheParentWindowsControlOrTheNotifyWindow) {
  HostWindow host, other;
  TmyUpDown updown(host.GetHandle(), 10, 10, 16, 40, 0, false);
  StepLog log;
  updown.OnStep.Bind(&StepLog::Step, &log);
  updown.Step(3);
  EXPECT_EQ(host.notches, std::vector<int>{3});
  EXPECT_EQ(host.senders[0], &updown);
  updown.SetNotifyWindow(other.GetHandle());
  updown.Step(-2);
  EXPECT_EQ(other.notches, std::vector<int>{-2});
  updown.Step(0);
  EXPECT_EQ(log.steps, (std::vector<int>{3, -2}));
  // A click on the down button of the window.
  const int y = updown.GetDownButton()->GetTop() + 3;
  SendMessageA(updown.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, y));
  SendMessageA(updown.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(5, y));
  EXPECT_EQ(other.notches.back(), -1);
}
