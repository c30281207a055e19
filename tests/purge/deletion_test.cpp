#include "purge/deletion.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/step_clock.h"
#include "support/watched_wait.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

const ShortText kToday = "12-22-26";

// The users the walk left unread for a lock (record and name), and the users it waited for.
class Watcher final : public WalkWatcher {
 public:
  void Seen(const WalkedUser& user) override {
    if (user.decision == Decision::kLocked) {
      locked.push_back({user.recordNumber, std::string(user.name)});
    }
  }
  void Waiting(const WalkedUser& user) override { waitedFor.push_back(user.recordNumber); }
  std::vector<std::pair<int32_t, std::string>> locked;
  std::vector<int32_t> waitedFor;
};

struct Purged {
  MemoryFileSystem files;
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
  WatchedWait wait{files};
  StepClock clock;
  Watcher watcher;
  WalkResult walked;
};

// A walk with the purge's deletion at 90 days and no log, keeping the users of `keep`; `disturb`
// runs once the files are open, as another program would act on them.
std::unique_ptr<Purged> Purge(const HostFixture& host,
                              const std::function<void(Purged&)>& disturb = nullptr,
                              KeepList* keep = nullptr) {
  auto purged = std::make_unique<Purged>();
  BuildHost(purged->files, host);
  purged->users = purged->files.NewRecordFile();
  purged->index = purged->files.NewRecordFile();
  EXPECT_EQ(purged->users->Open(host.UsersName(), 1294), 0);
  EXPECT_EQ(purged->index->Open(host.IndexName(), 75), 0);
  if (disturb) disturb(*purged);
  RunLog none;
  PairBatch batch(*purged->users, *purged->index, none, purged->clock, purged->wait);
  PairDeletion deletion(none, batch);
  const bool noBreak = false;
  purged->walked = WalkUserBase(*purged->users, *purged->index, InactivityClock(kToday), 90,
                                purged->watcher, &deletion, noBreak, purged->clock,
                                purged->wait, keep);
  return purged;
}

// The index of the first operation of `operation` on `name` in the log (1-based, as BeforeNth
// counts), in a run with nothing disturbed.
int FirstOperation(const HostFixture& host, Op operation, const std::string& name) {
  auto clean = Purge(host);
  const auto& log = clean->files.Log();
  for (std::size_t k = 0; k < log.size(); ++k) {
    if (log[k].operation == operation && log[k].name == name) return static_cast<int>(k) + 1;
  }
  ADD_FAILURE() << "no such operation";
  return 0;
}

// Bytes of a file with the record `record` of `size` bytes changed by `change`.
Bytes Changed(Bytes bytes, int record, std::size_t size,
              const std::function<void(uint8_t*)>& change) {
  change(bytes.data() + static_cast<std::size_t>(record) * size);
  return bytes;
}

void SetLastCall(uint8_t* user, const std::string& date) {
  SetTextField(user + 287, 20, ShortText(date));
}

void SetName(uint8_t* user, const std::string& name) {
  SetTextField(user + 2, 31, ShortText(name));
}

HostFixture TwoAway() {
  HostFixture host;
  host.users = {{"AWAY", "01-01-20", 0}, {"ALSO AWAY", "06-15-98", 0}};
  return host;
}

// Another program updates the first user after the records were read ahead (a new byte of its
// own in each record): the deletion writes what the files hold now, with only the two fields
// changed, under both locks and in this order.
TEST(PairDeletion, WritesThePairAsTheFilesHoldItNowUnderBothLocks) {
  const HostFixture host = TwoAway();
  const int firstLock = FirstOperation(host, Op::kLock, host.UsersName());
  Bytes users = Changed(UsersFileBytes(host), 0, 1294, [](uint8_t* u) { u[1200] ^= 0xFF; });
  Bytes index = Changed(IndexFileBytes(host), 0, 75, [](uint8_t* i) { i[10] ^= 0xFF; });
  auto purged = Purge(host, [&](Purged& p) {
    p.files.BeforeNth(firstLock, [&](MemoryFileSystem& f) {
      f.AddFile(host.UsersName(), users);
      f.AddFile(host.IndexName(), index);
    });
  });

  EXPECT_EQ(purged->walked.outcome.end, StepEnd::kDone);
  EXPECT_EQ(purged->walked.totals.deleted, 2);
  EXPECT_EQ(purged->walked.totals.left, 0);
  Bytes usersWant = UsersFileAfterPurge(host, {0, 1});
  usersWant[1200] ^= 0xFF;
  Bytes indexWant = IndexFileAfterPurge(host, {0, 1});
  indexWant[10] ^= 0xFF;
  EXPECT_EQ(purged->files.Bytes(host.UsersName()), usersWant);
  EXPECT_EQ(purged->files.Bytes(host.IndexName()), indexWant);
  EXPECT_EQ(purged->files.LocksHeld(), 0);

  // The first pair's deletion, from its first lock on.
  std::vector<std::string> rewrite;
  for (const auto& o : purged->files.Log()) {
    if (o.record != 0 || (rewrite.empty() && o.operation != Op::kLock)) continue;
    rewrite.push_back(std::string(OperationName(o.operation)) + " " +
                      (o.name == host.UsersName() ? "users" : "index"));
  }
  EXPECT_EQ(rewrite, (std::vector<std::string>{"lock users", "lock index", "read index",
                                               "read users", "write users", "write index",
                                               "unlock users", "unlock index"}));
}

// What another program changed between the read-ahead and the locks decides: a user who called
// meanwhile, whom the board marked deleted or protected, or who now bears the name of a user the
// operator keeps, is left as the files hold it, and counted as left.
TEST(PairDeletion, LeavesAPairThatTheRecordsReadAgainNoLongerDelete) {
  const HostFixture host = TwoAway();
  const int firstLock = FirstOperation(host, Op::kLock, host.UsersName());
  const struct {
    const char* what;
    std::function<void(uint8_t*)> user;
    uint8_t flag;
  } cases[] = {
      {"called today", [](uint8_t* u) { SetLastCall(u, "12-22-26"); }, 0},
      {"called 89 days ago", [](uint8_t* u) { SetLastCall(u, "09-24-26"); }, 0},
      {"marked deleted", [](uint8_t*) {}, 1},
      {"protected", [](uint8_t*) {}, 2},
      {"renamed to a kept name", [](uint8_t* u) { SetName(u, "SYSOP  "); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes users = Changed(UsersFileBytes(host), 0, 1294, c.user);
    const Bytes index = Changed(IndexFileBytes(host), 0, 75, [&](uint8_t* i) { i[74] = c.flag; });
    KeepList keep;
    std::string why;
    ASSERT_TRUE(keep.Add("Sysop", &why));
    auto purged = Purge(host, [&](Purged& p) {
      p.files.BeforeNth(firstLock, [&](MemoryFileSystem& f) {
        f.AddFile(host.UsersName(), users);
        f.AddFile(host.IndexName(), index);
      });
    }, &keep);
    EXPECT_EQ(purged->walked.outcome.end, StepEnd::kDone);
    EXPECT_EQ(purged->walked.totals.deleted, 1);
    EXPECT_EQ(purged->walked.totals.left, 1);
    Bytes usersWant = users;
    Bytes indexWant = index;
    usersWant[1294 + 252] = 16;
    usersWant[1294 + 253] = 0;
    indexWant[75 + 74] = 1;
    EXPECT_EQ(purged->files.Bytes(host.UsersName()), usersWant);
    EXPECT_EQ(purged->files.Bytes(host.IndexName()), indexWant);
    EXPECT_EQ(purged->files.LocksHeld(), 0);
  }
}

// A user whose record stays locked is left and counted as left, and the walk goes on, no lock
// held while it waited.
TEST(PairDeletion, LeavesAUserWhoseRecordStaysLockedAndGoesOn) {
  const HostFixture host = TwoAway();
  auto purged = Purge(host, [&](Purged& p) { p.files.HoldLock(host.IndexName(), 0, 75); });
  EXPECT_EQ(purged->walked.outcome.end, StepEnd::kDone);
  EXPECT_EQ(purged->walked.totals.deleted, 1);
  EXPECT_EQ(purged->walked.totals.left, 1);
  EXPECT_GE(purged->clock.Slept(), milliseconds(5000));
  EXPECT_EQ(purged->wait.triesWithLocksHeld, 0);
  EXPECT_EQ(purged->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {1}));
  EXPECT_EQ(purged->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {1}));
}

HostFixture ManyAway(int count) {
  HostFixture host;
  for (int k = 0; k < count; ++k) {
    host.users.push_back({"AWAY " + std::to_string(k), "01-01-20", 0});
  }
  return host;
}

std::vector<int> AllBut(int count, int left) {
  std::vector<int> records;
  for (int k = 0; k < count; ++k) {
    if (k != left) records.push_back(k);
  }
  return records;
}

// A node locks one record, on either file, whole or one byte of it. The record is placed against
// the read-ahead (users.dat is read 101 records at a time, users.idx 1747): the first record, one
// inside the first stretch, the last of that stretch and the first of the next, the last record.
// When the lock is held throughout, that one user is left after the wait and the rest are purged;
// when it is let go during the wait, every user is purged. Both lock models behave the same: where
// locks bind reads and writes (Windows) the read is refused and waited for, where they are
// advisory (POSIX) the pair's lock is.
TEST(PairDeletion, ANodesLockOnOneRecordLeavesThatUserAloneOnEitherLockModel) {
  constexpr int kUsers = 220;
  const HostFixture host = ManyAway(kUsers);
  const struct {
    const char* what;
    bool users;
    int record;
    int64_t from, length;  // within the record
  } locks[] = {
      {"users.dat, the first record", true, 0, 0, 1294},
      {"users.dat, inside the first stretch", true, 57, 0, 1294},
      {"users.dat, the stretch's last record", true, 100, 0, 1294},
      {"users.dat, the next stretch's first record", true, 101, 0, 1294},
      {"users.dat, one byte of the last record", true, kUsers - 1, 1293, 1},
      {"users.idx, the first record", false, 0, 0, 75},
      {"users.idx, inside the stretch", false, 150, 0, 75},
      {"users.idx, the flag byte of the last record", false, kUsers - 1, 74, 1},
  };
  for (const bool mandatory : {true, false}) {
    for (const auto& lock : locks) {
      for (const int releasedAtSleep : {0, 3}) {
        SCOPED_TRACE(std::string(lock.what) + (mandatory ? ", binding" : ", advisory") +
                     (releasedAtSleep == 0 ? ", held all the while" : ", let go in the wait"));
        const std::string name = lock.users ? host.UsersName() : host.IndexName();
        const int64_t size = lock.users ? 1294 : 75;
        auto purged = Purge(host, [&](Purged& p) {
          p.files.SetMandatoryLocks(mandatory);
          p.files.HoldLock(name, lock.record * size + lock.from, lock.length);
          p.clock.onSleep = [&p, &name, releasedAtSleep](int n) {
            if (n == releasedAtSleep) p.files.ReleaseHeldLocks(name);
          };
        });
        const bool held = releasedAtSleep == 0;
        const WalkTotals& totals = purged->walked.totals;
        EXPECT_EQ(purged->walked.outcome.end, StepEnd::kDone);
        EXPECT_EQ(totals.scanned, kUsers);
        EXPECT_EQ(totals.deleted, held ? kUsers - 1 : kUsers);
        EXPECT_EQ(totals.left, held ? 1 : 0);
        EXPECT_EQ(totals.leftLocked, held ? 1 : 0);
        const int left = held ? lock.record : -1;
        EXPECT_EQ(purged->files.Bytes(host.UsersName()),
                  UsersFileAfterPurge(host, AllBut(kUsers, left)));
        EXPECT_EQ(purged->files.Bytes(host.IndexName()),
                  IndexFileAfterPurge(host, AllBut(kUsers, left)));
        EXPECT_EQ(purged->files.LocksHeld(), 0);
        EXPECT_EQ(purged->wait.triesWithLocksHeld, 0);
        if (held) {
          EXPECT_GE(purged->clock.Slept(), milliseconds(5000));
          EXPECT_LT(purged->clock.Slept(), milliseconds(5050));
        } else {
          EXPECT_EQ(purged->clock.sleeps.size(), 3u);
        }
        // Where the read is refused, the user waited for is shown first; one left unread has
        // its name only when its user record was read.
        const std::vector<int32_t> waited =
            mandatory ? std::vector<int32_t>{lock.record} : std::vector<int32_t>{};
        EXPECT_EQ(purged->watcher.waitedFor, waited);
        std::vector<std::pair<int32_t, std::string>> unread;
        if (mandatory && held) {
          unread.push_back({lock.record, lock.users ? "" : "AWAY " + std::to_string(lock.record)});
        }
        EXPECT_EQ(purged->watcher.locked, unread);
      }
    }
  }
}

// A node that holds a lock on the whole of users.idx: the run waits 5 s for each of the first
// twelve users, 60 s in all, and then tries each further user once without waiting. Every user
// is left, whichever way locks bind.
TEST(PairDeletion, ARunWaitsSixtySecondsInAllAndThenTriesEachLockedRecordOnce) {
  constexpr int kUsers = 40;
  const HostFixture host = ManyAway(kUsers);
  for (const bool mandatory : {true, false}) {
    SCOPED_TRACE(mandatory ? "binding" : "advisory");
    auto purged = Purge(host, [&](Purged& p) {
      p.files.SetMandatoryLocks(mandatory);
      p.files.HoldLock(host.IndexName(), 0, kUsers * 75);
    });
    const WalkTotals& totals = purged->walked.totals;
    EXPECT_EQ(purged->walked.outcome.end, StepEnd::kDone);
    EXPECT_EQ(totals.scanned, kUsers);
    EXPECT_EQ(totals.deleted, 0);
    EXPECT_EQ(totals.left, kUsers);
    EXPECT_EQ(totals.leftLocked, kUsers);
    EXPECT_GE(purged->clock.Slept(), milliseconds(60000));
    EXPECT_LT(purged->clock.Slept(), milliseconds(60050));
    EXPECT_EQ(purged->wait.Budget().Left(), std::chrono::steady_clock::duration::zero());
    EXPECT_EQ(purged->files.Bytes(host.UsersName()), UsersFileBytes(host));
    EXPECT_EQ(purged->files.Bytes(host.IndexName()), IndexFileBytes(host));
    EXPECT_EQ(purged->files.LocksHeld(), 0);
  }
}

// A record no longer there whole when it is read again ends the walk as a failed read of that
// pair, with both locks let go and nothing written.
TEST(PairDeletion, EndsTheWalkAtAPairNoLongerThereWhole) {
  const HostFixture host = TwoAway();
  const int firstLock = FirstOperation(host, Op::kLock, host.UsersName());
  const struct {
    const char* what;
    std::string name;
    std::size_t length;
    int indexRead, userRead;
  } cases[] = {
      {"users.dat cut into the record", host.UsersName(), 700, 0, file_error::kReadPastEnd},
      {"users.idx cut before the record", host.IndexName(), 0, file_error::kReadPastEnd, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto purged = Purge(host, [&](Purged& p) {
      p.files.BeforeNth(firstLock, [&](MemoryFileSystem& f) { f.Shorten(c.name, c.length); });
    });
    EXPECT_EQ(purged->walked.outcome.end, StepEnd::kReadFailed);
    EXPECT_EQ(purged->walked.totals.deleted, 0);
    EXPECT_EQ(purged->files.Count(Op::kWrite), 0);
    EXPECT_EQ(purged->files.LocksHeld(), 0);
    EXPECT_EQ(purged->walked.outcome.record, 0);
    EXPECT_EQ(purged->walked.outcome.indexRead, c.indexRead);
    EXPECT_EQ(purged->walked.outcome.userRead, c.userRead);
  }
}

}  // namespace
