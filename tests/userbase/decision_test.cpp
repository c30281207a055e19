/*
 * Checks how Decide weighs a record's deleted flag against its days of inactivity, and which word
 * DecisionWord gives for each outcome.
 */
#include "userbase/decision.h"

#include <gtest/gtest.h>

namespace {

// The threshold is inclusive: 90 days of 90 is a deletion, 89 is not. Flag 1 decides even at -5
// days, but flag 2 protects only from the threshold on, so 89 of 90 stays kept.
TEST(Decide, FlagOneCountsFirstThenTheDayCountThenAnyOtherFlag) {
  const struct {
    int16_t inactiveDays;
    int16_t daysThreshold;
    uint8_t deletedFlag;
    Decision expected;
  } cases[] = {
      {90, 90, 0, Decision::kDelete},           {89, 90, 0, Decision::kKept},
      {91, 90, 0, Decision::kDelete},           {32767, 32767, 0, Decision::kDelete},
      {-1, 1, 0, Decision::kKept},              {-32768, 1, 0, Decision::kKept},
      {10000, 90, 1, Decision::kAlreadyDeleted}, {0, 90, 1, Decision::kAlreadyDeleted},
      {-5, 90, 1, Decision::kAlreadyDeleted},   {90, 90, 2, Decision::kProtected},
      {90, 90, 255, Decision::kProtected},      {89, 90, 2, Decision::kKept},
  };
  for (const auto& c : cases) {
    // The flag goes out as an int because a uint8_t would stream as a character.
    EXPECT_EQ(Decide(c.inactiveDays, c.daysThreshold, c.deletedFlag), c.expected)
        << c.inactiveDays << " days, threshold " << c.daysThreshold << ", flag "
        << int{c.deletedFlag};
  }
}

TEST(DecisionWord, IsOneWordForEachDecision) {
  EXPECT_STREQ(DecisionWord(Decision::kDelete), "delete");
  EXPECT_STREQ(DecisionWord(Decision::kAlreadyDeleted), "already-deleted");
  EXPECT_STREQ(DecisionWord(Decision::kKept), "kept");
  EXPECT_STREQ(DecisionWord(Decision::kProtected), "protected");
}

}  // namespace
