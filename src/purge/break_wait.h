// The purge's wait for a record that another program holds (pair_locks.h), in the scan and in the
// recovery of a run cut short. Between two tries no record lock is held, so the display is shown
// as it stands (the user waited for on the progress line) when a frame is due, following a resize
// or a continue and taking a stop request; and a break asked for meanwhile is taken, and gives the
// wait up.
#pragma once

#include "purge/progress_line.h"
#include "screen/console.h"
#include "userbase/pair_locks.h"

class BreakWait final : public LockWait {
 public:
  explicit BreakWait(Console& console, ProgressLine* progress = nullptr)
      : console_(console), progress_(progress) {}
  bool BetweenTries() override {
    if (progress_ != nullptr) progress_->Show();
    console_.ActOnPendingBreak();
    // Each try follows a sleep: the clock is read every time.
    if (console_.FrameDue(true)) console_.Present();
    return !console_.BreakTaken();
  }

 private:
  Console& console_;
  ProgressLine* progress_;
};
