#include "userbase/break_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <memory>

#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/step_clock.h"

namespace {

// Counts the tries it is told of, and at the `breakAt`th sets the break flag, as the purge's
// console takes a break request between two tries.
class TakesBreak final : public WaitWatcher {
 public:
  TakesBreak(int breakAt, bool& flag) : breakAt_(breakAt), flag_(flag) {}
  void BetweenTries() override {
    if (++told == breakAt_) flag_ = true;
  }
  int told = 0;

 private:
  int breakAt_;
  bool& flag_;
};

struct LockedPair {
  LockedPair() {
    for (int k = 0; k < 3; ++k) host.users.push_back({"USER", "01-01-20", 0});
    BuildHost(files, host);
    users = files.NewRecordFile();
    index = files.NewRecordFile();
    EXPECT_EQ(users->Open(host.UsersName(), 1294), 0);
    EXPECT_EQ(index->Open(host.IndexName(), 75), 0);
    files.HoldLock(host.IndexName(), 75, 75);  // another program holds record 1's index record
  }
  HostFixture host;
  MemoryFileSystem files;
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
  StepClock clock;
};

// The watcher is told before each look at the flag, so that a break it takes gives the wait up
// at that very try, with nothing held; without a break the record is waited for to the end.
TEST(BreakWait, ABreakTakenBetweenTriesGivesTheWaitUpThere) {
  for (int breakAt : {1, 3, 0}) {
    SCOPED_TRACE(breakAt);
    LockedPair p;
    bool taken = false;
    TakesBreak watcher(breakAt, taken);
    BreakWait wait(&taken, &watcher);
    const StepOutcome locked = LockPair(*p.users, *p.index, 1, p.clock, wait);
    EXPECT_EQ(p.files.LocksHeld(), 0);
    if (breakAt == 0) {
      EXPECT_EQ(locked.end, StepEnd::kStayedLocked);
      EXPECT_GE(p.clock.Slept(), std::chrono::milliseconds(kPairLockWait));
      continue;
    }
    EXPECT_EQ(locked.end, StepEnd::kBroken);
    EXPECT_EQ(watcher.told, breakAt);
    EXPECT_EQ(p.clock.sleeps.size(), static_cast<std::size_t>(breakAt - 1));
  }
}

// The undo's flag is the break signal's: set before the wait, it gives the wait up before the
// first sleep; no flag at all never does.
TEST(BreakWait, TheBreakSignalsFlagOrNone) {
  LockedPair p;
  volatile std::sig_atomic_t signalled = 1;
  BreakWait<volatile std::sig_atomic_t> broken(&signalled);
  EXPECT_EQ(LockPair(*p.users, *p.index, 1, p.clock, broken).end, StepEnd::kBroken);
  EXPECT_TRUE(p.clock.sleeps.empty());
  BreakWait<volatile std::sig_atomic_t> never(nullptr);
  EXPECT_EQ(LockPair(*p.users, *p.index, 1, p.clock, never).end, StepEnd::kStayedLocked);
  EXPECT_FALSE(p.clock.sleeps.empty());
}

}  // namespace
