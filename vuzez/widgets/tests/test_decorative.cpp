// HALVEX_GUI_TEST: real windows on the shared desktop.
// Decorative controls: the logo's tint and its re-tint when the parent's face
// changes, the framed bitmap and its size, the blended picture, the scrolling
// label's ticks, wrap and fit, and the invisible panel's background.
#include <gtest/gtest.h>

#include <vector>

#include "../../framework/tests/paintroot.h"
#include "mycomponent.h"
#include "mydrawing.h"
#include "mylogo.h"
#include "myscrollbar.h"
#include "myscrollpanel.h"

namespace {

// A top-down 32-bit bitmap of the caller's own, drawn pixel by pixel
// (colours as COLORREF).
template <class Fill>
HBITMAP MakeBitmap(int w, int h, Fill fill) {
  // The negative height makes the bitmap top-down, so row y starts at y * w. Rows of 32-bit pixels
  // need no padding. The caller has to delete the returned handle.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<DWORD*>(bits);
  // A COLORREF keeps red in its lowest byte, while the bitmap's DWORD keeps blue there, hence the
  // swap for every pixel.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[y * w + x] = SwapRedBlue(fill(x, y));
  GdiFlush();
  return bitmap;
}

// Compares channel by channel, for blends whose rounding may differ by a step. The channel values
// widen to int before the subtraction, so a negative difference is handled by abs.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return abs(GetRValue(a) - GetRValue(b)) <= tolerance && abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// One pixel column of the root's surface, top to bottom.
std::vector<COLORREF> Column(TmyPaintRoot* root, int x, int top, int bottom) {
  // The bottom row is excluded. Whole columns are compared so that a sideways shift of the text
  // can be checked pixel for pixel.
  std::vector<COLORREF> column;
  for (int y = top; y < bottom; ++y) column.push_back(root->Pixel(x, y));
  return column;
}

}  // namespace

TEST(Logo, TintsFromTheFaceColourToTheLogoColourAndFollowsTheParentsFace) {
  TmyPaintRoot root(80, 40);
  root.SetFaceColor(RGB(0, 0, 80));
  // A dark background with a white square and a grey one.
  HBITMAP source = MakeBitmap(30, 20, [](int x, int y) -> COLORREF {
    if (x >= 5 && x < 10 && y >= 5 && y < 10) return RGB(255, 255, 255);
    if (x >= 15 && x < 20 && y >= 5 && y < 10) return RGB(140, 140, 140);
    return RGB(30, 30, 30);
  });
  auto* logo = new TmyLogo(&root, 10, 10, source, RGB(255, 0, 0));
  DeleteObject(source);  // the logo keeps its own picture
  EXPECT_EQ(logo->GetTypeId(), 55);
  EXPECT_EQ(logo->GetBoundsWidth(), 30);
  EXPECT_EQ(logo->GetBoundsHeight(), 20);

  // The tint follows the sum of the three channels above the background's sum, 3 * 30 = 90. White
  // gives 675 * 255 / 678 = 253, just short of the full logo colour, and the grey square 330 * 255
  // / 678 = 124.
  const int b0 = 90;
  const int white = (765 - b0) * 255 / (768 - b0);
  const int grey = (420 - b0) * 255 / (768 - b0);
  struct Case {
    COLORREF face;
  } faces[] = {{RGB(0, 0, 80)}, {RGB(200, 200, 0)}};
  // The second face colour is the real test of following: the logo was built under the first one
  // and has to be tinted again from the picture it kept.
  for (const Case& c : faces) {
    root.SetFaceColor(static_cast<int>(c.face));
    root.Paint();
    EXPECT_EQ(root.Pixel(11, 11), c.face) << "the background takes the parent's face";
    // The logo sits at 10, 10, so this is its own pixel 7, 7 in the white square; 27, 17 on the
    // next line is 17, 7 in the grey one.
    EXPECT_EQ(root.Pixel(17, 17), BlendColors(c.face, RGB(255, 0, 0), white));
    EXPECT_EQ(root.Pixel(27, 17), BlendColors(c.face, RGB(255, 0, 0), grey));
    EXPECT_EQ(logo->GetFaceColor(), static_cast<int>(c.face));
  }
}

TEST(Logo, PixelsDarkerThanTheBackgroundStayBackground) {
  TmyPaintRoot root(20, 20);
  root.SetFaceColor(RGB(10, 120, 10));
  // The left half has the sum 300 and the right half 0. The tint formula would give -300 * 255 /
  // 468, about -163, for the black pixels, so it has to stop at 0 and leave the plain face colour.
  HBITMAP source = MakeBitmap(4, 4, [](int x, int) -> COLORREF { return x < 2 ? RGB(100, 100, 100) : RGB(0, 0, 0); });
  TmyLogo logo(&root, 0, 0, source, RGB(255, 255, 255));
  DeleteObject(source);
  EXPECT_EQ(logo.GetPicture()->GetPixel(3, 1), 0);
  root.Paint();
  EXPECT_EQ(root.Pixel(3, 1), RGB(10, 120, 10));
}

TEST(BitmapControl, DrawsTheBitmapInsideItsFrameAndGrowsWithTheFrame) {
  TmyPaintRoot root(60, 60);
  root.SetFaceColor(RGB(255, 255, 255));
  HBITMAP source = MakeBitmap(10, 8, [](int x, int) -> COLORREF { return x < 5 ? RGB(255, 0, 0) : RGB(0, 0, 255); });
  TmyBitmapControl control(&root, 5, 5, source);
  DeleteObject(source);
  EXPECT_EQ(control.GetTypeId(), 57);
  EXPECT_EQ(control.GetBoundsWidth(), 10);
  // The control was sized to the bitmap, 10 by 8. A one-pixel frame is added outside it, making 12
  // by 10, instead of covering the picture's edge.
  control.SetBorderStyle(1);
  control.SetBorderSize(1);
  const int b = control.GetBorderWidth();
  ASSERT_EQ(b, 1);
  EXPECT_EQ(control.GetBoundsWidth(), 10 + 2 * b);
  EXPECT_EQ(control.GetBoundsHeight(), 8 + 2 * b);
  root.Paint();
  EXPECT_EQ(root.Pixel(5 + b, 5 + b), RGB(255, 0, 0)) << "the picture starts inside the frame";
  // The picture's last pixel, 9 and 7 from its first, shows that nothing is cut off at the right
  // or the bottom.
  EXPECT_EQ(root.Pixel(5 + b + 9, 5 + b + 7), RGB(0, 0, 255));

  // Without a source bitmap the control makes one of the size it is given.
  TmyBitmapControl empty(&root, 0, 40, 12, 6);
  EXPECT_EQ(empty.GetBitmap()->GetWidth(), 12);
  EXPECT_EQ(empty.GetBitmap()->GetHeight(), 6);
}

TEST(TransparentDC, BlendsItsPictureOverTheParentAndKeepsItWhenResized) {
  TmyPaintRoot root(60, 40);
  root.SetFaceColor(RGB(0, 0, 0));
  TmyTransparentDC over(&root, 10, 10, 20, 10, 128);
  EXPECT_TRUE(over.IsTransparent());
  RECT r = {0, 0, 20, 10};
  FillRectColor(over.GetBitmap()->GetDC(), &r, RGB(200, 100, 0));
  // Resizing before the first paint means the drawn colour can only come from the old bitmap,
  // copied into the larger one.
  over.Resize(30, 12);
  EXPECT_EQ(over.GetBitmap()->GetWidth(), 30);
  root.Paint();
  // Blending at 128 of 255 over black halves each channel, 200, 100, 0 to about 100, 50, 0; the
  // tolerance of 2 takes up the rounding. The point is 5, 5 inside the control, within its old
  // area.
  EXPECT_TRUE(Near(root.Pixel(15, 15), RGB(100, 50, 0), 2)) << "the old picture kept at the top-left corner";
  EXPECT_EQ(root.Pixel(5, 5), RGB(0, 0, 0));
}

// Black text on a white root without a border, so the column comparisons and the search for ink
// see the label alone.
class ScrollingLabel : public ::testing::Test {
protected:
  void SetUp() override {
    root.SetFaceColor(RGB(255, 255, 255));
    root.SetTextColor(RGB(0, 0, 0));
    root.SetBorderStyle(0);
  }
  // Calls the timer handler with the label's own timer id, so n steps happen at once and none
  // depends on the clock.
  void Tick(TmyHorizScrollingLabel* label, int n) {
    for (int i = 0; i < n; ++i) label->DoOnTimer(label->GetTimerId());
  }
  TmyPaintRoot root{200, 40};
};

TEST_F(ScrollingLabel, AnEmptyTextKeepsTheHeightOfOneLine) {
  TmyHorizScrollingLabel label(&root, "", 100000, 0, 0, 100);
  SIZE x;
  label.GetTextExtent("X", &x);
  EXPECT_EQ(label.GetTypeId(), 43);
  // The height is measured with "X" in the label's own font, since an empty text has no height to
  // take.
  EXPECT_EQ(label.GetBoundsHeight(), x.cy + 2 * label.GetBorderWidth());
  EXPECT_EQ(label.GetBoundsWidth(), 100);
}

TEST_F(ScrollingLabel, MovesOnePixelATickAndWrapsWithoutAGap) {
  TmyHorizScrollingLabel label(&root, "Radio Station Name Far Too Long", 100000, 10, 5, 80);
  const int width = label.GetTextWidth();
  // The label scrolls only when its text is wider than itself, so the rest of the test would mean
  // nothing without this.
  ASSERT_GT(width, 80);
  // The text starts two pixels inside the label, which itself stands at x = 10.
  const int left = 10 + 2, top = 5, bottom = 5 + label.GetBoundsHeight();
  root.Paint();
  // Sixty columns of the unmoved text serve as the reference for both later pictures.
  std::vector<std::vector<COLORREF>> still;
  for (int x = left; x < left + 60; ++x) still.push_back(Column(&root, x, top, bottom));

  Tick(&label, 3);
  EXPECT_EQ(label.GetScrollOffset(), 3);
  root.Paint();
  // After three ticks a column shows what stood three to its right. Fifty columns are compared
  // because the index reaches 49 + 3 = 52, inside the sixty saved.
  for (int x = left; x < left + 50; ++x)
    ASSERT_EQ(Column(&root, x, top, bottom), still[static_cast<size_t>(x - left + 3)]) << "column " << x;

  // Near the end the text's start follows its end at once.
  Tick(&label, width - 3 - 10);
  EXPECT_EQ(label.GetScrollOffset(), width - 10);
  root.Paint();
  for (int x = left + 10; x < left + 60; ++x)
    ASSERT_EQ(Column(&root, x, top, bottom), still[static_cast<size_t>(x - left - 10)]) << "column " << x;

  // Eleven more ticks make width + 1, which has to come out as 1, because the offsets width and 0
  // show the same picture.
  Tick(&label, 11);
  EXPECT_EQ(label.GetScrollOffset(), 1) << "past the text's width the offset starts again";
}

TEST_F(ScrollingLabel, AFittingTextStandsStillTwoPixelsIn) {
  TmyHorizScrollingLabel label(&root, "Radio Station Name Far Too Long", 100000, 10, 5, 60);
  Tick(&label, 5);
  EXPECT_EQ(label.GetScrollOffset(), 5);
  // A shorter text leaves the offset at 5 until the next paint finds that it fits and sets it to
  // 0. A caller that reads the offset between the two still gets the old one.
  label.SetText("DW");
  EXPECT_EQ(label.GetScrollOffset(), 5) << "the paint, not the text, resets the offset";
  root.Paint();
  EXPECT_EQ(label.GetScrollOffset(), 0);
  Tick(&label, 4);
  EXPECT_EQ(label.GetScrollOffset(), 0) << "a text that fits never scrolls";

  // The first dark column is 2 pixels inside the label.
  int firstInk = -1;
  // Searches column by column from the label's left edge. The inner break leaves only the rows;
  // the outer loop ends because firstInk is no longer negative. Ink at 12 or 13 passes, since a
  // letter may begin a pixel after its origin.
  for (int x = 10; x < 70 && firstInk < 0; ++x)
    for (int y = 5; y < 5 + label.GetBoundsHeight(); ++y)
      if (GetRValue(root.Pixel(x, y)) < 128) {
        firstInk = x;
        break;
      }
  EXPECT_GE(firstInk, 12);
  EXPECT_LE(firstInk, 13);
}

TEST_F(ScrollingLabel, AHiddenOrDisabledLabelDoesNotScroll) {
  TmyHorizScrollingLabel label(&root, "Radio Station Name Far Too Long", 100000, 10, 5, 60);
  // Ticks that come while the label is hidden or disabled are dropped, not saved up: after four of
  // them the offset is still 0, and two more make just 2.
  label.SetVisible(false);
  Tick(&label, 2);
  label.SetVisible(true);
  label.SetEnabled(false);
  Tick(&label, 2);
  EXPECT_EQ(label.GetScrollOffset(), 0);
  label.SetEnabled(true);
  Tick(&label, 2);
  EXPECT_EQ(label.GetScrollOffset(), 2);
}

TEST(InvisiblePanel, FillsItsParentAndPaintsItsParentsFace) {
  TmyComponent window("window", WS_POPUP, 0, 10, 10, 120, 80, nullptr);
  window.SetFaceColor(RGB(12, 200, 34));
  window.SetBorderStyle(0);
  // The panel gets only the parent's handle and no size, so its 120 by 80 has to come from the
  // parent, which has no border to take any of it away.
  TmyInvisiblePanel* panel = new TmyInvisiblePanel(window.GetHandle());
  EXPECT_EQ(panel->GetTypeId(), 16);
  EXPECT_EQ(panel->GetAlign(), 7);
  EXPECT_EQ(panel->GetBoundsWidth(), 120);
  EXPECT_EQ(panel->GetBoundsHeight(), 80);
  TmyBitmap32 canvas(120, 80);
  // The message carries the DC to paint on, here that of a bitmap, so the hidden window's
  // background can be read back. The answer 1 tells Windows the background is done.
  EXPECT_EQ(SendMessageA(panel->GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.GetDC()), 0), 1);
  EXPECT_EQ(GetPixel(canvas.GetDC(), 60, 40), RGB(12, 200, 34));
}

TEST(ScrollPanel, TheBarShowsOnlyWhileTheContentIsTaller) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 10, 10, 300, 200, nullptr);
  auto* panel = new TmyScrollPanel(window.GetHandle(), 0, 0, 200, 150);
  EXPECT_EQ(panel->GetTypeId(), 56);
  TmyComponent* viewport = panel->GetViewport();
  TmyComponent* content = panel->GetContent();
  Tmy_ScrollBar* bar = panel->GetScrollBar();
  EXPECT_EQ(bar->GetBoundsWidth(), 2 * panel->GetBorderWidth() + 10);
  EXPECT_EQ(content->GetBoundsWidth(), viewport->GetWidth()) << "the content is as wide as the viewport";
  // The cases switch the bar on and off in turn, so both directions are covered. Content exactly
  // as tall as the viewport needs no bar; one pixel more does.
  struct Case {
    int height;
    bool bar;
  } cases[] = {{50, false}, {400, true}, {viewport->GetHeight(), false}, {viewport->GetHeight() + 1, true}};
  for (const Case& c : cases) {
    content->Resize(content->GetBoundsWidth(), c.height);
    // Resizing the content is followed by Update, which decides about the bar and fits the widths
    // again.
    panel->Update();
    EXPECT_EQ(!bar->IsHidden(), c.bar) << c.height;
    // The bar takes its width from the viewport, so the content has to narrow with it and widen
    // again once the bar goes.
    EXPECT_EQ(content->GetBoundsWidth(), viewport->GetWidth()) << "the viewport follows the bar";
  }
  content->Resize(content->GetBoundsWidth(), 400);
  panel->Update();
  // The content is 400 tall in a panel of 150, so position 120 lies well inside the scroll range
  // and is not cut.
  bar->SetPosition(120);
  EXPECT_EQ(content->GetTop(), -120) << "the content moves up by the position";
}
