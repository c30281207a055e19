/*
 * Writes a listing to a stream as a table, CSV or JSON, from rows whose texts are already
 * prepared. The caller writes the start, then the rows, then the end, with the same format
 * throughout: nothing is remembered between calls, which is why the JSON writer must be told which
 * row is first. Column names in the start and values in the row writers are matched by order
 * alone, so a column added to one must be added to the other.
 */
#include "report/report_format.h"

namespace {

constexpr std::size_t kRecordWidth = 7;
constexpr std::size_t kDaysWidth = 6;
constexpr std::size_t kDecisionWidth = 15;  // "already-deleted"
constexpr std::size_t kLastCallWidth = 24;  // "MM-DD-YY (no valid date)"
const char kNoValidDate[] = "(no valid date)";
const char kEmpty[] = "(empty)";
const char kNotRead[] = "(not read)";

// A user another program kept locked was not read: it has no days and no last call.
bool Unread(const ReportRow& row) { return row.decision == Decision::kLocked; }

// A valid date stands alone. An invalid one such as "13-01-95" becomes "13-01-95 (no valid date)",
// 24 characters, which just fills the column.
std::string ShownLastCall(const ReportRow& row) {
  if (Unread(row)) return kNotRead;
  if (row.validDate) return row.lastCall;
  return row.lastCall.empty() ? kEmpty : row.lastCall + " " + kNoValidDate;
}

// The name comes last and unpadded, so a name of any length cannot push another column out of
// line.
void WriteTableRow(std::ostream& out, const ReportRow& row) {
  out << PadLeft(std::to_string(row.record), kRecordWidth) << ' '
      << PadLeft(Unread(row) ? "" : std::to_string(row.inactiveDays), kDaysWidth) << "  "
      << PadRight(DecisionWord(row.decision), kDecisionWidth) << "  "
      << PadRight(ShownLastCall(row), kLastCallWidth) << "  " << row.name << '\n';
}

// The last call is written as it was read even when it is not a valid date, since the next field
// tells that. An unread user's days stay empty, so they cannot be taken for 0.
void WriteCsvRow(std::ostream& out, const ReportRow& row) {
  out << row.record << ',' << CsvField(row.name) << ',' << CsvField(row.lastCall) << ','
      << (row.validDate ? "true" : "false") << ','
      << (Unread(row) ? "" : std::to_string(row.inactiveDays)) << ','
      << CsvField(DecisionWord(row.decision)) << "\r\n";
}

// The separator goes before the object, so no comma trails the last row and nobody needs to know
// which row is last. The line stays open until the next row or the end.
void WriteJsonRow(std::ostream& out, const ReportRow& row, bool first) {
  out << (first ? "\n" : ",\n") << "{\"record\":" << row.record
      << ",\"name\":" << JsonString(row.name)
      << ",\"last_call\":" << (Unread(row) ? "null" : JsonString(row.lastCall))
      << ",\"valid_date\":" << (row.validDate ? "true" : "false")
      << ",\"days_inactive\":" << (Unread(row) ? "null" : std::to_string(row.inactiveDays))
      << ",\"decision\":" << JsonString(DecisionWord(row.decision)) << '}';
}

}  // namespace

void WriteListingStart(std::ostream& out, ReportFormat format, const ReportHeading& heading) {
  switch (format) {
    case ReportFormat::kTable:
      out << "preview of dormcut " << heading.hostPath << ' ' << heading.daysThreshold << " on "
          << heading.todayText << ": nothing is written\n"
          << "data directory " << heading.dataPath << " (named in " << heading.hostPath
          << "tarnwick.dat)\n\n"
          << PadLeft("record", kRecordWidth) << ' ' << PadLeft("days", kDaysWidth) << "  "
          << PadRight("decision", kDecisionWidth) << "  " << PadRight("last call", kLastCallWidth)
          << "  name\n";
      break;
    case ReportFormat::kCsv:
      out << "record,name,last_call,valid_date,days_inactive,decision\r\n";
      break;
    case ReportFormat::kJson:
      out << '[';
      break;
  }
}

void WriteListingRow(std::ostream& out, ReportFormat format, const ReportRow& row, bool first) {
  switch (format) {
    case ReportFormat::kTable: WriteTableRow(out, row); break;
    case ReportFormat::kCsv: WriteCsvRow(out, row); break;
    case ReportFormat::kJson: WriteJsonRow(out, row, first); break;
  }
}

void WriteListingEnd(std::ostream& out, ReportFormat format, const ReportTotals* totals,
                     bool keeping) {
  // With no rows this follows the bare "[" and still gives a valid, empty array.
  if (format == ReportFormat::kJson) {
    out << "\n]\n";
    return;
  }
  if (format != ReportFormat::kTable || totals == nullptr) return;
  // Kept is what remains of the scanned users: 10 scanned with 3 deleted, 1 already deleted, 1
  // protected, 1 kept by option and 1 locked leaves 3. An outcome not subtracted here would be
  // shown as kept.
  const int32_t kept = totals->scanned - totals->deleted - totals->alreadyDeleted -
                       totals->protectedCount - totals->keptByOption - totals->leftLocked;
  out << "\ndormcut would report: " << SummaryText(*totals) << '\n'
      << "delete " << totals->deleted << ", already-deleted " << totals->alreadyDeleted
      << ", kept " << kept << ", protected " << totals->protectedCount;
  // This count appears whenever the option was given, even at 0; the locked count appears only
  // when there is one.
  if (keeping) out << ", kept-by-option " << totals->keptByOption;
  if (totals->leftLocked > 0) out << ", locked " << totals->leftLocked;
  out << '\n';
  if (totals->calledAfterToday > 0) out << CalledAfterTodayText(*totals) << '\n';
}

std::string CalledAfterTodayText(const ReportTotals& totals) {
  return std::to_string(totals.calledAfterToday) +
         (totals.calledAfterToday == 1 ? " user" : " users") +
         " called after today: is the clock right?";
}

std::string SummaryText(const ReportTotals& totals) {
  const SummaryTexts summary = Summary(totals);
  return summary.counts.String() + summary.alreadyDeleted.String() + summary.left.String();
}
