// What the buttons draw, painted into memory bitmaps through the control
// tree: indicator sizes, the check box's steady caption, bitmap glyphs in
// their four colour modes, and the skinned gradient with its hover light.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../framework/tests/inputfixture.h"
#include "../../framework/tests/paintroot.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mydrawing.h"
#include "testimages.h"

namespace {

// The limits start inside out, so the first pixel found sets all four. If none is found they stay
// that way and Width and Height are meaningless negative numbers; count is then 0 and is the value
// to test.
struct InkBox {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// The box of the pixels in [x0, x1) x [y0, y1) that the predicate picks.
template <class Pick>
InkBox Ink(TmyPaintRoot& root, int x0, int y0, int x1, int y1, Pick pick) {
  InkBox box;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!pick(root.Pixel(x, y))) continue;
      ++box.count;
      if (x < box.left) box.left = x;
      if (x > box.right) box.right = x;
      if (y < box.top) box.top = y;
      if (y > box.bottom) box.bottom = y;
    }
  }
  return box;
}

// Compares channel by channel, so a large difference in one is not evened out by the others.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A premultiplied pixel over an opaque one, as per-pixel alpha blending
// composes them.
COLORREF Over(DWORD pixel, COLORREF under) {
  // The source channels already contain their alpha, so only the background is scaled. With alpha
  // 143, a source of 139 over 40 gives 139 + 40 * 112 / 255 = 156.
  const int a = static_cast<int>(pixel >> 24);
  auto channel = [&](int src, int dst) { return src + dst * (255 - a) / 255; };
  return RGB(channel((pixel >> 16) & 0xFF, GetRValue(under)), channel((pixel >> 8) & 0xFF, GetGValue(under)),
             channel(pixel & 0xFF, GetBValue(under)));
}

// The tinted mask pixel of a grey level a in the colour c.
DWORD Tint(DWORD a, COLORREF c) {
  // Divides by 256, not 255, so even the full level loses a little: 250 at level 255 becomes 249.
  // The result has red in bits 16 to 23, the reverse of a COLORREF.
  return (a << 24) | ((GetRValue(c) * a / 256) << 16) | ((GetGValue(c) * a / 256) << 8) | (GetBValue(c) * a / 256);
}

constexpr COLORREF kMarker = RGB(255, 0, 0);

}  // namespace

// Two thirds of the inner size: a 24-pixel button with a border of 3 on each side has 18 inside
// and gets an indicator of 12, and one without an inset gets 16.
TEST(ButtonPaint, AutomaticIndicatorIsTwoThirdsOfTheInnerSize) {
  TmyPaintRoot root(80, 40);
  root.SetFaceColor(RGB(0, 0, 0));
  root.SetTextColor(RGB(255, 255, 255));
  Tmy_Btn2 skinnedKind("", &root, 0, 0, 24, 24);  // border style 7, size 3: inner 18
  Tmy_Btn classic("", &root, 40, 0, 24, 24);
  classic.SetBorderStyle(0);  // no inset: 24
  for (Tmy_Btn* b : {static_cast<Tmy_Btn*>(&skinnedKind), &classic}) {
    b->SetKind(kGlyphSquare);
    b->SetIndicatorColor(kMarker);
  }
  root.Paint();
  const InkBox small = Ink(root, 0, 0, 24, 24, [](COLORREF c) { return c == kMarker; });
  EXPECT_EQ(small.Width(), 12);
  EXPECT_EQ(small.Height(), 12);
  // 144 is 12 x 12, so the square is filled completely and in the exact marker colour, with no
  // blended edge.
  EXPECT_EQ(small.count, 144);
  // The border of 3 plus half of the 6 pixels left over from 18 - 12.
  EXPECT_EQ(small.left, 6) << "centred in the face inside the bevel";
  const InkBox large = Ink(root, 40, 0, 64, 24, [](COLORREF c) { return c == kMarker; });
  EXPECT_EQ(large.Width(), 16);
  EXPECT_EQ(large.Height(), 16);

  // A fixed size, an offset, and a size that no longer fits draws nothing.
  classic.SetGlyphSize(5);
  classic.SetGlyphOffset(2, -1);
  root.Paint();
  const InkBox fixed = Ink(root, 40, 0, 64, 24, [](COLORREF c) { return c == kMarker; });
  EXPECT_EQ(fixed.Width(), 5);
  // Comes to 40 + 3 + 6 + 2 = 51, the half of 13 being rounded down; the top is 3 + 6 - 1 = 8. The
  // position is taken from the 18-pixel face, which is also why a size of 19 below draws nothing.
  EXPECT_EQ(fixed.left, 40 + 3 + (18 - 5) / 2 + 2);
  EXPECT_EQ(fixed.top, 3 + (18 - 5) / 2 - 1);
  classic.SetGlyphSize(19);
  root.Paint();
  EXPECT_EQ(Ink(root, 40, 0, 64, 24, [](COLORREF c) { return c == kMarker; }).count, 0);

  // Down or pressed, a by-state indicator takes the face colour; the
  // down colour of its own otherwise.
  classic.SetGlyphSize(0);
  classic.SetIndicatorColor(static_cast<COLORREF>(-1));
  classic.SetFaceColor(RGB(0, 0, 90));
  classic.SetDown(1, 0);
  root.Paint();
  // The point (52, 12) is the middle of the button that starts at x = 40, so it lies on the
  // indicator whatever its size.
  EXPECT_EQ(root.Pixel(52, 12), RGB(0, 0, 90));
  classic.SetIndicatorDownColor(RGB(0, 200, 0));
  root.Paint();
  EXPECT_EQ(root.Pixel(52, 12), RGB(0, 200, 0));
  classic.SetEnabled(false);
  root.Paint();
  // Disabled wins over down: the button is still down and has its own down colour, yet the
  // disabled text colour is shown.
  EXPECT_EQ(root.Pixel(52, 12), static_cast<COLORREF>(classic.GetDisabledTextColor()));

  classic.SetOutline(1);
  root.Paint();
  // Opposite corners of the 24 x 24 button. Its face is dark blue by now, so black there is not
  // the face.
  EXPECT_EQ(root.Pixel(40, 0), RGB(0, 0, 0));
  EXPECT_EQ(root.Pixel(63, 23), RGB(0, 0, 0));
}

TEST(ButtonPaint, AHeldButtonsCaptionSinksByAPixelButACheckBoxCaptionStays) {
  TmyPaintRoot root(100, 60);
  root.SetFaceColor(RGB(0, 0, 0));
  root.SetTextColor(RGB(255, 255, 255));
  Tmy_Btn check("Ab", &root, 0, 0, 100, 24);
  check.SetKind(kBtnKindCheckBox);
  EXPECT_EQ(check.GetBorderSize(), 1) << "a check box takes a thin frame";
  check.SetIndicatorAlignment(kAlignLeft | kAlignVCenter);
  check.SetAlignment(kAlignRight | kAlignVCenter);
  Tmy_Btn push("Ab", &root, 0, 30, 100, 24);
  push.SetAlignment(kAlignRight | kAlignVCenter);
  auto bright = [](COLORREF c) { return GetColorBrightness(c) > 500; };

  root.Paint();
  // The captions are aligned right, so the area from x = 50 holds the caption without the check
  // box, and its limits leave out the frame.
  const InkBox checkUp = Ink(root, 50, 1, 96, 23, bright);
  const InkBox pushUp = Ink(root, 50, 34, 96, 51, bright);
  const InkBox boxUp = Ink(root, 0, 1, 30, 23, [](COLORREF c) { return c != RGB(0, 0, 0); });
  // Without these two checks, areas with nothing drawn would compare as equal further down and the
  // test would pass on blank pictures.
  ASSERT_GT(checkUp.count, 5);
  ASSERT_GT(boxUp.count, 20) << "the check box is drawn at the left";
  check.SetDown(1, 0);
  push.SetDown(1, 0);
  root.Paint();
  const InkBox checkDown = Ink(root, 50, 1, 96, 23, bright);
  const InkBox pushDown = Ink(root, 50, 34, 96, 51, bright);
  const InkBox boxDown = Ink(root, 0, 1, 30, 23, [](COLORREF c) { return c != RGB(0, 0, 0); });
  EXPECT_EQ(checkDown.left, checkUp.left);
  EXPECT_EQ(checkDown.top, checkUp.top);
  // Same corner and same number of pixels: the check box caption has neither moved nor changed,
  // while the push button's moves one pixel right and down.
  EXPECT_EQ(checkDown.count, checkUp.count);
  EXPECT_EQ(pushDown.left, pushUp.left + 1);
  EXPECT_EQ(pushDown.top, pushUp.top + 1);
  EXPECT_NE(boxDown.count, boxUp.count) << "the ticked box differs from the empty one";
}

TEST(ButtonPaint, GlyphModesAreTheBitmapOrTintedMasksBlendedPerPixel) {
  TmyPaintRoot root(40, 40);
  const COLORREF face = RGB(40, 50, 60), text = RGB(250, 240, 10), disabled = RGB(90, 200, 120);
  root.SetFaceColor(face);
  root.SetTextColor(text);
  root.SetDisabledTextColor(disabled);
  // The glyph is centred: 5 + (30 - 16) / 2 = 12 in both directions.
  Tmy_Btn button("", &root, 5, 5, 30, 30);  // bevel 3: the glyph's corner at (12, 12)
  // A name that is not among the resources leaves the button without a glyph.
  button.LoadGlyph("NO_SUCH_GLYPH", nullptr);
  EXPECT_EQ(button.GetGlyph(), nullptr);
  button.LoadGlyph(TEST_GLYPH, reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(-1)));
  ASSERT_NE(button.GetGlyph(), nullptr) << "-1: the application's module";
  button.LoadGlyph(TEST_GLYPH, nullptr);
  ASSERT_NE(button.GetGlyph(), nullptr);
  EXPECT_EQ(button.GetGlyphColorMode(), 0);
  // Taken after the last LoadGlyph and read through all the mode changes below, so the test also
  // relies on the button recolouring this same bitmap in place.
  TmyBitmap32* glyph = button.GetGlyph();
  EXPECT_EQ(glyph->GetWidth(), TEST_GLYPH_SIZE);

  // Sample points: key, white, azure, red; grey levels 0, 255, 143, 85.
  const POINT at[4] = {{0, 0}, {5, 3}, {5, 7}, {5, 11}};
  const COLORREF own[4] = {face, TEST_GLYPH_WHITE, TEST_GLYPH_AZURE, TEST_GLYPH_RED};
  // The level is the mean of the three channels: azure gives (30 + 144 + 255) / 3 = 143 and red
  // 255 / 3 = 85. The key colour counts as 0 and so stays clear.
  const DWORD level[4] = {0, 255, 143, 85};

  EXPECT_EQ(glyph->GetPixel(0, 0), 0u);
  // Opaque pixels have full alpha, and the bitmap's channel order is the reverse of a COLORREF,
  // hence the swap. The key pixel above is zero in alpha as well as colour.
  EXPECT_EQ(glyph->GetPixel(5, 7), 0xFF000000u | SwapRedBlue(TEST_GLYPH_AZURE));
  root.Paint();
  // Compared exactly, as in this mode a pixel is either fully opaque or fully clear and nothing is
  // mixed.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(root.Pixel(12 + at[i].x, 12 + at[i].y), own[i]) << "mode 0, point " << i;

  struct Mode {
    int mode;
    COLORREF colour;
  } modes[] = {{3, text}, {1, face}, {2, disabled}, {3, text}};
  // Mode 3 comes first and again last. The same pixels must appear both times, which fails if a
  // tint is laid over the previous one instead of being made from the grey levels.
  for (const Mode& m : modes) {
    button.SetGlyphColorMode(m.mode);
    for (int i = 0; i < 4; ++i) {
      // For red in mode 3 the level is 85, so the text colour (250, 240, 10) becomes (83, 79, 3)
      // with alpha 85.
      EXPECT_EQ(glyph->GetPixel(static_cast<unsigned>(at[i].x), static_cast<unsigned>(at[i].y)), Tint(level[i], m.colour))
          << "mode " << m.mode << ", point " << i;
    }
  }

  // Painted by state: up with the style's colours is mode 3, disabled mode 2.
  button.SetGlyphFollowsStyle(1);
  root.Paint();
  // The mode is chosen while painting, so it is read after Paint, not straight after the setter.
  EXPECT_EQ(button.GetGlyphColorMode(), 3);
  for (int i = 0; i < 4; ++i) {
    // A tolerance of 2 allows for rounding in the system's blending. At the key point the tint is
    // zero and the expected colour is simply the face.
    EXPECT_TRUE(Near(root.Pixel(12 + at[i].x, 12 + at[i].y), Over(Tint(level[i], text), face), 2)) << "point " << i;
  }
  button.SetEnabled(false);
  root.Paint();
  EXPECT_EQ(button.GetGlyphColorMode(), 2);
  EXPECT_TRUE(Near(root.Pixel(12 + 5, 12 + 3), disabled, 2));
  EXPECT_EQ(root.Pixel(12, 12), face) << "the key colour lets the face show";
  button.SetEnabled(true);

  // A new style colour tints the glyph again in its mode.
  const COLORREF newText = RGB(0, 100, 255);
  // This paint brings the enabled button back from mode 2 to mode 3. Without it the glyph would
  // still carry the disabled colour's mode when the text colour changes.
  root.Paint();
  button.SetTextColor(newText);
  // No paint lies between the setter and this check: the new text colour recolours the glyph at
  // once.
  EXPECT_EQ(glyph->GetPixel(5, 7), Tint(143, newText));
  button.SetGlyphColorMode(0);
  EXPECT_EQ(glyph->GetPixel(5, 11), 0xFF000000u | SwapRedBlue(TEST_GLYPH_RED)) << "mode 0 is rebuilt from the bitmap";
}

TEST(ButtonPaint, SkinnedFaceIsAGradientAroundTheBaseLitByHoverAndDown) {
  TInputFixture input;
  TmyPaintRoot root(60, 30);
  const COLORREF parentFace = RGB(10, 20, 30), face = RGB(100, 120, 140), back = RGB(150, 60, 30);
  root.SetFaceColor(parentFace);
  Tmy_Btn2 button("", &root, 0, 0, 40, 20);
  button.SetSkinned(true);
  button.SetBorderStyle(0);
  button.SetFaceColor(face);
  button.SetBackColor(back);
  // The low byte of the shadow value is the strength of the gradient. At 0 all rows would have one
  // colour and the row checks would show nothing, so the test stops there.
  const int k = button.GetShadow() & 0xFF;
  ASSERT_GT(k, 0);

  // The expected colour of a row in the 20-pixel face: row 0 is lighter by k / 255, row 10 is the
  // base itself and row 19 is changed by -0.9 * k / 255, that is darker.
  auto row = [&](COLORREF base, int y) { return LightenColor(base, (10.0 - y) / 10.0 * k / 255.0); };
  root.Paint();
  for (int y = 0; y < 20; ++y) EXPECT_EQ(root.Pixel(20, y), row(face, y)) << "row " << y;
  EXPECT_EQ(root.Pixel(20, 10), face) << "the middle row is the base";
  // The face leaves its four corner pixels to the parent's colour, which gives it a rounded look.
  EXPECT_EQ(root.Pixel(0, 0), parentFace);
  EXPECT_EQ(root.Pixel(39, 0), parentFace);
  EXPECT_EQ(root.Pixel(0, 19), parentFace);
  EXPECT_EQ(root.Pixel(39, 19), parentFace);
  button.SetTabStyle(1);
  root.Paint();
  // The lower corner now has the gradient's own colour, while the upper one is still cut.
  EXPECT_EQ(root.Pixel(0, 19), row(face, 19)) << "a tab keeps its bottom corners";
  EXPECT_EQ(root.Pixel(0, 0), parentFace);
  button.SetTabStyle(0);

  // Border style 8 (two rings here): the face's top corners take the
  // parent's face, its bottom corners black.
  button.SetBorderStyle(8);
  button.SetBorderSize(2);
  root.Paint();
  // Two rings on a 40 x 20 button leave a face from (2, 2) to (37, 17), and these are its corners.
  EXPECT_EQ(root.Pixel(2, 2), parentFace);
  EXPECT_EQ(root.Pixel(37, 2), parentFace);
  EXPECT_EQ(root.Pixel(2, 17), RGB(0, 0, 0));
  EXPECT_EQ(root.Pixel(37, 17), RGB(0, 0, 0));
  // The gradient starts at the face and not at the button's edge, so row 2 has the full lightening
  // that row 0 had without a border.
  EXPECT_EQ(root.Pixel(20, 2), LightenColor(face, static_cast<double>(k) / 255.0)) << "the face's top row";
  button.SetBorderStyle(0);

  // Hovered to the full level: half of 80/255 lighter; down: the back colour
  // at the full 80/255.
  input.cursor = {5, 5};
  root.RouteMouseEvent(0, 0, 5, 5);
  // The fade timer is driven by hand, so no real time passes. Level 80 is asserted because the
  // colours below are worked out from it.
  for (int i = 0; i < 4; ++i) input.Tick(button.GetFadeTimer());
  ASSERT_EQ(button.GetHoverLevel(), 80);
  root.Paint();
  // Row 10 has no gradient of its own, so what differs from the face here is the hover light
  // alone.
  EXPECT_EQ(root.Pixel(20, 10), LightenColor(face, 80 / 255.0 / 2));
  button.SetDown(1, 0);
  root.Paint();
  EXPECT_EQ(root.Pixel(20, 10), LightenColor(back, 80 / 255.0));
  // The light is applied to the back colour first and the gradient to the result; row 3 has 0.7 of
  // the gradient's strength.
  EXPECT_EQ(root.Pixel(20, 3), row(LightenColor(back, 80 / 255.0), 3));

  // Through a back buffer the same picture; a resize renews the buffer.
  const COLORREF direct = root.Pixel(20, 3);
  button.SetDoubleBuffered(1);
  ASSERT_NE(button.GetBackBuffer(), nullptr);
  root.Paint();
  EXPECT_EQ(root.Pixel(20, 3), direct);
  button.Resize(50, 20);
  // The buffer follows the button's new width without a paint in between.
  EXPECT_EQ(button.GetBackBuffer()->GetWidth(), 50);
  button.SetDoubleBuffered(0);
  EXPECT_EQ(button.GetBackBuffer(), nullptr);
}

TEST(ButtonPaint, ASkinnedDownCaptionTakesTheFaceColourUnlessPlainDown) {
  TmyPaintRoot root(100, 30);
  const COLORREF text = RGB(255, 255, 255), face = RGB(0, 0, 120);
  root.SetFaceColor(RGB(0, 0, 0));
  Tmy_Btn2 button("Mode", &root, 0, 0, 100, 30);
  button.SetSkinned(true);
  button.SetBorderStyle(0);
  button.SetFaceColor(face);
  button.SetTextColor(text);
  button.SetBackColor(RGB(60, 0, 0));
  // Given the same colour as the text on purpose: the check after the button goes down expects
  // this indicator to change along with the caption.
  button.SetIndicatorColor(text);
  // Exact matches pick the solid parts of the letters and pass over their blended edges.
  auto white = [&](COLORREF c) { return c == text; };
  auto faceInk = [&](COLORREF c) { return c == face; };

  root.Paint();
  EXPECT_GT(Ink(root, 1, 1, 99, 29, white).count, 0) << "up: the text colour";
  button.SetDown(1, 0);
  root.Paint();
  // The area leaves out the outermost pixels, so corners and edge do not enter the count.
  EXPECT_EQ(Ink(root, 1, 1, 99, 29, white).count, 0) << "down: no text colour left";
  // A down button builds its gradient from the back colour, a dark red, so pixels of the blue face
  // colour must belong to the caption.
  EXPECT_GT(Ink(root, 1, 1, 99, 29, faceInk).count, 0) << "down: the caption in the face colour";
  EXPECT_EQ(button.GetIndicatorDownColor(), face) << "an indicator in the text colour turns to the face colour";
  // The button is still down here; the setting changes its colours and not its state.
  button.SetPlainDown(1);
  root.Paint();
  EXPECT_GT(Ink(root, 1, 1, 99, 29, white).count, 0) << "plain down keeps the up colours";
}
