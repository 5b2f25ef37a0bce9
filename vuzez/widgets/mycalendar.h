// Calendar rules and the texts of the time and date fields (times of day in
// seconds, dates as 100-ns counts since 1601 without time zones), and
// CtbCalendar, the month calendar that the date pickers drop down.
#pragma once

#include <cstdint>

#include "mybutton.h"
#include "mycomponent.h"

// The Gregorian rule: divisible by 4 and not by 100, or by 400.
bool IsLeapYear(int year);
// 28 to 31; 0 for a month outside 1..12 or a year outside 1..9999.
int DaysInMonth(int month, int year);

constexpr int64_t kDateTicksPerDay = 864000000000LL;
// 9999-12-31 00:00, the largest date the date fields take.
constexpr int64_t kDateMax = 2650466880000000000LL;

// A calendar date at 00:00 as a date value; -1 when the system refuses it.
int64_t DateFromParts(int year, int month, int day);
// false (and 2000-01-01) for a value the system cannot convert.
bool DateToParts(int64_t date, int* year, int* month, int* day);

// "%2d %c %02d %c %02d" (without seconds "%2d %c %02d"); past 23 hours the
// parts are 23, 59, 59. The parts shown are returned through the pointers.
TmyString FormatTimeText(int64_t value, bool showSeconds, char separator, int* hours = nullptr,
                         int* minutes = nullptr, int* seconds = nullptr);
// The text scanned as hours, minutes and optional seconds around the
// separator; minutes and seconds clamped to 0..59, past 23 hours 23:59:59.
// false (value untouched) for fewer than two numbers.
bool ParseTimeText(const char* text, char separator, int64_t* value);
// "%d - %02d - %02d" of year, month and day (2000-01-01 for a value that
// cannot be converted).
TmyString FormatDateText(int64_t value);
// The text's first eight digits as YYYYMMDD, every part clamped into the
// calendar (1601-01-01 to 9999-12-31).
int64_t ParseDateText(const char* text);
// One wheel turn of notches over a date field's part (0 year, 1 month,
// 2 day) in whole days; years stop at 1601 and 9999; the result is clamped
// to min..max.
int64_t StepDate(int64_t value, int notches, int part, int64_t min, int64_t max);

class CtbCalendar : public TmyComponent {
public:
  static constexpr int kWidth = 130;
  static constexpr int kHeight = 145;

  CtbCalendar(HWND parent, int x, int y, DWORD style, DWORD exStyle);
  ~CtbCalendar() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual void ScrollMonthsByWheel(WPARAM wParam, LPARAM lParam);

  // Shows the date's month; OnDateChanged when the date changed.
  void SetDate(int64_t newDate);
  int64_t GetDate() const { return date; }
  // Moves the displayed month (clamped to January 1601..December 9999);
  // the date stays.
  void AddMonths(int n);
  void SetArrowColor(COLORREF colour);
  // The previous-month button for non-zero, the next-month one for 0.
  Tmy_Btn2* GetMonthButton(int which) const { return which ? prevButton : nextButton; }
  int GetMonth() const { return month; }
  int GetYear() const { return year; }
  int GetRowCount() const { return rowCount; }
  int GetHoverColumn() const { return hoverColumn; }
  int GetHoverRow() const { return hoverRow; }
  // Weekday (0 Sunday) of the first day of the displayed month.
  int FirstWeekday() const;

  TmyEvent<void(TmyControl* sender)> OnDateChanged;

  static const char* const kMonthNames[12];
  static const char* const kDayNames[7];

private:
  void Hover(int keys, int x, int y);
  void PrevMonth(TmyControl*) { AddMonths(-1); }
  void NextMonth(TmyControl*) { AddMonths(1); }

  Tmy_Btn2* prevButton;
  Tmy_Btn2* nextButton;
  int64_t date;
  int month;
  int year;
  int hoverColumn;
  int hoverRow;
  int rowCount;
};
