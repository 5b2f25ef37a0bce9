// HALVEX_GUI_TEST: real windows on the shared desktop.
// The dialog base and the help window under Wine: buttons and their layout,
// the key table, the results of a run (button, close) and the three ways of
// closing the help window. Every run is ended by a posted key or click.
#include <gtest/gtest.h>

#include "../../framework/tests/modalguard.h"
#include "myapplication.h"
#include "mymsgbox.h"

namespace {

// Runs real modal dialogs and checks what each run returns. A run does not return until the dialog
// ends, so every test arranges the ending beforehand: When stores an action and posts user message
// 1, the modal loop delivers it, and DoOnUserMessage calls the action inside the loop. The action
// then ends the run, mostly by posting a key or click that the same loop handles next. Message
// boxes return the button's index or -2 for a close, the help window -1.
constexpr DWORD kShown = WS_POPUP | WS_VISIBLE;

// Posts a left click at the middle of a windowless control of the dialog.
void PostClick(TmyComponent* window, TmyControl* control) {
  // A windowless control receives no messages of its own, so the click goes to its parent window
  // at the control's position there.
  POINT p = {control->GetLeft() + control->GetBoundsWidth() / 2, control->GetTop() + control->GetBoundsHeight() / 2};
  PostMessageA(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageA(window->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// The 1 in lParam is the key's repeat count.
void PostKey(HWND window, int key) { PostMessageA(window, WM_KEYDOWN, static_cast<WPARAM>(key), 1); }

// A dialog with a script run from inside its modal loop (through the
// dialog's own user message).
class TScriptedBox : public TmyMsgBox {
public:
  using TmyMsgBox::TmyMsgBox;
  // Call it before starting the run; the message waits in the queue until the modal loop fetches
  // it. The action is a plain function pointer, so a lambda passed here cannot capture and gets
  // the dialog as its argument.
  void When(void (*a)(TScriptedBox*)) {
    action = a;
    PostUserMessage(1, 0, 0);
  }
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    // The action stays stored after it has run, and a further run needs another When to post the
    // message again.
    if (id == 1 && action) action(this);
    TmyMsgBox::DoOnUserMessage(id, wParam, lParam);
  }
  void (*action)(TScriptedBox*) = nullptr;
};

}  // namespace

TEST(MsgBox, ButtonCountCaptionsAndKeyTableStartClamped) {
  // The count is held between 1 and 4: asking for 0 builds one button, asking for 7 builds four.
  struct Case { unsigned asked, built; } cases[] = {{0, 1}, {1, 1}, {3, 3}, {4, 4}, {7, 4}};
  for (const Case& c : cases) {
    TmyMsgBox box(nullptr, c.asked, "box");
    ASSERT_EQ(box.GetButtonCount(), c.built) << c.asked;
    for (unsigned i = 0; i < c.built; ++i) {
      EXPECT_EQ(box.GetButton(static_cast<int>(i))->GetCaption(), TmyString(" OK "));
      // Commands start at 1 while button indexes start at 0.
      EXPECT_EQ(box.GetButton(static_cast<int>(i))->GetCommand(), static_cast<int>(i) + 1);
    }
    // 255 marks a key without a button, and the whole table starts that way.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(box.GetKeyButton(static_cast<unsigned char>(k)), 255) << k;
  }
  TmyMsgBox box(nullptr, 2, "box");
  EXPECT_EQ(box.GetTypeId(), 44);
  EXPECT_EQ(box.GetPanel()->GetTypeId(), 4);
  EXPECT_EQ(box.GetButton(0)->GetTypeId(), 39);
  EXPECT_FALSE(IsWindowVisible(box.GetHandle()));
  EXPECT_EQ(box.GetWindowStyle() & WS_SYSMENU, 0u);
  box.SetKeyButton(VK_RETURN, 5);
  EXPECT_EQ(box.GetKeyButton(VK_RETURN), 255) << "an index beyond the buttons is refused";
  box.SetKeyButton('Y', 1);
  EXPECT_EQ(box.GetKeyButton('Y'), 1);
  // Set through button 0 and read through button 1; the dialog itself keeps a separate block.
  box.GetButton(0)->GetStyle()->SetValue(kStyleFace, RGB(1, 2, 3), false);
  EXPECT_EQ(box.GetButton(1)->GetFaceColor(), RGB(1, 2, 3)) << "the buttons share one style block";
  EXPECT_NE(box.GetStyle()->GetBlock(), box.GetButton(0)->GetStyle()->GetBlock());
}

TEST(MsgBox, TheWidestCaptionWidensEveryButtonAndTheMinimumHeightHolds) {
  TmyMsgBox box(nullptr, 3, "box");
  const int okWidth = box.GetButton(0)->GetBoundsWidth();
  box.SetButtonText(1, "A much longer caption", 0);
  const int wide = box.GetButton(1)->GetBoundsWidth();
  EXPECT_GT(wide, okWidth);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box.GetButton(i)->GetBoundsWidth(), wide) << i;
  SIZE extent;
  box.GetButton(2)->GetTextExtent("A much longer caption", &extent);
  // Buttons are twice as wide as the widest caption, and their height is 10/7 of the text height
  // in whole pixels: a text 14 high gives 20.
  EXPECT_EQ(wide, 2 * extent.cx);
  EXPECT_EQ(box.GetButton(0)->GetBoundsHeight(), extent.cy * 10 / 7);
  // The last argument is a minimum height, and it applies to all the buttons, not just the one
  // being named.
  box.SetButtonText(2, "Tall", 60);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box.GetButton(i)->GetBoundsHeight(), 60) << i;
  box.SetButtonText(3, "out of range", 0);  // nothing
}

TEST(MsgBox, ButtonsStandInARowUnderThePanelAndAClickGivesItsIndex) {
  TmyComponent main("main", kShown, 0, 10, 10, 400, 300, nullptr);
  TScriptedBox box(main.GetHandle(), 3, "Question");
  ModalGuard guard(&box);
  box.GetPanel()->Resize(20, 30);  // narrower than the buttons: the dialog widens
  box.When([](TScriptedBox* b) {
    const int w = b->GetButton(0)->GetBoundsWidth();
    // A gap of 10 stands before, between and after the buttons: with w = 50 the width is 3 * 60 +
    // 10 = 190.
    EXPECT_EQ(b->GetWidth(), 3 * (w + 10) + 10);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b->GetButton(i)->GetLeft(), 10 + (w + 10) * i) << i;
      // The panel's height of 30 plus a gap of 10.
      EXPECT_EQ(b->GetButton(i)->GetTop(), 40) << i;
    }
    EXPECT_EQ(b->GetPanel()->GetAlign(), 5);
    PostClick(b, b->GetButton(2));
  });
  // The result is the button's index 2, not its command 3.
  EXPECT_EQ(box.Execute(false, true), 2);
  EXPECT_FALSE(IsWindowVisible(box.GetHandle()));
  // The main window must take input again once the run is over.
  EXPECT_TRUE(IsWindowEnabled(main.GetHandle()));
}

TEST(MsgBox, KeysOfTheTableClickTheirButtons) {
  TScriptedBox box(nullptr, 2, "Keys");
  ModalGuard guard(&box);
  box.SetDefaultButton(5);  // unchecked, but ignored when pressed
  box.SetCancelButton(1);
  box.When([](TScriptedBox* b) {
    // Both keys are queued at once, Return first. Had Return ended the run, the result could not
    // be the 1 that belongs to Escape's button.
    PostKey(b->GetHandle(), VK_RETURN);  // no button: the run goes on
    PostKey(b->GetHandle(), VK_ESCAPE);
  });
  EXPECT_EQ(box.ShowMessage("Two\nlines", true), 1);
  box.SetKeyButton('N', 0);
  box.When([](TScriptedBox* b) { PostKey(b->GetHandle(), 'N'); });
  EXPECT_EQ(box.Execute(true, true), 0) << "a dialog runs again";
}

TEST(MsgBox, ACloseDuringTheRunGivesMinusTwo) {
  TScriptedBox box(nullptr, 2, "Close");
  ModalGuard guard(&box);
  // The result must differ from every button index, which start at 0, hence a negative number.
  box.When([](TScriptedBox* b) { PostMessageA(b->GetHandle(), WM_CLOSE, 0, 0); });
  EXPECT_EQ(box.ShowMessage("Closed", false), -2);
  EXPECT_NE(box.GetHandle(), nullptr) << "closing does not destroy a dialog";
}

TEST(MsgBox, PlacementIsCentredAndKeptOnScreen) {
  // Lies wholly to the left of and above the screen, so centring on it would give negative
  // coordinates, which are raised to 0.
  TmyComponent owner("owner", kShown, 0, -300, -200, 200, 100, nullptr);
  struct Case { HWND owner; bool centre; } cases[] = {{owner.GetHandle(), false}, {nullptr, false}, {nullptr, true}};
  for (const Case& c : cases) {
    TScriptedBox box(c.owner, 1, "Where");
    ModalGuard guard(&box);
    // Ends the run with command 1, which Execute reports as index 0.
    box.When([](TScriptedBox* b) { b->EndModal(1); });
    box.GetPanel()->Resize(300, 40);  // wide enough: the dialog keeps its width
    EXPECT_EQ(box.Execute(c.centre, true), 0);
    if (c.centre) {
      EXPECT_EQ(box.GetLeft(), (GetSystemMetrics(SM_CXSCREEN) - box.GetBoundsWidth()) / 2);
      EXPECT_EQ(box.GetTop(), (GetSystemMetrics(SM_CYSCREEN) - box.GetBoundsHeight()) / 2);
    } else {
      EXPECT_EQ(box.GetLeft(), 0) << "left of the screen, or no reference area";
      EXPECT_EQ(box.GetTop(), 0);
    }
  }
}

TEST(MsgBox, AChildOwnerIsReplacedByItsTopLevelWindow) {
  TmyComponent main("main", kShown, 0, 10, 10, 400, 300, nullptr);
  TmyComponent child("child", WS_CHILD | WS_VISIBLE, 0, 5, 5, 50, 50, main.GetHandle());
  // Windows lets only top-level windows own others, so the dialog must climb from the child to
  // main.
  TScriptedBox box(child.GetHandle(), 1, "Owner");
  ModalGuard guard(&box);
  box.When([](TScriptedBox* b) { b->GetButton(0)->PerformClick(); });
  EXPECT_EQ(box.ShowMessage("x", false), 0);
  EXPECT_EQ(box.GetOwner(), main.GetHandle());
}

namespace {

// The same hook as TScriptedBox, for the help window's own modal loop.
class THelp : public TmyHelpWindow {
public:
  using TmyHelpWindow::TmyHelpWindow;
  void When(void (*a)(THelp*)) {
    action = a;
    PostUserMessage(1, 0, 0);
  }
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    if (id == 1 && action) action(this);
    TmyHelpWindow::DoOnUserMessage(id, wParam, lParam);
  }
  void (*action)(THelp*) = nullptr;
};

}  // namespace

TEST(HelpWindow, EscapeTheCloseButtonAndTheSystemCloseHideItAndEndTheRun) {
  TmyComponent main("main", kShown, 0, 10, 10, 400, 300, nullptr);
  THelp help(main.GetHandle());
  EXPECT_EQ(TmyHelpWindow(nullptr).GetTypeId(), 45);
  EXPECT_EQ(help.GetCloseButton()->GetCaption(), TmyString("Close"));
  EXPECT_EQ(help.GetButtonBar()->GetAlign(), 6);
  EXPECT_EQ(help.GetMemo()->GetAlign(), 7);
  EXPECT_TRUE(GetWindowLongA(help.GetMemo()->GetHandle(), GWL_STYLE) & ES_READONLY);
  help.GetMemo()->SetText("Line 1\r\nLine 2\r\nLine 3");
  // Each way enters through a different window: Escape goes to the memo, the click to the button
  // bar that holds the close button, and the system command to the help window itself.
  void (*ways[])(THelp*) = {
      [](THelp* h) { PostKey(h->GetMemo()->GetHandle(), VK_ESCAPE); },
      [](THelp* h) { PostClick(h->GetButtonBar(), h->GetCloseButton()); },
      [](THelp* h) { PostMessageA(h->GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0); },
  };
  // One window is run three times, so each round also shows that hiding it left it usable.
  for (auto way : ways) {
    ModalGuard guard(&help);
    help.When(way);
    EXPECT_EQ(help.ShowModal(main.GetHandle()), -1);
    EXPECT_FALSE(IsWindowVisible(help.GetHandle()));
    EXPECT_TRUE(IsWindow(help.GetHandle())) << "the window still exists";
  }
  // Measured after the runs; the button is centred in the bar, rounding down to a whole pixel.
  const int barWidth = help.GetButtonBar()->GetWidth();
  const Tmy_Btn2* close = help.GetCloseButton();
  EXPECT_EQ(close->GetLeft(), (barWidth - close->GetBoundsWidth()) / 2);
}
