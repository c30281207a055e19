/*
 * Turns the build's date macro into a calendar date and tests the system clock against it by day
 * number.
 */
#include "dates/build_date.h"

#include <cstdio>

#ifndef DORMCUT_BUILD_DATE
#error "DORMCUT_BUILD_DATE (YYYY-MM-DD) comes from the build"
#endif

CalendarDate BuildDate() {
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CalendarDate date;
  // Unless all three numbers are read, the date stays all zeros, which ClockBeforeBuild takes as
  // unknown.
  if (std::sscanf(DORMCUT_BUILD_DATE, "%4u-%2u-%2u", &year, &month, &day) == 3) {
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
  }
  return date;
}

bool ClockBeforeBuild(const CalendarDate& today, const CalendarDate& build) {
  if (build.year == 0) return false;
  // For a build on 2026-03-01, a clock at 2026-02-28 passes and one at 2026-02-27 does not.
  return DayNumber(today.month, today.day, today.year) <
         DayNumber(build.month, build.day, build.year) - 1;
}

std::string IsoDateText(const CalendarDate& date) {
  // Three fields of at most 65535 need 18 bytes.
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{date.year}, unsigned{date.month},
                unsigned{date.day});
  return text;
}

std::string ClockBeforeBuildWarning(const CalendarDate& today, const CalendarDate& build) {
  return "the system clock says " + IsoDateText(today) + ", before this program was built (" +
         IsoDateText(build) + "): is the clock right?";
}
