#include "purge/deletion.h"

#include <algorithm>
#include <cstring>
#include <string_view>

Rewritten PairDeletion::Rewrite(const WalkedUser& user, const PairJudge& judge) {
  judge_ = &judge;
  nameLength_ = std::min(user.name.size(), name_.size());
  std::memcpy(name_.data(), user.name.data(), nameLength_);
  if (!Chosen(user.recordNumber)) {
    return LeftWithLine(user.recordNumber, Name(), RewriteStatus::kLeftNotToDelete);
  }
  const PairOutcome outcome = batch_.Add(user.recordNumber, *this);
  SetHolding(!batch_.Empty());
  switch (outcome.end) {
    case PairEnd::kDecided:  // in the batch, written with it
    case PairEnd::kWritten: return Rewritten::Written();
    case PairEnd::kLeft:
      // A record no longer there whole is the scan's read failure, and gets no line.
      if (!whole_) return Rewritten::ReadFailed(indexRead_, userRead_);
      return LeftWithLine(user.recordNumber, Name(), RewriteStatus::kLeftNotToDelete);
    case PairEnd::kStayedLocked:
      return LeftWithLine(user.recordNumber, Name(), RewriteStatus::kLeftLocked);
    case PairEnd::kBroken: return Rewritten::Broken();
    case PairEnd::kStopped: return Rewritten::Stopped();
    case PairEnd::kFailed: break;
  }
  return Unsettled(outcome);
}

Rewritten PairDeletion::Settle(bool onlyWhenDue) {
  if (batch_.Empty() || (onlyWhenDue && !batch_.Due())) return Rewritten::Written();
  const PairOutcome closed = batch_.Close();
  SetHolding(false);
  Rewritten settled = closed.end != PairEnd::kFailed ? Rewritten::Written() : Unsettled(closed);
  // A pair whose write was refused for another program's lock gets its locked line after its
  // delete line.
  for (const PairRecords* pair : batch_.LeftLocked()) {
    ++settled.leftLocked;
    if (settled.status == RewriteStatus::kWritten &&
        (logError_ = log_.Left(pair->recordNumber, UserNameAt(pair->user.bytes.data()),
                               RewriteStatus::kLeftLocked)) != 0) {
      settled.status = RewriteStatus::kStopped;
    }
  }
  return settled;
}

Rewritten PairDeletion::Unsettled(const PairOutcome& failed) {
  // A batch's write that found its record no longer there whole is the scan's read failure.
  const bool gone = failed.error == file_error::kReadPastEnd &&
                    (failed.step == FileStep::kFreshReadIndex ||
                     failed.step == FileStep::kFreshReadUser);
  Rewritten unsettled =
      gone ? Rewritten::ReadFailed(
                 failed.step == FileStep::kFreshReadIndex ? failed.error : file_error::kNone,
                 failed.step == FileStep::kFreshReadUser ? failed.error : file_error::kNone)
           : Rewritten::Fatal(failed.step, failed.error);
  // The batch's lines that could not be put on the disk are the log's write that failed.
  if (failed.step == FileStep::kSyncLog) {
    logError_ = failed.error;
    unsettled = Rewritten::Stopped();
  }
  unsettled.unwritten = batch_.Unwritten();
  unsettled.record = batch_.FailedRecord();
  return unsettled;
}

PairVerdict PairDeletion::Decide(PairRecords& pair) {
  whole_ = pair.Whole();
  indexRead_ = pair.indexRead;
  userRead_ = pair.userRead;
  if (!whole_ || !Chosen(pair.recordNumber)) return PairVerdict::kLeave;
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

Rewritten PairDeletion::LeftWithLine(int32_t record, std::string_view name, RewriteStatus why) {
  if ((logError_ = log_.Left(record, name, why)) != 0) {
    return Rewritten::Stopped();
  }
  return Rewritten::Left(why);
}
