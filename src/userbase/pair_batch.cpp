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
    first = std::min(first, pairs_[at].recordNumber);
    last = std::max(last, pairs_[at].recordNumber);
  }
  // The locks of pairs left unwritten after a failure, let go of all the same where they do not
  // go together (the failure stands whatever letting go answers).
  const auto letGoUnwritten = [&](std::size_t from, std::size_t to) {
    unwritten_ += static_cast<int32_t>(to - from);
    for (std::size_t at = from; at < to && !together; ++at) {
      UnlockPair(usersFile_, indexFile_, pairs_[at].recordNumber);
    }
  };
  // Each pair's locks let go of as they were taken, where they do not go together: the first
  // failure to let go is the close's failure when it has none of its own.
  const auto unlockEach = [&](std::size_t from, std::size_t to) {
    if (together) return;
    for (std::size_t at = from; at < to; ++at) {
      const PairLock released = UnlockPair(usersFile_, indexFile_, pairs_[at].recordNumber);
      if (released.status == PairLockStatus::kFailed && failure.end != PairEnd::kFailed) {
        failure = PairOutcome{PairEnd::kFailed, released.step, released.error};
      }
    }
  };
  for (std::size_t at = 0; at < count;) {
    // The pairs from `at` on whose records follow one another go out in one write a file.
    std::size_t end = at + 1;
    while (end < count && pairs_[end].recordNumber == pairs_[end - 1].recordNumber + 1) ++end;
    if (failure.end == PairEnd::kFailed) {
      letGoUnwritten(at, end);  // the pairs stay as they were
      at = end;
      continue;
    }
    bool whole = false;
    const PairOutcome run = end - at > 1 ? transaction_.WriteRun(&pairs_[at], end - at, &whole)
                                         : PairOutcome{PairEnd::kWritten};
    if (whole || run.end == PairEnd::kFailed) {
      for (std::size_t k = at; k < end && run.end == PairEnd::kStayedLocked; ++k) {
        leftLocked_.push_back(&pairs_[k]);
      }
      if (run.end == PairEnd::kFailed) {
        failure = run;
        failedRecord_ = pairs_[at].recordNumber;
        letGoUnwritten(at, end);
      } else {
        unlockEach(at, end);
      }
      at = end;
      continue;
    }
    // One pair alone, or a run that a file no longer holds whole: pair by pair.
    for (; at < end; ++at) {
      const int32_t record = pairs_[at].recordNumber;
      if (failure.end == PairEnd::kFailed) {
        letGoUnwritten(at, at + 1);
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
