// TmyDateTime: a date and time as 100-ns ticks since 1601-01-01 (the
// system's file-time scale), with local/universal conversions, the seconds
// since 2000 used by schedules and date codes, and locale texts.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mystring.h"

class TmyDateTime {
public:
  static constexpr int64_t TicksPerSecond = 10000000;
  static constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;
  static constexpr int64_t TicksPerHour = 60 * TicksPerMinute;
  static constexpr int64_t TicksPerDay = 24 * TicksPerHour;
  // 2000-01-01 00:00, the epoch of the seconds-based operations.
  static constexpr int64_t Ticks2000 = 125911584000000000LL;

  TmyDateTime();  // the current local time
  explicit TmyDateTime(int64_t ticks) : value(ticks) {}

  void SetRaw(int64_t ticks) { value = ticks; }
  int64_t GetValue() const { return value; }
  // With dateOnly, the ticks of the start of the value's day.
  int64_t GetTicks(bool dateOnly) const { return dateOnly ? value - value % TicksPerDay : value; }

  void SetNow(bool local);
  static TmyDateTime Now(bool local);

  // Calendar record without a time-zone change; the system call's success.
  BOOL ToSystemTime(SYSTEMTIME* out) const;
  BOOL FromSystemTime(const SYSTEMTIME& in);
  // In place: universal to local, local to universal.
  BOOL ToLocalTime();
  BOOL ToUniversalTime();

  // Keeps the date; an hour of 24 or more gives 23:59:59.999. An invalid
  // minute, second or millisecond leaves the value unchanged (false).
  BOOL SetTime(int hour, int minute, int second, int millisecond);

  int64_t GetSecondsSince2000() const { return (value - Ticks2000) / TicksPerSecond; }
  void SetSecondsSince2000(uint32_t seconds) { value = static_cast<int64_t>(seconds) * TicksPerSecond + Ticks2000; }
  unsigned GetTimeOfDaySeconds() const { return static_cast<unsigned>((value % TicksPerDay) / TicksPerSecond); }
  void SetTimeOfDaySeconds(unsigned seconds) {
    value = value / TicksPerDay * TicksPerDay + static_cast<int64_t>(seconds) * TicksPerSecond;
  }

  // The user's default locale; a null format gives the locale's default
  // form; "" when the system cannot format the value.
  TmyString FormatTime(const char* format) const;
  TmyString FormatDate(const char* format) const;
  // The date text, a blank and the time text, both in the default forms.
  TmyString FormatDateTime() const;

  bool operator==(int64_t ticks) const { return value == ticks; }
  bool operator==(const TmyDateTime& other) const { return value == other.value; }
  bool operator!=(const TmyDateTime& other) const { return value != other.value; }

private:
  int64_t value;
};

// Locale names for the user's default locale: day 0 = Monday .. 6 = Sunday,
// month 0 = January .. 11 = December; "" for an index out of range.
TmyString GetDayName(int index, bool abbreviated);
TmyString GetMonthName(int index, bool abbreviated);
