// The record locks of one user's pair: a write lock on the user record's bytes in users.dat, then
// one on the index record's in users.idx, for a program that rewrites the pair while a board may
// be writing it. When either is held by another program, whatever was taken is let go (never one
// held while waiting for the other: the board may be waiting for it) and both are tried again
// after a short sleep, for up to kPairLockWait.
#pragma once

#include <chrono>
#include <cstdint>

#include "hostfiles/record_file.h"
#include "userbase/file_step.h"

constexpr std::chrono::seconds kPairLockWait{5};

// The time of the wait for a locked record, and its sleeps: the system's in the programs, a
// test's own in the tests.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual void Sleep(std::chrono::milliseconds pause) = 0;
};
WaitClock& SystemWaitClock();

enum class PairLockStatus {
  kHeld,          // both locks are held
  kReleased,      // both locks were let go
  kStayedLocked,  // another program held a record all the while: nothing is held
  kBroken,        // a break gave the wait up between two tries: nothing is held
  kFailed,        // a lock call failed (`step`, `error`); for letting go, the first that failed
};

struct PairLock {
  PairLockStatus status = PairLockStatus::kHeld;
  FileStep step = FileStep::kLockUser;
  int error = 0;
};

// What the program does between two tries for the locks, with none held.
class LockWait {
 public:
  virtual ~LockWait() = default;
  // False when a break was taken: the wait is given up.
  virtual bool BetweenTries() = 0;
  // The pair's locks were refused the first time, with none of them held, before the wait.
  virtual void Refused() {}
};

// Takes both locks of the pair at `record`. The wait starts at the first refusal, so a pair that
// nobody holds costs no look at the clock.
PairLock LockPair(RecordFile& usersFile, RecordFile& indexFile, int32_t record, WaitClock& clock,
                  LockWait& wait);

// Lets go of both locks, the user record's first, the second even when the first fails:
// kReleased, or kFailed with the first that failed.
PairLock UnlockPair(RecordFile& usersFile, RecordFile& indexFile, int32_t record);
