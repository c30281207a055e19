#include "purge/deletion.h"

#include <algorithm>
#include <cstring>
#include <string_view>

Rewritten PairDeletion::Rewrite(const WalkedUser& user, const PairJudge& judge) {
  judge_ = &judge;
  nameLength_ = std::min(user.name.size(), name_.size());
  std::memcpy(name_.data(), user.name.data(), nameLength_);
  const PairOutcome outcome = transaction_.Run(user.recordNumber, *this, pair_);
  switch (outcome.end) {
    case PairEnd::kWritten: return Rewritten::Written();
    case PairEnd::kLeft:
      // A record no longer there whole is the scan's read failure, and gets no line.
      if (!pair_.Whole()) return Rewritten::ReadFailed(pair_.indexRead, pair_.userRead);
      return LeftWithLine(user.recordNumber, Name(), RewriteStatus::kLeftNotToDelete);
    case PairEnd::kStayedLocked:
      return LeftWithLine(user.recordNumber, Name(), RewriteStatus::kLeftLocked);
    case PairEnd::kBroken: return Rewritten::Broken();
    case PairEnd::kStopped: return Rewritten::Stopped();
    case PairEnd::kDecided:  // LockAndDecide's own end: Run has written such a pair
    case PairEnd::kFailed: break;
  }
  return Rewritten::Fatal(outcome.step, outcome.error);
}

PairVerdict PairDeletion::Decide(PairRecords& pair) {
  if (!pair.Whole()) return PairVerdict::kLeave;
  int16_t inactiveDays = 0;
  if (judge_->Judge(pair.recordNumber, pair.user.bytes.data(), pair.index.bytes.data(),
                    &inactiveDays) != Decision::kDelete) {
    return PairVerdict::kLeave;
  }
  if ((logError_ = log_.Deleting(pair, inactiveDays)) != 0) return PairVerdict::kStop;
  SetDeletedFlag(pair.index, 1);
  SetStatusWord(pair.user, 16);
  return PairVerdict::kWrite;
}

Rewritten PairDeletion::LeftWithLine(int32_t record, std::string_view name, RewriteStatus why) {
  if ((logError_ = log_.Left(record, name, why)) != 0) {
    return Rewritten::Stopped();
  }
  return Rewritten::Left(why);
}
