/*
 * Checks the date arithmetic behind the inactivity count, from the day's text and Julian day
 * numbers up to the days between two MM-DD-YY texts. Fixed examples pin the century choice, the
 * 16-bit limits and the reading of malformed fields. A second, plainer calculation in
 * DaysByTheFields then serves as the reference for InactivityClock over a large grid of two-digit
 * dates. That reference is itself built on DateField and DayNumber, so the tests of those two must
 * hold for the grid to mean anything.
 */
#include "dates/inactivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(TodayText, WritesMonthDayAndTwoDigitYear) {
  EXPECT_EQ(TodayText({1996, 5, 9}), ShortText("05-09-96"));
  EXPECT_EQ(TodayText({2005, 1, 15}), ShortText("01-15-05"));
  EXPECT_EQ(TodayText({2026, 12, 22}), ShortText("12-22-26"));
  EXPECT_EQ(TodayText({2000, 10, 31}), ShortText("10-31-00"));
}

TEST(DayNumber, GivesTheJulianDayNumber) {
  EXPECT_EQ(DayNumber(1, 1, 2000), 2451545);
  EXPECT_EQ(DayNumber(0, 0, 0), 1721028);
  EXPECT_EQ(DayNumber(3, 1, 96) - DayNumber(2, 28, 96), 2);  // the year 96 is a leap year
  EXPECT_EQ(DayNumber(3, 1, 0) - DayNumber(2, 28, 0), 2);    // and so is the year 0
  EXPECT_EQ(DayNumber(3, 1, 97) - DayNumber(2, 28, 97), 1);
}

TEST(DateOfDayNumber, IsTheInverseOfDayNumber) {
  // The span takes in 1900 and 2100, which are not leap years, and 2000, which is, so the century
  // rules are exercised in both directions.
  for (int32_t number = DayNumber(1, 1, 1900); number <= DayNumber(12, 31, 2100); ++number) {
    const CalendarDate date = DateOfDayNumber(number);
    ASSERT_EQ(DayNumber(date.month, date.day, date.year), number);
  }
  const CalendarDate leapDay = DateOfDayNumber(DayNumber(2, 29, 2024));
  EXPECT_EQ((std::vector<int>{leapDay.year, leapDay.month, leapDay.day}),
            (std::vector<int>{2024, 2, 29}));
}

// The second argument is the 1-based position where the field starts: 1, 4 and 7 for month, day
// and year. A field may carry a sign or a $ for hexadecimal, and text that is no number reads as
// 0: "0x" loses its zero and leaves "x".
TEST(DateField, DropsOneLeadingZeroAndReadsTheRest) {
  struct {
    const char* text;
    int16_t value;
  } cases[] = {{"08", 8}, {"00", 0}, {"0", 0}, {" 8", 8}, {"12", 12}, {"", 0},
               {"ab", 0}, {"-1", -1}, {"$F", 15}, {"0x", 0}};
  for (const auto& c : cases) EXPECT_EQ(DateField(ShortText(c.text), 1), c.value) << c.text;
}

struct DaysCase {
  const char* today;
  const char* lastCall;
  int16_t days;
};

TEST(InactiveDaysBetween, CountsDaysFromTheLastCallToToday) {
  const DaysCase cases[] = {
      {"01-01-96", "12-31-95", 1},
      {"03-01-96", "02-28-96", 2},
      {"05-09-96", "05-09-96", 0},
      {"05-09-96", "05-20-96", -11},   // a later date in the same year
      {"12-22-26", "06-15-98", 10417}, // last called in 1998, today in 2026
      {"01-01-00", "12-31-99", 1},     // across the turn of the century
      {"12-31-26", "01-01-27", -1},    // one day ahead, across a new year
      {"12-22-26", "12-22-27", -365},  // a year ahead still counts as ahead
      {"12-22-26", "12-22-28", 32767}, // two years ahead is the last century, held at the top
      {"12-22-26", "09-22-26", 91},
      {"12-22-26", "08-01-26", 143},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InactiveDaysBetween(ShortText(c.today), ShortText(c.lastCall)), c.days)
        << c.today << " against " << c.lastCall;
  }
}

TEST(InactiveDaysBetween, AnUnreadableLastCallIsAVeryOldOne) {
  // Month 0, day 0, year 0 of today's century.
  const int32_t expected = DayNumber(12, 22, 26) - 1721028;
  for (const char* lastCall : {"", "never", "xx-yy-zz", "--"}) {
    EXPECT_EQ(InactiveDaysBetween("12-22-26", ShortText(lastCall)), expected) << lastCall;
  }
}

TEST(InactiveDaysBetween, LooksOnlyAtTheFirst80Characters) {
  // The text is 108 characters long, yet its date lies in the first eight, so the tail must not
  // disturb the result.
  const std::string padded = std::string("12-01-26") + std::string(100, 'x');
  EXPECT_EQ(InactiveDaysBetween("12-22-26", ShortText(padded)), 21);
}

// The days between two texts by the reading rules, field by field.
int16_t DaysByTheFields(const char* today, const char* lastCall) {
  const int32_t todayYear = DateField(today, 7);
  int32_t year = DateField(lastCall, 7);
  for (int32_t candidate : {year - 100, year, year + 100}) {
    // The window spans exactly 100 years, so one candidate fits a two-digit year. With today's
    // year 26 it runs from -72 to 27: 98 becomes -2, 27 stays, and 28 becomes -72.
    if (candidate >= todayYear - 98 && candidate <= todayYear + 1) {
      year = candidate;
      break;
    }
  }
  const int32_t days = DayNumber(DateField(today, 1), DateField(today, 4), todayYear) -
                       DayNumber(DateField(lastCall, 1), DateField(lastCall, 4), year);
  // Clamping must come before the narrowing: 12-22-28 seen from 12-22-26 gives 35794 days, which
  // would wrap to a negative count.
  return static_cast<int16_t>(std::clamp<int32_t>(days, -32768, 32767));
}

TEST(InactivityClock, ReadsEveryDateOfTwoDigitFieldsAsTheFieldsRead) {
  for (const char* today : {"12-22-26", "01-01-00", "12-31-99", "02-29-96"}) {
    const InactivityClock clock{ShortText(today)};
    for (int month = 0; month < 100; ++month) {
      // Months up to 13 try every day from 0 to 99, impossible ones included; later months take
      // every seventh day to keep the grid smaller.
      for (int day = 0; day < 100; day += month <= 13 ? 1 : 7) {
        for (int year = 0; year < 100; ++year) {
          const char text[9] = {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10),
                                '-', static_cast<char>('0' + day / 10),
                                static_cast<char>('0' + day % 10), '-',
                                static_cast<char>('0' + year / 10), static_cast<char>('0' + year % 10),
                                '\0'};
          ASSERT_EQ(clock.DaysSince(text), DaysByTheFields(today, text)) << today << " " << text;
        }
      }
    }
  }
}

}  // namespace
