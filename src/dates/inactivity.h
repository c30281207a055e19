// Dates as the host writes them (MM-DD-YY) and the number of days a user has been away.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/short_text.h"

struct CalendarDate {
  uint16_t year = 0;  // four digits
  uint16_t month = 0;
  uint16_t day = 0;
};

// "MM-DD-YY" for a calendar date (9 May 1996 gives "05-09-96").
ShortText TodayText(const CalendarDate& today);

// The Julian day number of a Gregorian date (Fliegel and Van Flandern, truncating division).
int32_t DayNumber(int32_t month, int32_t day, int32_t year);
// The Gregorian date of a Julian day number, the inverse of DayNumber (used by the tools that
// generate dates).
CalendarDate DateOfDayNumber(int32_t dayNumber);

// One field of a date text: a leading "0" dropped, the rest read as a number (0 when unreadable),
// kept in 16 bits.
int16_t DateField(std::string_view text, std::size_t from);
inline int16_t DateField(const ShortText& text, std::size_t from) {
  return DateField(text.View(), from);
}
inline int16_t DateField(const char* text, std::size_t from) {
  return DateField(std::string_view(text), from);
}

// Days from the last call to today, both as MM-DD-YY texts. The last call's two-digit year is
// taken as the one year ending in those digits from 98 years before today's year to 1 year after
// it, and the result is held within the 16-bit range.
int16_t InactiveDaysBetween(const ShortText& todayText, const ShortText& lastCallText);

// The same with today's text read once, for a scan that asks for every user.
class InactivityClock {
 public:
  explicit InactivityClock(const ShortText& todayText);
  // Fast path: a last call made of three two-digit fields with a month from 0 to 12 (nearly
  // every record) is read as one 8-byte word and looked up in a table. Anything else is parsed
  // field by field.
  int16_t DaysSince(std::string_view lastCallText) const {
    if (lastCallText.size() >= 8) {
      uint64_t bytes;
      std::memcpy(&bytes, lastCallText.data(), sizeof bytes);
      if (TwoDigitFields(bytes)) {
        const auto two = [&lastCallText](std::size_t at) {
          return (lastCallText[at] - '0') * 10 + (lastCallText[at + 1] - '0');
        };
        const int32_t month = two(0);
        if (month <= 12) {
          const int32_t days = daysSinceMonth_[two(6)][month] - two(3);
          return static_cast<int16_t>(std::clamp<int32_t>(days, -32768, 32767));
        }
      }
    }
    return DaysSinceByTheFields(lastCallText);
  }
  int16_t DaysSince(const ShortText& lastCallText) const { return DaysSince(lastCallText.View()); }
  int16_t DaysSince(const char* lastCallText) const {
    return DaysSince(std::string_view(lastCallText));
  }

 private:
  // True when the bytes 1-2, 4-5 and 7-8 of the eight are all decimal digits, looking at the
  // eight at once: a digit is 0x30 to 0x39, so its high half is 3 and adding 6 keeps it 3.
  static bool TwoDigitFields(uint64_t bytes) {
    constexpr uint64_t kFields = 0xFFFF00FFFF00FFFFull;  // in memory order, as the bytes are read
    constexpr uint64_t kHighs = 0xF0F0F0F0F0F0F0F0ull & kFields;
    constexpr uint64_t kThrees = 0x3030303030303030ull & kFields;
    constexpr uint64_t kSixes = 0x0606060606060606ull & kFields;
    return (bytes & kHighs) == kThrees && ((bytes + kSixes) & kHighs) == kThrees;
  }
  int16_t DaysSinceByTheFields(std::string_view lastCallText) const;

  int32_t todayYear_;
  int32_t todayNumber_;
  // The table of the fast path, by two-digit year (its century already chosen) and month 0 to
  // 12: today's day number minus the day number of day 0 of that month. The days since a call
  // on day dd of that month are then this entry minus dd.
  int32_t daysSinceMonth_[100][13];
};
