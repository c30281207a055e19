// dormcut-undo --prune-before N and --prune-age DAYS: the runs kept and dropped, the locks held
// while the cut log is renamed over the old one, the numbers going on after a cut, an undo after
// it, and every operation of a cut failed in turn.
#include "undo/log_cut.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "purge/run.h"
#include "support/host_fixture.h"
#include "support/memory_process_user.h"
#include "support/undo_host.h"
#include "userbase/run_lock.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

// Deleted at 90 days: 0, 2, 3 and 4; at 1000 days: 0 and 4; at 20000 days: nobody.
HostFixture Board() {
  HostFixture host;
  host.users = {{"GONE SINCE 1998", "06-15-98", 0},
                {"CALLED LAST WEEK", "12-15-26", 0},
                {"AWAY FOR A YEAR", "12-01-25", 0},
                {"AWAY FOR TWO", "11-30-24", 0},
                {"AWAY SINCE 2020", "01-01-20", 0}};
  return host;
}

// A second host whose purges share the first one's log.
HostFixture Neighbour() {
  HostFixture host = Board();
  host.hostPath = "C:\\BBS2\\";
  host.dataPath = "C:\\BBS2\\DATA\\";
  return host;
}

int PurgeNeighbour(MemoryFileSystem& files) {
  Console console;
  console.Initialise(7);
  MemoryProcessUser user(files);
  RunLog log(ClockTime{5, 0, 0});
  const RunEnd end =
      RunPurge(console, files, user, {"--log", "C:\\BBS\\DATA\\dormcut.log", "C:\\BBS2", "90"},
               CalendarDate{2026, 12, 22}, log);
  log.Finish(false);
  return end.exitStatus;
}

// The log's lines of the runs in `runs`, in their order.
std::string LinesOf(const std::string& log, const std::set<int32_t>& runs) {
  std::istringstream lines(log);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (runs.count(static_cast<int32_t>(std::stol(line))) > 0) kept += line + "\n";
  }
  return kept;
}

// Seven runs: a purge taken back whole (1, 2), a purge taken back in part (3, 4), another host's
// purge (5), a night that deleted nobody (6) and the last purge (7).
struct History {
  History() {
    BuildHost(files, host);
    BuildHost(files, Neighbour());
    EXPECT_EQ(PurgeHost(files, "90"), 0);                          // 1: 0, 2, 3, 4
    EXPECT_EQ(UndoHost(files, {}).status, 0);                      // 2
    EXPECT_EQ(PurgeHost(files, "1000"), 0);                        // 3: 0, 4
    EXPECT_EQ(UndoHost(files, {"--user", "#0"}).status, 0);        // 4
    EXPECT_EQ(PurgeNeighbour(files), 0);                           // 5
    EXPECT_EQ(PurgeHost(files, "20000"), 0);                       // 6: nobody
    EXPECT_EQ(PurgeHost(files, "300"), 0);                         // 7: 0, 2, 3
    log = FileText(files, host.LogName());
  }
  HostFixture host = Board();
  MemoryFileSystem files;
  std::string log;
};

TEST(CutTheLog, DropsTheRunsBeforeTheLimitButThoseAnUndoCouldStillNeed) {
  const struct {
    std::vector<std::string> words;
    int32_t before;
    std::set<int32_t> kept;
    int keptBefore;  // of them, before the limit
  } cases[] = {
      // 3 is not fully undone (4 took back one of its two users), 4 undid it, 5 is another
      // host's.
      {{"--prune-before", "7"}, 7, {3, 4, 5, 7}, 3},
      {{"--prune-before", "7", "--prune-undoable"}, 7, {7}, 0},
      // The last run is kept whatever the limit: the next run's number follows it.
      {{"--prune-before=100", "--prune-undoable"}, 100, {7}, 1},
      {{"--prune-before", "3"}, 3, {3, 4, 5, 6, 7}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    History history;
    const std::string kept = LinesOf(history.log, c.kept);
    std::string said = "cut the log C:\\BBS\\DATA\\dormcut.log before run " +
                       std::to_string(c.before) + ": " + std::to_string(7 - c.kept.size()) +
                       " runs dropped (" + std::to_string(history.log.size() - kept.size()) +
                       " bytes), " + std::to_string(c.kept.size()) + " kept";
    if (c.keptBefore > 0) {
      said += " (" + std::to_string(c.keptBefore) + " of them before run " +
              std::to_string(c.before) + ": runs that an undo could still need)";
    }
    std::vector<std::string> dry = c.words;
    dry.push_back("--dry-run");
    const Undone tried = UndoHost(history.files, dry);
    EXPECT_EQ(tried.status, 0) << tried.err;
    EXPECT_EQ(tried.out, "dry run, nothing is written: would " + said + "\n");
    EXPECT_EQ(FileText(history.files, history.host.LogName()), history.log);

    const Undone cut = UndoHost(history.files, c.words);
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.err, "");
    EXPECT_EQ(cut.out, said + "\n");
    EXPECT_EQ(FileText(history.files, history.host.LogName()), kept);
    EXPECT_FALSE(history.files.HasFile(history.host.LogName() + ".cut"));
    EXPECT_EQ(history.files.TextFileLocksHeld(), 0);
    EXPECT_EQ(history.files.LocksHeld(), 0);

    // Nothing more to cut: the log is left alone.
    const Undone again = UndoHost(history.files, c.words);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out.substr(0, 15), "nothing to cut ") << again.out;
    EXPECT_EQ(FileText(history.files, history.host.LogName()), kept);
  }
}

// After a cut the runs go on from the last run's number, and an undo of a run kept takes its
// users back byte for byte.
TEST(CutTheLog, TheNumbersGoOnAndAnUndoOfARunKeptTakesItBack) {
  History history;
  ASSERT_EQ(UndoHost(history.files, {"--prune-before", "7"}).status, 0);
  const Undone last = UndoHost(history.files, {});  // 8: of 7
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_NE(last.out.find("restored 3 of the 3 users run 7 deleted, 0 left"), std::string::npos);
  const Undone third = UndoHost(history.files, {"--run", "3"});  // 9: of 3, its user 0 restored
  EXPECT_EQ(third.status, 0) << third.err;                        // by 4 before
  EXPECT_NE(third.out.find("already restored (run 4)"), std::string::npos) << third.out;
  EXPECT_EQ(history.files.Bytes(history.host.UsersName()), UsersFileBytes(history.host));
  EXPECT_EQ(history.files.Bytes(history.host.IndexName()), IndexFileBytes(history.host));
  EXPECT_EQ(PurgeHost(history.files, "90"), 0);
  EXPECT_EQ(LogEntries(FileText(history.files, history.host.LogName())).back().run, 10);

  // Cut back to its last run alone, the log still goes on from there.
  ASSERT_EQ(UndoHost(history.files, {"--prune-before", "11", "--prune-undoable"}).status, 0);
  EXPECT_EQ(LogEntries(FileText(history.files, history.host.LogName())).front().run, 10);
  EXPECT_EQ(PurgeHost(history.files, "90"), 0);
  EXPECT_EQ(LogEntries(FileText(history.files, history.host.LogName())).back().run, 11);
}

// --prune-age DAYS: the runs before the first that started in the last DAYS days.
TEST(CutTheLog, ByAgeDropsTheRunsBeforeTheFirstOfTheLastDays) {
  const struct {
    const char* days;
    std::set<int32_t> kept;
  } cases[] = {{"30", {2, 3}}, {"0", {3}}, {"100", {1, 2, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    const HostFixture host = Board();
    MemoryFileSystem files;
    BuildHost(files, host);
    for (const CalendarDate& night :
         {CalendarDate{2026, 10, 1}, CalendarDate{2026, 11, 23}, CalendarDate{2026, 12, 20}}) {
      ASSERT_EQ(PurgeHost(files, "20000", night), 0);
    }
    const std::string log = FileText(files, host.LogName());
    const Undone cut = UndoHost(files, {"--prune-age", c.days}, CalendarDate{2026, 12, 23});
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(FileText(files, host.LogName()), LinesOf(log, c.kept)) << cut.out;
  }
}

// The cut log goes over the old one while this host's run lock is held, and on POSIX the log's
// lock too (on Windows, where an open file keeps its name, the log is closed just before): a
// purge started then is refused, and no line of it is lost.
TEST(CutTheLog, ThePurgesAreKeptOutWhileTheCutLogIsRenamedOverTheOld) {
  for (const bool overOpenFiles : {true, false}) {
    SCOPED_TRACE(overOpenFiles);
    History clean;
    clean.files.SetRenamesOverOpenFiles(overOpenFiles);
    const std::size_t before = clean.files.Log().size();
    ASSERT_EQ(UndoHost(clean.files, {"--prune-before", "7"}).status, 0);
    std::size_t rename = before;
    while (clean.files.Log()[rename].operation != Op::kRename) ++rename;

    History history;
    history.files.SetRenamesOverOpenFiles(overOpenFiles);
    int refused = -1;
    history.files.BeforeNth(static_cast<int>(rename) + 1, [&](MemoryFileSystem& f) {
      if (refused != -1) return;  // the purge's own first operation comes at the same count
      refused = 0;
      EXPECT_EQ(f.LocksHeld() - f.LocksHeld(kRunLockOffset), 1);  // the run lock
      EXPECT_EQ(f.TextFileLocksHeld(), overOpenFiles ? 1 : 0);
      refused = PurgeHost(f, "90");
    });
    ASSERT_EQ(UndoHost(history.files, {"--prune-before", "7"}).status, 0);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(FileText(history.files, history.host.LogName()), LinesOf(history.log, {3, 4, 5, 7}));
  }
}

// Whichever operation of the cut fails, the log is the old one or the cut one, whole, and the next
// purge goes on from run 8.
TEST(CutTheLog, AFailureAtAnyOperationLeavesTheOldLogOrTheCutOne) {
  History clean;
  const std::size_t start = clean.files.Log().size();
  ASSERT_EQ(UndoHost(clean.files, {"--prune-before", "7"}).status, 0);
  const std::vector<MemoryFileSystem::LoggedOperation> operations(
      clean.files.Log().begin() + static_cast<std::ptrdiff_t>(start), clean.files.Log().end());
  const std::string cutLog = LinesOf(clean.log, {3, 4, 5, 7});
  std::map<Op, int> seen;
  std::set<bool> cutOrNot;
  for (const auto& failing : operations) {
    const int n = ++seen[failing.operation];
    SCOPED_TRACE(std::string(OperationName(failing.operation)) + " " + std::to_string(n) + " of " +
                 failing.name);
    History history;
    const std::map<Op, int> counted = [&] {
      std::map<Op, int> counts;
      for (const auto& o : history.files.Log()) ++counts[o.operation];
      return counts;
    }();
    const auto at = counted.find(failing.operation);
    history.files.FailNth(failing.operation, n + (at != counted.end() ? at->second : 0), 154);
    const Undone cut = UndoHost(history.files, {"--prune-before", "7"});
    const std::string log = FileText(history.files, history.host.LogName());
    EXPECT_TRUE(log == history.log || log == cutLog) << cut.out << cut.err;
    cutOrNot.insert(log == cutLog);
    if (log == history.log) {
      EXPECT_EQ(cut.status, 1) << cut.out;
    }
    if (failing.operation != Op::kRemove) {
      EXPECT_FALSE(history.files.HasFile(history.host.LogName() + ".cut"));
    }
    EXPECT_EQ(history.files.TextFileLocksHeld(), 0);
    EXPECT_EQ(PurgeHost(history.files, "9000"), 0);
    EXPECT_EQ(LogEntries(FileText(history.files, history.host.LogName())).back().run, 8);
  }
  // Failures before the rename and after it.
  EXPECT_EQ(cutOrNot, (std::set<bool>{false, true}));
}

}  // namespace
