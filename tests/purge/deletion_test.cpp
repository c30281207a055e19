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

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

const ShortText kToday = "12-22-26";

// The wait's side: how often it was asked, and whether a lock was held then.
class Wait final : public LockWait {
 public:
  explicit Wait(const MemoryFileSystem& files) : files_(files) {}
  bool BetweenTries() override {
    ++tries;
    if (files_.LocksHeld() != 0) ++triesWithLocksHeld;
    return true;
  }
  int tries = 0;
  int triesWithLocksHeld = 0;

 private:
  const MemoryFileSystem& files_;
};

class Quiet final : public WalkWatcher {
 public:
  void Seen(const WalkedUser&) override {}
};

struct Purged {
  MemoryFileSystem files;
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
  Wait wait{files};
  StepClock clock;
  WalkOutcome outcome;
};

// A walk with the purge's deletion at 90 days and no log; `disturb` runs once the files are
// open, as another program would act on them.
std::unique_ptr<Purged> Purge(const HostFixture& host,
                              const std::function<void(Purged&)>& disturb = nullptr) {
  auto purged = std::make_unique<Purged>();
  BuildHost(purged->files, host);
  purged->users = purged->files.NewRecordFile();
  purged->index = purged->files.NewRecordFile();
  EXPECT_EQ(purged->users->Open(host.UsersName(), 1294), 0);
  EXPECT_EQ(purged->index->Open(host.IndexName(), 75), 0);
  if (disturb) disturb(*purged);
  PurgeLog none;
  PairBatch batch(*purged->users, *purged->index, none, purged->clock, purged->wait);
  PairDeletion deletion(none, batch);
  Quiet quiet;
  const bool noBreak = false;
  purged->outcome = WalkUserBase(*purged->users, *purged->index, InactivityClock(kToday), 90,
                                 quiet, &deletion, noBreak);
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

  EXPECT_EQ(purged->outcome.end, WalkEnd::kComplete);
  EXPECT_EQ(purged->outcome.totals.deleted, 2);
  EXPECT_EQ(purged->outcome.totals.left, 0);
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
// meanwhile, or whom the board marked deleted or protected, is left as the files hold it, and
// counted as left.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes users = Changed(UsersFileBytes(host), 0, 1294, c.user);
    const Bytes index = Changed(IndexFileBytes(host), 0, 75, [&](uint8_t* i) { i[74] = c.flag; });
    auto purged = Purge(host, [&](Purged& p) {
      p.files.BeforeNth(firstLock, [&](MemoryFileSystem& f) {
        f.AddFile(host.UsersName(), users);
        f.AddFile(host.IndexName(), index);
      });
    });
    EXPECT_EQ(purged->outcome.end, WalkEnd::kComplete);
    EXPECT_EQ(purged->outcome.totals.deleted, 1);
    EXPECT_EQ(purged->outcome.totals.left, 1);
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
  EXPECT_EQ(purged->outcome.end, WalkEnd::kComplete);
  EXPECT_EQ(purged->outcome.totals.deleted, 1);
  EXPECT_EQ(purged->outcome.totals.left, 1);
  EXPECT_GE(purged->clock.Slept(), milliseconds(5000));
  EXPECT_EQ(purged->wait.triesWithLocksHeld, 0);
  EXPECT_EQ(purged->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {1}));
  EXPECT_EQ(purged->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {1}));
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
    EXPECT_EQ(purged->outcome.end, WalkEnd::kReadFailed);
    EXPECT_EQ(purged->outcome.totals.deleted, 0);
    EXPECT_EQ(purged->files.Count(Op::kWrite), 0);
    EXPECT_EQ(purged->files.LocksHeld(), 0);
    EXPECT_EQ(purged->outcome.failedRecord, 0);
    EXPECT_EQ(purged->outcome.indexRead, c.indexRead);
    EXPECT_EQ(purged->outcome.userRead, c.userRead);
  }
}

}  // namespace
