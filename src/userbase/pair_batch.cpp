#include "userbase/pair_batch.h"

#include <algorithm>
#include <cstring>

#include "userbase/host_records.h"

namespace {

constexpr std::size_t kUserSize = UserRecord::kSize;
constexpr std::size_t kIndexSize = UserIndexRecord::kSize;

StepOutcome Ended(StepEnd end) { return StepOutcome::Ended(end); }

}  // namespace

StepOutcome PairBatch::Add(int32_t record, PairDecision& decision) {
  if (count_ == kBatchPairs) {
    const StepOutcome closed = Close();
    if (closed.Failure()) return closed;
  }
  // The batch may be closed while the pair is waited for: the pair then comes first in the next.
  const std::size_t slot = count_;
  if (pairs_.size() <= slot) pairs_.emplace_back();
  PairRecords& pair = pairs_[slot];
  closeFailure_ = Ended(StepEnd::kDone);
  const StepOutcome outcome = LockAndDecide(record, decision, pair);
  if (closeFailure_.Failure()) {
    if (outcome.Is(StepEnd::kDecided)) UnlockPair(usersFile_, indexFile_, record);
    return closeFailure_;
  }
  if (outcome.Is(StepEnd::kDecided)) {
    Held(record, record);
    if (slot != count_) pairs_[count_] = pair;
    ++count_;
  }
  return outcome;
}

StepOutcome PairBatch::LockAndDecide(int32_t record, PairDecision& decision, PairRecords& pair) {
  if (FromStretch(record, pair)) return Decided(decision, pair);
  const int32_t length = StretchAhead(record, decision);
  if (length > 1) {
    const StepOutcome stretch = LockStretch(record, length);
    if (stretch.Is(StepEnd::kFailed)) return stretch;
    if (stretch.Is(StepEnd::kDone) && FromStretch(record, pair)) return Decided(decision, pair);
  }
  return transaction_.LockAndDecide(record, decision, pair);
}

bool PairBatch::FromStretch(int32_t record, PairRecords& pair) {
  if (record < stretchNext_ || record > stretchLast_) return false;
  const std::size_t at = static_cast<std::size_t>(record - stretchFirst_);
  std::memcpy(pair.user.bytes.data(), stretchUsers_.data() + at * kUserSize, kUserSize);
  std::memcpy(pair.index.bytes.data(), stretchIndex_.data() + at * kIndexSize, kIndexSize);
  pair.recordNumber = record;
  pair.indexRead = file_error::kNone;
  pair.userRead = file_error::kNone;
  stretchNext_ = record + 1;
  return true;
}

int32_t PairBatch::StretchAhead(int32_t record, PairDecision& decision) {
  if (record <= aloneUpTo_ || !Together()) return 1;
  // The records after `record`, as both files read them ahead (the files stand at the record
  // after the pair just read); none when either stands elsewhere.
  int32_t usersFirst = 0, indexFirst = 0, usersAhead = 0, indexAhead = 0;
  const uint8_t* users = nullptr;
  const uint8_t* index = nullptr;
  if (usersFile_.SeeAhead(&usersFirst, &users, &usersAhead) != file_error::kNone ||
      indexFile_.SeeAhead(&indexFirst, &index, &indexAhead) != file_error::kNone ||
      usersFirst != record + 1 || indexFirst != record + 1) {
    return 1;
  }
  const int32_t room = static_cast<int32_t>(kBatchPairs - count_) - 1;
  const int32_t most = std::min({usersAhead, indexAhead, room});
  int32_t length = 1;
  while (length <= most &&
         decision.WouldWrite(record + length, users + (length - 1) * kUserSize,
                             index + (length - 1) * kIndexSize)) {
    ++length;
  }
  return length;
}

StepOutcome PairBatch::LockStretch(int32_t record, int32_t length) {
  const int32_t last = record + length - 1;
  const StepOutcome lock = TryLockPairs(usersFile_, indexFile_, record, last);
  if (!lock.Is(StepEnd::kDone)) {
    if (lock.Is(StepEnd::kStayedLocked)) aloneUpTo_ = last;
    return lock;
  }
  FileStep step = FileStep::kFreshReadIndex;
  if (const int error = ReadStretch(record, length, &step)) {
    // A file no longer holds them all, or a lock refused a read: the pairs go one by one, each
    // as the files hold it then.
    UnlockPairs(usersFile_, indexFile_, record, last);
    aloneUpTo_ = last;
    if (error == file_error::kReadPastEnd || error == file_error::kLockViolation) {
      return Ended(StepEnd::kStayedLocked);
    }
    return StepOutcome::Failed(step, error);
  }
  Held(record, last);
  stretchFirst_ = record;
  stretchNext_ = record;
  stretchLast_ = last;
  return lock;
}

int PairBatch::ReadStretch(int32_t record, int32_t length, FileStep* step) {
  const std::size_t count = static_cast<std::size_t>(length);
  stretchUsers_.resize(count * kUserSize);
  stretchIndex_.resize(count * kIndexSize);
  // The index records first, as a pair's are read again.
  *step = FileStep::kFreshReadIndex;
  if (const int error = indexFile_.ReadFreshRecords(record, length, stretchIndex_.data())) {
    return error;
  }
  *step = FileStep::kFreshReadUser;
  return usersFile_.ReadFreshRecords(record, length, stretchUsers_.data());
}

StepOutcome PairBatch::Decided(PairDecision& decision, PairRecords& pair) {
  // A pair left or stopped on keeps its locks with the stretch's until the batch lets go.
  switch (decision.Decide(pair)) {
    case PairVerdict::kWrite: return Ended(StepEnd::kDecided);
    case PairVerdict::kLeave: return Ended(StepEnd::kLeft);
    case PairVerdict::kStop: break;
  }
  return Ended(StepEnd::kStopped);
}

void PairBatch::Held(int32_t first, int32_t last) {
  if (!locksHeld_) {
    locksHeld_ = true;
    lockFirst_ = first;
    lockLast_ = last;
    started_ = clock_.Now();
    return;
  }
  lockFirst_ = std::min(lockFirst_, first);
  lockLast_ = std::max(lockLast_, last);
}

bool PairBatch::Due() const {
  return !Empty() && (count_ == kBatchPairs || clock_.Now() - started_ >= kBatchTime);
}

bool PairBatch::BetweenTries() { return !closeFailure_.Failure() && wait_.BetweenTries(); }

void PairBatch::Refused() {
  if (!Empty()) closeFailure_ = Close();
}

StepOutcome PairBatch::Close() {
  unwritten_ = 0;
  leftLocked_.clear();
  if (Empty()) return Ended(StepEnd::kDone);
  const std::size_t count = count_;
  count_ = 0;
  stretchLast_ = -1;  // what the stretch held and was not added goes with the batch's locks
  const bool together = Together();
  StepOutcome failure = SyncLines(count);
  failure = WritePairs(count, failure, together);
  return LetGo(failure, together);
}

StepOutcome PairBatch::SyncLines(std::size_t count) {
  if (count == 0) return Ended(StepEnd::kDone);
  if (const int error = log_.SyncLines()) return StepOutcome::Failed(FileStep::kSyncLog, error);
  return Ended(StepEnd::kDone);
}

StepOutcome PairBatch::WritePairs(std::size_t count, StepOutcome failure, bool together) {
  for (std::size_t at = 0; at < count; ++at) {
    const PairRecords& pair = pairs_[at];
    if (failure.Failure()) {
      // After a failure the pairs stay as they were; their locks are let go of all the same
      // (the failure stands whatever letting go answers).
      ++unwritten_;
      if (!together) UnlockPair(usersFile_, indexFile_, pair.recordNumber);
      continue;
    }
    // Each pair's locks go after its writes, where they do not go together.
    const StepOutcome written =
        together ? transaction_.Write(pair) : transaction_.WriteAndUnlock(pair);
    if (written.Is(StepEnd::kStayedLocked)) leftLocked_.push_back(&pair);
    if (written.Failure()) {
      failure = written;
      ++unwritten_;
    }
  }
  return failure;
}

StepOutcome PairBatch::LetGo(StepOutcome failure, bool together) {
  const bool held = locksHeld_;
  locksHeld_ = false;
  if (!held || !together) return failure;
  const StepOutcome released = UnlockPairs(usersFile_, indexFile_, lockFirst_, lockLast_);
  return released.Failure() && !failure.Failure() ? released : failure;
}
