// Tests of the layout: align modes in their passes, hidden strips, anchors
// in parents with and without a border, the strips a bounds change
// repaints, automatic size and the lining-up helpers.
#include <gtest/gtest.h>

#include "mycontrol.h"
#include "mylayout.h"
#include "paintroot.h"

namespace {

// The constructor, Resize and SetBounds take left, top, width and height, while these four values
// are edges: a strip 20 high at the top of a 200 wide panel is 0, 0, 200, 20. EXPECT rather than
// ASSERT lets one failure report all four edges.
void ExpectBounds(const TmyControl* c, LONG l, LONG t, LONG r, LONG b, const char* what) {
  EXPECT_EQ(c->GetLeft(), l) << what;
  EXPECT_EQ(c->GetTop(), t) << what;
  EXPECT_EQ(c->GetRight(), r) << what;
  EXPECT_EQ(c->GetBottom(), b) << what;
}

// Counts the bounds notifications a control receives.
class TCounting : public TmyControl {
public:
  using TmyControl::TmyControl;
  void DoOnMove() override { ++moves; }
  // Counts first and then calls the base handler, so the control still does its own resize work
  // while it is counted.
  void DoOnResize() override {
    ++resizes;
    TmyControl::DoOnResize();
  }
  int moves = 0, resizes = 0;
};

class Layout : public ::testing::Test {
protected:
  TmyPaintRoot root{400, 300};
  // Must stay declared below root: members initialize in declaration order, and MakePanel hands
  // the address of root to the new control.
  TmyControl* panel = MakePanel(0);

  // Border style and size are set together: a size of 0 goes with style 0, any other size with
  // style 3. The panel always measures 200 by 100 at the origin, which the expected edges in the
  // tests build on.
  TmyControl* MakePanel(int border) {
    auto* p = new TmyControl(&root, 0, 0, 200, 100);
    p->SetBorderStyle(border ? 3 : 0);
    p->SetBorderSize(border);
    return p;
  }
};

}  // namespace

// Mode 1 keeps a child's height and replaces the rest of its bounds, so the starting 5, 5 and
// width 10 vanish. The heights 20 and 30 stack to 0..20 and 20..50, and mode 7 gets what is left,
// 50..100. No AlignChildren call appears because SetAlign lays the parent out itself.
TEST_F(Layout, TopStripsStackAndAFillTakesTheRest) {
  auto* a = new TmyControl(panel, 5, 5, 10, 20);
  auto* b = new TmyControl(panel, 5, 5, 10, 30);
  auto* fill = new TmyControl(panel, 0, 0, 1, 1);
  a->SetAlign(1);
  b->SetAlign(1);
  fill->SetAlign(7);
  ExpectBounds(a, 0, 0, 200, 20, "A");
  ExpectBounds(b, 0, 20, 200, 50, "B");
  ExpectBounds(fill, 0, 50, 200, 100, "fill");
}

// The mode decides the pass, not the order of creation: bottom is made last yet still spans the
// full 200 pixels, and left ends at 90 because bottom has already taken 90..100. Mode 5 comes
// after the side strips and gets only the width between them.
TEST_F(Layout, LeftStripsComeBeforeLateTopStripsButAfterEarlyOnes) {
  auto* left = new TmyControl(panel, 0, 0, 40, 10);
  auto* late = new TmyControl(panel, 0, 0, 10, 20);
  auto* bottom = new TmyControl(panel, 0, 0, 10, 10);
  left->SetAlign(3);
  late->SetAlign(5);
  bottom->SetAlign(2);
  ExpectBounds(bottom, 0, 90, 200, 100, "mode 2 spans the whole width");
  ExpectBounds(left, 0, 0, 40, 90, "mode 3 between the first-pass strips");
  ExpectBounds(late, 40, 0, 200, 20, "mode 5 starts right of the left strip");
  // Adding a right strip 30 wide must also move a sibling: its left edge is 200 - 30 = 170, and
  // the mode 5 strip shrinks from 40..200 to 40..170.
  auto* right = new TmyControl(panel, 0, 0, 30, 10);
  right->SetAlign(4);
  ExpectBounds(right, 170, 0, 200, 90, "mode 4");
  ExpectBounds(late, 40, 0, 170, 20, "mode 5 between both side strips");
}

TEST_F(Layout, HiddenAlignedChildIsPlacedButTakesNoSpaceAndShowingRealigns) {
  auto* a = new TmyControl(panel, 0, 0, 10, 20);
  auto* b = new TmyControl(panel, 0, 0, 10, 30);
  a->SetAlign(1);
  b->SetAlign(1);
  a->SetVisible(false);
  ExpectBounds(b, 0, 0, 200, 30, "B takes the top");
  // A and B overlap here on purpose. The hidden A gets the bounds it would have at the top, but
  // its 20 pixels are not taken from the free area, so B starts at 0 too.
  ExpectBounds(a, 0, 0, 200, 20, "A is still placed");
  a->SetVisible(true);
  ExpectBounds(b, 0, 20, 200, 50, "showing A realigns");
}

TEST_F(Layout, StripsLieInsideTheBorder) {
  TmyControl* framed = MakePanel(3);
  auto* a = new TmyControl(framed, 0, 0, 10, 20);
  a->SetAlign(1);
  // The free area starts as the panel less 3 pixels on each side, so 200 becomes 3..197, and the
  // height of 20 gives 3..23.
  ExpectBounds(a, 3, 3, 197, 23, "inside the 3-pixel border");
}

TEST_F(Layout, AnchorsFollowTheParentsEdgesWithAndWithoutBorder) {
  // Both borders must give the same numbers, since the distance from a child to the parent's edge
  // does not change when the border is the same before and after.
  for (int border : {0, 3}) {
    TmyControl* parent = MakePanel(border);
    auto* right = new TmyControl(parent, 120, 10, 50, 20);
    auto* stretch = new TmyControl(parent, 20, 40, 150, 20);
    auto* both = new TmyControl(parent, 20, 70, 60, 10);
    right->SetAnchors(0x02);
    stretch->SetAnchors(0x03);
    both->SetAnchors(0x33);
    // Lays out with the size unchanged. If the margins were recorded against one rectangle and
    // applied against another, the run with a border would show a 3-pixel shift here.
    parent->AlignChildren();
    ExpectBounds(right, 120, 10, 170, 30, "a layout without a size change moves nothing");
    ExpectBounds(stretch, 20, 40, 170, 60, "nor does it stretch");
    ExpectBounds(both, 20, 70, 80, 80, "in either direction");
    // The parent grows by 50 and 20. A right anchor alone shifts both side edges, 120..170 to
    // 170..220; with the left anchor too, only the right edge goes, 170 to 220. For 0x33 the
    // bottom also goes from 80 to 100.
    parent->Resize(250, 120);
    ExpectBounds(right, 170, 10, 220, 30, "0x02 moves with the right edge");
    ExpectBounds(stretch, 20, 40, 220, 60, "0x03 stretches");
    ExpectBounds(both, 20, 70, 130, 100, "0x33 stretches both ways");
  }
}

TEST_F(Layout, CentredAnchorAndRemovingAnchors) {
  panel->Resize(100, 80);
  auto* c = new TmyControl(panel, 10, 0, 20, 20);
  // 0x40 centres vertically only: (80 - 20) / 2 = 30, while the left edge stays at 10.
  c->SetAnchors(0x40);
  panel->AlignChildren();
  EXPECT_EQ(c->GetTop(), 30);
  EXPECT_EQ(c->GetLeft(), 10);
  c->SetAnchors(0x44);
  EXPECT_EQ(c->GetAnchors(), nullptr);
  c->SetAnchors(0x44);  // nothing to remove
  EXPECT_EQ(c->GetAnchors(), nullptr);
  // With the anchor still in force the next layout would put the top back at 30; staying at 0
  // shows that it is really gone.
  c->Move(10, 0);
  panel->AlignChildren();
  EXPECT_EQ(c->GetTop(), 0);
}

TEST_F(Layout, BoundsChangesRepaintOnlyWhatChanges) {
  auto* c = new TCounting(&root, 10, 10, 50, 30);
  c->SetBorderStyle(3);
  c->SetBorderSize(3);
  // Drops whatever the border setters invalidated, so the checks below see only what SetBounds and
  // Resize cause.
  root.ClearInvalid();
  c->SetBounds(10, 10, 50, 30);
  EXPECT_EQ(root.GetInvalidations(), 0);
  EXPECT_EQ(c->moves + c->resizes, 0);

  // The control covers x 10..59, so its old right border is 57..59. Widening by 10 makes 60..69
  // new, and the repainted range is therefore 57..69: 56 and 70 are the first pixels outside it.
  c->Resize(60, 30);
  EXPECT_EQ(c->resizes, 1);
  EXPECT_EQ(c->moves, 0);
  EXPECT_FALSE(root.IsInvalid(56, 20)) << "inside the old border";
  EXPECT_TRUE(root.IsInvalid(57, 20)) << "the old 3-pixel border";
  EXPECT_TRUE(root.IsInvalid(69, 20)) << "the new strip";
  EXPECT_FALSE(root.IsInvalid(70, 20));

  root.ClearInvalid();
  // Shrinking touches the same 57..69 for other reasons: the border is drawn anew at 57..59, and
  // 60..69 now shows the parent.
  c->Resize(50, 30);
  EXPECT_TRUE(root.IsInvalid(57, 20)) << "the new border";
  EXPECT_TRUE(root.IsInvalid(69, 20)) << "the uncovered strip";
  EXPECT_FALSE(root.IsInvalid(56, 20));

  root.ClearInvalid();
  c->Move(100, 10);
  EXPECT_EQ(c->moves, 1);
  EXPECT_TRUE(root.IsInvalid(10, 10)) << "the old place";
  EXPECT_TRUE(root.IsInvalid(149, 39)) << "the new place";

  c->SetBounds(0, 0, -5, 10);
  EXPECT_EQ(c->GetBoundsWidth(), 0) << "a negative width is stored as 0";
}

TEST_F(Layout, AutoSizeReachesTheVisibleChildrenPlusMargins) {
  new TmyControl(panel, 10, 10, 90, 20);
  new TmyControl(panel, 0, 30, 20, 30);
  auto* hidden = new TmyControl(panel, 0, 0, 150, 150);
  hidden->SetVisible(false);
  // The right edge comes from the first child, 10 + 90 + 4 = 104, and the bottom from the second,
  // 30 + 30 + 4 = 64. Counting the hidden child would give 154 both ways.
  panel->AutoSize(4, 4);
  EXPECT_EQ(panel->GetBoundsWidth(), 104);
  EXPECT_EQ(panel->GetBoundsHeight(), 64);
}

TEST_F(Layout, ResizeRaisesOnResizeAndRealignsTheParentOfAnAlignedChild) {
  struct Sink {
    int calls = 0;
    void Resized(TmyControl*) { ++calls; }
  } sink;
  auto* a = new TmyControl(panel, 0, 0, 10, 20);
  auto* b = new TmyControl(panel, 0, 0, 10, 30);
  a->SetAlign(1);
  b->SetAlign(1);
  // Bound after the SetAlign calls, so the resizes those cause are not counted and the call seen
  // must stem from the Resize below.
  a->OnResize.Bind(&Sink::Resized, &sink);
  a->Resize(200, 40);
  EXPECT_GE(sink.calls, 1);
  ExpectBounds(b, 0, 40, 200, 70, "the parent realigned after A grew");
}

TEST_F(Layout, AlignControlsAndEqualizeSizes) {
  auto* ref = new TmyControl(panel, 50, 20, 100, 40);
  auto* a = new TmyControl(panel, 0, 0, 30, 10);
  auto* b = new TmyControl(panel, 5, 5, 20, 16);
  // The first control is the reference and does not move; the null pointer ends the list. Right
  // edges meet at 150, so A, 30 wide, starts at 120 and B, 20 wide, at 130.
  AlignControls(0x10 | 0x02, ref, a, b, static_cast<TmyControl*>(nullptr));
  ExpectBounds(a, 120, 20, 150, 30, "top and right");
  ExpectBounds(b, 130, 20, 150, 36, "top and right");
  // The reference spans 50..150 and 20..60, with its centre at 100, 40. A, 30 by 10, therefore
  // lands on 85..115 and 35..45.
  AlignControls(0x40 | 0x04, ref, a, static_cast<TmyControl*>(nullptr));
  ExpectBounds(a, 85, 35, 115, 45, "centred");
  AlignControls(0x33, ref, b, static_cast<TmyControl*>(nullptr));
  ExpectBounds(b, 50, 20, 150, 60, "both spans");
  // The two flags choose width and height separately: this call takes A from 30 to 100 wide and
  // leaves its height at 10, which the next call raises to 40.
  EqualizeSizes(true, false, a, ref, static_cast<TmyControl*>(nullptr));
  EXPECT_EQ(a->GetBoundsWidth(), 100);
  EXPECT_EQ(a->GetBoundsHeight(), 10);
  EqualizeSizes(false, true, a, ref, static_cast<TmyControl*>(nullptr));
  EXPECT_EQ(a->GetBoundsHeight(), 40);
}

TEST_F(Layout, ClientRectIsInsetByTheBorderWhenItFits) {
  RECT r;
  TmyControl* framed = MakePanel(3);
  framed->GetClientRect(&r);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.right, 197);
  // A width of 2 cannot hold two borders of 3, and insetting it would put left beyond right. Each
  // direction is judged by itself, so the top is still inset.
  framed->Resize(2, 100);
  framed->GetClientRect(&r);
  EXPECT_EQ(r.left, 0) << "narrower than the border: left and right stay";
  EXPECT_EQ(r.right, 2);
  EXPECT_EQ(r.top, 3);
}

TEST_F(Layout, AChildThatWillNotTakeItsSizeInAnAreaOfNoSizeIsLaidOutAFewTimesAndTheLayoutEnds) {
  // It grows back to its minimum in its own resize handling, which makes its
  // parent lay it out again to nothing: once nested, without end.
  struct TStubborn : TmyControl {
    using TmyControl::TmyControl;
    void DoOnResize() override {
      ++resizes;
      // Resizes before calling the base handler, so one squeeze to nothing counts two resizes: the
      // squeeze and the nested growth to 10. The nested call finds the height at 10 and does not
      // resize again.
      if (GetBoundsHeight() < 10) Resize(GetBoundsWidth(), 10);
      TmyControl::DoOnResize();
    }
    int resizes = 0;
  };
  TmyControl* empty = new TmyControl(&root, 0, 0, 0, 0);
  auto* child = new TStubborn(empty, 0, 0, 10, 10);
  auto* after = new TmyControl(empty, 0, 0, 5, 5);
  child->SetAlign(7);
  after->SetAlign(1);
  // Each SetAlign above causes one layout, hence 2 * 3 * 2 = 12. The bound is an upper limit, as a
  // layout may settle in fewer passes.
  EXPECT_LE(child->resizes, 12) << "two layouts of at most three passes, two resizes each";
  EXPECT_EQ(child->GetBoundsHeight(), 10) << "the child's own size stands";
  ExpectBounds(after, 0, 0, 0, 5, "a strip of no width");
  // Nothing is left half done: a parent with room lays it out at once.
  empty->Resize(100, 50);
  ExpectBounds(child, 0, 5, 100, 50, "child");
}
