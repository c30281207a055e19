// The day this program was built: a system clock that gives an earlier date cannot be right.
#pragma once

#include <string>

#include "dates/inactivity.h"

// The build's date in UTC: the day the build was configured, or the day of SOURCE_DATE_EPOCH
// when that was set then.
CalendarDate BuildDate();

// True when `today` (the clock's local date) is earlier than the day before `build` (a UTC
// date). The one day of slack is for time zones west of UTC, whose local date can lag the build's
// UTC date by a day. A build date of all zeros (unknown) never counts as later.
bool ClockBeforeBuild(const CalendarDate& today, const CalendarDate& build);

// "YYYY-MM-DD".
std::string IsoDateText(const CalendarDate& date);

// "the system clock says 1970-01-01, before this program was built (2026-12-24): is the clock
// right?", the warning of the programs that go on all the same.
std::string ClockBeforeBuildWarning(const CalendarDate& today, const CalendarDate& build);
