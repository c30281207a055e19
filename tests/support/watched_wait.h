// The wait between two tries for a locked record, for tests: how often it was asked, how often
// a lock of the files was held then (never, where the program keeps its rule), and the try at
// which it gives the wait up as a break does (0: never).
#pragma once

#include "support/memory_file_system.h"
#include "userbase/pair_locks.h"

class WatchedWait final : public LockWait {
 public:
  explicit WatchedWait(const MemoryFileSystem& files) : files_(files) {}
  bool BetweenTries() override {
    ++tries;
    if (files_.LocksHeld() != 0) ++triesWithLocksHeld;
    return tries != breakAt;
  }
  int tries = 0;
  int triesWithLocksHeld = 0;
  int breakAt = 0;

 private:
  const MemoryFileSystem& files_;
};
