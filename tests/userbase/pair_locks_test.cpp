#include "userbase/pair_locks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/step_clock.h"

namespace {

using Op = MemoryFileSystem::Operation;
using std::chrono::milliseconds;

struct Files {
  Files() {
    for (int k = 0; k < 6; ++k) host.users.push_back({"USER", "01-01-20", 0});
    BuildHost(files, host);
    users = files.NewRecordFile();
    index = files.NewRecordFile();
    EXPECT_EQ(users->Open(host.UsersName(), 1294), 0);
    EXPECT_EQ(index->Open(host.IndexName(), 75), 0);
  }
  // The locks and unlocks since operation `from`, as "lock users OFFSET LENGTH".
  std::vector<std::string> Ranges(std::size_t from) const {
    std::vector<std::string> ranges;
    for (std::size_t k = from; k < files.Log().size(); ++k) {
      const MemoryFileSystem::LoggedOperation& o = files.Log()[k];
      if (o.operation != Op::kLock && o.operation != Op::kUnlock) continue;
      ranges.push_back(std::string(OperationName(o.operation)) +
                       (o.name == host.UsersName() ? " users " : " index ") +
                       std::to_string(o.offset) + " " + std::to_string(o.length));
    }
    return ranges;
  }
  HostFixture host;
  MemoryFileSystem files;
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
};

class NoBreak final : public LockWait {
 public:
  bool BetweenTries() override { return true; }
};

// The bytes a pair's locks cover, which other tools may honour: first the user record's 1,294
// bytes in users.dat, then the index record's 75 in users.idx. A stretch of pairs takes one lock
// per file over all its records. The locks are let go in the same order; where the files let go
// of stretches, one call per file lets go of several stretches and pairs at once.
TEST(PairLocks, LockTheRecordsBytesUserRecordFirst) {
  Files f;
  StepClock clock;
  NoBreak wait;
  ASSERT_EQ(LockPair(*f.users, *f.index, 3, clock, wait).end, StepEnd::kDone);
  EXPECT_EQ(UnlockPair(*f.users, *f.index, 3).end, StepEnd::kDone);
  ASSERT_EQ(TryLockPairs(*f.users, *f.index, 1, 4).end, StepEnd::kDone);
  ASSERT_EQ(LockPair(*f.users, *f.index, 5, clock, wait).end, StepEnd::kDone);
  EXPECT_EQ(f.files.LocksHeld(), 4);
  std::vector<std::string> letGo;
  if (f.users->UnlocksStretches()) {
    EXPECT_EQ(UnlockPairs(*f.users, *f.index, 1, 5).end, StepEnd::kDone);
    letGo = {"unlock users 1294 6470", "unlock index 75 375"};
  } else {
    EXPECT_EQ(UnlockPairs(*f.users, *f.index, 1, 4).end, StepEnd::kDone);
    EXPECT_EQ(UnlockPair(*f.users, *f.index, 5).end, StepEnd::kDone);
    letGo = {"unlock users 1294 5176", "unlock index 75 300", "unlock users 6470 1294",
             "unlock index 375 75"};
  }
  EXPECT_EQ(f.files.LocksHeld(), 0);
  std::vector<std::string> expected = {
      "lock users 3882 1294",   "lock index 225 75",  "unlock users 3882 1294",
      "unlock index 225 75",    "lock users 1294 5176", "lock index 75 300",
      "lock users 6470 1294",   "lock index 375 75"};
  expected.insert(expected.end(), letGo.begin(), letGo.end());
  EXPECT_EQ(f.Ranges(0), expected);
}

// Another program's lock on any byte of a stretch refuses it whole, never waiting, with nothing
// held after; the same for one pair, which waits for the lock and, the run's budget spent, is
// tried once and left.
TEST(PairLocks, AStretchWithALockedByteIsRefusedWithNothingHeld) {
  for (const bool users : {true, false}) {
    SCOPED_TRACE(users ? "a byte of users.dat" : "a byte of users.idx");
    Files f;
    f.files.HoldLock(users ? f.host.UsersName() : f.host.IndexName(),
                     users ? 3 * 1294 + 252 : 3 * 75 + 74, 1);
    EXPECT_EQ(TryLockPairs(*f.users, *f.index, 1, 4).end, StepEnd::kStayedLocked);
    EXPECT_EQ(f.files.LocksHeld(), 0);
    EXPECT_EQ(TryLockPairs(*f.users, *f.index, 4, 5).end, StepEnd::kDone);
    EXPECT_EQ(f.files.LocksHeld(), 2);

    StepClock clock;
    NoBreak wait;
    wait.Budget().Spend(kRunWaitBudget);
    EXPECT_EQ(LockPair(*f.users, *f.index, 3, clock, wait).end, StepEnd::kStayedLocked);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(f.files.LocksHeld(), 2);
  }
}

// A run waits no more than its budget over all the records it waits for: each wait spends what
// it took, whether the record was got or not.
TEST(PairLocks, EveryWaitSpendsFromTheRunsBudget) {
  Files f;
  StepClock clock;
  NoBreak wait;
  f.files.HoldLock(f.host.IndexName(), 2 * 75, 75);
  for (int pair = 0; pair < 13; ++pair) {
    EXPECT_EQ(LockPair(*f.users, *f.index, 2, clock, wait).end, StepEnd::kStayedLocked);
  }
  EXPECT_GE(clock.Slept(), std::chrono::milliseconds(kRunWaitBudget));
  EXPECT_LT(clock.Slept(), std::chrono::milliseconds(kRunWaitBudget) + milliseconds(13 * 50));
  EXPECT_EQ(wait.Budget().Left().count(), 0);
}

}  // namespace
