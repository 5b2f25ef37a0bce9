// HALVEX_GUI_TEST: real windows on the shared desktop.
// The tuning knob: its cursors, the dimple placed by SetValue, presses with
// either button through real mouse messages, the auto-repeat on the knob's
// timer and the hover fade, with the cursor read through the input seam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../../framework/tests/paintroot.h"
#include "mycomponent.h"
#include "myinput.h"
#include "myknob.h"

namespace {

constexpr COLORREF kFace = RGB(90, 90, 90);
constexpr COLORREF kDimple = RGB(255, 0, 0);

// Sums the three channels, 0 to 765. kFace gives 270, so a margin of 60 amounts to 20 per channel
// on a grey.
int Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }

// The pointer position in screen coordinates that the seam reports. It is global because the seam
// calls a plain function without context; the fixture's constructor resets it.
POINT gCursor = {0, 0};
BOOL SeamCursor(POINT* p) {
  *p = gCursor;
  return TRUE;
}

// A flat knob (no lighting): a face ring of radius 35 and a red dimple
// 15 pixels from the centre.
void BuildFlatKnob(Tmy_Knob* knob) {
  knob->SetFaceColor(kFace);
  knob->SetTextColor(kDimple);
  knob->AddBevel(35, static_cast<COLORREF>(-1), 0.0f, 1, 0);
  knob->AddDimpleBevel(5, kDimple, 0.0f, 1, 0);
  knob->SetDimpleRadius(15);
}

struct Turns {
  std::vector<std::pair<int, int>> seen;
  void Turn(TmyControl*, int speed, int* direction) { seen.emplace_back(speed, *direction); }
};

// The knob (81 x 81, centre (40, 40)) at (20, 20) in a popup at (10, 10):
// its screen rectangle is (30, 30)-(111, 111).
struct KnobWindow : ::testing::Test {
  // The knob needs the window as its parent, so the window is declared first and destroyed last.
  KnobWindow() : window("knob", WS_POPUP, 0, 10, 10, 200, 200, nullptr), knob(&window, 20, 20, 81, 81) {
    BuildFlatKnob(&knob);
    TmyBitmap32 scratch(81, 81);
    knob.WMPaint(scratch.GetDC());  // painting measures the knob
    knob.OnTurn.Bind(&Turns::Turn, &turns);
    TmyInputSeam seam = {};
    seam.cursorPos = &SeamCursor;
    SetInputSeam(&seam);
    // Outside the knob's screen rectangle, which starts at (30, 30), so no fixture test begins
    // with the pointer over the knob.
    gCursor = {5, 5};
  }
  ~KnobWindow() override { SetInputSeam(nullptr); }

  // Takes knob coordinates and adds the knob's offset in the window: (40, 70) becomes client (60,
  // 90). SendMessage returns after the handler has run, so a check can follow directly.
  void Send(UINT message, WPARAM keys, int x, int y) {
    SendMessageA(window.GetHandle(), message, keys, MAKELPARAM(20 + x, 20 + y));
  }
  // Calls the timer handler directly with the knob's current id, so ticks can be counted without
  // waiting for real time.
  void Tick() { knob.DoOnTimer(knob.GetTimer()); }

  TmyComponent window;
  Tmy_Knob knob;
  Turns turns;
};

}  // namespace

TEST(Knob, CursorsAre32By32MasksWithTheirHotSpotAndMirrorEachOther) {
  TmyPaintRoot root(40, 40);
  Tmy_Knob knob(&root, 0, 0, 40, 40);
  EXPECT_EQ(knob.GetTypeId(), 42);
  for (HCURSOR cursor : {knob.GetLowerCursor(), knob.GetUpperCursor()}) {
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 11u);
    EXPECT_EQ(info.yHotspot, 4u);
    BITMAP mask = {};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmHeight, 64) << "AND and XOR masks of a monochrome cursor";
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
  uint8_t andLower[128], xorLower[128], andUpper[128], xorUpper[128];
  BuildKnobCursorMasks(false, andLower, xorLower);
  BuildKnobCursorMasks(true, andUpper, xorUpper);
  int shape = 0;
  for (int y = 0; y < 32; ++y)
    for (int b = 0; b < 4; ++b) {
      // Row y of one mask equals row 31 - y of the other; the bytes within a row keep their order,
      // so the mirroring is vertical only.
      EXPECT_EQ(andLower[y * 4 + b], andUpper[(31 - y) * 4 + b]);
      EXPECT_EQ(xorLower[y * 4 + b], xorUpper[(31 - y) * 4 + b]);
      // A clear AND bit blanks the screen under it, so counting clear bits counts the pixels that
      // the cursor covers.
      for (int bit = 0; bit < 8; ++bit) shape += !(andLower[y * 4 + b] & (0x80 >> bit));
    }
  EXPECT_GT(shape, 60) << "a visible shape";
}

TEST(Knob, DimpleFollowsTheValueClockwiseFromTheRight) {
  TmyPaintRoot root(81, 81);
  Tmy_Knob knob(&root, 0, 0, 81, 81);
  BuildFlatKnob(&knob);
  // 0.25 is 90 degrees: the dimple's centre goes from (55, 40) to (40, 40 + 15) = (40, 55).
  knob.SetValue(0.25);
  root.Paint();
  EXPECT_EQ(knob.GetKnobRadius(), 35);
  EXPECT_EQ(root.Pixel(40, 55), kDimple) << "a quarter turn: straight below the centre";
  EXPECT_EQ(root.Pixel(55, 40), kFace);
  EXPECT_EQ(root.Pixel(40, 25), kFace);
  knob.SetValue(0.0);
  root.Paint();
  EXPECT_EQ(root.Pixel(55, 40), kDimple);
  EXPECT_EQ(root.Pixel(40, 55), kFace);
  EXPECT_EQ(root.Pixel(2, 2), kFace) << "outside the rings: the face colour";

  knob.SetDimpleRingColor(5, RGB(0, 0, 255));
  EXPECT_EQ(knob.GetDimpleRingColor(0), kDimple) << "an index past the rings changes nothing";
  EXPECT_EQ(knob.GetDimpleRingColor(5), CLR_INVALID);
  knob.SetDimpleRingColor(0, RGB(0, 0, 255));
  EXPECT_EQ(knob.GetDimpleRingColor(0), RGB(0, 0, 255));

  knob.ClearBevels();
  root.Paint();
  EXPECT_EQ(knob.GetKnobRadius(), 0);
  EXPECT_EQ(root.Pixel(55, 40), kFace);
}

TEST(Knob, RaisedRingsLightenOutwardTowardTheLowerRightAndSunkenOnesDarken) {
  TmyPaintRoot root(81, 81);
  Tmy_Knob knob(&root, 0, 0, 81, 81);
  knob.SetFaceColor(kFace);
  knob.AddBevel(35, static_cast<COLORREF>(-1), 1.0f, 1, 0);
  knob.SetShading(1.0f);
  root.Paint();
  // Lighting grows outward along the ring: a raised ring is lighter toward
  // the lower right (positive light factor) and darker toward the upper left.
  EXPECT_GT(Brightness(root.Pixel(60, 60)), Brightness(kFace) + 60);
  EXPECT_LT(Brightness(root.Pixel(20, 20)), Brightness(kFace) - 60);
  knob.ClearBevels();
  knob.AddBevel(35, static_cast<COLORREF>(-1), 1.0f, 0, 0);
  root.Paint();
  EXPECT_LT(Brightness(root.Pixel(60, 60)), Brightness(kFace) - 60);
}

TEST_F(KnobWindow, PressesTurnByTheDistanceWithTheHalfAndButtonGivingTheDirection) {
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 40, 70);
  Send(WM_LBUTTONUP, 0, 40, 70);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 40, 10);
  Send(WM_LBUTTONUP, 0, 40, 10);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, 40, 70);
  Send(WM_RBUTTONUP, 0, 40, 70);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, 40, 10);
  Send(WM_RBUTTONUP, 0, 40, 10);
  // (40, 70) is 30 below the centre and (40, 10) is 30 above. The left button turns +1 in the
  // lower half and -1 in the upper, and the right button reverses both.
  const std::vector<std::pair<int, int>> expected = {{30, 1}, {30, -1}, {30, -1}, {30, 1}};
  EXPECT_EQ(turns.seen, expected);
  turns.seen.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 40, 40);
  Send(WM_LBUTTONUP, 0, 40, 40);
  // (78, 78) is 38 off on both axes, about 54 from the centre: within the bounds but beyond the
  // radius of 35.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 78, 78);
  Send(WM_LBUTTONUP, 0, 78, 78);
  EXPECT_TRUE(turns.seen.empty()) << "the centre and the corners outside the circle do nothing";
}

TEST_F(KnobWindow, HoldingRepeatsAtTheTwelfthTickAndLeavingTheCircleStopsIt) {
  // The screen position of knob point (40, 70), so timer ticks that read the seam agree with the
  // message.
  gCursor = {70, 100};
  Send(WM_MOUSEMOVE, 0, 40, 70);
  ASSERT_TRUE(knob.IsHovering());
  ASSERT_NE(knob.GetTimer(), -1);
  EXPECT_EQ(knob.GetCursor(), knob.GetLowerCursor());
  Send(WM_MOUSEMOVE, 0, 40, 20);
  EXPECT_EQ(knob.GetCursor(), knob.GetUpperCursor());

  Send(WM_LBUTTONDOWN, MK_LBUTTON, 40, 70);
  EXPECT_EQ(turns.seen.size(), 1u) << "at once";
  for (int i = 0; i < 11; ++i) Tick();
  EXPECT_EQ(turns.seen.size(), 1u);
  Tick();
  EXPECT_EQ(turns.seen.size(), 2u) << "the 12th tick";
  EXPECT_TRUE(knob.IsRepeating());
  Tick();
  Tick();
  EXPECT_EQ(turns.seen.size(), 4u) << "then every tick";
  EXPECT_EQ(turns.seen.back(), std::make_pair(30, 1));

  Send(WM_MOUSEMOVE, MK_LBUTTON, 2, 2);  // inside the bounds, outside the circle
  EXPECT_FALSE(knob.IsRepeating());
  EXPECT_EQ(knob.GetCursor(), nullptr);
  Tick();
  Tick();
  EXPECT_EQ(turns.seen.size(), 4u) << "no more turns once the pointer left the circle";
  Send(WM_LBUTTONUP, 0, 2, 2);
}

TEST_F(KnobWindow, HoverLightsUpTenthByTenthAndFadesBackThenStopsItsTimer) {
  knob.SetShading(0.5f);
  gCursor = {70, 70};
  Send(WM_MOUSEMOVE, 0, 40, 40);
  EXPECT_FLOAT_EQ(knob.GetShading(), 0.6f);
  // From 0.6, four ticks reach 1.0; the other two show that it is capped.
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_FLOAT_EQ(knob.GetShading(), 1.0f) << "at most 1";
  // No mouse message is sent: the tick itself finds through the seam that the pointer has gone.
  gCursor = {5, 5};
  Tick();
  EXPECT_FALSE(knob.IsHovering());
  float previous = knob.GetShading();
  int ticks = 0;
  // The limit of 20 makes a timer that does not stop fail the test instead of hanging it.
  while (knob.GetTimer() != -1 && ticks < 20) {
    Tick();
    ++ticks;
    EXPECT_LE(knob.GetShading(), previous);
    previous = knob.GetShading();
  }
  EXPECT_EQ(knob.GetTimer(), -1) << "the fade ends and the timer stops";
  // From 1.0 down to 0.5 is five tenths, with one tick to spare.
  EXPECT_LE(ticks, 6);
  EXPECT_FLOAT_EQ(knob.GetShading(), 0.5f);
  EXPECT_FLOAT_EQ(knob.GetBaseShading(), 0.5f);
}
