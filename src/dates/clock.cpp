#include "dates/clock.h"

#include <ctime>

CalendarDate ReadToday() {
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);
  CalendarDate today;
  today.year = static_cast<uint16_t>(local.tm_year + 1900);
  today.month = static_cast<uint16_t>(local.tm_mon + 1);
  today.day = static_cast<uint16_t>(local.tm_mday);
  return today;
}
