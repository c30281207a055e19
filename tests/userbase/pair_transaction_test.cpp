#include "userbase/pair_transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/step_clock.h"
#include "support/watched_wait.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

HostFixture ThreeUsers() {
  HostFixture host;
  host.users = {{"FIRST", "01-01-20", 0}, {"SECOND", "02-02-20", 0}, {"THIRD", "03-03-20", 0}};
  return host;
}

// The caller's decision: what it saw, and what it answers. Like the purge and the undo, it
// writes a line of its own (to a text file of the same files) before it answers kWrite.
class Decision final : public PairDecision {
 public:
  explicit Decision(MemoryFileSystem& files) : files_(files) {}
  PairVerdict Decide(PairRecords& pair) override {
    ++calls;
    locksHeld = files_.LocksHeld();
    user.assign(pair.user.bytes.begin(), pair.user.bytes.end());
    index.assign(pair.index.bytes.begin(), pair.index.bytes.end());
    userRead = pair.userRead;
    indexRead = pair.indexRead;
    if (verdict == PairVerdict::kWrite && line != nullptr) {
      EXPECT_EQ(line->Append("line\n"), 0);
    }
    if (change) change(pair);
    return verdict;
  }

  PairVerdict verdict = PairVerdict::kWrite;
  std::function<void(PairRecords&)> change;
  TextFile* line = nullptr;
  int calls = 0;
  int locksHeld = -1;
  Bytes user, index;
  int userRead = -1, indexRead = -1;

 private:
  MemoryFileSystem& files_;
};

void MarkDeleted(PairRecords& pair) {
  SetStatusWord(pair.user, 16);
  SetDeletedFlag(pair.index, 1);
}

struct Pair {
  explicit Pair(const HostFixture& fixture) : host(fixture) {
    BuildHost(files, host);
    users = files.NewRecordFile();
    index = files.NewRecordFile();
    EXPECT_EQ(users->Open(host.UsersName(), 1294), 0);
    EXPECT_EQ(index->Open(host.IndexName(), 75), 0);
  }
  StepOutcome Run(int32_t record) {
    PairTransaction transaction(*users, *index, clock, wait);
    return transaction.Run(record, decision, pair);
  }
  // The operations of the files from the first one at `from` on, as "operation file".
  std::vector<std::string> Operations(std::size_t from) const {
    std::vector<std::string> done;
    for (std::size_t k = from; k < files.Log().size(); ++k) {
      const MemoryFileSystem::LoggedOperation& o = files.Log()[k];
      const std::string name = o.name == host.UsersName()   ? "users"
                               : o.name == host.IndexName() ? "index"
                                                            : "line";
      done.push_back(std::string(OperationName(o.operation)) + " " + name);
    }
    return done;
  }

  HostFixture host;
  MemoryFileSystem files;
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
  StepClock clock;
  WatchedWait wait{files};
  Decision decision{files};
  PairRecords pair;
};

// The order of one pair's transaction: both locks, both records read again (the index record
// first), the decision with both locks held, the user record written, then the index record,
// then both locks let go. It is the same for the purge, which marks the pair deleted, and for the
// undo, which puts back what the purge overwrote. What the decision left in the records is
// written at the user's own record number, and the decision's own line comes before either write.
TEST(PairTransaction, LocksReadsDecidesAndWritesTheUserRecordFirst) {
  const HostFixture host = ThreeUsers();
  const struct {
    const char* what;
    Bytes usersBefore, indexBefore;
    std::function<void(PairRecords&)> change;
    Bytes usersAfter, indexAfter;
  } cases[] = {
      {"a deletion", UsersFileBytes(host), IndexFileBytes(host), MarkDeleted,
       UsersFileAfterPurge(host, {1}), IndexFileAfterPurge(host, {1})},
      {"a restore", UsersFileAfterPurge(host, {0, 1}),
       IndexFileAfterPurge(host, {0, 1}),
       [](PairRecords& pair) {
         SetStatusWord(pair.user, FixtureStatusWord(1));
         SetDeletedFlag(pair.index, 0);
       },
       UsersFileAfterPurge(host, {0}), IndexFileAfterPurge(host, {0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p(host);
    p.files.AddFile(host.UsersName(), c.usersBefore);
    p.files.AddFile(host.IndexName(), c.indexBefore);
    std::unique_ptr<TextFile> line;
    ASSERT_EQ(p.files.OpenTextFile(host.LogName(), TextAccess::kCreateOrAppend,
                                   host.UsersName(), &line),
              0);
    p.decision.line = line.get();
    p.decision.change = c.change;
    const std::size_t from = p.files.Log().size();

    const StepOutcome outcome = p.Run(1);
    EXPECT_EQ(outcome.end, StepEnd::kDone);
    EXPECT_EQ(p.Operations(from),
              (std::vector<std::string>{"lock users", "lock index", "read index", "read users",
                                        "write line", "length index", "length users",
                                        "write users", "write index",
                                        "unlock users", "unlock index"}));
    EXPECT_EQ(p.decision.locksHeld, 2);
    // The decision saw the pair as it was, before its own change.
    EXPECT_EQ(p.decision.user,
              Bytes(c.usersBefore.begin() + 1294, c.usersBefore.begin() + 2 * 1294));
    EXPECT_EQ(p.decision.index, Bytes(c.indexBefore.begin() + 75, c.indexBefore.begin() + 2 * 75));
    EXPECT_EQ(p.files.Bytes(host.UsersName()), c.usersAfter);
    EXPECT_EQ(p.files.Bytes(host.IndexName()), c.indexAfter);
    EXPECT_EQ(p.files.LocksHeld(), 0);
    EXPECT_EQ(line->Close(), 0);
  }
}

// The transaction in its two steps: after LockAndDecide a pair to be written keeps both locks,
// and WriteAndUnlock writes it and lets them go; a pair left or stopped has them let go at once.
TEST(PairTransaction, ADecidedPairKeepsItsLocksUntilItIsWritten) {
  const HostFixture host = ThreeUsers();
  const struct {
    PairVerdict verdict;
    StepEnd end;
    int locksAfter;
  } cases[] = {
      {PairVerdict::kWrite, StepEnd::kDecided, 2},
      {PairVerdict::kLeave, StepEnd::kLeft, 0},
      {PairVerdict::kStop, StepEnd::kStopped, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.verdict));
    Pair p(host);
    p.decision.verdict = c.verdict;
    p.decision.change = MarkDeleted;
    PairTransaction transaction(*p.users, *p.index, p.clock, p.wait);
    const StepOutcome decided = transaction.LockAndDecide(2, p.decision, p.pair);
    EXPECT_EQ(decided.end, c.end);
    EXPECT_EQ(p.files.LocksHeld(), c.locksAfter);
    EXPECT_EQ(p.files.Count(Op::kWrite), 0);
    if (c.end != StepEnd::kDecided) continue;
    EXPECT_EQ(transaction.WriteAndUnlock(p.pair).end, StepEnd::kDone);
    EXPECT_EQ(p.files.LocksHeld(), 0);
    EXPECT_EQ(p.files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {2}));
    EXPECT_EQ(p.files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {2}));
  }
}

// A pair the decision leaves, or one no longer there whole (the decision sees which read found
// the file too short), is not written; nor is one the decision stops at.
TEST(PairTransaction, APairLeftOrStoppedAtIsNotWritten) {
  const HostFixture host = ThreeUsers();
  const struct {
    const char* what;
    PairVerdict verdict;
    std::size_t usersLength, indexLength;
    int userRead, indexRead;
    StepEnd end;
  } cases[] = {
      {"left", PairVerdict::kLeave, 3 * 1294, 3 * 75, 0, 0, StepEnd::kLeft},
      {"stopped", PairVerdict::kStop, 3 * 1294, 3 * 75, 0, 0, StepEnd::kStopped},
      {"users.dat cut into the record", PairVerdict::kLeave, 2 * 1294 + 10, 3 * 75,
       file_error::kReadPastEnd, 0, StepEnd::kLeft},
      {"users.idx cut before the record", PairVerdict::kLeave, 3 * 1294, 2 * 75, 0,
       file_error::kReadPastEnd, StepEnd::kLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p(host);
    p.files.Shorten(host.UsersName(), c.usersLength);
    p.files.Shorten(host.IndexName(), c.indexLength);
    p.decision.verdict = c.verdict;
    p.decision.change = MarkDeleted;
    EXPECT_EQ(p.Run(2).end, c.end);
    EXPECT_EQ(p.decision.calls, 1);
    EXPECT_EQ(p.decision.userRead, c.userRead);
    EXPECT_EQ(p.decision.indexRead, c.indexRead);
    EXPECT_EQ(p.files.Count(Op::kWrite), 0);
    EXPECT_EQ(p.files.LocksHeld(), 0);
  }
}

// A record that another program holds locked: both locks are tried again after growing sleeps
// for five seconds, with no lock held while sleeping; then the pair is given up with nothing of it
// read. A record let go in time is written. A break during the wait gives the pair up at the next
// try, with no lock held and nothing read.
TEST(PairTransaction, WaitsForARecordAnotherProgramHoldsAndGivesItUpAtABreak) {
  const HostFixture host = ThreeUsers();
  const struct {
    const char* what;
    std::string name;
    int64_t offset, length;
    int releasedAtSleep;  // 0: held all the while
    int breakAt;          // the try that takes a break; 0: none
    StepEnd end;
  } cases[] = {
      {"user record held", host.UsersName(), 1294, 1294, 0, 0, StepEnd::kStayedLocked},
      {"index record held", host.IndexName(), 75, 75, 0, 0, StepEnd::kStayedLocked},
      {"one byte of the user record held", host.UsersName(), 2 * 1294 - 1, 1, 0, 0,
       StepEnd::kStayedLocked},
      {"the index record's flag byte held", host.IndexName(), 75 + 74, 1, 0, 0,
       StepEnd::kStayedLocked},
      {"user record let go", host.UsersName(), 1294, 1294, 4, 0, StepEnd::kDone},
      {"index record let go", host.IndexName(), 75, 75, 7, 0, StepEnd::kDone},
      {"a break while the user record is held", host.UsersName(), 1294, 1294, 0, 3,
       StepEnd::kBroken},
      {"a break while the index record is held", host.IndexName(), 75, 75, 0, 2,
       StepEnd::kBroken},
      {"a break before the first sleep", host.IndexName(), 75, 75, 0, 1, StepEnd::kBroken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p(host);
    p.files.HoldLock(c.name, c.offset, c.length);
    p.clock.onSleep = [&](int n) {
      if (n == c.releasedAtSleep) p.files.ReleaseHeldLocks(c.name);
    };
    p.wait.breakAt = c.breakAt;
    p.decision.change = MarkDeleted;
    EXPECT_EQ(p.Run(1).end, c.end);
    const bool written = c.end == StepEnd::kDone;
    EXPECT_EQ(p.decision.calls, written ? 1 : 0);
    EXPECT_EQ(p.files.Count(Op::kRead), written ? 2 : 0);
    EXPECT_EQ(p.files.Bytes(host.UsersName()),
              UsersFileAfterPurge(host, written ? std::vector<int>{1} : std::vector<int>{}));
    EXPECT_EQ(p.files.Bytes(host.IndexName()),
              IndexFileAfterPurge(host, written ? std::vector<int>{1} : std::vector<int>{}));

    // The sleeps grow from 1 ms, doubling, to at most 50 ms.
    const std::vector<milliseconds>& sleeps = p.clock.sleeps;
    const std::vector<milliseconds> growing = {milliseconds(1), milliseconds(2), milliseconds(4),
                                               milliseconds(8)};
    const std::size_t first = std::min(sleeps.size(), growing.size());
    EXPECT_EQ(std::vector<milliseconds>(sleeps.begin(), sleeps.begin() + first),
              std::vector<milliseconds>(growing.begin(), growing.begin() + first));
    if (!sleeps.empty()) {
      EXPECT_LE(*std::max_element(sleeps.begin(), sleeps.end()), milliseconds(50));
    }
    if (c.end == StepEnd::kStayedLocked) {
      EXPECT_GE(p.clock.Slept(), milliseconds(5000));
      EXPECT_LT(p.clock.Slept(), milliseconds(5050));
    } else if (c.end == StepEnd::kBroken) {
      EXPECT_EQ(p.wait.tries, c.breakAt);
    } else {
      EXPECT_EQ(sleeps.size(), static_cast<std::size_t>(c.releasedAtSleep));
    }
    // Once before the first sleep (the screen shown before the wait), then after each sleep.
    EXPECT_EQ(p.wait.tries, static_cast<int>(sleeps.size()) + 1);
    EXPECT_EQ(p.wait.triesWithLocksHeld, 0);
    EXPECT_EQ(p.files.LocksHeld(), 0);
  }
}

// Every operation of a pair failed in turn, as the nth of its kind: the transaction ends at
// once with that operation's step and error, the decision is asked only once both reads went
// well, a record is written only when every operation before its write did, and every lock
// taken is let go but one whose letting go was the failure.
TEST(PairTransaction, EveryOperationOfAPairCanFailAndEndsItThere) {
  const HostFixture host = ThreeUsers();
  constexpr int kError = 29;
  const struct {
    Op operation;
    std::string name;
    FileStep step;
    bool decided;
    bool userWritten, indexWritten;
    int locksLeft;
  } cases[] = {
      {Op::kLock, host.UsersName(), FileStep::kLockUser, false, false, false, 0},
      {Op::kLock, host.IndexName(), FileStep::kLockIndex, false, false, false, 0},
      {Op::kRead, host.IndexName(), FileStep::kFreshReadIndex, false, false, false, 0},
      {Op::kRead, host.UsersName(), FileStep::kFreshReadUser, false, false, false, 0},
      {Op::kLength, host.IndexName(), FileStep::kHoldsIndex, true, false, false, 0},
      {Op::kLength, host.UsersName(), FileStep::kHoldsUser, true, false, false, 0},
      {Op::kWrite, host.UsersName(), FileStep::kWriteUser, true, false, false, 0},
      {Op::kWrite, host.IndexName(), FileStep::kWriteIndex, true, true, false, 0},
      {Op::kUnlock, host.UsersName(), FileStep::kUnlockUser, true, true, true, 1},
      {Op::kUnlock, host.IndexName(), FileStep::kUnlockIndex, true, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(OperationName(c.operation)) + " " + c.name);
    Pair p(host);
    p.files.FailNth(c.operation, 1, kError, c.name);
    p.decision.change = MarkDeleted;
    const StepOutcome outcome = p.Run(1);
    EXPECT_EQ(outcome.end, StepEnd::kFailed);
    EXPECT_EQ(outcome.step, c.step);
    EXPECT_EQ(outcome.error, kError);
    EXPECT_EQ(p.decision.calls, c.decided ? 1 : 0);
    EXPECT_EQ(p.files.Bytes(host.UsersName()),
              UsersFileAfterPurge(host, c.userWritten ? std::vector<int>{1} : std::vector<int>{}));
    EXPECT_EQ(p.files.Bytes(host.IndexName()),
              IndexFileAfterPurge(host, c.indexWritten ? std::vector<int>{1} : std::vector<int>{}));
    EXPECT_EQ(p.files.LocksHeld(), c.locksLeft);
    // Letting go is tried for both records whatever failed before.
    EXPECT_EQ(p.files.Count(Op::kUnlock), c.step == FileStep::kLockUser ? 0
                                          : c.step == FileStep::kLockIndex ? 1
                                                                           : 2);
  }

  // A stop answers the stop, whatever letting go of the locks answers; a pair left whose lock
  // cannot be let go ends with that failure.
  for (PairVerdict verdict : {PairVerdict::kStop, PairVerdict::kLeave}) {
    Pair p(host);
    p.files.FailNth(Op::kUnlock, 1, kError);
    p.decision.verdict = verdict;
    const StepOutcome outcome = p.Run(1);
    EXPECT_EQ(outcome.end, verdict == PairVerdict::kStop ? StepEnd::kStopped : StepEnd::kFailed);
    EXPECT_EQ(p.files.Count(Op::kWrite), 0);
    if (verdict == PairVerdict::kLeave) {
      EXPECT_EQ(outcome.step, FileStep::kUnlockUser);
    }
  }
}

}  // namespace
