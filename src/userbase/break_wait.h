// The wait for a record that another program holds (pair_locks.h), given up on a break, for every
// program: between two tries, with no record lock held, the program's watcher is told first (the
// purge shows its progress line there and takes a break request), and the wait goes on for as
// long as the break flag stays clear: the console's taken break (the purge), the break signal's
// flag (the undo), or none.
#pragma once

#include "userbase/pair_locks.h"

// What a program does between two tries for a record, with no record lock held: it may show what
// it waits for, and set the break flag that gives the wait up.
class WaitWatcher {
 public:
  virtual ~WaitWatcher() = default;
  virtual void BetweenTries() = 0;
};

template <typename Flag>
class BreakWait final : public LockWait {
 public:
  // Given up once `*breakFlag` is set (never, when it is null), with `watcher` (when given) told
  // before each look at the flag.
  explicit BreakWait(const Flag* breakFlag, WaitWatcher* watcher = nullptr)
      : breakFlag_(breakFlag), watcher_(watcher) {}

  bool BetweenTries() override {
    if (watcher_ != nullptr) watcher_->BetweenTries();
    return breakFlag_ == nullptr || !*breakFlag_;
  }

 private:
  const Flag* breakFlag_;
  WaitWatcher* watcher_;
};
