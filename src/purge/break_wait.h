// The purge's wait for a record that another program holds (pair_locks.h), in the scan and in the
// recovery of a run cut short: the screen is shown as it stands (the user waited for on the
// progress line) and follows a resize or a continue, and a break asked for meanwhile is taken
// between two tries, with no lock held, and gives the wait up.
#pragma once

#include "screen/console.h"
#include "userbase/pair_locks.h"

class BreakWait final : public LockWait {
 public:
  explicit BreakWait(Console& console) : console_(console) {}
  bool BetweenTries() override {
    console_.Waiting();
    return !console_.BreakTaken();
  }

 private:
  Console& console_;
};
