/*
 * Carries one pair through lock, fresh read, decision, write and unlock, and turns each way out
 * into a PairOutcome. LockAndDecide keeps the locks only when it answers kDecided; its other ends
 * after the locks were taken go through Unlock. Write and WriteRun both check with StillWhole that
 * the files are long enough and then share WriteBoth, which fixes the order of the two writes.
 * Neither of them unlocks, so their caller has to, as WriteAndUnlock does for a single pair.
 */
#include "userbase/pair_transaction.h"

#include <algorithm>
#include <cstddef>

namespace {

// The step and the error are only fillers here; they carry meaning for kFailed alone.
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
  // A read past the end does not stop the function: the user record is still read and kNone is
  // answered. The caller must therefore ask pair->Whole() before it trusts the bytes.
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
  // Both locks are held from here on, so a failed read has to go through Unlock; returning
  // directly would leave the records locked.
  if (const int error = ReadPairAgain(usersFile_, indexFile_, record, &pair, &step)) {
    return Unlock(record, Refused(step, error));
  }
  switch (decision.Decide(pair)) {
    // The one way out that keeps both locks. The caller owes a WriteAndUnlock, or a write and an
    // unlock of its own, for this record.
    case PairVerdict::kWrite: return Ended(PairEnd::kDecided);
    case PairVerdict::kLeave: return Unlock(record, Ended(PairEnd::kLeft));
    case PairVerdict::kStop: break;
  }
  return Unlock(record, Ended(PairEnd::kStopped));
}

PairOutcome PairTransaction::StillWhole(int32_t last) {
  bool indexWhole = false;
  bool userWhole = false;
  if (const int error = indexFile_.Holds(last, &indexWhole)) {
    return Failed(FileStep::kWriteIndex, error);
  }
  if (const int error = usersFile_.Holds(last, &userWhole)) {
    return Failed(FileStep::kWriteUser, error);
  }
  // Both files are asked before either answer is judged, so a failure of asking is reported ahead
  // of a file found too short.
  if (!indexWhole) return Failed(FileStep::kFreshReadIndex, file_error::kReadPastEnd);
  if (!userWhole) return Failed(FileStep::kFreshReadUser, file_error::kReadPastEnd);
  return Ended(PairEnd::kWritten);
}

PairOutcome PairTransaction::WriteBoth(int32_t first, int32_t count, const uint8_t* users,
                                       const uint8_t* index) {
  if (const int error = usersFile_.Seek(first)) return Failed(FileStep::kSeekUser, error);
  if (const int error = usersFile_.WriteRecords(users, count)) {
    return Refused(FileStep::kWriteUser, error);
  }
  // The user record is already written here. A failure from now on leaves the index record behind
  // it, the half-written state that PairAsFound in pair_redo.cpp recognises.
  if (const int error = indexFile_.Seek(first)) return Failed(FileStep::kSeekIndex, error);
  if (const int error = indexFile_.WriteRecords(index, count)) {
    return Refused(FileStep::kWriteIndex, error);
  }
  return Ended(PairEnd::kWritten);
}

PairOutcome PairTransaction::Write(const PairRecords& pair) {
  // Both records still there whole before either is written, so that a file another program
  // shortened meanwhile gets neither write and the pair is never left half written for it.
  const PairOutcome whole = StillWhole(pair.recordNumber);
  if (whole.end == PairEnd::kFailed) return whole;
  return WriteBoth(pair.recordNumber, 1, pair.user.bytes.data(), pair.index.bytes.data());
}

// `count` must be at least 1, as the last and the first pair are both read by index, and the
// record numbers must rise by one: for records 7, 8 and 9 only 9 is asked for, and the write
// starts at 7.
PairOutcome PairTransaction::WriteRun(const PairRecords* pairs, std::size_t count, bool* whole) {
  // Both files still hold the last record whole, so each holds all of them.
  const PairOutcome still = StillWhole(pairs[count - 1].recordNumber);
  *whole = still.end != PairEnd::kFailed;
  if (!*whole) {
    // A file that is too short answers kWritten although nothing was written, so `*whole` must be
    // checked before the end is believed.
    return still.error == file_error::kReadPastEnd ? Ended(PairEnd::kWritten) : still;
  }
  userRun_.resize(count * UserRecord::kSize);
  indexRun_.resize(count * UserIndexRecord::kSize);
  for (std::size_t at = 0; at < count; ++at) {
    // Each record goes to its own place in the joined buffer: pair 2 starts at byte 2 * kSize. The
    // gapless layout lets one write cover all the records.
    std::copy(pairs[at].user.bytes.begin(), pairs[at].user.bytes.end(),
              userRun_.begin() + static_cast<std::ptrdiff_t>(at * UserRecord::kSize));
    std::copy(pairs[at].index.bytes.begin(), pairs[at].index.bytes.end(),
              indexRun_.begin() + static_cast<std::ptrdiff_t>(at * UserIndexRecord::kSize));
  }
  return WriteBoth(pairs[0].recordNumber, static_cast<int32_t>(count), userRun_.data(),
                   indexRun_.data());
}

PairOutcome PairTransaction::WriteAndUnlock(const PairRecords& pair) {
  return Unlock(pair.recordNumber, Write(pair));
}

PairOutcome PairTransaction::Run(int32_t record, PairDecision& decision, PairRecords& pair) {
  const PairOutcome decided = LockAndDecide(record, decision, pair);
  // Every other end has already let go of the locks or never held them, so unlocking again here
  // would be wrong.
  if (decided.end != PairEnd::kDecided) return decided;
  return WriteAndUnlock(pair);
}

PairOutcome PairTransaction::Unlock(int32_t record, const PairOutcome& outcome) {
  const PairLock released = UnlockPair(usersFile_, indexFile_, record);
  // The unlock is tried whatever the outcome, but its failure does not hide an earlier failure or
  // a stop. It does replace the other ends: a pair that was written but could not be unlocked is
  // reported as kFailed.
  if (outcome.end == PairEnd::kFailed || outcome.end == PairEnd::kStopped) return outcome;
  if (released.status == PairLockStatus::kFailed) return Failed(released.step, released.error);
  return outcome;
}
