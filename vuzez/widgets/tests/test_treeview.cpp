// HALVEX_GUI_TEST: real windows on the shared desktop.
// The tree view: selection rules on adding, collapsing, cancelled events
// and deleting, one node or many at once; indexes after deletions and sorts; the default order; the
// rows kept in view; the bars; keys and clicks; painting by pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "myscrollbar.h"
#include "mytreeview.h"

namespace {

// The handlers append one string per event, so a test can compare the order of events as well as
// which ones came. `allow` is the answer written back for both expanding and collapsing; setting
// it to false cancels either.
struct Log {
  std::vector<std::string> events;
  bool allow = true;
  // The tree that Deleted asks for its selection. TearDown sets it to null before deleting the
  // tree, so an event raised during destruction never calls back into it.
  TTreeView* view = nullptr;
  // A null node becomes "null", which is how a lost selection shows up in the log as "selected
  // null".
  std::string Name(TTreeNode* n) { return n ? n->GetText().GetText() : "null"; }
  void Deleted(TmyControl*, TTreeNode* n) {
    // Asking for the selection here must never meet a destroyed node.
    TTreeNode* s = view ? view->GetSelected() : nullptr;
    // The " sel X" part is added only while something is selected. An entry without it, such as
    // "deleted d", therefore also shows that the selection was already null at that moment.
    events.push_back("deleted " + Name(n) + (s ? " sel " + Name(s) : ""));
  }
  void Selected(TmyControl*, TTreeNode* n) { events.push_back("selected " + Name(n)); }
  void Expanding(TmyControl*, TTreeNode* n, bool* a) {
    events.push_back("expanding " + Name(n));
    *a = allow;
  }
  void Expanded(TmyControl*, TTreeNode* n) { events.push_back("expanded " + Name(n)); }
  void Collapsing(TmyControl*, TTreeNode* n, bool* a) {
    events.push_back("collapsing " + Name(n));
    *a = allow;
  }
  void Collapsed(TmyControl*, TTreeNode* n) { events.push_back("collapsed " + Name(n)); }
  void Added(TmyControl*, TTreeNode* n) { events.push_back("added " + Name(n)); }
};

struct TreeFixture : ::testing::Test {
  // Must stay declared above the tree, whose initialiser uses this window's handle. TearDown
  // deletes the tree before the window member is destroyed.
  TmyComponent window{"window", WS_POPUP | WS_VISIBLE, 0, 10, 10, 400, 300, nullptr};
  TTreeView* tree = new TTreeView(window.GetHandle(), 0, 0, 200, 160);
  Log log;

  void SetUp() override {
    log.view = tree;
    tree->OnNodeDeleted.Bind(&Log::Deleted, &log);
    tree->OnSelectionChanged.Bind(&Log::Selected, &log);
    tree->OnExpanding.Bind(&Log::Expanding, &log);
    tree->OnExpanded.Bind(&Log::Expanded, &log);
    tree->OnCollapsing.Bind(&Log::Collapsing, &log);
    tree->OnCollapsed.Bind(&Log::Collapsed, &log);
    tree->OnNodeAdded.Bind(&Log::Added, &log);
  }
  void TearDown() override {
    log.view = nullptr;
    delete tree;
  }
  TTreeNode* Add(TTreeNode* parent, const char* text) { return tree->AddChild(parent, text, 0); }
  // Walks the whole subtree. A null parent stands for the list of roots, so passing nullptr checks
  // every node of the tree.
  void ExpectIndexesArePositions(TTreeNode* parent) {
    const int n = parent ? parent->GetChildCount() : tree->GetRootCount();
    for (int i = 0; i < n; ++i) {
      TTreeNode* c = parent ? parent->GetChild(i) : tree->GetRoot(i);
      EXPECT_EQ(c->GetIndex(), i) << c->GetText().GetText();
      ExpectIndexesArePositions(c);
    }
  }
  // Joins the texts of one level with single spaces, without going into the children. Null means
  // the roots, and an empty list gives an empty string.
  std::string Order(TTreeNode* parent) {
    std::string s;
    const int n = parent ? parent->GetChildCount() : tree->GetRootCount();
    for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + (parent ? parent->GetChild(i) : tree->GetRoot(i))->GetText().GetText();
    return s;
  }
};

}  // namespace

TEST_F(TreeFixture, TheFirstNodeIsSelectedAfterItIsAddedAndNullIsRefusedWhileNodesExist) {
  EXPECT_EQ(tree->GetSelected(), nullptr);
  TTreeNode* a = Add(nullptr, "a");
  // "added" comes before "selected", so a handler for the selection sees a node that has already
  // been announced.
  EXPECT_EQ(log.events, (std::vector<std::string>{"added a", "selected a"}));
  Add(nullptr, "b");
  EXPECT_EQ(tree->GetSelected(), a);
  tree->SetSelected(nullptr);
  EXPECT_EQ(tree->GetSelected(), a);
  EXPECT_EQ(a->GetLevel(), 0);
  EXPECT_EQ(a->GetParent(), nullptr);

  TTreeView other(window.GetHandle(), 0, 0, 50, 50);
  TTreeNode* foreign = other.AddChild(nullptr, "x", 7);
  // A parent from another tree is refused with a null result, and the next line shows that a
  // foreign node cannot be selected either.
  EXPECT_EQ(tree->AddChild(foreign, "y", 0), nullptr);
  tree->SetSelected(foreign);
  EXPECT_EQ(tree->GetSelected(), a);
  EXPECT_EQ(foreign->GetData(), 7u);
}

TEST_F(TreeFixture, SelectingAHiddenChildOpensItsAncestorsWithoutEvents) {
  TTreeNode* root = Add(nullptr, "root");
  TTreeNode* mid = Add(root, "mid");
  tree->DeleteNode(root);  // empty again; mid went with it
  EXPECT_EQ(tree->GetSelected(), nullptr);
  // Both pointers are assigned again because the deletion above destroyed the nodes they pointed
  // to.
  root = Add(nullptr, "root");
  mid = Add(root, "mid");
  tree->SetSelected(mid);
  EXPECT_TRUE(root->IsExpanded());
  log.events.clear();
  // mid is still closed here, since only its ancestor was opened to show it. The call changes
  // nothing and logs nothing, as the expected list at the end confirms.
  mid->SetExpanded(false);
  TTreeNode* leaf = Add(mid, "leaf");
  EXPECT_FALSE(mid->IsExpanded()) << "something is selected: nothing opens";
  EXPECT_EQ(leaf->GetLevel(), 2);
  EXPECT_EQ(leaf->GetParent(), mid);
  EXPECT_EQ(mid->GetChildCount(), 1);
  tree->SetSelected(leaf);
  EXPECT_TRUE(mid->IsExpanded());
  // mid was opened by the selection, yet neither "expanding" nor "expanded" is logged. A handler
  // that cancels expanding therefore gets no say in this path.
  EXPECT_EQ(log.events, (std::vector<std::string>{"added leaf", "selected leaf"}));
}

TEST_F(TreeFixture, CollapsingOverTheSelectionMovesItBetweenTheEvents) {
  TTreeNode* root = Add(nullptr, "root");
  TTreeNode* child = Add(root, "child");
  TTreeNode* leaf = Add(child, "leaf");
  // Selecting the leaf opens root and child, so the collapse below has visible rows to hide.
  tree->SetSelected(leaf);
  log.events.clear();
  root->SetExpanded(false);
  // "collapsing" comes first because it can still be cancelled; the selection must not have moved
  // by then. When "collapsed" arrives, the selection is already on a visible node.
  EXPECT_EQ(log.events, (std::vector<std::string>{"collapsing root", "selected root", "collapsed root"}));
  EXPECT_EQ(tree->GetSelected(), root);
  EXPECT_EQ(tree->GetRowCount(), 1);
}

TEST_F(TreeFixture, ACancelledEventChangesNothing) {
  TTreeNode* root = Add(nullptr, "root");
  TTreeNode* child = Add(root, "child");
  tree->SetSelected(child);
  const int rows = tree->GetRowCount();
  log.allow = false;
  log.events.clear();
  root->SetExpanded(false);
  EXPECT_TRUE(root->IsExpanded());
  EXPECT_EQ(tree->GetSelected(), child);
  EXPECT_EQ(tree->GetRowCount(), rows);
  // child has no children, yet expanding it still raises the event and can be refused.
  child->SetExpanded(true);
  EXPECT_FALSE(child->IsExpanded());
  // Only the two asking events are logged. Neither "expanded" nor "collapsed" nor a selection
  // change follows a refusal.
  EXPECT_EQ(log.events, (std::vector<std::string>{"collapsing root", "expanding child"}));
}

TEST_F(TreeFixture, DeletingMovesTheSelectionToParentThenNextThenPreviousSibling) {
  TTreeNode* a = Add(nullptr, "a");
  TTreeNode* b = Add(nullptr, "b");
  a->SetExpanded(true);
  TTreeNode* c = Add(nullptr, "c");
  TTreeNode* b1 = Add(b, "b1");
  Add(b1, "b11");
  tree->SetSelected(b1);
  log.events.clear();
  tree->DeleteNode(b1);
  // The selection leaves the doomed subtree before any node goes, and b11 is reported before its
  // parent b1, so a handler never sees a child whose parent was deleted first.
  EXPECT_EQ(log.events, (std::vector<std::string>{"selected b", "deleted b11 sel b", "deleted b1 sel b"}));
  tree->DeleteNode(b);  // a root: its next sibling
  EXPECT_EQ(tree->GetSelected(), c);
  tree->DeleteNode(c);  // the last root: its previous sibling
  EXPECT_EQ(tree->GetSelected(), a);
  ExpectIndexesArePositions(nullptr);
  log.events.clear();
  // Deleting through the node follows the same path as through the tree. With no node left to take
  // over, the selection becomes null first, so the entry for a has no " sel" part.
  a->Delete();
  EXPECT_EQ(log.events, (std::vector<std::string>{"selected null", "deleted a"}));
  EXPECT_EQ(tree->GetSelected(), nullptr);
  EXPECT_EQ(tree->GetFirstRoot(), nullptr);
}

// Many nodes at once: each list closes up once, in order, the selection
// moves as one deletion would move it, a node below another marked one
// goes with it, and the rows are laid out once however many go.
TEST_F(TreeFixture, DeletingSeveralNodesClosesEachListOnceAndMovesTheSelection) {
  TTreeNode* a = Add(nullptr, "a");
  // Opened while still empty, so that the children added below count as rows.
  a->SetExpanded(true);
  std::vector<TTreeNode*> children;
  for (int i = 0; i < 6; ++i) children.push_back(Add(a, ("a" + std::to_string(i)).c_str()));
  TTreeNode* a1x = Add(children[1], "a1x");
  TTreeNode* b = Add(nullptr, "b");
  TTreeNode* c = Add(nullptr, "c");
  tree->SetSelected(children[3]);
  log.events.clear();
  const int layouts = tree->GetLayoutCount();
  // Deliberately out of tree order, and a1x is listed together with its ancestor a1. The events
  // below still come in tree order, children before parents, and a1x is deleted only once.
  TTreeNode* gone[] = {children[3], a1x, children[1], children[4], b};
  tree->DeleteNodes(gone, 5);
  EXPECT_EQ(tree->GetLayoutCount() - layouts, 2) << "the selection's move and the closed lists, not one per node";
  EXPECT_EQ(log.events, (std::vector<std::string>{"selected a", "deleted a1x sel a", "deleted a1 sel a",
                                                  "deleted a3 sel a", "deleted a4 sel a", "deleted b sel a"}));
  EXPECT_EQ(Order(a), "a0 a2 a5");
  EXPECT_EQ(Order(nullptr), "a c");
  ExpectIndexesArePositions(nullptr);
  // The rows are a, a0, a2, a5 and c.
  EXPECT_EQ(tree->GetRowCount(), 5);

  // A root without a parent: the selection goes to the next root that
  // stays, else the previous one.
  TTreeNode* d = Add(nullptr, "d");
  tree->SetSelected(c);
  // The roots are now a, c and d. The selected c goes together with a, and d is the next root that
  // stays.
  TTreeNode* roots[] = {c, a};
  tree->DeleteNodes(roots, 2);
  EXPECT_EQ(tree->GetSelected(), d);
  EXPECT_EQ(Order(nullptr), "d");
  TTreeNode* last[] = {d};
  log.events.clear();
  tree->DeleteNodes(last, 1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"selected null", "deleted d"}));
  EXPECT_EQ(tree->GetRootCount(), 0);
}

TEST_F(TreeFixture, ClearLetsTheSelectionGoBeforeTheNodes) {
  TTreeNode* a = Add(nullptr, "a");
  Add(a, "a1");
  Add(nullptr, "b");
  log.events.clear();
  tree->Clear();
  // No "deleted" entry has a " sel" part, so GetSelected already returned null during the
  // deletions. The event for it comes only after the last node, unlike with DeleteNode, which
  // reports the selection first.
  EXPECT_EQ(log.events, (std::vector<std::string>{"deleted a1", "deleted a", "deleted b", "selected null"}));
  EXPECT_EQ(tree->GetSelected(), nullptr);
  EXPECT_EQ(tree->GetRowCount(), 0);
}

TEST_F(TreeFixture, IndexesFollowPositionsAfterDeletionsAndSorts) {
  TTreeNode* root = Add(nullptr, "root");
  const char* names[] = {"item9", "gamma", "item10", "Beta", "alpha", "delta"};
  std::vector<TTreeNode*> nodes;
  for (const char* n : names) nodes.push_back(Add(root, n));
  tree->DeleteNode(nodes[5]);
  ExpectIndexesArePositions(nullptr);
  root->SortChildren(false, nullptr);
  // The default order ignores case, or "Beta" would come before "alpha". It compares digits as
  // characters, not as numbers: '1' is below '9', so item10 precedes item9.
  EXPECT_EQ(Order(root), "alpha Beta gamma item10 item9");
  ExpectIndexesArePositions(nullptr);
  EXPECT_EQ(root->GetFirstChild()->GetNextSibling()->GetText(), TmyString("Beta"));
  EXPECT_EQ(root->GetChild(4)->GetPrevSibling()->GetText(), TmyString("item10"));
  EXPECT_EQ(root->GetChild(4)->GetNextSibling(), nullptr);
  // Five children are left, so index 5 is one past the end and gives null.
  EXPECT_EQ(root->GetChild(5), nullptr);
}

TEST_F(TreeFixture, SortRootsRecursiveSortsEverySubtree) {
  TTreeNode* z = Add(nullptr, "z");
  Add(nullptr, "m");
  Add(z, "y");
  Add(z, "x");
  tree->SortRoots(true, nullptr);
  EXPECT_EQ(Order(nullptr), "m z");
  EXPECT_EQ(Order(tree->GetRoot(1)), "x y");
  ExpectIndexesArePositions(nullptr);
  // Negating the default comparison reverses the order. CompareByText accepts a null tree here.
  tree->SortRoots(false, [](TTreeView*, TTreeNode* a, TTreeNode* b) { return -CompareByText(nullptr, a, b); });
  EXPECT_EQ(Order(nullptr), "z m");
}

TEST_F(TreeFixture, MakeVisibleScrollsOnlyARowOutsideThePage) {
  tree->SetBounds(0, 0, 200, 10 * 16 + 16);  // ten whole rows above the horizontal bar
  std::vector<TTreeNode*> rows;
  // The 40 extra letters make each row wider than the 200-pixel tree, which brings up the
  // horizontal bar that the height above allows for.
  for (int i = 0; i < 100; ++i) rows.push_back(Add(nullptr, ("row " + std::to_string(i) + std::string(40, 'w')).c_str()));
  ASSERT_TRUE(tree->IsVertShown());
  ASSERT_TRUE(tree->IsHorzShown());
  ASSERT_EQ(tree->GetPageRows(), 10);
  struct Case {
    int row;
    // From position 45 the page shows rows 45 to 54, and those rows leave it alone. A row above
    // becomes the first one (5 gives 5); a row below becomes the last one, so 70 gives 70 - 10 + 1
    // = 61 and 55 gives 46.
    int64_t position;
  } cases[] = {{5, 5}, {70, 61}, {50, 45}, {45, 45}, {54, 45}, {55, 46}};
  for (const Case& c : cases) {
    tree->GetVertScrollBar()->SetPosition(45);
    rows[static_cast<size_t>(c.row)]->MakeVisible();
    EXPECT_EQ(tree->GetVertScrollBar()->GetPosition(), c.position) << "row " << c.row;
  }
  // Deleting rows at the end of a scrolled tree pulls the position back.
  tree->GetVertScrollBar()->SetPosition(90);
  tree->SetSelected(rows[0]);
  // Set again after the selection, so that any scrolling caused by selecting row 0 cannot spoil
  // the starting point.
  tree->GetVertScrollBar()->SetPosition(90);
  for (int i = 99; i >= 50; --i) tree->DeleteNode(rows[static_cast<size_t>(i)]);
  // 50 rows stay with ten to a page, so the position may be at most 40 although it started at 90.
  EXPECT_LE(tree->GetVertScrollBar()->GetPosition(), tree->GetRowCount() - tree->GetPageRows());
}

TEST_F(TreeFixture, BarsAreHiddenWhenTheContentFitsAgain) {
  TTreeNode* root = Add(nullptr, "root");
  for (int i = 0; i < 30; ++i) Add(root, "child");
  // Selecting a child opens root, giving 31 rows of 16 pixels in a height of 160.
  tree->SetSelected(root->GetChild(0));
  EXPECT_TRUE(tree->IsVertShown());
  EXPECT_LT(tree->GetRowArea().right, 200);
  // The collapse leaves one row, so the row area must get back the full width and height that the
  // bars took.
  root->SetExpanded(false);
  EXPECT_FALSE(tree->IsVertShown());
  EXPECT_FALSE(tree->IsHorzShown());
  EXPECT_FALSE(tree->GetVertScrollBar()->IsVisible());
  EXPECT_EQ(tree->GetRowArea().right, 200);
  EXPECT_EQ(tree->GetRowArea().bottom, 160);
}

TEST_F(TreeFixture, KeysWalkAndOpenTheTree) {
  TTreeNode* a = Add(nullptr, "a");
  TTreeNode* a1 = Add(a, "a1");
  TTreeNode* b = Add(nullptr, "b");
  a->SetExpanded(true);
  a->SetExpanded(false);
  tree->SetSelected(a);
  int baseKeys = 0;
  // Counts the keys that reach OnKeyDown, that is, those the tree does not use itself.
  struct K {
    int* n;
    void Key(TmyControl*, int, int) { ++*n; }
  } k{&baseKeys};
  tree->OnKeyDown.Bind(&K::Key, &k);
  // Each step starts from the state the previous one left. Down skips the hidden a1; Right first
  // opens a and then enters it; Left first goes to the parent and then closes it. The third Right
  // and the last Up have nowhere to go and change nothing.
  struct Step {
    int key;
    TTreeNode* selected;
    bool aOpen;
  } steps[] = {
      {VK_DOWN, b, false},  {VK_UP, a, false},    {VK_RIGHT, a, true},   {VK_RIGHT, a1, true}, {VK_RIGHT, a1, true},
      {VK_LEFT, a, true},   {VK_LEFT, a, false},  {VK_ADD, a, true},     {VK_SUBTRACT, a, false}, {VK_UP, a, false},
  };
  for (const Step& s : steps) {
    tree->DoOnKeyDown(s.key, 0);
    EXPECT_EQ(tree->GetSelected(), s.selected) << "key " << s.key;
    EXPECT_EQ(a->IsExpanded(), s.aOpen) << "key " << s.key;
  }
  // Even the keys that changed nothing were consumed.
  EXPECT_EQ(baseKeys, 0);
  tree->DoOnKeyDown(VK_HOME, 0);
  EXPECT_EQ(baseKeys, 1);
}

TEST_F(TreeFixture, ClicksToggleOnTheGlyphAndSelectRightOfIt) {
  TTreeNode* a = Add(nullptr, "a");
  TTreeNode* leaf = Add(nullptr, "leaf");
  int glyphX = 0;
  tree->RowGeometry(leaf, &glyphX, nullptr, nullptr);
  EXPECT_EQ(glyphX, 4);
  log.events.clear();
  tree->DoOnLButtonDown(1, glyphX + 5, 16 + 5);  // a leaf's glyph area toggles it
  EXPECT_TRUE(leaf->IsExpanded());
  EXPECT_EQ(log.events, (std::vector<std::string>{"expanding leaf", "expanded leaf"}));
  tree->DoOnLButtonDown(1, glyphX - 1, 16 + 5);  // left of the glyph
  // Two rows of 16 pixels end at y 32; this click is at y 50.
  tree->DoOnLButtonDown(1, 100, 3 * 16 + 2);     // below the last row
  EXPECT_EQ(log.events.size(), 2u);
  tree->DoOnLButtonDown(1, glyphX + 14, 16 + 5);
  EXPECT_EQ(tree->GetSelected(), leaf);
  EXPECT_EQ(tree->HitTest(glyphX + 14, 20), leaf);
  EXPECT_EQ(tree->HitTest(glyphX + 13, 20), leaf) << "without icons the icon stands where the glyph does";
  EXPECT_EQ(tree->HitTest(glyphX - 1, 20), nullptr);
  EXPECT_EQ(tree->HitTest(10, 40), nullptr);
  (void)a;
}

TEST_F(TreeFixture, TheWheelScrollsOneRowPerNotch) {
  for (int i = 0; i < 40; ++i) Add(nullptr, "row");
  tree->GetVertScrollBar()->SetPosition(10);
  // ScrollByWheel takes the notch count itself in the high word, and the WORD cast keeps the bits
  // of -1. The message below uses the Windows unit of 120 per notch, so 240 goes two rows up, from
  // 11 to 9.
  tree->ScrollByWheel(MAKEWPARAM(0, static_cast<WORD>(-1)), 0);
  EXPECT_EQ(tree->GetVertScrollBar()->GetPosition(), 11);
  SendMessageA(tree->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
  EXPECT_EQ(tree->GetVertScrollBar()->GetPosition(), 9);
}

namespace {

// A 12 x 12 icon: black (its key colour) with a mid-grey 8 x 8 square,
// which the tint turns into the tint colour itself.
struct Icon {
  TmyBitmap32 bitmap{12, 12};
  Icon() {
    // Pixels 2 to 9 are grey, which leaves a two-pixel edge in the key colour on every side. The
    // painting test samples both parts.
    for (unsigned y = 2; y < 10; ++y)
      for (unsigned x = 2; x < 10; ++x) bitmap.SetPixel(x, y, 0x808080);
  }
};

}  // namespace

TEST_F(TreeFixture, PaintsTheSelectionInValueNineAndIconsTintedWithValueEleven) {
  // Index 11 is used below, so the style needs twelve values first.
  tree->GetStyle()->SetValueCount(12);
  tree->SetFaceColor(RGB(255, 255, 255));
  tree->SetTextColor(RGB(0, 0, 0));
  tree->SetStyleValue(9, RGB(0, 0, 200));
  tree->SetStyleValue(11, RGB(200, 0, 0));
  Icon folder, open, item;
  tree->SetBitmaps(&folder.bitmap, &open.bitmap, &item.bitmap);
  TTreeNode* a = Add(nullptr, "a");
  TTreeNode* a1 = Add(a, "a1");
  a1->SetItemIcon(1);
  TTreeNode* b = Add(nullptr, "b");
  a->SetExpanded(true);

  TmyBitmap32 surface(200, 160);
  // Painting into a bitmap keeps the pixels independent of whatever covers the window on the
  // desktop.
  tree->WMPaint(surface.GetDC());
  HDC dc = surface.GetDC();
  int glyphX = 0, iconX = 0, textX = 0;
  tree->RowGeometry(a, &glyphX, &iconX, &textX);
  EXPECT_EQ(iconX, glyphX + 14);
  EXPECT_EQ(textX, iconX + 12 + 4);
  // Row 0: the selected node, its highlight right of the text's start.
  EXPECT_EQ(GetPixel(dc, textX + 1, 1), RGB(0, 0, 200));
  // Just past the end of the text the face colour returns, so the highlight does not run to the
  // row's edge.
  EXPECT_EQ(GetPixel(dc, a->GetTextWidth() + textX + 3, 8), RGB(255, 255, 255));
  // Icons: the white square tinted, the key colour left out.
  int bIcon = 0, a1Icon = 0;
  tree->RowGeometry(b, nullptr, &bIcon, nullptr);
  tree->RowGeometry(a1, nullptr, &a1Icon, nullptr);
  EXPECT_EQ(a1Icon, iconX + 16);
  // Rows are 16 high and icons 12, so an icon starts 2 pixels below its row's top. Adding 5 lands
  // inside the square, in rows 2, 1 and 0.
  for (POINT p : {POINT{bIcon + 5, 32 + 2 + 5}, POINT{a1Icon + 5, 16 + 2 + 5}, POINT{iconX + 5, 2 + 5}}) {
    const COLORREF tinted = GetPixel(dc, p.x, p.y);
    // Limits rather than an exact colour, so small rounding in the tint does not matter.
    EXPECT_GT(GetRValue(tinted), 150) << std::hex << tinted;
    EXPECT_LT(GetGValue(tinted), 60) << std::hex << tinted;
  }
  EXPECT_EQ(GetPixel(dc, bIcon + 1, 32 + 2 + 1), RGB(255, 255, 255));
  // An expanded node's hollow triangle in the expander colour.
  EXPECT_EQ(GetPixel(dc, glyphX + 7, 3 + 4), TTreeView::kExpanderColor);
  EXPECT_EQ(GetPixel(dc, glyphX + 6, 3 + 6), RGB(255, 255, 255));
  a->SetExpanded(false);
  // The same surface is painted again, so this also covers the pixels of the open state.
  tree->WMPaint(dc);
  EXPECT_EQ(GetPixel(dc, glyphX + 4, 3 + 5), TTreeView::kExpanderColor) << "a collapsed one is filled";
  EXPECT_EQ(GetPixel(dc, 190, 150), RGB(255, 255, 255)) << "no row: the face colour";
}

TEST_F(TreeFixture, AnEmptyTreePaintsItsFaceAndPassesKeysOn) {
  tree->SetFaceColor(RGB(10, 200, 30));
  TmyBitmap32 surface(200, 160);
  tree->WMPaint(surface.GetDC());
  for (POINT p : {POINT{0, 0}, POINT{100, 8}, POINT{199, 159}}) EXPECT_EQ(GetPixel(surface.GetDC(), p.x, p.y), RGB(10, 200, 30));
  EXPECT_EQ(tree->GetSelected(), nullptr);
  int keys = 0;
  struct K {
    int* n;
    void Key(TmyControl*, int, int) { ++*n; }
  } k{&keys};
  tree->OnKeyDown.Bind(&K::Key, &k);
  // Down is consumed when a node is selected; with an empty tree it reaches the handler instead.
  tree->DoOnKeyDown(VK_DOWN, 0);
  EXPECT_EQ(keys, 1);
  EXPECT_FALSE(tree->IsVertShown());
}
