// TmyDateTime conversions and the locale texts of dates and times.
#include "mydatetime.h"

namespace {

// The casts go through unsigned, so the bits split unchanged even for a negative count:
// 0x0000000100000002 gives high 1 and low 2.
FILETIME ToFileTime(int64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v));
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
  return ft;
}

// The high half is widened before the shift; shifted as 32 bits, it would be lost.
int64_t FromFileTime(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// Texts longer than this are refused as implausible.
constexpr int kMaxText = 65535;

// Asks the system twice: with no buffer for the size, terminating null included, then for the text
// itself. A value without a calendar form, or a failure of either call, gives "".
template <class Fn>
TmyString FormatWith(const TmyDateTime& t, const char* format, Fn systemFormat) {
  SYSTEMTIME st;
  if (!t.ToSystemTime(&st)) return TmyString("");
  int need = systemFormat(&st, format, nullptr, 0);
  if (need < 1 || need > kMaxText) return TmyString("");
  TmyString text(need);
  int got = systemFormat(&st, format, text.GetText(), static_cast<int>(text.GetCapacity()));
  if (got < 1 || got > kMaxText) return TmyString("");
  // The system wrote straight into the buffer, so the string's length has to be brought in line
  // with it.
  text.UpdateLength();
  return text;
}

TmyString LocaleText(LCTYPE type) {
  int need = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, nullptr, 0);
  if (need < 1 || need > kMaxText) return TmyString("");
  TmyString text(need);
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text.GetText(), static_cast<int>(text.GetCapacity())) < 1)
    return TmyString("");
  text.UpdateLength();
  return text;
}

}  // namespace

TmyDateTime::TmyDateTime() : value(0) { SetNow(true); }

// If the local conversion fails, the universal time stays in place.
void TmyDateTime::SetNow(bool local) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  value = FromFileTime(now);
  if (local) ToLocalTime();
}

// Starts from 0 because the default constructor would read the clock a first time.
TmyDateTime TmyDateTime::Now(bool local) {
  TmyDateTime t(0);
  t.SetNow(local);
  return t;
}

BOOL TmyDateTime::ToSystemTime(SYSTEMTIME* out) const {
  FILETIME ft = ToFileTime(value);
  return FileTimeToSystemTime(&ft, out);
}

BOOL TmyDateTime::FromSystemTime(const SYSTEMTIME& in) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&in, &ft)) return FALSE;
  value = FromFileTime(ft);
  return TRUE;
}

// The system applies the bias in force now, not the one of the value's own date: where summer time
// adds an hour, a January value converted in July is shifted by the summer offset.
BOOL TmyDateTime::ToLocalTime() {
  FILETIME utc = ToFileTime(value), local;
  if (!FileTimeToLocalFileTime(&utc, &local)) return FALSE;
  value = FromFileTime(local);
  return TRUE;
}

BOOL TmyDateTime::ToUniversalTime() {
  FILETIME local = ToFileTime(value), utc;
  if (!LocalFileTimeToFileTime(&local, &utc)) return FALSE;
  value = FromFileTime(utc);
  return TRUE;
}

BOOL TmyDateTime::SetTime(int hour, int minute, int second, int millisecond) {
  SYSTEMTIME st;
  if (!ToSystemTime(&st)) return FALSE;
  // Runs before the range check, so 24:99 becomes 23:59:59.999 and is not refused.
  if (hour >= 24) {
    hour = 23;
    minute = 59;
    second = 59;
    millisecond = 999;
  }
  // Out-of-range fields are refused here rather than wrapped by the 16-bit
  // record.
  if (hour < 0 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
    return FALSE;
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  st.wMilliseconds = static_cast<WORD>(millisecond);
  // Rebuilding from the record drops ticks below a millisecond.
  return FromSystemTime(st);
}

TmyString TmyDateTime::FormatTime(const char* format) const {
  return FormatWith(*this, format, [](const SYSTEMTIME* st, const char* f, char* out, int n) {
    return GetTimeFormatA(LOCALE_USER_DEFAULT, 0, st, f, out, n);
  });
}

TmyString TmyDateTime::FormatDate(const char* format) const {
  return FormatWith(*this, format, [](const SYSTEMTIME* st, const char* f, char* out, int n) {
    return GetDateFormatA(LOCALE_USER_DEFAULT, 0, st, f, out, n);
  });
}

// A part that fails adds nothing, but the blank remains.
TmyString TmyDateTime::FormatDateTime() const { return FormatDate(nullptr) + " " + FormatTime(nullptr); }

TmyString GetDayName(int index, bool abbreviated) {
  if (index < 0 || index > 6) return TmyString("");
  // The locale constants run consecutively from Monday, whereas SYSTEMTIME counts from Sunday: its
  // wDayOfWeek 0 is index 6 here.
  return LocaleText((abbreviated ? LOCALE_SABBREVDAYNAME1 : LOCALE_SDAYNAME1) + index);
}

TmyString GetMonthName(int index, bool abbreviated) {
  if (index < 0 || index > 11) return TmyString("");
  // SYSTEMTIME months start at 1, so wMonth 12 is index 11.
  return LocaleText((abbreviated ? LOCALE_SABBREVMONTHNAME1 : LOCALE_SMONTHNAME1) + index);
}
