#include "report/report_row.h"

#include <gtest/gtest.h>

#include <string>

#include "dates/inactivity.h"
#include "hostfiles/host_records.h"

namespace {

UserRecord User(const std::string& name, const std::string& lastCall) {
  UserRecord user;
  user.bytes.fill(0xB1);
  SetTextField(user.bytes.data() + UserRecord::kUserNameOffset,
               UserRecord::kStatusWordOffset - UserRecord::kUserNameOffset, ShortText(name));
  SetTextField(user.bytes.data() + UserRecord::kLastCallDateOffset,
               UserRecord::kSize - UserRecord::kLastCallDateOffset, ShortText(lastCall));
  return user;
}

UserIndexRecord Index(uint8_t flag) {
  UserIndexRecord index;
  index.bytes.fill(0xB2);
  SetDeletedFlag(index, flag);
  return index;
}

TEST(MakeReportRow, ShowsEveryByteAsItsGlyphAndColourCodesAsWritten) {
  const ReportRow row =
      MakeReportRow(17, User("@015Al\x1B[2J\r\n\x01\x7F\x82\xFE", "06-15-26"), Index(0),
                    ShortText("12-22-26"), 90);
  EXPECT_EQ(row.record, 17);
  EXPECT_EQ(row.name, "@015Al\u2190[2J\u266a\u25d9\u263a\u2302\u00e9\u25a0");
  EXPECT_EQ(row.lastCall, "06-15-26");
  EXPECT_TRUE(row.validDate);
  EXPECT_EQ(row.inactiveDays, 190);
  EXPECT_EQ(row.decision, Decision::kDelete);
}

TEST(MakeReportRow, TakesTheDecisionFromTheDaysTheThresholdAndTheFlag) {
  const struct {
    std::string lastCall;
    uint8_t flag;
    int16_t days;
    Decision decision;
  } cases[] = {
      {"09-23-26", 0, 90, Decision::kDelete},        {"09-24-26", 0, 89, Decision::kKept},
      {"09-23-26", 1, 90, Decision::kAlreadyDeleted}, {"12-22-26", 1, 0, Decision::kAlreadyDeleted},
      {"09-23-26", 2, 90, Decision::kProtected},     {"09-24-26", 2, 89, Decision::kKept},
      {"12-23-26", 0, -1, Decision::kKept},          {"12-31-99", 0, 9853, Decision::kDelete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastCall + " flag " + std::to_string(c.flag));
    const ReportRow row = MakeReportRow(0, User("X", c.lastCall), Index(c.flag),
                                        ShortText("12-22-26"), 90);
    EXPECT_EQ(row.inactiveDays, c.days);
    EXPECT_EQ(row.decision, c.decision);
  }
}

TEST(MakeReportRow, AnEmptyOrUnreadableLastCallIsAVeryOldCallMarkedAsNoDate) {
  for (const std::string lastCall : {"", "never", "\x01\x02"}) {
    SCOPED_TRACE(lastCall);
    const ReportRow row =
        MakeReportRow(3, User("X", lastCall), Index(0), ShortText("12-22-26"), 9000);
    EXPECT_FALSE(row.validDate);
    EXPECT_EQ(row.inactiveDays, InactiveDaysBetween(ShortText("12-22-26"), ShortText("00-00-00")));
    EXPECT_GT(row.inactiveDays, 9000);
    EXPECT_EQ(row.decision, Decision::kDelete);
  }
}

TEST(IsValidDateText, WantsAMonthADayAndATwoDigitYearAsTheyAreRead) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"12-22-26", true}, {"01-01-00", true},  {" 1-01-99", true},  {"06-15-98 and more", true},
      {"1-01-99", false}, // "1-" does not read as a number
      {"", false},        {"00-10-26", false}, {"13-10-26", false}, {"12-00-26", false},
      {"12-32-26", false}, {"12-22", false},   {"12-22-", false},   {"ab-cd-ef", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidDateText(ShortText(c.text)), c.valid) << '"' << c.text << '"';
  }
}

TEST(DecisionWord, IsOneWordForEachDecision) {
  EXPECT_STREQ(DecisionWord(Decision::kDelete), "delete");
  EXPECT_STREQ(DecisionWord(Decision::kAlreadyDeleted), "already-deleted");
  EXPECT_STREQ(DecisionWord(Decision::kKept), "kept");
  EXPECT_STREQ(DecisionWord(Decision::kProtected), "protected");
}

}  // namespace
