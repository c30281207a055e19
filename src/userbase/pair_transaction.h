// One user's pair changed in place on a user base that a board may be writing at the same time,
// for the purge and the undo alike: both record locks taken (pair_locks.h), both records read
// again from the files, the caller's decision taken on those bytes, both records written in one
// fixed order, the user record first and then the index record, each at the user's own record
// number, and both locks let go. Nothing else happens while the locks are held: no output, no
// wait, only what the decision itself does (the purge log's line).
//
// A run that stops between the two writes leaves the pair with its user record written and its
// index record as it was; the log's line, written by the decision, comes before either.
//
// The transaction is two steps, so that a caller can decide several pairs before it writes
// them: LockAndDecide (the locks, the reads, the decision) and WriteAndUnlock (the writes, the
// locks let go). Run is the two, one pair at a time. Pairs in a row can be written together
// (WriteRun): all their user records, then all their index records, the same order for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostfiles/record_file.h"
#include "userbase/file_step.h"
#include "userbase/host_records.h"
#include "userbase/pair_locks.h"

// Both records of one user as read again from the files.
struct PairRecords {
  int32_t recordNumber = 0;
  UserRecord user;
  UserIndexRecord index;
  // file_error::kNone, or kReadPastEnd when the file no longer holds the record whole (its bytes
  // are then no record's).
  int indexRead = file_error::kNone;
  int userRead = file_error::kNone;
  bool Whole() const { return indexRead == file_error::kNone && userRead == file_error::kNone; }
};

// Reads the pair at `record` from the files themselves, never from what was read ahead, the
// index record first. A record no longer there whole is no failure: its status in `pair` says
// so. Any other failure answers its status, with `*failed` the read that failed.
int ReadPairAgain(RecordFile& usersFile, RecordFile& indexFile, int32_t record,
                  PairRecords* pair, FileStep* failed);

enum class PairVerdict {
  kWrite,  // write both records as the decision left their bytes
  kLeave,  // write nothing: the pair stays as it is
  kStop,   // write nothing, and the caller stops for a reason of its own
};

// What the caller does with a pair read again under its locks.
class PairDecision {
 public:
  virtual ~PairDecision() = default;
  // With both locks held and `pair` as the files hold it now; changes to its bytes are what
  // kWrite writes.
  virtual PairVerdict Decide(PairRecords& pair) = 0;
};

enum class PairEnd {
  kDecided,       // LockAndDecide only: to be written, with both locks held
  kWritten,       // both records written, both locks let go
  kLeft,          // the decision left the pair; both locks let go
  kStopped,       // the decision stopped; both locks let go, whatever letting go answered
  kStayedLocked,  // another program held a record for the whole wait: nothing read, none held;
                  // or a read again or a write was refused for a lock (33) all the same: the
                  // pair is left, none held (a refused index write leaves the user record
                  // written, as a run stopped between the two writes does)
  kBroken,        // a break gave the wait up: nothing read, no lock held
  kFailed,        // a file operation failed (`step`, `error`): every lock was let go but one
                  // whose letting go was what failed
};

struct PairOutcome {
  PairEnd end = PairEnd::kWritten;
  FileStep step = FileStep::kLockUser;  // kFailed: the operation that failed, and its error
  int error = 0;
};

class PairTransaction {
 public:
  // The wait for a locked record is timed by `clock` and given up when `wait` says so.
  PairTransaction(RecordFile& usersFile, RecordFile& indexFile, WaitClock& clock, LockWait& wait)
      : usersFile_(usersFile), indexFile_(indexFile), clock_(clock), wait_(wait) {}

  // Locks the pair at `record`, reads it into `pair` and hands it to `decision`. kDecided leaves
  // both locks held for WriteAndUnlock; every other end has let go of them.
  PairOutcome LockAndDecide(int32_t record, PairDecision& decision, PairRecords& pair);
  // Writes a pair that LockAndDecide decided to write, the user record first, and lets go of
  // both locks: kWritten or kFailed. A record that a file no longer holds whole is kFailed at
  // its fresh read's step with kReadPastEnd, and neither record is written.
  PairOutcome WriteAndUnlock(const PairRecords& pair);
  // The same writes, with both locks kept for the caller to let go of: kWritten, kStayedLocked
  // or kFailed.
  PairOutcome Write(const PairRecords& pair);
  // The same for the `count` pairs at `pairs`, whose records follow one another in the files
  // (each the record after the one before), all of whose locks are held: one write of all their
  // user records, then one of all their index records. `*whole` is false, and nothing is written,
  // when a file no longer holds the last of them whole (the caller then writes them one by one).
  PairOutcome WriteRun(const PairRecords* pairs, std::size_t count, bool* whole);
  // Both steps.
  PairOutcome Run(int32_t record, PairDecision& decision, PairRecords& pair);

 private:
  // Lets go of both locks of `record`: `outcome`, or the failure to let go when `outcome` is no
  // failure of its own (a stop's answer stands whatever letting go answered).
  PairOutcome Unlock(int32_t record, const PairOutcome& outcome);
  // Whether both files still hold record `last` whole (and so every record before it): kWritten,
  // or kFailed with the fresh read's step and kReadPastEnd for the file that does not, or with
  // the failure of asking.
  PairOutcome StillWhole(int32_t last);
  // The `count` user records at `users`, then the `count` index records at `index`, from record
  // `first` on, with the pair's locks kept.
  PairOutcome WriteBoth(int32_t first, int32_t count, const uint8_t* users, const uint8_t* index);

  RecordFile& usersFile_;
  RecordFile& indexFile_;
  WaitClock& clock_;
  LockWait& wait_;
  // A run's records side by side, their room kept from one run to the next.
  std::vector<uint8_t> userRun_;
  std::vector<uint8_t> indexRun_;
};
