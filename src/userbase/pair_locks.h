// The record locks of one user's pair: a write lock on the user record's bytes in users.dat, then
// one on the index record's in users.idx, for a program that rewrites the pair while a board may
// be writing it. When either is held by another program, whatever was taken is let go (never one
// held while waiting for the other: the board may be waiting for it) and both are tried again
// after a short sleep, for up to kPairLockWait. A run waits no more than kRunWaitBudget in all,
// over every record it waits for (WaitBudget): once that is spent, a locked record is tried once
// and left.
#pragma once

#include <chrono>
#include <cstdint>

#include "hostfiles/record_file.h"
#include "userbase/step_outcome.h"

constexpr std::chrono::seconds kPairLockWait{5};
constexpr std::chrono::seconds kRunWaitBudget{60};

// The time of the wait for a locked record, and its sleeps: the system's in the programs, a
// test's own in the tests.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  virtual void Sleep(std::chrono::milliseconds pause) = 0;
};
WaitClock& SystemWaitClock();

// What is left of the time a run may wait for records that other programs hold.
class WaitBudget {
 public:
  explicit WaitBudget(std::chrono::steady_clock::duration total = kRunWaitBudget)
      : left_(total) {}
  std::chrono::steady_clock::duration Left() const { return left_; }
  void Spend(std::chrono::steady_clock::duration spent) {
    left_ = spent >= left_ ? std::chrono::steady_clock::duration::zero() : left_ - spent;
  }

 private:
  std::chrono::steady_clock::duration left_;
};

// What the program does between two tries for a record, with no lock held, and what its run has
// left to wait: one object for the whole run, so that every wait spends from the same budget.
class LockWait {
 public:
  virtual ~LockWait() = default;
  // False when a break was taken: the wait is given up. Also asked once before the first sleep,
  // so that the screen shows what is waited for.
  virtual bool BetweenTries() = 0;
  // What the run has left to wait; a wait that stands for another (a batch's) answers that one's.
  virtual WaitBudget& Budget() { return budget_; }
  // A record was refused the first time, with none of its own locks held, before the wait.
  virtual void Refused() {}

 private:
  WaitBudget budget_;
};

// One wait for a record that another program holds, from its first refusal. After each refusal
// Again() answers whether to try once more: it sleeps (a little longer each time, at most 50 ms)
// and answers true, or false once kPairLockWait or what the run had left to wait has passed
// (right away when nothing is left), or when a break gives the wait up (Broken()). The time it
// took is spent from the run's budget when it ends, whether the record was got or not.
class RecordWait {
 public:
  RecordWait(WaitClock& clock, LockWait& wait) : clock_(clock), wait_(wait) {}
  ~RecordWait();
  RecordWait(const RecordWait&) = delete;
  RecordWait& operator=(const RecordWait&) = delete;

  bool Again();
  bool Broken() const { return broken_; }

 private:
  WaitClock& clock_;
  LockWait& wait_;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point deadline_{};
  std::chrono::milliseconds pause_{0};
  bool broken_ = false;
};

// The answers below are kDone (both locks held, or both let go), kStayedLocked (another program
// held a record all the while: nothing is held), kBroken (a break gave the wait up between two
// tries: nothing is held) or kFailed (a lock call failed; for letting go, the first that failed).

// Takes both locks of the pair at `record`. The wait starts at the first refusal, so a pair that
// nobody holds costs no look at the clock.
StepOutcome LockPair(RecordFile& usersFile, RecordFile& indexFile, int32_t record, WaitClock& clock,
                     LockWait& wait);

// Takes both locks of the pairs from record `first` to `last` (one lock a file, over all their
// records: the user records', then the index records'), never waiting: kDone, kStayedLocked when
// another program holds a lock on any of their bytes (nothing is held then), or kFailed. For a
// program that locks only records it is about to read again and decide on.
StepOutcome TryLockPairs(RecordFile& usersFile, RecordFile& indexFile, int32_t first, int32_t last);

// Lets go of both locks, the user record's first, the second even when the first fails:
// kDone, or kFailed with the first that failed.
StepOutcome UnlockPair(RecordFile& usersFile, RecordFile& indexFile, int32_t record);

// Lets go of the locks of every pair from record `first` to `last` with one call a file, where
// both files unlock stretches (RecordFile::UnlocksStretches): kDone, or kFailed as UnlockPair.
// The records between that hold no lock of this program stay as they are.
StepOutcome UnlockPairs(RecordFile& usersFile, RecordFile& indexFile, int32_t first, int32_t last);
