// HALVEX_GUI_TEST: real windows on the shared desktop.
// Calendar rules, the time and date texts and their wheel steps, and the
// month calendar: month stepping, row counts, picking days through the
// window's messages, and today's and the selected day's boxes by pixels.
#include <gtest/gtest.h>

#include <string>

#include "../../framework/tests/inputfixture.h"
#include "datetesting.h"
#include "mybitmap.h"
#include "mycalendar.h"
#include "mydrawing.h"

// Month and year are both range-checked: month 0 or 13 and year 0 or 10000 give 0 days instead of
// an error. 1900 and 2000 pin the century rule, where a year divisible by 100 is a leap year only
// if 400 divides it too. Dates are tick counts from 1 January 1601, so that day is 0 and kDateMax
// falls on the last day of 9999.
TEST(CalendarRules, LeapYearsAndMonthLengths) {
  struct Case {
    int month, year, days;
  } cases[] = {{1, 2023, 31}, {2, 2023, 28}, {2, 2024, 29}, {2, 1900, 28}, {2, 2000, 29}, {4, 2024, 30},
               {12, 9999, 31}, {0, 2024, 0},  {13, 2024, 0}, {2, 0, 0},     {1, 10000, 0}};
  for (const Case& c : cases) EXPECT_EQ(DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_TRUE(IsLeapYear(2400));
  EXPECT_EQ(Date(1601, 1, 1), 0);
  EXPECT_EQ(Date(9999, 12, 31), kDateMax);
  EXPECT_EQ(Date(2024, 1, 2) - Date(2024, 1, 1), kDateTicksPerDay);
}

TEST(TimeText, FormatsAndParsesTheWayTheFieldShowsThem) {
  // 86400 is one second past the last time of a day, and the text stops at 23 : 59 : 59 instead of
  // wrapping to midnight.
  EXPECT_STREQ(FormatTimeText(86400, true, ':').GetText(), "23 : 59 : 59");
  EXPECT_STREQ(FormatTimeText(9 * 3600 + 5 * 60 + 7, true, ':').GetText(), " 9 : 05 : 07");
  EXPECT_STREQ(FormatTimeText(9 * 3600 + 5 * 60 + 7, false, ':').GetText(), " 9 : 05");
  int h = 0, m = 0, s = 0;
  // 3723 is 1 * 3600 + 2 * 60 + 3, so the three parts packed into one number read 1 02 03.
  FormatTimeText(3723, true, ':', &h, &m, &s);
  EXPECT_EQ(h * 10000 + m * 100 + s, 10203);

  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"25:10:10", true, 86399},       {"7:30", true, 7 * 3600 + 30 * 60}, {" 7 : 30 : 15", true, 27015},
      {"7", false, 0},                 {"", false, 0},                     {"12:75:99", true, 12 * 3600 + 59 * 60 + 59},
      {"0:00:00", true, 0},            {"7.30", false, 0},
  };
  // Minutes and seconds are limited to 59 on their own, so 12:75:99 reads as 12:59:59. An hour
  // past 23 limits the whole time: 25:10:10 gives 86399, the last second, and not 23:10:10. At
  // least hours and minutes are needed, so "7" fails.
  for (const Case& c : cases) {
    // The start value of -5 is no valid time, so finding it again shows that a failed parse leaves
    // the output alone.
    int64_t value = -5;
    EXPECT_EQ(ParseTimeText(c.text, ':', &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -5) << c.text;
  }
}

TEST(DateText, FormatsAndParsesEightDigitsIntoTheCalendar) {
  EXPECT_STREQ(FormatDateText(Date(2024, 5, 17)).GetText(), "2024 - 05 - 17");
  EXPECT_STREQ(FormatDateText(-1).GetText(), "2000 - 01 - 01") << "a value the system cannot convert";
  struct Case {
    const char* text;
    const char* date;
  } cases[] = {
      {"2024 - 02 - 30", "2024-02-29"}, {"99991231", "9999-12-31"}, {"2024-5-7", "1601-12-31"},
      {"2023 - 02 - 29", "2023-02-28"}, {"0000-00-00", "1601-01-01"}, {"2024-13-45", "2024-12-31"},
      {"2024-06-15 123", "2024-06-15"}, {"", "1601-01-01"},
  };
  // The digits are gathered into one yyyymmdd number, at most eight of them, and then each part is
  // limited. "2024-5-7" has only six, 202457, which splits into year 20, month 24 and day 57 and
  // ends as 1601-12-31. A missing zero therefore changes the year as well.
  for (const Case& c : cases) EXPECT_EQ(Text(ParseDateText(c.text)), c.date) << c.text;
}

// Part 0 steps years, 1 months and 2 days, and the result is held between 0 and kDateMax. A month
// step moves by a month's length in days: 31 January 2023 plus January's 31 days is 3 March, while
// 15 March less February's 28 is 15 February. A year step is 365 or 366 days, so 29 February 2024
// lands on 28 February 2025.
TEST(DateWheel, StepsYearsMonthsAndDaysInWholeDays) {
  struct Case {
    int64_t from;
    int notches;
    int part;
    const char* to;
  } cases[] = {
      {Date(2024, 2, 29), 1, 0, "2025-02-28"},  {Date(2023, 3, 1), 1, 0, "2024-03-01"},
      {Date(2024, 3, 1), -1, 0, "2023-03-01"},  {Date(2024, 2, 28), -1, 0, "2023-02-28"},
      {Date(2023, 3, 15), -1, 1, "2023-02-15"}, {Date(2023, 1, 31), 1, 1, "2023-03-03"},
      {Date(2023, 12, 10), 2, 1, "2024-02-10"}, {Date(2024, 1, 10), -1, 1, "2023-12-10"},
      {Date(2024, 1, 10), 5, 2, "2024-01-15"},  {Date(2024, 1, 10), -10, 2, "2023-12-31"},
      {Date(9999, 6, 1), 3, 0, "9999-12-31"},   {Date(1601, 6, 1), -2, 0, "1601-01-01"},
      {Date(9999, 12, 30), 5, 2, "9999-12-31"}, {Date(1601, 1, 2), -5, 2, "1601-01-01"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(StepDate(c.from, c.notches, c.part, 0, kDateMax)), c.to) << Text(c.from) << " " << c.notches;
  // The leap day of 2020 is already past on 5 May, so the step is 365 days, with no part of a day
  // added.
  EXPECT_EQ(StepDate(Date(2020, 5, 5), 1, 0, 0, kDateMax) - Date(2020, 5, 5), 365 * kDateTicksPerDay);
}

namespace {

struct CalendarFixture : ::testing::Test {
  TInputFixture input;
  CtbCalendar* calendar = nullptr;
  int changes = 0;
  void SetUp() override {
    // The fields are year, month, weekday and day: Monday, 15 January 2024. This has to be set
    // before the calendar is built, because the constructor already shows today's month.
    input.today = SYSTEMTIME{2024, 1, 1, 15, 0, 0, 0, 0};
    calendar = new CtbCalendar(nullptr, 100, 100, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
    calendar->OnDateChanged.Bind(&CalendarFixture::Changed, this);
  }
  // TearDown runs before the fixture's members are destroyed, so the input fixture still exists
  // while the calendar goes.
  void TearDown() override { delete calendar; }
  void Changed(TmyControl*) { ++changes; }
  // Painting does more than draw for these tests: the row count is read, and days are picked, only
  // after a paint of the month concerned.
  void Paint(TmyBitmap32* surface) { calendar->WMPaint(surface->GetDC()); }
  // The top-left corner of the cell of (column, row) as the mouse sees it.
  POINT Cell(int column, int row) {
    // 112 is seven columns of 16 pixels, centred in the width: at 130 the grid starts at x = 9.
    // The 4 added below moves the point inside the cell, so cell (0, 0) is hit at (13, 50).
    const int left = (CtbCalendar::kWidth - 112) / 2;
    return POINT{left + 16 * column + 4, 46 + 16 * row + 4};
  }
  void Pick(int column, int row) {
    const POINT p = Cell(column, row);
    SendMessageA(calendar->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(calendar->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }
};

}  // namespace

TEST_F(CalendarFixture, StartsAtTodaysMonthWithTheDateAtZero) {
  EXPECT_EQ(calendar->GetTypeId(), 88);
  EXPECT_EQ(calendar->GetYear(), 2024);
  // GetMonth counts from 0, while Date() takes months from 1. The shown month is also separate
  // from the date, which is still 0.
  EXPECT_EQ(calendar->GetMonth(), 0);
  EXPECT_EQ(calendar->GetDate(), 0);
  EXPECT_EQ(calendar->GetBoundsWidth(), 130);
  EXPECT_EQ(calendar->GetBoundsHeight(), 145);
  EXPECT_EQ(calendar->GetMonthButton(1)->GetKind(), 3);
  EXPECT_EQ(calendar->GetMonthButton(0)->GetKind(), 4);
  // Button 0 is the one on the right, and its press moves forward a month.
  EXPECT_EQ(calendar->GetMonthButton(0)->GetLeft(), 110);
}

TEST_F(CalendarFixture, AddMonthsMovesTheShownMonthWithinTheLimits) {
  struct Case {
    int year, month, n, toYear, toMonth;
  } cases[] = {{2020, 2, -13, 2019, 1}, {2020, 2, 13, 2021, 3}, {2020, 11, 1, 2021, 0}, {2020, 0, -1, 2019, 11},
               {1601, 0, -1, 1601, 0},  {9999, 11, 1, 9999, 11}, {1602, 5, -40, 1601, 0}, {2020, 5, 24, 2022, 5}};
  // Counting in months, 2020 * 12 + 2 - 13 is 24229, which is 2019 * 12 + 1. A step past a limit
  // stops at January 1601 or December 9999: 40 months back from June 1602 still moves, but only to
  // the first month.
  for (const Case& c : cases) {
    // The value is 1 and not 0 because the 1601 case sets date 0 next, which would then be no
    // change.
    calendar->SetDate(1);  // any other date, so that the next one shows its month
    calendar->SetDate(Date(c.year, c.month + 1, 1));
    changes = 0;
    calendar->AddMonths(c.n);
    EXPECT_EQ(calendar->GetYear(), c.toYear) << c.year << "/" << c.month << " " << c.n;
    EXPECT_EQ(calendar->GetMonth(), c.toMonth) << c.year << "/" << c.month << " " << c.n;
    EXPECT_EQ(changes, 0) << "the date stays";
  }
  // The last case left June 2022 on show, month 5. The high word counts as whole months here, with
  // no division by WHEEL_DELTA, so -2 leads to month 3.
  calendar->ScrollMonthsByWheel(MAKEWPARAM(0, static_cast<WORD>(-2)), 0);
  EXPECT_EQ(calendar->GetMonth(), 3);
  // The month buttons step through their presses.
  calendar->GetMonthButton(0)->OnPress.Invoke(calendar->GetMonthButton(0));
  EXPECT_EQ(calendar->GetMonth(), 4);
}

TEST_F(CalendarFixture, MonthsTakeSixOrFourRows) {
  TmyBitmap32 surface(130, 145);
  struct Case {
    int year, month, rows;
  } cases[] = {{2020, 8, 6}, {2015, 2, 4}, {2024, 1, 5}, {2024, 3, 6}};
  // The rows cover the days before the first plus the month itself. August 2020 begins on a
  // Saturday: 6 + 31 = 37 cells need six rows. February 2015 begins on a Sunday and its 28 days
  // fill exactly four.
  for (const Case& c : cases) {
    calendar->SetDate(Date(c.year, c.month, 10));
    Paint(&surface);
    EXPECT_EQ(calendar->GetRowCount(), c.rows) << c.year << "-" << c.month;
  }
  EXPECT_EQ(calendar->FirstWeekday(), 5) << "March 2024 begins on a Friday";
}

TEST_F(CalendarFixture, PickingADimmedLeadingDaySelectsTheMonthBefore) {
  calendar->SetDate(Date(2024, 1, 20));
  changes = 0;
  TmyBitmap32 surface(130, 145);
  Paint(&surface);  // the row count of January 2024
  Pick(0, 0);       // 1 January 2024 is a Monday: Sunday shows 31 December
  EXPECT_EQ(Text(calendar->GetDate()), "2023-12-31");
  EXPECT_EQ(calendar->GetYear(), 2023);
  EXPECT_EQ(calendar->GetMonth(), 11);
  // Date and shown month both moved, yet the event came once.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(calendar->GetHoverColumn(), -1);
  Paint(&surface);
  // Cell 4 * 7 + 3 = 31, less the 5 leading days, plus 1, is the 27th.
  Pick(3, 4);  // December 2023 begins on a Friday
  EXPECT_EQ(Text(calendar->GetDate()), "2023-12-27");
  Paint(&surface);
  // Cell 5 * 7 + 6 = 41 gives day 37, which is 6 January once December's 31 days are taken off.
  Pick(6, 5);  // a dimmed day of the month after
  EXPECT_EQ(Text(calendar->GetDate()), "2024-01-06");
  EXPECT_EQ(calendar->GetMonth(), 0);
  Paint(&surface);
  Pick(0, 5);  // January 2024 has five rows: nothing there
  EXPECT_EQ(Text(calendar->GetDate()), "2024-01-06");
}

TEST_F(CalendarFixture, ADragPicksTheDayUnderTheRelease) {
  calendar->SetDate(Date(2024, 1, 20));
  TmyBitmap32 surface(130, 145);
  Paint(&surface);
  // In January 2024, with one leading day, these cells are the 9th and the 18th.
  const POINT a = Cell(2, 1), b = Cell(4, 2);
  SendMessageA(calendar->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
  SendMessageA(calendar->GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
  EXPECT_EQ(calendar->GetHoverColumn(), 4);
  EXPECT_EQ(calendar->GetHoverRow(), 2);
  SendMessageA(calendar->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(a.x, a.y));
  EXPECT_EQ(calendar->GetHoverColumn(), 4) << "moves without the button change nothing";
  SendMessageA(calendar->GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
  EXPECT_EQ(Text(calendar->GetDate()), "2024-01-18");
  // This answer keeps a click from activating the window and discards the mouse message that
  // caused it.
  EXPECT_EQ(SendMessageA(calendar->GetHandle(), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATEANDEAT);
}

TEST_F(CalendarFixture, TodayAndTheSelectedDayGetBoxesInTheirColours) {
  calendar->SetTextColor(RGB(0, 0, 0));
  calendar->SetBackColor(RGB(255, 255, 255));
  calendar->SetFaceColor(RGB(255, 255, 255));
  calendar->SetDate(Date(2024, 1, 20));
  TmyBitmap32 surface(130, 145);
  Paint(&surface);
  HDC dc = surface.GetDC();
  // x0 is 17, the middle of column 0. Taking 8 off gives the cell's left edge at 9, the same as
  // for the mouse, while the painted rows start at 45, one pixel above the mouse's 46.
  const int x0 = (130 - 96) / 2;
  // 15 January (today) in column 1, row 2; 20 January in column 6, row 2.
  const COLORREF today = BlendColors(RGB(0, 0, 0), 0xFF, 70);
  const COLORREF selected = BlendColors(RGB(0, 0, 0), 0xFFFF, 120);
  // The outline is probed at the middle of its four sides. The top-left corner must differ, since
  // the lines do not meet there.
  auto expectBox = [&](int column, int row, COLORREF colour) {
    const int x = x0 + 16 * column - 8, y = 45 + 16 * row;
    EXPECT_EQ(GetPixel(dc, x + 8, y + 1), colour) << "top";
    EXPECT_EQ(GetPixel(dc, x + 15, y + 8), colour) << "right";
    EXPECT_EQ(GetPixel(dc, x + 8, y + 15), colour) << "bottom";
    EXPECT_EQ(GetPixel(dc, x + 1, y + 8), colour) << "left";
    EXPECT_NE(GetPixel(dc, x + 1, y + 1), colour) << "open corner";
  };
  expectBox(1, 2, today);
  expectBox(6, 2, selected);
  // Another month shows neither.
  calendar->AddMonths(1);
  Paint(&surface);
  const int x = x0 + 16 * 1 - 8, y = 45 + 16 * 2;
  // This cell now holds 12 February. Back and face colour are both white, so a white pixel means
  // the box line is gone.
  EXPECT_EQ(GetPixel(dc, x + 8, y + 1), RGB(255, 255, 255));
}
