// HALVEX_GUI_TEST: real windows on the shared desktop.
// Tab controls: pages and header buttons of the windowless control, its
// cross-fade step by step (timer ticks and the paint's own step) and the
// blended page area, header widths; the windowed control's pages from child
// windows, its open frame under the active header and the floating page of
// its fade; the windowed control with button headers.
#include <gtest/gtest.h>

#include "../../framework/tests/inputfixture.h"
#include "../../framework/tests/paintroot.h"
#include "mybutton.h"
#include "mydrawing.h"
#include "mytabcontrol.h"

namespace {

// Counts the OnChange calls of the control it is bound to. Both fixtures bind one in their
// constructors, so the call for the first page added is counted too.
struct Changes {
  int count = 0;
  void Changed(TmyControl*) { ++count; }
};

// The channels are compared one by one as ints, so a negative difference does not wrap. One
// channel beyond the tolerance is enough to fail.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return abs(GetRValue(a) - GetRValue(b)) <= tolerance && abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The per-channel result of blending src over dst at a constant alpha.
COLORREF Blend(COLORREF src, COLORREF dst, unsigned alpha) {
  // Integer division drops the fraction: 220 over 0 at alpha 239 gives 52580 / 255 = 206. The
  // blends drawn by the control may round otherwise, which is why they are compared through Near
  // with a tolerance of 2.
  auto mix = [alpha](int s, int d) { return (s * static_cast<int>(alpha) + d * (255 - static_cast<int>(alpha))) / 255; };
  return RGB(mix(GetRValue(src), GetRValue(dst)), mix(GetGValue(src), GetGValue(dst)), mix(GetBValue(src), GetBValue(dst)));
}

// Members are built in the order they are declared, so the input fixture exists before the root
// and its controls and is destroyed after the root.
class WindowlessTabs : public ::testing::Test {
protected:
  WindowlessTabs() {
    root.SetFaceColor(RGB(80, 80, 80));
    // Placed at (10, 10) in the root, so each test that routes a mouse event or reads a pixel adds
    // 10 to the control's own coordinates.
    tabs = new Tmy_TabControl(&root, 10, 10, 300, 200);
    tabs->SetBorderStyle(4);
    tabs->OnChange.Bind(&Changes::Changed, &changes);
  }
  // A header click as the mouse makes it, through the root's routing.
  void ClickHeader(int index) {
    Tmy_Btn2* button = tabs->GetTabButton(static_cast<unsigned>(index));
    // Three pixels in from the button's top left corner, to land inside the button rather than on
    // its edge.
    const int x = 10 + button->GetLeft() + 3, y = 10 + button->GetTop() + 3;
    root.RouteMouseEvent(1, MK_LBUTTON, x, y);
    root.RouteMouseEvent(0x8001, 0, x, y);
  }
  // Asks for the timer id again before each tick, because it becomes -1 when the fade ends. Pass
  // no more than the ticks still left in the fade.
  void TickFade(int n) {
    for (int i = 0; i < n; ++i) input.Tick(tabs->GetFadeTimer());
  }

  TInputFixture input;
  TmyPaintRoot root{340, 240};
  Tmy_TabControl* tabs;
  Changes changes;
};

}  // namespace

TEST_F(WindowlessTabs, TheFirstPageBecomesActiveWithOneChange) {
  EXPECT_EQ(tabs->GetTypeId(), 102);
  EXPECT_EQ(tabs->GetActiveTab(), -1);
  // Integer arithmetic, rounded down: a text height of 13 would give 39 / 2 = 19.
  EXPECT_EQ(tabs->GetHeaderHeight(), tabs->GetTextHeight() * 3 / 2);
  // An index of -1 turned unsigned is larger than the number of pages, and the page goes to the
  // end. With no page active before, the first one added is activated and fires OnChange.
  Tmy_Tab* first = tabs->AddTab("First", -1, static_cast<unsigned>(-1));
  EXPECT_EQ(first->GetTypeId(), 101);
  EXPECT_EQ(tabs->GetActiveTab(), 0);
  EXPECT_EQ(changes.count, 1);
  EXPECT_FALSE(first->IsHidden());
  ASSERT_NE(tabs->GetTabButton(0), nullptr);
  EXPECT_TRUE(tabs->GetTabButton(0)->IsDown());
  EXPECT_EQ(tabs->GetTabButton(0)->GetTypeId(), 39);

  Tmy_Tab* second = tabs->AddTab("Second", -1, static_cast<unsigned>(-1));
  EXPECT_EQ(changes.count, 1) << "later pages leave the active one";
  EXPECT_TRUE(second->IsHidden());
  EXPECT_FALSE(tabs->GetTabButton(1)->IsDown());
  // One past the end and the largest unsigned value both give null instead of a button.
  EXPECT_EQ(tabs->GetTabButton(2), nullptr);
  EXPECT_EQ(tabs->GetTabButton(static_cast<unsigned>(-1)), nullptr);

  const int bw = tabs->GetBorderWidth(), hh = tabs->GetHeaderHeight();
  // A page fills what is left inside the border below the header. With a border of 2 and a header
  // of 19 this would be {2, 21, 298, 198}.
  const RECT expected = {bw, bw + hh, 300 - bw, 200 - bw};
  EXPECT_TRUE(EqualRect(second->GetBoundsRect(), &expected));
  // The second page is hidden at this point, so this also proves that the layout reaches pages
  // that are not shown.
  tabs->Resize(200, 150);
  const RECT resized = {bw, bw + hh, 200 - bw, 150 - bw};
  EXPECT_TRUE(EqualRect(second->GetBoundsRect(), &resized)) << "pages follow the control's size";
}

TEST_F(WindowlessTabs, IndexesThatChangeNothingFireNothing) {
  tabs->AddTab("A", -1, static_cast<unsigned>(-1));
  tabs->AddTab("B", -1, static_cast<unsigned>(-1));
  // Adding the first page has already fired once, so the count starts afresh here.
  changes.count = 0;
  // With two pages, 0 is the page already active, 2 is just past the end, 7 is well past it and
  // the last is -1 turned unsigned. A fade is asked for each time, so a timer id of -1 proves that
  // none was started.
  const unsigned cases[] = {0, 2, 7, static_cast<unsigned>(-1)};
  for (unsigned index : cases) {
    tabs->SetActiveTab(index, 1);
    EXPECT_EQ(tabs->GetActiveTab(), 0) << index;
    EXPECT_EQ(tabs->GetFadeTimer(), -1) << index;
  }
  EXPECT_EQ(changes.count, 0);
}

// The alpha falls by 16 a step from 255, and the click itself takes the first step: 255 - 16 =
// 239. Fourteen ticks leave 239 - 224 = 15, and the fifteenth would go below zero, so it stops at
// 0 and ends the fade.
TEST_F(WindowlessTabs, AHeaderClickFadesInFifteenStepsOfSixteen) {
  tabs->AddTab("A", -1, static_cast<unsigned>(-1));
  Tmy_Tab* b = tabs->AddTab("B", -1, static_cast<unsigned>(-1));
  Tmy_Tab* a = tabs->GetTab(0);
  ClickHeader(1);
  EXPECT_EQ(tabs->GetActiveTab(), 1);
  // One call for the first page added and one for the click.
  EXPECT_EQ(changes.count, 2);
  EXPECT_TRUE(tabs->GetTabButton(1)->IsDown());
  EXPECT_FALSE(tabs->GetTabButton(0)->IsDown());
  EXPECT_EQ(tabs->GetFadingTab(), 0);
  EXPECT_EQ(tabs->GetFadeAlpha(), 239u);
  EXPECT_EQ(input.PeriodOf(tabs->GetFadeTimer()), 10);
  // During the fade both pages are unhidden, and the old one is marked transparent while it is
  // blended over the new one.
  EXPECT_TRUE(a->IsTransparent());
  EXPECT_FALSE(a->IsHidden());
  EXPECT_FALSE(b->IsHidden());
  ASSERT_NE(tabs->GetFrameBuffer(), nullptr);
  ASSERT_NE(tabs->GetPageBuffer(), nullptr);
  const int bw = tabs->GetBorderWidth();
  // The page buffer covers only the page area, without border and header.
  EXPECT_EQ(tabs->GetPageBuffer()->GetWidth(), 300 - 2 * bw);
  EXPECT_EQ(tabs->GetPageBuffer()->GetHeight(), 200 - 2 * bw - tabs->GetHeaderHeight());

  // The control forgets its timer id when the fade ends, so the id is kept here to ask afterwards
  // whether that timer still runs.
  const int timer = tabs->GetFadeTimer();
  TickFade(14);
  EXPECT_EQ(tabs->GetFadeAlpha(), 15u);
  EXPECT_TRUE(input.IsRunning(timer));
  TickFade(1);
  EXPECT_EQ(tabs->GetFadeAlpha(), 0u);
  EXPECT_FALSE(input.IsRunning(timer)) << "the fifteenth tick ends the fade";
  EXPECT_EQ(tabs->GetFadeTimer(), -1);
  EXPECT_TRUE(a->IsHidden());
  EXPECT_FALSE(a->IsTransparent());
  // Both buffers live only as long as the fade; code that uses them has to expect null outside
  // one.
  EXPECT_EQ(tabs->GetFrameBuffer(), nullptr);
  EXPECT_EQ(tabs->GetPageBuffer(), nullptr);
  EXPECT_EQ(tabs->GetFadingTab(), 0) << "the index stays until the next switch";
}

// The second click comes at alpha 239 - 3 * 16 = 191, well before the first fade would end. The
// first fade has to be finished completely, with its timer stopped and its page hidden and opaque
// again, or page A would stay visible under the next fade.
TEST_F(WindowlessTabs, ASecondClickWithinAFadeEndsTheFirstAtOnce) {
  tabs->AddTab("A", -1, static_cast<unsigned>(-1));
  tabs->AddTab("B", -1, static_cast<unsigned>(-1));
  tabs->AddTab("C", -1, static_cast<unsigned>(-1));
  ClickHeader(1);
  const int first = tabs->GetFadeTimer();
  TickFade(3);
  ClickHeader(2);
  EXPECT_FALSE(input.IsRunning(first));
  EXPECT_TRUE(tabs->GetTab(0)->IsHidden());
  EXPECT_FALSE(tabs->GetTab(0)->IsTransparent());
  EXPECT_EQ(tabs->GetFadingTab(), 1) << "the new fade starts from the page the first click showed";
  EXPECT_TRUE(tabs->GetTab(1)->IsTransparent());
  // The new fade starts from the full first step again and does not carry on from the 191 of the
  // first.
  EXPECT_EQ(tabs->GetFadeAlpha(), 239u);
  EXPECT_TRUE(input.IsRunning(tabs->GetFadeTimer()));
  EXPECT_EQ(changes.count, 3);

  // The second argument of 0 asks for no fade: the running one ends, its old page is hidden and
  // page A shows at once.
  tabs->SetActiveTab(0, 0);
  EXPECT_EQ(tabs->GetFadeTimer(), -1) << "a plain switch ends a fade too";
  EXPECT_TRUE(tabs->GetTab(1)->IsHidden());
  EXPECT_FALSE(tabs->GetTab(0)->IsHidden());
}

TEST_F(WindowlessTabs, MidFadeThePageAreaShowsTheOldPageBlendedOverTheNew) {
  tabs->AddTab("A", -1, static_cast<unsigned>(-1))->SetFaceColor(RGB(220, 30, 0));
  tabs->AddTab("B", -1, static_cast<unsigned>(-1))->SetFaceColor(RGB(0, 40, 200));
  input.ticks = 5000;  // long after any earlier step
  tabs->SetActiveTab(1, 1);
  // Point (150, 120) of the control, in the middle of the page area and clear of border and
  // header.
  const int x = 10 + 150, y = 10 + 120;
  root.Paint();
  // No time has passed since the switch at 5000, and the switch counts as the last step, so the
  // paint finds nothing overdue.
  EXPECT_EQ(tabs->GetFadeAlpha(), 239u) << "the first paint of a fade takes no step of its own";
  EXPECT_TRUE(Near(root.Pixel(x, y), Blend(RGB(220, 30, 0), RGB(0, 40, 200), 239), 2));
  TickFade(5);
  root.Paint();
  const unsigned alpha = tabs->GetFadeAlpha();
  // Five ticks of 16 from 239: 239 - 80 = 159.
  EXPECT_EQ(alpha, 159u);
  EXPECT_TRUE(Near(root.Pixel(x, y), Blend(RGB(220, 30, 0), RGB(0, 40, 200), alpha), 2));

  // Timer messages held back: a paint over 100 ms after the last step steps.
  input.ticks += 101;
  root.Paint();
  EXPECT_EQ(tabs->GetFadeAlpha(), 143u);
  // The step taken by the previous paint has restarted the count. Measured from the step before
  // it, 201 ms would have passed and the alpha would fall to 127.
  input.ticks += 100;
  root.Paint();
  EXPECT_EQ(tabs->GetFadeAlpha(), 143u) << "exactly 100 ms is not over it";

  // Eight ticks bring 143 down to 15 and the ninth ends the fade. The step taken by the paint
  // replaced one tick, so the total number of steps stays the same.
  TickFade(9);
  EXPECT_EQ(tabs->GetFadeTimer(), -1);
  root.Paint();
  // An exact comparison, because nothing is blended any more.
  EXPECT_EQ(root.Pixel(x, y), RGB(0, 40, 200)) << "after the fade only the new page";
}

TEST_F(WindowlessTabs, HeaderWidthsAreEqualOrTheirOwnEdgeToEdge) {
  struct Case {
    int equal;
  } cases[] = {{1}, {0}};
  for (const Case& c : cases) {
    // A control of its own for each case, destroyed at the end of the round, so the headers of one
    // case cannot affect the next.
    Tmy_TabControl local(&root, 0, 0, 300, 100);
    local.SetBorderStyle(4);
    local.EqualTabWidths = c.equal;
    const char* captions[] = {"A", "Much longer caption", "Mid"};
    for (const char* caption : captions) local.AddTab(caption, -1, static_cast<unsigned>(-1));
    const int bw = local.GetBorderWidth();
    // The expected width is measured the way the control should do it: the caption's extent plus
    // 10. With equal widths every header takes the largest of the three.
    int widest = 0;
    for (const char* caption : captions) {
      SIZE extent;
      local.GetTextExtent(caption, &extent);
      if (extent.cx + 10 > widest) widest = extent.cx + 10;
    }
    // The headers start at the border and follow each other without a gap, so each expected left
    // edge is the sum of the widths before it.
    int x = bw;
    for (int i = 0; i < 3; ++i) {
      Tmy_Btn2* button = local.GetTabButton(static_cast<unsigned>(i));
      SIZE extent;
      local.GetTextExtent(captions[i], &extent);
      EXPECT_EQ(button->GetLeft(), x) << c.equal << " " << i;
      EXPECT_EQ(button->GetTop(), bw);
      EXPECT_EQ(button->GetBoundsWidth(), c.equal ? widest : extent.cx + 10) << c.equal << " " << i;
      // One pixel less than the header, which leaves its bottom row free for the line between
      // headers and pages.
      EXPECT_EQ(button->GetBoundsHeight(), local.GetHeaderHeight() - 1);
      // The tag holds the page's index, so it has to be renumbered when a page is inserted before
      // others.
      EXPECT_EQ(button->Tag, i);
      // The headers share one group that does not allow all buttons up. This fits the click test,
      // where pressing one header releases the other.
      EXPECT_EQ(button->GetGroup(), 1);
      EXPECT_EQ(button->GetAllowAllUp(), 0);
      x += button->GetBoundsWidth();
    }
    // Compares the addresses of the style blocks and not their colours, because separate copies
    // with equal colours would look the same.
    EXPECT_EQ(local.GetTabButton(1)->GetStyle()->GetBlock(), local.GetTabButton(0)->GetStyle()->GetBlock());
    EXPECT_NE(local.GetTabButton(0)->GetStyle()->GetBlock(), local.GetStyle()->GetBlock())
        << "the headers share a block of their own";
  }
}

TEST_F(WindowlessTabs, APageInsertedBeforeTheActiveOneLeavesItActive) {
  tabs->AddTab("A", -1, static_cast<unsigned>(-1));
  Tmy_Tab* b = tabs->AddTab("B", -1, static_cast<unsigned>(-1));
  tabs->SetActiveTab(1, 0);
  // Inserting at 0 turns A, B into C, A, B. The active index has to move from 1 to 2 with page B,
  // and the button's down state and tag have to move along.
  tabs->AddTab("C", -1, 0);
  EXPECT_EQ(tabs->GetActiveTab(), 2);
  EXPECT_EQ(tabs->GetTab(2), b);
  EXPECT_TRUE(tabs->GetTabButton(2)->IsDown());
  EXPECT_EQ(tabs->GetTabButton(2)->Tag, 2);
  EXPECT_TRUE(tabs->GetTab(0)->IsHidden());
}

TEST_F(WindowlessTabs, TheHeaderLineTakesTheFirstButtonsBackDarkenedByItsShadow) {
  tabs->AddTab("A", -1, static_cast<unsigned>(-1));
  Tmy_Btn2* button = tabs->GetTabButton(0);
  button->SetBackColor(RGB(200, 100, 50));
  button->SetShadow(128);
  root.Paint();
  const int bw = tabs->GetBorderWidth(), hh = tabs->GetHeaderHeight();
  // The last row of the header, far to the right of the single short button. The shadow becomes a
  // negative fraction, 128 giving about -0.5; the divisor is 255.0 because integer division would
  // give 0 and no darkening.
  EXPECT_EQ(root.Pixel(10 + 280, 10 + hh + bw - 1), LightenColor(RGB(200, 100, 50), -128 / 255.0));
  // Higher up in the same column there is only the plain face, so the colour belongs to the line
  // and not to the whole header.
  EXPECT_EQ(root.Pixel(10 + 280, 10 + bw + 1), static_cast<COLORREF>(tabs->GetFaceColor()));
}

// ---------------------------------------------------------------------------
// Windowed

namespace {

class WindowedTabs : public ::testing::Test {
protected:
  WindowedTabs() : host("host", WS_POPUP | WS_VISIBLE, 0, 40, 40, 400, 300, nullptr) {
    tabs = new TmyTabControl(&host, 10, 10, 300, 200, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
    tabs->SetBorderStyle(4);
    tabs->OnChange.Bind(&Changes::Changed, &changes);
  }
  int Bw() { return tabs->GetBorderWidth(); }
  // Window rectangles are in screen coordinates, so the corner is converted to the tab control's
  // client area, where the expected page positions are given.
  POINT Position(TmyComponent* page) {
    RECT r;
    GetWindowRect(page->GetHandle(), &r);
    POINT p = {r.left, r.top};
    ScreenToClient(tabs->GetHandle(), &p);
    return p;
  }
  // The call fails for a window that is not layered, and the alpha then stays at the 0 set here.
  BYTE Alpha(HWND window) {
    BYTE alpha = 0;
    DWORD flags = 0;
    GetLayeredWindowAttributes(window, nullptr, &alpha, &flags);
    return alpha;
  }

  TmyComponent host;
  TmyTabControl* tabs;
  Changes changes;
};

}  // namespace

TEST_F(WindowedTabs, ChildWindowsBecomePagesUnderTheHeader) {
  EXPECT_EQ(tabs->GetTypeId(), 30);
  TmyTab* one = tabs->AddTab("One", -1, static_cast<unsigned>(-1));
  TmyTab* two = tabs->AddTab("Second", -1, static_cast<unsigned>(-1));
  EXPECT_EQ(one->GetTypeId(), 31);
  EXPECT_EQ(tabs->GetTabCount(), 2);
  EXPECT_EQ(tabs->GetActiveTab(), 0);
  EXPECT_EQ(changes.count, 1);
  EXPECT_TRUE(IsWindowVisible(one->GetHandle()));
  EXPECT_FALSE(IsWindowVisible(two->GetHandle()));
  EXPECT_EQ(tabs->GetCaption(1), TmyString("Second"));
  EXPECT_EQ(tabs->GetTabWidth(1), tabs->MeasureCaption("Second"));
  {
    // The caption's width in the control's font, plus 5 on each side.
    HDC screen = GetDC(nullptr);
    // The control's font has to be selected before measuring, and the previous one is put back
    // before the screen's device context is released.
    HGDIOBJ previous = SelectObject(screen, tabs->GetFont());
    SIZE size = {0, 0};
    GetTextExtentPoint32A(screen, "Second", 6, &size);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(tabs->GetTabWidth(1), size.cx + 10);
  }
  const POINT at = Position(two);
  EXPECT_EQ(at.x, Bw());
  EXPECT_EQ(at.y, Bw() + tabs->GetHeaderHeight());
  RECT r;
  GetClientRect(two->GetHandle(), &r);
  // A client rectangle starts at (0, 0), so right and bottom are the page's width and height.
  EXPECT_EQ(r.right, 300 - 2 * Bw());
  EXPECT_EQ(r.bottom, 200 - 2 * Bw() - tabs->GetHeaderHeight());
  // What comes back is the page found at the index after clamping. An index of -1 clamps to the
  // last page, the one just added, but 0 gives the first page, which is still "One".
  EXPECT_EQ(tabs->AddTab("Third", -1, 0), one) << "the page at the clamped index";
  EXPECT_EQ(tabs->GetTabCount(), 3);
  EXPECT_EQ(tabs->GetHeaderColor(), LightenColor(static_cast<COLORREF>(tabs->GetFaceColor()), -0.25));
}

TEST_F(WindowedTabs, ASwitchWithoutAnActivePageDoesNotFade) {
  // Built directly as child windows and not through AddTab, so both count as pages but none has
  // been activated. The switch asks for a fade and has no old page to float.
  new TmyTab("a", tabs);
  TmyTab* b = new TmyTab("b", tabs);
  ASSERT_EQ(tabs->GetActiveTab(), -1);
  tabs->SetActiveTab(1, 1);
  EXPECT_EQ(tabs->GetActiveTab(), 1);
  EXPECT_EQ(tabs->GetFadingPage(), nullptr);
  EXPECT_TRUE(IsWindowVisible(b->GetHandle()));
  EXPECT_EQ(changes.count, 1);
}

TEST_F(WindowedTabs, AHeaderClickFloatsTheOldPageAndTwelveTicksPutItBack) {
  TmyTab* one = tabs->AddTab("One", -1, static_cast<unsigned>(-1));
  TmyTab* two = tabs->AddTab("Two", -1, static_cast<unsigned>(-1));
  // The headers start at the left edge of the client area, so a first header 30 wide puts the
  // click at x = 32, two pixels into the second.
  const int x = tabs->GetTabWidth(0) + 2, y = tabs->GetHeaderHeight() / 2;
  SendMessageA(tabs->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(tabs->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  EXPECT_EQ(tabs->GetActiveTab(), 1);
  EXPECT_EQ(changes.count, 2);
  HWND old = one->GetHandle();
  ASSERT_EQ(tabs->GetFadingPage(), one);
  // For the fade the old page becomes a layered window without a parent, so that its alpha can be
  // lowered over the new page, which is already shown in place.
  EXPECT_EQ(GetParent(old), nullptr);
  EXPECT_FALSE(GetWindowLongA(old, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(GetWindowLongA(old, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_EQ(Alpha(old), 240);
  EXPECT_TRUE(IsWindowVisible(two->GetHandle()));

  // Each tick takes 20 from the alpha: 240 - 11 * 20 = 20. The twelfth reaches 0 and puts the page
  // back. SendMessage returns only after the tick is handled, so no waiting is needed.
  for (int i = 0; i < 11; ++i) SendMessageA(tabs->GetHandle(), WM_TIMER, tabs->GetFadeTimerId(), 0);
  EXPECT_EQ(Alpha(old), 20);
  EXPECT_EQ(GetParent(old), nullptr) << "still floating after eleven ticks";
  SendMessageA(tabs->GetHandle(), WM_TIMER, tabs->GetFadeTimerId(), 0);
  EXPECT_EQ(tabs->GetFadingPage(), nullptr);
  EXPECT_EQ(GetParent(old), tabs->GetHandle());
  EXPECT_TRUE(GetWindowLongA(old, GWL_STYLE) & WS_CHILD);
  // The whole extended style has to be back at 0, not just the layered bit.
  EXPECT_EQ(GetWindowLongA(old, GWL_EXSTYLE), 0);
  EXPECT_FALSE(IsWindowVisible(old));
  const POINT at = Position(one);
  EXPECT_EQ(at.x, Bw());
  EXPECT_EQ(at.y, Bw() + tabs->GetHeaderHeight());
}

// At most one page floats at a time. The first is hidden and a child of the control again before
// the second is taken out, or it would be left on the desktop with no fade to end it.
TEST_F(WindowedTabs, ASecondSwitchPutsAFloatingPageBackFirst) {
  TmyTab* one = tabs->AddTab("One", -1, static_cast<unsigned>(-1));
  TmyTab* two = tabs->AddTab("Two", -1, static_cast<unsigned>(-1));
  tabs->AddTab("Three", -1, static_cast<unsigned>(-1));
  tabs->SetActiveTab(1, 1);
  tabs->SetActiveTab(2, 1);
  EXPECT_EQ(GetParent(one->GetHandle()), tabs->GetHandle());
  EXPECT_FALSE(IsWindowVisible(one->GetHandle()));
  EXPECT_EQ(tabs->GetFadingPage(), two);
  EXPECT_EQ(GetParent(two->GetHandle()), nullptr);
}

TEST_F(WindowedTabs, ThePageFrameStaysOpenUnderTheActiveHeader) {
  tabs->AddTab("One", -1, static_cast<unsigned>(-1));
  tabs->AddTab("Two", -1, static_cast<unsigned>(-1));
  tabs->AddTab("Three", -1, static_cast<unsigned>(-1));
  tabs->SetActiveTab(1, 0);
  TmyBitmap32 canvas(300, 200);
  InvalidateRect(tabs->GetHandle(), nullptr, FALSE);
  // The control paints into the device context passed in wParam, so the test reads a bitmap of its
  // own and does not depend on what covers the window on the desktop.
  SendMessageA(tabs->GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(canvas.GetDC()), 0);
  GdiFlush();
  HDC dc = canvas.GetDC();
  const int hh = tabs->GetHeaderHeight(), bw = Bw();
  // With header widths of 30, 40 and 50 the active middle would be 30 + 20 = 50 and the other 30 +
  // 40 + 25 = 95.
  const int activeMiddle = tabs->GetTabWidth(0) + tabs->GetTabWidth(1) / 2;
  const int otherMiddle = tabs->GetTabWidth(0) + tabs->GetTabWidth(1) + tabs->GetTabWidth(2) / 2;
  const COLORREF light = tabs->GetShadedFace(static_cast<unsigned>(bw - 1), false);
  // If the light shade equalled the face, an open and a closed frame would look the same and the
  // checks below would prove nothing.
  ASSERT_NE(light, static_cast<COLORREF>(tabs->GetFaceColor()));
  EXPECT_EQ(GetPixel(dc, activeMiddle, hh), static_cast<COLORREF>(tabs->GetFaceColor())) << "open under the active header";
  EXPECT_EQ(GetPixel(dc, otherMiddle, hh), light) << "closed under an inactive one";
  EXPECT_EQ(GetPixel(dc, 280, hh), light) << "closed right of the headers";
  EXPECT_EQ(GetPixel(dc, activeMiddle, 0), light) << "the active header's top edge";
  EXPECT_EQ(GetPixel(dc, otherMiddle, 0), static_cast<COLORREF>(tabs->GetFaceColor()))
      << "an inactive header starts lower";
}

TEST(WindowedTabsWithButtons, PagesGetHeaderButtonsThatSwitchThem) {
  TInputFixture input;
  TmyComponent host("host", WS_POPUP | WS_VISIBLE, 0, 40, 40, 400, 300, nullptr);
  auto* tabs = new TmyTabControlNewHeader(&host, 10, 10, 300, 200);
  EXPECT_EQ(tabs->GetTypeId(), 83);
  EXPECT_EQ(tabs->GetBorderStyle(), 3);
  EXPECT_EQ(tabs->GetHeaderHeight(), tabs->GetTextHeight() * 3 / 2);
  tabs->AddTab("One", -1, static_cast<unsigned>(-1));
  tabs->AddTab("A longer one", -1, static_cast<unsigned>(-1));
  ASSERT_NE(tabs->GetTabButton(1), nullptr);
  // Both headers take the width of the longer caption, which is the second one, so its button is
  // as wide as its own measured tab.
  EXPECT_EQ(tabs->GetTabButton(0)->GetBoundsWidth(), tabs->GetTabButton(1)->GetBoundsWidth());
  EXPECT_EQ(tabs->GetTabButton(1)->GetBoundsWidth(), tabs->GetTabWidth(1));
  EXPECT_TRUE(tabs->GetTabButton(0)->IsDown());
  // With fading on click switched off, the click below has to show the page at once and leave no
  // page floating.
  tabs->SetFadeOnClick(0);
  Tmy_Btn2* second = tabs->GetTabButton(1);
  const int x = second->GetLeft() + 4, y = second->GetTop() + 4;
  SendMessageA(tabs->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(tabs->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  EXPECT_EQ(tabs->GetActiveTab(), 1);
  EXPECT_TRUE(second->IsDown());
  EXPECT_FALSE(tabs->GetTabButton(0)->IsDown());
  EXPECT_EQ(tabs->GetFadingPage(), nullptr);
  EXPECT_TRUE(IsWindowVisible(tabs->GetTab(1)->GetHandle()));
}
