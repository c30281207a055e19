// Today's date from the system clock, in local time.
#pragma once

#include "dates/inactivity.h"

CalendarDate ReadToday();
