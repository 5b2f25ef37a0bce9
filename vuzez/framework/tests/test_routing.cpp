// Tests of input routing through the control tree: presses, moves and
// releases with the mouse target, the hit test, double clicks (time seam),
// wheel bubbling, the focus path, Tab navigation, keys forwarded to the
// top-level window, and thread timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mycontrol.h"
#include "myinput.h"
#include "paintroot.h"

namespace {

// Logs the input a control receives, with coordinates.
class TProbe : public TmyControl {
public:
  // The log pointer is shared by every probe of a test, so entries from different controls stand
  // in one list in the order the calls came.
  TProbe(TmyControl* parent, int x, int y, int w, int h, const char* name, std::vector<std::string>* log)
      : TmyControl(parent, x, y, w, h), name(name), log(log) {}

  // Each override logs first and calls the base afterwards, so its entry stands ahead of anything
  // the base handler sets off.
  void DoOnLButtonDown(int k, int x, int y) override { Note("down", x, y); TmyControl::DoOnLButtonDown(k, x, y); }
  void DoOnLButtonUp(int k, int x, int y) override { Note("up", x, y); TmyControl::DoOnLButtonUp(k, x, y); }
  void DoOnRButtonDown(int k, int x, int y) override { Note("rdown", x, y); TmyControl::DoOnRButtonDown(k, x, y); }
  void DoOnMouseMove(int k, int x, int y) override { Note("move", x, y); TmyControl::DoOnMouseMove(k, x, y); }
  void DoOnDblClick(int x, int y) override { Note("dbl", x, y); TmyControl::DoOnDblClick(x, y); }
  void DoOnFocus(bool gained) override {
    log->push_back(name + (gained ? ".focus" : ".blur"));
    TmyControl::DoOnFocus(gained);
  }
  void DoOnKeyDown(int key, int f) override {
    log->push_back(name + ".key " + std::to_string(key));
    TmyControl::DoOnKeyDown(key, f);
  }
  // The character comes by pointer, so its value is logged before the base handler gets a chance
  // to change it.
  void DoOnChar(unsigned* c, int f) override {
    log->push_back(name + ".char " + std::to_string(*c));
    TmyControl::DoOnChar(c, f);
  }
  void DoOnTimer(int id) override {
    timerId = id;
    TmyControl::DoOnTimer(id);
  }

  std::string name;
  std::vector<std::string>* log;
  int timerId = 0;

private:
  // Builds entries such as "a.down 10,10". The coordinates are relative to the control: a sits at
  // 10,10, so a press at 20,20 in the root reads 10,10.
  void Note(const char* what, int x, int y) {
    log->push_back(name + "." + what + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

// The clock stands still unless a test advances it, so double-click timing does not depend on how
// fast the machine runs.
DWORD gNow = 1000;
bool gShift = false;
DWORD FakeTicks() { return gNow; }
UINT FakeDoubleClickTime() { return 500; }
// Only the two double-click distances are fixed, at 4 pixels; any other metric comes from the real
// system.
int FakeMetrics(int index) { return index == SM_CXDOUBLECLK || index == SM_CYDOUBLECLK ? 4 : GetSystemMetrics(index); }
// A held key is reported by the high bit, as GetKeyState does, which makes the SHORT negative.
SHORT FakeKeys(int key) { return key == VK_SHIFT && gShift ? static_cast<SHORT>(0x8000) : 0; }

class Routing : public ::testing::Test {
protected:
  void SetUp() override {
    // Static, because its address is handed over and must stay valid after SetUp returns.
    static const TmyInputSeam seam = {&FakeTicks, &FakeDoubleClickTime, &FakeMetrics, &FakeKeys, nullptr};
    SetInputSeam(&seam);
    // The clock and the Shift state are globals, so what an earlier test left in them has to be
    // undone here.
    gNow = 1000;
    gShift = false;
  }
  void TearDown() override { SetInputSeam(nullptr); }

  // Declared before root and therefore destroyed after it: the probes keep a pointer to this log.
  std::vector<std::string> log;
  TmyPaintRoot root{200, 200};
  // Covers 10 to 59 in both directions; b covers 100 to 149 across. Initializers run in
  // declaration order, so root already exists when the probes attach to it.
  TProbe* a = new TProbe(&root, 10, 10, 50, 50, "a", &log);
  TProbe* b = new TProbe(&root, 100, 10, 50, 50, "b", &log);
};

}  // namespace

TEST_F(Routing, PressMoveAndReleaseStayWithThePressedControl) {
  root.RouteMouseEvent(1, MK_LBUTTON, 20, 20);
  // Outside a on the left and below: 5-10 = -5 and 90-10 = 80. The pressed control still gets the
  // move, with a negative coordinate.
  root.RouteMouseEvent(0, MK_LBUTTON, 5, 90);
  // The pointer is over b by now, yet the release goes to a as 120-10 = 110.
  root.RouteMouseEvent(0x8001, 0, 120, 20);
  const std::vector<std::string> expected = {"a.down 10,10", "a.move -5,80", "a.up 110,10"};
  EXPECT_EQ(log, expected);
  log.clear();
  root.RouteMouseEvent(0, 0, 120, 20);
  EXPECT_EQ(log, std::vector<std::string>{"b.move 20,10"}) << "after the release, moves follow the pointer";
}

TEST_F(Routing, APressOnADisabledChildIsTheParentsOwn) {
  // Lies at 15 to 24 in root coordinates, so 17,17 would be 2,2 inside it; while it is disabled, a
  // gets the press as 7,7.
  auto* inner = new TProbe(a, 5, 5, 10, 10, "inner", &log);
  inner->SetEnabled(false);
  root.RouteMouseEvent(1, MK_LBUTTON, 17, 17);
  EXPECT_EQ(log, std::vector<std::string>{"a.down 7,7"});
  EXPECT_EQ(root.ChildAt(17, 17, true), a);
  inner->SetEnabled(true);
  EXPECT_EQ(root.ChildAt(17, 17, true), inner);
  // With false the search stops at the direct child, although inner is enabled and under the
  // point.
  EXPECT_EQ(root.ChildAt(17, 17, false), a);
  // 10 + 50 = 60 is the first column no longer in a.
  EXPECT_EQ(root.ChildAt(60, 10, false), nullptr) << "right edge exclusive";
  EXPECT_EQ(root.ChildAt(10, 10, false), a) << "left edge inclusive";
}

TEST_F(Routing, QuickReleasesMakeDoubleClicksButTheFirstNeverDoes) {
  for (int i = 0; i < 3; ++i) {
    root.RouteMouseEvent(1, MK_LBUTTON, 20, 20);
    // Successive releases lie 100 ms and one pixel apart, inside the limits of 500 ms and 4
    // pixels. The second and the third click each bring a dbl, after their up and at the position
    // of that release.
    gNow += 100;
    root.RouteMouseEvent(0x8001, 0, 20 + i, 20);
  }
  const std::vector<std::string> expected = {"a.down 10,10", "a.up 10,10",  "a.down 10,10", "a.up 11,10",
                                             "a.dbl 11,10",  "a.down 10,10", "a.up 12,10", "a.dbl 12,10"};
  EXPECT_EQ(log, expected);
  log.clear();
  gNow += 600;
  root.RouteMouseEvent(1, MK_LBUTTON, 20, 20);
  root.RouteMouseEvent(0x8001, 0, 20, 20);
  EXPECT_EQ(log.back(), "a.up 10,10") << "too late for a double click";
  // The clock has not moved since the last release, so only the distance can rule this one out:
  // 30-20 = 10 pixels.
  root.RouteMouseEvent(1, MK_LBUTTON, 20, 20);
  root.RouteMouseEvent(0x8001, 0, 30, 20);
  EXPECT_EQ(log.back(), "a.up 20,10") << "too far for a double click";
}

TEST_F(Routing, WheelFollowsTheFocusPathAndClimbsWithTheFirstSender) {
  struct Sink {
    std::vector<std::pair<TmyControl*, int>> seen;
    TmyControl* stopAt = nullptr;
    TmyControl* owner = nullptr;
    void Wheel(TmyControl* sender, int delta, int, int* passOn) {
      seen.emplace_back(sender, delta);
      // Only the sink whose owner is stopAt clears passOn; with stopAt null none does, and the
      // climb goes on to the root.
      if (owner == stopAt) *passOn = 0;
    }
  };
  auto* inner = new TProbe(b, 5, 5, 10, 10, "inner", &log);
  // SetFocus works although inner was never flagged focusable; the flag counts for presses and
  // Tab.
  ASSERT_TRUE(inner->SetFocus());
  Sink innerSink, bSink, rootSink;
  innerSink.owner = inner;
  bSink.owner = b;
  rootSink.owner = &root;
  inner->OnMouseWheel.Bind(&Sink::Wheel, &innerSink);
  b->OnMouseWheel.Bind(&Sink::Wheel, &bSink);
  root.OnMouseWheel.Bind(&Sink::Wheel, &rootSink);
  // The delta is in the high word, the key flags in the low one: 0xFFFE0004 here. Going through
  // uint32_t avoids shifting a negative number, and the handler must get back -2 with its sign.
  const int word = static_cast<int>((static_cast<uint32_t>(-2) << 16) | MK_SHIFT);
  root.RouteMouseEvent(0x8000, word, 20, 20);  // over a, but a is not focused
  ASSERT_EQ(innerSink.seen.size(), 1u);
  EXPECT_EQ(innerSink.seen[0].second, -2);
  ASSERT_EQ(rootSink.seen.size(), 1u);
  EXPECT_EQ(rootSink.seen[0].first, inner) << "every ancestor hears the first sender";
  EXPECT_EQ(bSink.seen[0].first, inner);

  bSink.stopAt = b;
  rootSink.seen.clear();
  root.RouteMouseEvent(0x8000, word, 0, 0);
  EXPECT_TRUE(rootSink.seen.empty()) << "a handler that clears passOn ends the climb";
}

TEST_F(Routing, FocusMovesAlongThePathBlurBeforeFocus) {
  a->SetFlag(TmyControl::kFlagFocusable, true);
  b->SetFlag(TmyControl::kFlagFocusable, true);
  ASSERT_TRUE(a->SetFocus());
  EXPECT_TRUE(a->TestFlag(TmyControl::kFlagFocusPath));
  EXPECT_TRUE(root.TestFlag(TmyControl::kFlagFocusPath));
  // Drops the entry of a's own focus, so only the change to b is compared.
  log.clear();
  ASSERT_TRUE(b->SetFocus());
  EXPECT_EQ(log, (std::vector<std::string>{"a.blur", "b.focus"}));
  EXPECT_FALSE(a->TestFlag(TmyControl::kFlagFocusPath));

  a->SetVisible(false);
  log.clear();
  EXPECT_FALSE(a->SetFocus()) << "hidden";
  // Made visible again first, so being disabled is the only reason left for the second refusal.
  a->SetVisible(true);
  a->SetEnabled(false);
  EXPECT_FALSE(a->SetFocus()) << "disabled";
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(b->TestFlag(TmyControl::kFlagFocusPath)) << "the focus stays where it was";
}

TEST_F(Routing, APressFocusesTheNearestFocusableAncestor) {
  a->SetFlag(TmyControl::kFlagFocusable, true);
  auto* label = new TProbe(a, 5, 5, 10, 10, "label", &log);
  root.RouteMouseEvent(1, MK_LBUTTON, 17, 17);
  // The focus moves before the press is delivered, and it goes to a because label is not
  // focusable; label still gets the press itself.
  EXPECT_EQ(log, (std::vector<std::string>{"a.focus", "label.down 2,2"}));
  EXPECT_FALSE(label->TestFlag(TmyControl::kFlagFocusPath));
  log.clear();
  root.RouteMouseEvent(1, MK_LBUTTON, 17, 17);
  EXPECT_EQ(log, std::vector<std::string>{"label.down 2,2"}) << "already focused: nothing changes";
}

TEST_F(Routing, TabWrapsInDepthFirstOrderAndIsNotDelivered) {
  // a, panel (not focusable) with p1 and p2, then d: all but the panel take the focus.
  auto* panel = new TProbe(&root, 0, 100, 200, 50, "panel", &log);
  auto* p1 = new TProbe(panel, 0, 0, 10, 10, "p1", &log);
  auto* p2 = new TProbe(panel, 20, 0, 10, 10, "p2", &log);
  auto* d = new TProbe(&root, 0, 160, 10, 10, "d", &log);
  for (TmyControl* c : {static_cast<TmyControl*>(a), static_cast<TmyControl*>(p1), static_cast<TmyControl*>(p2),
                        static_cast<TmyControl*>(d)})
    c->SetFlag(TmyControl::kFlagFocusable, true);
  b->SetVisible(false);
  ASSERT_TRUE(a->SetFocus());
  std::vector<TmyControl*> order;
  // The panel is left out on purpose: it is on the focus path too while p1 or p2 has the focus.
  auto focused = [&]() -> TmyControl* {
    for (TmyControl* c : {static_cast<TmyControl*>(a), static_cast<TmyControl*>(p1), static_cast<TmyControl*>(p2),
                          static_cast<TmyControl*>(d)})
      if (c->TestFlag(TmyControl::kFlagFocusPath)) return c;
    return nullptr;
  };
  log.clear();
  for (int i = 0; i < 4; ++i) {
    unsigned tab = 9;
    root.RouteChar(&tab, 0);
    // Tab is consumed by setting the caller's character to 0.
    EXPECT_EQ(tab, 0u);
    order.push_back(focused());
  }
  EXPECT_EQ(order, (std::vector<TmyControl*>{p1, p2, d, a}));
  // The focus is back on a, the first in order, so the first step backwards wraps to d.
  gShift = true;
  order.clear();
  for (int i = 0; i < 2; ++i) {
    unsigned tab = 9;
    root.RouteChar(&tab, 0);
    order.push_back(focused());
  }
  EXPECT_EQ(order, (std::vector<TmyControl*>{d, p2})) << "Shift+Tab goes backwards and wraps";
  for (const std::string& line : log) EXPECT_EQ(line.find(".char"), std::string::npos) << line;
  unsigned x = 'x';
  root.RouteChar(&x, 0);
  EXPECT_EQ(log.back(), "p2.char 120") << "other characters reach the focused control";
}

TEST_F(Routing, KeysGoToTheFocusedControlAndToTheTopLevelWindow) {
  struct Sink {
    TmyControl* child = nullptr;
    int key = 0;
    void ChildKey(TmyControl* c, int* k, int) { child = c, key = *k; }
  } sink;
  root.OnChildKeyDown.Bind(&Sink::ChildKey, &sink);
  ASSERT_TRUE(b->SetFocus());
  root.RouteKeyDown(VK_F5, 0);
  EXPECT_EQ(log.back(), "b.key 116");
  EXPECT_EQ(sink.child, b);
  EXPECT_EQ(sink.key, VK_F5);
  // Cleared, so that a null afterwards proves the handler was not called for F6.
  sink.child = nullptr;
  b->SetForwardKeysToOwner(false);
  root.RouteKeyDown(VK_F6, 0);
  EXPECT_EQ(sink.child, nullptr);
}

TEST_F(Routing, ThreadTimerReachesDoOnTimerWithItsId) {
  const int id = a->StartTimer(1);
  ASSERT_NE(id, 0);
  // A thread timer has no window, so the loop takes messages for the whole thread. A quit message
  // (0) or an error (-1) ends it as well.
  MSG msg;
  while (a->timerId == 0 && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  a->StopTimer(id);
  EXPECT_EQ(a->timerId, id);
}

TEST_F(Routing, ADeletedControlsRunningTimersStopWithIt) {
  // Left running, a timer would tick into the control's freed entry, and
  // through it into the next control or window given that entry.
  auto* gone = new TProbe(&root, 0, 0, 10, 10, "gone", &log);
  // A minute is long enough that neither timer ticks during the test.
  const int running = gone->StartTimer(60000), stopped = gone->StartTimer(60000);
  ASSERT_NE(running, 0);
  ASSERT_NE(stopped, 0);
  // The control is deleted with one timer already stopped and one still running.
  gone->StopTimer(stopped);
  delete gone;
  // KillTimer returns FALSE when no timer has this id, which shows that the delete removed it.
  EXPECT_FALSE(KillTimer(nullptr, static_cast<UINT_PTR>(running))) << "the running timer went with its control";
}
