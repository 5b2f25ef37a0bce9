// HALVEX_GUI_TEST: real windows on the shared desktop.
// The memo: its line operations on the edit window, the bar that follows the
// text and moves it, the wheel, the frame it draws, the help window's text.
#include <gtest/gtest.h>

#include <string>

#include "mymemo.h"
#include "mymsgbox.h"
#include "myscrollbar.h"
#include "../../framework/tests/pumpmessages.h"

namespace {

// Checks a multi-line edit window together with the separate scroll bar attached to it. Tests
// change the text, the bar or the wheel and then read the outcome from both sides, because either
// can move the other. Lines supplies text longer than the window; each of its lines ends in a
// break, so n lines count as n + 1 in the edit window, the last one empty. The bar exists only
// after SetScrollBar(true, ...), which therefore comes first in the scrolling tests.
std::string Lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// The window is declared before the memo because the memo's initialiser needs its handle. As a
// struct its members are public, which lets the tests, being derived classes, form
// &MemoFixture::Scrolled.
struct MemoFixture : ::testing::Test {
  TmyComponent window{"window", WS_POPUP | WS_VISIBLE, 0, 10, 10, 300, 200, nullptr};
  TmyMemo memo{window.GetHandle(), 0, 0, 200, 120, 0x56410044};
  int scrolls = 0;
  void Scrolled(TmyControl*) { ++scrolls; }
  // Asks the edit window itself, so the text's real position is checked independently of the
  // bar's.
  int First() { return static_cast<int>(SendMessageA(memo.GetHandle(), EM_GETFIRSTVISIBLELINE, 0, 0)); }
};

}  // namespace

TEST_F(MemoFixture, LineOperationsReadAndWriteTheEditText) {
  memo.SetText("alpha\r\nbe\r\n");
  EXPECT_EQ(memo.GetLineCount(), 3);
  EXPECT_EQ(memo.GetLineLength(0), 5);
  EXPECT_STREQ(memo.GetLine(0).GetText(), "alpha");
  EXPECT_STREQ(memo.GetLine(1).GetText(), "be");
  EXPECT_STREQ(memo.GetLine(2).GetText(), "");

  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(memo.GetLine(0, buffer, 1), 0);
  EXPECT_EQ(buffer[0], 'x') << "a buffer below 2 is not touched";
  // A size of 4 leaves room for three characters and the terminating zero.
  EXPECT_EQ(memo.GetLine(0, buffer, 4), 3);
  EXPECT_STREQ(buffer, "alp");

  memo.AddLine("gamma");
  memo.Append("delta");
  EXPECT_STREQ(memo.GetText().GetText(), "alpha\r\nbe\r\ngamma\r\ndelta");
  memo.ReplaceLine(1, "BE");
  memo.InsertText(0, ">");
  EXPECT_STREQ(memo.GetText().GetText(), ">alpha\r\nBE\r\ngamma\r\ndelta");

  // The second argument is a length, not an end position: 1 and 5 select "alpha" in ">alpha", and
  // replacing it leaves ">A".
  memo.SetSelection(1, 5);
  int start = -1, length = -1;
  EXPECT_EQ(memo.GetSelection(&start, &length), 1);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(length, 5);
  memo.ReplaceSelection("A");
  EXPECT_STREQ(memo.GetLine(0).GetText(), ">A");
  int column = -1, line = -1;
  memo.SetCaret(2, 2);
  EXPECT_EQ(memo.GetCaret(&column, &line), 2);
  EXPECT_EQ(line, 2);

  memo.SetReadOnly(true);
  // Returns the style bit itself rather than 1.
  EXPECT_EQ(memo.IsReadOnly(), ES_READONLY);
  // Clearing still works while the memo is read-only.
  memo.Clear();
  EXPECT_EQ(memo.GetTextLength(), 0);
}

TEST_F(MemoFixture, SetTextGivesTheBarTheLinesAndAPageOfVisibleLines) {
  memo.SetScrollBar(true, -1);
  memo.OnScroll.Bind(&MemoFixture::Scrolled, this);
  TmyScrollBar* bar = memo.GetScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetWindowLongA(bar->GetHandle(), GWL_STYLE) & WS_TABSTOP, 0);
  memo.SetText(Lines(40).c_str());
  EXPECT_GT(scrolls, 0);
  RECT format;
  SendMessageA(memo.GetHandle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  EXPECT_EQ(bar->GetMin(), 0);
  // 40 line breaks make 41 lines.
  EXPECT_EQ(bar->GetMax(), 41);
  // Whole lines that fit the edit window's formatting rectangle; the division drops a partly
  // visible one.
  EXPECT_EQ(bar->GetPageSize(), (format.bottom - format.top) / memo.GetTextHeight());
  EXPECT_GT(bar->GetPageSize(), 2);
  EXPECT_EQ(bar->GetPosition(), 0);

  // A short text: the page never exceeds the lines.
  memo.SetText("one\r\ntwo");
  EXPECT_EQ(bar->GetMax(), 2);
  EXPECT_EQ(bar->GetPageSize(), 2);
}

TEST_F(MemoFixture, TheBarMovesTheText) {
  memo.SetScrollBar(true, -1);
  memo.SetText(Lines(40).c_str());
  // Bound after the text is set, so only scrolling caused by the bar is counted.
  memo.OnScroll.Bind(&MemoFixture::Scrolled, this);
  memo.GetScrollBar()->SetPosition(7);
  EXPECT_EQ(First(), 7);
  EXPECT_GE(scrolls, 1);
  memo.GetScrollBar()->SetPosition(3);
  EXPECT_EQ(First(), 3);
}

TEST_F(MemoFixture, OneWheelNotchScrollsOneLine) {
  memo.SetScrollBar(true, -1);
  memo.SetText(Lines(40).c_str());
  SendMessageA(memo.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(First(), 1);
  EXPECT_EQ(memo.GetScrollBar()->GetPosition(), 1);
  // Three notches in one message move three lines, from 1 to 4.
  SendMessageA(memo.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), 0);
  EXPECT_EQ(First(), 4);
  SendMessageA(memo.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(First(), 3);
  SendMessageA(memo.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
  EXPECT_EQ(First(), 3) << "less than a notch scrolls nothing";
}

TEST_F(MemoFixture, RemovingTheBarClearsTheMarginAndAFontKeepsIt) {
  memo.SetScrollBar(true, -1);
  memo.SetFont(static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT)));
  // The high word is the right margin, which keeps the text clear of the bar. Changing the font
  // must not lose it.
  EXPECT_EQ(HIWORD(SendMessageA(memo.GetHandle(), EM_GETMARGINS, 0, 0)), 16);
  memo.SetScrollBar(false, -1);
  EXPECT_EQ(memo.GetScrollBar(), nullptr);
  EXPECT_EQ(HIWORD(SendMessageA(memo.GetHandle(), EM_GETMARGINS, 0, 0)), 0);
}

TEST_F(MemoFixture, DrawsItsFrameInTheNonClientArea) {
  EXPECT_EQ(memo.GetBorderStyle(), 3);
  RECT window, client;
  GetWindowRect(memo.GetHandle(), &window);
  GetClientRect(memo.GetHandle(), &client);
  const int border = memo.GetBorderWidth(-1, -1);
  EXPECT_GT(border, 0);
  // A client rectangle starts at 0, so its right is the client width; what remains is the left and
  // right border.
  EXPECT_EQ(window.right - window.left - client.right, 2 * border);
  memo.SetFaceColor(RGB(200, 30, 30));
  // A wParam of 1 asks for the whole frame to be painted.
  SendMessageA(memo.GetHandle(), WM_NCPAINT, 1, 0);
  HDC dc = GetWindowDC(memo.GetHandle());
  const COLORREF edge = GetPixel(dc, 0, (window.bottom - window.top) / 2);
  ReleaseDC(memo.GetHandle(), dc);
  // Tests only that red clearly dominates, so the edge may be a lighter or darker shade of the
  // face colour.
  EXPECT_GT(static_cast<int>(GetRValue(edge)), GetGValue(edge) + 40) << std::hex << edge;
}

TEST(HelpWindow, ShowsItsTextInTheMemoWithTheBarUpToDate) {
  TmyHelpWindow help(nullptr);
  help.ShowText("one\r\ntwo\r\nthree\r\nfour");
  // Handles the waiting messages before the bar is checked.
  Pump();
  ASSERT_NE(help.GetMemo()->GetScrollBar(), nullptr);
  EXPECT_EQ(help.GetMemo()->GetScrollBar()->GetMax(), 4);
  EXPECT_STREQ(help.GetMemo()->GetLine(2).GetText(), "three");
  help.SetVisible(false);
}
