/*
 * Checks how a walked user becomes a report row, with name bytes turned into visible UTF-8 glyphs,
 * and which last-call texts count as dates.
 */
#include "report/report_row.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MakeReportRow, ShowsEveryByteAsItsGlyphAndColourCodesAsWritten) {
  WalkedUser user;
  user.recordNumber = 17;
  // Printed raw, the escape sequence in this name would clear a terminal's screen.
  user.name = "@015Al\x1B[2J\r\n\x01\x7F\x82\xFE";
  user.lastCall = "06-15-26";
  user.inactiveDays = 190;
  user.decision = Decision::kDelete;
  const ReportRow row = MakeReportRow(user);
  EXPECT_EQ(row.record, 17);
  EXPECT_EQ(row.name, "@015Al\u2190[2J\u266a\u25d9\u263a\u2302\u00e9\u25a0");
  EXPECT_EQ(row.lastCall, "06-15-26");
  // The user carries no such flag; it is worked out from the last call.
  EXPECT_TRUE(row.validDate);
  EXPECT_EQ(row.inactiveDays, 190);
  EXPECT_EQ(row.decision, Decision::kDelete);
}

TEST(IsValidDateText, WantsAMonthADayAndATwoDigitYearAsTheyAreRead) {
  // Fields sit at fixed positions, so " 1-01-99" passes, and text after the year is ignored.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"12-22-26", true}, {"01-01-00", true},  {" 1-01-99", true},  {"06-15-98 and more", true},
      {"1-01-99", false}, // "1-" does not read as a number
      {"", false},        {"00-10-26", false}, {"13-10-26", false}, {"12-00-26", false},
      {"12-32-26", false}, {"12-22", false},   {"12-22-", false},   {"ab-cd-ef", false},
      {"12-22-0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidDateText(c.text), c.valid) << '"' << c.text << '"';
  }
}

}  // namespace
