// Today's date from the system clock, in local time.
#pragma once

#include "dates/inactivity.h"

// False when the clock's time has no local calendar date (the system cannot convert it).
bool ReadToday(CalendarDate* today);
