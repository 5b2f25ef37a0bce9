// HALVEX_GUI_TEST: real windows on the shared desktop.
// The S-meter: its readout texts, its scale rows and needle read back by
// pixels at the places the arc geometry gives, its guards against a geometry
// without a scale, and its deferred repaints; the balance meter's bar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "../../framework/tests/paintroot.h"
#include "mycomponent.h"
#include "mysmeter.h"

namespace {

constexpr COLORREF kBack = RGB(0, 0, 0);
constexpr COLORREF kScale = RGB(255, 255, 255);
constexpr COLORREF kNeedle = RGB(0, 255, 0);

void StyleForPixels(TmyControl* c) {
  c->SetBackColor(kBack);
  c->SetFaceColor(kBack);
  c->SetTextColor(kScale);
  c->SetDisabledTextColor(RGB(128, 128, 128));
  c->SetShadow(0);
}

int Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }
// Brightness up to which a pixel counts as unlit: a tenth of full white is about 76 of 765, so an
// arc's soft edge stays below it.
constexpr int kFaint = 100;

// A meter at the root's origin (no border), so control and layer pixels
// coincide.
struct MeterFixture : ::testing::Test {
  MeterFixture() : root(200, 100) {
    StyleForPixels(&root);
    meter = new Tmy_SMeter(&root, 0, 0, 180, 90, -140, 0);
    meter->SetNeedleColor(kNeedle);
    meter->SetReadouts(0, 0, 0);
  }
  ~MeterFixture() override { delete meter; }

  // Maps the range linearly onto minus to plus the half angle, with 0 pointing straight up: on
  // -140 to 0, -70 dBm gives t = 0.5 and angle 0. The range must not be empty, since its width is
  // the divisor.
  double Angle(float dbm) const {
    const double t = (dbm - meter->GetLevelMin()) / (meter->GetLevelMax() - meter->GetLevelMin());
    return (t - 0.5) * 2.0 * meter->GetHalfAngle();
  }
  // The column of the mark's radial line at distance d from the centre.
  double ColumnAt(float dbm, int d) const { return meter->GetCentreX() + d * std::tan(Angle(dbm)); }
  int RowOfDistance(int d) const { return meter->GetArcCentreY() - d; }
  // The rows above the centre at which the mark's line crosses the circle of this radius. The
  // mid-scale mark stands upright and gives the radius itself; slanted ones give less.
  int TickStart(float dbm, int radius) const { return static_cast<int>(radius * std::cos(Angle(dbm))); }

  COLORREF ScalePixel(int x, int y) const {
    return SwapRedBlue(meter->GetScaleLayer()->GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)));
  }
  // The tick's anti-aliased pixel pair at distance d is lit (together they
  // hold the full colour), and the columns three to the side are not. Two
  // rows above its circle, an arc's own smoothing adds at most a tenth.
  ::testing::AssertionResult TickAt(float dbm, int d) {
    const double x = ColumnAt(dbm, d);
    const int ix = static_cast<int>(std::floor(x)), y = RowOfDistance(d);
    // The line's light is shared by two neighbouring columns, so the brighter one has at least
    // half of it. White gives about 127 per channel; 125 leaves room for rounding.
    const int lit = std::max(Brightness(ScalePixel(ix, y)), Brightness(ScalePixel(ix + 1, y)));
    if (lit < 3 * 125) return ::testing::AssertionFailure() << dbm << " dBm: no tick at (" << ix << ", " << y << ")";
    if (Brightness(ScalePixel(ix - 3, y)) > kFaint || Brightness(ScalePixel(ix + 4, y)) > kFaint)
      return ::testing::AssertionFailure() << dbm << " dBm: the tick is wider than its pixel pair";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult NothingAt(float dbm, int d) {
    const double x = ColumnAt(dbm, d);
    const int ix = static_cast<int>(std::floor(x)), y = RowOfDistance(d);
    if (Brightness(ScalePixel(ix, y)) > kFaint || Brightness(ScalePixel(ix + 1, y)) > kFaint)
      return ::testing::AssertionFailure() << dbm << " dBm: a mark at (" << ix << ", " << y << ")";
    return ::testing::AssertionSuccess();
  }

  TmyPaintRoot root;
  Tmy_SMeter* meter;
};

}  // namespace

TEST(SMeterReadouts, LevelsReadInDbmSUnitsAndVoltsAtFiftyOhms) {
  struct Case {
    float level;
    bool shift;
    const char* dbm;
    const char* s;
    const char* volts;
  };
  // Worked through for -73.2 dBm: 4.8e-11 W into 50 ohms is the root of 2.4e-9, about 49
  // microvolts. The S steps are 6 dB up to S9 at -73 dBm, then tens of dB; with the shift S9
  // stands at -93. The -0.4 row shows that a rounded zero has no minus sign.
  const Case cases[] = {
      {-73.2f, false, "-73 dBm", "S9", "49\xB5V"},
      {-140.0f, false, "-140 dBm", "S1", "0.02\xB5V"},
      {-119.0f, false, "-119 dBm", "S1", "0.25\xB5V"},
      {-118.2f, false, "-118 dBm", "S2", "0.28\xB5V"},
      {-100.0f, false, "-100 dBm", "S5", "2.2\xB5V"},
      {-40.0f, false, "-40 dBm", "S9+30", "2.2 mV"},
      {22.9f, false, "23 dBm", "S9+90", nullptr},
      {24.0f, false, "24 dBm", "S9+100", nullptr},
      {-93.2f, true, "-93 dBm", "S9", nullptr},
      {-0.4f, false, "0 dBm", "S9+70", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_STREQ(SMeterDbmReadout(c.level).GetText(), c.dbm);
    EXPECT_STREQ(SMeterSUnitReadout(c.level, c.shift).GetText(), c.s);
    if (c.volts) {
      EXPECT_STREQ(SMeterMicrovoltReadout(c.level).GetText(), c.volts);
    }
  }
  // One microvolt across 50 ohms is 2e-14 W, or 2e-11 mW, which is -106.99 dBm. 10000 times the
  // voltage adds 80 dB.
  EXPECT_NEAR(SMeterMicrovoltLevel(1.0), -106.99, 0.005);
  EXPECT_NEAR(SMeterMicrovoltLevel(10000.0), -26.99, 0.005);
}

TEST_F(MeterFixture, DbRowTicksEveryTenDbWithLongerTicksAtTheLabelledTwenties) {
  EXPECT_EQ(meter->GetTypeId(), 41);
  meter->SetScales(1, 0, 0);
  root.Paint();
  // With a zero half angle the marks would share one column and the checks below would mean
  // nothing.
  ASSERT_GT(meter->GetHalfAngle(), 0.0f);
  const int r = meter->GetScaleRadius();
  for (int w = -140; w <= 0; w += 10) {
    const int start = TickStart(static_cast<float>(w), r);
    // Two rows out lies inside both tick lengths; four rows out lies only inside the longer one,
    // which separates 5 from 3.
    EXPECT_TRUE(TickAt(static_cast<float>(w), start + 2));
    if (w % 20 == 0) {
      EXPECT_TRUE(TickAt(static_cast<float>(w), start + 4)) << "length 5";
    } else {
      EXPECT_TRUE(NothingAt(static_cast<float>(w), start + 4)) << "length 3";
    }
    EXPECT_TRUE(NothingAt(static_cast<float>(w) + 5.0f, start + 2)) << "nothing between the marks";
  }
}

TEST_F(MeterFixture, SRowAndMicrovoltRowPlaceTheirMarksOnTheDbmScale) {
  meter->SetScales(0, 1, 0);
  root.Paint();
  int r = meter->GetScaleRadius();
  // S1 is eight steps of 6 dB below S9: -73 - 48 = -121. Above S9 the marks go in tens, from -63
  // up to -3.
  for (float mark : {-121.0f, -73.0f, -63.0f, -3.0f}) EXPECT_TRUE(TickAt(mark, TickStart(mark, r) + 2));
  EXPECT_TRUE(NothingAt(-76.0f, TickStart(-76.0f, r) + 2));
  EXPECT_TRUE(NothingAt(7.0f - 10.0f, TickStart(-10.0f, r) + 2)) << "the mark past 0 dBm is not drawn";

  meter->SetSUnitShift(1);
  root.Paint();
  EXPECT_TRUE(TickAt(-93.0f, TickStart(-93.0f, r) + 2)) << "S9 moves 20 dB down";
  EXPECT_TRUE(TickAt(-83.0f, TickStart(-83.0f, r) + 2));
  EXPECT_TRUE(NothingAt(-88.0f, TickStart(-88.0f, r) + 2));

  meter->SetScales(0, 0, 1);
  root.Paint();
  // Read again, since another set of rows may have its scale at another radius.
  r = meter->GetScaleRadius();
  for (double uv : {1.0, 10.0, 10000.0}) {
    const float at = static_cast<float>(SMeterMicrovoltLevel(uv));
    EXPECT_TRUE(TickAt(at, TickStart(at, r) + 2)) << uv << " uV";
  }
  // 100000 microvolts is -6.99 dBm, inside the range -140 to 0, so its absence is a rule of the
  // row and not the range's cut-off.
  const float hundredThousand = static_cast<float>(SMeterMicrovoltLevel(100000.0));
  EXPECT_TRUE(NothingAt(hundredThousand, TickStart(hundredThousand, r) + 2)) << "100000 uV is never drawn";
}

TEST_F(MeterFixture, NeedleRunsAlongTheRadiusOfItsClampedLevelInItsColourWhileEnabled) {
  meter->SetScales(1, 0, 0);
  for (float level : {-50.0f, -130.0f, 20.0f}) {
    meter->SetLevel(level);
    root.Paint();
    // The setter limits the level, so 20 comes back as 0; the needle is looked for at the value
    // kept, not the one passed.
    const float shown = meter->GetLevel();
    EXPECT_LE(shown, 0.0f);
    // Samples rows 60, 69, 78 and 87, so the needle's slope is checked and not just one point.
    for (int y = 60; y < 88; y += 9) {
      const double x = ColumnAt(shown, meter->GetArcCentreY() - y);
      const int ix = static_cast<int>(std::floor(x));
      const COLORREF a = root.Pixel(ix, y), b = root.Pixel(ix + 1, y);
      EXPECT_GT(std::max(GetGValue(a), GetGValue(b)), 128) << level << " at row " << y;
      EXPECT_EQ(root.Pixel(ix - 3, y), kBack);
    }
  }
  EXPECT_EQ(meter->GetLevel(), 0.0f) << "clamped to the top of the range";

  meter->SetSquelched(1);
  root.Paint();
  const int y = 80, ix = static_cast<int>(std::floor(ColumnAt(0.0f, meter->GetArcCentreY() - y)));
  EXPECT_GT(std::max(GetRValue(root.Pixel(ix, y)), GetRValue(root.Pixel(ix + 1, y))), 128) << "squelched: red";

  meter->SetEnabled(false);
  root.Paint();
  EXPECT_LT(std::max(GetRValue(root.Pixel(ix, y)), GetGValue(root.Pixel(ix + 1, y))), 40) << "no needle";
  const int r = meter->GetScaleRadius(), d = TickStart(-60.0f, r) + 3;
  const int tx = static_cast<int>(std::floor(ColumnAt(-60.0f, d)));
  const COLORREF tick = Brightness(ScalePixel(tx, RowOfDistance(d))) > Brightness(ScalePixel(tx + 1, RowOfDistance(d)))
                            ? ScalePixel(tx, RowOfDistance(d))
                            : ScalePixel(tx + 1, RowOfDistance(d));
  EXPECT_NEAR(GetRValue(tick), 128, 64) << "the scale in the disabled-text colour";
  EXPECT_EQ(GetRValue(tick), GetBValue(tick));
}

TEST_F(MeterFixture, SquelchArcRunsToTheThresholdInTheSquelchOrAlternativeColour) {
  meter->SetScales(1, 0, 0);
  meter->SetSquelchColor(RGB(255, 0, 0));
  meter->SetAltColor(RGB(0, 0, 255));
  meter->SetSquelchLevel(-40.0f);
  root.Paint();
  // Three pixels inside the scale radius, on the centre column, which stands for -70 dBm. The arc
  // covers it at a threshold of -40 and stops short of it at -100.
  const int row = meter->GetArcCentreY() - (meter->GetScaleRadius() - 3);
  EXPECT_EQ(root.Pixel(meter->GetCentreX(), row), RGB(255, 0, 0));
  meter->SetSquelchLevel(-100.0f);
  root.Paint();
  EXPECT_EQ(root.Pixel(meter->GetCentreX(), row), kBack) << "the arc ends at -100 dBm";
  meter->SetSquelchOff(1);
  meter->SetSquelchLevel(-200.0f);
  EXPECT_EQ(meter->GetSquelchLevel(), -140.0f);
  meter->SetSquelchLevel(-20.0f);
  root.Paint();
  EXPECT_EQ(root.Pixel(meter->GetCentreX(), row), RGB(0, 0, 255));
  EXPECT_EQ(meter->GetAltColor(), RGB(0, 0, 255));
  EXPECT_EQ(meter->GetSquelchColor(), RGB(255, 0, 0));
}

TEST_F(MeterFixture, AGeometryWithoutRoomOrRangeDrawsNoScaleAndNoNeedle) {
  // True if the whole layer holds the back colour; it returns at the first pixel that differs.
  auto plainLayer = [&]() {
    TmyBitmap32* layer = meter->GetScaleLayer();
    for (int y = 0; y < layer->GetHeight(); ++y)
      for (int x = 0; x < layer->GetWidth(); ++x)
        if (layer->GetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) != SwapRedBlue(kBack)) return false;
    return true;
  };
  meter->SetRange(-50, -50);
  root.Paint();
  EXPECT_TRUE(meter->IsScaleValid());
  EXPECT_EQ(meter->GetHalfAngle(), 0.0f);
  EXPECT_TRUE(plainLayer()) << "empty range";

  meter->SetRange(-140, 0);
  meter->SetScaleLength(0.05f);
  EXPECT_EQ(meter->GetScaleLength(), 0.05f);
  root.Paint();
  EXPECT_EQ(meter->GetHalfAngle(), 0.0f);
  EXPECT_TRUE(plainLayer()) << "scale centre above the labels";

  // The length is made large again so that the width of 12 is the cause this time.
  meter->SetScaleLength(5.0f);
  meter->Resize(12, 90);
  root.Paint();
  EXPECT_EQ(meter->GetHalfAngle(), 0.0f);
  EXPECT_TRUE(plainLayer()) << "a meter narrower than its labels";
}

TEST(SMeter, LevelStateAndTextsRepaintThroughOnePostedMessageOnlyWhenTheyChange) {
  TmyComponent window("meter", WS_POPUP | WS_VISIBLE, 0, 10, 10, 200, 100, nullptr);
  Tmy_SMeter meter(&window, 0, 0, 180, 90, -140, 0);
  // Takes the repaint messages out of the queue, counts those that carry this meter's control id
  // and dispatches them all, so the next call counts only what was posted since.
  auto posted = [&]() {
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, window.GetHandle(), kMsgControlFirst, kMsgControlFirst, PM_REMOVE)) {
      if (msg.lParam == static_cast<LPARAM>(meter.GetControlId())) ++count;
      DispatchMessageA(&msg);
    }
    return count;
  };
  posted();
  meter.SetLevel(-50.0f);
  EXPECT_EQ(posted(), 1);
  meter.SetLevel(-50.0f);
  EXPECT_EQ(posted(), 0) << "the same level posts nothing";
  meter.SetLevel(-300.0f);
  EXPECT_EQ(meter.GetLevel(), -140.0f);
  EXPECT_EQ(posted(), 1);
  meter.SetSquelched(1);
  meter.SetSquelched(1);
  EXPECT_EQ(posted(), 1);
  meter.SetValueText("x");
  meter.SetLeftText("l");
  meter.SetRightText("r");
  EXPECT_EQ(posted(), 3);
  // Empties the update region, so that the region found below can only come from the direct call
  // to the handler.
  ValidateRect(window.GetHandle(), nullptr);
  meter.DoOnControlMessage(0, 0);
  RECT update;
  EXPECT_TRUE(GetUpdateRect(window.GetHandle(), &update, FALSE)) << "the message invalidates the meter";
  TmyBitmap32 scratch(200, 100);
  meter.WMPaint(scratch.GetDC());
  ASSERT_TRUE(meter.IsScaleValid());
  meter.SetSUnitShift(1);
  EXPECT_FALSE(meter.IsScaleValid()) << "a new shift redraws the scale";
}

TEST(SMeter, ARepaintPostedByADeletedMeterReachesNoMeterBuiltInItsPlace) {
  struct TCountingMeter : Tmy_SMeter {
    using Tmy_SMeter::Tmy_SMeter;
    void DoOnControlMessage(int id, int param) override {
      ++messages;
      Tmy_SMeter::DoOnControlMessage(id, param);
    }
    int messages = 0;
  };
  TmyComponent window("meter", WS_POPUP | WS_VISIBLE, 0, 10, 10, 200, 100, nullptr);
  MSG msg;
  // Building both meters in the same bytes gives them the same address, so a message routed by
  // address would reach the second one.
  alignas(TCountingMeter) unsigned char storage[sizeof(TCountingMeter)];
  auto* first = new (storage) TCountingMeter(&window, 0, 0, 180, 90, -140, 0);
  while (PeekMessageA(&msg, window.GetHandle(), 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  first->SetLevel(-50.0f);  // posts its own repaint
  // The message is still queued when the meter goes. The buffer runs no destructor itself, so both
  // are called by hand.
  first->~TCountingMeter();
  auto* second = new (storage) TCountingMeter(&window, 0, 0, 180, 90, -140, 0);
  while (PeekMessageA(&msg, window.GetHandle(), 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(second->messages, 0);
  second->SetLevel(-60.0f);
  while (PeekMessageA(&msg, window.GetHandle(), 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(second->messages, 1);
  second->~TCountingMeter();
}

TEST(BalanceMeter, BarSpansTheBlocksRangeOnTheFourthRootScale) {
  TmyComponent window("balance", WS_POPUP, 0, 10, 10, 220, 40, nullptr);
  TmyBalanceMeter meter(&window, 0, 0, 100, 10);
  meter.SetBackColor(RGB(0, 0, 0));
  EXPECT_EQ(static_cast<COLORREF>(meter.GetFaceColor()), 0x00AA00u);
  const int16_t block[3] = {-2048, 100, 8192};
  meter.SetSamples(block, 3);
  // The level is the fourth root of the sample over 32768, spread from the middle: -2048 gives
  // 1/16, root 0.5, position 0.5 - 0.25 = 0.25; 8192 gives 1/4, root 0.707, position 0.854. The
  // 100 between them does not matter.
  EXPECT_DOUBLE_EQ(meter.GetLowPosition(), 0.25);
  EXPECT_NEAR(meter.GetHighPosition(), 0.5 + std::sqrt(0.5) / 2, 1e-12);
  HDC dc = meter.GetBarBuffer()->GetDC();
  // On 100 columns the bar fills 25 to 84, from 0.25 up to but not including column 85, where
  // 0.854 falls. Columns 49 and 50 are the centre mark, 0 and 99 the outline.
  const struct {
    int x;
    COLORREF colour;
  } points[] = {{24, 0}, {25, 0x00AA00}, {84, 0x00AA00}, {85, 0}, {49, 0x00FFFF}, {50, 0x00FFFF}, {0, 0x00FFFF},
                {99, 0x00FFFF}};
  for (const auto& p : points) EXPECT_EQ(GetPixel(dc, p.x, 5), p.colour) << p.x;
  EXPECT_EQ(GetPixel(dc, 20, 0), 0x00FFFFu) << "outline";

  meter.SetSamples(nullptr, 0);
  meter.SetSamples(block, 0);
  EXPECT_DOUBLE_EQ(meter.GetLowPosition(), 0.25) << "no samples: nothing changes";

  SetWindowPos(meter.GetHandle(), nullptr, 0, 0, 200, 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_EQ(meter.GetBarBuffer()->GetWidth(), 200);
  dc = meter.GetBarBuffer()->GetDC();
  // Column 30 of 200 corresponds to 15 of the old 100, left of the bar, and 60 to 30, inside it.
  // Copied without stretching, column 30 would be lit.
  EXPECT_EQ(GetPixel(dc, 30, 5), 0u) << "the old picture stretched";
  EXPECT_EQ(GetPixel(dc, 60, 5), 0x00AA00u);
}
