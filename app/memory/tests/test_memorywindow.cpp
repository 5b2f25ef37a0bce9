// HALVEX_GUI_TEST: real windows on the shared desktop.
// The memory manager window with its group tree and item list: the first
// opening, the list's columns, sort and buttons, deleting and editing with
// the selection kept, the tree's order and its state across reopening, the
// cost of deleting a large group, the group name dialog's refusals, the
// minimum size and the lock mark's pixels.
#include <gtest/gtest.h>

#include <functional>

#include "k418windowdata.h"
#include "memoryitemedit.h"
#include "memorytesting.h"
#include "memorytree.h"
#include "memorywindow.h"
#include "mybutton.h"
#include "myedit.h"
#include "mystringgrid.h"
#include "mytreeview.h"
#include "texttable.h"

using namespace memtest;

namespace {

std::function<void(TmyComponent*)> gScript;
void Hook(TmyComponent* dialog) {
  if (gScript) gScript(dialog);
}
std::vector<std::string> gBoxes;
int gBoxAnswer = IDYES;
int BoxHook(HWND, const char* text, const char*, UINT) {
  gBoxes.push_back(text);
  return gBoxAnswer;
}

class MemoryWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    LoadTextTable();
    data.SettingsKey = ("Software\\HalvexMemoryTest" + std::to_string(GetCurrentProcessId())).c_str();
    RegDeleteTreeA(HKEY_CURRENT_USER, data.SettingsKey.GetText());
    SetMemoryDialogHook(Hook);
    SetMessageBoxHook(BoxHook);
    gBoxes.clear();
    gBoxAnswer = IDYES;
  }
  void TearDown() override {
    SetMemoryDialogHook(nullptr);
    SetMessageBoxHook(nullptr);
    gScript = nullptr;
    RegDeleteTreeA(HKEY_CURRENT_USER, data.SettingsKey.GetText());
  }
  TMemoryWindow* Open() { return new TMemoryWindow(&memory, nullptr, &data); }
  TMemoryItem* Add(TMemoryFolder* folder, const char* callsign, uint64_t hz, uint32_t flags = 0x1B,
                   uint32_t bandwidth = 2700) {
    TMemoryItemData d = Record(callsign, hz);
    d.flags = flags;
    d.bandwidth = bandwidth;
    return memory.AddItem(folder, &d, true);
  }
  TMemory memory;
  TK418windowData data;
};

TEST_F(MemoryWindowTest, TheFirstOpeningShowsTheRootAloneSortedByBandwidth) {
  TMemoryWindow* window = Open();
  RECT client;
  GetClientRect(window->GetHandle(), &client);
  EXPECT_EQ(client.right, 700);
  EXPECT_EQ(client.bottom, 300);
  TTreeView* view = window->GetTree()->GetView();
  ASSERT_EQ(view->GetRootCount(), 1);
  EXPECT_EQ(view->GetFirstRoot()->GetText(), "Memory");
  EXPECT_TRUE(view->GetFirstRoot()->IsExpanded());
  EXPECT_EQ(view->GetSelected(), view->GetFirstRoot());
  EXPECT_FALSE(window->GetTree()->GetShowAllButton()->IsDown());
  TMemoryContent* list = window->GetContent();
  EXPECT_EQ(list->GetGrid()->GetSortColumn(), 1);
  EXPECT_EQ(list->GetGrid()->GetRowCount(), 1u) << "the header alone";
  EXPECT_TRUE(list->GetButton(0)->IsEnabled());
  for (int i = 1; i < 6; ++i) EXPECT_FALSE(list->GetButton(i)->IsEnabled()) << i;
  // The client area cannot be made smaller than 700 x 300.
  MINMAXINFO info = {};
  SendMessageA(window->GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT outer;
  GetWindowRect(window->GetHandle(), &outer);
  EXPECT_EQ(info.ptMinTrackSize.x, outer.right - outer.left);
  EXPECT_EQ(info.ptMinTrackSize.y, outer.bottom - outer.top);
  delete window;
}

TEST_F(MemoryWindowTest, TheListShowsItsColumnsSortedWithTheSelectionKept) {
  TMemoryItem* noBandwidth = Add(nullptr, "none", 9000000, kMemoryHasMode);
  TMemoryItem* wide = Add(nullptr, "wide", 7000000, 0x1B, 6000);
  TMemoryItem* narrow = Add(nullptr, "narrow", 8000000, 0x1B, 500);
  TMemoryItemData d = narrow->Data;
  d.squelchFlags = 0x07;
  d.levelSquelch = -80;
  d.noiseSquelch = 30;
  d.mode = 25;
  memory.UpdateItem(narrow, &d);
  TMemoryWindow* window = Open();
  TMemoryContent* list = window->GetContent();
  ASSERT_EQ(list->GetListCount(), 3);
  EXPECT_EQ(list->GetListItem(0), noBandwidth) << "no stored bandwidth sorts first";
  EXPECT_EQ(list->GetListItem(1), narrow);
  EXPECT_EQ(list->GetListItem(2), wide);
  TmyStringGrid* grid = list->GetGrid();
  EXPECT_EQ(grid->GetCell(1, 1), "");
  EXPECT_EQ(grid->GetCell(2, 1), "0.500 kHz ");
  EXPECT_EQ(grid->GetCell(2, 0), "8.000000 MHz ");
  EXPECT_EQ(grid->GetCell(2, 3), "L:-80,N:30");
  EXPECT_EQ(grid->GetCell(2, 2), "?") << "a code without a name";
  EXPECT_EQ(grid->GetCell(3, 4), "wide");
  EXPECT_EQ(grid->GetSelectedRow(), 1);

  // Edited so that it sorts elsewhere: the same memory stays selected.
  grid->SelectRow(3);
  ASSERT_EQ(list->GetSelectedId(), wide->Data.id);
  d = wide->Data;
  d.bandwidth = 100;
  memory.UpdateItem(wide, &d);
  EXPECT_EQ(list->GetListItem(1), wide);
  EXPECT_EQ(grid->GetSelectedRow(), 2);

  // Deleting the last row moves the selection onto the new last row.
  grid->SelectRow(3);
  list->GetButton(2)->PerformClick();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], TableText(556));
  ASSERT_EQ(list->GetListCount(), 2);
  EXPECT_EQ(grid->GetSelectedRow(), 2);
  // "No" deletes nothing.
  gBoxAnswer = IDNO;
  list->GetButton(2)->PerformClick();
  EXPECT_EQ(list->GetListCount(), 2);

  // A click on the Callsign header sorts by it.
  grid->SetSortColumn(4);
  list->Sort();
  EXPECT_EQ(list->GetListItem(0)->GetCallsign(), "none");
  delete window;
}

// The list's rows follow the sorted order, not the stored one: deleting the
// memory of the last sorted row selects the new last sorted row.
TEST_F(MemoryWindowTest, DeletingTheLastSortedRowSelectsTheNewLastSortedRow) {
  // Stored: wide, middle, narrow; sorted by bandwidth: narrow, middle, wide.
  TMemoryItem* wide = Add(nullptr, "wide", 7000000, 0x1B, 6000);
  TMemoryItem* middle = Add(nullptr, "middle", 8000000, 0x1B, 2700);
  TMemoryItem* narrow = Add(nullptr, "narrow", 9000000, 0x1B, 500);
  TMemoryWindow* window = Open();
  TMemoryContent* list = window->GetContent();
  TmyStringGrid* grid = list->GetGrid();
  ASSERT_EQ(list->GetListCount(), 3);
  ASSERT_EQ(list->GetListItem(0), narrow);
  ASSERT_EQ(list->GetListItem(2), wide);
  grid->SelectRow(3);
  ASSERT_EQ(list->GetSelectedId(), wide->Data.id);
  list->GetButton(2)->PerformClick();
  ASSERT_EQ(list->GetListCount(), 2);
  EXPECT_EQ(grid->GetSelectedRow(), 2);
  EXPECT_EQ(list->GetSelectedId(), middle->Data.id);
  EXPECT_EQ(list->GetListItem(1), middle);
  delete window;
}

// With "Show all" a memory node lists that memory alone; an edit of it shows
// its new texts at once.
TEST_F(MemoryWindowTest, AMemoryListedAloneShowsItsEditedTexts) {
  TMemoryFolder* g = memory.CreateFolder(nullptr, "G", false);
  TMemoryItem* item = Add(g, "before", 7000000);
  TMemoryWindow* window = Open();
  TMemoryTreeView* tree = window->GetTree();
  tree->GetShowAllButton()->SetDown(1, 1);
  tree->FindFolderNode(g)->SetExpanded(true);
  tree->GetView()->SetSelected(tree->FindItemNode(item));
  TMemoryContent* list = window->GetContent();
  ASSERT_EQ(list->GetListCount(), 1);
  TmyStringGrid* grid = list->GetGrid();
  ASSERT_EQ(grid->GetCell(1, 4), "before");
  TMemoryItemData d = item->Data;
  SetMemoryText(d.callsign, 32, "after");
  d.frequency = 7100000;
  memory.UpdateItem(item, &d);
  EXPECT_EQ(grid->GetCell(1, 4), "after");
  EXPECT_EQ(grid->GetCell(1, 0), "7.100000 MHz ");
  delete window;
}

TEST_F(MemoryWindowTest, ALockedMemoryShowsItsMarkInTheFrequencyCell) {
  Add(nullptr, "open", 7000000, 0x1B, 100);
  Add(nullptr, "locked", 7100000, 0x1B | kMemoryScanLockout, 200);
  Add(nullptr, "open2", 7200000, 0x1B, 300);
  TMemoryWindow* window = Open();
  ShowWindow(window->GetHandle(), SW_SHOW);
  TMemoryContent* list = window->GetContent();
  TmyStringGrid* grid = list->GetGrid();
  grid->SelectRow(3);  // away from the rows compared
  RedrawWindow(list->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetDC(list->GetHandle());
  const int border = grid->GetBorderSize();
  auto pixel = [&](unsigned row, int dx, int dy) {
    RECT r;
    grid->CellRect(0, row, &r);
    InflateRect(&r, -border, -border);
    const int m = (r.top + r.bottom) / 2 - 2;
    return GetPixel(dc, grid->GetLeft() + r.left + dx, grid->GetTop() + m + dy);
  };
  // On both strokes of the cross, and where the unlocked row has none.
  EXPECT_NE(pixel(2, 3, 3), pixel(1, 3, 3));
  EXPECT_NE(pixel(2, 1, 4), pixel(1, 1, 4));
  EXPECT_EQ(pixel(2, 3, 3), pixel(2, 1, 4)) << "both in the text colour";
  EXPECT_EQ(pixel(1, 3, 3), pixel(1, 1, 4)) << "background";
  ReleaseDC(list->GetHandle(), dc);
  delete window;
}

TEST_F(MemoryWindowTest, TheTreeOrdersMemoriesAndKeepsItsStateAcrossReopening) {
  TMemoryFolder* g = memory.CreateFolder(nullptr, "G", false);
  TMemoryFolder* a = memory.CreateFolder(g, "a", false);
  TMemoryFolder* b = memory.CreateFolder(nullptr, "B", false);
  memory.CreateFolder(b, "inner", false);
  Add(g, "", 14200000);
  Add(g, "b", 1000);
  Add(g, "", 7100000);
  TMemoryItem* upper = Add(g, "A", 2000);
  (void)a;
  TMemoryWindow* window = Open();
  TMemoryTreeView* tree = window->GetTree();
  tree->GetShowAllButton()->SetDown(1, 1);
  TTreeNode* gNode = tree->FindFolderNode(g);
  ASSERT_NE(gNode, nullptr);
  ASSERT_EQ(gNode->GetChildCount(), 5);
  EXPECT_EQ(gNode->GetChild(0)->GetText(), "a") << "groups first";
  EXPECT_EQ(gNode->GetChild(1)->GetText(), "7.100000 MHz");
  EXPECT_EQ(gNode->GetChild(2)->GetText(), "14.200000 MHz");
  EXPECT_EQ(gNode->GetChild(3)->GetText(), "A");
  EXPECT_EQ(gNode->GetChild(4)->GetText(), "b");
  // Three groups expanded and a memory selected, then reopened.
  gNode->SetExpanded(true);
  tree->FindFolderNode(b)->SetExpanded(true);
  tree->FindFolderNode(a)->SetExpanded(true);
  tree->GetView()->SetSelected(tree->FindItemNode(upper));
  EXPECT_EQ(window->GetContent()->GetListCount(), 1) << "a memory node lists that memory alone";
  EXPECT_FALSE(window->GetContent()->GetButton(0)->IsEnabled());
  delete window;

  window = Open();
  tree = window->GetTree();
  EXPECT_TRUE(tree->GetShowAllButton()->IsDown());
  for (TMemoryFolder* f : {g, a, b}) EXPECT_TRUE(tree->FindFolderNode(f)->IsExpanded()) << f->GetName().GetText();
  EXPECT_FALSE(tree->FindFolderNode(b->GetFolder(0))->IsExpanded());
  EXPECT_EQ(tree->GetView()->GetSelected(), tree->FindItemNode(upper));
  // Moving the memory shows it, sorted, under its new group.
  memory.MoveItem(b, upper);
  EXPECT_EQ(tree->FindItemNode(upper)->GetParent(), tree->FindFolderNode(b));
  delete window;
}

TEST_F(MemoryWindowTest, GroupNamesAreRefusedWhenEmptyOrTakenAndRenamedIntoPlace) {
  memory.CreateFolder(nullptr, "test", false);
  memory.CreateFolder(nullptr, "zulu", false);
  TMemoryWindow* window = Open();
  TMemoryTreeView* tree = window->GetTree();
  int runs = 0;
  gScript = [&](TmyComponent* dialog) {
    auto* d = static_cast<TFolderEditWindow*>(dialog);
    ++runs;
    d->GetEdit()->SetText("  ");
    d->GetOkButton()->PerformClick();
    d->GetEdit()->SetText("Test");
    d->GetOkButton()->PerformClick();
    d->GetEdit()->SetText("AM/FM");  // the paths' separator
    d->GetOkButton()->PerformClick();
    d->GetCancelButton()->PerformClick();
  };
  tree->GetNewButton()->PerformClick();
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(gBoxes.size(), 3u) << "the dialog stayed open after each";
  EXPECT_EQ(gBoxes[0], TableText(568));
  EXPECT_EQ(gBoxes[1], TableText(570));
  EXPECT_EQ(gBoxes[2], kFolderNameSlashText);
  EXPECT_EQ(memory.GetRoot()->GetFolderCount(), 2);

  // Renaming "zulu" to "Alpha" moves it to the top of its siblings.
  TMemoryFolder* zulu = memory.GetRoot()->GetFolder(1);
  tree->SelectFolder(zulu);
  EXPECT_TRUE(tree->GetEditButton()->IsEnabled());
  gScript = [](TmyComponent* dialog) {
    auto* d = static_cast<TFolderEditWindow*>(dialog);
    EXPECT_EQ(d->GetEdit()->GetText(), "zulu");
    d->GetEdit()->SetText(" Alpha ");
    d->GetOkButton()->PerformClick();
  };
  tree->GetEditButton()->PerformClick();
  EXPECT_EQ(zulu->GetName(), "Alpha");
  // A rename to a name holding "/" is refused in the dialog as well.
  gBoxes.clear();
  gScript = [](TmyComponent* dialog) {
    auto* d = static_cast<TFolderEditWindow*>(dialog);
    d->GetEdit()->SetText("A/B");
    d->GetOkButton()->PerformClick();
    d->GetCancelButton()->PerformClick();
  };
  tree->GetEditButton()->PerformClick();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], kFolderNameSlashText);
  EXPECT_EQ(zulu->GetName(), "Alpha");
  EXPECT_EQ(tree->GetView()->GetFirstRoot()->GetChild(0)->GetText(), "Alpha");
  // The root cannot be edited or deleted.
  tree->SelectFolder(memory.GetRoot());
  EXPECT_FALSE(tree->GetEditButton()->IsEnabled());
  EXPECT_FALSE(tree->GetDeleteButton()->IsEnabled());
  delete window;
}

TEST_F(MemoryWindowTest, MovingThroughTheChooserAndDeletingAGroup) {
  TMemoryFolder* g = memory.CreateFolder(nullptr, "G", false);
  TMemoryItem* item = Add(nullptr, "m", 5000000);
  TMemoryWindow* window = Open();
  TMemoryContent* list = window->GetContent();
  ASSERT_EQ(list->GetListCount(), 1);
  gScript = [&](TmyComponent* dialog) {
    auto* chooser = static_cast<TMemoryTreeWindow*>(dialog);
    EXPECT_EQ(chooser->GetTree()->GetSelection()->Folder(), memory.GetRoot()) << "the listed group";
    chooser->GetTree()->SelectFolder(g);
    chooser->GetOkButton()->PerformClick();
  };
  list->GetButton(4)->PerformClick();  // Move
  EXPECT_EQ(item->GetFolder(), g);
  EXPECT_EQ(list->GetListCount(), 0);
  // A cancelled chooser changes nothing.
  window->GetTree()->SelectFolder(g);
  gScript = [](TmyComponent* dialog) { static_cast<TMemoryTreeWindow*>(dialog)->GetCancelButton()->PerformClick(); };
  list->GetButton(3)->PerformClick();  // Copy
  EXPECT_EQ(g->GetItemCount(), 1);
  // Deleting the listed group: the list follows the tree's new selection.
  gBoxAnswer = IDYES;
  window->GetTree()->GetDeleteButton()->PerformClick();
  EXPECT_EQ(memory.GetRoot()->GetFolderCount(), 0);
  EXPECT_EQ(list->GetListedFolder(), memory.GetRoot());
  delete window;
}

// Deleting a group with "Show all" down costs work linear in what it
// holds: its memory nodes leave the tree together, which is laid out and
// sorted as often for a large group as for a small one. Deleting single
// memories still takes their nodes out, in order, with the selection moved.
TEST_F(MemoryWindowTest, DeletingAGroupCostsTheTreeTheSameLayoutsWhateverItHolds) {
  struct Cost {
    int layouts, sorts;
  };
  auto deleteGroupOf = [&](int count) {
    TMemoryFolder* group = memory.CreateFolder(nullptr, "Big", false);
    TMemoryFolder* sub = memory.CreateFolder(group, "Sub", false);
    TMemoryItem* kept = Add(nullptr, "kept", 5000000);
    for (int i = 0; i < count; ++i) Add(i % 4 ? group : sub, i % 2 ? "" : "c", 1000000 + 10 * static_cast<uint64_t>(i));
    TMemoryWindow* window = Open();
    TMemoryTreeView* tree = window->GetTree();
    tree->GetShowAllButton()->SetDown(1, 1);
    EXPECT_NE(tree->FindItemNode(group->GetItem(0)), nullptr);
    tree->SelectFolder(group);
    TTreeView* view = tree->GetView();
    const int layouts = view->GetLayoutCount(), sorts = view->GetSortCount();
    gBoxAnswer = IDYES;
    tree->GetDeleteButton()->PerformClick();
    const Cost cost = {view->GetLayoutCount() - layouts, view->GetSortCount() - sorts};
    EXPECT_EQ(memory.GetRoot()->GetFolderCount(), 0);
    TTreeNode* root = view->GetFirstRoot();
    EXPECT_EQ(view->GetSelected(), root);
    EXPECT_EQ(root->GetChildCount(), 1) << "only the root's own memory is left";
    EXPECT_EQ(root->GetChild(0), tree->FindItemNode(kept));
    EXPECT_EQ(window->GetContent()->GetListedFolder(), memory.GetRoot());
    delete window;
    memory.DeleteItem(kept);
    return cost;
  };
  const Cost small = deleteGroupOf(40), large = deleteGroupOf(400);
  EXPECT_EQ(large.layouts, small.layouts);
  EXPECT_EQ(large.sorts, small.sorts);
  EXPECT_EQ(large.sorts, 0) << "a removal leaves the others in order";

  // A memory deleted alone leaves its place, the others in their order.
  TMemoryFolder* g = memory.CreateFolder(nullptr, "G", false);
  TMemoryItem* a = Add(g, "a", 1000);
  TMemoryItem* b = Add(g, "b", 2000);
  TMemoryItem* c = Add(g, "c", 3000);
  TMemoryWindow* window = Open();
  TMemoryTreeView* tree = window->GetTree();
  tree->GetShowAllButton()->SetDown(1, 1);
  tree->GetView()->SetSelected(tree->FindItemNode(b));
  memory.DeleteItem(b);
  TTreeNode* gNode = tree->FindFolderNode(g);
  ASSERT_EQ(gNode->GetChildCount(), 2);
  EXPECT_EQ(gNode->GetChild(0), tree->FindItemNode(a));
  EXPECT_EQ(gNode->GetChild(1), tree->FindItemNode(c));
  EXPECT_EQ(gNode->GetChild(1)->GetIndex(), 1);
  EXPECT_EQ(tree->FindItemNode(b), nullptr);
  EXPECT_EQ(tree->GetView()->GetSelected(), gNode) << "the selection moves to the parent";
  // Releasing "Show all" takes every memory node out at once.
  tree->GetShowAllButton()->SetDown(0, 1);
  EXPECT_EQ(gNode->GetChildCount(), 0);
  EXPECT_EQ(tree->FindItemNode(a), nullptr);
  delete window;
}

}  // namespace

// Without a stored placement the window opens over its owner, below the
// owner's caption and menu bar (a pop-up left to the system would land at
// the screen's origin, over them); a stored placement wins.
TEST_F(MemoryWindowTest, TheWindowOpensOverItsOwnerBelowItsMenuUnlessAPlacementIsStored) {
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 1000, 640, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "File");
  SetMenu(owner, bar);
  POINT client = {0, 0};
  ClientToScreen(owner, &client);
  RECT ownerRect;
  GetWindowRect(owner, &ownerRect);

  TMemoryWindow* window = new TMemoryWindow(&memory, owner, &data);
  RECT r;
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_GT(r.top, client.y - 1) << "below the owner's menu bar";
  EXPECT_GT(r.left, client.x - 1);
  EXPECT_LT(r.left, ownerRect.right);
  EXPECT_LT(r.top, ownerRect.bottom) << "over the owner";
  SetWindowPos(window->GetHandle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  delete window;

  window = new TMemoryWindow(&memory, owner, &data);
  GetWindowRect(window->GetHandle(), &r);
  EXPECT_EQ(r.left, 300) << "the stored placement";
  EXPECT_EQ(r.top, 200);
  delete window;
  DestroyWindow(owner);
}
