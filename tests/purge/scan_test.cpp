#include "purge/scan.h"

#include <gtest/gtest.h>

#include <functional>

#include "purge/call_sites.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/screen_text.h"
#include "support/step_clock.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

const CalendarDate kToday{2026, 12, 22};
const std::string kBullet = "\xFE";

// A scan over the double as the title screen leaves things: cursor hidden at (33, 8), grey.
struct ScanRun {
  MemoryFileSystem files;
  std::unique_ptr<RecordFile> users;  // kept after the scan, so only the scan closes them
  std::unique_ptr<RecordFile> index;
  Console console;
  RunState state;
  StepClock clock;
  RunEnd end;
};

void PrepareScreen(Console& console) {
  console.Initialise(7);
  console.SetCursorShape(0x26, 7);
  console.MoveCursor(33, 8);
}

std::unique_ptr<ScanRun> NewScan(const HostFixture& host) {
  auto run = std::make_unique<ScanRun>();
  BuildHost(run->files, host);
  PrepareScreen(run->console);
  return run;
}

void Scan(ScanRun& run, const HostFixture& host, int16_t daysThreshold) {
  run.users = run.files.NewRecordFile();
  run.index = run.files.NewRecordFile();
  ASSERT_EQ(run.users->Open(host.UsersName(), 1294), 0);
  ASSERT_EQ(run.index->Open(host.IndexName(), 75), 0);
  run.state.today = kToday;
  run.state.todayText = TodayText(kToday);
  run.state.daysThreshold = daysThreshold;
  RunLog none;  // never opened: the scan writes no lines
  run.end = ScanUserBase(run.console, *run.users, *run.index, run.state, none, run.clock);
}

std::string Summary(int scanned, int deleted, int alreadyDeleted) {
  std::string text = "  " + kBullet + " phew! " + std::to_string(scanned) +
                     " users scanned, and " + std::to_string(deleted) + " deleted";
  if (alreadyDeleted > 0) text += ", but " + std::to_string(alreadyDeleted) + " was already deleted!";
  return text;
}

// The records the scan wrote in order, as "file@record": the record each write is in.
std::vector<std::string> Writes(const MemoryFileSystem& files) {
  std::vector<std::string> writes;
  for (const auto& o : files.Log()) {
    if (o.operation != Op::kWrite) continue;
    for (int32_t r = o.record; r <= o.LastRecord(); ++r) {
      writes.push_back(o.name + "@" + std::to_string(r));
    }
  }
  return writes;
}

struct Fixture {
  int16_t daysThreshold;
  std::vector<std::pair<FixtureUser, bool>> users;  // and whether the scan deletes it
  int alreadyDeleted;
};

TEST(ScanUserBase, MarksExactlyTheInactiveUnflaggedUsersInBothFiles) {
  const Fixture fixtures[] = {
      {90,
       {
           {{"EXACTLY NINETY DAYS", "09-23-26", 0}, true},
           {{"EIGHTY NINE DAYS", "09-24-26", 0}, false},
           {{"FLAGGED AND AWAY", "01-01-20", 1}, false},
           {{"FLAGGED AND ACTIVE", "12-22-26", 1}, false},
           {{"FLAG TWO AND AWAY", "01-01-20", 2}, false},
           {{"CALLS TOMORROW", "12-23-26", 0}, false},
           {{"LAST SEEN IN 1998", "06-15-98", 0}, true},
           {{"LAST SEEN IN 2000", "01-01-00", 0}, true},
           {{"CALLED TODAY", "12-22-26", 0}, false},
       },
       2},
      {1,
       {
           {{"YESTERDAY", "12-21-26", 0}, true},
           {{"TODAY", "12-22-26", 0}, false},
           {{"FLAGGED YESTERDAY", "12-21-26", 1}, false},
           {{"FLAG 255", "12-21-26", 255}, false},
       },
       1},
      {365, {{{"NEXT YEAR", "01-01-27", 0}, false}, {{"A YEAR AGO", "12-22-25", 0}, true}}, 0},
  };
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.daysThreshold);
    HostFixture host;
    std::vector<int> deleted;
    std::vector<std::string> expectedWrites;
    for (const auto& [user, isDeleted] : fixture.users) {
      if (isDeleted) deleted.push_back(static_cast<int>(host.users.size()));
      host.users.push_back(user);
    }
    // Each pair's status word, then its deletion flag, pair after pair.
    for (int k : deleted) {
      for (const std::string& name : {host.UsersName(), host.IndexName()}) {
        expectedWrites.push_back(name + "@" + std::to_string(k));
      }
    }
    auto run = NewScan(host);
    Scan(*run, host, fixture.daysThreshold);

    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, 0);
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, deleted));
    EXPECT_EQ(run->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, deleted));
    // User record before index record, both at the deleted user's own record number.
    EXPECT_EQ(Writes(run->files), expectedWrites);
    EXPECT_EQ(RowText(run->console, 9),
              "  " + Summary(static_cast<int>(host.users.size()), static_cast<int>(deleted.size()),
                             fixture.alreadyDeleted));
  }
}

TEST(ScanUserBase, TheProgressLineShowsTheCountAndExactlyThirtyCharactersOfTheName) {
  const std::string longName = "A NAME THAT IS LONGER THAN THIRTY CHARACTERS";
  struct Case {
    std::vector<std::string> names;
    std::string count;
    std::string shownName;
  };
  std::vector<std::string> thousand(999, "SOMEBODY WITH A RATHER LONG NAME");
  thousand.push_back("LAST");
  const Case cases[] = {
      {{longName, "SHORT"}, "  2", "SHORT"},
      {{"SHORT", longName}, "  2", longName.substr(0, 30)},
      {{"B"}, "  1", "B"},
      {thousand, "1000", "LAST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.back());
    HostFixture host;
    for (const std::string& name : c.names) host.users.push_back({name, "12-22-26", 0});
    auto run = NewScan(host);
    // Marks on the rest of the row show how far the progress line reaches.
    run->console.SetForeground(14);
    run->console.PutText(std::string(48, 'x'));
    run->console.SetForeground(7);
    PrepareScreen(run->console);
    Scan(*run, host, 90);

    const Console& console = run->console;
    const int width = static_cast<int>(c.count.size());
    const int nameColumn = 33 + width + 1;
    const std::string name = c.shownName + std::string(30 - c.shownName.size(), ' ');
    EXPECT_EQ(CellsText(console, 33, 8, width + 1), c.count + " ");
    EXPECT_EQ(CellAttributes(console, 33, 8, width + 1), Bytes(width + 1, 0x0F));
    EXPECT_EQ(CellsText(console, nameColumn, 8, 30), name);
    EXPECT_EQ(CellAttributes(console, nameColumn, 8, 30), Bytes(30, 0x07));
    EXPECT_EQ(console.At(nameColumn + 30, 8), (Cell{'x', 14}));
    EXPECT_EQ(console.At(32, 8), (Cell{' ', 7}));
  }
}

TEST(ScanUserBase, TheSummaryStandsOnRowNineAndTheCursorIsShownOnRowEighteen) {
  const struct {
    std::vector<FixtureUser> users;
    std::string summary;
  } cases[] = {
      {{}, Summary(0, 0, 0)},
      {{{"ONE", "12-22-26", 0}, {"TWO", "01-01-20", 0}}, Summary(2, 1, 0)},
      {{{"ONE", "12-22-26", 1}, {"TWO", "01-01-20", 0}}, Summary(2, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    HostFixture host;
    host.users = c.users;
    auto run = NewScan(host);
    Scan(*run, host, 90);
    const Console& console = run->console;
    EXPECT_FALSE(run->end.goesOn);
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, 0);
    EXPECT_EQ(RowText(console, 9), "  " + c.summary);
    EXPECT_EQ(CellAttributes(console, 3, 9, 5), Bytes({3, 3, 3, 3, 7}));
    const int length = static_cast<int>(c.summary.size());
    EXPECT_EQ(CellAttributes(console, 7, 9, length - 4), Bytes(length - 4, 7));
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 18);
    EXPECT_TRUE(console.CursorVisible());
    EXPECT_EQ(run->files.Count(Op::kClose), 2);
  }
}

// Users left because a record stayed locked end the summary with ", L left in use": on row 9
// when it fits inside the frame (up to column 78), else from the comma on row 10 under the counts.
TEST(ScanUserBase, TheSummaryTellsOfUsersLeftInUse) {
  const struct {
    bool alreadyDeleted;
    std::string row9;
    std::string row10;
  } cases[] = {
      {false, Summary(3, 1, 0) + ", 2 left in use", ""},
      {true, Summary(4, 1, 1) + ",", std::string(12, ' ') + "2 left in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row9);
    HostFixture host;
    host.users = {{"AWAY", "01-01-20", 0}, {"HELD", "02-02-20", 0}, {"HELD TOO", "02-02-20", 0}};
    if (c.alreadyDeleted) host.users.push_back({"GONE", "01-01-20", 1});
    auto run = NewScan(host);
    run->files.HoldLock(host.UsersName(), 1294, 2 * 1294);
    Scan(*run, host, 90);
    EXPECT_EQ(run->end.exitStatus, 0);
    EXPECT_EQ(RowText(run->console, 9), "  " + c.row9);
    EXPECT_EQ(RowText(run->console, 10), c.row10);
    EXPECT_LE(RowText(run->console, 9).size(), 78u);
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0}));
  }
}

// A --keep word that no user matches is named on row 12 once the scan is through, cut to the
// frame; the names that match keep their users.
TEST(ScanUserBase, NamesTheKeepWordsThatNoUserMatches) {
  HostFixture host;
  host.users = {{"SYSOP", "01-01-20", 0}, {"AWAY", "01-01-20", 0}, {"ALSO AWAY", "01-01-20", 0}};
  const struct {
    std::vector<std::string> keep;
    std::string row12;
    std::vector<int> deleted;
  } cases[] = {
      {{"sysop", "#2"}, "", {1}},
      {{"#0", "Nobody", "#7"}, "    " + kBullet + " no user matches --keep Nobody, #7", {1, 2}},
      {{"Nobody @015\a" + std::string(60, 'x')},
       "    " + kBullet + " no user matches --keep Nobody @015?" + std::string(34, 'x') + "...",
       {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row12);
    auto run = NewScan(host);
    std::string why;
    for (const std::string& who : c.keep) ASSERT_TRUE(run->state.keep.Add(who, &why));
    Scan(*run, host, 90);
    EXPECT_EQ(run->end.exitStatus, 0);
    EXPECT_EQ(RowText(run->console, 12), c.row12);
    EXPECT_LE(RowText(run->console, 12).size(), 78u);
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, c.deleted));
    EXPECT_EQ(run->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, c.deleted));
  }
}

TEST(ScanUserBase, AnEmptyUserFileIsNeverRead) {
  HostFixture host;
  auto run = NewScan(host);
  run->files.AddFile(host.IndexName(), Bytes(75 * 3, 0));
  Scan(*run, host, 90);
  EXPECT_EQ(RowText(run->console, 9), "  " + Summary(0, 0, 0));
  EXPECT_EQ(run->files.Count(Op::kRead, host.UsersName()), 1);  // the end test, finding nothing
  EXPECT_EQ(run->files.Count(Op::kRead, host.IndexName()), 0);
  EXPECT_EQ(run->files.Count(Op::kWrite), 0);
}

TEST(ScanUserBase, AFailedReadEndsTheScanWithTheWarningAndNoSummary) {
  HostFixture host;
  host.users = {{"AWAY FOR YEARS", "01-01-20", 0}, {"ACTIVE", "12-22-26", 0}};
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> spoil;
    const char* countShown;
    bool firstDeleted;  // the first user was deleted before the failure
  } cases[] = {
      {"users.dat ends in a partial record",
       [&](MemoryFileSystem& files) {
         Bytes bytes = files.Bytes(host.UsersName());
         bytes.resize(bytes.size() + 12, 0xAA);
         files.AddFile(host.UsersName(), bytes);
       },
       "  2", true},
      {"users.idx holds fewer records",
       [&](MemoryFileSystem& files) {
         Bytes bytes = files.Bytes(host.IndexName());
         bytes.resize(75);
         files.AddFile(host.IndexName(), bytes);
       },
       "  1", true},
      {"users.idx ends in a partial record",
       [&](MemoryFileSystem& files) {
         Bytes bytes = files.Bytes(host.IndexName());
         bytes.resize(75 + 40);
         files.AddFile(host.IndexName(), bytes);
       },
       "  1", true},
      // users.idx is read ahead whole with the first pair.
      {"the read of users.idx fails",
       [&](MemoryFileSystem& files) { files.FailNth(Op::kRead, 1, 5, host.IndexName()); }, "   ",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = NewScan(host);
    c.spoil(run->files);
    Scan(*run, host, 90);
    const Console& console = run->console;
    EXPECT_FALSE(run->end.goesOn);
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, 1);
    EXPECT_EQ(CellsText(console, 33, 8, 3), c.countShown);
    EXPECT_EQ(RowText(console, 9),
              "  " + kBullet + " something went wrong when the userbase was read, try again!");
    EXPECT_EQ(CellAttributes(console, 1, 9, 5), Bytes({3, 3, 3, 3, 7}));
    EXPECT_EQ(RowText(console, 10), "    maybe it was accessed by another program!");
    EXPECT_EQ(CellAttributes(console, 1, 10, 45), Bytes(45, 7));
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 11);
    EXPECT_TRUE(console.CursorVisible());
    EXPECT_EQ(run->files.Count(Op::kClose), 0);
    // The user deleted before the failure stays deleted.
    const Bytes& users = run->files.Bytes(host.UsersName());
    EXPECT_EQ(users[252] == 16 && users[253] == 0, c.firstDeleted);
    EXPECT_EQ(run->files.Bytes(host.IndexName())[74] == 1, c.firstDeleted);
    EXPECT_EQ(run->files.Count(Op::kWrite), c.firstDeleted ? 2 : 0);
  }
}

TEST(ScanUserBase, EveryUntestedOperationIsFatalAtItsOwnPlace) {
  HostFixture host;
  host.users = {{"FIRST AWAY", "01-01-20", 0}, {"SECOND AWAY", "02-02-20", 0}};
  // Where one unlock lets go of a stretch, the two users in a row are locked and read again as
  // one stretch, and the batch's locks go together, one unlock a file; else each pair's two.
  const bool together = !NewScan(host)->files.MandatoryLocks();
  struct Case {
    Op operation;
    int n;
    int error;
    CodeLocation where;
    std::vector<int> usersWritten;
    std::vector<int> indexWritten;
  };
  std::vector<Case> cases = {
      // users.dat is read ahead at the first end test (two reads: its records, then nothing),
      // users.idx at the first index read; each rewrite (or the stretch) reads the index
      // records and then the user records again; the last end test reads users.dat once more.
      {Op::kRead, 1, 6, CallSite(FileStep::kUsersAtEnd), {}, {}},
      {Op::kRead, 2, 6, CallSite(FileStep::kUsersAtEnd), {}, {}},
      {Op::kRead, 5, 6, CallSite(FileStep::kFreshReadIndex), {}, {}},
      {Op::kRead, 6, 6, CallSite(FileStep::kFreshReadUser), {}, {}},
      {Op::kRead, together ? 7 : 9, 6, CallSite(FileStep::kUsersAtEnd), {0, 1}, {0, 1}},
      // Each rewrite (or the stretch) locks the user records, then the index records, and lets
      // go of both.
      {Op::kLock, 1, 6, CallSite(FileStep::kLockUser), {}, {}},
      {Op::kLock, 2, 6, CallSite(FileStep::kLockIndex), {}, {}},
      // Each pair's status word, then its flag; then the locks let go of (each pair's after its
      // writes, where they do not go together: a failure there leaves the next pair unwritten).
      {Op::kUnlock, 1, 6, CallSite(FileStep::kUnlockUser), together ? std::vector<int>{0, 1}
                                                                    : std::vector<int>{0},
       together ? std::vector<int>{0, 1} : std::vector<int>{0}},
      {Op::kUnlock, together ? 2 : 4, 6, CallSite(FileStep::kUnlockIndex), {0, 1}, {0, 1}},
      {Op::kWrite, 1, 101, CallSite(FileStep::kWriteUser), {}, {}},
      {Op::kWrite, 2, 101, CallSite(FileStep::kWriteIndex), {0}, {}},
      {Op::kWrite, 3, 101, CallSite(FileStep::kWriteUser), {0}, {0}},
      {Op::kWrite, 4, 101, CallSite(FileStep::kWriteIndex), {0, 1}, {0}},
      {Op::kClose, 1, 6, CallSite(FileStep::kCloseUsers), {0, 1}, {0, 1}},
      {Op::kClose, 2, 6, CallSite(FileStep::kCloseIndex), {0, 1}, {0, 1}},
  };
  if (!together) {
    // The second pair's own read again and locks.
    cases.push_back({Op::kRead, 8, 6, CallSite(FileStep::kFreshReadUser), {0}, {0}});
    cases.push_back({Op::kLock, 4, 6, CallSite(FileStep::kLockIndex), {0}, {0}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(OperationName(c.operation)) + " " + std::to_string(c.n));
    auto run = NewScan(host);
    run->files.FailNth(c.operation, c.n, c.error);
    Scan(*run, host, 90);
    EXPECT_FALSE(run->end.goesOn);
    EXPECT_TRUE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, c.error);
    EXPECT_EQ(run->end.where.segment, c.where.segment);
    EXPECT_EQ(run->end.where.offset, c.where.offset);
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, c.usersWritten));
    EXPECT_EQ(run->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, c.indexWritten));
    EXPECT_EQ(RowText(run->console, 9), "");
    // Only the lock whose letting go failed is still held: the stretch's on that file, or one
    // pair's.
    EXPECT_EQ(run->files.LocksHeld(), c.operation != Op::kUnlock ? 0 : 1);
  }
}

// A break request, and what the files held when the console took it.
class WatchedBreak final : public BreakSource {
 public:
  explicit WatchedBreak(const MemoryFileSystem& files) : files_(files) {}
  const volatile std::sig_atomic_t& Flag() const override { return requested; }
  void Clear() override { requested = 0; }
  void DiscardWaitingInput() override {
    locksAtBreak = files_.LocksHeld();
    writesAtBreak = files_.Count(Op::kWrite);
  }
  volatile std::sig_atomic_t requested = 0;
  int locksAtBreak = -1;
  int writesAtBreak = -1;

 private:
  const MemoryFileSystem& files_;
};

// What the presenter is asked to show, with the number of sleeps of the wait by then; it finds a
// frame due at every ask, and checks that no record is locked when it is asked.
class ShownWhileWaiting final : public Presenter {
 public:
  ShownWhileWaiting(const Console& console, const MemoryFileSystem& files, const StepClock& clock)
      : console_(console), files_(files), clock_(clock) {}
  bool FrameDue(bool) override {
    EXPECT_EQ(files_.LocksHeld(), 0) << "asked for a frame while a record is locked";
    return true;
  }
  void Present() override {
    frames.emplace_back(clock_.sleeps.size(), CellsText(console_, 33, 8, 18));
  }
  void Finish() override {}
  // The frames of the user at the count, as (sleeps by then, the progress line's first cells).
  std::vector<std::pair<std::size_t, std::string>> FramesOf(const std::string& count) const {
    std::vector<std::pair<std::size_t, std::string>> of;
    for (const auto& frame : frames) {
      if (frame.second.compare(0, count.size(), count) == 0) of.push_back(frame);
    }
    return of;
  }
  std::vector<std::pair<std::size_t, std::string>> frames;

 private:
  const Console& console_;
  const MemoryFileSystem& files_;
  const StepClock& clock_;
};

// A user whose record another program keeps locked throughout is left as it is and not counted
// as deleted. That holds whether the lock binds reads (the pair's read is refused and waited for)
// or not (the pair's lock is). The progress line shows the user, with its name only when its user
// record could be read, and the presenter is asked to show it before the first sleep and at each
// try. A break during the wait is taken there, with no lock held and nothing of the pair
// written, and the scan ends at once without a summary.
TEST(ScanUserBase, LeavesARecordHeldLockedAndActsOnABreakWhileWaitingForIt) {
  HostFixture host;
  host.users = {{"AWAY", "01-01-20", 0}, {"HELD BY A NODE", "02-02-20", 0},
                {"ALSO AWAY", "03-03-20", 0}};
  for (int model = 0; model < 4; ++model) {
    const bool mandatory = model >= 2;
    const bool breakWhileWaiting = model % 2 == 1;
    SCOPED_TRACE(std::string(breakWhileWaiting ? "a break during the wait" : "no break") +
                 (mandatory ? ", binding locks" : ", advisory locks"));
    auto run = NewScan(host);
    run->files.SetMandatoryLocks(mandatory);
    run->files.HoldLock(host.UsersName(), 1294, 1294);
    WatchedBreak breaks(run->files);
    run->console.SetBreakSource(&breaks);
    ShownWhileWaiting shown(run->console, run->files, run->clock);
    run->console.SetPresenter(&shown);
    run->clock.onSleep = [&](int n) {
      if (breakWhileWaiting && n == 3) breaks.requested = 1;
    };
    Scan(*run, host, 90);
    // The user waited for is shown before the first sleep and after each; where its read was
    // refused, also as the scan sees it before the wait, and when it gives it up (users seen
    // with no lock held).
    const auto waited = shown.FramesOf("  2 ");
    ASSERT_FALSE(waited.empty());
    EXPECT_EQ(waited[0].first, 0u);
    EXPECT_EQ(waited[0].second,
              mandatory ? "  2 " + std::string(14, ' ') : "  2 HELD BY A NODE");
    const std::size_t seen = mandatory ? breakWhileWaiting ? 1 : 2 : 0;
    EXPECT_EQ(waited.size(), run->clock.sleeps.size() + 1 + seen);
    const std::vector<int> written =
        breakWhileWaiting ? std::vector<int>{0} : std::vector<int>{0, 2};
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, written));
    EXPECT_EQ(run->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, written));
    EXPECT_EQ(run->files.LocksHeld(), 0);
    if (breakWhileWaiting) {
      EXPECT_TRUE(run->end.broken);
      EXPECT_EQ(run->end.exitStatus, 255);
      EXPECT_EQ(run->clock.sleeps.size(), 3u);
      EXPECT_EQ(breaks.locksAtBreak, 0);
      EXPECT_EQ(breaks.writesAtBreak, 2);  // the first pair only
      EXPECT_EQ(CellsText(run->console, 67, 8, 2), "^C");
      EXPECT_EQ(RowText(run->console, 9), "");
    } else {
      EXPECT_FALSE(run->end.broken);
      EXPECT_EQ(run->end.exitStatus, 0);
      EXPECT_GE(run->clock.Slept(), std::chrono::milliseconds(5000));
      const std::string summary = Summary(3, 2, 0);
      EXPECT_EQ(CellsText(run->console, 3, 9, static_cast<int>(summary.size())), summary);
      EXPECT_EQ(breaks.writesAtBreak, -1);
    }
  }
}

}  // namespace
