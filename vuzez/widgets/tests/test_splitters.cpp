// HALVEX_GUI_TEST: real windows on the shared desktop.
// Splitter bars dragged with real mouse messages: the pane's limit and
// collapsing, the filling pane's limit, a bar without a pane of its mode,
// turning a bar with SetKind, the windowed bar that resizes its pane and the
// base bar that moves both neighbouring windows.
#include <gtest/gtest.h>

#include "../../framework/tests/inputfixture.h"
#include "mycomponent.h"
#include "mysplitter.h"

namespace {

// Counts the notifications of a bar. The handlers are bound with the address of one Events object,
// so a test reads the totals straight after the messages it sent.
struct Events {
  int resizes = 0, downs = 0;
  void Resized(TmyControl*) { ++resizes; }
  void Down(TmyControl*, int, int, int) { ++downs; }
};

// A host window with a left pane, a bar of kind 3 and a filling pane.
class WindowlessSplit : public ::testing::Test {
protected:
  // The pane is docked left at 100 pixels and the last control fills the rest, so the creation
  // order pane, bar, fill gives the layout from left to right: 0 to 100, 100 to 106, 106 to the
  // host's width.
  explicit WindowlessSplit(int width = 600) : host("host", WS_POPUP | WS_VISIBLE, 0, 0, 0, width, 300, nullptr) {
    host.SetBorderStyle(0);
    pane = new TmyControl(&host, 0, 0, 100, 10);
    pane->SetAlign(3);
    bar = new Tmy_Splitter(&host, 3, 6);
    fill = new TmyControl(&host, 0, 0, 10, 10);
    fill->SetAlign(7);
    bar->OnResize.Bind(&Events::Resized, &events);
    bar->OnMouseDown.Bind(&Events::Down, &events);
  }
  // The bar has no window of its own here, so the message goes to the host in host coordinates.
  // The left edge is read at the moment of the press: with the bar at 100 the press lands at 103,
  // the middle of its 6 pixels, and DragTo adds the same 3.
  void Press() { SendMessageA(host.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bar->GetLeft() + 3, 50)); }
  // Drags so that the bar's left edge would land at x.
  void DragTo(int x) { SendMessageA(host.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 3, 50)); }
  void Release() { SendMessageA(host.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(bar->GetLeft() + 3, 50)); }

  // Members are built in this order and destroyed in reverse, so the input fixture is in place
  // before the host window exists and outlives it.
  TInputFixture input;
  TmyComponent host;
  TmyControl* pane;
  Tmy_Splitter* bar;
  TmyControl* fill;
  Events events;
};

}  // namespace

TEST_F(WindowlessSplit, TheBarSitsBetweenThePanesAndAPressFiresNoEvent) {
  EXPECT_EQ(bar->GetTypeId(), 103);
  EXPECT_EQ(bar->GetLeft(), 100);
  EXPECT_EQ(bar->GetBoundsWidth(), 6);
  EXPECT_EQ(bar->GetBoundsHeight(), 300);
  EXPECT_EQ(fill->GetLeft(), 106);
  EXPECT_EQ(bar->GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEWE)));
  EXPECT_FALSE(bar->IsHorizontal());
  // A move with the button held but no press on the bar does nothing.
  SendMessageA(host.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 50));
  EXPECT_EQ(pane->GetBoundsWidth(), 100);
  Press();
  EXPECT_EQ(events.downs, 0);
  // The press was at 103 and this move is at 163, so the pane grows by 60 from 100 to 160, and bar
  // and filling pane follow.
  DragTo(160);
  EXPECT_EQ(pane->GetBoundsWidth(), 160);
  EXPECT_EQ(bar->GetLeft(), 160);
  EXPECT_EQ(fill->GetLeft(), 166);
  EXPECT_EQ(events.resizes, 1);
  DragTo(160);
  EXPECT_EQ(events.resizes, 1) << "no change, no event";
  Release();
}

TEST_F(WindowlessSplit, ThePaneStopsAtItsLimitOrCollapsesBelowHalfOfIt) {
  struct Case {
    // Each row gives the switch, the pane's limit, the wished left edge and the width that must
    // come out. With limit 20 the half is 10: 9 collapses to 0, while 10 snaps up to 20. Without
    // collapsing even 5 ends at 20.
    int collapsible;
    int minFar;
    int target;
    int width;
  } cases[] = {
      {1, 20, 5, 0},   {1, 20, 9, 0},   {1, 20, 10, 20}, {1, 20, 15, 20}, {1, 20, 19, 20},
      {0, 20, 5, 20},  {0, 20, 15, 20}, {1, 140, 69, 0}, {1, 140, 70, 140}, {0, 140, 200, 200},
  };
  for (const Case& c : cases) {
    // Every case starts from 100 again, also those with a limit of 140. There a drag to the left
    // can still widen the pane: a target of 70 is exactly half of 140, so the pane becomes 140.
    pane->Resize(100, 10);
    bar->SetCollapsible(c.collapsible);
    bar->SetMinFar(c.minFar);
    Press();
    DragTo(c.target);
    Release();
    EXPECT_EQ(pane->GetBoundsWidth(), c.width) << c.collapsible << " " << c.minFar << " " << c.target;
    EXPECT_EQ(bar->GetLeft(), c.width);
  }
}

class WideSplit : public WindowlessSplit {
protected:
  // The width leaves room for a filling limit of 500 on the right and a free drag on the left.
  WideSplit() : WindowlessSplit(1000) {}
};

TEST_F(WideSplit, TheFillingPaneKeepsItsLimitWhenOneIsSet) {
  struct Case {
    // With a limit of 500 the pane can grow to 1000 - 6 - 500 = 494, so a target of 600 stops
    // there and 300 is reached unchanged. A limit of 0 sets none: a target of 900 leaves the
    // filling pane 94 pixels.
    int minNear;
    int target;
    int width;
  } cases[] = {{500, 600, 494}, {500, 300, 300}, {0, 600, 600}, {0, 900, 900}};
  for (const Case& c : cases) {
    pane->Resize(100, 10);
    bar->SetMinNear(c.minNear);
    Press();
    DragTo(c.target);
    Release();
    EXPECT_EQ(pane->GetBoundsWidth(), c.width) << c.minNear << " " << c.target;
    if (c.minNear) {
      EXPECT_GE(fill->GetBoundsWidth(), c.minNear);
    }
  }
}

TEST(Splitter, ABarWithoutAPaneOfItsModeDoesNothing) {
  TInputFixture input;
  TmyComponent host("host", WS_POPUP, 0, 0, 0, 400, 200, nullptr);
  host.SetBorderStyle(0);
  auto* bar = new Tmy_Splitter(&host, 3, 6);
  auto* other = new TmyControl(&host, 0, 0, 50, 10);
  // The only pane has mode 4 while the bar has kind 3. The bar therefore sits at 0, and the press
  // at 3 does hit it, but there is nothing to resize.
  other->SetAlign(4);
  Events events;
  bar->OnResize.Bind(&Events::Resized, &events);
  SendMessageA(host.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 50));
  SendMessageA(host.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, 50));
  SendMessageA(host.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(80, 50));
  EXPECT_EQ(bar->GetLeft(), 0);
  EXPECT_EQ(other->GetBoundsWidth(), 50);
  EXPECT_EQ(events.resizes, 0);
}

TEST(Splitter, SetKindTurnsAVerticalBarIntoAHorizontalOne) {
  TInputFixture input;
  TmyComponent host("host", WS_POPUP, 0, 0, 0, 100, 100, nullptr);
  host.SetBorderStyle(0);
  auto* bar = new Tmy_Splitter(&host, 3, 6);
  EXPECT_EQ(bar->GetBoundsWidth(), 6);
  EXPECT_EQ(bar->GetBoundsHeight(), 100);
  // The thickness of 6 is kept and moves to the other axis: 6 by 100 becomes 100 by 6 in the
  // square host.
  bar->SetKind(5);
  EXPECT_EQ(bar->GetAlign(), 5);
  EXPECT_EQ(bar->GetBoundsWidth(), 100);
  EXPECT_EQ(bar->GetBoundsHeight(), 6);
  EXPECT_TRUE(bar->IsHorizontal());
  EXPECT_EQ(bar->GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZENS)));
  bar->SetAlign(4);  // the align mode is the kind
  EXPECT_EQ(bar->GetBoundsWidth(), 6);
  EXPECT_EQ(bar->GetBoundsHeight(), 100);
  EXPECT_FALSE(bar->IsHorizontal());
  EXPECT_EQ(bar->GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEWE)));
}

TEST(Splitter, AHorizontalBarResizesThePaneAboveIt) {
  TInputFixture input;
  TmyComponent host("host", WS_POPUP, 0, 0, 0, 300, 400, nullptr);
  host.SetBorderStyle(0);
  auto* pane = new TmyControl(&host, 0, 0, 10, 100);
  pane->SetAlign(5);
  auto* bar = new Tmy_Splitter(&host, 5, 4);
  EXPECT_EQ(bar->GetTop(), 100);
  // The bar covers 100 to 104 vertically. The press one pixel inside it and the move to 161 make
  // 60 pixels, so the pane goes from 100 to 160.
  SendMessageA(host.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 101));
  SendMessageA(host.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 161));
  EXPECT_EQ(pane->GetBoundsHeight(), 160);
  EXPECT_EQ(bar->GetTop(), 160);
  SendMessageA(host.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(50, 161));
}

// ---------------------------------------------------------------------------
// Windowed

namespace {

class WindowedSplit : public ::testing::Test {
protected:
  WindowedSplit() : host("host", WS_POPUP | WS_VISIBLE, 0, 0, 0, 900, 300, nullptr) {
    host.SetBorderStyle(0);
    left = new TmyPanel("", host.GetHandle(), 0, 0, 300, 10, WS_CHILD | WS_VISIBLE, 0);
    left->SetAlign(3);
  }
  // These bars have their own window, so positions are relative to the bar, not to the host. A
  // drag to the left gives a negative x: MAKELPARAM keeps 16 bits, and -398 comes through only
  // when the receiver reads it as signed.
  void Drag(TmyComponent* bar, int dx) {
    SendMessageA(bar->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 20));
    SendMessageA(bar->GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2 + dx, 20));
    SendMessageA(bar->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(2 + dx, 20));
  }
  // Called after the bar is made, so that the docking order stays pane, bar, filling pane. Until
  // then the pointer is null.
  void AddFill() {
    right = new TmyPanel("", host.GetHandle(), 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0);
    right->SetAlign(7);
  }

  TInputFixture input;
  TmyComponent host;
  TmyPanel* left;
  TmyPanel* right = nullptr;
  Events events;
};

}  // namespace

TEST_F(WindowedSplit, BothWindowedBarsShareTheirTypeId) {
  auto* base = new TmySplitter(host.GetHandle(), 3, 5);
  auto* second = new TmySplitter2(host.GetHandle(), 4, 5);
  const char* name = nullptr;
  // The id alone cannot tell the two classes apart; the name handed back through the second
  // argument can.
  EXPECT_EQ(GetTypeId(base, &name), 21);
  EXPECT_STREQ(name, "Splitter");
  EXPECT_EQ(GetTypeId(second, &name), 21);
  EXPECT_STREQ(name, "Splitter2");
  EXPECT_EQ(base->GetMinSize(), 20);
  EXPECT_EQ(second->GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEWE)));
}

TEST_F(WindowedSplit, TheSecondBarResizesItsPaneWithinBothLimits) {
  auto* bar = new TmySplitter2(host.GetHandle(), 3, 5);
  AddFill();
  // The drags build on each other. From 350 a move by 400 asks for 750, but 900 - 5 - 445 leaves
  // the pane 450. From there -400 asks for 50 and stops at 260. With collapsing on, -200 asks for
  // 60, which is under the half of 130, so the pane goes to 0.
  bar->SetMinSize(260);
  bar->SetMinFillSize(445);
  bar->OnResize.Bind(&Events::Resized, &events);
  EXPECT_EQ(bar->GetLeft(), 300);
  Drag(bar, 50);
  EXPECT_EQ(left->GetBoundsWidth(), 350);
  EXPECT_EQ(bar->GetLeft(), 350);
  EXPECT_EQ(right->GetLeft(), 355);
  EXPECT_EQ(events.resizes, 1);
  Drag(bar, 400);
  EXPECT_EQ(right->GetBoundsWidth(), 445) << "the filling pane keeps its limit";
  Drag(bar, -400);
  EXPECT_EQ(left->GetBoundsWidth(), 260) << "the pane keeps its own";
  bar->SetCollapsible(1);
  Drag(bar, -200);
  EXPECT_EQ(left->GetBoundsWidth(), 0) << "below half its limit the pane collapses";
}

TEST_F(WindowedSplit, TheBaseBarMovesBothNeighboursInOneBatch) {
  auto* bar = new TmySplitter(host.GetHandle(), 3, 5);
  AddFill();
  EXPECT_EQ(right->GetLeft(), 305);
  Drag(bar, 30);
  EXPECT_EQ(left->GetBoundsWidth(), 330);
  EXPECT_EQ(bar->GetLeft(), 330);
  EXPECT_EQ(right->GetLeft(), 335);
  // 330 - 400 is negative, so the pane stops at the default smallest size of 20. The drag by 2000
  // then stops the bar at 900 - 5 - 20 = 875.
  Drag(bar, -400);
  EXPECT_EQ(left->GetBoundsWidth(), 20) << "the left pane keeps the smallest size";
  EXPECT_EQ(bar->GetLeft(), 20);
  Drag(bar, 2000);
  EXPECT_EQ(right->GetBoundsWidth(), 20) << "so does the right one";
}
