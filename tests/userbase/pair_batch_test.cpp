#include "userbase/pair_batch.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/step_clock.h"
#include "support/watched_wait.h"

namespace {

using Op = MemoryFileSystem::Operation;
using std::chrono::milliseconds;

// The run's log as the batch sees it: its syncs, the locks held at each, and a failure asked for.
class Log final : public BatchLog {
 public:
  explicit Log(const MemoryFileSystem& files) : files_(files) {}
  int SyncLines() override {
    ++syncs;
    locksAtSync.push_back(files_.LocksHeld());
    return syncs == failAt ? 29 : 0;
  }
  int syncs = 0;
  int failAt = 0;  // the sync that fails; 0: none
  std::vector<int> locksAtSync;

 private:
  const MemoryFileSystem& files_;
};

// The caller's decision: marks each pair deleted unless told to leave it, and says which pairs
// ahead it would write. The records it was asked about, in order.
class Deletion final : public PairDecision {
 public:
  PairVerdict Decide(PairRecords& pair) override {
    decided.push_back(pair.recordNumber);
    if (leave.count(pair.recordNumber) > 0) return PairVerdict::kLeave;
    SetStatusWord(pair.user, 16);
    SetDeletedFlag(pair.index, 1);
    return PairVerdict::kWrite;
  }
  bool WouldWrite(int32_t record, const uint8_t*, const uint8_t*) override {
    return ahead.count(record) > 0;
  }
  std::vector<int32_t> decided;
  std::set<int32_t> leave;
  std::set<int32_t> ahead;  // the records it would write as read ahead
};

HostFixture Users(int count) {
  HostFixture host;
  for (int k = 0; k < count; ++k) {
    host.users.push_back({"USER " + std::to_string(k), "01-01-20", 0});
  }
  return host;
}

struct Batch {
  explicit Batch(int users) : host(Users(users)) {
    BuildHost(files, host);
    usersFile = files.NewRecordFile();
    indexFile = files.NewRecordFile();
    EXPECT_EQ(usersFile->Open(host.UsersName(), UserRecord::kSize), 0);
    EXPECT_EQ(indexFile->Open(host.IndexName(), UserIndexRecord::kSize), 0);
    batch = std::make_unique<PairBatch>(*usersFile, *indexFile, log, clock, wait);
  }
  // Both files read up to the pair at `record`, as the walk leaves them before its rewrite.
  void ReadThrough(int32_t record) {
    ASSERT_EQ(usersFile->Seek(record), 0);
    ASSERT_EQ(indexFile->Seek(record), 0);
    const uint8_t* bytes = nullptr;
    ASSERT_EQ(indexFile->ReadInPlace(&bytes), 0);
    ASSERT_EQ(usersFile->ReadInPlace(&bytes), 0);
  }
  StepEnd Add(int32_t record) { return batch->Add(record, deletion).end; }
  // The locks taken since operation `from`, as "file first-record records".
  std::vector<std::string> Locks(std::size_t from) const {
    std::vector<std::string> locks;
    for (std::size_t k = from; k < files.Log().size(); ++k) {
      const MemoryFileSystem::LoggedOperation& o = files.Log()[k];
      if (o.operation != Op::kLock) continue;
      const int64_t size = o.name == host.UsersName() ? UserRecord::kSize : UserIndexRecord::kSize;
      locks.push_back((o.name == host.UsersName() ? "users " : "index ") +
                      std::to_string(o.record) + " " + std::to_string(o.length / size));
    }
    return locks;
  }

  HostFixture host;
  MemoryFileSystem files;
  std::unique_ptr<RecordFile> usersFile;
  std::unique_ptr<RecordFile> indexFile;
  StepClock clock;  // no time passes but what a test lets pass
  Log log{files};
  WatchedWait wait{files};
  Deletion deletion;
  std::unique_ptr<PairBatch> batch;
};

// The size bound: a batch is due once it holds kBatchPairs pairs, however little time passed,
// and the pair after them is added only once they are written; all of one batch's lines are
// synced once, before any of its pairs is written.
TEST(PairBatch, IsDueAtItsSizeAndClosesBeforeThePairAfter) {
  const int count = static_cast<int>(kBatchPairs) + 1;
  Batch b(count);
  for (int k = 0; k < count - 1; ++k) {
    ASSERT_FALSE(b.batch->Due()) << k;
    ASSERT_EQ(b.Add(k), StepEnd::kDecided) << k;
  }
  EXPECT_TRUE(b.batch->Due());
  EXPECT_EQ(b.files.LocksHeld(), 2 * (count - 1));
  EXPECT_EQ(b.files.Count(Op::kWrite), 0);
  ASSERT_EQ(b.Add(count - 1), StepEnd::kDecided);
  EXPECT_EQ(b.log.syncs, 1);
  EXPECT_EQ(b.files.Count(Op::kWrite), 2 * (count - 1));
  EXPECT_EQ(b.files.LocksHeld(), 2);  // the pair after, in the next batch
  EXPECT_FALSE(b.batch->Due());
  ASSERT_EQ(b.batch->Close().end, StepEnd::kDone);
  EXPECT_EQ(b.log.syncs, 2);
  std::vector<int> all;
  for (int k = 0; k < count; ++k) all.push_back(k);
  EXPECT_EQ(b.files.Bytes(b.host.UsersName()), UsersFileAfterPurge(b.host, all));
  EXPECT_EQ(b.files.Bytes(b.host.IndexName()), IndexFileAfterPurge(b.host, all));
  EXPECT_EQ(b.files.LocksHeld(), 0);
}

// The time bound, on the wait's clock: a batch is due once kBatchTime has passed since it took
// its first lock, whatever it holds, and not a moment before; an empty batch is never due.
TEST(PairBatch, IsDueOnceItHeldItsFirstLockForItsTime) {
  Batch b(3);
  EXPECT_FALSE(b.batch->Due());
  b.clock.Sleep(kBatchTime);
  EXPECT_FALSE(b.batch->Due());
  ASSERT_EQ(b.Add(0), StepEnd::kDecided);
  b.clock.Sleep(kBatchTime - milliseconds(1));
  EXPECT_FALSE(b.batch->Due());
  ASSERT_EQ(b.Add(1), StepEnd::kDecided);
  b.clock.Sleep(milliseconds(1));
  EXPECT_TRUE(b.batch->Due());
  ASSERT_EQ(b.batch->Close().end, StepEnd::kDone);
  EXPECT_FALSE(b.batch->Due());
  ASSERT_EQ(b.Add(2), StepEnd::kDecided);
  EXPECT_FALSE(b.batch->Due());  // the time counts again from the next batch's first lock
}

// A pair whose record another program holds closes the batch before the wait, and the wait
// holds no lock. When that close fails (the log's sync, or a write of the batch's pairs), the wait
// is given up: the waiting pair is neither decided nor written, so no line names a deletion
// that was not tried, and every lock is let go.
TEST(PairBatch, AFailedCloseBeforeAWaitStopsBeforeTheWaitingPairIsDecided) {
  const struct {
    const char* what;
    int syncFails;
    int writeFails;
    FileStep step;
  } cases[] = {
      {"nothing fails", 0, 0, FileStep::kLockUser},
      {"the log's sync fails", 1, 0, FileStep::kSyncLog},
      {"the first write fails", 0, 1, FileStep::kWriteUser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Batch b(3);
    b.log.failAt = c.syncFails;
    if (c.writeFails > 0) b.files.FailNth(Op::kWrite, c.writeFails, 29);
    ASSERT_EQ(b.Add(0), StepEnd::kDecided);
    b.files.HoldLock(b.host.UsersName(), UserRecord::kSize, UserRecord::kSize);
    b.clock.onSleep = [&](int n) {
      if (n == 2) b.files.ReleaseHeldLocks(b.host.UsersName());
    };
    const StepOutcome added = b.batch->Add(1, b.deletion);
    EXPECT_EQ(b.log.locksAtSync, std::vector<int>{2});  // pair 0's, before the wait
    EXPECT_EQ(b.wait.triesWithLocksHeld, 0);
    if (c.syncFails == 0 && c.writeFails == 0) {
      EXPECT_EQ(added.end, StepEnd::kDecided);
      EXPECT_EQ(b.deletion.decided, (std::vector<int32_t>{0, 1}));
      continue;
    }
    EXPECT_EQ(added.end, StepEnd::kFailed);
    EXPECT_EQ(added.step, c.step);
    EXPECT_EQ(b.deletion.decided, std::vector<int32_t>{0});
    EXPECT_EQ(b.batch->Unwritten(), 1);
    EXPECT_EQ(b.files.LocksHeld(), 0);
    EXPECT_EQ(b.files.Bytes(b.host.UsersName()), UsersFileAfterPurge(b.host, {}));
    EXPECT_EQ(b.files.Bytes(b.host.IndexName()), IndexFileAfterPurge(b.host, {}));
  }
}

// Users in a row that the caller would write (judged on the records read ahead) are locked and
// read again as one stretch: one lock and one read per file, never reaching past the last of
// them. Each is decided when it is added, on its records as read under the stretch's locks. A
// user of the stretch that is left, or never added, stays locked with the batch until the batch
// lets go. Where another program holds a lock inside the stretch, its pairs go one by one.
TEST(PairBatch, LocksUsersInARowAsOneStretch) {
  if (Batch(1).files.MandatoryLocks()) GTEST_SKIP() << "locks are let go of pair by pair here";
  Batch b(8);
  b.deletion.ahead = {2, 3, 4, 5};  // 6 would be kept
  b.deletion.leave = {3};           // changed since it was read ahead
  b.ReadThrough(1);
  std::size_t from = b.files.Log().size();
  const int readAhead = b.files.Count(Op::kRead);
  ASSERT_EQ(b.Add(1), StepEnd::kDecided);
  EXPECT_EQ(b.Locks(from), (std::vector<std::string>{"users 1 5", "index 1 5"}));
  EXPECT_EQ(b.files.Count(Op::kRead), readAhead + 2);  // one read again a file
  for (int32_t k : {2, 3, 4}) {
    b.ReadThrough(k);
    b.Add(k);
  }
  EXPECT_EQ(b.Locks(from).size(), 2u);
  EXPECT_EQ(b.files.Count(Op::kRead), readAhead + 2);
  EXPECT_EQ(b.deletion.decided, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(b.files.LocksHeld(), 2);
  ASSERT_EQ(b.batch->Close().end, StepEnd::kDone);
  EXPECT_EQ(b.files.LocksHeld(), 0);
  EXPECT_EQ(b.files.Bytes(b.host.UsersName()), UsersFileAfterPurge(b.host, {1, 2, 4}));
  EXPECT_EQ(b.files.Bytes(b.host.IndexName()), IndexFileAfterPurge(b.host, {1, 2, 4}));

  b.deletion.ahead = {6, 7};
  b.files.HoldLock(b.host.IndexName(), 7 * UserIndexRecord::kSize + 74, 1);
  b.ReadThrough(5);
  from = b.files.Log().size();
  ASSERT_EQ(b.Add(5), StepEnd::kDecided);
  b.ReadThrough(6);
  ASSERT_EQ(b.Add(6), StepEnd::kDecided);
  EXPECT_EQ(b.Locks(from), (std::vector<std::string>{"users 5 3", "index 5 3", "users 5 1",
                                                      "index 5 1", "users 6 1", "index 6 1"}));
  ASSERT_EQ(b.batch->Close().end, StepEnd::kDone);
  EXPECT_EQ(b.files.LocksHeld(), 0);
}

}  // namespace
