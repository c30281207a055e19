/*
 * Takes one pair through its locks, a fresh read, the caller's decision, two small writes and the
 * unlocking. LockAndDecide keeps the locks only when it answers kDecided; the same PairRecords,
 * with the record number stored in it, then goes to WriteAndUnlock, or to Write if the caller lets
 * go of the locks itself. Once the locks are held, the other ends pass through Unlock, which
 * chooses between the step's own outcome and a failure to let go.
 */
#include "userbase/pair_transaction.h"

namespace {

StepOutcome Ended(StepEnd end) { return StepOutcome::Ended(end); }

// A read or a write under the pair's own locks that another program's lock refused all the same
// (33, where locks bind reads and writes): the pair is left as a record that stayed locked.
StepOutcome Refused(FileStep step, int error) {
  if (error == file_error::kLockViolation) return Ended(StepEnd::kStayedLocked);
  return StepOutcome::Failed(step, error);
}

}  // namespace

int ReadPairAgain(RecordFile& usersFile, RecordFile& indexFile, int32_t record,
                  PairRecords* pair, FileStep* failed) {
  // Write takes its record number from here, so the pair must be the one filled by this read.
  pair->recordNumber = record;
  pair->indexRead = indexFile.ReadFresh(record, pair->index.bytes.data());
  // A record past the end does not stop the reading: the user record is still read, and the
  // decision sees the short one through Whole().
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

StepOutcome PairTransaction::LockAndDecide(int32_t record, PairDecision& decision,
                                           PairRecords& pair) {
  const StepOutcome lock = LockPair(usersFile_, indexFile_, record, clock_, wait_);
  // LockPair holds nothing on these ends, so there is nothing to unlock.
  if (!lock.Is(StepEnd::kDone)) return lock;
  FileStep step = FileStep::kFreshReadIndex;
  if (const int error = ReadPairAgain(usersFile_, indexFile_, record, &pair, &step)) {
    return Unlock(record, Refused(step, error));
  }
  switch (decision.Decide(pair)) {
    // The one way out that keeps both locks.
    case PairVerdict::kWrite: return Ended(StepEnd::kDecided);
    case PairVerdict::kLeave: return Unlock(record, Ended(StepEnd::kLeft));
    case PairVerdict::kStop: break;
  }
  return Unlock(record, Ended(StepEnd::kStopped));
}

StepOutcome PairTransaction::StillWhole(int32_t record) {
  bool indexWhole = false;
  bool userWhole = false;
  if (const int error = indexFile_.Holds(record, &indexWhole)) {
    return StepOutcome::Failed(FileStep::kHoldsIndex, error);
  }
  // Both files are asked before either answer is judged, so a failed call here outranks an index
  // record found short.
  if (const int error = usersFile_.Holds(record, &userWhole)) {
    return StepOutcome::Failed(FileStep::kHoldsUser, error);
  }
  // The index status comes first and the user status second, with 0 for no error; if both records
  // are short, only the index is named.
  if (!indexWhole) return StepOutcome::ReadFailed(record, file_error::kReadPastEnd, 0);
  if (!userWhole) return StepOutcome::ReadFailed(record, 0, file_error::kReadPastEnd);
  return Ended(StepEnd::kDone);
}

// Expects both locks held and the decision's values already in the pair; it takes no lock and lets
// none go.
StepOutcome PairTransaction::Write(const PairRecords& pair) {
  // Both records still there whole before either is written, so that a file another program
  // shortened meanwhile gets neither write and the pair is never left half written for it.
  const int32_t record = pair.recordNumber;
  const StepOutcome whole = StillWhole(record);
  if (!whole.Is(StepEnd::kDone)) return whole;
  constexpr uint32_t kStatus = UserRecord::kStatusWordOffset;
  constexpr uint32_t kFlag = UserIndexRecord::kDeletedFlagOffset;
  // The same offset serves the file and the buffer. A failure returns before the index write, so
  // the flag is not set without the status word.
  if (const int error = usersFile_.WriteInRecord(record, kStatus, &pair.user.bytes[kStatus], 2)) {
    return Refused(FileStep::kWriteUser, error);
  }
  // A failure here leaves the status word written, the state that PairAsFound answers with
  // kCompleted.
  if (const int error = indexFile_.WriteInRecord(record, kFlag, &pair.index.bytes[kFlag], 1)) {
    return Refused(FileStep::kWriteIndex, error);
  }
  return Ended(StepEnd::kDone);
}

StepOutcome PairTransaction::WriteAndUnlock(const PairRecords& pair) {
  // Write runs first, as its result is an argument of Unlock, so the locks still cover both
  // writes.
  return Unlock(pair.recordNumber, Write(pair));
}

StepOutcome PairTransaction::Run(int32_t record, PairDecision& decision, PairRecords& pair) {
  const StepOutcome decided = LockAndDecide(record, decision, pair);
  // On any other end the locks are already gone, and a second unlock would be wrong.
  if (!decided.Is(StepEnd::kDecided)) return decided;
  return WriteAndUnlock(pair);
}

StepOutcome PairTransaction::Unlock(int32_t record, const StepOutcome& outcome) {
  const StepOutcome released = UnlockPair(usersFile_, indexFile_, record);
  // The earlier failure wins: a failed write is reported even if unlocking fails too. After kDone
  // or kLeft an unlock failure replaces the outcome, so a failure to unlock can follow two
  // completed writes.
  if (outcome.Failure() || outcome.Is(StepEnd::kStopped)) return outcome;
  return released.Failure() ? released : outcome;
}
