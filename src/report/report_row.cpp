/*
 * Turns a walked user into a row for display; the date is checked on the host's own bytes, not on
 * the converted text, where one character may take several bytes and shift the fields.
 */
#include "report/report_row.h"

#include "dates/inactivity.h"
#include "text/shown_text.h"

ReportRow MakeReportRow(const WalkedUser& user) {
  ReportRow row;
  row.record = user.recordNumber;
  row.name = ShownText(user.name, TextBytes::kCp437);
  row.lastCall = ShownText(user.lastCall, TextBytes::kCp437);
  row.validDate = IsValidDateText(user.lastCall);
  row.inactiveDays = user.inactiveDays;
  row.decision = user.decision;
  return row;
}

bool IsValidDateText(std::string_view text) {
  const std::string_view cut = text.substr(0, 80);
  const int16_t month = DateField(cut, 1);
  const int16_t day = DateField(cut, 4);
  const int16_t year = DateField(cut, 7);
  // A year field that reads as 0 is a year only when it is written "00".
  const bool yearRead = (year >= 1 && year <= 99) || (cut.size() >= 8 && cut.substr(6, 2) == "00");
  // The day is not matched to the month: "02-31-95" passes.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && yearRead;
}
