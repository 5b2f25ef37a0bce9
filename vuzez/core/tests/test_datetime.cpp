// TmyDateTime: ticks, seconds since 2000, time of day, calendar records,
// locale texts, and the date codes read by strings.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "mydatetime.h"
#include "mystring.h"

namespace {

// The calendar parts go through a SYSTEMTIME and FromSystemTime, so each expected value rests on
// that conversion. A refused record is reported by EXPECT_TRUE and not ASSERT_TRUE, because
// gtest's ASSERT macros work only in functions that return void.
TmyDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  TmyDateTime t(0);
  EXPECT_TRUE(t.FromSystemTime(st));
  return t;
}

// Copies by length and not up to the first NUL, so a stray NUL inside the text would show up in a
// comparison.
std::string Text(const TmyString& s) { return std::string(s.GetText(), s.GetLength()); }

}  // namespace

struct Since2000Case {
  const char* name;
  int y, mo, d, h, mi, s;
  // Signed and 64 bits wide: the table holds -1 for the second before the epoch and 3160857600,
  // which passes the int32_t limit of 2147483647.
  int64_t seconds;
};

class SecondsSince2000 : public ::testing::TestWithParam<Since2000Case> {};

TEST_P(SecondsSince2000, CountsWholeSecondsFromTheEpoch) {
  const auto& c = GetParam();
  TmyDateTime t = At(c.y, c.mo, c.d, c.h, c.mi, c.s);
  EXPECT_EQ(t.GetSecondsSince2000(), c.seconds);
  // The setter takes an unsigned 32-bit count, so only counts from zero up can make the way back;
  // -1 would arrive as 4294967295, a date in 2136.
  if (c.seconds >= 0) {
    TmyDateTime back(0);
    back.SetSecondsSince2000(static_cast<uint32_t>(c.seconds));
    EXPECT_TRUE(back == t);
  }
}

// The counts can be checked by days of 86400 seconds. 1 March 2000 is 31 + 29 = 60 days after the
// epoch, so 5184000. 1 March 2100 is 36525 days for the century plus 31 + 28, so 36584 days or
// 3160857600 seconds; a leap day in 2100 would add 86400.
INSTANTIATE_TEST_SUITE_P(
    Dates, SecondsSince2000,
    ::testing::Values(Since2000Case{"Epoch", 2000, 1, 1, 0, 0, 0, 0},
                      Since2000Case{"NextDay", 2000, 1, 2, 0, 0, 0, 86400},
                      Since2000Case{"AfterTheLeapDayOf2000", 2000, 3, 1, 0, 0, 0, 5184000},
                      Since2000Case{"DateCodeDay", 2013, 3, 5, 0, 0, 0, 415756800},
                      Since2000Case{"LeapDayNoon", 2024, 2, 29, 12, 0, 0, 762523200},
                      Since2000Case{"PastThe32BitSignedSecondsOf1970", 2038, 1, 19, 3, 14, 8, 1200798848},
                      Since2000Case{"NoLeapDayIn2100", 2100, 3, 1, 0, 0, 0, 3160857600LL},
                      Since2000Case{"OneSecondBefore", 1999, 12, 31, 23, 59, 59, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Ticks are 100 ns units counted from 1601, so the epoch of 2000 lies 145731 days of 864000000000
// ticks in. The largest count, 4294967295 seconds, is 49710 days and 23295 seconds, and those
// seconds are 06:28:15.
TEST(DateTime, SecondsSince2000SetsTheTickValue) {
  TmyDateTime t(0);
  t.SetSecondsSince2000(0);
  EXPECT_EQ(t.GetValue(), 125911584000000000LL);
  EXPECT_EQ(TmyDateTime::Ticks2000, 125911584000000000LL);
  t.SetSecondsSince2000(0xFFFFFFFFu);  // the whole unsigned range stays exact
  SYSTEMTIME st;
  ASSERT_TRUE(t.ToSystemTime(&st));
  EXPECT_EQ(st.wYear, 2136);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 7);
  EXPECT_EQ(st.wHour, 6);
  EXPECT_EQ(st.wMinute, 28);
  EXPECT_EQ(st.wSecond, 15);
  EXPECT_EQ(t.GetSecondsSince2000(), 0xFFFFFFFFLL);
}

// The hour and the day no longer fit in 32 bits, so arithmetic with these constants has to stay in
// 64 bits.
TEST(DateTime, UnitConstants) {
  EXPECT_EQ(TmyDateTime::TicksPerSecond, 10000000);
  EXPECT_EQ(TmyDateTime::TicksPerMinute, 600000000);
  EXPECT_EQ(TmyDateTime::TicksPerHour, 36000000000LL);
  EXPECT_EQ(TmyDateTime::TicksPerDay, 864000000000LL);
}

TEST(DateTime, DateOnlyTicksAndTimeOfDay) {
  TmyDateTime t = At(2013, 3, 5, 13, 45, 7, 250);
  // Passing true cuts the value back to midnight of the same day; passing false gives the full
  // tick value.
  EXPECT_EQ(t.GetTicks(true), At(2013, 3, 5).GetValue());
  EXPECT_EQ(t.GetTicks(false), t.GetValue());
  // 46800 + 2700 + 7 = 49507 seconds; the 250 milliseconds are dropped, not rounded.
  EXPECT_EQ(t.GetTimeOfDaySeconds(), 13u * 3600 + 45 * 60 + 7);
  t.SetTimeOfDaySeconds(3600);
  // The value compared with has zero milliseconds, so setting the time of day in seconds must also
  // clear the 250 ms that were there.
  EXPECT_TRUE(t == At(2013, 3, 5, 1, 0, 0));
}

struct SetTimeCase {
  const char* name;
  int h, mi, s, ms;
  bool ok;
  // For a refused time these repeat the starting time, 08:09:10.011.
  int eh, emi, es, ems;  // the time afterwards
};

class DateTimeSetTime : public ::testing::TestWithParam<SetTimeCase> {};

TEST_P(DateTimeSetTime, ReplacesTheTimeOfDayAndKeepsTheDate) {
  const auto& c = GetParam();
  // No part of the starting time is zero, so a refused call that had already changed or cleared
  // one part would be noticed.
  TmyDateTime t = At(2020, 6, 30, 8, 9, 10, 11);
  EXPECT_EQ(t.SetTime(c.h, c.mi, c.s, c.ms) != FALSE, c.ok);
  EXPECT_TRUE(t == At(2020, 6, 30, c.eh, c.emi, c.es, c.ems));
}

// Hours and the smaller parts follow different rules. An hour of 24 or more is accepted and
// becomes the last millisecond of the day, 23:59:59.999, whatever the valid minute beside it; a
// minute of 60, a second of 61 or a millisecond of 1000 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeSetTime,
    ::testing::Values(SetTimeCase{"Plain", 13, 45, 0, 0, true, 13, 45, 0, 0},
                      SetTimeCase{"HourPastTheDayEndsTheDay", 25, 0, 0, 0, true, 23, 59, 59, 999},
                      SetTimeCase{"Hour24ToFromAnyMinute", 24, 30, 0, 0, true, 23, 59, 59, 999},
                      SetTimeCase{"InvalidMinuteChangesNothing", 10, 60, 0, 0, false, 8, 9, 10, 11},
                      SetTimeCase{"InvalidSecondChangesNothing", 10, 0, 61, 0, false, 8, 9, 10, 11},
                      SetTimeCase{"InvalidMillisecondChangesNothing", 10, 0, 0, 1000, false, 8, 9, 10, 11}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the round trip is compared, so the test holds in whatever time zone the machine is set to.
TEST(DateTime, LocalAndUniversalConversionsAreInverse) {
  TmyDateTime t = At(2021, 7, 1, 12, 0, 0);
  TmyDateTime u = t;
  ASSERT_TRUE(u.ToUniversalTime());
  ASSERT_TRUE(u.ToLocalTime());
  EXPECT_TRUE(u == t);
}

TEST(DateTime, NowIsBetweenTwoSystemReadings) {
  FILETIME a, b;
  GetSystemTimeAsFileTime(&a);
  TmyDateTime utc = TmyDateTime::Now(false);
  GetSystemTimeAsFileTime(&b);
  // The high half is widened to 64 bits before the shift; shifting the 32-bit DWORD itself by 32
  // would be undefined.
  auto ticks = [](const FILETIME& f) { return static_cast<int64_t>((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime); };
  EXPECT_GE(utc.GetValue(), ticks(a));
  EXPECT_LE(utc.GetValue(), ticks(b));
  TmyDateTime local;  // the default is local time
  TmyDateTime asUtc = local;
  asUtc.ToUniversalTime();
  // The local value is read after the UTC one, so the two differ by the time between the calls; a
  // minute of slack covers a slow machine, while a wrong zone offset would normally miss by far
  // more.
  EXPECT_LE(std::llabs(asUtc.GetValue() - utc.GetValue()), 60 * TmyDateTime::TicksPerSecond);
}

TEST(DateTime, FormatsWithTheGivenPictures) {
  TmyDateTime t = At(2013, 3, 5, 13, 45, 7);
  EXPECT_EQ(Text(t.FormatTime("HH':'mm':'ss")), "13:45:07");
  // Only the first eight characters are compared, because the tt marker after them comes from the
  // user's locale.
  EXPECT_EQ(Text(t.FormatTime("hh':'mm':'ss tt")).substr(0, 8), "01:45:07");
  EXPECT_EQ(Text(t.FormatDate("yyyy'-'MM'-'dd")), "2013-03-05");
  const std::string both = Text(t.FormatDateTime());
  // Null pictures mean the locale's own formats, so no fixed text can be expected; the test pins
  // how the two parts are joined, with one space.
  EXPECT_EQ(both, Text(t.FormatDate(nullptr)) + " " + Text(t.FormatTime(nullptr)));
  EXPECT_FALSE(Text(t.FormatDate(nullptr)).empty());
}

TEST(DateTime, AValueTheSystemCannotFormatGivesAnEmptyText) {
  TmyDateTime t(-1);  // before 1601: no calendar record exists
  EXPECT_EQ(t.FormatTime("HH"), "");
  EXPECT_EQ(t.FormatDate(nullptr), "");
}

TEST(DateTime, DayAndMonthNamesFollowTheIndex) {
  char expected[128];
  for (int i = 0; i < 7; ++i) {
    // The Windows locale constants run on from LOCALE_SDAYNAME1, which is Monday, so adding the
    // index walks the week from Monday as 0 to Sunday as 6.
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1 + i, expected, sizeof expected);
    EXPECT_EQ(Text(GetDayName(i, false)), expected);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVDAYNAME1 + i, expected, sizeof expected);
    EXPECT_EQ(Text(GetDayName(i, true)), expected);
  }
  for (int i = 0; i < 12; ++i) {
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SMONTHNAME1 + i, expected, sizeof expected);
    EXPECT_EQ(Text(GetMonthName(i, false)), expected);
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVMONTHNAME1 + i, expected, sizeof expected);
    EXPECT_EQ(Text(GetMonthName(i, true)), expected);
  }
  // Index 6 is Sunday: the same text the date formatter gives a Sunday.
  EXPECT_EQ(Text(GetDayName(6, false)), Text(At(2013, 3, 10).FormatDate("dddd")));
  EXPECT_EQ(Text(GetMonthName(0, false)), Text(At(2013, 1, 10).FormatDate("MMMM")));
  // An index outside the range must be caught before it is added to a locale constant: seven past
  // LOCALE_SDAYNAME1 is already the first abbreviated day name, not an error.
  EXPECT_EQ(GetDayName(7, false), "");
  EXPECT_EQ(GetMonthName(-1, true), "");
}

// Date codes "YYMDDNNN" name a day as seconds since 2000: they must agree
// with the calendar.
struct DateCodeCase {
  const char* code;
  // A year of 0 marks a code that has to be refused.
  int y, mo, d;
  int number;
};

class DateCodes : public ::testing::TestWithParam<DateCodeCase> {};

TEST_P(DateCodes, AgreeWithTheCalendar) {
  const auto& c = GetParam();
  // Three digits can never give -7, so finding it afterwards proves that a refused code left the
  // output alone.
  int number = -7;
  int32_t seconds = TmyString(c.code).ParseDateCode(&number);
  if (c.y == 0) {
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(number, -7);
    return;
  }
  EXPECT_EQ(seconds, At(c.y, c.mo, c.d).GetSecondsSince2000());
  EXPECT_EQ(number, c.number);
}

// In "13C05042" the 13 is 2013, C the third month, 05 the day and 042 the number 42. The refused
// codes have a thirteenth month letter M, a day 32 with a letter among the digits, and too few
// characters.
INSTANTIATE_TEST_SUITE_P(Codes, DateCodes,
                         ::testing::Values(DateCodeCase{"13C05042", 2013, 3, 5, 42},
                                           DateCodeCase{"00A01000", 2000, 1, 1, 0},
                                           DateCodeCase{"24B29999", 2024, 2, 29, 999},
                                           DateCodeCase{"37L31001", 2037, 12, 31, 1},
                                           DateCodeCase{"13M05042", 0, 0, 0, 0},
                                           DateCodeCase{"13C3204x", 0, 0, 0, 0},
                                           DateCodeCase{"13C050", 0, 0, 0, 0}));
