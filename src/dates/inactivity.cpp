#include "dates/inactivity.h"

#include <algorithm>
#include <cstring>

#include "text/numbers.h"

ShortText TodayText(const CalendarDate& today) {
  return Pad2(today.month) + "-" + Pad2(today.day) + "-" + Pad2(today.year).Sub(3, 2);
}

int32_t DayNumber(int32_t month, int32_t day, int32_t year) {
  const int32_t a = (month - 14) / 12;
  return day - 32075 + 1461 * (year + 4800 + a) / 4 + 367 * (month - 2 - 12 * a) / 12 -
         3 * ((year + 4900 + a) / 100) / 4;
}

CalendarDate DateOfDayNumber(int32_t dayNumber) {
  int32_t l = dayNumber + 68569;
  const int32_t n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  const int32_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const int32_t j = 80 * l / 2447;
  CalendarDate date;
  date.day = static_cast<uint16_t>(l - 2447 * j / 80);
  l = j / 11;
  date.month = static_cast<uint16_t>(j + 2 - 12 * l);
  date.year = static_cast<uint16_t>(100 * (n - 49) + i + l);
  return date;
}

int16_t DateField(std::string_view text, std::size_t from) {
  std::string_view field = from >= 1 && from <= text.size() ? text.substr(from - 1, 2) : std::string_view();
  if (!field.empty() && field[0] == '0') field.remove_prefix(1);
  return Low16(ShortFieldToInt(field));
}

namespace {

struct DateFields {
  int32_t month, day, year;
};

bool IsDigit(char c) { return static_cast<unsigned>(c - '0') <= 9u; }

// Only the first 80 characters are read, and the fields lie within the first 8. A text of three
// two-digit fields (nearly every one) is read without splitting it into fields.
DateFields ReadDate(std::string_view text) {
  if (text.size() >= 8 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[3]) &&
      IsDigit(text[4]) && IsDigit(text[6]) && IsDigit(text[7])) {
    const auto two = [&text](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    return DateFields{two(0), two(3), two(6)};
  }
  return DateFields{DateField(text, 1), DateField(text, 4), DateField(text, 7)};
}

// Picks the century of a two-digit year: of year - 100, year and year + 100 (counted as the date
// texts count them, 0 to 99), the one that lies from 98 years before today's year to 1 year
// after it. When none of them lies there (a field that is no two-digit year), the value is kept.
int32_t YearNear(int32_t year, int32_t todayYear) {
  for (int32_t candidate : {year - 100, year, year + 100}) {
    if (candidate >= todayYear - 98 && candidate <= todayYear + 1) return candidate;
  }
  return year;
}

}  // namespace

InactivityClock::InactivityClock(const ShortText& todayText) {
  const DateFields today = ReadDate(todayText.View());
  todayYear_ = today.year;
  todayNumber_ = DayNumber(today.month, today.day, today.year);
  for (int32_t year = 0; year < 100; ++year) {
    for (int32_t month = 0; month <= 12; ++month) {
      daysSinceMonth_[year][month] = todayNumber_ - DayNumber(month, 0, YearNear(year, todayYear_));
    }
  }
}

int16_t InactivityClock::DaysSinceByTheFields(std::string_view lastCallText) const {
  const DateFields last = ReadDate(lastCallText);
  const int32_t lastYear = YearNear(last.year, todayYear_);
  const int32_t days = todayNumber_ - DayNumber(last.month, last.day, lastYear);
  return static_cast<int16_t>(std::clamp<int32_t>(days, -32768, 32767));
}

int16_t InactiveDaysBetween(const ShortText& todayText, const ShortText& lastCallText) {
  return InactivityClock(todayText).DaysSince(lastCallText);
}
