/*
 * Checks the text of a listing in its three formats, the summary sentence and the character count.
 * The listing tests send the same fixed rows through start, row and end calls into a string stream
 * and compare the whole output, so a changed space or line ending fails them. The totals are
 * passed in by pointer, and null stands for a listing that was cut short.
 */
#include "report/report_format.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

ReportRow Row(int32_t record, std::string name, std::string lastCall, bool validDate,
              int16_t days, Decision decision) {
  ReportRow row;
  row.record = record;
  row.name = std::move(name);
  row.lastCall = std::move(lastCall);
  row.validDate = validDate;
  row.inactiveDays = days;
  row.decision = decision;
  return row;
}

// One row for each of four decisions, with the awkward values spread among them: a name holding a
// comma, quotes and a character beyond ASCII, an empty name and date, a date that is not valid,
// and a six-digit record number.
const std::vector<ReportRow> kRows = {
    Row(0, "Sysop", "12-03-26", true, 19, Decision::kAlreadyDeleted),
    Row(1, "Al, \"the\" \u263a", "06-29-24", true, 906, Decision::kDelete),
    Row(12, "", "", false, 9883, Decision::kProtected),
    Row(123456, "Jos\u00e9", "never", false, 9883, Decision::kKept),
};

// Makes the calls in the order the writers need. The flag is true for the first row alone, since a
// JSON row has to know whether a comma must separate it from one before.
std::string Listing(ReportFormat format, const ReportTotals* totals) {
  std::ostringstream out;
  WriteListingStart(out, format, ReportHeading{"/srv/bbs/", 90, "12-22-26", "/srv/bbs/data/"});
  bool first = true;
  for (const ReportRow& row : kRows) {
    WriteListingRow(out, format, row, first);
    first = false;
  }
  WriteListingEnd(out, format, totals);
  return out.str();
}

// Nothing here counts kRows, so these totals must be changed by hand along with it.
const ReportTotals kTotals{4, 1, 1, 1};

TEST(WriteListing, CsvHasAHeaderRowAndQuotesOnlyWhereItMust) {
  EXPECT_EQ(Listing(ReportFormat::kCsv, &kTotals),
            "record,name,last_call,valid_date,days_inactive,decision\r\n"
            "0,Sysop,12-03-26,true,19,already-deleted\r\n"
            "1,\"Al, \"\"the\"\" \u263a\",06-29-24,true,906,delete\r\n"
            "12,,,false,9883,protected\r\n"
            "123456,Jos\u00e9,never,false,9883,kept\r\n");
}

TEST(WriteListing, JsonIsOneArrayOfObjectsEvenWhenEmptyOrCutShort) {
  EXPECT_EQ(Listing(ReportFormat::kJson, &kTotals),
            "[\n"
            "{\"record\":0,\"name\":\"Sysop\",\"last_call\":\"12-03-26\",\"valid_date\":true,"
            "\"days_inactive\":19,\"decision\":\"already-deleted\"},\n"
            "{\"record\":1,\"name\":\"Al, \\\"the\\\" \u263a\",\"last_call\":\"06-29-24\","
            "\"valid_date\":true,\"days_inactive\":906,\"decision\":\"delete\"},\n"
            "{\"record\":12,\"name\":\"\",\"last_call\":\"\",\"valid_date\":false,"
            "\"days_inactive\":9883,\"decision\":\"protected\"},\n"
            "{\"record\":123456,\"name\":\"Jos\u00e9\",\"last_call\":\"never\","
            "\"valid_date\":false,\"days_inactive\":9883,\"decision\":\"kept\"}\n"
            "]\n");
  // The cast gives both entries one type; a bare nullptr beside &kTotals would leave the list's
  // type undeducible. Either way the array must be closed, so that the output stays valid JSON.
  for (const ReportTotals* totals : {&kTotals, static_cast<const ReportTotals*>(nullptr)}) {
    std::ostringstream out;
    WriteListingStart(out, ReportFormat::kJson, ReportHeading{});
    WriteListingEnd(out, ReportFormat::kJson, totals);
    EXPECT_EQ(out.str(), "[\n]\n");
  }
}

TEST(WriteListing, TableAlignsByCharactersMarksMissingDatesAndEndsWithTheTotals) {
  // The last call is padded to 26 characters: a plain date takes 8 and 18 spaces, "never (no valid
  // date)" takes 21 and 5.
  EXPECT_EQ(Listing(ReportFormat::kTable, &kTotals),
            "preview of dormcut /srv/bbs/ 90 on 12-22-26: nothing is written\n"
            "data directory /srv/bbs/data/ (named in /srv/bbs/tarnwick.dat)\n"
            "\n"
            " record   days  decision         last call                 name\n"
            "      0     19  already-deleted  12-03-26                  Sysop\n"
            "      1    906  delete           06-29-24                  Al, \"the\" \u263a\n"
            "     12   9883  protected        (empty)                   \n"
            " 123456   9883  kept             never (no valid date)     Jos\u00e9\n"
            "\n"
            "dormcut would report: 4 users scanned, and 1 deleted, but 1 was already deleted!\n"
            "delete 1, already-deleted 1, kept 1, protected 1\n");
  // Stopped short: the rows so far and no totals.
  std::ostringstream out;
  WriteListingRow(out, ReportFormat::kTable, kRows[0], true);
  WriteListingEnd(out, ReportFormat::kTable, nullptr);
  EXPECT_EQ(out.str(), "      0     19  already-deleted  12-03-26                  Sysop\n");
}

TEST(SummaryText, IsDormcutsSummaryWithTheAlreadyDeletedPartOnlyWhenThereAreAny) {
  EXPECT_EQ(SummaryText(ReportTotals{0, 0, 0, 0}), "0 users scanned, and 0 deleted");
  // Both counts are above 32767, so a signed 16-bit integer could not hold them.
  EXPECT_EQ(SummaryText(ReportTotals{40000, 35000, 0, 3}),
            "40000 users scanned, and 35000 deleted");
  EXPECT_EQ(SummaryText(ReportTotals{5, 2, 1, 0}),
            "5 users scanned, and 2 deleted, but 1 was already deleted!");
}

TEST(GlyphWidth, CountsCharactersNotBytes) {
  EXPECT_EQ(GlyphWidth(""), 0u);
  EXPECT_EQ(GlyphWidth("abc"), 3u);
  // Seven characters but twelve bytes in UTF-8: the accented letter takes two, the last two
  // symbols three each.
  EXPECT_EQ(GlyphWidth("Jos\u00e9 \u263a\u2190"), 7u);
}

}  // namespace
