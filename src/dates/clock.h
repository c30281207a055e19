// Today's date from the system clock, in local time.
#pragma once

#include <cstdint>

#include "dates/inactivity.h"

// A local time of day.
struct ClockTime {
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
};

// False when the clock's time has no local calendar date (the system cannot convert it).
bool ReadToday(CalendarDate* today);
// The local date and time of day, read together.
bool ReadNow(CalendarDate* today, ClockTime* time);
