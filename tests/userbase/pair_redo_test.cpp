#include "userbase/pair_redo.h"

#include <gtest/gtest.h>

#include "userbase/host_records.h"

namespace {

PairRecords Pair(const char* name, uint16_t status, uint8_t flag) {
  PairRecords pair;
  pair.user.bytes.fill(0x5A);
  pair.index.bytes.fill(0x3C);
  const std::string text(name);
  pair.user.bytes[UserRecord::kUserNameOffset] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), pair.user.bytes.begin() + UserRecord::kUserNameOffset + 1);
  SetStatusWord(pair.user, status);
  SetDeletedFlag(pair.index, flag);
  return pair;
}

// A deletion of status word 700 and flag 0, and a restore of the same: each pair as a run may
// have left it, or as another program changed it since.
// A pair is completed only when it holds one of its records as written and the other as it was:
// the user record written (a run stopped between its two writes), or the index record written (a
// power cut that kept that write and lost the other).
TEST(PairRedo, APairIsCompletedOnlyWhenItHoldsOneRecordAsWrittenAndTheOtherAsItWas) {
  const PairRedo deletion = DeletionRedo(4, "ANNE", 700, 0);
  const PairRedo restore = RestoreRedo(4, "ANNE", 700, 0);
  const struct {
    const PairRedo& redo;
    PairRecords pair;
    PairFound result;
  } cases[] = {
      {deletion, Pair("ANNE", 16, 1), PairFound::kWhole},
      {deletion, Pair("ANNE", 16, 0), PairFound::kCompleted},
      {deletion, Pair("ANNE", 700, 0), PairFound::kNotWritten},
      {deletion, Pair("ANNE", 700, 1), PairFound::kCompleted},
      {deletion, Pair("ANNE", 5, 0), PairFound::kChanged},
      {deletion, Pair("ANNA", 16, 0), PairFound::kChanged},
      {restore, Pair("ANNE", 700, 0), PairFound::kWhole},
      {restore, Pair("ANNE", 700, 1), PairFound::kCompleted},
      {restore, Pair("ANNE", 16, 1), PairFound::kNotWritten},
      {restore, Pair("ANNE", 16, 0), PairFound::kCompleted},
      {restore, Pair("ANN", 700, 1), PairFound::kChanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    EXPECT_EQ(PairAsFound(c.redo, c.pair), c.result);
  }
  PairRecords gone = Pair("ANNE", 16, 0);
  gone.indexRead = file_error::kReadPastEnd;
  EXPECT_EQ(PairAsFound(deletion, gone), PairFound::kGone);
}

}  // namespace
