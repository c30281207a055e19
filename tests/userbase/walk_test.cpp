#include "userbase/walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "userbase/pair_transaction.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/step_clock.h"

namespace {

using Op = MemoryFileSystem::Operation;

// 90 days before this date is 09-23-26 (7 days left in September, then 31, 30 and 22), so last
// calls on 09-23 and 09-24 fall on either side of the threshold.
const ShortText kToday = "12-22-26";

// What the caller is told of each user, copied while it is valid.
struct Seen {
  int32_t record, scanned;
  std::string name, lastCall;
  int16_t days;
  Decision decision;
  friend bool operator==(const Seen& a, const Seen& b) {
    return a.record == b.record && a.scanned == b.scanned && a.name == b.name &&
           a.lastCall == b.lastCall && a.days == b.days && a.decision == b.decision;
  }
};

class Recorder final : public WalkWatcher {
 public:
  void Seen(const WalkedUser& user) override {
    seen.push_back({user.recordNumber, user.scannedCount, std::string(user.name),
                    std::string(user.lastCall), user.inactiveDays, user.decision});
    nothingLocked.push_back(user.nothingLocked);
    if (static_cast<int>(seen.size()) == breakAt) breakTaken = true;
  }
  void NothingLocked() override { ++unlocked; }
  void ReachedEnd() override { ++ends; }
  std::vector<::Seen> seen;
  std::vector<bool> nothingLocked;  // as each user was seen
  int unlocked = 0;                 // NothingLocked calls
  int ends = 0;
  // The user whose showing takes a break (counted from 1; 0: none), as the console takes one
  // at an output.
  int breakAt = 0;
  bool breakTaken = false;
};

// Deletes as the purge does, without a log (the pair's transaction, decided again on the records
// read under the locks), but answers `answer` for the `at`th user to delete.
class AnsweringRewrite final : public PairRewriter, private PairDecision {
 public:
  AnsweringRewrite(int at, StepOutcome answer) : at_(at), answer_{answer} {}
  void Bind(RecordFile& users, RecordFile& index) {
    transaction_.emplace(users, index, clock_, wait_);
  }
  RewriteAnswer Rewrite(const WalkedUser& user, const PairJudge& judge) override {
    if (++count_ == at_) return answer_;
    judge_ = &judge;
    return RewriteAnswer{transaction_->Run(user.recordNumber, *this, pair_)};
  }

 private:
  class GoOn final : public LockWait {
    bool BetweenTries() override { return true; }
  };
  PairVerdict Decide(PairRecords& pair) override {
    int16_t days = 0;
    // Judged from the bytes in `pair`, not from the WalkedUser that Rewrite was given, so the
    // earlier decision of the walk does not count here.
    const Decision decision =
        judge_->Judge(pair.recordNumber, pair.user.bytes.data(), pair.index.bytes.data(), &days);
    if (decision != Decision::kDelete) return PairVerdict::kLeave;
    // A deletion touches both records: flag 1 in the index and 16 in the user's status word. They
    // are changed in memory first, and kWrite asks for them to be written.
    SetDeletedFlag(pair.index, 1);
    SetStatusWord(pair.user, 16);
    return PairVerdict::kWrite;
  }

  int at_;
  RewriteAnswer answer_;
  int count_ = 0;
  // The clock and the wait are declared before the transaction built with them, so they are
  // destroyed after it.
  StepClock clock_;
  GoOn wait_;
  std::optional<PairTransaction> transaction_;
  const PairJudge* judge_ = nullptr;
  PairRecords pair_;
};

struct Walked {
  MemoryFileSystem files;
  // Kept open after the walk (and gone before the files), so their closes are the walk's own.
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
  Recorder recorder;
  StepClock clock;
  WalkResult result;
};

class GoOnWaiting final : public LockWait {
  bool BetweenTries() override { return true; }
};

std::unique_ptr<Walked> Walk(const HostFixture& host, AnsweringRewrite* rewriter,
                             void (*spoil)(MemoryFileSystem&, const HostFixture&) = nullptr,
                             int breakAt = 0, KeepList* keep = nullptr) {
  auto walked = std::make_unique<Walked>();
  walked->recorder.breakAt = breakAt;
  BuildHost(walked->files, host);
  if (spoil != nullptr) spoil(walked->files, host);
  walked->users = walked->files.NewRecordFile();
  walked->index = walked->files.NewRecordFile();
  EXPECT_EQ(walked->users->Open(host.UsersName(), 1294), 0);
  EXPECT_EQ(walked->index->Open(host.IndexName(), 75), 0);
  if (rewriter != nullptr) rewriter->Bind(*walked->users, *walked->index);
  GoOnWaiting wait;
  walked->result = WalkUserBase(*walked->users, *walked->index, InactivityClock(kToday), 90,
                                walked->recorder, rewriter, walked->recorder.breakTaken,
                                walked->clock, wait, keep);
  return walked;
}

// One user for each case, with the index flag as the third value: 0 lets the date decide, 1 is
// already deleted and 2 is protected. Records 0, 4 and 5 are the ones to delete, and the tests
// below rely on those numbers.
HostFixture MixedHost() {
  HostFixture host;
  host.users = {{"AWAY", "09-23-26", 0},     {"ACTIVE", "09-24-26", 0},
                {"FLAGGED", "01-01-20", 1},  {"GUARDED", "01-01-20", 2},
                {"NEVER CALLED", "", 0},     {"@015CODED\x07", "06-15-98", 0}};
  return host;
}

TEST(WalkUserBase, TellsEveryPairInOrderAndThePreviewSeesWhatThePurgeDoes) {
  const HostFixture host = MixedHost();
  const int16_t never = InactiveDaysBetween(kToday, "");
  const std::vector<Seen> expected = {
      {0, 1, "AWAY", "09-23-26", 90, Decision::kDelete},
      {1, 2, "ACTIVE", "09-24-26", 89, Decision::kKept},
      {2, 3, "FLAGGED", "01-01-20", 2547, Decision::kAlreadyDeleted},
      {3, 4, "GUARDED", "01-01-20", 2547, Decision::kProtected},
      {4, 5, "NEVER CALLED", "", never, Decision::kDelete},
      {5, 6, "@015CODED\x07", "06-15-98", 10417, Decision::kDelete},
  };

  auto preview = Walk(host, nullptr);
  AnsweringRewrite rewrite(0, StepOutcome::Ended(StepEnd::kDone));
  auto purge = Walk(host, &rewrite);
  for (const Walked* walked : {preview.get(), purge.get()}) {
    EXPECT_EQ(walked->result.outcome.end, StepEnd::kDone);
    EXPECT_EQ(walked->recorder.seen, expected);
    EXPECT_EQ(walked->recorder.ends, 1);
    EXPECT_EQ(walked->result.totals.scanned, 6);
    EXPECT_EQ(walked->result.totals.deleted, 3);
    EXPECT_EQ(walked->result.totals.alreadyDeleted, 1);
    EXPECT_EQ(walked->result.totals.protectedCount, 1);
    EXPECT_EQ(walked->files.Count(Op::kClose), 2);
  }
  EXPECT_EQ(preview->files.Count(Op::kWrite), 0);
  EXPECT_EQ(preview->files.Bytes(host.UsersName()), UsersFileBytes(host));
  EXPECT_EQ(purge->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0, 4, 5}));
  EXPECT_EQ(purge->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {0, 4, 5}));
}

// A kept user that the walk would delete is kept by option, in the preview as in the purge; the
// keep list leaves a user already deleted or protected by its flag as it is.
TEST(WalkUserBase, KeepsTheUsersOfTheKeepListThatItWouldDelete) {
  const HostFixture host = MixedHost();
  const std::vector<Decision> expected = {
      Decision::kKeptByOption, Decision::kKept,         Decision::kAlreadyDeleted,
      Decision::kProtected,    Decision::kKeptByOption, Decision::kDelete};
  for (bool purging : {false, true}) {
    SCOPED_TRACE(purging ? "purge" : "preview");
    KeepList keep;
    std::string why;
    for (const char* who : {"#0", "never called ", "Flagged", "#3"}) {
      ASSERT_TRUE(keep.Add(who, &why));
    }
    AnsweringRewrite rewrite(0, StepOutcome::Ended(StepEnd::kDone));
    auto walked = Walk(host, purging ? &rewrite : nullptr, nullptr, 0, &keep);
    EXPECT_EQ(walked->result.outcome.end, StepEnd::kDone);
    std::vector<Decision> decisions;
    for (const Seen& seen : walked->recorder.seen) decisions.push_back(seen.decision);
    EXPECT_EQ(decisions, expected);
    EXPECT_EQ(walked->result.totals.keptByOption, 2);
    EXPECT_EQ(walked->result.totals.deleted, 1);
    EXPECT_EQ(walked->result.totals.alreadyDeleted, 1);
    EXPECT_EQ(walked->result.totals.protectedCount, 1);
    EXPECT_TRUE(keep.Unmatched().empty());
    if (purging) {
      EXPECT_EQ(walked->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {5}));
      EXPECT_EQ(walked->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {5}));
    }
  }
}

TEST(WalkUserBase, AFailedReadNamesThePairAndWhatEachReadAnswered) {
  const HostFixture host = MixedHost();
  auto walked = Walk(host, nullptr, [](MemoryFileSystem& files, const HostFixture& h) {
    files.Shorten(h.IndexName(), 2 * 75 + 10);
  });
  EXPECT_EQ(walked->result.outcome.end, StepEnd::kReadFailed);
  EXPECT_EQ(walked->result.outcome.record, 2);
  EXPECT_EQ(walked->result.outcome.indexRead, file_error::kReadPastEnd);
  EXPECT_EQ(walked->result.outcome.userRead, 0);
  EXPECT_EQ(walked->result.totals.scanned, 2);
  EXPECT_EQ(walked->result.totals.deleted, 1);
  EXPECT_EQ(walked->recorder.seen.size(), 2u);
  EXPECT_EQ(walked->recorder.ends, 0);
  EXPECT_EQ(walked->files.Count(Op::kClose), 0);
}

TEST(WalkUserBase, AFatalRewriteEndsTheWalkAtOnceWithItsStepAndCountsOnlyWhatWasWritten) {
  const HostFixture host = MixedHost();
  AnsweringRewrite rewrite(2, StepOutcome::Failed(FileStep::kWriteIndex, 101));
  auto walked = Walk(host, &rewrite);
  EXPECT_EQ(walked->result.outcome.end, StepEnd::kFailed);
  EXPECT_EQ(walked->result.outcome.step, FileStep::kWriteIndex);
  EXPECT_EQ(walked->result.outcome.error, 101);
  EXPECT_EQ(walked->result.totals.deleted, 1);
  EXPECT_EQ(walked->recorder.seen.size(), 5u);
  EXPECT_EQ(walked->recorder.ends, 0);
  EXPECT_EQ(walked->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0}));
}

// Hands back that every pair is kept in a batch with its locks held, and that the batch is due at
// the second look after a pair came: as the purge's batches answer, with nothing written.
class HoldingRewrite final : public PairRewriter {
 public:
  RewriteAnswer Rewrite(const WalkedUser& user, const PairJudge& judge) override {
    static_cast<void>(judge);
    handed.push_back(user.recordNumber);
    return RewriteAnswer{StepOutcome::Ended(StepEnd::kDecided), true};
  }
  RewriteAnswer Settle(bool onlyWhenDue) override {
    asked.push_back(onlyWhenDue);
    if (onlyWhenDue && ++looks < 2) return RewriteAnswer{StepOutcome{}, true};
    looks = 0;
    return RewriteAnswer{StepOutcome{}, false};
  }
  std::vector<int32_t> handed;
  std::vector<bool> asked;  // onlyWhenDue, at each call
  int looks = 0;
};

// The walk knows from the rewriter's answers whether pairs wait with their locks held: the users
// seen meanwhile are told as locked, the batch is asked after each of them whether it is due, the
// watcher hears when nothing is locked again, and the walk's end writes what is still held.
TEST(WalkUserBase, LearnsFromTheRewritersAnswersWhetherItHoldsPairs) {
  const HostFixture host = MixedHost();  // users 0, 4 and 5 are to be deleted
  MemoryFileSystem files;
  BuildHost(files, host);
  std::unique_ptr<RecordFile> users = files.NewRecordFile();
  std::unique_ptr<RecordFile> index = files.NewRecordFile();
  ASSERT_EQ(users->Open(host.UsersName(), 1294), 0);
  ASSERT_EQ(index->Open(host.IndexName(), 75), 0);
  Recorder recorder;
  HoldingRewrite rewrite;
  StepClock clock;
  GoOnWaiting wait;
  const WalkResult walked = WalkUserBase(*users, *index, InactivityClock(kToday), 90, recorder,
                                         &rewrite, recorder.breakTaken, clock, wait);
  EXPECT_EQ(walked.outcome.end, StepEnd::kDone);
  EXPECT_EQ(walked.totals.deleted, 3);
  EXPECT_EQ(rewrite.handed, (std::vector<int32_t>{0, 4, 5}));
  EXPECT_EQ(recorder.nothingLocked, (std::vector<bool>{true, false, false, true, true, false}));
  EXPECT_EQ(recorder.unlocked, 1);  // after user 2, when the first batch was written
  EXPECT_EQ(rewrite.asked, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(recorder.ends, 1);
}

// A user the rewrite leaves is counted as left, not deleted, and the walk goes on; a record
// that could not be read again ends the walk as a failed read of that pair.
TEST(WalkUserBase, CountsOnlyWrittenPairsAsDeletedAndEndsAtARecordThatCouldNotBeReadAgain) {
  const HostFixture host = MixedHost();  // users 0, 4 and 5 are to be deleted
  const struct {
    const char* what;
    StepOutcome answer;  // for the second of them, user 4
    StepEnd end;
    int32_t deleted, left;
    std::vector<int> written;
  } cases[] = {
      {"left: locked", StepOutcome::Ended(StepEnd::kStayedLocked), StepEnd::kDone, 2, 1, {0, 5}},
      {"left: no longer to be deleted", StepOutcome::Ended(StepEnd::kLeft), StepEnd::kDone, 2, 1,
       {0, 5}},
      {"read again: gone", StepOutcome::ReadFailed(4, 0, file_error::kReadPastEnd),
       StepEnd::kReadFailed, 1, 0, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringRewrite rewrite(2, c.answer);
    auto walked = Walk(host, &rewrite);
    EXPECT_EQ(walked->result.outcome.end, c.end);
    EXPECT_EQ(walked->result.totals.deleted, c.deleted);
    EXPECT_EQ(walked->result.totals.left, c.left);
    EXPECT_EQ(walked->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, c.written));
    EXPECT_EQ(walked->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, c.written));
    if (c.end == StepEnd::kReadFailed) {
      EXPECT_EQ(walked->result.outcome.record, 4);
      EXPECT_EQ(walked->result.outcome.indexRead, 0);
      EXPECT_EQ(walked->result.outcome.userRead, file_error::kReadPastEnd);
      EXPECT_EQ(walked->recorder.seen.size(), 5u);
    } else {
      EXPECT_EQ(walked->recorder.seen.size(), 6u);
    }
  }
}

// A break taken while a user is shown ends the walk there, before that user's rewrite: the user
// is counted as scanned, the files stay open and nothing more is read; a break while a record
// is waited for ends it the same way.
TEST(WalkUserBase, ABreakEndsTheWalkAfterTheUserShownAndBeforeItsRewrite) {
  const HostFixture host = MixedHost();  // users 0, 4 and 5 are to be deleted
  for (bool purge : {false, true}) {
    SCOPED_TRACE(purge ? "purge" : "preview");
    AnsweringRewrite rewrite(0, StepOutcome::Ended(StepEnd::kDone));
    auto walked = Walk(host, purge ? &rewrite : nullptr, nullptr, 5);
    EXPECT_EQ(walked->result.outcome.end, StepEnd::kBroken);
    EXPECT_EQ(walked->result.totals.scanned, 5);
    EXPECT_EQ(walked->result.totals.deleted, 1);
    EXPECT_EQ(walked->result.totals.alreadyDeleted, 1);
    EXPECT_EQ(walked->recorder.seen.size(), 5u);
    EXPECT_EQ(walked->recorder.ends, 0);
    EXPECT_EQ(walked->files.Count(Op::kClose), 0);
    EXPECT_EQ(walked->files.Bytes(host.UsersName()),
              UsersFileAfterPurge(host, purge ? std::vector<int>{0} : std::vector<int>{}));
  }
  AnsweringRewrite broken(2, StepOutcome::Ended(StepEnd::kBroken));
  auto walked = Walk(host, &broken);
  EXPECT_EQ(walked->result.outcome.end, StepEnd::kBroken);
  EXPECT_EQ(walked->result.totals.scanned, 5);
  EXPECT_EQ(walked->result.totals.deleted, 1);
  EXPECT_EQ(walked->result.totals.left, 0);
  EXPECT_EQ(walked->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {0}));
}

}  // namespace
