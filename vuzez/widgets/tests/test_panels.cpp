// Labels and panels: the label's self-sizing and its painting over or
// instead of the parent, the framed panels' fill and frame, the windowed
// panel's background rules, caption, auto-sizing and background picture in
// its three modes and disabled, and the windowed label. Windows stay hidden: everything is painted into memory bitmaps.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../framework/tests/paintroot.h"
#include "mybitmap.h"
#include "mydrawing.h"
#include "mylabel.h"
#include "mypanel.h"
#include "testimages.h"

namespace {

// Checks labels and panels by painting them into memory and comparing single pixels, sizes and
// stored state. Windowless controls hang under a Root, whose Paint draws the tree and whose
// counter records invalidations; windowed ones are children of a hidden host and are drawn through
// WMPaint into a bitmap. A setter changes nothing in the sampled bitmap until the next paint, so
// each group of pixel checks follows a fresh one. The colours are distinct, which lets one pixel
// tell whether parent, face, back or text was painted there.
constexpr COLORREF kParent = RGB(200, 30, 30);
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kBack = RGB(20, 160, 20);
constexpr COLORREF kText = RGB(0, 0, 0);

// DT_CALCRECT makes DrawTextA compute the rectangle without drawing. With no DT_SINGLELINE the
// newlines break lines, and DT_NOPREFIX keeps an ampersand as an ordinary character. The old font
// goes back into the DC before the DC is deleted, so the control's font is not left selected in
// it.
SIZE Measure(TmyControl* control, const char* text) {
  RECT r = {0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, control->GetFont());
  DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, previous);
  DeleteDC(dc);
  return {r.right - r.left, r.bottom - r.top};
}

// A root painted in the parent colour with the colours of these tests.
struct Root : TmyPaintRoot {
  Root() : TmyPaintRoot(200, 100) {
    SetFaceColor(kParent);
    SetTextColor(kText);
  }
};

// A hidden window with a panel as child, painted through the panel's own
// paint handler into a bitmap of the panel's size.
struct PanelHost {
  // WS_POPUP without WS_VISIBLE: the window exists and can have children, but does not appear on
  // the desktop.
  PanelHost() : host("host", WS_POPUP, 0, 0, 0, 300, 200, nullptr) {}
  TmyComponent host;
};

void Paint(TmyPanel* panel, TmyBitmap32* into) {
  // Calls the handler directly with the bitmap's DC, so no WM_PAINT has to arrive. GDI may batch
  // its calls, and the flush completes them before pixels are read.
  panel->WMPaint(into->GetDC());
  GdiFlush();
}

// GetPixel gives CLR_INVALID for a point outside the bitmap. That value differs from every RGB
// colour, so a wrong coordinate fails an equality check but would pass an inequality check.
COLORREF PixelOf(TmyBitmap32* bitmap, int x, int y) { return ::GetPixel(bitmap->GetDC(), x, y); }

}  // namespace

TEST(Label, AZeroSizedLabelTakesItsTextsSizeWithBorderAndShadowAndStaysEmptyWithoutText) {
  Root root;
  Tmy_Label empty("", &root, 5, 5, 0, 0);
  EXPECT_EQ(empty.GetTypeId(), 40);
  EXPECT_EQ(empty.GetBorderStyle(), 0);
  EXPECT_EQ(empty.GetAlignment(), kAlignLeft | kAlignTop);
  EXPECT_EQ(empty.GetBoundsWidth(), 0);
  EXPECT_EQ(empty.GetBoundsHeight(), 0);

  struct Case {
    const char* text;
    int borderStyle, borderSize, textShadow;
  } cases[] = {
      {"Frequency", 0, 3, 0},   // no border
      {"Frequency", 3, 2, 0},   // twice the border width
      {"Frequency", 1, 4, 0},   // style 1: a 1-pixel border
      {"Frequency", 3, 2, 1},   // 2 more for the shadow
      {"two\nlines", 0, 3, 0},  // every line
  };
  for (const Case& c : cases) {
    // Starts empty so that the later SetText is a real change; setting the text a label already
    // has does not size it. Border and shadow are set first, because the size is expected to
    // include them.
    Tmy_Label label("", &root, 0, 0, 0, 0);
    label.SetBorderStyle(c.borderStyle);
    label.SetBorderSize(c.borderSize);
    label.SetStyleValue(kStyleTextShadow, c.textShadow);
    label.SetText(c.text, true);
    const SIZE text = Measure(&label, c.text);
    // The border counts on both sides, the shadow once per direction. Style 3 with size 2 and a
    // shadow gives 2 x 2 + 2 = 6 extra pixels; style 1 with size 4 gives 2 x 1 = 2, as its width
    // stays 1.
    const int extra = 2 * label.GetBorderWidth() + (c.textShadow ? 2 : 0);
    EXPECT_EQ(label.GetBoundsWidth(), text.cx + extra) << c.text << " style " << c.borderStyle;
    EXPECT_EQ(label.GetBoundsHeight(), text.cy + extra) << c.text << " style " << c.borderStyle;
  }

  // A size given at creation is kept: the text is stored without fitting the label to it.
  Tmy_Label fixed("stored only", &root, 0, 0, 30, 12);
  EXPECT_EQ(fixed.GetBoundsWidth(), 30);
  EXPECT_EQ(fixed.GetText(), TmyString("stored only"));
  EXPECT_TRUE(fixed.SetText(static_cast<const char*>(nullptr), false));
  EXPECT_EQ(fixed.GetText().GetLength(), 0) << "null is the empty text";
}

TEST(Label, TheSameTextAgainNeitherResizesNorInvalidates) {
  Root root;
  Tmy_Label label("Gain", &root, 10, 10, 0, 0);
  const int width = label.GetBoundsWidth();
  // Makes the label 20 pixels wider than its text, so that an unwanted refit would show as a
  // return to the old width. The counter is cleared afterwards to drop what the resize itself
  // invalidated.
  label.Resize(width + 20, label.GetBoundsHeight());
  root.ClearInvalid();
  EXPECT_TRUE(label.SetText("Gain", true));
  EXPECT_EQ(label.GetBoundsWidth(), width + 20);
  EXPECT_EQ(root.GetInvalidations(), 0);
  EXPECT_TRUE(label.SetText("Gain dB", false));
  EXPECT_EQ(label.GetBoundsWidth(), width + 20) << "without autoSize the size stays";
  EXPECT_GT(root.GetInvalidations(), 0);
}

TEST(Label, OpaqueLabelsFillInsideTheirFrameAndTransparentOnesKeepTheParentsPixels) {
  Root root;
  TmyFillControl parent(&root, 0, 0, 200, 100, kParent);
  Tmy_Label opaque("x", &parent, 10, 10, 60, 30);
  Tmy_Label clear("x", &parent, 100, 10, 60, 30);
  for (Tmy_Label* label : {&opaque, &clear}) {
    // Style blocks can be shared between controls, so each label gets its own before its colours
    // and border change.
    label->GetStyle()->MakeUnique();
    label->SetFaceColor(kFace);
    label->SetTextColor(kText);
    label->SetBorderStyle(1);
    label->SetBorderSize(1);
    label->SetAlignment(kAlignRight | kAlignBottom);  // the text stays off the probes
  }
  clear.SetTransparent(true);
  root.Paint();
  // Top-left pixel of the opaque label, part of its 1-pixel frame. It is the reference for the
  // transparent label's frame, so no exact frame colour has to be written here.
  const COLORREF ring = root.Pixel(10, 10);
  EXPECT_NE(ring, kFace) << "the frame is drawn before the fill and stays";
  EXPECT_EQ(root.Pixel(100, 10), ring) << "a transparent label still draws its frame";
  EXPECT_EQ(root.Pixel(15, 15), kFace);
  EXPECT_EQ(root.Pixel(105, 15), kParent) << "a transparent label keeps the parent's pixels";
}

TEST(Panel, WindowlessPanelFillsInsideTheBorderAndOverEverythingInStyleTwo) {
  Root root;
  Tmy_Panel panel(&root, 10, 10, 80, 60);
  EXPECT_EQ(panel.GetTypeId(), 92);
  EXPECT_EQ(panel.GetBorderStyle(), 4);
  panel.GetStyle()->MakeUnique();
  panel.SetFaceColor(kFace);
  panel.SetBorderSize(3);
  root.Paint();
  EXPECT_EQ(root.Pixel(50, 40), kFace);
  EXPECT_NE(root.Pixel(10, 10), kFace) << "style 4 bevel";

  panel.SetBorderStyle(2);  // a rounded frame whose corners the frame leaves alone
  root.Paint();
  EXPECT_EQ(root.Pixel(10, 10), kFace) << "style 2 fills the whole area";
  // The panel covers x 10 to 89 and y 10 to 69, so this is its last pixel.
  EXPECT_EQ(root.Pixel(89, 69), kFace);

  // Must come before the next panel is built: the border style is checked straight after
  // construction, with no setter in between.
  root.SetSkinned(true);
  Tmy_Panel skinned(&root, 0, 0, 10, 10);
  EXPECT_NE(skinned.GetBorderStyle(), 4) << "a skinned panel keeps its parent's border style";
}

TEST(Panel, AutoSizeAddsTheBorderWidthToTheMargins) {
  Root root;
  Tmy_Panel panel(&root, 0, 0, 10, 10);
  panel.SetBorderSize(3);
  TmyControl child(&panel, 5, 5, 30, 20);
  panel.AutoSize(2, 1);
  // The child's right edge is 5 + 30 = 35. The border is added once, for the far side, because the
  // child's own offset already counts from the panel's near edge.
  EXPECT_EQ(panel.GetBoundsWidth(), 35 + 2 + 3);
  EXPECT_EQ(panel.GetBoundsHeight(), 25 + 1 + 3);

  PanelHost h;
  TmyPanel windowed("", h.host.GetHandle(), 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0);
  windowed.SetBorderSize(2);
  TmyControl inner(&windowed, 0, 0, 40, 30);
  windowed.AutoSize(0, 0);
  EXPECT_EQ(windowed.GetBoundsWidth(), 42);
  EXPECT_EQ(windowed.GetBoundsHeight(), 32);
}

TEST(Panel, WindowedPanelBackgroundFollowsStyleFillFlagAndEvent) {
  PanelHost h;
  TmyPanel panel("", h.host.GetHandle(), 0, 0, 60, 40, WS_CHILD | WS_VISIBLE, 0);
  EXPECT_EQ(panel.GetTypeId(), 4);
  EXPECT_EQ(panel.GetBorderStyle(), 4);
  EXPECT_EQ(panel.GetAlignment(), kAlignHCenter | kAlignVCenter);
  // A non-zero answer to WM_ERASEBKGND tells Windows that the background is dealt with, so the
  // paint handler alone fills it. A null DC is accepted here.
  EXPECT_EQ(panel.DoOnEraseBackground(nullptr), 1);
  panel.GetStyle()->MakeUnique();
  panel.SetFaceColor(kFace);
  panel.SetBackColor(kBack);
  panel.SetBorderSize(3);
  TmyBitmap32 out(60, 40);

  // The back colour needs both a style other than 4 and the fill flag: style 4 shows the face even
  // with the flag on, and style 3 shows it once the flag is off.
  struct Case {
    int borderStyle;
    bool backFill;
    COLORREF centre;
  } cases[] = {{4, true, kFace}, {3, true, kBack}, {3, false, kFace}};
  for (const Case& c : cases) {
    panel.SetBorderStyle(c.borderStyle);
    panel.SetBackColorFill(c.backFill);
    Paint(&panel, &out);
    EXPECT_EQ(PixelOf(&out, 30, 20), c.centre) << "style " << c.borderStyle << " fill " << c.backFill;
  }

  struct Painter {
    RECT seen = {};
    void Fill(TmyControl*, HDC dc, RECT* r) {
      // Copies the rectangle, so the test can check it after the paint has ended. The fill colour
      // is used nowhere else, which proves that the event painted the pixel.
      seen = *r;
      FillRectColor(dc, r, RGB(1, 2, 3));
    }
  } painter;
  panel.OnPaintBackground.Bind(&Painter::Fill, &painter);
  panel.SetBorderStyle(4);
  Paint(&panel, &out);
  EXPECT_EQ(PixelOf(&out, 30, 20), RGB(1, 2, 3));
  EXPECT_EQ(painter.seen.left, 3) << "the event gets the inside of the border";
  // The right edge of a RECT is exclusive: 60 - 3 = 57, so the last column inside the border is
  // 56.
  EXPECT_EQ(painter.seen.right, 57);

  panel.SetBorderStyle(2);
  Paint(&panel, &out);
  EXPECT_EQ(painter.seen.left, 0) << "style 2: the whole client area";
  EXPECT_EQ(painter.seen.bottom, 40);
  EXPECT_EQ(PixelOf(&out, 0, 0), RGB(1, 2, 3));
}

TEST(Panel, CaptionIsDrawnAtItsAlignmentInTheTextColourByState) {
  PanelHost h;
  TmyPanel panel("WWW", h.host.GetHandle(), 0, 0, 120, 40, WS_CHILD | WS_VISIBLE, 0);
  panel.GetStyle()->MakeUnique();
  panel.SetFaceColor(kFace);
  panel.SetTextColor(RGB(0, 0, 255));
  panel.SetDisabledTextColor(RGB(255, 0, 0));
  // Without a border no frame pixel can be mistaken for text by the scan below.
  panel.SetBorderStyle(0);
  TmyBitmap32 out(120, 40);
  // The ink's horizontal extent in the middle rows, and whether any of it
  // has the colour's hue.
  auto ink = [&](int* first, int* last, COLORREF hue) {
    *first = 1000;
    *last = -1;
    bool hued = false;
    for (int x = 0; x < 120; ++x)
      for (int y = 5; y < 35; ++y) {
        const COLORREF c = PixelOf(&out, x, y);
        // Any departure from the face colour counts as ink, smoothed glyph edges included. If
        // nothing was drawn, first stays 1000 and last -1, which fails the position checks below.
        if (c == kFace) continue;
        *first = std::min(*first, x);
        *last = std::max(*last, x);
        // The red part of the wanted hue selects the test: red must exceed blue by more than 60,
        // or else blue must exceed red. The face has equal parts, so pale edge pixels do not
        // decide. A half blend of blue and face, (120, 120, 247), still counts as blue.
        if (GetRValue(hue) ? GetRValue(c) > GetBValue(c) + 60 : GetBValue(c) > GetRValue(c) + 60) hued = true;
      }
    return hued;
  };
  int first, last;
  Paint(&panel, &out);
  EXPECT_TRUE(ink(&first, &last, RGB(0, 0, 255)));
  // Half of the 120-pixel width. The tolerance covers rounding and the empty space beside the
  // glyphs.
  EXPECT_NEAR((first + last) / 2, 60, 3) << "centred by default";
  panel.SetAlignment(kAlignLeft | kAlignVCenter);
  Paint(&panel, &out);
  ink(&first, &last, RGB(0, 0, 255));
  EXPECT_LE(first, 1);
  panel.SetEnabled(false);
  Paint(&panel, &out);
  EXPECT_TRUE(ink(&first, &last, RGB(255, 0, 0))) << "the disabled-text colour";
}

TEST(Panel, FitToTextMeasuresEveryLineAndLeftAlignmentWins) {
  PanelHost h;
  TmyPanel panel("", h.host.GetHandle(), 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0);
  panel.SetBorderSize(2);  // style 4: 2 on each side
  panel.SetText("first line\nsecond, longer line\nthird");
  panel.SetAlignment(kAlignLeft | kAlignRight | kAlignHCenter);
  panel.FitToText();
  const SIZE text = Measure(&panel, "first line\nsecond, longer line\nthird");
  EXPECT_EQ(panel.GetBoundsWidth(), text.cx + 4);
  EXPECT_EQ(panel.GetBoundsHeight(), text.cy + 4);
  // Guards the measurement itself: had it ignored the newlines, the height check above would
  // compare against a single line.
  EXPECT_EQ(text.cy, 3 * Measure(&panel, "third").cy);
}

TEST(Label, WindowedLabelFitsItselfAtCreationAndThroughSetCaption) {
  PanelHost h;
  TmyLabel label("Volume", h.host.GetHandle(), 4, 4, 0, 0, WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(label.GetTypeId(), 19);
  EXPECT_EQ(label.GetBorderStyle(), 0);
  EXPECT_EQ(label.GetAlignment(), kAlignLeft | kAlignTop);
  EXPECT_EQ(label.GetBoundsWidth(), Measure(&label, "Volume").cx);
  EXPECT_TRUE(label.SetCaption("Volume and balance", true));
  EXPECT_EQ(label.GetText(), TmyString("Volume and balance"));
  EXPECT_EQ(label.GetBoundsWidth(), Measure(&label, "Volume and balance").cx);
  EXPECT_EQ(label.GetBoundsHeight(), Measure(&label, "V").cy);
  label.SetCaption(TmyString("V"), false);
  EXPECT_EQ(label.GetBoundsWidth(), Measure(&label, "Volume and balance").cx) << "no sizing asked";

  TmyLabel sized("fixed", h.host.GetHandle(), 0, 30, 80, 20, WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(sized.GetBoundsWidth(), 80);
}

namespace {

// A borderless panel of 100 x 80 in the test face colour, its picture
// loaded from the test program's resources.
struct PicturePanel : PanelHost {
  // The host is a base class, so its window exists before the panel is created as its child and
  // outlives the panel. The colours are set before the load, so they are in place when the
  // disabled silhouette is made from the picture.
  explicit PicturePanel(const char* picture) : panel("", host.GetHandle(), 0, 0, 100, 80, WS_CHILD | WS_VISIBLE, 0) {
    panel.GetStyle()->MakeUnique();
    panel.SetBorderStyle(0);
    panel.SetFaceColor(kFace);
    panel.SetDisabledTextColor(RGB(0, 0, 255));
    loaded = panel.LoadBitmap(picture, TmyPanel::ProgramModule());
  }
  // Repaints for each probe, so a check sees the panel's current state right after a setter.
  COLORREF At(int x, int y) {
    Paint(&panel, &out);
    return PixelOf(&out, x, y);
  }
  TmyPanel panel;
  TmyBitmap32 out{100, 80};
  bool loaded;
};

}  // namespace

TEST(PanelPicture, HalfSizeAveragesThePictureIntoTheBackgroundAtTheTruncatedHalfSize) {
  PicturePanel p(TEST_PANEL_ODD);  // 41 x 31: drawn 20 x 15
  ASSERT_TRUE(p.loaded);
  ASSERT_NE(p.panel.GetDisabledBitmap(), nullptr);
  // Puts the 20 x 15 result at x 80 to 99 and y 65 to 79, so the probes at x 79 and y 64 lie just
  // outside it. Half size is the panel's default and is not set here.
  p.panel.SetBitmapAlignment(kAlignRight | kAlignBottom);
  EXPECT_EQ(p.At(99, 79), TEST_PANEL_RIGHT);
  EXPECT_EQ(p.At(81, 70), TEST_PANEL_LEFT);
  EXPECT_EQ(p.At(79, 70), kFace) << "20 wide, not 21";
  EXPECT_EQ(p.At(90, 64), kFace) << "15 high, not 16";
  // Three transparent corner pixels and one dark red one: (3 x 240 + 200) / 4.
  EXPECT_EQ(p.At(80, 65), RGB(230, 180, 180));
}

TEST(PanelPicture, OneToOneCopiesWithoutTransparencyAndStretchingKeepsTheKeyTransparent) {
  PicturePanel p(TEST_PANEL_EVEN);  // 40 x 30
  ASSERT_TRUE(p.loaded);
  p.panel.SetHalfSizeBitmap(false);
  p.panel.SetBitmapAlignment(kAlignLeft | kAlignTop);
  EXPECT_EQ(p.At(0, 0), TEST_PANEL_KEY);
  EXPECT_EQ(p.At(5, 5), TEST_PANEL_LEFT);
  EXPECT_EQ(p.At(35, 5), TEST_PANEL_RIGHT);
  // The picture is 40 wide, so column 39 is its last and column 40 shows the panel again.
  EXPECT_EQ(p.At(40, 5), kFace);

  // Stretched over the client area, whatever the half-size flag.
  p.panel.SetHalfSizeBitmap(true);
  p.panel.SetBitmapAlignment(TmyPanel::kBitmapStretch);
  EXPECT_EQ(p.At(0, 0), kFace) << "the key colour lets the background through";
  // Stretching 40 x 30 to 100 x 80 maps x 25 back to column 10 and x 75 to column 30, one in each
  // coloured half. The corner probes fall on the picture's key-coloured corners.
  EXPECT_EQ(p.At(25, 40), TEST_PANEL_LEFT);
  EXPECT_EQ(p.At(75, 40), TEST_PANEL_RIGHT);
  EXPECT_EQ(p.At(99, 79), kFace);
}

TEST(PanelPicture, ADisabledPanelShowsTheSilhouetteInBothModes) {
  PicturePanel p(TEST_PANEL_EVEN);
  ASSERT_TRUE(p.loaded);
  p.panel.SetEnabled(false);
  // Half size, centred at (40, 32): the silhouette on the panel's face.
  EXPECT_EQ(p.At(45, 38), RGB(0, 0, 255));
  // The last column halves two silhouette and two key pixels:
  // (2 x 0 + 2 x 240) / 4 and (2 x 255 + 2 x 240) / 4.
  EXPECT_EQ(p.At(59, 37), RGB(120, 120, 247));
  // Column 40 is the first one drawn: (100 - 20) / 2. This probe is just left of it.
  EXPECT_EQ(p.At(39, 37), kFace);
  // 1:1: black where the picture has its key colour.
  p.panel.SetHalfSizeBitmap(false);
  p.panel.SetBitmapAlignment(kAlignLeft | kAlignTop);
  EXPECT_EQ(p.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(p.At(5, 5), RGB(0, 0, 255));
  p.panel.SetEnabled(true);
  EXPECT_EQ(p.At(5, 5), TEST_PANEL_LEFT);

  // A disabled picture of its own keeps its colours and its own key.
  EXPECT_TRUE(p.panel.LoadDisabledBitmap(TEST_PANEL_ODD, GetModuleHandleA(nullptr)));
  p.panel.SetEnabled(false);
  p.panel.SetHalfSizeBitmap(true);
  p.panel.SetBitmapAlignment(kAlignLeft | kAlignTop);
  EXPECT_EQ(p.At(3, 5), TEST_PANEL_LEFT);
}

TEST(PanelPicture, AMissingResourceLeavesNoPictureAndNothingDrawn) {
  PicturePanel p("NO_SUCH_PICTURE");
  EXPECT_FALSE(p.loaded);
  EXPECT_EQ(p.panel.GetBitmap(), nullptr);
  EXPECT_EQ(p.At(50, 40), kFace);
  // An assertion, because the checks below need a loaded picture and the disabled version made
  // with it.
  ASSERT_TRUE(p.panel.LoadBitmap(TEST_PANEL_EVEN, TmyPanel::ProgramModule()));
  EXPECT_FALSE(p.panel.LoadDisabledBitmap("NO_SUCH_PICTURE", GetModuleHandleA(nullptr)));
  // A failed load also drops the silhouette that was there before, so the panel has nothing to
  // show while disabled.
  EXPECT_EQ(p.panel.GetDisabledBitmap(), nullptr);
  p.panel.SetEnabled(false);
  // This point lies inside the centred picture area, x 40 to 59 and y 32 to 46; the enabled
  // picture is not used as a substitute.
  EXPECT_EQ(p.At(50, 40), kFace) << "disabled without a disabled picture: nothing drawn";
  EXPECT_FALSE(p.panel.LoadBitmap("NO_SUCH_PICTURE", TmyPanel::ProgramModule()));
  EXPECT_EQ(p.panel.GetBitmap(), nullptr) << "the old picture is gone";
}
