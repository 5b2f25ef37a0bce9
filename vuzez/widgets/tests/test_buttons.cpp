// HALVEX_GUI_TEST: real windows on the shared desktop.
// The buttons' behaviour through a host window: groups and their event order,
// commands that end a real modal run, the press, drag and release of the
// mouse, auto-repeat tick by tick, disabling while pressed, the hover fade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../framework/tests/inputfixture.h"
#include "../../framework/tests/modalguard.h"
#include "mybutton.h"
#include "mycomponent.h"

namespace {

// Each button carries a letter in its Tag; the log reads "change A" etc.
struct EventLog {
  std::vector<std::string> entries;
  void Add(const char* what, TmyControl* sender) {
    entries.push_back(std::string(what) + " " + static_cast<char>(sender->Tag));
  }
  void Change(TmyControl* sender) { Add("change", sender); }
  void Click(TmyControl* sender) { Add("click", sender); }
  void Press(TmyControl* sender) { Add("press", sender); }
  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : entries) n += e == entry;
    return n;
  }
  void Watch(Tmy_Btn* button, char name) {
    button->Tag = name;
    button->OnChange.Bind(&EventLog::Change, this);
    button->OnClick.Bind(&EventLog::Click, this);
    button->OnPress.Bind(&EventLog::Press, this);
  }
};

using Log = std::vector<std::string>;

// A hidden host window at a known place; mouse messages go to it, so the
// framework's own routing picks the child that takes the press.
class ButtonHost : public ::testing::Test {
protected:
  ButtonHost() : host("host", WS_POPUP, 0, 10, 10, 200, 100, nullptr) {}
  void Down(int x, int y) { SendMessageA(host.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Drag(int x, int y) { SendMessageA(host.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Hover(int x, int y) { SendMessageA(host.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  void Up(int x, int y) { SendMessageA(host.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  void Click(int x, int y) {
    Down(x, y);
    Up(x, y);
  }

  TInputFixture input;
  TmyComponent host;
  EventLog log;
};

}  // namespace

TEST_F(ButtonHost, RegistersBothClassesWithTheirIds) {
  Tmy_Btn plain("a", &host, 0, 0, 10, 10);
  Tmy_Btn2 skinned("b", &host, 0, 0, 10, 10);
  EXPECT_EQ(plain.GetTypeId(), 38);
  EXPECT_EQ(skinned.GetTypeId(), 39);
  EXPECT_EQ(skinned.GetBorderStyle(), 7);
  EXPECT_EQ(skinned.GetFadeTimer(), -1);
  EXPECT_TRUE(plain.IsPressable());
  EXPECT_EQ(plain.GetAlignment(), 0x44);
  EXPECT_EQ(plain.GetIndicatorColor(), static_cast<COLORREF>(-1));
}

TEST_F(ButtonHost, GroupRefusesTheLastReleaseButStillClicksAndOrdersItsEvents) {
  Tmy_Btn2 a("A", &host, 0, 0, 40, 20), b("B", &host, 50, 0, 40, 20), other("C", &host, 100, 0, 40, 20);
  a.SetGroup(1);
  b.SetGroup(1);
  other.SetGroup(2);
  other.SetDown(1, 0);
  log.Watch(&a, 'A');
  log.Watch(&b, 'B');
  log.Watch(&other, 'C');

  a.SetDown(1, 0);
  EXPECT_EQ(log.entries, (Log{"change A"}));
  EXPECT_TRUE(other.IsDown()) << "another group is left alone";

  log.entries.clear();
  Click(10, 10);  // the down member of a group without all-up
  EXPECT_TRUE(a.IsDown());
  EXPECT_EQ(log.entries, (Log{"press A", "click A"})) << "the release is refused, the click is not";
  a.SetDown(0, 1);
  EXPECT_TRUE(a.IsDown());
  EXPECT_EQ(log.entries.size(), 2u) << "SetDown(0) on the last one down does nothing";

  log.entries.clear();
  b.SetDown(1, 1);
  EXPECT_EQ(log.entries, (Log{"change A", "change B", "click B"}));
  EXPECT_FALSE(a.IsDown());

  log.entries.clear();
  Click(10, 10);  // an up member by mouse: itself first, then the released one
  EXPECT_EQ(log.entries, (Log{"press A", "change A", "change B", "click A"}));
  EXPECT_TRUE(a.IsDown());
  EXPECT_FALSE(b.IsDown());

  // All-up spreads over the group; then the down member may be released.
  b.SetAllowAllUp(1);
  EXPECT_EQ(a.GetAllowAllUp(), 1);
  EXPECT_EQ(other.GetAllowAllUp(), 0);
  log.entries.clear();
  Click(10, 10);
  EXPECT_FALSE(a.IsDown());
  EXPECT_EQ(log.entries, (Log{"press A", "change A", "click A"}));
}

TEST_F(ButtonHost, JoiningAGroupWhileDownReleasesItsMembersAndALinkedControlFollowsDown) {
  Tmy_Btn a("A", &host, 0, 0, 40, 20), b("B", &host, 50, 0, 40, 20);
  TmyControl linked(&host, 0, 50, 20, 20);
  a.SetGroup(3);
  a.SetDown(1, 0);
  b.SetDown(1, 0);  // ungrouped: down by code only
  b.SetLinkedControl(&linked);
  EXPECT_TRUE(linked.IsEnabled());
  b.SetGroup(3);
  EXPECT_FALSE(a.IsDown());
  EXPECT_TRUE(b.IsDown());
  a.SetDown(1, 0);
  EXPECT_FALSE(b.IsDown());
  EXPECT_FALSE(linked.IsEnabled()) << "enabled exactly while the button is down";

  // An ungrouped button never changes its state by mouse.
  Tmy_Btn plain("P", &host, 100, 0, 40, 20);
  log.Watch(&plain, 'P');
  Click(110, 10);
  EXPECT_FALSE(plain.IsDown());
  EXPECT_EQ(log.entries, (Log{"press P", "click P"}));
}

namespace {

struct ModalCase {
  TmyComponent* window;
  Tmy_Btn2* button;
  bool byMouse;
};

void ClickInsideTheRun(TScripted* self, void* context) {
  auto* c = static_cast<ModalCase*>(context);
  if (c->byMouse) {
    SendMessageA(self->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 15));
    SendMessageA(self->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(15, 15));
  } else {
    c->button->SetDown(1, 1);
  }
}

}  // namespace

TEST_F(ButtonHost, ACommandEndsTheModalRunOfTheNearestWindowWithItsResult) {
  for (bool byMouse : {true, false}) {
    TScripted dialog(WS_POPUP, 20, 20, 200, 100, nullptr);
    TmyControl inner(&dialog, 5, 5, 100, 50);  // windowless: the command goes past it
    Tmy_Btn2 ok("OK", &inner, 5, 5, 40, 20);
    ok.SetGroup(1);
    ok.SetAllowAllUp(1);
    ok.SetCommand(byMouse ? 6 : 7);
    log.Watch(&ok, 'O');
    ModalCase c = {&dialog, &ok, byMouse};
    ModalGuard guard(&dialog);
    dialog.Post(&ClickInsideTheRun, &c);
    EXPECT_EQ(dialog.ShowModal(nullptr), byMouse ? 6 : 7);
    EXPECT_EQ(log.Count("click O"), 1);
    EXPECT_TRUE(ok.IsDown());
    log.entries.clear();
  }
}

TEST_F(ButtonHost, DraggingOutDropsThePressAndMovingBackInRestoresIt) {
  Tmy_Btn2 toggle("T", &host, 10, 10, 40, 20);
  toggle.SetGroup(5);
  toggle.SetAllowAllUp(1);
  log.Watch(&toggle, 'T');

  Down(20, 20);
  EXPECT_TRUE(toggle.IsPressed());
  Drag(20, 5);  // above the button, still captured
  EXPECT_FALSE(toggle.IsPressed());
  Up(20, 5);
  EXPECT_FALSE(toggle.IsDown());
  EXPECT_EQ(log.Count("click T"), 0) << "a release outside neither clicks nor toggles";

  Down(20, 20);
  Drag(100, 20);
  EXPECT_FALSE(toggle.IsPressed());
  Drag(30, 25);
  EXPECT_TRUE(toggle.IsPressed());
  Up(30, 25);
  EXPECT_FALSE(toggle.IsPressed());
  EXPECT_TRUE(toggle.IsDown());
  EXPECT_EQ(log.Count("click T"), 1);
  EXPECT_EQ(log.Count("change T"), 1);

  // A press on a button that is not pressable still presses and clicks,
  // without the pressed look.
  toggle.SetPressable(0);
  Down(20, 20);
  EXPECT_FALSE(toggle.IsPressed());
  Up(20, 20);
  EXPECT_EQ(log.Count("click T"), 1);
  EXPECT_EQ(log.Count("press T"), 3);
}

TEST_F(ButtonHost, TmyBtnRepeatsAfter500MsThenEvery50Ms) {
  Tmy_Btn button("R", &host, 10, 10, 40, 20);
  log.Watch(&button, 'R');
  Down(20, 20);
  EXPECT_EQ(log.Count("press R"), 1) << "at once";
  const int first = button.GetRepeatTimer();
  EXPECT_EQ(input.PeriodOf(first), 500);
  input.Tick(first);
  EXPECT_EQ(log.Count("press R"), 2);
  EXPECT_FALSE(input.IsRunning(first));
  const int next = button.GetRepeatTimer();
  EXPECT_EQ(input.PeriodOf(next), 50);
  for (int i = 0; i < 3; ++i) input.Tick(next);
  EXPECT_EQ(log.Count("press R"), 5);
  EXPECT_EQ(button.GetRepeatTimer(), next) << "the short period stays";
  Up(20, 20);
  EXPECT_EQ(input.RunningCount(), 0);
  EXPECT_EQ(log.Count("click R"), 1);
}

TEST_F(ButtonHost, TmyBtn2RepeatsOnTheSeventeenthTickOfItsOneTimerThenOnEveryTick) {
  Tmy_Btn2 button("R", &host, 10, 10, 40, 20);
  log.Watch(&button, 'R');
  Down(20, 20);
  const int timer = button.GetFadeTimer();
  EXPECT_EQ(input.PeriodOf(timer), 20);
  EXPECT_EQ(log.Count("press R"), 1);
  for (int i = 0; i < 16; ++i) input.Tick(timer);
  EXPECT_EQ(log.Count("press R"), 1) << "480 of the 500 used up";
  input.Tick(timer);
  EXPECT_EQ(log.Count("press R"), 2);
  input.Tick(timer);
  input.Tick(timer);
  EXPECT_EQ(log.Count("press R"), 4);
  EXPECT_EQ(button.GetFadeTimer(), timer);

  Up(20, 20);
  EXPECT_TRUE(input.IsRunning(timer)) << "the release leaves the timer to the fade";
  input.Tick(timer);
  EXPECT_EQ(log.Count("press R"), 4);
  EXPECT_EQ(button.GetFadeTimer(), -1) << "nothing left to do: it stops";
  EXPECT_FALSE(input.IsRunning(timer));

  // Another timer's tick only beeps.
  button.DoOnTimer(12345);
  EXPECT_EQ(log.Count("press R"), 4);
}

TEST_F(ButtonHost, DisablingAPressedButtonDropsThePressAndItsTimer) {
  Tmy_Btn plain("P", &host, 10, 10, 40, 20);
  Tmy_Btn2 skinned("S", &host, 60, 10, 40, 20);
  skinned.SetSkinned(true);
  log.Watch(&plain, 'P');
  log.Watch(&skinned, 'S');

  Down(20, 20);
  ASSERT_TRUE(plain.IsPressed());
  plain.SetEnabled(false);
  EXPECT_FALSE(plain.IsPressed());
  EXPECT_EQ(input.RunningCount(), 0);
  Up(20, 20);
  EXPECT_EQ(log.Count("click P"), 0);

  input.cursor = {75, 25};  // over the skinned button on the screen
  Hover(70, 15);
  Down(70, 15);
  const int timer = skinned.GetFadeTimer();
  for (int i = 0; i < 17; ++i) input.Tick(timer);
  EXPECT_EQ(log.Count("press S"), 2) << "repeating";
  EXPECT_GT(skinned.GetHoverLevel(), 0);
  skinned.SetEnabled(false);
  EXPECT_FALSE(skinned.IsPressed());
  EXPECT_EQ(skinned.GetFadeTimer(), -1);
  EXPECT_EQ(skinned.GetHoverLevel(), 0);
  EXPECT_EQ(input.RunningCount(), 0);
  Up(70, 15);
  EXPECT_EQ(log.Count("click S"), 0);

  // Enabled again, a new press waits for its repeat delay from the start.
  skinned.SetEnabled(true);
  Down(70, 15);
  for (int i = 0; i < 16; ++i) input.Tick(skinned.GetFadeTimer());
  EXPECT_EQ(log.Count("press S"), 3);
  Up(70, 15);
}

TEST_F(ButtonHost, HoverFadesUpInFourTicksAndBackAfterTheCursorLeaves) {
  Tmy_Btn2 button("H", &host, 10, 10, 40, 20);
  button.SetSkinned(true);
  // The host's client area starts at (10, 10) on the screen.
  input.cursor = {30, 30};
  Hover(20, 20);
  EXPECT_TRUE(button.IsHovering());
  const int timer = button.GetFadeTimer();
  EXPECT_EQ(input.PeriodOf(timer), 20);
  const int expected[] = {20, 40, 60, 80, 80};
  for (int level : expected) {
    input.Tick(timer);
    EXPECT_EQ(button.GetHoverLevel(), level);
  }

  input.cursor = {65, 30};  // right of the button
  input.Tick(timer);
  EXPECT_FALSE(button.IsHovering());
  EXPECT_EQ(button.GetHoverLevel(), 80);
  const int fadeOut = button.GetFadeTimer();
  EXPECT_EQ(input.PeriodOf(fadeOut), 30);
  for (int level : {60, 40, 20}) {
    input.Tick(fadeOut);
    EXPECT_EQ(button.GetHoverLevel(), level);
    EXPECT_EQ(button.GetFadeTimer(), fadeOut);
  }
  input.Tick(fadeOut);
  EXPECT_EQ(button.GetHoverLevel(), 0);
  EXPECT_EQ(button.GetFadeTimer(), -1);
  EXPECT_EQ(input.RunningCount(), 0);

  // The classic look has no fade: the level drops at once on leaving.
  Tmy_Btn2 classic("C", &host, 100, 10, 40, 20);
  Hover(110, 20);
  EXPECT_TRUE(classic.IsHovering());
  EXPECT_EQ(classic.GetFadeTimer(), -1);
}
