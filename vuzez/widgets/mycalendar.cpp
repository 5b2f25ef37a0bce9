// Calendar rules, the time and date texts, and the month calendar's
// painting, mouse and month stepping.
#include "mycalendar.h"

#include <cstdio>

#include "mydrawing.h"
#include "myinput.h"

// 2024 and 2000 are leap years, 1900 is not: full centuries count only when 400 divides them.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month counts from 1. Values out of range give 0 days, which also keeps the table index
  // within bounds.
  if (month < 1 || month > 12 || year < 1 || year > 9999) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The result is midnight of the day in FILETIME units, 100 ns steps since 1 January 1601. A date
// that Windows refuses, such as 30 February or a year before 1601, gives -1.
int64_t DateFromParts(int year, int month, int day) {
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  FILETIME f;
  if (!SystemTimeToFileTime(&t, &f)) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}

bool DateToParts(int64_t date, int* year, int* month, int* day) {
  SYSTEMTIME t = {};
  // The parts for a date that cannot be converted: the caller then gets 1 January 2000 along with
  // false, so callers that ignore the result still have a valid date.
  t.wYear = 2000;
  t.wMonth = 1;
  t.wDay = 1;
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(date));
  f.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(date) >> 32);
  SYSTEMTIME converted;
  const bool ok = date >= 0 && FileTimeToSystemTime(&f, &converted);
  if (ok) t = converted;
  *year = t.wYear;
  *month = t.wMonth;
  *day = t.wDay;
  return ok;
}

// The value counts seconds: 3725 gives " 1 : 02 : 05" with ':' as the separator. The hour is
// padded with a blank, the others with a zero.
TmyString FormatTimeText(int64_t value, bool showSeconds, char separator, int* hoursOut, int* minutesOut,
                         int* secondsOut) {
  int seconds = static_cast<int>(value % 60);
  int minutes = static_cast<int>((value / 60) % 60);
  int64_t hours = value / 3600;
  // A day or more becomes the last second of the day as a whole: 86400 gives 23, 59 and 59, not
  // 23, 0 and 0.
  if (hours > 23) {
    hours = 23;
    minutes = 59;
    seconds = 59;
  }
  if (hoursOut) *hoursOut = static_cast<int>(hours);
  if (minutesOut) *minutesOut = minutes;
  if (secondsOut) *secondsOut = seconds;
  TmyString text;
  if (showSeconds) text.Format("%2d %c %02d %c %02d", static_cast<int>(hours), separator, minutes, separator, seconds);
  else text.Format("%2d %c %02d", static_cast<int>(hours), separator, minutes);
  return text;
}

bool ParseTimeText(const char* text, char separator, int64_t* value) {
  char pattern[32];
  // The doubled percent signs survive as single ones, so ':' gives " %d : %d : %d". A blank in the
  // pattern matches any amount of white space, also none, so "1:02" is read as well.
  std::snprintf(pattern, sizeof pattern, " %%d %c %%d %c %%d", separator, separator);
  int hours = 0, minutes = 0, seconds = 0;
  const int n = std::sscanf(text ? text : "", pattern, &hours, &minutes, &seconds);
  // Hours and minutes are required; without them the caller's value is left untouched. Missing
  // seconds count as 0.
  if (n < 2) return false;
  if (n < 3) seconds = 0;
  if (seconds < 0) seconds = 0;
  if (seconds > 59) seconds = 59;
  if (minutes < 0) minutes = 0;
  if (minutes > 59) minutes = 59;
  if (hours < 0) hours = 0;
  // Too large an hour moves the whole time to the day's end, while other parts are limited singly:
  // "25:10" becomes 23:59:59, but "12:75" becomes 12:59:00.
  if (hours > 23) {
    hours = 23;
    minutes = 59;
    seconds = 59;
  }
  *value = static_cast<int64_t>(hours) * 3600 + minutes * 60 + seconds;
  return true;
}

TmyString FormatDateText(int64_t value) {
  int year, month, day;
  DateToParts(value, &year, &month, &day);
  TmyString text;
  text.Format("%d - %02d - %02d", year, month, day);
  return text;
}

int64_t ParseDateText(const char* text) {
  int64_t n = 0;
  int digits = 0;
  for (const char* p = text ? text : ""; *p && digits < 8; ++p) {
    // Anything but a digit is skipped, so the separators of FormatDateText and plain "20240305"
    // read the same. Digits after the eighth are ignored.
    if (*p < '0' || *p > '9') continue;
    n = n * 10 + (*p - '0');
    ++digits;
  }
  int day = static_cast<int>(n % 100), month = static_cast<int>((n / 100) % 100), year = static_cast<int>(n / 10000);
  // 1601 is the first year a FILETIME can hold.
  if (year < 1601) year = 1601;
  if (year > 9999) year = 9999;
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  if (day < 1) day = 1;
  // Must come last, since the month's length depends on the corrected month and year. "2024 - 02 -
  // 31" becomes 29 February 2024.
  if (day > DaysInMonth(month, year)) day = DaysInMonth(month, year);
  return DateFromParts(year, month, day);
}

int64_t StepDate(int64_t value, int notches, int part, int64_t min, int64_t max) {
  int direction = 1;
  // Zero notches step nowhere, but the value is still brought within min and max.
  if (notches <= 0) {
    direction = -1;
    notches = -notches;
  }
  int y, m, d;
  DateToParts(value, &y, &m, &d);
  // Decides which year's 29 February a step of one year passes over.
  const bool beforeLeapDay = m < 2 || (m == 2 && d < 29);
  if (part == 0) {
    for (int i = 0; i < notches; ++i) {
      int days = 365;
      if (direction > 0) {
        // Going forward, a date before 29 February passes this year's leap day, a later one next
        // year's: 1 February 2024 and 1 March 2023 both need 366 days to reach the same day a year
        // on.
        if ((IsLeapYear(y) && beforeLeapDay) || (IsLeapYear(y + 1) && !beforeLeapDay)) days = 366;
      } else {
        if ((IsLeapYear(y - 1) && beforeLeapDay) || (IsLeapYear(y) && !beforeLeapDay)) days = 366;
      }
      value += direction * days * kDateTicksPerDay;
      y += direction;
      if (y < 1601 || y > 9999) break;
    }
  } else if (part == 1) {
    int month = m;
    for (int i = 0; i < notches; ++i) {
      if (direction > 0) {
        // Forward adds the length of the current month, so 15 March plus 31 days is 15 April. A
        // day the next month lacks runs over: 31 January 2023 becomes 3 March.
        value += DaysInMonth(month, y) * kDateTicksPerDay;
      } else {
        const int before = month == 1 ? 12 : month - 1;
        // Backward takes off the length of the month before: 15 March 2023 less 28 days is 15
        // February. From January that is December of the previous year.
        value -= DaysInMonth(before, month == 1 ? y - 1 : y) * kDateTicksPerDay;
      }
      month += direction;
      if (month == 13) {
        month = 1;
        ++y;
      } else if (month == 0) {
        month = 12;
        --y;
      }
    }
  } else {
    value += static_cast<int64_t>(direction) * notches * kDateTicksPerDay;
  }
  if (value > max) value = max;
  if (value < min) value = min;
  return value;
}

// ---------------------------------------------------------------------------
// The month calendar

const char* const CtbCalendar::kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first to match wDayOfWeek, where Sunday is 0; FirstWeekday's result serves directly
// as a column.
const char* const CtbCalendar::kDayNames[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

namespace {

// Today's date from the input seam's clock.
void Today(int* year, int* month, int* day) {
  SYSTEMTIME now;
  InputLocalTime(&now);
  *year = now.wYear;
  *month = now.wMonth;
  *day = now.wDay;
}

}  // namespace

CtbCalendar::CtbCalendar(HWND parent, int x, int y, DWORD style, DWORD exStyle)
    : TmyComponent("", style, exStyle, x, y, kWidth, kHeight, parent),
      prevButton(nullptr),
      nextButton(nullptr),
      date(0),
      month(0),
      year(1601),
      hoverColumn(-1),
      hoverRow(-1),
      rowCount(0) {
  int d = 0;
  Today(&year, &month, &d);
  // The member counts months from 0 to index the names, while the date functions take 1 to 12;
  // hence the + 1 in the calls below.
  month -= 1;
  RegisterTypeId(this, 88, "tbCalendar");
  SetDoubleBuffered(true);
  SetBorderSize(0);
  SetBorderStyle(6);
  prevButton = new Tmy_Btn2("", this, 5, 5, 15, 15);
  prevButton->SetKind(3);
  nextButton = new Tmy_Btn2("", this, GetBoundsWidth() - 20, 5, 15, 15);
  nextButton->SetStyle(prevButton->GetStyle());
  nextButton->SetKind(4);
  // Bound to OnPress and not to OnClick, so holding an arrow keeps stepping through the months.
  prevButton->OnPress.Bind(&CtbCalendar::PrevMonth, this);
  nextButton->OnPress.Bind(&CtbCalendar::NextMonth, this);
}

CtbCalendar::~CtbCalendar() = default;

// The column of the month's first day: March 2024 began on a Friday, which gives 5.
int CtbCalendar::FirstWeekday() const {
  const int64_t first = DateFromParts(year, month + 1, 1);
  SYSTEMTIME t = {};
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(first));
  f.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(first) >> 32);
  FileTimeToSystemTime(&f, &t);
  return t.wDayOfWeek;
}

void CtbCalendar::SetDate(int64_t newDate) {
  if (newDate == date) return;
  date = newDate;
  int y, m, d;
  DateToParts(date, &y, &m, &d);
  year = y;
  month = m - 1;
  Invalidate();
  // Raised last, so a handler finds the new date and its month already set.
  OnDateChanged.Invoke(this);
}

void CtbCalendar::AddMonths(int n) {
  // Quotient and remainder both round towards zero, so one correction by 12 is enough. From
  // January 2024, -14 gives month -2 in 2023, corrected to November 2022. Only the month shown
  // changes, not the selected date.
  int m = n % 12 + month;
  int y = n / 12 + year;
  if (m < 0) {
    m += 12;
    --y;
  } else if (m > 11) {
    m -= 12;
    ++y;
  }
  if (y < 1601) {
    y = 1601;
    m = 0;
  } else if (y > 9999) {
    y = 9999;
    m = 11;
  }
  if (m == month && y == year) return;
  month = m;
  year = y;
  Invalidate();
}

void CtbCalendar::SetArrowColor(COLORREF colour) {
  prevButton->SetIndicatorColor(colour);
  nextButton->SetIndicatorColor(colour);
}

// HIWORD is unsigned; the cast restores the sign, so turning the wheel the other way goes back in
// time.
void CtbCalendar::ScrollMonthsByWheel(WPARAM wParam, LPARAM) { AddMonths(static_cast<int16_t>(HIWORD(wParam))); }

void CtbCalendar::WMPaint(HDC dc) {
  const int width = GetBoundsWidth();
  // The centre of the first column, as the text is drawn centred: seven columns 16 pixels apart
  // span 96 between the outer centres. The cells begin 8 pixels further left, which is the left
  // edge the mouse code computes with 112.
  const int x0 = (width - 96) / 2;
  const COLORREF text = static_cast<COLORREF>(GetTextColor());
  const COLORREF back = static_cast<COLORREF>(GetBackColor());
  const COLORREF dimmed = BlendColors(back, text, 128);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldPenColour = SetDCPenColor(dc, text);
  const COLORREF oldText = ::SetTextColor(dc, text);
  HGDIOBJ oldFont = SelectObject(dc, GetFont());
  const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);

  RECT client = {0, 0, width, GetBoundsHeight()};
  FillRectColor(dc, &client, static_cast<COLORREF>(GetFaceColor()));
  RECT frame = client;
  DrawFrame(dc, &frame);

  char line[48];
  std::snprintf(line, sizeof line, "%s %d", kMonthNames[month], year);
  TextOutA(dc, width / 2, 5, line, lstrlenA(line));
  for (int i = 0; i < 7; ++i) TextOutA(dc, x0 + 16 * i, 25, kDayNames[i], 2);

  const int w = FirstWeekday();
  const int days = DaysInMonth(month + 1, year);
  int column = w, row = 0;
  for (int d = 1; d <= days; ++d) {
    std::snprintf(line, sizeof line, "%d", d);
    TextOutA(dc, x0 + 16 * column, 46 + 16 * row, line, lstrlenA(line));
    // A month that ends on a Saturday opens no new row. The column then stays at 7, and the loop
    // for the next month's days draws nothing.
    if (++column > 6 && d < days) {
      column = 0;
      ++row;
    }
  }
  // Kept for the mouse code, which accepts only rows that were painted.
  rowCount = row + 1;
  ::SetTextColor(dc, dimmed);
  for (int d = 1; column <= 6; ++d, ++column) {
    std::snprintf(line, sizeof line, "%d", d);
    TextOutA(dc, x0 + 16 * column, 46 + 16 * row, line, lstrlenA(line));
  }
  // Counted from 0, month is already the number of the month before when counted from 1.
  const int previousDays = month == 0 ? DaysInMonth(12, year - 1) : DaysInMonth(month, year);
  for (int c = 0; c < w; ++c) {
    // For March 2024, with w = 5 and 29 days in February, the row begins with 25 to 29.
    std::snprintf(line, sizeof line, "%d", previousDays - w + 1 + c);
    TextOutA(dc, x0 + 16 * c, 46, line, lstrlenA(line));
  }

  // The rule under the weekdays fades out towards both sides.
  SetDCPenColor(dc, dimmed);
  MoveToEx(dc, client.left + 25, 43, nullptr);
  LineTo(dc, client.right - 25, 43);
  for (int i = 0; i < 32; ++i) {
    const COLORREF c = BlendColors(back, text, 4 * i);
    SetPixelV(dc, client.left + 5 + i, 43, c);
    SetPixelV(dc, client.right - 9 - i, 43, c);
  }

  auto box = [&](int day, COLORREF colour) {
    int c = day - 1, r = 0;
    // With w = 5 the first row holds two days. Day 10 starts with c = 9, becomes 7 in row 1, and
    // the loop makes it column 0 in row 2.
    if (c >= 7 - w) {
      c -= 7 - w;
      ++r;
    } else {
      c += w;
    }
    while (c >= 7) {
      c -= 7;
      ++r;
    }
    const int x = x0 + 16 * c - 8, y = 45 + 16 * r;
    SetDCPenColor(dc, colour);
    const POINT outline[] = {{x + 2, y + 1},  {x + 15, y + 1}, {x + 15, y + 2},  {x + 15, y + 15},
                             {x + 14, y + 15}, {x + 1, y + 15}, {x + 1, y + 14}, {x + 1, y + 1}};
    for (int k = 0; k < 8; k += 2) {
      MoveToEx(dc, outline[k].x, outline[k].y, nullptr);
      LineTo(dc, outline[k + 1].x, outline[k + 1].y);
    }
  };
  int ty, tm, td;
  Today(&ty, &tm, &td);
  if (ty == year && tm == month + 1) box(td, BlendColors(text, 0xFF, 70));
  int dy, dm, dd;
  DateToParts(date, &dy, &dm, &dd);
  // Drawn after today's box, so the selection covers it when both fall on the same day.
  if (dy == year && dm == month + 1) box(dd, BlendColors(text, 0xFFFF, 120));

  if (hoverColumn >= 0 && hoverColumn < 7 && hoverRow >= 0 && hoverRow < rowCount) {
    SetDCPenColor(dc, BlendColors(back, BlendColors(text, 0xFFFF, 120), 160));
    const int x = x0 + 16 * hoverColumn - 8, y = 45 + 16 * hoverRow;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, x, y, x + 16, y + 16);
    SelectObject(dc, oldBrush);
  }

  // The caller's device context gets back everything that was changed above.
  SetTextAlign(dc, oldAlign);
  SelectObject(dc, oldFont);
  ::SetTextColor(dc, oldText);
  SetDCPenColor(dc, oldPenColour);
  SelectObject(dc, oldPen);
  SetBkMode(dc, oldMode);
  TmyControl::WMPaint(dc);
}

void CtbCalendar::Hover(int keys, int x, int y) {
  // Bit 1 is the held left mouse button; without it, moving the mouse marks nothing.
  if (!(keys & 1)) return;
  const int left = (GetBoundsWidth() - 112) / 2;
  // Division rounds towards zero, so a few pixels left of or above the grid still count as the
  // first column or row. DoOnLButtonUp tests the exact cell again before it picks.
  const int column = (x - left) / 16, row = (y - 46) / 16;
  if (column < 0 || column >= 7 || row < 0 || row >= rowCount) return;
  if (column == hoverColumn && row == hoverRow) return;
  hoverColumn = column;
  hoverRow = row;
  Invalidate();
}

void CtbCalendar::DoOnLButtonDown(int keys, int x, int y) { Hover(keys, x, y); }
void CtbCalendar::DoOnMouseMove(int keys, int x, int y) { Hover(keys, x, y); }

void CtbCalendar::DoOnLButtonUp(int, int x, int y) {
  const int column = hoverColumn, row = hoverRow;
  // Cleared on each release, so the mark goes away even when nothing is picked.
  hoverColumn = hoverRow = -1;
  const int left = (GetBoundsWidth() - 112) / 2;
  // A day is picked only if the mouse is released inside the marked cell; dragging off the grid
  // and letting go changes nothing.
  if (column >= 0 && row >= 0 && left + 16 * column <= x && x < left + 16 * column + 16 && 46 + 16 * row <= y &&
      y < 46 + 16 * row + 16) {
    // In March 2024 the top-left cell gives 0 - 5 + 1 = -4, and February's 29 days make it 25
    // February. Row 5, column 6 gives 37, less 31 is 6 April.
    int d = row * 7 + column - FirstWeekday() + 1;
    int m = month + 1, yr = year;
    const int days = DaysInMonth(m, yr);
    if (d > days) {
      d -= days;
      if (++m > 12) {
        m = 1;
        ++yr;
      }
    } else if (d <= 0) {
      if (--m < 1) {
        m = 12;
        --yr;
      }
      d += DaysInMonth(m, yr);
    }
    const int64_t picked = DateFromParts(yr, m, d);
    // A neighbouring day that no FILETIME can hold, such as one before 1601, comes back as -1 and
    // is not selected.
    if (picked >= 0) SetDate(picked);
  }
  Invalidate();
}

LRESULT CtbCalendar::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A click does not activate the calendar, so the window that was active remains so.
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATEANDEAT;
  return TmyComponent::WndProc(message, wParam, lParam);
}
