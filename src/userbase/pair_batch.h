// Pairs rewritten in batches, for a run that rewrites many of them with its lines written ahead:
// each pair of a batch is locked, read again and decided (its line in the run's log written
// there), and then the log is put on the disk once for the whole batch, and only after that are
// the batch's pairs written and their locks let go. So a line is on the disk before either
// record it tells of is written, at the cost of one sync a batch. The pairs of users in a row
// go out in one write a file (PairTransaction::WriteRun), and where the files let go of a
// stretch of locks in one call (POSIX) the batch's locks go together once it is written.
//
// A batch holds at most kBatchPairs pairs and keeps its locks for kBatchTime at most: the caller
// closes it when Due() says so. A batch never waits with locks held: a pair whose locks are not
// granted at once closes the batch first (synced, written, let go of), and only then is that
// pair waited for, alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostfiles/record_file.h"
#include "userbase/pair_locks.h"
#include "userbase/pair_transaction.h"

constexpr std::size_t kBatchPairs = 256;
constexpr std::chrono::milliseconds kBatchTime{20};

// The run's log, as a batch needs it.
class BatchLog {
 public:
  virtual ~BatchLog() = default;
  // Every line written so far on the disk itself.
  virtual int SyncLines() = 0;
};

class PairBatch final : private LockWait {
 public:
  PairBatch(RecordFile& usersFile, RecordFile& indexFile, BatchLog& log, WaitClock& clock,
            LockWait& wait)
      : usersFile_(usersFile), indexFile_(indexFile), log_(log), clock_(clock), wait_(wait),
        transaction_(usersFile, indexFile, clock, *this) {}
  PairBatch(const PairBatch&) = delete;
  PairBatch& operator=(const PairBatch&) = delete;

  // Locks the pair at `record`, reads it again and hands it to `decision`, as
  // PairTransaction::LockAndDecide does; kDecided: the pair is in the batch, its locks held. A
  // full batch is closed first. kFailed is also a close of the batch that failed.
  PairOutcome Add(int32_t record, PairDecision& decision);
  // The pair last added, as decided.
  const PairRecords& Last() const { return pairs_[count_ - 1]; }
  // Full, or holding its locks for kBatchTime already.
  bool Due() const;
  bool Empty() const { return count_ == 0; }
  // Syncs the log, writes the batch's pairs in the order they came and lets go of their locks;
  // the position of both files stays where it was. kWritten, or kFailed, with every lock let go
  // of but one whose letting go failed, and Unwritten() the pairs that were not written whole.
  PairOutcome Close();
  int32_t Unwritten() const { return unwritten_; }
  // After a Close: the pairs whose write another program's lock refused all the same (33, where
  // locks bind reads and writes), left as they were or with the user record alone written, as a
  // transaction leaves them; valid until the next Add.
  const std::vector<const PairRecords*>& LeftLocked() const { return leftLocked_; }
  // After a Close that failed: the record number of the pair whose write failed.
  int32_t FailedRecord() const { return failedRecord_; }

 private:
  bool BetweenTries() override { return wait_.BetweenTries(); }
  WaitBudget& Budget() override { return wait_.Budget(); }
  // A refusal closes the batch before the wait; a close that fails is answered by Add.
  void Refused() override;

  RecordFile& usersFile_;
  RecordFile& indexFile_;
  BatchLog& log_;
  WaitClock& clock_;
  LockWait& wait_;
  PairTransaction transaction_;
  std::vector<PairRecords> pairs_;  // the first count_ are the batch, kept from one to the next
  std::size_t count_ = 0;
  std::chrono::steady_clock::time_point started_{};
  PairOutcome closeFailure_{PairEnd::kWritten};
  int32_t unwritten_ = 0;
  int32_t failedRecord_ = -1;
  std::vector<const PairRecords*> leftLocked_;
};
