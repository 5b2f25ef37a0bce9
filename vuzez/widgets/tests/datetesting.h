// What the calendar and date field tests share: a date from its parts and a
// date's text in one fixed form, so failures show as readable days.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "mycalendar.h"

inline int64_t Date(int y, int m, int d) { return DateFromParts(y, m, d); }

inline std::string Text(int64_t date) {
  int y, m, d;
  DateToParts(date, &y, &m, &d);
  char s[16];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d", y, m, d);
  return s;
}
