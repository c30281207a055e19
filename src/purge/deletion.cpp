#include "purge/deletion.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

StepOutcome Ended(StepEnd end) { return StepOutcome::Ended(end); }

}  // namespace

RewriteAnswer PairDeletion::Rewrite(const WalkedUser& user, const PairJudge& judge) {
  judge_ = &judge;
  nameLength_ = std::min(user.name.size(), name_.size());
  std::memcpy(name_.data(), user.name.data(), nameLength_);
  if (!Chosen(user.recordNumber)) return LeftWithLine(user.recordNumber, Name(), StepEnd::kLeft);
  const StepOutcome added = batch_.Add(user.recordNumber, *this);
  if (added.Failure()) return Unsettled(added);
  if (added.Is(StepEnd::kLeft) && !readAgain_.Is(StepEnd::kDone)) {
    // A record no longer there whole is the scan's read failure, and gets no line.
    return Answer(readAgain_);
  }
  if (added.Is(StepEnd::kLeft) || added.Is(StepEnd::kStayedLocked)) {
    return LeftWithLine(user.recordNumber, Name(), added.end);
  }
  return Answer(added);  // kDecided: in the batch, written with it; or kBroken, kStopped
}

RewriteAnswer PairDeletion::Settle(bool onlyWhenDue) {
  if (batch_.Empty() || (onlyWhenDue && !batch_.Due())) return Answer(Ended(StepEnd::kDone));
  const StepOutcome closed = batch_.Close();
  RewriteAnswer settled = closed.Failure() ? Unsettled(closed) : Answer(closed);
  // A pair whose write was refused for another program's lock gets its locked line after its
  // delete line.
  for (const PairRecords* pair : batch_.LeftLocked()) {
    ++settled.leftLocked;
    if (settled.outcome.Is(StepEnd::kDone) &&
        (logError_ = log_.Left(pair->recordNumber, UserNameAt(pair->user.bytes.data()),
                               StepEnd::kStayedLocked)) != 0) {
      settled.outcome = Ended(StepEnd::kStopped);
    }
  }
  return settled;
}

RewriteAnswer PairDeletion::Unsettled(const StepOutcome& failed) {
  RewriteAnswer unsettled = Answer(failed);
  // The batch's lines that could not be put on the disk are the log's write that failed.
  if (failed.Is(StepEnd::kFailed) && failed.step == FileStep::kSyncLog) {
    logError_ = failed.error;
    unsettled.outcome = Ended(StepEnd::kStopped);
  }
  unsettled.unwritten = batch_.Unwritten();
  return unsettled;
}

PairVerdict PairDeletion::Decide(PairRecords& pair) {
  readAgain_ = pair.Whole() ? Ended(StepEnd::kDone)
                            : StepOutcome::ReadFailed(pair.recordNumber, pair.indexRead,
                                                      pair.userRead);
  if (!pair.Whole() || !Chosen(pair.recordNumber)) return PairVerdict::kLeave;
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

bool PairDeletion::WouldWrite(int32_t record, const uint8_t* userBytes,
                              const uint8_t* indexBytes) {
  int16_t inactiveDays = 0;
  return Chosen(record) &&
         judge_->Judge(record, userBytes, indexBytes, &inactiveDays) == Decision::kDelete;
}

RewriteAnswer PairDeletion::LeftWithLine(int32_t record, std::string_view name, StepEnd why) {
  if ((logError_ = log_.Left(record, name, why)) != 0) return Answer(Ended(StepEnd::kStopped));
  return Answer(Ended(why));
}
