// One user's pair changed in place on a user base that a board may be writing at the same time,
// for the purge and the undo alike: both record locks taken (pair_locks.h), both records read
// again from the files, the caller's decision taken on those bytes, the two fields that a
// deletion or a restore changes written in one fixed order, the user record's status word first
// and then the index record's deletion flag, each at the user's own record number, and both
// locks let go. Only those bytes are written, so that no byte a node wrote around them is ever
// written over, whether the node takes locks or not; the other bytes of both records are as the
// node left them, which is what a rewrite of the whole records under their locks would leave.
// Nothing else happens while the locks are held: no output, no wait, only what the decision
// itself does (the purge log's line).
//
// A run that stops between the two writes leaves the pair with its status word written and its
// deletion flag as it was; the log's line, written by the decision, comes before either.
//
// The transaction is two steps, so that a caller can decide several pairs before it writes
// them: LockAndDecide (the locks, the reads, the decision) and WriteAndUnlock (the writes, the
// locks let go). Run is the two, one pair at a time.
#pragma once

#include <cstdint>

#include "hostfiles/record_file.h"
#include "userbase/host_records.h"
#include "userbase/pair_locks.h"
#include "userbase/step_outcome.h"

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
  kWrite,  // write the status word and the deletion flag as the decision left them
  kLeave,  // write nothing: the pair stays as it is
  kStop,   // write nothing, and the caller stops for a reason of its own
};

// What the caller does with a pair read again under its locks.
class PairDecision {
 public:
  virtual ~PairDecision() = default;
  // With both locks held and `pair` as the files hold it now; kWrite writes its status word and
  // its deletion flag as the decision leaves them (no other byte is written).
  virtual PairVerdict Decide(PairRecords& pair) = 0;
  // Whether the pair would be written, judged on its bytes as the files read them ahead, with no
  // lock held and nothing done: a batch may then lock it and read it again together with the
  // pair before it (and Decide on it as on any pair). No, unless the caller says so.
  virtual bool WouldWrite(int32_t record, const uint8_t* userBytes, const uint8_t* indexBytes) {
    static_cast<void>(record);
    static_cast<void>(userBytes);
    static_cast<void>(indexBytes);
    return false;
  }
};

// What the transaction answers (step_outcome.h), and what it leaves held:
// - kDecided (LockAndDecide only): to be written, both locks held;
// - kDone: both records written, both locks let go;
// - kLeft: the decision left the pair; both locks let go;
// - kStopped: the decision stopped; both locks let go, whatever letting go answered;
// - kStayedLocked: another program held a record for the whole wait (nothing read, none held),
//   or refused a read again or a write for a lock (33) all the same: the pair is left, none held
//   (a refused index write leaves the user record written, as a run stopped between the two
//   writes does);
// - kBroken: a break gave the wait up: nothing read, no lock held;
// - kReadFailed: a file no longer holds a record decided to be written: neither field written;
// - kFailed: a file operation failed: every lock let go but one whose letting go was what failed.

class PairTransaction {
 public:
  // The wait for a locked record is timed by `clock` and given up when `wait` says so.
  PairTransaction(RecordFile& usersFile, RecordFile& indexFile, WaitClock& clock, LockWait& wait)
      : usersFile_(usersFile), indexFile_(indexFile), clock_(clock), wait_(wait) {}

  // Locks the pair at `record`, reads it into `pair` and hands it to `decision`. kDecided leaves
  // both locks held for WriteAndUnlock; every other end has let go of them.
  StepOutcome LockAndDecide(int32_t record, PairDecision& decision, PairRecords& pair);
  // Writes a pair that LockAndDecide decided to write, the status word first, and lets go of
  // both locks: kDone, kStayedLocked, kReadFailed (a record that a file no longer holds whole,
  // with kReadPastEnd for it: neither field is written) or kFailed.
  StepOutcome WriteAndUnlock(const PairRecords& pair);
  // The same writes, with both locks kept for the caller to let go of.
  StepOutcome Write(const PairRecords& pair);
  // Both steps.
  StepOutcome Run(int32_t record, PairDecision& decision, PairRecords& pair);

 private:
  // Lets go of both locks of `record`: `outcome`, or the failure to let go when `outcome` is no
  // failure of its own (a stop's answer stands whatever letting go answered).
  StepOutcome Unlock(int32_t record, const StepOutcome& outcome);
  // Whether both files still hold record `record` whole: kDone, or kReadFailed with kReadPastEnd
  // for the first file that does not, or kFailed when asking failed.
  StepOutcome StillWhole(int32_t record);

  RecordFile& usersFile_;
  RecordFile& indexFile_;
  WaitClock& clock_;
  LockWait& wait_;
};
