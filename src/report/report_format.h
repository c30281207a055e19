// The three forms of the purge preview: an aligned table for a terminal with the totals below,
// RFC 4180 CSV, and one JSON array. Rows are written as they come, so any number of users fits.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "report/report_options.h"
#include "userbase/walk.h"
#include "report/report_row.h"
#include "text/columns.h"
#include "text/csv_json.h"

// The walk's counts, as the listing shows them.
using ReportTotals = WalkTotals;

// What the table's heading names: the host path, the day count, today's MM-DD-YY and the data
// directory that the host's tarnwick.dat names (the paths already fit to be shown).
struct ReportHeading {
  std::string hostPath;
  int16_t daysThreshold = 0;
  std::string todayText;
  std::string dataPath;
};

void WriteListingStart(std::ostream& out, ReportFormat format, const ReportHeading& heading);
// `first` is true for the first row written.
void WriteListingRow(std::ostream& out, ReportFormat format, const ReportRow& row, bool first);
// `totals` is null when the listing stopped before the end of the user base: the table then gets
// no totals, but the JSON array is still closed. With `keeping` (a --keep was given) the counts
// include the users it kept.
void WriteListingEnd(std::ostream& out, ReportFormat format, const ReportTotals* totals,
                     bool keeping = false);

// dormcut's summary for these totals, as one line.
std::string SummaryText(const ReportTotals& totals);
// "12 users called after today: is the clock right?": the users whose last call lies more than a
// day after today, which a clock set wrong gives.
std::string CalledAfterTodayText(const ReportTotals& totals);
