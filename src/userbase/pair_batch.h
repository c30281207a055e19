// Pairs rewritten in batches, for a run that rewrites many of them with its lines written ahead:
// each pair of a batch is locked, read again and decided (its line in the run's log written
// there), and then the log is put on the disk once for the whole batch, and only after that are
// the batch's pairs written and their locks let go. So a line is on the disk before either
// field it tells of is written, at the cost of one sync a batch. Where the files let go of a
// stretch of locks in one call (POSIX), the batch's locks go together once it is written.
//
// Users in a row that the caller would all write, judged on what the files read ahead, are
// locked and read again as one stretch there: one lock and one read a file for all of them,
// never a record beyond them. Each pair of the stretch is still decided on its own, on its
// records as read under the stretch's locks, when the caller adds it; a pair of the stretch that
// is not added, or that its decision leaves, stays locked with the batch until the batch lets go.
// A stretch that another program holds a lock in is not waited for: its pairs go one by one.
//
// A batch holds at most kBatchPairs pairs and keeps its locks for kBatchTime at most: the caller
// closes it when Due() says so. A batch never waits with locks held: a pair whose locks are not
// granted at once closes the batch first (synced, written, let go of), and only then is that
// pair waited for, alone; when that close fails, the wait is given up and the pair is neither
// decided nor logged.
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
  // PairTransaction::LockAndDecide does (or takes it from the stretch locked already), with its
  // answer; kDecided: the pair is in the batch, its locks held. A full batch is closed first: a
  // failure may also be a close of the batch that failed. Records are added in their order in
  // the files.
  StepOutcome Add(int32_t record, PairDecision& decision);
  // Full, or holding its locks for kBatchTime already.
  bool Due() const;
  // No pair and no lock held.
  bool Empty() const { return count_ == 0 && !locksHeld_; }
  // Syncs the log, writes the batch's pairs in the order they came and lets go of every lock it
  // holds; the position of both files stays where it was. kDone, or the failure (kFailed, or
  // kReadFailed for a record no longer there whole), with every lock let go of but one whose
  // letting go failed, and Unwritten() the pairs that were not written whole.
  StepOutcome Close();
  int32_t Unwritten() const { return unwritten_; }
  // After a Close: the pairs whose write another program's lock refused all the same (33, where
  // locks bind reads and writes), left as they were or with the status word alone written, as a
  // transaction leaves them; valid until the next Add.
  const std::vector<const PairRecords*>& LeftLocked() const { return leftLocked_; }

 private:
  // The waits of the pairs' locks: a refusal closes the batch first, and a close that fails
  // gives the wait up (Add answers the failure).
  bool BetweenTries() override;
  WaitBudget& Budget() override { return wait_.Budget(); }
  void Refused() override;

  // Whether locks are let go of in stretches (POSIX): only then are stretches locked.
  bool Together() const { return usersFile_.UnlocksStretches() && indexFile_.UnlocksStretches(); }
  // The pair at `record` out of the stretch locked already: false when it lies outside.
  bool FromStretch(int32_t record, PairRecords& pair);
  // The pairs in a row from `record` on that `decision` would write, as far as both files read
  // ahead and the batch has room: 1 when only `record` itself.
  int32_t StretchAhead(int32_t record, PairDecision& decision);
  // Locks and reads again the `length` pairs from `record` on as the stretch: kDone, or
  // kStayedLocked when that was refused or a file no longer holds them all (nothing is held
  // then, and the pairs go one by one), or kFailed.
  StepOutcome LockStretch(int32_t record, int32_t length);
  // Reads the stretch's records again under its locks: the first read's status, with `*step`.
  int ReadStretch(int32_t record, int32_t length, FileStep* step);
  // The decision on a pair of the stretch, with its locks held.
  StepOutcome Decided(PairDecision& decision, PairRecords& pair);
  // The pair at `record` locked, read again and decided, from the stretch or alone.
  StepOutcome LockAndDecide(int32_t record, PairDecision& decision, PairRecords& pair);
  // The locks of records `first` to `last` are held from now on.
  void Held(int32_t first, int32_t last);
  // Close's steps: the log on the disk, the pairs written, every lock let go of.
  StepOutcome SyncLines(std::size_t count);
  StepOutcome WritePairs(std::size_t count, StepOutcome failure, bool together);
  StepOutcome LetGo(StepOutcome failure, bool together);

  RecordFile& usersFile_;
  RecordFile& indexFile_;
  BatchLog& log_;
  WaitClock& clock_;
  LockWait& wait_;
  PairTransaction transaction_;
  std::vector<PairRecords> pairs_;  // the first count_ are the batch, kept from one to the next
  std::size_t count_ = 0;
  // Every lock the batch holds lies within records lockFirst_ to lockLast_; the first was taken
  // at started_.
  bool locksHeld_ = false;
  int32_t lockFirst_ = 0;
  int32_t lockLast_ = 0;
  std::chrono::steady_clock::time_point started_{};
  // The stretch locked already: records stretchFirst_ to stretchLast_ read again under their
  // locks (side by side, a file each), of which those from stretchNext_ on are not added yet.
  int32_t stretchFirst_ = 0;
  int32_t stretchNext_ = 0;
  int32_t stretchLast_ = -1;
  std::vector<uint8_t> stretchUsers_;
  std::vector<uint8_t> stretchIndex_;
  // Up to this record no stretch is tried again: one was refused there.
  int32_t aloneUpTo_ = -1;
  StepOutcome closeFailure_;
  int32_t unwritten_ = 0;
  std::vector<const PairRecords*> leftLocked_;
};
