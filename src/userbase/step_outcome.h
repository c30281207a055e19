// What one step on the user base came to: taking or letting go of a pair's locks, the pair's
// transaction, a batch's writes, a rewrite, the walk. The answer of the lowest layer is passed up
// unchanged; a layer adds beside it only what it alone knows (the walk its totals, a batch the
// pairs it was handed and did not write), so that a failure reads the same from the record file
// up to the program.
#pragma once

#include <cstdint>

#include "hostfiles/record_file.h"
#include "userbase/file_step.h"

enum class StepEnd {
  kDone,          // what was asked is done: both locks taken or let go, a pair written, the end
                  // of users.dat reached
  kDecided,       // a pair locked, read again and decided to be written: its locks are held
  kLeft,          // the decision on the pair as read again left it as it was
  kStayedLocked,  // another program held a record for the whole wait, or refused a read or a
                  // write under the pair's own locks all the same (33): the pair is left
  kBroken,        // a break gave the wait up, or ended the walk
  kStopped,       // the caller stopped for a reason of its own
  kReadFailed,    // a pair could not be read whole: `record`, and what each of its reads answered
  kFailed,        // a file operation failed: `step`, and its error
};

struct StepOutcome {
  StepEnd end = StepEnd::kDone;
  // kFailed: the operation that failed, and its error.
  FileStep step = FileStep::kLockUser;
  int error = 0;
  // kReadFailed: the pair's record number, and what the read of each of its records answered.
  int32_t record = -1;
  int indexRead = file_error::kNone;
  int userRead = file_error::kNone;

  static StepOutcome Ended(StepEnd end) { return StepOutcome{end}; }
  static StepOutcome Failed(FileStep step, int error) {
    return StepOutcome{StepEnd::kFailed, step, error};
  }
  static StepOutcome ReadFailed(int32_t record, int indexRead, int userRead) {
    return StepOutcome{StepEnd::kReadFailed, FileStep::kLockUser, 0, record, indexRead, userRead};
  }

  bool Is(StepEnd what) const { return end == what; }
  // A failure of either kind, which ends what the caller was doing.
  bool Failure() const { return end == StepEnd::kFailed || end == StepEnd::kReadFailed; }
  // The error of a failure: the operation's, or the first read's that failed.
  int Error() const {
    if (end != StepEnd::kReadFailed) return error;
    return indexRead != file_error::kNone ? indexRead : userRead;
  }
};
