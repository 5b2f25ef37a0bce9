// HALVEX_GUI_TEST: real windows on the shared desktop.
// Combo boxes: the item index rules, the shown text looked up when the list
// opens, the drop-down's highlight applied at once and kept when the focus
// leaves, the drop button glued to the box, hover and clicks opening the
// list; the windowed twin's geometry; the older combo box's pop-up list box
// below or above the box, its item choice and its skinned list.
#include <gtest/gtest.h>

#include "../../framework/tests/inputfixture.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mycomponent.h"
#include "myfloatingselection.h"
#include "mylistbox.h"
#include "myscrollbar.h"
#include "mysysinfo.h"

namespace {

// Drop serves the newer box, whose event passes its string list, and Shown the older one, whose
// event passes 1 on opening and 0 on closing. The -1 in lastShown means no such event has come
// yet.
struct Events {
  int changes = 0, drops = 0, lastShown = -1;
  void Change(TmyControl*) { ++changes; }
  void Drop(TmyControl*, TmyStringList*) { ++drops; }
  void Shown(TmyControl*, int shown) { lastShown = shown; }
};

class ComboTest : public ::testing::Test {
protected:
  ComboTest() : host("host", WS_POPUP | WS_VISIBLE, 0, 100, 100, 400, 300, nullptr) {
    combo = new Tmy_ComboBox(&host, 20, 30, 120, 22);
    combo->OnChange.Bind(&Events::Change, &events);
    combo->OnDropDown.Bind(&Events::Drop, &events);
  }
  // A destructor's body runs before the members are destroyed, so a list that a test leaves open
  // is closed while the host and the box still exist.
  ~ComboTest() override { Close(); }
  void Fill(int n) {
    const char* texts[] = {"Alpha", "Bravo", "Charlie", "Delta"};
    for (int i = 0; i < n; ++i) combo->AddItem(texts[i]);
  }
  void Close() {
    // SendMessage returns only after the close is handled, so a test can check GetSelection
    // straight after Close.
    if (TmyFloatingSelection* open = combo ? combo->GetSelection() : nullptr)
      SendMessageA(open->GetHandle(), WM_CLOSE, 0, 0);
  }

  TInputFixture input;
  TmyComponent host;
  Tmy_ComboBox* combo;
  Events events;
};

}  // namespace

TEST_F(ComboTest, IndexesPastEitherEndTakeTheLastItem) {
  EXPECT_EQ(combo->GetAlignment(), 0x44);
  struct Case {
    int items;
    int index;
    int expected;
    const char* text;
  } cases[] = {{3, 5, 2, "Charlie"}, {3, -5, 2, "Charlie"}, {3, 1, 1, "Bravo"}, {3, -1, -1, ""},
               {3, 3, 2, "Charlie"}, {0, 0, -1, ""},         {0, 4, -1, ""}};
  // Only -1 itself means no selection. Another index outside the list, even -5, becomes the last
  // item, and an empty list yields -1 whatever is asked for.
  for (const Case& c : cases) {
    combo->Clear();
    Fill(c.items);
    combo->SetItemIndex(c.index);
    EXPECT_EQ(combo->GetItemIndex(), c.expected) << c.items << " " << c.index;
    EXPECT_EQ(combo->GetText(), TmyString(c.text)) << c.items << " " << c.index;
  }
  combo->Clear();
  Fill(3);
  events.changes = 0;
  combo->SetItemIndex(1);
  combo->SetItemIndex(1);
  EXPECT_EQ(events.changes, 1) << "the same index twice changes once";
  combo->AddItem("Delta");
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetText(), TmyString("Bravo")) << "adding leaves index and text";
  EXPECT_EQ(combo->GetItem(7), TmyString(""));
}

TEST_F(ComboTest, OpeningTheListLooksTheShownTextUp) {
  Fill(3);
  combo->SetItemIndex(0);
  // Index 0 and the text "Charlie" now disagree. Opening the list settles it in favour of the
  // text.
  combo->SetText("Charlie");
  events.changes = 0;
  combo->DropDown();
  EXPECT_EQ(combo->GetItemIndex(), 2) << "the last item of that text";
  EXPECT_EQ(events.drops, 1);
  ASSERT_NE(combo->GetSelection(), nullptr);
  combo->DropDown();
  EXPECT_EQ(events.drops, 1) << "an open list opens no second one";
  Close();
  EXPECT_EQ(combo->GetSelection(), nullptr);

  // Item 2 is still selected from the step before, and that decides the outcome: the failed lookup
  // drops the selection and clears the text in a single change. The next step starts with index
  // -1, so its unmatched text survives.
  combo->SetText("no item");
  events.changes = 0;
  combo->DropDown();
  EXPECT_EQ(combo->GetItemIndex(), -1);
  EXPECT_EQ(combo->GetText(), TmyString("")) << "with an item selected the text is cleared";
  EXPECT_EQ(events.changes, 1);
  Close();

  combo->SetText("free text");
  events.changes = 0;
  combo->DropDown();
  EXPECT_EQ(combo->GetText(), TmyString("free text")) << "with nothing selected the text stays";
  EXPECT_EQ(events.changes, 0);
}

TEST_F(ComboTest, TheListOpensBelowTheBoxAsWideAsTheBox) {
  Fill(3);
  combo->DropDown();
  TmyFloatingSelection* list = combo->GetSelection();
  ASSERT_NE(list, nullptr);
  RECT r;
  GetWindowRect(list->GetHandle(), &r);
  POINT box;
  combo->GetScreenPosition(&box, false);
  // The host is at (100, 100) and the box at (20, 30) in it, so the list should start at (120,
  // 152), 22 pixels below the top of the box.
  EXPECT_EQ(r.left, box.x);
  EXPECT_EQ(r.top, box.y + combo->GetBoundsHeight());
  EXPECT_EQ(r.right - r.left, 120) << "the button is not part of it";
  EXPECT_FALSE(combo->GetButton()->IsPressed());
}

TEST_F(ComboTest, LosingTheFocusClosesTheListOnTheLastHighlightedItem) {
  Fill(4);
  combo->SetItemIndex(0);
  combo->DropDown();
  ASSERT_NE(combo->GetSelection(), nullptr);
  EXPECT_TRUE(combo->HasFocus());
  // The arrow key reaches the list through the box, which holds the focus.
  SendMessageA(host.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(combo->GetItemIndex(), 1) << "each highlighted row is applied at once";
  // The new control belongs to the host and needs the focusable flag to act as the place the focus
  // goes to.
  auto* other = new TmyControl(&host, 300, 200, 20, 20);
  other->SetFlag(TmyControl::kFlagFocusable, true);
  other->SetFocus();
  EXPECT_TRUE(other->HasFocus()) << "the focus stays where it went";
  EXPECT_FALSE(combo->HasFocus());
  // No message loop runs between SetFocus and this check, so the list has to close within the
  // focus change itself, unlike the Escape case below.
  EXPECT_EQ(combo->GetSelection(), nullptr);
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetText(), TmyString("Bravo"));

  // Closed by Escape, the list hands the focus to the box's nearest
  // ancestor that takes it.
  combo->DropDown();
  ASSERT_TRUE(combo->HasFocus());
  SendMessageA(host.GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  MSG msg;
  // Closing by Escape can leave a WM_CLOSE in the queue, and nothing else here would dispatch it.
  // The filter leaves other kinds of message alone. The handle is asked for again on each pass
  // because a dispatched close may have ended the list.
  while (PeekMessageA(&msg, combo->GetSelection() ? combo->GetSelection()->GetHandle() : nullptr, WM_CLOSE, WM_CLOSE,
                      PM_REMOVE))
    DispatchMessageA(&msg);
  EXPECT_EQ(combo->GetSelection(), nullptr);
  EXPECT_FALSE(combo->HasFocus());
  EXPECT_EQ(combo->GetItemIndex(), 1);
}

TEST_F(ComboTest, TheButtonFollowsTheBox) {
  Tmy_Btn2* button = combo->GetButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetParent(), &host);
  EXPECT_EQ(button->GetKind(), 1);
  // The box starts at 20 and is 120 wide, so the button sits directly on its right edge.
  EXPECT_EQ(button->GetLeft(), 140);
  EXPECT_EQ(button->GetBoundsWidth(), 22);
  combo->Move(50, 60);
  EXPECT_EQ(button->GetLeft(), combo->GetRight());
  EXPECT_EQ(button->GetTop(), 60);
  combo->Resize(90, 30);
  // The box now runs from 50 to 50 + 90, which happens to be the starting 140 again. The button
  // takes the new height but keeps its width of 22.
  EXPECT_EQ(button->GetLeft(), 140);
  EXPECT_EQ(button->GetBoundsHeight(), 30);
  EXPECT_EQ(button->GetBoundsWidth(), 22);
  combo->SetVisible(false);
  EXPECT_TRUE(button->IsHidden());
  combo->SetVisible(true);
  EXPECT_FALSE(button->IsHidden());
  combo->SetEnabled(false);
  EXPECT_FALSE(button->IsEnabled());
  combo->SetEnabled(true);
  EXPECT_TRUE(button->IsEnabled());
  // The button is the host's child, not the box's, so it can go first. The box must then forget
  // its pointer, and the move and hide that follow must work without a button.
  delete button;  // the parent's, deleted first
  EXPECT_EQ(combo->GetButton(), nullptr);
  combo->Move(10, 10);
  combo->SetVisible(false);
}

TEST_F(ComboTest, RestingOnTheButtonOrClickingTheTextOpensTheList) {
  Fill(2);
  // Calling the hover handler directly stands in for the mouse resting there, so no hover delay
  // has to pass.
  combo->GetButton()->DoOnHover();
  EXPECT_NE(combo->GetSelection(), nullptr);
  // The list is closed between the three ways of opening it. Left open, it would satisfy the next
  // check by itself.
  Close();
  // The box covers x from 20 to 140 and y from 30 to 52, so 40 hits the text, while 150 further
  // down hits the button.
  SendMessageA(host.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
  SendMessageA(host.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(40, 40));
  EXPECT_NE(combo->GetSelection(), nullptr);
  Close();
  SendMessageA(host.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 40));
  SendMessageA(host.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(150, 40));
  EXPECT_NE(combo->GetSelection(), nullptr) << "a click on the button";
}

TEST(ComboBox2, TheButtonTakesTheLastPixelsOfTheWidth) {
  TInputFixture input;
  TmyComponent host("host", WS_POPUP | WS_VISIBLE, 0, 100, 100, 400, 300, nullptr);
  auto* combo = new TmyComboBox2(host.GetHandle(), 20, 30, 140, 20);
  ASSERT_NE(combo->GetButton(), nullptr);
  // The width given includes the button: 140 less 20 leaves 120 for the box's own bounds, while
  // GetWidth and GetRight still speak for both. After Resize(200, 24) the box gets 180 and the
  // button starts at 20 + 180, still 20 wide although it is now 24 high.
  EXPECT_EQ(combo->GetBoundsWidth(), 120);
  EXPECT_EQ(combo->GetButton()->GetLeft(), 140);
  EXPECT_EQ(combo->GetWidth(), 140);
  EXPECT_EQ(combo->GetRight(), 160);
  combo->AddItem("one");
  combo->AddItem("two");
  combo->SetItemIndex(9);
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetText(), TmyString("two"));
  combo->SetItemIndex(-1);
  EXPECT_EQ(combo->GetText(), TmyString(""));
  combo->Resize(200, 24);
  EXPECT_EQ(combo->GetBoundsWidth(), 180);
  EXPECT_EQ(combo->GetButton()->GetLeft(), 200);
  EXPECT_EQ(combo->GetButton()->GetBoundsHeight(), 24);
}

TEST(ComboBoxPaint, BothDropDownsPaintTheirBackAndTextInTheTextOrDisabledColour) {
  TInputFixture input;
  TmyComponent host("host", WS_POPUP | WS_VISIBLE, 0, 100, 100, 400, 300, nullptr);
  auto* windowless = new Tmy_ComboBox(&host, 10, 10, 120, 22);
  // The 142 includes a button of 22, so both boxes end up 120 wide and the same pixel positions
  // suit both.
  auto* windowed = new TmyComboBox2(host.GetHandle(), 10, 60, 142, 22);
  windowless->AddItem("WWW");
  windowless->SetItemIndex(0);
  windowed->AddItem("WWW");
  windowed->SetItemIndex(0);
  const COLORREF back = RGB(0, 0, 90), text = RGB(255, 255, 0), disabled = RGB(0, 255, 0);
  for (TmyControl* box : {static_cast<TmyControl*>(windowless), static_cast<TmyControl*>(windowed)}) {
    SCOPED_TRACE(box == windowless ? "windowless" : "windowed");
    box->SetBackColor(static_cast<int>(back));
    box->SetTextColor(static_cast<int>(text));
    box->SetDisabledTextColor(static_cast<int>(disabled));
    const int w = box->GetBoundsWidth(), h = box->GetBoundsHeight();
    ASSERT_EQ(w, 120);
    for (bool enabled : {true, false}) {
      box->SetEnabled(enabled);
      TmyBitmap32 canvas(w, h);
      HDC dc = canvas.GetDC();
      box->WMPaint(dc);
      // GDI may batch its drawing, so it is flushed before the pixels are read.
      GdiFlush();
      EXPECT_EQ(GetPixel(dc, w - 6, h / 2), back) << "the back right of the text";
      int inText = 0, inDisabled = 0;
      for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
          const COLORREF c = GetPixel(dc, x, y);
          inText += c == text;
          inDisabled += c == disabled;
        }
      // Only exact matches of a colour are counted, so blended edge pixels fall out. More than 10
      // shows that the text is there, and a count of 0 for the other colour shows that the two
      // states do not mix.
      EXPECT_GT(enabled ? inText : inDisabled, 10) << (enabled ? "enabled" : "disabled");
      EXPECT_EQ(enabled ? inDisabled : inText, 0) << (enabled ? "enabled" : "disabled");
    }
  }
}

namespace {

// The older combo box keeps its list box to itself. The list knows its box
// by the type id, which this class takes over.
class TListCombo : public TmyComboBox {
public:
  TListCombo(HWND parent, int x, int y, int w, int h) : TmyComboBox(parent, x, y, w, h) {
    // A plain TmyComboBox reports the same id, 10, as the test of the chosen item checks.
    RegisterTypeId(this, 10, "ComboBox");
  }
  using TmyComboBox::GetListBox;
};

}  // namespace

TEST(ComboBoxWithList, TheListOpensBelowOrAboveWhereTheWorkAreaEnds) {
  TInputFixture input;
  const int bottom = GetWorkAreaBottom(10, 10);
  struct Case {
    int hostY;
    bool above;
  } cases[] = {{100, false}, {bottom - 60, true}};
  // With the host at 100 the box ends at 132, with room below. In the second case it ends 28
  // pixels above the work area's bottom, too little for the list of three items, so the list goes
  // above.
  for (const Case& c : cases) {
    TmyComponent host("host", WS_POPUP | WS_VISIBLE, 0, 100, c.hostY, 300, 50, nullptr);
    auto* combo = new TListCombo(host.GetHandle(), 10, 10, 150, 22);
    TmyListBox* list = combo->GetListBox();
    for (const char* t : {"one", "two", "three"}) list->AddItem(t);
    Events events;
    combo->OnDropDown.Bind(&Events::Shown, &events);
    combo->ShowList(1);
    // The list box exists before it is opened and is only shown and hidden, so its handle stays
    // usable after ShowList(0). The button stays down for as long as the list is open.
    EXPECT_TRUE(IsWindowVisible(list->GetHandle()));
    EXPECT_TRUE(combo->GetButton()->IsDown());
    EXPECT_EQ(events.lastShown, 1);
    RECT box, pop;
    GetWindowRect(combo->GetHandle(), &box);
    GetWindowRect(list->GetHandle(), &pop);
    EXPECT_EQ(pop.left, box.left);
    EXPECT_EQ(pop.right - pop.left, 150);
    if (c.above) {
      EXPECT_EQ(pop.bottom, box.top) << "above the box";
    } else {
      EXPECT_EQ(pop.top, box.bottom) << "below the box";
    }
    combo->ShowList(0);
    EXPECT_FALSE(IsWindowVisible(list->GetHandle()));
    EXPECT_FALSE(combo->GetButton()->IsDown());
    EXPECT_EQ(events.lastShown, 0);
  }
}

TEST(ComboBoxWithList, AChosenItemBecomesTheTextAndClosesTheList) {
  TInputFixture input;
  TmyComponent host("host", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 80, nullptr);
  TmyComboBox plain(host.GetHandle(), 10, 40, 100, 22);
  EXPECT_EQ(plain.GetTypeId(), 10);
  auto* combo = new TListCombo(host.GetHandle(), 10, 10, 150, 22);
  TmyListBox* list = combo->GetListBox();
  for (const char* t : {"one", "two", "three"}) list->AddItem(t);
  Events events;
  combo->OnChange.Bind(&Events::Change, &events);
  combo->ShowList(1);
  list->SetSelected(2, 1);
  // Return in the list is what hands the selected row to the box: index, text and closing follow
  // from this one message, with a single change event.
  SendMessageA(list->GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(combo->GetItemIndex(), 2);
  EXPECT_EQ(combo->GetText(), TmyString("three"));
  // Here -1 asks for the selected item's text, not for an empty one.
  EXPECT_EQ(combo->GetItemText(-1), TmyString("three"));
  EXPECT_FALSE(IsWindowVisible(list->GetHandle()));
  EXPECT_EQ(events.changes, 1);
  // This box looks the text up at once, without being opened, and moves the list's selection along
  // with its own index.
  combo->SetText("two");
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_TRUE(list->IsSelected(1));
  combo->SetButtonWidth(26);
  EXPECT_EQ(combo->GetButtonWidth(), 26);
  // The list's scroll bar takes the width of the button.
  EXPECT_EQ(list->GetScrollBar()->GetBoundsWidth(), 26);

  // Escape in the open list closes it and brings the button up.
  combo->ShowList(1);
  SendMessageA(list->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindowVisible(list->GetHandle()));
  EXPECT_FALSE(combo->GetButton()->IsDown());
  EXPECT_EQ(combo->GetItemIndex(), 1) << "Escape chooses nothing";
}

TEST(ComboBoxWithList, TheSkinnedListIsALayeredWindow) {
  TInputFixture input;
  TmyComponent host("host", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 80, nullptr);
  auto* combo = new TListCombo(host.GetHandle(), 10, 10, 150, 22);
  // The handle is fetched once and used after both switches, so the skin has to restyle the
  // existing window and not create a new one.
  HWND list = combo->GetListBox()->GetHandle();
  combo->SetSkinned(true);
  EXPECT_EQ(combo->GetBorderStyle(), 7);
  EXPECT_EQ(combo->GetListBox()->GetBorderStyle(), 7);
  // The skin replaces the button by an object of another class, and switching it off does so
  // again. A pointer from GetButton must not be kept across SetSkinned.
  EXPECT_NE(dynamic_cast<Tmy_Btn2*>(combo->GetButton()), nullptr);
  EXPECT_EQ(combo->GetButton()->GetBorderStyle(), 6);
  EXPECT_TRUE(GetWindowLongA(list, GWL_EXSTYLE) & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(list, nullptr, &alpha, &flags));
  // 200 of 255 leaves the list slightly see-through.
  EXPECT_EQ(alpha, 200);
  EXPECT_TRUE(flags & LWA_ALPHA);
  combo->SetSkinned(false);
  EXPECT_EQ(combo->GetBorderStyle(), 3);
  // With the skin off the whole extended style is back at 0, not just the layered bit.
  EXPECT_EQ(GetWindowLongA(list, GWL_EXSTYLE), 0);
  EXPECT_EQ(dynamic_cast<Tmy_Btn2*>(combo->GetButton()), nullptr);
}
