// HALVEX_GUI_TEST: the windowed twins are real windows.
// Fixed-point and frequency edits: their texts both ways, rounding, the point
// and unit letters, display units, the digit-wise wheel with its carry, the
// length limit of a range, the small hertz digits by their ink, painting of
// a field narrower than its text, and the packed frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "../../framework/tests/inputfixture.h"
#include "../../framework/tests/paintroot.h"
#include "mybitmap.h"
#include "mydigitwheel.h"
#include "mydrawing.h"
#include "myfloatedit.h"

namespace {

// Copies into a std::string, which Googletest compares by content and prints.
std::string S(const TmyString& s) { return s.GetText(); }

// The value is a whole number scaled by ten to the power of decimals: 12345 with 2 decimals stands
// for 123.45.
struct FixedCase {
  int64_t value;
  int decimals;
  const char* text;
};

// Small values are padded, 5 with 3 decimals to "0.005". In -5 with 2 decimals the whole part is
// 0, yet the sign must stay. INT64_MIN has no positive counterpart in 64 bits, so a formatter
// can't simply negate it.
const FixedCase kFixedTexts[] = {
    {12345, 2, "123.45"}, {5, 3, "0.005"}, {-5, 2, "-0.05"}, {7, 0, "7"},
    {0, 2, "0.00"},       {INT64_MIN, 0, "-9223372036854775808"}, {INT64_MIN, 3, "-9223372036854775.808"},
};

struct ParseCase {
  const char* text;
  int64_t expected;  // in kHz (3 decimals)
};

// Reading stops at the first character that doesn't fit, so "1.2.3" gives 1.2, or 1200. Surplus
// decimals are cut and not rounded: "1.23456" gives 1234. Digits may be missing on one side of the
// point, as in ".5" and "12.".
const ParseCase kKhzTexts[] = {
    {"10.5", 10500}, {"10", 10000}, {"1.23456", 1234}, {"-0.5", -500}, {"12 and more", 12000},
    {".5", 500},     {"+3", 3000},  {"1.2.3", 1200},   {"7050.000", 7050000},
    {"12.", 12000},  {"-7. kHz", -7000},
};

struct FrequencyCase {
  int64_t hz;
  int unit;
  bool hideZeros;
  const char* text;
};

// Unit 0 is Hz, 1 is kHz with three decimals and 2 is MHz with six. Hiding zeros works on the
// finished decimals: "7.050000" becomes "7.05", and "14.000000" loses its point as well.
const FrequencyCase kFrequencyTexts[] = {
    {7050000, 1, false, "7050.000"}, {7050000, 2, false, "7.050000"}, {7050000, 2, true, "7.05"},
    {14000000, 2, true, "14"},       {999, 0, false, "999"},          {-2500, 1, false, "-2.500"},
    {-1, 1, false, "-0.001"},        {7000000, 2, true, "7"},         {7100000, 2, true, "7.1"},
    {INT64_MIN, 1, false, "-9223372036854775.808"},
};

class Frequency : public ::testing::Test {
protected:
  // Limits of 0 and 0 mean no range. A further call adds another edit to the same root and points
  // edit to it.
  Tmy_FrequencyEdit* Make(int64_t hz, int64_t min = 0, int64_t max = 0) {
    edit = new Tmy_FrequencyEdit(&root, 10, 10, 160, 24, hz, min, max);
    return edit;
  }
  void Type(const char* s) {
    for (; *s; ++s) {
      unsigned c = static_cast<unsigned char>(*s);
      edit->RouteChar(&c, 0);
    }
  }
  // The notches go into the high word as a plain count, not in units of 120. The cast to unsigned
  // comes before the shift so that negative counts shift cleanly: -1 becomes 0xFFFF0000, whose
  // high word reads as -1.
  void Turn(int notches) { edit->DoOnMouseWheel(static_cast<int>(static_cast<uint32_t>(notches) << 16), edit); }
  std::string Text() { return S(edit->GetText()); }

  // Declared first, so it is built before the root and its edits and outlives them.
  TInputFixture input;
  TmyPaintRoot root{400, 60};
  Tmy_FrequencyEdit* edit = nullptr;
};

}  // namespace

TEST(FixedPoint, TextsOfStoredIntegers) {
  for (const FixedCase& c : kFixedTexts) EXPECT_EQ(S(FormatFixedPoint(c.value, c.decimals)), c.text) << c.value;
}

TEST(FixedPoint, TextsReadInKilohertz) {
  for (const ParseCase& c : kKhzTexts) {
    // -7 is none of the expected results, so a call that wrote nothing would show.
    int64_t v = -7;
    EXPECT_TRUE(ParseFixedPoint(c.text, 3, &v)) << c.text;
    EXPECT_EQ(v, c.expected) << c.text;
  }
  int64_t v = 42;
  // Without a single digit there is no number: the call fails and leaves the target alone, as the
  // 42 proves.
  EXPECT_FALSE(ParseFixedPoint("", 3, &v));
  EXPECT_FALSE(ParseFixedPoint("-", 3, &v));
  EXPECT_FALSE(ParseFixedPoint("kHz", 3, &v));
  EXPECT_EQ(v, 42);
}

TEST(FixedPoint, NumbersPastWhatSixtyFourBitsHoldAreHeldAtTheirEnd) {
  // Two of them once wrapped round 2^64 to 7 and 15 MHz exactly.
  const struct {
    // 2^64 is 18446744073709551616. The first text with 6 decimals stands for
    // 18446744073716551616, which is 2^64 + 7000000, so arithmetic that wraps would leave a
    // plausible 7 MHz.
    const char* text;
    int decimals;
    int64_t expected;
  } cases[] = {
      {"18446744073716.551616", 6, INT64_MAX},
      {"18446744073724.551616", 6, INT64_MAX},
      {"18446744073709551616", 0, INT64_MAX},
      {"9223372036854775807", 0, INT64_MAX},
      {"9223372036854775808", 0, INT64_MAX},
      {"9223372036854775.807", 3, INT64_MAX},
      {"9223372036854776", 3, INT64_MAX},
      {"-9223372036854775808", 0, INT64_MIN},
      {"-9223372036854775809", 0, INT64_MIN},
      {"-18446744073716.551616", 6, INT64_MIN},
      // Surplus decimals are cut off, however many there are.
      {"7.0000000000000000000000000000009", 6, 7000000},
      {"0.00000000000000000000000000000000001", 3, 0},
      {"9223372036854775.8079999999999", 3, INT64_MAX},
  };
  for (const auto& c : cases) {
    int64_t v = 42;
    // A number too large still counts as read. The caller gets true and the end of the range, and
    // applies its own limits to that.
    EXPECT_TRUE(ParseFixedPoint(c.text, c.decimals, &v)) << c.text;
    EXPECT_EQ(v, c.expected) << c.text;
  }
}

TEST(FixedPoint, PackedFrequencies) {
  EXPECT_EQ(UnpackFrequency32(7050000u), 7050000);
  // With the top bit set, the other 31 bits count tens of hertz: 300000000 becomes 3000000000 Hz.
  // The largest input gives 2147483647 * 10, which needs the 64-bit result.
  EXPECT_EQ(UnpackFrequency32(0x80000000u | 300000000u), 3000000000LL);
  EXPECT_EQ(UnpackFrequency32(0xFFFFFFFFu), 21474836470LL);
  EXPECT_EQ(UnpackFrequency32(0), 0);
}

TEST(FloatEdit, RoundingTypingAndDecimals) {
  TmyPaintRoot root(300, 60);
  Tmy_FloatEdit* edit = new Tmy_FloatEdit(&root, 0, 0, 120, 24, 2, 12345, 0, 0);
  EXPECT_EQ(edit->GetTypeId(), 97);
  EXPECT_EQ(S(edit->GetText()), "123.45");
  const struct {
    double in;
    int64_t stored;
  } rounding[] = {{0.125, 13}, {-0.125, -12}, {3.25, 325}, {1.005, 100}, {-2.5, -250}};
  // Halves go up, towards plus infinity: 12.5 becomes 13 and -12.5 becomes -12. As a double, 1.005
  // lies just under its decimal value, so times 100 it stays below 100.5 and gives 100.
  for (const auto& r : rounding) {
    edit->SetValue(r.in);
    // The qualified call reaches the stored integer; the edit's own GetValue returns it as a
    // double, divided by the decimals.
    EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), r.stored) << r.in;
  }
  edit->SetValue(3.25);
  EXPECT_DOUBLE_EQ(edit->GetValue(), 3.25);
  edit->SetText("");
  for (const char* c = "1.2.3"; *c; ++c) {
    unsigned ch = static_cast<unsigned char>(*c);
    // The second point is dropped while the 3 after it is still taken, hence "1.23".
    edit->RouteChar(&ch, 0);
  }
  EXPECT_EQ(S(edit->GetText()), "1.23") << "the second point is refused";
  unsigned enter = 13;
  // Enter takes the typed text over as the value: "1.23" with 2 decimals is stored as 123.
  edit->RouteChar(&enter, 0);
  EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), 123);
  edit->SetText("");
  edit->RouteChar(&enter, 0);
  EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), 123) << "an emptied field keeps its value";
  // Changing the decimals moves the point and not the integer: 123 now reads 12.3, ten times as
  // much as before.
  edit->SetDecimals(1);
  EXPECT_EQ(S(edit->GetText()), "12.3") << "the stored integer stays";
}

TEST(FloatEdit, TheWindowedTwinTruncates) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 60, nullptr);
  TmyFloatEdit edit(window.GetHandle(), 0, 0, 120, 24, 2, 0, 0, 0);
  EXPECT_EQ(edit.GetTypeId(), 52);
  // The scaled value is 12.5. This class cuts it to 12, where the windowless one rounds it to 13,
  // so the two differ for the same input.
  edit.SetValue(0.125);
  EXPECT_EQ(edit.TmyIntEdit::GetValue(), 12);
  EXPECT_EQ(S(edit.GetText()), "0.12");
  // The right alignment comes from the class itself; the caller didn't ask for it.
  EXPECT_TRUE(GetWindowLongA(edit.GetHandle(), GWL_STYLE) & ES_RIGHT);
}

TEST(FloatEdit, NotANumberKeepsTheValueAndValuesPastTheRangeAreHeldAtItsEnds) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 60, nullptr);
  TmyFloatEdit windowed(window.GetHandle(), 0, 0, 120, 24, 2, 0, 0, 0);
  Tmy_FloatEdit* windowless = new Tmy_FloatEdit(&window, 0, 30, 120, 24, 2, 0, 0, 0);
  const double inf = HUGE_VAL;
  // The rows depend on their order: the first stores 100, which not-a-number must then leave in
  // place. 9.3e16 fits in 64 bits by itself, but times 100 it is 9.3e18, past the maximum of about
  // 9.22e18.
  const struct {
    double in;
    int64_t stored;
  } cases[] = {{1.0, 100},      {std::nan(""), 100}, {inf, INT64_MAX},   {-inf, INT64_MIN},
               {1e300, INT64_MAX}, {-1e300, INT64_MIN}, {9.3e16, INT64_MAX}, {-9.3e16, INT64_MIN}};
  for (const auto& c : cases) {
    windowed.SetValue(c.in);
    windowless->SetValue(c.in);
    EXPECT_EQ(windowed.TmyIntEdit::GetValue(), c.stored) << c.in;
    EXPECT_EQ(windowless->Tmy_IntEdit::GetValue(), c.stored) << c.in;
  }
  windowless->SetMin(0);
  windowless->SetMax(1000);
  // Two steps: infinity is first held at INT64_MAX, then brought down to the maximum of 1000.
  windowless->SetValue(inf);
  EXPECT_EQ(windowless->Tmy_IntEdit::GetValue(), 1000) << "then the limits take it in";
  windowless->SetValue(-1e300);
  EXPECT_EQ(windowless->Tmy_IntEdit::GetValue(), 0);
}

TEST_F(Frequency, TextsByUnitAndTrailingZeros) {
  Make(0);
  EXPECT_EQ(edit->GetTypeId(), 96);
  EXPECT_EQ(S(edit->GetUnit()), "kHz");
  for (const FrequencyCase& c : kFrequencyTexts) {
    // Unit and zero hiding are set before formatting, for each row anew, so no row depends on the
    // one before it.
    edit->SetDisplayUnit(c.unit);
    edit->SetHideTrailingZeros(c.hideZeros);
    EXPECT_EQ(S(edit->FormatValue(c.hz)), c.text) << c.hz;
  }
}

TEST_F(Frequency, UnitLettersAndDisplayUnits) {
  Make(10000000);
  EXPECT_EQ(Text(), "10000.000");
  // In kHz this text would mean 10 kHz. The unit letter typed next changes its meaning to 10 MHz
  // without touching the digits.
  edit->SetText("10.000");
  edit->SetSelection(6, static_cast<unsigned>(-1));
  Type("m");
  EXPECT_EQ(S(edit->GetUnit()), "MHz");
  EXPECT_EQ(Text(), "10.000") << "the letter is no text";
  // Enter reads "10.000" in the new unit as 10000000 Hz and writes it back with the six decimals
  // of MHz.
  Type("\r");
  EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), 10000000);
  EXPECT_EQ(Text(), "10.000000");

  edit->SetUnitIndex(1);
  edit->Tmy_IntEdit::SetValue(1500);
  EXPECT_EQ(Text(), "1.500");
  // Formats the text anew at once: 1500 Hz has no decimals and so no point.
  edit->SetDisplayUnit(0);
  EXPECT_EQ(Text(), "1500");
  EXPECT_EQ(S(edit->GetUnit()), "Hz");
  // The letter changes the unit for the number being typed. The next formatting, here through
  // SetValue, goes back to the display unit, Hz.
  Type("k");
  EXPECT_EQ(S(edit->GetUnit()), "kHz");
  edit->Tmy_IntEdit::SetValue(1600);
  EXPECT_EQ(S(edit->GetUnit()), "Hz") << "the display unit wins at the next formatting";
  EXPECT_EQ(Text(), "1600");
  // 7 names no unit, so the call leaves the index at 0.
  edit->SetUnitIndex(7);
  EXPECT_EQ(edit->GetUnitIndex(), 0);
  edit->SetDisplayUnit(-1);
  edit->SetUnitIndex(1);
  edit->SetText("");
  Type("1.2.3");
  EXPECT_EQ(Text(), "1.23") << "the second point is refused";
}

TEST_F(Frequency, AnEmptiedTuningFieldKeepsItsFrequency) {
  Make(7050000, 100000, 30000000);
  edit->SetText("");
  Type("\r");
  // An empty text isn't read as 0; that would have been raised to the minimum of 100000 Hz.
  EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), 7050000);
  EXPECT_EQ(Text(), "7050.000");
}

TEST_F(Frequency, ANumberPastTheSixtyFourBitsIsTakenAsTooLarge) {
  // The wrapped values would be 7 and 15 MHz, both inside the range, so the limits alone couldn't
  // tell them from real entries. Held at the ends of 64 bits, they fall outside and go to the
  // nearer limit.
  for (const char* typed : {"18446744073716.551616m\r", "18446744073724.551616m\r", "-18446744073716.551616m\r"}) {
    Make(7050000, 100000, 30000000);
    edit->SetText("");
    Type(typed);
    EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), typed[0] == '-' ? 100000 : 30000000) << typed;
  }
}

namespace {

// The caret is an index into the formatted text, so in "7050.000" the value 4 stands before the
// point and 8 at the end.
struct NotchCase {
  const char* name;
  int64_t hz;
  unsigned caret;
  int notches;
  const char* expected;
  unsigned caretAfter;
};

// The digit right of the caret sets the step: at 2 it is the 5, worth 10 kHz, so 7050.000 turns to
// 7060.000. At the point the digit left of it is used, and at the end the last one. "9.999"
// carries into "10.000", one character longer, so the caret moves from 4 to 5 and stays at the
// same digit.
const NotchCase kNotches[] = {
    {"BeforeTheFive", 7050000, 2, 1, "7060.000", 2},
    {"BeforeTheLastZero", 7050000, 7, 1, "7050.001", 7},
    {"BeforeTheSeven", 7050000, 0, 1, "8050.000", 0},
    {"AfterThePoint", 7050000, 5, -1, "7049.900", 5},
    {"AtTheEnd", 7050000, 8, 1, "7050.001", 8},
    {"OnThePoint", 7050000, 4, 1, "7051.000", 4},
    {"CarryKeepsTheCaret", 9999, 4, 1, "10.000", 5},
};

class FrequencyNotch : public Frequency, public ::testing::WithParamInterface<NotchCase> {};

}  // namespace

TEST_P(FrequencyNotch, OneNotchTurnsTheDigitRightOfTheCaret) {
  const NotchCase& c = GetParam();
  Make(c.hz);
  edit->SetSelection(c.caret, static_cast<unsigned>(-1));
  // Turning a digit works with a step of its own for a moment; the configured step has to be back
  // afterwards.
  const int64_t step = edit->GetStep();
  Turn(c.notches);
  EXPECT_EQ(Text(), c.expected);
  unsigned anchor = 99;
  EXPECT_EQ(edit->GetSelection(&anchor), c.caretAfter);
  EXPECT_EQ(anchor, c.caretAfter);
  EXPECT_EQ(edit->GetStep(), step) << "the step is restored";
}

INSTANTIATE_TEST_SUITE_P(Table, FrequencyNotch, ::testing::ValuesIn(kNotches),
                         [](const ::testing::TestParamInfo<NotchCase>& info) { return std::string(info.param.name); });

TEST_F(Frequency, ARangeLimitsTheTextToWhatTheMaximumNeedsWithPointAndDecimals) {
  Make(0);
  edit->SetRange(0, 30000000);
  // Five digits, the point and three decimals. A limit counted from the bare 30000000 would be 8
  // and cut the last digit.
  EXPECT_EQ(edit->GetMaxLength(), 9u) << "30000.000";
  edit->SetText("");
  Type("30000.000");
  EXPECT_EQ(Text(), "30000.000");
  Type("\r");
  EXPECT_EQ(edit->Tmy_IntEdit::GetValue(), 30000000);
  edit->SetRange(-5000000, 30000000);
  EXPECT_EQ(edit->GetMaxLength(), 9u) << "-5000.000 fits too";
  // The longer text of the two ends decides: "-50000.000" has 10 characters with its sign, while
  // the maximum, "1.000", has 5.
  edit->SetRange(-50000000, 1000);
  EXPECT_EQ(edit->GetMaxLength(), 10u) << "-50000.000";
}

TEST_F(Frequency, TheDigitWheelOpensAlsoWithoutASmallFont) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 50, 50, 300, 60, nullptr);
  auto* field = new Tmy_FrequencyEdit(&window, 10, 10, 160, 24, 7050000, 0, 30000000);
  field->SetSpinStyle(4);
  // No small digit scale was set, so there is no small font, and the wheel has to open without
  // one.
  ASSERT_EQ(field->GetSmallFont(), nullptr);
  // Shift is held during the mouse move that opens the wheel; the input fixture supplies the key
  // state.
  input.PressKey(VK_SHIFT);
  field->DoOnMouseMove(0, 5, 5);
  TmyFloatingSelection2* wheel = field->GetDigitWheel();
  ASSERT_NE(wheel, nullptr);
  EXPECT_TRUE(IsWindowVisible(wheel->GetHandle())) << "filled and shown";
  EXPECT_EQ(wheel->GetValue(), 7050000);
  EXPECT_EQ(wheel->GetPointIndex(), 3);
  // Eight digits, as the maximum 30000000 needs, although the present value has seven; the point
  // index 3 matches the decimals of kHz.
  EXPECT_EQ(wheel->GetDigitCount(), 8);
}

TEST(WindowedFrequency, KilohertzTextUnitAndRange) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 60, nullptr);
  TmyFrequencyEdit edit(window.GetHandle(), 0, 0, 160, 24, 7050000, 0, 0);
  EXPECT_EQ(edit.GetTypeId(), 53);
  EXPECT_EQ(S(edit.GetText()), "7050.000");
  EXPECT_EQ(S(edit.GetUnit()), "kHz");
  edit.SetRange(0, 30000000);
  EXPECT_EQ(edit.GetMaxLength(), 9);
  // The text changes at once with the unit; the stored frequency stays the same.
  edit.SetDisplayUnit(2);
  EXPECT_EQ(S(edit.GetText()), "7.050000");
  EXPECT_EQ(S(edit.GetUnit()), "MHz");
  edit.SetSmallDigitScale(800);
  EXPECT_NE(edit.GetSmallFont(), nullptr);
}

namespace {

// Rows [top, bottom] of pixels other than back between x0 and x1 of a DC.
void InkRowsIn(HDC dc, int height, int x0, int x1, COLORREF back, int* top, int* bottom) {
  *top = -1;
  *bottom = -1;
  // Runs down the rows: the first one with ink sets the top, and later ones move the bottom. One
  // differing pixel settles a row. Without any ink both stay -1, and x1 itself is not looked at.
  for (int y = 0; y < height; ++y)
    for (int x = x0; x < x1; ++x) {
      if (::GetPixel(dc, x, y) == back) continue;
      if (*top < 0) *top = y;
      *bottom = y;
      break;
    }
}

}  // namespace

TEST(WindowedFrequency, WithoutTheFocusTheLastThreeDigitsAreDrawnSmall) {
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 60, nullptr);
  // Without antialiasing a pixel is either text or background, so the comparison with the back
  // colour finds the exact rows.
  HFONT font = MakeFont(-24, "Tahoma", false, 0, 0, 0, 0, DEFAULT_CHARSET, NONANTIALIASED_QUALITY);
  TmyFrequencyEdit edit(window.GetHandle(), 0, 0, 240, 40, 7050123, 0, 0);
  const COLORREF back = RGB(0, 0, 0);
  edit.SetBackColor(static_cast<int>(back));
  edit.SetTextColor(static_cast<int>(RGB(255, 255, 255)));
  edit.SetFont(font);
  edit.SetSmallDigitScale(800);
  // With the focus on the parent the edit uses its own unfocused painting, the one with the small
  // digits.
  SetFocus(window.GetHandle());
  RECT client, format;
  GetClientRect(edit.GetHandle(), &client);
  // The right side of the formatting rectangle is where right-aligned text ends; the strips below
  // are counted back from it.
  SendMessageA(edit.GetHandle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  TmyBitmap32 shot(client.right, client.bottom);
  InvalidateRect(edit.GetHandle(), nullptr, FALSE);
  SendMessageA(edit.GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(shot.GetDC()), 0);
  GdiFlush();
  // Right-aligned: "123" small at the right edge, "7050." large before it.
  SIZE hertz, zero;
  edit.GetTextExtent("123", &hertz, edit.GetSmallFont(), nullptr);
  edit.GetTextExtent("0", &zero, font, nullptr);
  int smallTop, smallBottom, largeTop, largeBottom;
  InkRowsIn(shot.GetDC(), client.bottom, format.right - hertz.cx, format.right, back, &smallTop, &smallBottom);
  const int largeRight = format.right - hertz.cx;
  // The strip ends one zero's width before the small digits, which leaves out the point and keeps
  // to the large digits.
  InkRowsIn(shot.GetDC(), client.bottom, largeRight - 3 * zero.cx, largeRight - zero.cx, back, &largeTop, &largeBottom);
  ASSERT_GE(smallTop, 0);
  ASSERT_GE(largeTop, 0);
  EXPECT_LT(smallBottom - smallTop, largeBottom - largeTop) << "smaller hertz digits";
  // One pixel of play allows for rounding in the two font sizes.
  EXPECT_NEAR(smallBottom, largeBottom, 1) << "on the same baseline";
  DeleteObject(font);
}

namespace {

// Rows [top, bottom] that hold pixels other than the background between x0
// and x1 of the painted root.
void InkRows(TmyPaintRoot& root, int x0, int x1, COLORREF back, int* top, int* bottom) {
  *top = -1;
  *bottom = -1;
  // The same scan as for a DC, but over the full height of the painted root, so anything else
  // drawn in these columns would count as ink.
  for (int y = 0; y < root.GetBoundsHeight(); ++y)
    for (int x = x0; x < x1; ++x) {
      if (root.Pixel(x, y) == back) continue;
      if (*top < 0) *top = y;
      *bottom = y;
      break;
    }
}

}  // namespace

TEST_F(Frequency, HertzDigitsAtEightHundredPerMilleAreSmallerAndShareTheBaseline) {
  HFONT font = MakeFont(-24, "Tahoma", false, 0, 0, 0, 0, DEFAULT_CHARSET, NONANTIALIASED_QUALITY);
  const COLORREF back = RGB(0, 0, 0);
  // Root, edit and back colour are all black, and the border is off below, so that the digits are
  // the only ink in the scanned columns.
  root.SetFaceColor(static_cast<int>(back));
  Make(7050123, 0, 0);
  edit->SetBorderStyle(0);
  edit->SetBackColor(static_cast<int>(back));
  edit->SetTextColor(static_cast<int>(RGB(255, 255, 255)));
  edit->SetFont(font);
  edit->SetSmallDigitScale(800);
  ASSERT_NE(edit->GetSmallFont(), nullptr);
  root.Paint();
  // In "7050.123" index 5 is the 1: four digits and the point come before it and stay large.
  EXPECT_EQ(edit->GetFirstSmall(), 5u) << "the three decimals of kHz";
  const int x0 = 10 + edit->GetTextOrigin().x;
  // The large '7' and the small '3' at the end.
  int largeTop, largeBottom, smallTop, smallBottom;
  // One pixel is left out on each side of the cell, which keeps ink of a neighbouring digit out of
  // the measurement.
  InkRows(root, x0 + 1, x0 + edit->XOfChar(1) - 1, back, &largeTop, &largeBottom);
  InkRows(root, x0 + edit->XOfChar(7) + 1, x0 + edit->XOfChar(8) - 1, back, &smallTop, &smallBottom);
  // Both ends of the rows are included, hence the + 1. Heights of 14 and 17 rows, for instance,
  // give 0.82; the bounds leave room around 0.8 for rounding to whole pixels.
  const double ratio = static_cast<double>(smallBottom - smallTop + 1) / (largeBottom - largeTop + 1);
  EXPECT_GT(ratio, 0.65);
  EXPECT_LT(ratio, 0.92);
  EXPECT_NEAR(smallBottom, largeBottom, 1) << "one baseline";
  EXPECT_GT(edit->XOfChar(8) - edit->XOfChar(7), 0);
  EXPECT_LT(edit->XOfChar(8) - edit->XOfChar(7), edit->XOfChar(1)) << "narrower cells for the small digits";
  DeleteObject(font);
}

TEST_F(Frequency, AFieldNarrowerThanItsTextShowsTheDigitsAtTheCaret) {
  // A root that reports the focus, since the field follows the caret while focused. The fixture's
  // own root isn't used here.
  struct TFocus : TmyPaintRoot {
    using TmyPaintRoot::TmyPaintRoot;
    bool HasFocus() override { return true; }
  } focusRoot(400, 60);
  const COLORREF back = RGB(0, 0, 0);
  auto* field = new Tmy_FrequencyEdit(&focusRoot, 10, 10, 60, 24, 7050123, 0, 0);
  field->SetBackColor(static_cast<int>(back));
  field->SetTextColor(static_cast<int>(RGB(255, 255, 255)));
  field->SetSmallDigitScale(800);
  field->SetFocus();
  // Set after the focus, which would otherwise leave the caret at the start, where nothing needs
  // to scroll.
  field->SetSelection(8, static_cast<unsigned>(-1));
  focusRoot.Paint();
  focusRoot.Paint();
  ASSERT_LT(field->GetScrollOffset(), 0) << "scrolled to the caret";
  // The last digit lies in the field, left of the unit, and is drawn there.
  const int lastX = 10 + field->GetTextOrigin().x + field->GetScrollOffset() + field->XOfChar(7);
  RECT area;
  field->GetTextArea(&area);
  // The scrolled position of the last digit must lie right of the text area's left edge; otherwise
  // the scan below would look outside the field.
  ASSERT_GT(lastX, 10 + area.left);
  int top, bottom;
  InkRows(focusRoot, lastX + 1, lastX + field->XOfChar(8) - field->XOfChar(7) - 1, back, &top, &bottom);
  // The scan leaves -1 if it finds no ink, so 0 or more proves that the digit was drawn at its
  // scrolled place.
  EXPECT_GE(top, 0) << "ink of the last digit where the caret is";
}
