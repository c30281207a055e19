#include "userbase/run_lock.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/host_fixture.h"
#include "support/memory_file_system.h"

namespace {

using Op = MemoryFileSystem::Operation;

// The run lock is one byte at 2^62 of users.dat, on an open file of its own: while one run holds
// it a second is refused at once and keeps nothing open, though no record lock conflicts with it;
// it outlasts the close of the scan's own users.dat, and ends with its own file's close.
TEST(RunLock, IsTakenOnceAndRefusesASecondRun) {
  HostFixture host;
  host.users = {{"USER", "01-01-20", 0}};
  MemoryFileSystem files;
  BuildHost(files, host);
  std::unique_ptr<RecordFile> scan = files.NewRecordFile();
  ASSERT_EQ(scan->Open(host.UsersName(), 1294), 0);
  bool taken = false;
  ASSERT_EQ(scan->TryLock(0, 1294, &taken), 0);  // a record lock of this run's
  ASSERT_TRUE(taken);

  bool first = false;
  std::unique_ptr<RecordFile> lock;
  ASSERT_EQ(TakeRunLock(files, host.UsersName(), *scan, &first, &lock), 0);
  EXPECT_TRUE(first);
  ASSERT_TRUE(lock);
  const MemoryFileSystem::LoggedOperation& locked = files.Log().back();
  EXPECT_EQ(locked.operation, Op::kLock);
  EXPECT_EQ(locked.offset, kRunLockOffset);
  EXPECT_EQ(locked.length, 1);

  bool second = true;
  std::unique_ptr<RecordFile> none;
  const int opensBefore = files.Count(Op::kOpen);
  const int closesBefore = files.Count(Op::kClose);
  EXPECT_EQ(TakeRunLock(files, host.UsersName(), *scan, &second, &none), 0);
  EXPECT_FALSE(second);
  EXPECT_FALSE(none);
  EXPECT_EQ(files.Count(Op::kOpen), opensBefore + 1);
  EXPECT_EQ(files.Count(Op::kClose), closesBefore + 1);  // the refused one's own file

  EXPECT_EQ(scan->Close(), 0);
  std::unique_ptr<RecordFile> next = files.NewRecordFile();  // the next run's users.dat
  ASSERT_EQ(next->Open(host.UsersName(), 1294), 0);
  EXPECT_EQ(TakeRunLock(files, host.UsersName(), *next, &second, &none), 0);
  EXPECT_FALSE(second);
  EXPECT_EQ(lock->Close(), 0);
  EXPECT_EQ(TakeRunLock(files, host.UsersName(), *next, &second, &none), 0);
  EXPECT_TRUE(second);
}

// Another program's lock on the byte refuses the run the same way; a failed open or lock
// answers its error, with nothing held and nothing left open.
TEST(RunLock, AnotherProgramsLockOrAFailureTakesNothing) {
  HostFixture host;
  host.users = {{"USER", "01-01-20", 0}};
  const struct {
    const char* what;
    Op failing;  // kOwner: none
    bool held;   // by another program
    int status;
  } cases[] = {
      {"held by another program", Op::kOwner, true, 0},
      {"the open fails", Op::kOpen, false, 5},
      {"the lock fails", Op::kLock, false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    BuildHost(files, host);
    std::unique_ptr<RecordFile> scan = files.NewRecordFile();
    ASSERT_EQ(scan->Open(host.UsersName(), 1294), 0);
    if (c.held) files.HoldLock(host.UsersName(), kRunLockOffset, 1);
    // The scan's own open of users.dat above was the first.
    if (c.failing != Op::kOwner) files.FailNth(c.failing, c.failing == Op::kOpen ? 2 : 1, 5);
    bool taken = true;
    std::unique_ptr<RecordFile> lock;
    EXPECT_EQ(TakeRunLock(files, host.UsersName(), *scan, &taken, &lock), c.status);
    EXPECT_FALSE(taken);
    EXPECT_FALSE(lock);
    EXPECT_EQ(files.LocksHeld(), 0);
    EXPECT_EQ(files.Count(Op::kClose), c.failing == Op::kOpen ? 0 : 1);
  }
}

}  // namespace
