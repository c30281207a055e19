#include "userbase/pair_batch.h"

#include <algorithm>

PairOutcome PairBatch::Add(int32_t record, PairDecision& decision) {
  if (count_ == kBatchPairs) {
    const PairOutcome closed = Close();
    if (closed.end == PairEnd::kFailed) return closed;
  }
  // The batch may be closed while the pair is waited for: the pair then comes first in the next.
  const std::size_t slot = count_;
  if (pairs_.size() <= slot) pairs_.emplace_back();
  closeFailure_ = PairOutcome{PairEnd::kWritten};
  const PairOutcome outcome = transaction_.LockAndDecide(record, decision, pairs_[slot]);
  if (closeFailure_.end == PairEnd::kFailed) {
    if (outcome.end == PairEnd::kDecided) UnlockPair(usersFile_, indexFile_, record);
    return closeFailure_;
  }
  if (outcome.end == PairEnd::kDecided) {
    if (slot != count_) pairs_[count_] = pairs_[slot];
    if (count_ == 0) started_ = clock_.Now();
    ++count_;
  }
  return outcome;
}

bool PairBatch::Due() const {
  return count_ == kBatchPairs || (count_ > 0 && clock_.Now() - started_ >= kBatchTime);
}

void PairBatch::Refused() {
  if (count_ > 0) closeFailure_ = Close();
}

PairOutcome PairBatch::Close() {
  unwritten_ = 0;
  failedRecord_ = -1;
  leftLocked_.clear();
  if (count_ == 0) return PairOutcome{PairEnd::kWritten};
  const std::size_t count = count_;
  count_ = 0;
  // Where the files let go of a stretch of locks in one call, the batch's locks go together once
  // its pairs are written; else each pair's go after its writes.
  const bool together = usersFile_.UnlocksStretches() && indexFile_.UnlocksStretches();
  int32_t usersAt = 0;
  int32_t indexAt = 0;
  PairOutcome failure{PairEnd::kWritten};
  if (const int error = log_.SyncLines()) {
    failure = PairOutcome{PairEnd::kFailed, FileStep::kSyncLog, error};
  } else if (const int error = usersFile_.Position(&usersAt)) {
    failure = PairOutcome{PairEnd::kFailed, FileStep::kSeekUser, error};
  } else if (const int error = indexFile_.Position(&indexAt)) {
    failure = PairOutcome{PairEnd::kFailed, FileStep::kSeekIndex, error};
  }
  int32_t first = pairs_[0].recordNumber;
  int32_t last = first;
  for (std::size_t at = 0; at < count; ++at) {
    const int32_t record = pairs_[at].recordNumber;
    first = std::min(first, record);
    last = std::max(last, record);
    if (failure.end == PairEnd::kFailed) {
      // The pair stays as it was; its locks are let go of all the same.
      if (!together) UnlockPair(usersFile_, indexFile_, record);
      ++unwritten_;
      continue;
    }
    const PairOutcome written =
        together ? transaction_.Write(pairs_[at]) : transaction_.WriteAndUnlock(pairs_[at]);
    if (written.end == PairEnd::kStayedLocked) leftLocked_.push_back(&pairs_[at]);
    if (written.end == PairEnd::kFailed) {
      failure = written;
      failedRecord_ = record;
      ++unwritten_;
    }
  }
  if (together) {
    const PairLock released = UnlockPairs(usersFile_, indexFile_, first, last);
    if (released.status == PairLockStatus::kFailed && failure.end != PairEnd::kFailed) {
      failure = PairOutcome{PairEnd::kFailed, released.step, released.error};
    }
  }
  if (failure.end == PairEnd::kFailed) return failure;
  if (const int error = usersFile_.Seek(usersAt)) {
    return PairOutcome{PairEnd::kFailed, FileStep::kSeekUser, error};
  }
  if (const int error = indexFile_.Seek(indexAt)) {
    return PairOutcome{PairEnd::kFailed, FileStep::kSeekIndex, error};
  }
  return PairOutcome{PairEnd::kWritten};
}
