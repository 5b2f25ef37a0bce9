// Tests of the control tree: painting order read back from pixels, clip
// and invalidation, enabled and visible state, font inheritance, the shared
// style blocks and their notifications, and the control's services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "myapplication.h"
#include "mycontrol.h"
#include "mydrawing.h"
#include "paintroot.h"

namespace {

// Four distinct solid colours, so that a pixel read back tells which control painted it last.
constexpr COLORREF kGrey = RGB(90, 90, 90);
constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);
constexpr COLORREF kBlue = RGB(0, 0, 230);

// Records the style notifications and invalidations a control receives.
class TRecorder : public TmyControl {
public:
  // A null log turns recording off, which lets a test build and style its controls unrecorded and
  // set log afterwards. Virtual calls made by the base constructor do not reach these overrides,
  // so Note cannot run before log and name are set.
  TRecorder(TmyControl* parent, std::vector<std::string>* log, const char* name)
      : TmyControl(parent, 0, 0, 10, 10), log(log), name(name) {}

  // Each override notes the call before passing it to the base. The log therefore lists an outer
  // call ahead of the calls it leads to: SetStyleValue first, then the SetFaceColor that follows
  // from it.
  void SetStyleValue(int index, int value) override { Note("SetStyleValue", index, value); TmyControl::SetStyleValue(index, value); }
  void SetFaceColor(int v) override { Note("SetFaceColor", v); TmyControl::SetFaceColor(v); }
  void SetBackColor(int v) override { Note("SetBackColor", v); TmyControl::SetBackColor(v); }
  void SetTextColor(int v) override { Note("SetTextColor", v); TmyControl::SetTextColor(v); }
  void SetDisabledTextColor(int v) override { Note("SetDisabledTextColor", v); TmyControl::SetDisabledTextColor(v); }
  void SetBorderSize(int v) override { Note("SetBorderSize", v); TmyControl::SetBorderSize(v); }
  void SetBorderStyle(int v) override { Note("SetBorderStyle", v); TmyControl::SetBorderStyle(v); }
  void SetShadow(int v) override { Note("SetShadow", v); TmyControl::SetShadow(v); }
  void Invalidate() override { Note("Invalidate"); TmyControl::Invalidate(); }

  // Not owned. The tests declare the vector before the root, so it outlives the recorders that the
  // root deletes.
  std::vector<std::string>* log;
  std::string name;

private:
  // -99999 stands for an argument that was not given, so 0 and -1 are still written out, as in
  // "a.SetStyleValue -1 0". A real value of -99999 would be left out of the line.
  void Note(const char* what, int a = -99999, int b = -99999) {
    if (!log) return;
    std::string line = name + "." + what;
    if (a != -99999) line += " " + std::to_string(a);
    if (b != -99999) line += " " + std::to_string(b);
    log->push_back(line);
  }
};

// A windowed control inside the tree: its own top-level window.
class TTopLevel : public TmyControl {
public:
  using TmyControl::TmyControl;
  // Naming itself as the top-level window is what makes the enabled state stop here instead of
  // passing to the children.
  TmyControl* GetTopLevelWindow() override { return this; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Painting

class PaintOrder : public ::testing::Test {
protected:
  // Members are built in this order, and each control needs its parent to exist already. The
  // children come from new and are never deleted here, because a control deletes its subtree and
  // the root goes with the fixture.
  TmyPaintRoot root{100, 100};
  TmyFillControl* panel = new TmyFillControl(&root, 0, 0, 100, 100, kGrey);
  // Covers 10 to 49 in both directions while second covers 30 to 69, so the two overlap from 30 to
  // 49. That overlap is where the order of painting shows.
  TmyFillControl* first = new TmyFillControl(panel, 10, 10, 40, 40, kRed);
  TmyFillControl* second = new TmyFillControl(panel, 30, 30, 40, 40, kGreen);
};

TEST_F(PaintOrder, FirstOpaqueChildCoversTheSecondAndTheParentNeverPaintsOverEither) {
  root.Paint();
  EXPECT_EQ(root.Pixel(35, 35), kRed) << "overlap: the first child is on top";
  EXPECT_EQ(root.Pixel(60, 60), kGreen);
  EXPECT_EQ(root.Pixel(15, 15), kRed) << "the parent paints after its children, around them";
  // Neither (5, 5) nor (90, 20) lies in a child, so only the panel can have coloured them.
  EXPECT_EQ(root.Pixel(5, 5), kGrey);
  EXPECT_EQ(root.Pixel(90, 20), kGrey);
}

TEST_F(PaintOrder, TransparentChildPaintsOverParentAndOpaqueSiblings) {
  // The strip covers x 20 to 89 and y 20 to 29, so it crosses both the first child and bare panel.
  // It is added last yet must end on top, whereas among opaque siblings the one added first wins.
  auto* glass = new TmyFillControl(panel, 20, 20, 70, 10, kBlue);
  glass->SetTransparent(true);
  root.Paint();
  EXPECT_EQ(root.Pixel(25, 25), kBlue) << "over the first opaque child";
  EXPECT_EQ(root.Pixel(85, 25), kBlue) << "over the parent";
  EXPECT_EQ(root.Pixel(25, 35), kRed) << "below the transparent strip";
}

TEST_F(PaintOrder, ChildrenDrawInTheirOwnCoordinates) {
  // Its origin is relative to first, which puts it at 10 + 5 = 15 in the window. With a width of 4
  // its last pixel is 18.
  auto* inner = new TmyFillControl(first, 5, 5, 4, 4, kBlue);
  root.Paint();
  EXPECT_EQ(root.Pixel(15, 15), kBlue);
  EXPECT_EQ(root.Pixel(18, 18), kBlue);
  EXPECT_EQ(root.Pixel(19, 19), kRed) << "the inner child ends at 10 + 5 + 4";
  EXPECT_EQ(inner->paints, 1);
}

TEST_F(PaintOrder, OnlyChildrenInsideTheRepaintAreaPaintAndNothingOutsideItChanges) {
  root.Paint();
  // The colours are changed without invalidating, so any child painted again would leave blue
  // pixels and a higher count.
  first->colour = kBlue;
  second->colour = kBlue;
  // The first child ends at 50 and the second at 70, both short of 75, while the panel reaches
  // into the area and gets its second paint.
  RECT area = {75, 75, 100, 100};
  root.Paint(&area);
  EXPECT_EQ(first->paints, 1) << "outside the area: not painted again";
  EXPECT_EQ(second->paints, 1) << "ends at 70: outside the area";
  EXPECT_EQ(root.Pixel(35, 35), kRed);
  EXPECT_EQ(panel->paints, 2);
}

TEST_F(PaintOrder, HiddenChildrenAreNotPainted) {
  // With the first child gone, the overlap shows the second child, and the part only the first one
  // covered shows the panel.
  first->SetVisible(false);
  root.Paint();
  EXPECT_EQ(first->paints, 0);
  EXPECT_EQ(root.Pixel(35, 35), kGreen);
  EXPECT_EQ(root.Pixel(15, 15), kGrey);
}

TEST_F(PaintOrder, PaintEventCarriesTheSenderAndTheDC) {
  struct Sink {
    TmyControl* sender = nullptr;
    HDC dc = nullptr;
    void Painted(TmyControl* s, HDC d) { sender = s, dc = d; }
  } sink;
  // The binding holds the address of sink, so sink has to live until Paint has returned.
  second->OnPaint.Bind(&Sink::Painted, &sink);
  root.Paint();
  EXPECT_EQ(sink.sender, second);
  // The handler gets the DC of the root's own surface, so what it draws there lands in the same
  // pixels the test reads.
  EXPECT_EQ(sink.dc, root.GetSurface()->GetDC());
}

// ---------------------------------------------------------------------------
// Invalidation

TEST_F(PaintOrder, InvalidateLeavesOutOpaqueChildrenButNotTransparentOrHiddenOnes) {
  auto* glass = new TmyFillControl(panel, 80, 80, 10, 10, kBlue);
  glass->SetTransparent(true);
  second->SetVisible(false);
  // Hiding a control invalidates its area, so the record is cleared here to leave only what the
  // panel's own call adds.
  root.ClearInvalid();
  panel->Invalidate();
  EXPECT_TRUE(root.IsInvalid(5, 5));
  EXPECT_FALSE(root.IsInvalid(15, 15)) << "inside the opaque first child";
  EXPECT_TRUE(root.IsInvalid(60, 60)) << "the hidden child takes no area";
  EXPECT_TRUE(root.IsInvalid(85, 85)) << "the transparent child shows the parent";
}

TEST_F(PaintOrder, InvalidationArrivesInWindowCoordinatesAndLeavesTheCallersRegionAlone) {
  auto* inner = new TmyFillControl(first, 5, 5, 4, 4, kBlue);
  root.ClearInvalid();
  // The inner control sits at (15, 15) in the window, so this region becomes 15 to 17 with the end
  // excluded: pixel 16 is invalid and pixel 17 is not.
  HRGN rgn = CreateRectRgn(0, 0, 2, 2);
  inner->InvalidateRgn(rgn);
  EXPECT_TRUE(root.IsInvalid(15, 15));
  EXPECT_TRUE(root.IsInvalid(16, 16));
  EXPECT_FALSE(root.IsInvalid(17, 17));
  RECT box;
  // If the shift to window coordinates were left in the caller's region, left would read 15 here
  // instead of 0. The caller also still owns the region and deletes it.
  GetRgnBox(rgn, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 2);
  DeleteObject(rgn);

  root.ClearInvalid();
  // The rectangle takes the same shift of 15, so it starts at 16 and leaves 15 untouched.
  RECT r = {1, 1, 3, 3};
  inner->InvalidateRect(&r);
  EXPECT_TRUE(root.IsInvalid(16, 16));
  EXPECT_FALSE(root.IsInvalid(15, 15));
}

TEST_F(PaintOrder, HidingInvalidatesTheAreaOnceAndAHiddenControlInvalidatesNothing) {
  root.ClearInvalid();
  second->SetVisible(false);
  EXPECT_TRUE(root.IsInvalid(65, 65));
  EXPECT_FALSE(second->IsVisible());
  // This has to reset the counter as well as the area, since the hiding above was already counted
  // and zero is expected below.
  root.ClearInvalid();
  second->Invalidate();
  // The control is hidden already, so a second request changes nothing and must not invalidate
  // again.
  second->SetVisible(false);
  EXPECT_EQ(root.GetInvalidations(), 0);
  second->SetVisible(true);
  EXPECT_TRUE(root.IsInvalid(65, 65));
  EXPECT_TRUE(second->IsVisible());
}

// ---------------------------------------------------------------------------
// Enabled state

TEST(ControlEnabled, ChildOfDisabledParentStartsDisabledAndEnablingClearsTheWholeSubtree) {
  TmyPaintRoot root(50, 50);
  auto* parent = new TmyControl(&root, 0, 0, 50, 50);
  // Disabled before any child exists, so the children can only learn of it while they are
  // constructed. The grandchild takes it through the child, which is itself disabled only by its
  // parent.
  parent->SetEnabled(false);
  auto* child = new TmyControl(parent, 0, 0, 20, 20);
  auto* grandchild = new TmyControl(child, 0, 0, 5, 5);
  EXPECT_TRUE(child->IsParentDisabled());
  EXPECT_FALSE(child->IsEnabled());
  EXPECT_FALSE(grandchild->IsEnabled());

  // One call on the parent must clear the inherited mark at both levels below it.
  parent->SetEnabled(true);
  EXPECT_TRUE(parent->IsEnabled());
  EXPECT_FALSE(child->IsParentDisabled());
  EXPECT_TRUE(grandchild->IsEnabled());

  parent->SetEnabled(false);
  EXPECT_TRUE(grandchild->IsParentDisabled()) << "disabling reaches every descendant";
  // The control's own disabled flag and the mark inherited from the parent are kept apart, and
  // IsEnabled needs both clear. Were they merged, enabling the parent would also enable a control
  // that had been disabled by itself.
  EXPECT_FALSE(grandchild->TestFlag(TmyControl::kFlagDisabled)) << "their own bit stays clear";
}

// The counterpart of the test above: the parent is disabled in the same way, but here it returns
// itself from GetTopLevelWindow.
TEST(ControlEnabled, PropagationStopsAtAControlThatIsItsOwnTopLevelWindow) {
  TmyPaintRoot root(50, 50);
  auto* window = new TTopLevel(&root, 0, 0, 50, 50);
  auto* child = new TmyControl(window, 0, 0, 10, 10);
  window->SetEnabled(false);
  EXPECT_FALSE(window->IsEnabled());
  EXPECT_TRUE(child->IsEnabled()) << "a window's children follow the window itself";
}

// A disabled window does not mark its children, so a child created meanwhile must not start marked
// either. Such a mark might never be cleared, as the window's state is not passed down to it.
TEST(ControlEnabled, AControlMadeWhileItsWindowIsDisabledIsEnabledWithIt) {
  TmyPaintRoot root(50, 50);
  auto* window = new TTopLevel(&root, 0, 0, 50, 50);
  window->SetEnabled(false);
  auto* child = new TmyControl(window, 0, 0, 10, 10);
  auto* grandchild = new TmyControl(child, 0, 0, 5, 5);
  EXPECT_TRUE(child->IsEnabled()) << "as the children made before it";
  window->SetEnabled(true);
  EXPECT_TRUE(child->IsEnabled());
  EXPECT_TRUE(grandchild->IsEnabled());
  // Inside the window a disabled control's new child still starts disabled.
  child->SetEnabled(false);
  auto* inner = new TmyControl(child, 0, 0, 5, 5);
  EXPECT_FALSE(inner->IsEnabled());
  child->SetEnabled(true);
  EXPECT_TRUE(inner->IsEnabled());
}

TEST(ControlEnabled, SettingTheCurrentStateInvalidatesNothing) {
  TmyPaintRoot root(50, 50);
  auto* c = new TmyControl(&root, 0, 0, 10, 10);
  root.ClearInvalid();
  // A new control is enabled already, so this call is no change. The second call is one, which
  // shows that the counter does react.
  c->SetEnabled(true);
  EXPECT_EQ(root.GetInvalidations(), 0);
  c->SetEnabled(false);
  EXPECT_GT(root.GetInvalidations(), 0);
}

TEST(ControlEnabled, SkinnedLookIsInheritedAndPushedDown) {
  TmyPaintRoot root(50, 50);
  auto* parent = new TmyControl(&root, 0, 0, 50, 50);
  auto* child = new TmyControl(parent, 0, 0, 10, 10);
  parent->SetSkinned(true);
  EXPECT_TRUE(child->IsSkinned());
  // The existing child got the setting by being told, this one by reading its parent at
  // construction. Switching it off must reach both kinds.
  auto* late = new TmyControl(parent, 0, 0, 10, 10);
  EXPECT_TRUE(late->IsSkinned());
  parent->SetSkinned(false);
  EXPECT_FALSE(late->IsSkinned());
}

// ---------------------------------------------------------------------------
// Fonts

TEST(ControlFont, AFontChangeReachesEveryInheritingDescendantAndStopsAtAnOwnFont) {
  TmyPaintRoot root(50, 50);
  // Here a, b and c all inherit from the root, while own breaks the chain for itself and for
  // ownChild below it.
  auto* a = new TmyControl(&root, 0, 0, 50, 50);
  auto* b = new TmyControl(a, 0, 0, 20, 20);
  auto* c = new TmyControl(b, 0, 0, 5, 5);
  auto* own = new TmyControl(a, 0, 0, 20, 20);
  auto* ownChild = new TmyControl(own, 0, 0, 5, 5);
  // GDI takes a negative height as the character height, to which internal leading is added. The
  // line height is therefore checked as at least 40, not exactly 40.
  HFONT big = MakeFont(-40, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY);
  HFONT small = MakeFont(-10, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, DEFAULT_QUALITY);
  own->SetFont(small);
  // Measured before the root's font changes, so that the later comparison shows this branch was
  // not measured again with the big font.
  const int smallHeight = ownChild->GetTextHeight();

  root.SetFont(big);
  EXPECT_EQ(c->GetFont(), big);
  EXPECT_GE(c->GetTextHeight(), 40);
  EXPECT_EQ(b->GetTextHeight(), c->GetTextHeight());
  EXPECT_EQ(ownChild->GetFont(), small);
  EXPECT_EQ(ownChild->GetTextHeight(), smallHeight);
  EXPECT_LT(smallHeight, 20);
  EXPECT_EQ(root.GetTextHeight(), c->GetTextHeight());
  // The root goes back to a stock font before big is deleted, so it does not keep a dead handle. A
  // stock object needs no deletion.
  root.SetFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  DeleteObject(big);
  DeleteObject(small);
}

TEST(ControlFont, AFailedMeasureGivesAnEmptySize) {
  TmyPaintRoot root(50, 50);
  auto* c = new TmyControl(&root, 0, 0, 50, 50);
  // What a caller's memory held before (here the bits of a float) must not
  // come back as a width.
  SIZE size = {0x3DA4B541, 0x3DA4B541};
  // A memory DC that is deleted at once leaves a handle GDI refuses, which forces the measurement
  // to fail while the text and the font remain valid.
  HDC gone = CreateCompatibleDC(nullptr);
  DeleteDC(gone);
  EXPECT_FALSE(c->GetTextExtent("label", &size, nullptr, gone));
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 0);
}

TEST(ControlFont, EmptyTextMeasuresWidthZeroAndTheLineHeight) {
  TmyPaintRoot root(50, 50);
  auto* c = new TmyControl(&root, 0, 0, 50, 50);
  SIZE empty, x, longer;
  // The sizes start uninitialised, so each measurement is asserted before its result is read.
  ASSERT_TRUE(c->GetTextExtent("", &empty));
  ASSERT_TRUE(c->GetTextExtent("X", &x));
  ASSERT_TRUE(c->GetTextExtent("XXXX", &longer));
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, x.cy);
  EXPECT_GT(x.cy, 0);
  EXPECT_GT(longer.cx, x.cx);
  // The cached or computed line height must agree with the height measured from real text.
  EXPECT_EQ(x.cy, c->GetTextHeight());
}

// ---------------------------------------------------------------------------
// Tree

TEST(ControlTree, ChildListKeepsInsertionOrderAndRefusesDuplicates) {
  TmyPaintRoot root(50, 50);
  auto* a = new TmyControl(&root, 0, 0, 5, 5);
  auto* b = new TmyControl(&root, 0, 0, 5, 5);
  auto* c = new TmyControl(&root, 0, 0, 5, 5);
  // Both were linked by their constructors. Adding them again must neither duplicate nor move
  // them; if a moved to the end, b would be first.
  root.AddChild(a);
  root.AddChild(b);
  EXPECT_EQ(root.GetFirstChild(), a);
  EXPECT_EQ(a->GetNextSibling(), b);
  EXPECT_EQ(b->GetNextSibling(), c);
  EXPECT_EQ(c->GetNextSibling(), nullptr);
  EXPECT_EQ(root.GetLastChild(), c);
  EXPECT_EQ(b->GetPrevSibling(), a);
  EXPECT_EQ(a->GetPrevSibling(), nullptr);

  // A control without a parent is in nobody's child list. Removing it, or null, leaves the list
  // alone, and SwapOrder returns false when one of the two is not a child.
  TmyControl stranger(nullptr, 0, 0, 1, 1);
  root.RemoveChild(&stranger);
  root.RemoveChild(nullptr);
  EXPECT_EQ(root.GetLastChild(), c);
  EXPECT_FALSE(root.SwapOrder(a, &stranger));

  // Swaps the two ends, turning a, b, c into c, b, a, so both the first and the last child change.
  EXPECT_TRUE(root.SwapOrder(a, c));
  EXPECT_EQ(root.GetFirstChild(), c);
  EXPECT_EQ(c->GetNextSibling(), b);
  EXPECT_EQ(b->GetNextSibling(), a);
  EXPECT_EQ(a->GetNextSibling(), nullptr);
  // Swaps two neighbours, c, b, a into b, c, a. In this case each of the two is the other's
  // sibling.
  EXPECT_TRUE(root.SwapOrder(c, b));
  EXPECT_EQ(root.GetFirstChild(), b);
  EXPECT_EQ(b->GetNextSibling(), c);
  EXPECT_TRUE(root.IsAncestorOf(c));
  EXPECT_FALSE(c->IsAncestorOf(&root));
}

TEST(ControlTree, DeletingAControlDeletesItsSubtreeAndUnlinksIt) {
  struct Sink {
    std::vector<TmyControl*> destroyed;
    // Stores the pointer only. The tests compare these addresses later and never read through
    // them, since the controls are gone by then.
    void Gone(TmyControl* c) { destroyed.push_back(c); }
  } sink;
  TmyPaintRoot root(50, 50);
  auto* keep = new TmyControl(&root, 0, 0, 5, 5);
  auto* doomed = new TmyControl(&root, 10, 10, 20, 20);
  auto* child = new TmyControl(doomed, 0, 0, 5, 5);
  auto* grandchild = new TmyControl(child, 0, 0, 2, 2);
  doomed->OnDestroy.Bind(&Sink::Gone, &sink);
  child->OnDestroy.Bind(&Sink::Gone, &sink);
  grandchild->OnDestroy.Bind(&Sink::Gone, &sink);
  root.ClearInvalid();
  delete doomed;
  // The deepest control reports first and the deleted one last, so a parent's OnDestroy comes
  // after those of its descendants. The size is asserted because the lines below index the vector.
  ASSERT_EQ(sink.destroyed.size(), 3u);
  EXPECT_EQ(sink.destroyed[0], grandchild);
  EXPECT_EQ(sink.destroyed[1], child);
  EXPECT_EQ(sink.destroyed[2], doomed);
  EXPECT_EQ(root.GetFirstChild(), keep);
  // The remaining control is now the last one and must not still point to the deleted sibling.
  EXPECT_EQ(keep->GetNextSibling(), nullptr);
  EXPECT_TRUE(root.IsInvalid(15, 15)) << "its area is repainted";
}

TEST(ControlTree, ConstructionTakesDefaultsAndTheParentsSettings) {
  TmyPaintRoot root(50, 50);
  auto* c = new TmyControl(&root, 3, 4, 10, 20);
  EXPECT_EQ(root.GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  EXPECT_EQ(root.GetFont(), GetStockObject(DEFAULT_GUI_FONT));
  // The control stores a marker meaning "inherit" rather than a font, and GetFont resolves it
  // through the parent.
  EXPECT_EQ(c->GetOwnFont(), TmyControl::InheritFont());
  EXPECT_EQ(c->GetFont(), root.GetFont());
  EXPECT_TRUE(c->TestFlag(TmyControl::kFlagForwardKeys));
  // Right and bottom are position plus size, 3 + 10 and 4 + 20, hence one past the last pixel.
  EXPECT_EQ(c->GetRight(), 13);
  EXPECT_EQ(c->GetBottom(), 24);
  EXPECT_EQ(c->GetHandle(), nullptr);
  EXPECT_EQ(c->GetTypeId(), 1);
  POINT offset;
  auto* inner = new TmyControl(c, 2, 2, 1, 1);
  // Adds up the positions along the parent chain: 3 + 2 across and 4 + 2 down.
  inner->GetWindowOffset(&offset);
  EXPECT_EQ(offset.x, 5);
  EXPECT_EQ(offset.y, 6);
}

// ---------------------------------------------------------------------------
// Style blocks

TEST(StyleBlock, ConstructorsFillDefaultsAndRaiseTheCountToNine) {
  // Three values are given, so 0 to 2 come from the array and the rest of the nine keep their
  // defaults, which are zero except at index 8.
  const int three[3] = {1, 2, 3};
  TmyStyle shortBlock(3, three);
  EXPECT_EQ(shortBlock.GetCount(), 9);
  EXPECT_EQ(shortBlock.GetValue(2), 3);
  EXPECT_EQ(shortBlock.GetValue(5), 0);
  // The value has its top bit set and is negative as an int, so it is compared as unsigned.
  EXPECT_EQ(static_cast<unsigned>(shortBlock.GetValue(8)), 0xFF000000u);
  EXPECT_EQ(shortBlock.GetValue(9), 0) << "outside the block";
  // A null array is allowed and gives defaults throughout. A count above nine is kept as asked.
  TmyStyle empty(12, nullptr);
  EXPECT_EQ(empty.GetCount(), 12);
  EXPECT_EQ(static_cast<unsigned>(empty.GetValue(8)), 0xFF000000u);

  TmyPaintRoot root(10, 10);
  const int expected[9] = {0x636363, 0, 0xFFFFFF, 0x888888, 3, 0, 100, 0, static_cast<int>(0xFF000000u)};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(root.GetStyleValue(i), expected[i]) << "index " << i;
  // The name stands between the seventh and eighth value, so 8 and 9 land at indexes 7 and 8.
  TmyStyleRef entry(1, 2, 3, 4, 5, 6, 7, "Panel", 8, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(entry.GetValue(i), i + 1);
  EXPECT_TRUE(entry.GetName() == "Panel");
  EXPECT_EQ(entry.GetUser(0), nullptr) << "an ownerless entry is a null user";
}

TEST(StyleBlock, AControlsOwnSetterMakesItsBlockPrivate) {
  TmyPaintRoot root(50, 50);
  TmyStyleRef entry(0x112233, 0, 0xFFFFFF, 0x888888, 2, 3, 100, "Buttons", 0, -1);
  auto* a = new TmyControl(&root, 0, 0, 5, 5);
  auto* b = new TmyControl(&root, 0, 0, 5, 5);
  auto* c = new TmyControl(&root, 0, 0, 5, 5);
  a->SetStyle(&entry);
  b->SetStyle(&entry);
  c->SetStyle(&entry);
  // The entry counts as a user of its own block, so three controls make four.
  EXPECT_EQ(entry.GetBlock()->GetUserCount(), 4);

  // The control leaves the shared block for a private copy before the write takes effect there, so
  // a and c keep the old colour and the count falls from 4 to 3.
  b->SetFaceColor(0x445566);
  EXPECT_EQ(b->GetFaceColor(), 0x445566);
  EXPECT_NE(b->GetStyle()->GetBlock(), entry.GetBlock());
  EXPECT_TRUE(b->GetStyle()->GetName() == "Buttons") << "the copy keeps the name";
  EXPECT_EQ(a->GetFaceColor(), 0x112233);
  EXPECT_EQ(c->GetFaceColor(), 0x112233);
  EXPECT_EQ(entry.GetBlock()->GetUserCount(), 3);
  delete c;
  EXPECT_EQ(entry.GetBlock()->GetUserCount(), 2) << "a destroyed control leaves the block";
}

TEST(StyleBlock, AnEntrysChangeReachesEverySharerThroughItsSetters) {
  std::vector<std::string> log;
  TmyPaintRoot root(50, 50);
  TmyStyleRef entry(0x112233, 0, 0xFFFFFF, 0x888888, 2, 3, 100, "Panel", 0, -1);
  TRecorder* users[3];
  const char* names[3] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    // Built and styled with no log, so that only the calls made after this loop are recorded.
    users[i] = new TRecorder(&root, nullptr, names[i]);
    users[i]->SetStyle(&entry);
    users[i]->log = &log;
  }
  log.clear();
  entry.SetValue(kStyleFace, 0x0000FF, true);
  // The users are told one after another in the order they joined, and each finishes its whole
  // chain, ending in Invalidate, before the next one starts.
  const std::vector<std::string> expected = {
      "a.SetStyleValue 0 255", "a.SetFaceColor 255", "a.Invalidate",
      "b.SetStyleValue 0 255", "b.SetFaceColor 255", "b.Invalidate",
      "c.SetStyleValue 0 255", "c.SetFaceColor 255", "c.Invalidate",
  };
  EXPECT_EQ(log, expected);
  for (TRecorder* u : users) {
    EXPECT_EQ(u->GetFaceColor(), 0x0000FF);
    // A setter called on one control splits it off the block, but the same setters reached through
    // the entry must not.
    EXPECT_EQ(u->GetStyle()->GetBlock(), entry.GetBlock()) << "the entry's users stay shared";
  }

  log.clear();
  entry.SetValue(kStyleShadow, 0x1C, false);
  // The log holds decimal numbers, so 0x1C appears as 28. Position 1 follows the SetStyleValue
  // line of the same control.
  EXPECT_EQ(log[1], "a.SetShadow 28");
  log.clear();
  // None of these changes anything: the face colour is already set, the text shadow was 0 from the
  // start and index 42 lies outside the block. The direct setter is logged by its own override,
  // but no Invalidate follows.
  entry.SetValue(kStyleFace, 0x0000FF, true);
  entry.SetValue(kStyleTextShadow, 0, true);
  entry.SetValue(42, 7, true);
  users[0]->SetFaceColor(0x0000FF);
  EXPECT_EQ(log, std::vector<std::string>{"a.SetFaceColor 255"}) << "unchanged values call nothing further";
}

TEST(StyleBlock, AssignWithoutSharingCopiesIntoTheSharedBlockSilently) {
  std::vector<std::string> log;
  TmyPaintRoot root(50, 50);
  auto* parent = new TRecorder(&root, nullptr, "p");
  auto* a = new TRecorder(parent, nullptr, "a");
  auto* b = new TRecorder(parent, nullptr, "b");
  ASSERT_EQ(a->GetStyle()->GetBlock(), b->GetStyle()->GetBlock()) << "children share their parent's block";
  parent->log = a->log = b->log = &log;
  TmyStyleRef entry(0x010203, 0x040506, 0x070809, 0x0A0B0C, 5, 6, 77, "Scope", 0, -1);

  // With false the values are copied into the block a already uses, instead of a moving to the
  // entry's block. Parent and siblings on that block see the new values but get no call.
  a->GetStyle()->Assign(&entry, false);
  EXPECT_EQ(b->GetFaceColor(), 0x010203) << "the values landed in the shared block";
  EXPECT_EQ(a->GetStyle()->GetBlock(), b->GetStyle()->GetBlock());
  EXPECT_NE(a->GetStyle()->GetBlock(), entry.GetBlock());
  // The numbers are the entry's colours in decimal, for example 0x010203 as 66051. The values are
  // in the block before the setters run, so these find nothing to change, do not split the block
  // and add no Invalidate of their own. A single one closes the sequence.
  const std::vector<std::string> expected = {
      "a.SetBorderSize 5",          "a.SetBorderStyle 6", "a.SetBackColor 263430",
      "a.SetFaceColor 66051",       "a.SetDisabledTextColor 658188", "a.SetTextColor 460809",
      "a.SetShadow 77",             "a.SetStyleValue -1 0",          "a.Invalidate",
  };
  EXPECT_EQ(log, expected) << "only the assigned control hears of it";
}

TEST(StyleBlock, AssignGroupMovesEveryUserOfTheBlock) {
  TmyPaintRoot root(50, 50);
  auto* parent = new TmyControl(&root, 0, 0, 50, 50);
  auto* a = new TmyControl(parent, 0, 0, 5, 5);
  auto* b = new TmyControl(parent, 0, 0, 5, 5);
  TmyStyleRef entry(0x0F0F0F, 0, 0, 0, 1, 1, 0, "Group", 0, -1);
  TmyStyle* old = a->GetStyle()->GetBlock();
  // Read before the move, because the block is counted and may go with its last user. The old
  // pointer is not used after AssignGroup.
  const int oldUsers = old->GetUserCount();
  ASSERT_GE(oldUsers, 4) << "root, parent and both children";
  a->GetStyle()->AssignGroup(&entry, true);
  // The cast gives the braced list one element type; without it the root's pointer type would
  // differ from the others.
  for (TmyControl* c : {static_cast<TmyControl*>(&root), parent, a, b}) {
    EXPECT_EQ(c->GetStyle()->GetBlock(), entry.GetBlock());
    EXPECT_EQ(c->GetFaceColor(), 0x0F0F0F);
  }
  // All former users have come over, and the entry itself is the one more.
  EXPECT_EQ(entry.GetBlock()->GetUserCount(), 1 + oldUsers);
  // A new child takes the block its parent uses now, not the one from before the move.
  auto* late = new TmyControl(parent, 0, 0, 1, 1);
  EXPECT_EQ(late->GetStyle()->GetBlock(), entry.GetBlock());
}

TEST(StyleBlock, PrivateCopyReferenceAndCountedBlockLifetime) {
  // Allocated with new so that it can be deleted in mid-test, while the copy is still in use.
  TmyStyleRef* source = new TmyStyleRef(0x10, 0x20, 0x30, 0x40, 1, 2, 3, "Src", 4, 5);
  TmyStyleRef copy(source);
  EXPECT_NE(copy.GetBlock(), source->GetBlock());
  EXPECT_EQ(copy.GetValue(kStyleBack), 0x20);
  {
    // Sharing raises the count for the life of this object only. Leaving the scope brings it from
    // 2 back to 1.
    TmyStyleRef sharer(nullptr, source, true);
    EXPECT_EQ(source->GetBlock()->GetUserCount(), 2);
  }
  EXPECT_EQ(source->GetBlock()->GetUserCount(), 1);
  delete source;
  EXPECT_EQ(copy.GetValue(kStyleTextShadow), 4) << "the copy outlives its source";
}

TEST(StyleBlock, AGrownBlockKeepsItsValuesAndTakesTheNewOnesThroughTheSetter) {
  TmyControl owner(nullptr, 0, 0, 10, 10);
  owner.SetFaceColor(0x123456);
  // Declared after its parent, so it is destroyed first and unlinks itself. The other way round,
  // the parent would try to delete an object on the stack.
  TmyControl sharer(&owner, 0, 0, 5, 5);
  owner.GetStyle()->SetValueCount(12);
  EXPECT_EQ(sharer.GetStyle()->GetValueCount(), 12) << "the shared block grew";
  EXPECT_EQ(sharer.GetFaceColor(), 0x123456);
  // Index 9 exists only because the block grew. The write gives sharer a private copy, which must
  // have 12 values too or the new one would have no place.
  sharer.SetStyleValue(9, 0xABCDEF);
  EXPECT_EQ(sharer.GetStyleValue(9), 0xABCDEF);
  EXPECT_EQ(sharer.GetStyle()->GetValueCount(), 12) << "its private copy keeps the count";
  owner.GetStyle()->SetValueCount(3);
  EXPECT_EQ(owner.GetStyle()->GetValueCount(), 9) << "never below nine";
  EXPECT_EQ(owner.GetFaceColor(), 0x123456);
}

// ---------------------------------------------------------------------------
// Services

namespace {
std::string gBoxCaption, gBoxText;
// Starts as a non-null dummy, so finding null later proves that the hook was called and wrote it.
HWND gBoxOwner = reinterpret_cast<HWND>(1);
// Answers in place of a real box, so the test runs without waiting for anyone.
int AnswerBox(HWND owner, const char* text, const char* caption, UINT) {
  gBoxOwner = owner;
  gBoxText = text;
  gBoxCaption = caption;
  return IDYES;
}

std::vector<std::string> gTraceLines;
// Builds the string from the given length and so does not depend on a terminating zero.
void CaptureTrace(void*, const char* text, unsigned length) { gTraceLines.emplace_back(text, length); }
}  // namespace

TEST(ControlServices, MessageBoxDefaultsToTheProgramNameCutBeforeItsFirstDot) {
  TmyPaintRoot root(10, 10);
  SetMessageBoxHook(&AnswerBox);
  EXPECT_EQ(root.MessageBox("Really?", MB_YESNO), IDYES);
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = path;
  // Without a backslash find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole
  // string. A name such as "tests.unit.exe" is then cut to "tests" below.
  name = name.substr(name.find_last_of('\\') + 1);
  EXPECT_EQ(gBoxCaption, name.substr(0, name.find('.')));
  EXPECT_EQ(gBoxText, "Really?");
  EXPECT_EQ(gBoxOwner, nullptr) << "the stand-in root has no window";
  root.MessageBox("x", MB_OK, "Given");
  EXPECT_EQ(gBoxCaption, "Given");
  // The hook is not tied to this root, so it is removed before other tests run.
  SetMessageBoxHook(nullptr);
}

TEST(ControlServices, DumpRegionListsTheRectanglesAndReadsLargeRegionsWhole) {
  TmyPaintRoot root(10, 10);
  root.traceFlags = 1;
  SetDebugOutputSink(&CaptureTrace, nullptr);
  HRGN none = CreateRectRgn(0, 0, 0, 0);
  HRGN two = CreateRectRgn(0, 0, 10, 10);
  HRGN other = CreateRectRgn(20, 0, 30, 5);
  CombineRgn(two, two, other, RGN_OR);
  // 300 separate squares: 4,800 bytes of rectangles.
  HRGN many = CreateRectRgn(0, 0, 0, 0);
  for (int i = 0; i < 300; ++i) {
    // The squares are 2 wide and start 4 apart, so the gaps keep GDI from merging them. The last
    // one ends at 299 * 4 + 2 = 1198, the right edge expected below.
    SetRectRgn(other, i * 4, 0, i * 4 + 2, 2);
    CombineRgn(many, many, other, RGN_OR);
  }
  gTraceLines.clear();
  root.DumpRegion("empty", none);
  root.DumpRegion("two", two);
  root.DumpRegion("many", many);
  // Removed before the assertion, which leaves the test on failure and would otherwise leave the
  // sink installed.
  SetDebugOutputSink(nullptr, nullptr);
  ASSERT_EQ(gTraceLines.size(), 3u);
  EXPECT_NE(gTraceLines[0].find("Region empty= no region"), std::string::npos) << gTraceLines[0];
  // GDI stores a region as horizontal bands from top to bottom. The second rectangle ends at y =
  // 5, so the 10 by 10 square is split there and two rectangles come back as three.
  EXPECT_NE(gTraceLines[1].find("Region two {0,0,30,10} = [0,0,10,5] [20,0,30,5] [0,5,10,10] "), std::string::npos)
      << gTraceLines[1];
  // The trace cuts its lines at 1024 characters; the dump itself read the
  // region whole into a buffer of the size the region reported.
  EXPECT_NE(gTraceLines[2].find("Region many {0,0,1198,2} = [0,0,2,2] [4,0,6,2] "), std::string::npos)
      << gTraceLines[2];
  for (HRGN r : {none, two, other, many}) DeleteObject(r);
}
