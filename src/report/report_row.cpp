#include "report/report_row.h"

#include "dates/inactivity.h"
#include "text/cp437.h"

ReportRow MakeReportRow(int32_t record, const UserRecord& user, const UserIndexRecord& index,
                        const ShortText& todayText, int16_t daysThreshold) {
  ReportRow row;
  row.record = record;
  row.name = GlyphText(UserName(user));
  const ShortText lastCall = LastCallDate(user);
  row.lastCall = GlyphText(lastCall);
  row.validDate = IsValidDateText(lastCall);
  row.inactiveDays = InactiveDaysBetween(todayText, lastCall);
  row.decision = Decide(row.inactiveDays, daysThreshold, DeletedFlag(index));
  return row;
}

bool IsValidDateText(const ShortText& text) {
  const ShortText cut = text.Sub(1, 80);
  const int16_t month = DateField(cut, 1);
  const int16_t day = DateField(cut, 4);
  const int16_t year = DateField(cut, 7);
  // A year field that reads as 0 is a year only when it is written "00".
  const bool yearRead = (year >= 1 && year <= 99) || cut.Sub(7, 2) == ShortText("00");
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && yearRead;
}

const char* DecisionWord(Decision decision) {
  switch (decision) {
    case Decision::kDelete: return "delete";
    case Decision::kAlreadyDeleted: return "already-deleted";
    case Decision::kKept: return "kept";
    case Decision::kProtected: return "protected";
  }
  return "kept";
}

std::string GlyphText(const ShortText& text) {
  std::string glyphs;
  glyphs.reserve(text.Length());
  for (std::size_t i = 1; i <= text.Length(); ++i) glyphs += Cp437Glyph(text.At(i));
  return glyphs;
}
