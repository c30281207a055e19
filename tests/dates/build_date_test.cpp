#include "dates/build_date.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildDate, IsACalendarDate) {
  const CalendarDate built = BuildDate();
  EXPECT_GE(built.year, 2026);
  const CalendarDate back = DateOfDayNumber(DayNumber(built.month, built.day, built.year));
  EXPECT_EQ(IsoDateText(back), IsoDateText(built));
}

TEST(ClockBeforeBuild, IsTrueFromTwoDaysBeforeTheBuildOn) {
  const struct {
    CalendarDate today;
    CalendarDate build;
    bool before;
  } cases[] = {
      {{1970, 1, 1}, {2026, 12, 24}, true},
      {{2000, 1, 1}, {2026, 12, 24}, true},
      {{2026, 12, 22}, {2026, 12, 24}, true},
      // The build's date is in UTC; west of UTC the local date is a day behind for a while.
      {{2026, 12, 23}, {2026, 12, 24}, false},
      {{2026, 12, 24}, {2026, 12, 24}, false},
      {{2027, 1, 1}, {2026, 12, 24}, false},
      {{2026, 12, 31}, {2027, 1, 1}, false},
      {{2026, 12, 30}, {2027, 1, 1}, true},
      {{2024, 2, 28}, {2024, 3, 1}, true},
      {{2024, 2, 29}, {2024, 3, 1}, false},
      // No build date known: no clock is before it.
      {{1970, 1, 1}, {0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(IsoDateText(c.today) + " against " + IsoDateText(c.build));
    EXPECT_EQ(ClockBeforeBuild(c.today, c.build), c.before);
  }
}

TEST(ClockBeforeBuildWarning, NamesBothDatesInFull) {
  EXPECT_EQ(ClockBeforeBuildWarning({1970, 1, 1}, {2026, 12, 24}),
            "the system clock says 1970-01-01, before this program was built (2026-12-24): is "
            "the clock right?");
}

}  // namespace
