// HALVEX_GUI_TEST: real windows on the shared desktop.
// The least widgets: the label's sizing and drawing, the button's click path
// (mouse, code, command id), the panel fitted to its text, and the memo on
// the system edit window with its scroll bar and content notice.
#include <gtest/gtest.h>

#include "../../framework/tests/modalguard.h"
#include "../../framework/tests/paintroot.h"
#include "mybutton.h"
#include "mylabel.h"
#include "mymemo.h"
#include "mypanel.h"
#include "myscrollbar.h"
#include "../../framework/tests/pumpmessages.h"

namespace {

// Handlers whose signatures match the events they are bound to. They do nothing but count, so a
// test can tell how often an event fired.
struct Counter {
  int clicks = 0, changes = 0, keys = 0, childKeys = 0;
  void Click(TmyControl*) { ++clicks; }
  void Change(TmyControl*) { ++changes; }
  void Key(TmyControl*, int, int) { ++keys; }
  void ChildKey(TmyControl*, int*, int) { ++childKeys; }
};

// Adds the three channels, 765 for white and 0 for black: a grey of 66 gives 198 and counts as
// dark, 67 gives 201 and does not.
bool IsDark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 200; }

}  // namespace

TEST(Label, SizesItselfToItsTextOnlyWhenAskedAndPaintsIt) {
  TmyPaintRoot root(200, 60);
  root.SetFaceColor(RGB(255, 255, 255));
  root.SetTextColor(RGB(0, 0, 0));
  // A label given a size keeps it, whatever its text needs; the one below is given 0 x 0 and takes
  // the extent of its text.
  Tmy_Label fixed("fixed", &root, 0, 0, 50, 20);
  EXPECT_EQ(fixed.GetBoundsWidth(), 50);
  EXPECT_EQ(fixed.GetTypeId(), 40);
  Tmy_Label sized("WWW", &root, 10, 25, 0, 0);
  SIZE extent;
  sized.GetTextExtent("WWW", &extent);
  EXPECT_EQ(sized.GetBoundsWidth(), extent.cx);
  EXPECT_EQ(sized.GetBoundsHeight(), extent.cy);
  sized.SetStyleValue(kStyleTextShadow, 1);
  // Construction and the style change may have asked for repaints already, so the count restarts
  // here and covers the next SetText alone.
  root.ClearInvalid();
  EXPECT_TRUE(sized.SetText("WWW", true));
  EXPECT_EQ(root.GetInvalidations(), 0) << "the same text changes nothing";
  EXPECT_TRUE(sized.SetText("WWWW", true));
  sized.GetTextExtent("WWWW", &extent);
  EXPECT_EQ(sized.GetBoundsWidth(), extent.cx + 2) << "2 more for the text shadow";
  // With the shadow off again, the dark pixels counted below come from the letters themselves.
  sized.SetStyleValue(kStyleTextShadow, 0);
  root.Paint();
  int dark = 0;
  for (int x = 10; x < 10 + sized.GetBoundsWidth(); ++x)
    for (int y = 25; y < 25 + sized.GetBoundsHeight(); ++y) dark += IsDark(root.Pixel(x, y));
  EXPECT_GT(dark, 10) << "the text is drawn";
  // The point lies near the lower right corner of the 50 x 20 label, away from its text.
  EXPECT_EQ(root.Pixel(48, 18), RGB(255, 255, 255)) << "the label's own face around its text";
}

TEST(Button, AMouseClickOrPerformClickFiresOnClickAndEndsTheRunWithItsCommand) {
  TmyComponent dialog("dialog", WS_POPUP, 0, 10, 10, 200, 100, nullptr);
  Tmy_Btn2 button("Go", &dialog, 10, 10, 60, 24);
  Counter counter;
  button.OnClick.Bind(&Counter::Click, &counter);
  // The messages go to the dialog, which passes them on to the control under the point. The button
  // covers x 10 to 69 and y 10 to 33, so (20, 20) hits it and (150, 80) misses.
  SendMessageA(dialog.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  SendMessageA(dialog.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  EXPECT_EQ(counter.clicks, 1);
  SendMessageA(dialog.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  SendMessageA(dialog.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 80));
  SendMessageA(dialog.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(150, 80));
  EXPECT_EQ(counter.clicks, 1) << "dragged off the button and released: no click";
  EXPECT_EQ(button.GetCommand(), 0);

  ModalGuard guard(&dialog);
  button.SetCommand(3);
  // Posted, not sent: the two messages must wait until ShowModal's loop fetches them, as a sent
  // click would be over before the run began.
  PostMessageA(dialog.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  PostMessageA(dialog.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  EXPECT_EQ(dialog.ShowModal(nullptr), 3);
  // A button with a command still fires OnClick, so the same click both counts and ends the run.
  EXPECT_EQ(counter.clicks, 2);
  button.PerformClick();  // no run: the dialog ignores the command
  EXPECT_EQ(counter.clicks, 3);
  EXPECT_EQ(dialog.GetModalResult(), 3);
}

TEST(Button, SetCaptionRepaintsOnlyOnAChange) {
  TmyPaintRoot root(100, 40);
  Tmy_Btn2 button("A", &root, 0, 0, 60, 24);
  // Drops the repaint requests left from creating the button, so what is counted next belongs to
  // SetCaption.
  root.ClearInvalid();
  button.SetCaption("A");
  EXPECT_EQ(root.GetInvalidations(), 0);
  button.SetCaption("B");
  EXPECT_EQ(button.GetCaption(), TmyString("B"));
  EXPECT_GT(root.GetInvalidations(), 0);
}

TEST(Panel, FitToTextTakesEveryLineAndTheBorder) {
  TmyComponent window("window", WS_POPUP, 0, 10, 10, 300, 200, nullptr);
  TmyPanel panel("", window.GetHandle(), 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0);
  EXPECT_EQ(panel.GetTypeId(), 4);
  panel.SetBorderStyle(3);
  panel.SetBorderSize(2);
  panel.SetText("one\ntwo\nthree");
  panel.FitToText();
  SIZE three;
  panel.GetTextExtent("three", &three);
  // The border takes its width on two opposite sides. The height must match three text lines
  // exactly, while the width is checked as a lower bound from the line "three".
  const int border = 2 * panel.GetBorderWidth();
  EXPECT_EQ(panel.GetBoundsHeight(), 3 * three.cy + border);
  EXPECT_GE(panel.GetBoundsWidth(), three.cx + border);
}

TEST(Memo, ContentScrollBarReadOnlyAndOwnKeys) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 10, 10, 300, 200, nullptr);
  Counter counter;
  window.OnChildKeyDown.Bind(&Counter::ChildKey, &counter);
  TmyMemo memo(window.GetHandle(), 0, 0, 200, 100, WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL);
  EXPECT_EQ(memo.GetTypeId(), 8);
  char className[16] = {};
  GetClassNameA(memo.GetHandle(), className, sizeof className);
  // The memo's window is of the system's own edit class, which is why the edit messages below can
  // be sent straight to its handle.
  EXPECT_STREQ(className, "Edit");
  EXPECT_TRUE(IsWindowVisible(memo.GetHandle()));
  memo.OnChange.Bind(&Counter::Change, &counter);
  memo.OnKeyDown.Bind(&Counter::Key, &counter);

  memo.SetScrollBar(true, RGB(9, 9, 9));
  TmyScrollBar* first = memo.GetScrollBar();
  // A second call must leave the existing bar in place; the pointer comparison below would show a
  // replacement.
  memo.SetScrollBar(true, -1);  // once only; -1 keeps the colour
  ASSERT_NE(memo.GetScrollBar(), nullptr);
  EXPECT_EQ(memo.GetScrollBar(), first);
  EXPECT_EQ(memo.GetScrollBar()->GetTextColor(), RGB(9, 9, 9));
  RECT bar;
  GetWindowRect(memo.GetScrollBar()->GetHandle(), &bar);
  EXPECT_EQ(bar.right - bar.left, 16);
  // The high word of EM_GETMARGINS is the right margin. It equals the bar's 16 pixels, so the text
  // does not run beneath the bar.
  EXPECT_EQ(HIWORD(SendMessageA(memo.GetHandle(), EM_GETMARGINS, 0, 0)), 16);

  std::string text;
  // Forty lines, each closed by a line break, so the edit counts one more, empty line at the end.
  // That is far more than 100 pixels of height can show, and the memo has to scroll.
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  memo.SetText(text.c_str());
  EXPECT_GE(counter.changes, 1);
  // The bar's range is counted in lines as the edit reports them, not in pixels.
  EXPECT_EQ(memo.GetScrollBar()->GetMax(), static_cast<int>(SendMessageA(memo.GetHandle(), EM_GETLINECOUNT, 0, 0)));
  EXPECT_GT(memo.GetScrollBar()->GetMax(), 30);

  memo.SetReadOnly(true);
  // Read from the window style, where the system edit keeps its read-only state, so the check does
  // not depend on the memo's own record.
  EXPECT_TRUE(GetWindowLongA(memo.GetHandle(), GWL_STYLE) & ES_READONLY);
  memo.SetReadOnly(false);
  EXPECT_FALSE(GetWindowLongA(memo.GetHandle(), GWL_STYLE) & ES_READONLY);

  // The edit's own scrolling reaches the memo's bar.
  SendMessageA(memo.GetHandle(), WM_VSCROLL, SB_LINEDOWN, 0);
  // Lets pending messages run before the bar is compared with the edit.
  Pump();
  EXPECT_EQ(memo.GetScrollBar()->GetPosition(), SendMessageA(memo.GetHandle(), EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_GT(memo.GetScrollBar()->GetPosition(), 0);

  SendMessageA(memo.GetHandle(), WM_KEYDOWN, 'A', 1);
  EXPECT_EQ(counter.keys, 1);
  EXPECT_EQ(counter.childKeys, 0) << "the memo keeps its keys";

  // Taking the bar away must also give its margin back to the text, or a blank strip would remain
  // at the right.
  memo.SetScrollBar(false, -1);
  EXPECT_EQ(memo.GetScrollBar(), nullptr);
  EXPECT_EQ(HIWORD(SendMessageA(memo.GetHandle(), EM_GETMARGINS, 0, 0)), 0);
}
