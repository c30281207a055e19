/*
 * Splits one reading of the system clock into local date and time, so that both belong to the same
 * moment.
 */
#include "dates/clock.h"

#include <ctime>

bool ReadNow(CalendarDate* today, ClockTime* time) {
  const std::time_t now = std::time(nullptr);
  // A failed time call, -1, ends like a failed conversion: false, with the outputs untouched.
  const std::tm* local = now == static_cast<std::time_t>(-1) ? nullptr : std::localtime(&now);
  if (local == nullptr) return false;
  today->year = static_cast<uint16_t>(local->tm_year + 1900);
  today->month = static_cast<uint16_t>(local->tm_mon + 1);
  today->day = static_cast<uint16_t>(local->tm_mday);
  time->hour = static_cast<uint16_t>(local->tm_hour);
  time->minute = static_cast<uint16_t>(local->tm_min);
  time->second = static_cast<uint16_t>(local->tm_sec);
  return true;
}

bool ReadToday(CalendarDate* today) {
  ClockTime ignored;
  return ReadNow(today, &ignored);
}
