#include "userbase/pair_transaction.h"

namespace {

PairOutcome Ended(PairEnd end) { return PairOutcome{end, FileStep::kLockUser, 0}; }
PairOutcome Failed(FileStep step, int error) { return PairOutcome{PairEnd::kFailed, step, error}; }

// A read or a write under the pair's own locks that another program's lock refused all the same
// (33, where locks bind reads and writes): the pair is left as a record that stayed locked.
PairOutcome Refused(FileStep step, int error) {
  if (error == file_error::kLockViolation) return Ended(PairEnd::kStayedLocked);
  return Failed(step, error);
}

}  // namespace

int ReadPairAgain(RecordFile& usersFile, RecordFile& indexFile, int32_t record,
                  PairRecords* pair, FileStep* failed) {
  pair->recordNumber = record;
  pair->indexRead = indexFile.ReadFresh(record, pair->index.bytes.data());
  if (pair->indexRead != file_error::kNone && pair->indexRead != file_error::kReadPastEnd) {
    *failed = FileStep::kFreshReadIndex;
    return pair->indexRead;
  }
  pair->userRead = usersFile.ReadFresh(record, pair->user.bytes.data());
  if (pair->userRead != file_error::kNone && pair->userRead != file_error::kReadPastEnd) {
    *failed = FileStep::kFreshReadUser;
    return pair->userRead;
  }
  return file_error::kNone;
}

PairOutcome PairTransaction::LockAndDecide(int32_t record, PairDecision& decision,
                                           PairRecords& pair) {
  const PairLock lock = LockPair(usersFile_, indexFile_, record, clock_, wait_);
  switch (lock.status) {
    case PairLockStatus::kHeld: break;
    case PairLockStatus::kStayedLocked: return Ended(PairEnd::kStayedLocked);
    case PairLockStatus::kBroken: return Ended(PairEnd::kBroken);
    case PairLockStatus::kFailed:
    case PairLockStatus::kReleased:  // UnlockPair's answer alone
      return Failed(lock.step, lock.error);
  }
  FileStep step = FileStep::kFreshReadIndex;
  if (const int error = ReadPairAgain(usersFile_, indexFile_, record, &pair, &step)) {
    return Unlock(record, Refused(step, error));
  }
  switch (decision.Decide(pair)) {
    case PairVerdict::kWrite: return Ended(PairEnd::kDecided);
    case PairVerdict::kLeave: return Unlock(record, Ended(PairEnd::kLeft));
    case PairVerdict::kStop: break;
  }
  return Unlock(record, Ended(PairEnd::kStopped));
}

PairOutcome PairTransaction::StillWhole(int32_t record) {
  bool indexWhole = false;
  bool userWhole = false;
  if (const int error = indexFile_.Holds(record, &indexWhole)) {
    return Failed(FileStep::kWriteIndex, error);
  }
  if (const int error = usersFile_.Holds(record, &userWhole)) {
    return Failed(FileStep::kWriteUser, error);
  }
  if (!indexWhole) return Failed(FileStep::kFreshReadIndex, file_error::kReadPastEnd);
  if (!userWhole) return Failed(FileStep::kFreshReadUser, file_error::kReadPastEnd);
  return Ended(PairEnd::kWritten);
}

PairOutcome PairTransaction::Write(const PairRecords& pair) {
  // Both records still there whole before either is written, so that a file another program
  // shortened meanwhile gets neither write and the pair is never left half written for it.
  const int32_t record = pair.recordNumber;
  const PairOutcome whole = StillWhole(record);
  if (whole.end == PairEnd::kFailed) return whole;
  constexpr uint32_t kStatus = UserRecord::kStatusWordOffset;
  constexpr uint32_t kFlag = UserIndexRecord::kDeletedFlagOffset;
  if (const int error = usersFile_.WriteInRecord(record, kStatus, &pair.user.bytes[kStatus], 2)) {
    return Refused(FileStep::kWriteUser, error);
  }
  if (const int error = indexFile_.WriteInRecord(record, kFlag, &pair.index.bytes[kFlag], 1)) {
    return Refused(FileStep::kWriteIndex, error);
  }
  return Ended(PairEnd::kWritten);
}

PairOutcome PairTransaction::WriteAndUnlock(const PairRecords& pair) {
  return Unlock(pair.recordNumber, Write(pair));
}

PairOutcome PairTransaction::Run(int32_t record, PairDecision& decision, PairRecords& pair) {
  const PairOutcome decided = LockAndDecide(record, decision, pair);
  if (decided.end != PairEnd::kDecided) return decided;
  return WriteAndUnlock(pair);
}

PairOutcome PairTransaction::Unlock(int32_t record, const PairOutcome& outcome) {
  const PairLock released = UnlockPair(usersFile_, indexFile_, record);
  if (outcome.end == PairEnd::kFailed || outcome.end == PairEnd::kStopped) return outcome;
  if (released.status == PairLockStatus::kFailed) return Failed(released.step, released.error);
  return outcome;
}
