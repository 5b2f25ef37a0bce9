// HALVEX_GUI_TEST: the pop-up is a top-level window holding the capture.
// The digit wheel: carries and borrows, refusals at the limits with the drum
// springing back, the hot digit under the mouse, easing onto whole figures,
// closing on Shift and the leave check, the owner edit's layout, and the
// faint zeros and the small digits' baseline by pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "myapplication.h"
#include "../../core/tests/tracecapture.h"
#include "../../framework/tests/inputfixture.h"
#include "mydigitwheel.h"
#include "mydrawing.h"
#include "myfloatedit.h"
#include "myintedit.h"

namespace {

// Closing the wheel finishes through the message queue, so tests call this before they look at
// closes.
void Pump() { gApplication.ProcessMessages(); }

// Without smoothing each glyph pixel has exactly the text colour, which the pixel counts below
// rely on when they compare colours for equality.
HFONT CrispFont(int height) {
  return MakeFont(height, "Tahoma", false, 0, 0, 0, 0, DEFAULT_CHARSET, NONANTIALIASED_QUALITY);
}

// Opens a wheel over an owner control and records what it reports. wheel is the one open at the
// moment, or null: after a close the fixture just forgets it, and TearDown deletes only one still
// open.
class DigitWheel : public ::testing::Test {
protected:
  void SetUp() override {
    // Shift has to be down before a wheel opens, since the wheel stays open only while it is held.
    input.PressKey(VK_SHIFT);
    window.SetFont(font);
    Paint(plain);
  }
  // The wheel shares its owner's style block.
  static void Paint(TmyControl* owner) {
    owner->SetBackColor(static_cast<int>(RGB(0, 0, 60)));
    owner->SetTextColor(static_cast<int>(RGB(230, 230, 230)));
  }
  void TearDown() override {
    if (wheel) {
      // The handler is taken off first so that deleting the wheel cannot call back into the
      // fixture.
      wheel->OnClose.Reset();
      delete wheel;
    }
    DeleteObject(font);
  }
  // The range comes before the value and sets the number of digits: a maximum of 999 gives three.
  // Setting the value is not reported, although the handler is already bound, so values starts
  // empty.
  TmyFloatingSelection2* Open(TmyControl* owner, int64_t min, int64_t max, int64_t value) {
    wheel = new TmyFloatingSelection2(owner, 100, 100, 200, 48);
    wheel->OnValueChange.Bind(&DigitWheel::Changed, this);
    wheel->OnClose.Bind(&DigitWheel::Closed, this);
    wheel->SetRange(min, max);
    wheel->SetValue(value);
    wheel->Show();
    return wheel;
  }
  void Changed(TmyControl*, int64_t v) { values.push_back(v); }
  void Closed(TmyControl*) {
    ++closes;
    wheel = nullptr;
  }
  // A client x over digit i, by the wheel's own hit rule.
  int XOfDigit(int i) {
    const int w = i < 3 ? wheel->GetSmallDigitWidth() : wheel->GetDigitWidth();
    return wheel->DigitX(static_cast<unsigned>(i)) + w / 2 + wheel->GetBorderWidth();
  }
  void Hover(int i) { SendMessageA(wheel->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(XOfDigit(i), 20)); }
  // The distance goes in the high word, 120 to a notch; the cast to WORD keeps the bits of a
  // negative one.
  void Turn(int notches) {
    SendMessageA(wheel->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(notches * 120)), 0);
  }

  TInputFixture input;
  HFONT font = CrispFont(-16);
  TmyComponent window{"owner", WS_POPUP | WS_VISIBLE, 0, 100, 300, 300, 60, nullptr};
  TmyControl* plain = new TmyControl(&window, 0, 0, 200, 24);
  TmyFloatingSelection2* wheel = nullptr;
  std::vector<int64_t> values;
  int closes = 0;
};

}  // namespace

TEST_F(DigitWheel, TurningNineUpCarriesIntoTheNextDigit) {
  Open(plain, 0, 999, 9);
  EXPECT_EQ(wheel->GetTypeId(), 47);
  EXPECT_EQ(wheel->GetDigitCount(), 3);
  const int h = wheel->GetDigitHeight();
  Hover(0);
  ASSERT_EQ(wheel->GetHotDigit(), 0);
  Turn(1);
  EXPECT_EQ(wheel->GetValue(), 10);
  EXPECT_EQ(values, std::vector<int64_t>{10});
  // A drum's offset is its figure times the digit height. For 10 the units drum stands at 0 and
  // the tens drum at one height; back at 9 they are at nine heights and 0.
  EXPECT_EQ(wheel->GetOffset(0), 0);
  EXPECT_EQ(wheel->GetOffset(1), h);
  Turn(-1);
  EXPECT_EQ(wheel->GetValue(), 9) << "and borrows back";
  EXPECT_EQ(wheel->GetOffset(0), 9 * h);
  EXPECT_EQ(wheel->GetOffset(1), 0);
}

TEST_F(DigitWheel, AtTheLimitsTheTurnIsRefusedAndTheDrumSpringsBack) {
  Open(plain, 10, 250, 250);
  const int h = wheel->GetDigitHeight();
  Hover(0);
  Turn(1);
  EXPECT_EQ(wheel->GetValue(), 250);
  EXPECT_EQ(wheel->GetOffset(0), 0);
  EXPECT_TRUE(values.empty());
  // RollDigit returns 0 when it refuses a turn. One figure up on the tens would make 250 + 10 =
  // 260, so the drum stays at five heights.
  EXPECT_EQ(wheel->RollDigit(1, h, 0), 0) << "260 is past the maximum";
  EXPECT_EQ(wheel->GetOffset(1), 5 * h);
  EXPECT_EQ(wheel->RollDigit(2, -3 * h, 1), 0) << "below the minimum: -50";
  EXPECT_EQ(wheel->RollDigit(5, h, 0), 0) << "no such digit";
  // A drag follows the pointer pixel for pixel and the drum may rest between
  // figures; the value counts each drum to its nearest figure.
  EXPECT_EQ(wheel->RollDigit(1, -h / 2 + 1, 0), 1);
  EXPECT_EQ(wheel->GetValue(), 250);
  EXPECT_EQ(wheel->RollDigit(1, -2, 0), 1);
  EXPECT_EQ(wheel->GetValue(), 240);
  // Easing brings every drum onto a whole figure and then stops.
  for (int i = 0; i < 40; ++i) SendMessageA(wheel->GetHandle(), WM_TIMER, TmyFloatingSelection2::kRollTimer, 0);
  EXPECT_EQ(wheel->GetOffset(1) % h, 0);
  EXPECT_EQ(wheel->GetOffset(1), 4 * h);
}

TEST_F(DigitWheel, TheHotDigitFollowsTheMouseAndNothingOverTheUnit) {
  Tmy_IntEdit edit(&window, 0, 30, 200, 24, 0, 12345, 0, 99999, 1, 0);
  // The unit is set before the wheel opens, because the wheel takes the unit's text and width from
  // its owner.
  edit.SetUnit("Hz");
  Open(&edit, 0, 99999, 12345);
  EXPECT_EQ(wheel->GetUnitWidth(), edit.GetUnitWidth());
  EXPECT_EQ(wheel->GetUnit(), TmyString("Hz"));
  EXPECT_EQ(wheel->GetRightMargin(), 1);
  EXPECT_EQ(wheel->GetPointIndex(), TmyFloatingSelection2::kNoPoint);
  for (int i = 0; i < 5; ++i) {
    Hover(i);
    EXPECT_EQ(wheel->GetHotDigit(), i);
  }
  // The unit stands at the right end of the bitmap, so this is its middle, moved by the border
  // into client coordinates.
  const int overUnit = wheel->GetBitmap()->GetWidth() - wheel->GetUnitWidth() / 2 + wheel->GetBorderWidth();
  SendMessageA(wheel->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(overUnit, 20));
  EXPECT_EQ(wheel->GetHotDigit(), -1);
  Turn(1);
  EXPECT_EQ(wheel->GetValue(), 12345) << "a notch over no digit does nothing";
  SendMessageA(wheel->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 20));
  EXPECT_EQ(wheel->GetHotDigit(), -1) << "left of the highest digit";
}

TEST_F(DigitWheel, ReleasingShiftClosesAtOnce) {
  Open(plain, 0, 99, 5);
  std::vector<std::string> trace;
  {
    TraceCapture capture;
    wheel->SetTraceFlags(1);
    // Both the key's state and the message are needed: the first is what a query for Shift finds,
    // the second tells the wheel to look at once instead of waiting for its leave timer.
    input.ReleaseKey(VK_SHIFT);
    SendMessageA(wheel->GetHandle(), WM_KEYUP, VK_SHIFT, 0);
    // Copied out because the lines belong to capture, which ends with this block, before the queue
    // is run.
    trace = capture.debugLines;
  }
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("DoEnd"), std::string::npos);
  Pump();
  EXPECT_EQ(closes, 1);
}

TEST_F(DigitWheel, TheLeaveCheckCountsDownWithoutShiftOrOnceTheMouseLeft) {
  Open(plain, 0, 99, 5);
  auto capture = std::make_unique<TraceCapture>();
  // A reference into capture, so it must not be read after capture.reset() below.
  const std::vector<std::string>& trace = capture->debugLines;
  wheel->SetTraceFlags(1);
  // Sends the leave timer's message directly, so the countdown moves by calls and not by time.
  auto tick = [&] { SendMessageA(wheel->GetHandle(), WM_TIMER, TmyFloatingSelection2::kLeaveTimer, 0); };
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_EQ(wheel->GetLeaveCountdown(), 15) << "Shift held, untouched: it stays";
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("Timer Startup=1, hto=15, shift=2"), std::string::npos) << trace.back();
  // A screen position inside the wheel, which covers 100 to 300 by 100 to 148. The leave check
  // goes by this cursor, while Hover only sends a move message.
  input.cursor = {150, 120};
  Hover(0);  // inside
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(wheel->GetLeaveCountdown(), 15);
  // With the cursor outside, each tick counts down although Shift is still held: five ticks take
  // 15 to 10. This starts only once the mouse has been over the wheel; the first twenty ticks
  // changed nothing.
  input.cursor = {5, 5};
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(wheel->GetLeaveCountdown(), 10) << "the mouse left";
  Hover(0);
  EXPECT_EQ(wheel->GetLeaveCountdown(), 15) << "a move over it starts again";
  // The cursor goes back inside so that the released Shift is the only cause left. The full count
  // of 15 is needed: fourteen ticks leave the wheel open and the next one closes it.
  input.cursor = {150, 120};
  input.ReleaseKey(VK_SHIFT);
  for (int i = 0; i < 14; ++i) tick();
  capture.reset();
  EXPECT_EQ(closes, 0);
  tick();
  Pump();
  EXPECT_EQ(closes, 1) << "15 ticks without Shift";
}

TEST_F(DigitWheel, APressOutsideOrADoubleClickEnds) {
  Open(plain, 0, 99, 5);
  // The wheel is 200 wide, so x = 300 lies outside it. Such a press still reaches the wheel
  // because it holds the mouse capture.
  SendMessageA(wheel->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 10));
  Pump();
  EXPECT_EQ(closes, 1);
  Open(plain, 0, 99, 5);
  wheel->DoOnDblClick(10, 10);
  Pump();
  EXPECT_EQ(closes, 2);
}

TEST_F(DigitWheel, DraggingTurnsTheHotDigitAndTheReleaseEasesIt) {
  Open(plain, 0, 999, 100);
  const int h = wheel->GetDigitHeight();
  Hover(1);
  SendMessageA(wheel->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOfDigit(1), 30));
  // Moving up by h + 3 turns the drum forward by the same pixels, from 0 to h + 3. The nearest
  // figure is 1, so 100 becomes 110 during the drag.
  SendMessageA(wheel->GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(XOfDigit(1), 30 - h - 3));
  EXPECT_EQ(wheel->GetOffset(1), h + 3);
  EXPECT_EQ(wheel->GetValue(), 110);
  SendMessageA(wheel->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(XOfDigit(1), 30 - h - 3));
  // The release ends the drag but not the capture, which the open wheel needs to notice presses
  // outside it.
  EXPECT_EQ(GetCapture(), wheel->GetHandle());
  // The roll timer eases the three spare pixels away; the value stays at 110, since the nearest
  // figure is the same throughout.
  for (int i = 0; i < 20; ++i) SendMessageA(wheel->GetHandle(), WM_TIMER, TmyFloatingSelection2::kRollTimer, 0);
  EXPECT_EQ(wheel->GetOffset(1), h);
  EXPECT_EQ(wheel->GetValue(), 110);
}

namespace {

// Pixel counts of a colour inside a digit's cell, over the reading band.
int CountInCell(TmyFloatingSelection2* w, int digit, COLORREF colour) {
  TmyBitmap32* b = w->GetBitmap();
  const int width = digit < 3 ? w->GetSmallDigitWidth() : w->GetDigitWidth();
  const int x0 = w->DigitX(static_cast<unsigned>(digit));
  // The border size is left out on both sides, so the shaded edges of a cell are not counted as
  // part of the figure.
  const int edge = w->GetBorderSize();
  int n = 0;
  for (int y = w->GetDigitTop(); y < w->GetDigitTop() + w->GetDigitHeight(); ++y)
    for (int x = x0 + edge; x < x0 + width - edge; ++x) n += ::GetPixel(b->GetDC(), x, y) == colour;
  return n;
}

// The lowest row with ink (anything but the paper) in a digit's cell.
int InkBottom(TmyFloatingSelection2* w, int digit, COLORREF paper) {
  TmyBitmap32* b = w->GetBitmap();
  const int width = digit < 3 ? w->GetSmallDigitWidth() : w->GetDigitWidth();
  const int x0 = w->DigitX(static_cast<unsigned>(digit));
  const int edge = w->GetBorderSize();
  // Goes upwards from the band's last row, so the first pixel that is not paper marks the figure's
  // foot. A cell of bare paper gives -1.
  for (int y = w->GetDigitTop() + w->GetDigitHeight() - 1; y >= w->GetDigitTop(); --y)
    for (int x = x0 + edge; x < x0 + width - edge; ++x)
      if (::GetPixel(b->GetDC(), x, y) != paper) return y;
  return -1;
}

}  // namespace

TEST_F(DigitWheel, LeadingZerosAreFaintAndTheUnitsAndFractionDigitsAreNot) {
  const COLORREF back = RGB(0, 0, 60), text = RGB(230, 230, 230);
  // The colour expected for leading zeros: the text colour mixed into the background at 32 of 255.
  const COLORREF faint = BlendColors(back, text, 32);
  // With the value 0 and no decimal point all four zeros are faint, the lowest one included.
  Open(plain, 0, 9999, 0);
  wheel->RenderWheels();
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(CountInCell(wheel, i, faint), 3) << "digit " << i;
    EXPECT_EQ(CountInCell(wheel, i, text), 0) << "digit " << i;
  }
  // A wheel deleted by hand has to be set to null as well, or TearDown would delete it again.
  delete wheel;
  wheel = nullptr;

  // 0.05 in a two-decimal edit: the fraction and the units digit are plain,
  // the zero left of the units faint.
  Tmy_FloatEdit edit(&window, 0, 30, 200, 24, 2, 5, 0, 9999);
  Paint(&edit);
  // The value 5 with two decimals reads 00.05 on four drums: digit 0 is the 5, digit 1 the zero
  // behind the point, digit 2 the units zero and digit 3 the leading zero. Point index 2 is the
  // number of digits right of the point.
  Open(&edit, 0, 9999, 5);
  EXPECT_EQ(wheel->GetPointIndex(), 2);
  wheel->RenderWheels();
  EXPECT_GT(CountInCell(wheel, 0, text), 3);
  EXPECT_GT(CountInCell(wheel, 1, text), 3) << "the zero right of the point";
  EXPECT_GT(CountInCell(wheel, 2, text), 3) << "the units digit";
  EXPECT_EQ(CountInCell(wheel, 3, text), 0);
  EXPECT_GT(CountInCell(wheel, 3, faint), 3);
  // The point takes its width between the units digit and the fraction.
  EXPECT_EQ(wheel->DigitX(1) - (wheel->DigitX(2) + wheel->GetSmallDigitWidth()), wheel->GetPointWidth());
}

TEST_F(DigitWheel, TheSmallDigitsStandOnTheLargeDigitsBaseline) {
  HFONT small = CrispFont(-11);
  plain->SetBorderSize(1);  // narrow shaded edges leave the small cells' ink in view
  // Built by hand instead of through Open, because here the small font is set before the range,
  // the value and Show.
  wheel = new TmyFloatingSelection2(plain, 100, 100, 200, 48);
  wheel->SetSmallFont(small);
  wheel->SetRange(0, 999999);
  wheel->SetValue(0);
  wheel->Show();
  EXPECT_LT(wheel->GetSmallDigitWidth(), wheel->GetDigitWidth());
  EXPECT_NE(wheel->GetSmallShift(), 0);
  wheel->RenderWheels();
  const COLORREF paper = RGB(0, 0, 60);
  // Digit 3 is the lowest of the large ones. All digits show 0, so their feet can be compared
  // directly, and the check that follows rules out the -1 of an empty cell.
  const int large = InkBottom(wheel, 3, paper);
  ASSERT_GT(large, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(InkBottom(wheel, i, paper), large) << "digit " << i;
  // The wheel goes before the small font it draws with is deleted.
  delete wheel;
  wheel = nullptr;
  DeleteObject(small);
}

TEST_F(DigitWheel, TheHotDigitIsRedOnAShadedPaperAndThePictureReachesTheWindow) {
  plain->SetBorderSize(1);
  // The value 10 puts the figure 1 on drum 1, the one the mouse is then moved over.
  Open(plain, 0, 999, 10);
  Hover(1);
  wheel->RenderWheels();
  EXPECT_GT(CountInCell(wheel, 1, RGB(255, 0, 0)), 0) << "the figure 1 of the hot drum";
  EXPECT_GT(CountInCell(wheel, 1, ShadeColor(RGB(0, 0, 60), 100)), 3);
  RECT client;
  GetClientRect(wheel->GetHandle(), &client);
  TmyBitmap32 shot(client.right, client.bottom);
  std::vector<std::string> trace;
  {
    TraceCapture capture;
    wheel->SetTraceFlags(1);
    InvalidateRect(wheel->GetHandle(), nullptr, FALSE);
    // The DC in the message makes the wheel paint into shot, so the finished picture can be read
    // without taking it from the screen.
    SendMessageA(wheel->GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(shot.GetDC()), 0);
    // GDI may hold drawing calls back, so they are flushed before the pixels are read.
    GdiFlush();
    wheel->SetTraceFlags(0);
    trace = capture.debugLines;
  }
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("Bitmap="), std::string::npos) << trace.back();
  const int b = wheel->GetBorderWidth();
  EXPECT_EQ(::GetPixel(shot.GetDC(), b, client.bottom / 2), RGB(0, 0, 0)) << "the black outline";
  // The fade: black at the bitmap's first row, the picture a third of the way in.
  EXPECT_EQ(::GetPixel(shot.GetDC(), client.right / 2, b + 1), RGB(0, 0, 0));
}
