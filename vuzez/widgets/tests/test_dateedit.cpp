// HALVEX_GUI_TEST: real windows on the shared desktop.
// The time and date fields on the integer edits (their texts, typed text
// taken over on Enter, accepted characters, the wheel over each part) and
// the date pickers opening, filling and closing their calendar.
#include <gtest/gtest.h>

#include <string>

#include "../../framework/tests/inputfixture.h"
#include "datetesting.h"
#include "mybitmap.h"
#include "mydateedit.h"
#include "../../framework/tests/pumpmessages.h"

namespace {

// Shared base of the field tests. The windowless fields have no handle of their own, so keys go to
// window, which passes them to the control that has the focus. input is declared first and so is
// destroyed last, after the window.
struct EditFixture : ::testing::Test {
  TInputFixture input;
  TmyComponent window{"window", WS_POPUP | WS_VISIBLE, 0, 10, 10, 400, 300, nullptr};
  // Types a text and takes it over with Enter, as a user would.
  void Enter(Tmy_IntEdit* edit, const char* text) {
    // The focus has to come before the two messages, which name only the window and reach the edit
    // as its focused control.
    edit->SetFocus();
    // SetText puts the whole string in at once and bypasses the character filter. The date cases
    // need that, as their text holds '-', which DoOnChar refuses on the windowless date field.
    edit->SetText(text);
    SendMessageA(window.GetHandle(), WM_KEYDOWN, VK_RETURN, 1);
    SendMessageA(window.GetHandle(), WM_CHAR, VK_RETURN, 1);
  }
  // Puts the notches in the high word, where a wheel message carries its distance: 1 becomes
  // 0x00010000 and -3 becomes 0xFFFD0000. The cast to unsigned keeps the shift well defined for
  // negative counts. One unit is one step here, not 120.
  static int Wheel(int notches) { return static_cast<int>(static_cast<uint32_t>(notches) << 16); }
};

}  // namespace

TEST_F(EditFixture, TheTimeFieldShowsAndReadsHoursMinutesAndSeconds) {
  auto* edit = new Tmy_TimeEdit(&window, 10, 10, 90, 20, 86400, 1, 0, 1);
  EXPECT_EQ(edit->GetTypeId(), 98);
  // The field keeps 86400, a full day, although its text stops at the last second, 23 : 59 : 59.
  // Value and text may therefore differ at this one limit.
  EXPECT_EQ(edit->GetValue(), 86400);
  EXPECT_STREQ(edit->GetText().GetText(), "23 : 59 : 59");
  EXPECT_EQ(edit->GetHours(), 23);
  // The cases run in order on one edit, and the third depends on the second: a lone "7" is not
  // taken as a time, so the value stays 27000 and the text returns to 7:30. An hour past the day,
  // as in 25:10:10, ends at 86399. Shown hours are padded with a blank, minutes and seconds with a
  // zero.
  struct Case {
    const char* typed;
    int64_t value;
    const char* shown;
  } cases[] = {
      {"25:10:10", 86399, "23 : 59 : 59"},
      {"7:30", 7 * 3600 + 30 * 60, " 7 : 30 : 00"},
      {"7", 7 * 3600 + 30 * 60, " 7 : 30 : 00"},  // one number: the text comes back
      {" 9 : 05 : 07", 9 * 3600 + 5 * 60 + 7, " 9 : 05 : 07"},
  };
  for (const Case& c : cases) {
    Enter(edit, c.typed);
    EXPECT_EQ(edit->GetValue(), c.value) << c.typed;
    EXPECT_STREQ(edit->GetText().GetText(), c.shown) << c.typed;
  }
  // The last argument decides whether seconds are shown: 0 here leaves hours and minutes, while
  // the value is still counted in seconds, 32700 for 9:05.
  auto* short_ = new Tmy_TimeEdit(&window, 10, 40, 90, 20, 9 * 3600 + 5 * 60, 1, 0, 0);
  EXPECT_STREQ(short_->GetText().GetText(), " 9 : 05");
  EXPECT_EQ(short_->GetValue(), 9 * 3600 + 5 * 60) << "the first value's flipped bit is gone";
}

TEST_F(EditFixture, TheTimeFieldTakesDigitsAndItsSeparatorOnly) {
  auto* edit = new Tmy_TimeEdit(&window, 10, 10, 90, 20, 0, 1, 0, 1);
  edit->SetFocus();
  struct Case {
    unsigned c;
    bool kept;
  } cases[] = {{':', true}, {'+', false}, {'-', false}, {'.', false}, {'5', true}};
  for (const Case& c : cases) {
    unsigned ch = c.c;
    // DoOnChar gets the character by pointer and refuses it by setting it to zero, so a nonzero
    // value afterwards means it was accepted.
    edit->DoOnChar(&ch, 0);
    EXPECT_EQ(ch != 0, c.kept) << static_cast<char>(c.c);
  }
  // The windowless field takes a time typed as it shows one.
  edit->SetText("");
  // Here each character passes through the filter, unlike in Enter, and the closing '\r' takes the
  // text over: 8:15:30 becomes 28800 + 900 + 30 = 29730 seconds.
  for (char c : std::string("8:15:30\r")) SendMessageA(window.GetHandle(), WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(edit->GetValue(), 8 * 3600 + 15 * 60 + 30);
  EXPECT_STREQ(edit->GetText().GetText(), " 8 : 15 : 30");
  TmyTimeEdit windowed(window.GetHandle(), 10, 80, 90, 20, 3600, 1, 0, 1);
  EXPECT_EQ(windowed.GetTypeId(), 26);
  EXPECT_STREQ(windowed.GetText().GetText(), " 1 : 00 : 00");
  unsigned ch = ':';
  windowed.DoOnChar(&ch, 0);
  EXPECT_EQ(ch, static_cast<unsigned>(':')) << "the native window inserts the separator";
  ch = '+';
  windowed.DoOnChar(&ch, 0);
  EXPECT_EQ(ch, 0u);
}

TEST_F(EditFixture, TheWheelStepsThePartUnderTheSelection) {
  auto* edit = new Tmy_TimeEdit(&window, 10, 10, 90, 20, 10 * 3600, 1, 0, 1);
  edit->SetFocus();
  // Each case starts from the value the last one left. In "10 : 00 : 00" the hours stand at 0 and
  // 1, the minutes at 5 and 6, the seconds at 10 and 11, and caret 2, just behind the hours, still
  // counts as hours. From 39717 seconds, twelve hours down would be -3483 and stops at 0; thirty
  // hours up would be 108000 and stops at 86400.
  struct Case {
    unsigned caret;
    int notches;
    int64_t value;
  } cases[] = {{0, 1, 11 * 3600}, {6, 2, 11 * 3600 + 120}, {11, -3, 11 * 3600 + 117}, {2, -12, 0}, {0, 30, 86400}};
  for (const Case& c : cases) {
    edit->SetSelection(c.caret, c.caret + 1);
    edit->DoOnMouseWheel(Wheel(c.notches), edit);
    EXPECT_EQ(edit->GetValue(), c.value) << c.caret;
    // GetSelection returns the caret and writes the other end through the pointer. Both are
    // checked because a step writes new text, which must not move the selection off the part being
    // turned.
    unsigned anchor = 0;
    EXPECT_EQ(edit->GetSelection(&anchor), c.caret) << "the selection stays";
    EXPECT_EQ(anchor, c.caret + 1);
  }
  EXPECT_STREQ(edit->GetText().GetText(), "23 : 59 : 59");
}

TEST_F(EditFixture, TheDateFieldReadsEightDigitsIntoTheCalendar) {
  auto* edit = new Tmy_DateEdit(&window, 10, 10, 100, 20, Date(2024, 5, 17), 1, 0);
  EXPECT_EQ(edit->GetTypeId(), 99);
  EXPECT_STREQ(edit->GetText().GetText(), "2024 - 05 - 17");
  // Fourteen is the exact length of "2024 - 05 - 17": eight digits and two separators of three
  // characters.
  EXPECT_EQ(edit->GetMaxLength(), 14u);
  // Only the digits count, and there must be eight. "2024 - 02 - 30" gives 20240230, whose day is
  // cut to the 29th in a leap year; "2024-5-7" has just six digits and falls to 1601-12-31;
  // "99991231" needs no separators.
  struct Case {
    const char* typed;
    const char* date;
  } cases[] = {{"2024 - 02 - 30", "2024-02-29"}, {"2024-5-7", "1601-12-31"}, {"99991231", "9999-12-31"}};
  for (const Case& c : cases) {
    Enter(edit, c.typed);
    EXPECT_EQ(Text(edit->GetValue()), c.date) << c.typed;
  }
  unsigned ch = '-';
  edit->DoOnChar(&ch, 0);
  EXPECT_EQ(ch, 0u);
  ch = '.';
  edit->DoOnChar(&ch, 0);
  EXPECT_EQ(ch, 0u);

  CtbDateEdit windowed(window.GetHandle(), 10, 80, 120, 20, Date(2024, 5, 17), 1, 0);
  EXPECT_EQ(windowed.GetTypeId(), 89);
  EXPECT_STREQ(windowed.GetText().GetText(), "2024 - 05 - 17");
  EXPECT_EQ(windowed.GetMaxLength(), 14);
  // The windowed field lets through the '-' that the windowless one has just refused, so the two
  // filters must not be merged.
  ch = '-';
  windowed.DoOnChar(&ch, 0);
  EXPECT_EQ(ch, static_cast<unsigned>('-'));
}

TEST_F(EditFixture, TheDateWheelStepsYearsMonthsAndDays) {
  auto* edit = new Tmy_DateEdit(&window, 10, 10, 100, 20, 0, 1, 0);
  edit->SetFocus();
  // In "2024 - 05 - 17" the year stands at 0 to 3, the month at 7 and 8, the day at 12 and 13;
  // caret 9, just behind the month, still steps months. A year on from 29 February 2024 is 28
  // February 2025, but a month on from 31 January 2023 runs over into 3 March, 31 days later.
  // Twenty days past 20 December 9999 stop at the last day.
  struct Case {
    int64_t from;
    unsigned caret;
    int notches;
    const char* to;
  } cases[] = {
      {Date(2024, 2, 29), 0, 1, "2025-02-28"}, {Date(2023, 3, 1), 2, 1, "2024-03-01"},
      {Date(2023, 3, 15), 7, -1, "2023-02-15"}, {Date(2023, 1, 31), 9, 1, "2023-03-03"},
      {Date(2023, 1, 31), 12, 3, "2023-02-03"}, {Date(9999, 12, 20), 13, 20, "9999-12-31"},
  };
  for (const Case& c : cases) {
    // Every case sets its own start date, so unlike the time cases these can be reordered.
    edit->SetValue(c.from);
    edit->SetSelection(c.caret, c.caret);
    edit->DoOnMouseWheel(Wheel(c.notches), edit);
    EXPECT_EQ(Text(edit->GetValue()), c.to) << Text(c.from) << " at " << c.caret;
    EXPECT_EQ(edit->GetSelection(), c.caret);
  }
}

namespace {

// Adds a windowless picker to the edit fixture and listens in on its calendar. Tests that build a
// picker of their own use EditFixture instead.
struct PickerFixture : EditFixture {
  Tmy_DatePicker* picker = nullptr;
  int dateChanges = 0;
  void SetUp() override {
    // SYSTEMTIME lists the weekday before the day, so this is 5 March 2024. It is set before the
    // picker is built, and differs from the 10 March the tests choose.
    input.today = SYSTEMTIME{2024, 3, 0, 5, 0, 0, 0, 0};
    picker = new Tmy_DatePicker(&window, 20, 30, 100, 20);
    // Count the calendar's changes on their way to the picker.
    picker->GetCalendar()->OnDateChanged.Bind(&PickerFixture::CalendarChanged, this);
  }
  // A click on the drop button through the window (it lies at 100..120, 30..50).
  void ClickButton() {
    SendMessageA(window.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 40));
    SendMessageA(window.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(110, 40));
  }
  // Takes the picker's place as the calendar's listener, so it must hand the event on; without
  // that call a picked day would not reach the field.
  void CalendarChanged(TmyControl* sender) {
    ++dateChanges;
    picker->OnCalendarDate(sender);
  }
};

}  // namespace

TEST_F(PickerFixture, OpeningShowsTheFieldsDateWithTheButtonDown) {
  EXPECT_EQ(picker->GetTypeId(), 100);
  // The picker is 100 wide: the field takes 80 and the button the remaining 20, which puts the
  // button at 100 to 120 in the window, where ClickButton aims.
  EXPECT_EQ(picker->GetDateEdit()->GetBoundsWidth(), 80);
  EXPECT_EQ(picker->GetDropButton()->GetLeft(), 80);
  EXPECT_FALSE(picker->GetCalendar()->IsVisible());
  picker->SetDate(Date(2024, 3, 10));
  ClickButton();
  EXPECT_TRUE(picker->GetCalendar()->IsVisible());
  EXPECT_TRUE(picker->GetDropButton()->IsDown());
  EXPECT_EQ(dateChanges, 1);
  EXPECT_EQ(Text(picker->GetCalendar()->GetDate()), "2024-03-10");
  // Months count from zero, so 2 is March.
  EXPECT_EQ(picker->GetCalendar()->GetMonth(), 2);
  RECT r;
  GetWindowRect(picker->GetCalendar()->GetHandle(), &r);
  POINT p = {0, 0};
  // The calendar is a window of its own, so both corners are compared in screen coordinates; it
  // hangs 20 pixels down, the picker's height.
  picker->GetScreenPosition(&p, true);
  EXPECT_EQ(r.left, p.x);
  EXPECT_EQ(r.top, p.y + 20);
  EXPECT_FALSE(picker->IsBusy());

  // The same date again: no change, still open.
  picker->DropDown(false);
  picker->DropDown(true);
  EXPECT_EQ(dateChanges, 1);
  EXPECT_TRUE(picker->GetCalendar()->IsVisible());
  // The button clicked up again closes it.
  ClickButton();
  EXPECT_FALSE(picker->GetCalendar()->IsVisible());
  EXPECT_FALSE(picker->GetDropButton()->IsDown());
}

TEST_F(PickerFixture, PickingADayFillsTheFieldAndCloses) {
  picker->SetDate(Date(2024, 3, 10));
  picker->DropDown(true);
  CtbCalendar* calendar = picker->GetCalendar();
  // The calendar draws here into a bitmap. The paint has to come before the click, because the hit
  // test uses the row count it works out.
  TmyBitmap32 surface(130, 145);
  calendar->WMPaint(surface.GetDC());  // the row count of March 2024
  // 1 March 2024 is a Friday: row 2, column 3 is 13 March.
  const int left = (130 - 112) / 2, x = left + 16 * 3 + 5, y = 46 + 16 * 2 + 5;
  // The point is x = 9 + 48 + 5 = 62 and y = 46 + 32 + 5 = 83, five pixels inside a 16-pixel cell.
  // Rows and columns count from zero and weeks begin on Sunday, so row 2 runs from 10 to 16 March
  // and column 3 is the Wednesday.
  SendMessageA(calendar->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(calendar->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  EXPECT_EQ(Text(picker->GetDate()), "2024-03-13");
  EXPECT_FALSE(calendar->IsVisible());
  EXPECT_FALSE(picker->GetDropButton()->IsDown());
}

TEST_F(PickerFixture, TheCalendarClosesWhenTheFocusMovesOn) {
  picker->DropDown(true);
  ASSERT_TRUE(picker->GetCalendar()->IsVisible());
  // The calendar must hold the focus first, or it would have none to lose when the window takes
  // it.
  SetFocus(picker->GetCalendar()->GetHandle());
  SetFocus(window.GetHandle());
  // Handles what is still queued after the focus change before the result is checked.
  Pump();
  EXPECT_FALSE(picker->GetCalendar()->IsVisible());
  EXPECT_FALSE(picker->GetDropButton()->IsDown());
}

TEST_F(EditFixture, TheWindowedPickerOpensBelowItsWindow) {
  CtbDatePicker picker(window.GetHandle(), 40, 50, 120, 22);
  EXPECT_EQ(picker.GetTypeId(), 90);
  picker.SetDate(Date(2023, 12, 24));
  picker.DropDown(true);
  EXPECT_TRUE(picker.GetCalendar()->IsVisible());
  EXPECT_EQ(picker.GetCalendar()->GetMonth(), 11);
  RECT calendar, own;
  GetWindowRect(picker.GetCalendar()->GetHandle(), &calendar);
  // The point just under the picker's bottom left corner, 22 being its height, turned into screen
  // coordinates to match the calendar's rectangle.
  POINT corner = {0, 22};
  ClientToScreen(picker.GetHandle(), &corner);
  GetWindowRect(picker.GetHandle(), &own);
  EXPECT_EQ(calendar.left, corner.x);
  EXPECT_EQ(calendar.top, corner.y);
  picker.DropDown(false);
  EXPECT_FALSE(picker.GetCalendar()->IsVisible());
}
