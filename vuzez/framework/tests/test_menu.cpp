// HALVEX_GUI_TEST: real windows on the shared desktop.
// Menus under Wine: program-wide ids (and their wrap), prepared trees and the
// system menu, look-ups by id, mnemonics and WM_MENUCHAR, measuring and the
// owner-drawn pixels, the main menu's command hook, a dismissed popup, and
// the menus' unbinding from a window that outlives them.
#include <gtest/gtest.h>

#include "mybitmap.h"
#include "mydrawing.h"
#include "mymenu.h"
#include "pumpmessages.h"

namespace {

constexpr DWORD kShown = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

// The two lists run in parallel: index n in both belongs to the same click. Id and handle are read
// during the call, so later checks do not depend on the item or its menu still being there.
struct Clicks {
  std::vector<uint16_t> ids;
  std::vector<HMENU> menus;
  void Click(TmyMenuItem item) {
    ids.push_back(item.GetId());
    menus.push_back(item.GetHandle());
  }
};

}  // namespace

TEST(MenuIds, CountedFromOneASeparatorTakesAnIdButKeepsZero) {
  // The counter is shared by the whole program and holds the last id given out, so it is reset to
  // make the first id 1 whatever ran before.
  gMenuItemId = 0;
  TmyMenu menu(CreatePopupMenu(), 0);
  TmyMenuItem a = menu.InsertItem("A", -1, 0, nullptr);
  TmyMenuItem sep = menu.InsertItem(nullptr, -1, 0, nullptr);
  // A position past the end appends just as -1 does, while the 0 below inserts in front. The final
  // order is First, A, separator, B, which is why the separator is looked up at 2 and B at 3.
  TmyMenuItem b = menu.InsertItem("B", 99, 0, nullptr);
  TmyMenuItem first = menu.InsertItem("First", 0, 0, nullptr);
  EXPECT_EQ(a.GetId(), 1);
  EXPECT_EQ(sep.GetId(), 2);
  EXPECT_EQ(b.GetId(), 3);
  EXPECT_EQ(menu.GetItemCount(), 4);
  EXPECT_EQ(menu.GetItemAt(0).GetId(), first.GetId());
  EXPECT_EQ(menu.GetItemAt(2).GetId(), 0) << "the separator itself has id 0";
  EXPECT_TRUE(menu.GetItemAt(2).IsSeparator());
  EXPECT_EQ(b.GetPosition(), 3);
  EXPECT_EQ(b.GetText(), TmyString("B"));
  // Items carry the handle of their menu as data; the measuring test fills itemData the same way.
  EXPECT_EQ(b.GetData(), reinterpret_cast<ULONG_PTR>(menu.GetHandle()));
  // A position past the end yields an item with id 0 instead of failing, and id 0 stands for "no
  // item" throughout these tests.
  EXPECT_EQ(menu.GetItemAt(9).GetId(), 0);
}

TEST(MenuIds, TheCounterWrapsToOneBelowTheSystemCommandsAndSkipsIdsInUse) {
  TmyMenu menu(CreatePopupMenu(), 0);
  gMenuItemId = 0;
  TmyMenuItem one = menu.InsertItem("one", -1, 0, nullptr);
  TmyMenuItem two = menu.InsertItem("two", -1, 0, nullptr);
  // Fatal on purpose: the wrap below is expected to give 3 only because 1 and 2 are taken.
  ASSERT_EQ(one.GetId(), 1);
  // The highest id handed out is 0x7FFF. From there the counter goes back to 1, finds 1 and 2
  // still in the menu and settles on 3.
  gMenuItemId = 0x7FFE;
  EXPECT_EQ(menu.InsertItem("high", -1, 0, nullptr).GetId(), 0x7FFF);
  EXPECT_EQ(menu.InsertItem("wrapped", -1, 0, nullptr).GetId(), 3) << "1 and 2 are still in the menu";
  gMenuItemId = 0xFFFF;  // out of range however it got there
  const uint16_t next = menu.InsertItem("next", -1, 0, nullptr).GetId();
  EXPECT_GE(next, 1);
  EXPECT_LT(next, 0x8000);
  // Had the wrap handed out 2 again, two items would share the id and a look-up by id could reach
  // the wrong one.
  EXPECT_EQ(two.GetText(), TmyString("two"));
}

TEST(MenuTree, PreparingKeepsSystemCommandsAndFindItemByIdNamesTheSubmenu) {
  TmyComponent window("sys", kShown, 0, 10, 10, 200, 150, nullptr);
  Clicks clicks;
  {
    // Lives in its own block so that it is destroyed before the window, which the checks after the
    // block rely on.
    TmySystemMenu system(&window);
    system.OnClick.Bind(&Clicks::Click, &clicks);
    bool sawClose = false;
    for (int i = 0; i < system.GetItemCount(); ++i) {
      MENUITEMINFOA info = {};
      info.cbSize = sizeof info;
      info.fMask = MIIM_ID | MIIM_DATA | MIIM_FTYPE;
      // Asks by position (TRUE), because separators have no id of their own to ask by.
      ASSERT_TRUE(GetMenuItemInfoA(system.GetHandle(), static_cast<UINT>(i), TRUE, &info));
      // Preparing stamps the menu's handle into the items Windows had already put there, not only
      // into those added through InsertItem.
      EXPECT_EQ(info.dwItemData, reinterpret_cast<ULONG_PTR>(system.GetHandle())) << i;
      if (info.wID == SC_CLOSE) sawClose = true;
      // System commands start at 0xF000, far above the ids InsertItem gives out (below 0x8000), so
      // the two can share WM_SYSCOMMAND without clashing. Separators are exempt from the check.
      if (!(info.fType & MFT_SEPARATOR)) {
        EXPECT_GE(info.wID, 0xF000u) << i;
      }
    }
    EXPECT_TRUE(sawClose) << "system commands keep their ids";
    TmyMenuItem added = system.InsertItem("Colours", -1, 0, nullptr);
    ASSERT_NE(added.GetId(), 0);
    EXPECT_LT(added.GetId(), 0x8000);
    // SendMessageA returns only after the window has handled the message, so the click is already
    // recorded on the next line.
    SendMessageA(window.GetHandle(), WM_SYSCOMMAND, added.GetId(), 0);
    ASSERT_EQ(clicks.ids.size(), 1u);
    EXPECT_EQ(clicks.ids[0], added.GetId());
  }
  EXPECT_FALSE(window.OnMessage.IsBound()) << "a system menu gone before its window unbinds itself";
  SendMessageA(window.GetHandle(), WM_SYSCOMMAND, 1, 0);  // reaches nothing freed
  EXPECT_EQ(clicks.ids.size(), 1u);

  TmyMenu bar(CreateMenu(), 0);
  TmyMenuItem file = bar.InsertItem("&File", -1, 0, nullptr);
  TmyMenuItems fileMenu = file.CreateSubMenu();
  fileMenu.InsertItem("&Open", -1, 0, nullptr);
  TmyMenuItem recent = fileMenu.InsertItem("Recent", -1, 0, nullptr);
  TmyMenuItems recentMenu = recent.CreateSubMenu();
  TmyMenuItem deep = recentMenu.InsertItem("deep.wav", -1, 0, nullptr);
  // With true the search goes down through File and Recent, two levels below the bar. The result
  // names the menu that directly holds the item, not the bar the search began at.
  TmyMenuItem found = bar.FindItemById(deep.GetId(), true);
  EXPECT_EQ(found.GetId(), deep.GetId());
  EXPECT_EQ(found.GetHandle(), recentMenu.GetHandle()) << "the item names its own menu";
  EXPECT_EQ(bar.FindItemById(0x7FF0, true).GetId(), 0);
  EXPECT_EQ(bar.FindItemBySubMenu(recentMenu, true).GetId(), recent.GetId());
  // Without recursion only the bar's own items are looked at, and Recent sits one level further
  // down.
  EXPECT_EQ(bar.FindItemBySubMenu(recentMenu, false).GetId(), 0);
  EXPECT_EQ(file.GetSubMenu().GetHandle(), fileMenu.GetHandle());
}

TEST(MenuText, MnemonicsAndMenuChar) {
  // A doubled ampersand is a literal one and marks nothing, so "A && &B" yields B. A trailing
  // ampersand has no character after it and gives 0, the value for no mnemonic. The letter keeps
  // its case, as 'v' shows.
  struct Case { const char* text; char mnemonic; } cases[] = {
      {"&Open", 'O'}, {"Sa&ve", 'v'}, {"Last&Z", 'Z'}, {"Fish && Chips", 0}, {"A && &B", 'B'}, {"", 0}, {"end&", 0},
  };
  TmyMenu menu(CreatePopupMenu(), 0);
  for (const Case& c : cases) EXPECT_EQ(menu.InsertItem(c.text, -1, 0, nullptr).GetMnemonic(), c.mnemonic) << c.text;
  EXPECT_EQ(menu.InsertItem(nullptr, -1, 0, nullptr).GetMnemonic(), 0);

  TmyMenu m(CreatePopupMenu(), 0);
  m.InsertItem("&Open", -1, 0, nullptr);
  m.InsertItem("&Save", -1, 0, nullptr);
  m.InsertItem("&Filter", -1, 0, nullptr);
  m.InsertItem("&More", -1, 0, nullptr).CreateSubMenu();
  const LPARAM h = reinterpret_cast<LPARAM>(m.GetHandle());
  // The low word of the answer is the item's position, 2 for Filter, and the high word tells
  // Windows what to do with it: execute a plain item, but only select one with a sub-menu, so that
  // the sub-menu opens.
  EXPECT_EQ(m.DoOnMenuMessage(WM_MENUCHAR, 'F', h), MAKELRESULT(2, MNC_EXECUTE));
  EXPECT_EQ(m.DoOnMenuMessage(WM_MENUCHAR, 'f', h), 0) << "the comparison is exact";
  EXPECT_EQ(m.DoOnMenuMessage(WM_MENUCHAR, 'M', h), MAKELRESULT(3, MNC_SELECT));
  EXPECT_EQ(m.DoOnMenuMessage(WM_NULL, 0, 0), 0);
}

TEST(MenuDrawing, MeasuringSeparatorsAndTextItems) {
  TmyPopupMenu popup(CreatePopupMenu(), 1);
  TmyMenu* menu = popup.GetMenu();
  TmyMenuItem sep = menu->InsertItem(nullptr, -1, 1, nullptr);
  TmyMenuItem text = menu->InsertItem("Measured text", -1, 1, nullptr);
  MEASUREITEMSTRUCT record = {};
  record.CtlType = ODT_MENU;
  record.itemData = reinterpret_cast<ULONG_PTR>(menu->GetHandle());
  record.itemID = 0;
  // Called directly with the item, since the separator's own id in the menu is 0 and could not
  // name it in a message. Its size is fixed and needs no font.
  menu->MeasureItem(sep, &record);
  EXPECT_EQ(record.itemWidth, 10u);
  EXPECT_EQ(record.itemHeight, 6u);
  record.itemID = text.GetId();
  // The text item takes the whole way through the window's message handling; the result 1 says the
  // message was handled.
  EXPECT_EQ(SendMessageA(popup.GetHandle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&record)), 1);
  HDC dc = GetDC(popup.GetHandle());
  RECT r = {0, 0, 0, 0};
  DrawTextA(dc, "Measured text", -1, &r, DT_CALCRECT);
  ReleaseDC(popup.GetHandle(), dc);
  // The text width is measured afresh because it depends on the font in use. The 18 added is the
  // indent that the pixel test below finds in front of the text.
  EXPECT_EQ(record.itemWidth, static_cast<UINT>(r.right + 18));
  EXPECT_GE(record.itemHeight, 14u);
  EXPECT_EQ(popup.GetMenu()->GetTypeId(), 59);
}

namespace {

// Draws one item of an owner-drawn menu into a 32-bit bitmap.
struct Drawn {
  TmyBitmap32 surface{120, 24};
  void Draw(TmyMenu* menu, TmyMenuItem item, UINT state) {
    DRAWITEMSTRUCT record = {};
    record.CtlType = ODT_MENU;
    record.itemID = item.GetId();
    record.itemState = state;
    // For menus Windows passes the menu handle in hwndItem, hence the cast.
    record.hwndItem = reinterpret_cast<HWND>(menu->GetHandle());
    record.hDC = surface.GetDC();
    record.rcItem = {0, 0, 120, 24};
    menu->DrawItem(item, &record);
    // GDI may batch its drawing, so it is flushed before the pixels of the bitmap are read.
    GdiFlush();
  }
  COLORREF At(int x, int y) { return GetPixel(surface.GetDC(), x, y); }
  int Count(COLORREF c) {
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 120; ++x) n += At(x, y) == c;
    return n;
  }
  // Walks column by column, so the first hit is the leftmost x with that colour; -1 means the
  // colour does not occur.
  int FirstColumnWith(COLORREF c) {
    for (int x = 0; x < 120; ++x)
      for (int y = 0; y < 24; ++y)
        if (At(x, y) == c) return x;
    return -1;
  }
};

}  // namespace

TEST(MenuDrawing, OwnerDrawnPixels) {
  TmyComponent owner("owner", kShown, 0, 10, 10, 200, 150, nullptr);
  TmyMainMenu bar(&owner, CreateMenu(), 1, 10, 10);
  bar.SetColors(RGB(40, 60, 80), RGB(200, 200, 200), nullptr);
  TmyMenuItem item = bar.InsertItem("Item", -1, 1, nullptr);
  TmyMenuItem sep = bar.InsertItem(nullptr, -1, 1, nullptr);
  // The bitmap is not cleared between draws, so every draw has to paint its own background over
  // the last one.
  Drawn d;

  d.Draw(&bar, item, ODS_SELECTED);
  // A selected item lightens the background by 0.4 and the text by 0.6. The background is read at
  // 1, 1, well clear of the text, and the text only as a pixel count, because its exact shape
  // depends on the font.
  EXPECT_EQ(d.At(1, 1), LightenColor(RGB(40, 60, 80), 0.4));
  EXPECT_GT(d.Count(LightenColor(RGB(200, 200, 200), 0.6)), 5);

  // The brush is made on demand: drawing a selected item has not needed it, and the first normal
  // draw creates it.
  EXPECT_EQ(bar.GetBackgroundBrush(), nullptr);
  d.Draw(&bar, item, 0);
  EXPECT_EQ(d.At(1, 1), RGB(40, 60, 80));
  const int normalColumn = d.FirstColumnWith(RGB(200, 200, 200));
  EXPECT_GE(normalColumn, 18) << "the text stands after the indent";
  HBRUSH firstBrush = bar.GetBackgroundBrush();
  ASSERT_NE(firstBrush, nullptr);
  d.Draw(&bar, item, 0);
  EXPECT_EQ(bar.GetBackgroundBrush(), firstBrush) << "the same colour keeps its brush";

  d.Draw(&bar, item, ODS_DEFAULT);
  // The second pass of the text, shifted by one pixel, makes it look bold, so its leftmost column
  // lies exactly one to the left.
  EXPECT_EQ(d.FirstColumnWith(RGB(200, 200, 200)), normalColumn - 1) << "drawn once more at -1, -1";

  d.Draw(&bar, item, ODS_GRAYED);
  EXPECT_GT(d.Count(0xA0A0A0), 5);
  // No pixel of the normal text colour may remain, which also shows that the background covered
  // the previous draw.
  EXPECT_EQ(d.Count(RGB(200, 200, 200)), 0);

  item.SetState(MFS_CHECKED);
  d.Draw(&bar, item, 0);
  // Looks only at columns 0 to 9. The text starts at 18 or later, so whatever is found here in the
  // text colour belongs to the check mark.
  int markPixels = 0;
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 24; ++y) markPixels += d.At(x, y) == RGB(200, 200, 200);
  EXPECT_GT(markPixels, 3) << "the check mark left of the text";

  d.Draw(&bar, sep, 0);
  // The separator is two lines, a lighter one at y 2 and a darker one right below it; the negative
  // amount darkens.
  EXPECT_EQ(d.At(50, 2), LightenColor(RGB(40, 60, 80), 0.7));
  EXPECT_EQ(d.At(50, 3), LightenColor(RGB(40, 60, 80), -0.7));

  // Setting colours is followed by a draw before the brush is checked, since the replacement may
  // come as late as that draw.
  bar.SetColors(RGB(90, 10, 10), RGB(200, 200, 200), nullptr);
  d.Draw(&bar, item, 0);
  EXPECT_NE(bar.GetBackgroundBrush(), firstBrush);
  // GetObjectType returns 0 for a handle that no longer names a GDI object.
  EXPECT_EQ(GetObjectType(firstBrush), 0u) << "the replaced brush is deleted";
}

TEST(MainMenu, CommandsBecomeClicksAcceleratorsPassAndTheBindingGoesWithTheMenu) {
  TmyComponent window("main", kShown, 0, 10, 10, 300, 200, nullptr);
  Clicks clicks;
  {
    TmyMainMenu bar(&window);
    bar.OnClick.Bind(&Clicks::Click, &clicks);
    TmyMenuItem file = bar.InsertItem("&File", -1, 0, nullptr);
    TmyMenuItem open = file.CreateSubMenu().InsertItem("&Open", -1, 0, nullptr);
    // Creating the main menu for a window also attaches it, with no further call.
    EXPECT_EQ(::GetMenu(window.GetHandle()), bar.GetHandle());
    SendMessageA(window.GetHandle(), WM_COMMAND, MAKEWPARAM(open.GetId(), 0), 0);
    ASSERT_EQ(clicks.ids.size(), 1u);
    EXPECT_EQ(clicks.ids[0], open.GetId());
    EXPECT_EQ(clicks.menus[0], file.GetSubMenu().GetHandle());
    // The high word of a WM_COMMAND is 0 for a menu and 1 for an accelerator, so the same id must
    // raise no second click.
    SendMessageA(window.GetHandle(), WM_COMMAND, MAKEWPARAM(open.GetId(), 1), 0);
    EXPECT_EQ(clicks.ids.size(), 1u) << "an accelerator is left to the window";
    SendMessageA(window.GetHandle(), WM_COMMAND, MAKEWPARAM(0x7FF1, 0), 0);
    ASSERT_EQ(clicks.ids.size(), 2u);
    EXPECT_EQ(clicks.ids[1], 0) << "an unknown command is a click on nothing";
  }
  EXPECT_EQ(::GetMenu(window.GetHandle()), nullptr);
  EXPECT_FALSE(window.OnMessage.IsBound());
  // With the menu gone, a command sent to the window must leave the click count at 2.
  SendMessageA(window.GetHandle(), WM_COMMAND, MAKEWPARAM(5, 0), 0);
  EXPECT_EQ(clicks.ids.size(), 2u);
}

namespace {
VOID CALLBACK DismissGuard(HWND, UINT, UINT_PTR id, DWORD) {
  // Timers repeat, so this one is stopped before anything else. EndMenu then closes the popup, and
  // a key that failed to dismiss it becomes a test failure instead of a hang.
  KillTimer(nullptr, id);
  ADD_FAILURE() << "the popup was not dismissed by its key";
  EndMenu();
}
}  // namespace

TEST(PopupMenu, ADismissedPopupClicksNothing) {
  TmyPopupMenu popup;
  Clicks clicks;
  popup.OnClick.Bind(&Clicks::Click, &clicks);
  popup.GetMenu()->InsertItem("One", -1, 0, nullptr);
  popup.GetMenu()->InsertItem("Two", -1, 0, nullptr);
  const UINT_PTR guard = SetTimer(nullptr, 0, 10000, DismissGuard);
  // Posted before the call because TrackPopup does not return until the menu closes; the key waits
  // in the queue for the menu's own message loop.
  PostMessageA(popup.GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  TmyMenuItem chosen = popup.TrackPopup(50, 50, 0);
  KillTimer(nullptr, guard);
  Pump();
  EXPECT_EQ(chosen.GetId(), 0);
  // Being dismissed still raises exactly one click, carrying an item with id 0.
  ASSERT_EQ(clicks.ids.size(), 1u);
  EXPECT_EQ(clicks.ids[0], 0);
}

namespace {
// The tracking hook's record of its call; it answers with `answer`.
struct TrackCall {
  HMENU menu = nullptr;
  UINT flags = 0;
  int x = 0, y = 0;
  HWND owner = nullptr;
  UINT answer = 0;
} gTrack;
// Stands in for the real tracking: nothing is shown, the arguments go to gTrack and the preset
// answer comes back as the chosen id.
UINT AnswerTrack(HMENU menu, UINT flags, int x, int y, HWND owner) {
  gTrack.menu = menu;
  gTrack.flags = flags;
  gTrack.x = x;
  gTrack.y = y;
  gTrack.owner = owner;
  return gTrack.answer;
}
}  // namespace

TEST(PopupMenu, TheTrackingHookChoosesForThePersonAndFindsSubMenuItems) {
  TmyPopupMenu popup;
  Clicks clicks;
  popup.OnClick.Bind(&Clicks::Click, &clicks);
  popup.GetMenu()->InsertItem("One", -1, 0, nullptr);
  TmyMenuItem parent = popup.GetMenu()->InsertItem("More", -1, 0, nullptr);
  TmyMenuItems sub = parent.CreateSubMenu();
  TmyMenuItem deep = sub.InsertItem("Deep", -1, 0, nullptr);
  SetTrackPopupHook(&AnswerTrack);
  gTrack = {};
  // Set after gTrack is cleared, as clearing puts the answer back to 0.
  gTrack.answer = deep.GetId();
  TmyMenuItem chosen = popup.TrackPopup(120, 80, TPM_RIGHTBUTTON);
  EXPECT_EQ(gTrack.menu, popup.GetMenu()->GetHandle());
  EXPECT_EQ(gTrack.flags, UINT(TPM_RIGHTBUTTON | TPM_RETURNCMD)) << "the id comes back as the result";
  EXPECT_EQ(gTrack.x, 120);
  EXPECT_EQ(gTrack.y, 80);
  EXPECT_EQ(gTrack.owner, popup.GetHandle());
  EXPECT_TRUE(chosen.IsSame(deep)) << "found in the sub-menu, naming the sub-menu";
  gTrack.answer = 0;
  EXPECT_EQ(popup.TrackPopup(0, 0, 0).GetId(), 0);
  // The hook is global and would answer for later popups too. The checks before this point are all
  // non-fatal, so it is removed even if one of them fails.
  SetTrackPopupHook(nullptr);
  ASSERT_EQ(clicks.ids.size(), 2u);
  EXPECT_EQ(clicks.ids[0], deep.GetId());
  EXPECT_EQ(clicks.menus[0], sub.GetHandle());
  EXPECT_EQ(clicks.ids[1], 0) << "a dismissed menu still clicks, with no item";
}
