#include "report/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "userbase/host_records.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"
#include "support/step_clock.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Words = std::vector<std::string>;

const CalendarDate kToday{2026, 12, 22};

HostFixture MixedHost() {
  HostFixture host;
  host.users = {
      {"Sysop", "12-03-26", 1},        // already deleted
      {"Old Al", "06-29-24", 0},       // delete
      {"Recent", "12-13-26", 0},       // kept
      {"Guarded", "01-01-20", 7},      // protected
      {"Nobody", "", 0},               // no date: delete
      {"Edge", "09-23-26", 0},         // exactly 90 days: delete
      {"Ahead", "12-23-26", 1},        // already deleted, one day ahead
  };
  return host;
}

struct Result {
  int status;
  std::string out;
  std::string err;
};

// The preview run by root when `asRoot`.
Result RunWith(MemoryFileSystem& files, const Words& words, StepClock* waited = nullptr,
               bool asRoot = false) {
  std::ostringstream out;
  std::ostringstream err;
  StepClock clock;
  MemoryProcessUser user(files);
  user.RunAsRoot(asRoot);
  const int status = RunReport(files, user, words, kToday, out, err, CalendarDate{}, true,
                               waited != nullptr ? *waited : clock);
  return Result{status, out.str(), err.str()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void MakeAllReadOnly(MemoryFileSystem& files, const HostFixture& host) {
  for (const std::string& name : {host.ConfigName(), host.UsersName(), host.IndexName()}) {
    files.AddFile(name, files.Bytes(name), true);
  }
}

TEST(RunReport, ListsEveryUserWithDormcutsDecisionAndTotalsAndWritesNothing) {
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only files" : "writable files");
    const HostFixture host = MixedHost();
    MemoryFileSystem files;
    BuildHost(files, host);
    if (readOnly) MakeAllReadOnly(files, host);
    // A purge running and a node holding a record neither stop nor change the preview where
    // locks are advisory (as on POSIX; where they bind reads, see the locked rows below).
    files.SetMandatoryLocks(false);
    files.HoldLock(host.UsersName(), int64_t{1} << 62, 1);
    files.HoldLock(host.UsersName(), 1294, 1294);
    const Result result = RunWith(files, {"--csv", "C:\\BBS", "90"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{
                                     "record,name,last_call,valid_date,days_inactive,decision\r",
                                     "0,Sysop,12-03-26,true,19,already-deleted\r",
                                     "1,Old Al,06-29-24,true,906,delete\r",
                                     "2,Recent,12-13-26,true,9,kept\r",
                                     "3,Guarded,01-01-20,true,2547,protected\r",
                                     "4,Nobody,,false,9884,delete\r",
                                     "5,Edge,09-23-26,true,90,delete\r",
                                     "6,Ahead,12-23-26,true,-1,already-deleted\r",
                                 }));
    EXPECT_EQ(files.Count(Op::kWrite), 0);
    EXPECT_EQ(files.Count(Op::kLock), 0);
    EXPECT_EQ(files.Bytes(host.UsersName()), UsersFileBytes(host));
    EXPECT_EQ(files.Bytes(host.IndexName()), IndexFileBytes(host));
    EXPECT_EQ(files.Count(Op::kClose), 3);
  }
}

// Where locks bind reads (Windows), a record a node holds is waited for, 5 s at most, and its
// user, when the wait did not get it, is listed as locked, in every format: not read, so with no
// days and no last call, and its name only when its user record was read. A lock let go during
// the wait changes nothing.
TEST(RunReport, ARecordANodeHoldsWhereLocksBindReadsIsListedAsLocked) {
  const HostFixture host = MixedHost();
  const struct {
    const char* what;
    Words words;
    std::vector<std::string> rows;  // the rows of users 1 and 4 (3 and 5 for the table)
  } cases[] = {
      {"table", {"C:\\BBS", "90"},
       {"      1         locked           (not read)                ",
        "      4         locked           (not read)                Nobody"}},
      {"csv", {"--csv", "C:\\BBS", "90"}, {"1,,,false,,locked\r", "4,Nobody,,false,,locked\r"}},
      {"json", {"--json", "C:\\BBS", "90"},
       {"{\"record\":1,\"name\":\"\",\"last_call\":null,\"valid_date\":false,"
        "\"days_inactive\":null,\"decision\":\"locked\"},",
        "{\"record\":4,\"name\":\"Nobody\",\"last_call\":null,\"valid_date\":false,"
        "\"days_inactive\":null,\"decision\":\"locked\"},"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    BuildHost(files, host);
    files.SetMandatoryLocks(true);
    files.HoldLock(host.UsersName(), 1294, 1294);  // Old Al's user record
    files.HoldLock(host.IndexName(), 4 * 75, 75);  // Nobody's index record
    StepClock clock;
    const Result result = RunWith(files, c.words, &clock);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_GE(clock.Slept(), std::chrono::milliseconds(10000));
    EXPECT_LT(clock.Slept(), std::chrono::milliseconds(10100));
    const std::vector<std::string> lines = Lines(result.out);
    const std::size_t first = c.words.size() == 2 ? 5 : 2;  // the table's heading is longer
    ASSERT_GT(lines.size(), first + 3) << result.out;
    EXPECT_EQ(lines[first], c.rows[0]);
    EXPECT_EQ(lines[first + 3], c.rows[1]);
    if (c.words.size() == 2) {
      EXPECT_EQ(lines[lines.size() - 2], "dormcut would report: 7 users scanned, and 1 deleted, "
                                         "but 2 was already deleted!, 2 left in use");
      EXPECT_EQ(lines.back(), "delete 1, already-deleted 2, kept 1, protected 1, locked 2");
    }
  }

  MemoryFileSystem files;
  BuildHost(files, host);
  files.SetMandatoryLocks(true);
  files.HoldLock(host.UsersName(), 1294, 1294);
  StepClock clock;
  clock.onSleep = [&](int n) {
    if (n == 3) files.ReleaseHeldLocks(host.UsersName());
  };
  const Result result = RunWith(files, {"--csv", "--only", "locked", "C:\\BBS", "90"}, &clock);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Lines(result.out).size(), 1u) << result.out;
}

// Where locks bind reads, a purge's lock on the whole log keeps the preview's look for a run cut
// short out of it: the preview waits for it as for a record, and then says a purge holds it, so
// that its listing may be out of date; a lock let go during the wait lets it read the log.
TEST(RunReport, APurgesLockOnTheLogIsWaitedForAndThenSaid) {
  const HostFixture host = MixedHost();
  for (bool letGo : {false, true}) {
    SCOPED_TRACE(letGo ? "let go" : "held");
    MemoryFileSystem files;
    BuildHost(files, host);
    const std::string line = "1\tend\t0\t0\t0\tcomplete\t0\n";
    files.AddFile(host.LogName(), std::vector<uint8_t>(line.begin(), line.end()));
    files.SetMandatoryLocks(true);
    files.HoldLock(host.LogName(), 0, INT64_MAX);
    StepClock clock;
    clock.onSleep = [&](int n) {
      if (n == 4 && letGo) files.ReleaseHeldLocks(host.LogName());
    };
    const Result result = RunWith(files, {"--csv", "C:\\BBS", "90"}, &clock);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Lines(result.out).size(), 8u);
    EXPECT_EQ(result.err, letGo ? "" : "dormcut-report: the log C:\\BBS\\DATA\\dormcut.log is in "
                                       "use by a purge: what it deletes is not yet seen here\n");
    EXPECT_EQ(clock.Slept() >= std::chrono::milliseconds(5000), !letGo);
    EXPECT_LT(clock.Slept(), std::chrono::milliseconds(5100));
    EXPECT_GT(files.Count(Op::kRead, host.LogName()), 1);
  }
}

TEST(RunReport, OnlyDeleteListsTheUsersDormcutWouldDeleteAndTheTotalsStillCountAll) {
  const HostFixture host = MixedHost();
  MemoryFileSystem files;
  BuildHost(files, host);
  const Result result = RunWith(files, {"C:\\BBS\\", "90", "--only", "delete"});
  EXPECT_EQ(result.status, 0);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 10u) << result.out;
  EXPECT_EQ(lines[0], "preview of dormcut C:\\BBS\\ 90 on 12-22-26: nothing is written");
  // The data directory as tarnwick.dat names it: a copied host that still points at the
  // original's data shows at once.
  EXPECT_EQ(lines[1], "data directory C:\\BBS\\DATA\\ (named in C:\\BBS\\tarnwick.dat)");
  EXPECT_EQ(lines[4], "      1    906  delete           06-29-24                  Old Al");
  EXPECT_EQ(lines[5], "      4   9884  delete           (empty)                   Nobody");
  EXPECT_EQ(lines[6], "      5     90  delete           09-23-26                  Edge");
  EXPECT_EQ(lines[8],
            "dormcut would report: 7 users scanned, and 3 deleted, but 2 was already deleted!");
  EXPECT_EQ(lines[9], "delete 3, already-deleted 2, kept 1, protected 1");
}

// Users kept by --keep that dormcut would delete show as kept-by-option, in every form and in
// the totals; a word that no user matches is said on standard error, and the listing goes on.
TEST(RunReport, KeptUsersAreKeptByOptionInEveryFormAndAWordMatchingNoUserIsSaid) {
  const HostFixture host = MixedHost();
  MemoryFileSystem files;
  BuildHost(files, host);
  const Words keep = {"--keep", "#1", "--keep=nobody  ", "--keep", "sysop", "--keep", "#70"};
  const std::string unmatched = "dormcut-report: no user matches --keep '#70': it keeps nobody\n";
  const struct {
    Words options;
    std::vector<std::string> wanted;  // the lines that must be in the listing
  } cases[] = {
      {{}, {"      1    906  kept-by-option   06-29-24                  Old Al",
            "      0     19  already-deleted  12-03-26                  Sysop",
            "dormcut would report: 7 users scanned, and 1 deleted, but 2 was already deleted!",
            "delete 1, already-deleted 2, kept 1, protected 1, kept-by-option 2"}},
      {{"--csv"}, {"1,Old Al,06-29-24,true,906,kept-by-option\r",
                   "4,Nobody,,false,9884,kept-by-option\r", "5,Edge,09-23-26,true,90,delete\r"}},
      {{"--json"}, {"{\"record\":1,\"name\":\"Old Al\",\"last_call\":\"06-29-24\","
                    "\"valid_date\":true,\"days_inactive\":906,\"decision\":\"kept-by-option\"},"}},
      {{"--only", "kept-by-option", "--csv"},
       {"1,Old Al,06-29-24,true,906,kept-by-option\r", "4,Nobody,,false,9884,kept-by-option\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    Words words = keep;
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.insert(words.end(), {"C:\\BBS", "90"});
    const Result result = RunWith(files, words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, unmatched);
    const std::vector<std::string> lines = Lines(result.out);
    for (const std::string& line : c.wanted) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << line << "\n" << result.out;
    }
    if (c.options.size() == 3) {
      EXPECT_EQ(lines.size(), 3u) << result.out;
    }
  }
  EXPECT_EQ(files.Count(Op::kWrite), 0);
}

// A user kept by --keep and a user another program holds locked, side by side: the listing's
// counts and dormcut's summary name both, the profile counts both at every day count, and a keep
// word for the locked record is one that matches a user.
TEST(RunReport, KeptByOptionAndLockedAreCountedApartInTheListingAndTheProfile) {
  const HostFixture host = MixedHost();
  const Words keep = {"--keep", "#1", "--keep", "#4"};
  const struct {
    Words options;
    std::vector<std::string> wanted;  // the lines that must be in the output
  } cases[] = {
      {{"C:\\BBS", "90"},
       {"dormcut would report: 7 users scanned, and 1 deleted, but 2 was already deleted!, "
        "1 left in use",
        "delete 1, already-deleted 2, kept 1, protected 1, kept-by-option 1, locked 1"}},
      {{"--profile", "--csv", "C:\\BBS"},
       {"days,delete,share,protected,kept,already_deleted,kept_by_option,locked\r",
        "30,1,14.3,1,1,2,1,1\r", "1095,0,0.0,1,3,2,0,1\r", "1825,0,0.0,1,3,2,0,1\r"}},
      {{"--profile", "C:\\BBS"},
       {"7 users scanned, 2 already deleted at every day count, 1 locked by another program",
        "kept by --keep: 1 at 30 days, 0 at 1825 days"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    MemoryFileSystem files;
    BuildHost(files, host);
    files.SetMandatoryLocks(true);
    files.HoldLock(host.IndexName(), 4 * 75, 75);  // Nobody's index record
    Words words = keep;
    words.insert(words.end(), c.options.begin(), c.options.end());
    StepClock clock;
    const Result result = RunWith(files, words, &clock);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = Lines(result.out);
    for (const std::string& line : c.wanted) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
          << line << "\n" << result.out;
    }
    EXPECT_EQ(files.Count(Op::kWrite), 0);
  }
}

TEST(RunReport, AHostFileThatCannotBeOpenedOrReadIsStatusOneWithTheFileNamed) {
  const HostFixture host = MixedHost();
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> spoil;
    std::string message;
  } cases[] = {
      {"no tarnwick.dat", [&](MemoryFileSystem& f) { f.RemoveFile(host.ConfigName()); },
       "dormcut-report: cannot open C:\\BBS\\tarnwick.dat (error 2: file not found)\n"},
      {"no users.idx", [&](MemoryFileSystem& f) { f.RemoveFile(host.IndexName()); },
       "dormcut-report: cannot open C:\\BBS\\DATA\\users.idx (error 2: file not found)\n"},
      {"users.dat open denied",
       [&](MemoryFileSystem& f) { f.FailNth(Op::kOpen, 1, 5, host.UsersName()); },
       "dormcut-report: cannot open C:\\BBS\\DATA\\users.dat (error 5: access denied)\n"},
      {"short tarnwick.dat",
       [&](MemoryFileSystem& f) {
         f.AddFile(host.ConfigName(), std::vector<uint8_t>(ConfigRecord::kSize - 1, 0));
       },
       "dormcut-report: C:\\BBS\\tarnwick.dat could not be read (error 100: a record could not "
       "be read whole); dormcut would end with runtime error 100\n"},
      {"tarnwick.dat close fails",
       [&](MemoryFileSystem& f) { f.FailNth(Op::kClose, 1, 6, host.ConfigName()); },
       "dormcut-report: C:\\BBS\\tarnwick.dat could not be closed (error 6: invalid handle); "
       "dormcut would end with runtime error 6\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* format : {"--csv", "--json"}) {
      MemoryFileSystem files;
      BuildHost(files, host);
      c.spoil(files);
      const Result result = RunWith(files, {format, "C:\\BBS", "90"});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, c.message);
    }
  }
}

// Run as root on the board's host, a switch to its owner that fails ends the preview before
// anything of the host is opened.
TEST(RunReport, AFailedSwitchToTheHostsOwnerListsNothingAndOpensNothing) {
  const HostFixture host = MixedHost();
  MemoryFileSystem files;
  BuildHost(files, host);
  files.SetOwner(host.hostPath, FileOwner{true, 1001, 1001});
  files.FailNth(Op::kOwner, 1, 5);
  const Result result = RunWith(files, {"C:\\BBS", "90"}, nullptr, true);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "dormcut-report: could not work as the owner of C:\\BBS\\: the user could "
                        "not be taken, access denied (error 5)\n");
  EXPECT_EQ(files.Count(Op::kOpen), 0);
  EXPECT_EQ(files.Log().back().operation, Op::kOwner);
}

TEST(RunReport, AUserBaseThatCannotBeReadWholeListsTheUsersBeforeAndSaysWhereDormcutStops) {
  const HostFixture host = MixedHost();
  MemoryFileSystem files;
  BuildHost(files, host);
  std::vector<uint8_t> index = files.Bytes(host.IndexName());
  index.resize(UserIndexRecord::kSize * 3);
  files.AddFile(host.IndexName(), index);
  const Result result = RunWith(files, {"--json", "--only", "delete", "C:\\BBS", "90"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "[\n{\"record\":1,\"name\":\"Old Al\",\"last_call\":\"06-29-24\",\"valid_date\":true,"
            "\"days_inactive\":906,\"decision\":\"delete\"}\n]\n");
  EXPECT_EQ(result.err,
            "dormcut-report: users.idx has no whole record 3: it is shorter than users.dat.\n"
            "dormcut-report: dormcut would stop at this user with \"something went wrong when the "
            "userbase was read, try again!\" and no summary, having deleted the 1 users marked "
            "delete before it.\n");
  EXPECT_EQ(files.Count(Op::kWrite), 0);
}

TEST(RunReport, ADeviceFaultKeepsItsMeaning) {
  // The system's input/output error on a read is the DOS family's device read fault, never
  // "access denied".
  const HostFixture host = MixedHost();
  MemoryFileSystem files;
  BuildHost(files, host);
  files.FailNth(Op::kRead, 1, file_error::kDeviceReadFault, host.UsersName());
  const Result result = RunWith(files, {"--csv", "C:\\BBS", "90"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "dormcut-report: looking for the end of users.dat failed (error 161: device read "
            "fault); dormcut would end with runtime error 161\n");
}

TEST(RunReport, ABadCommandLineIsStatusTwoAndHelpAndVersionGoToTheListing) {
  MemoryFileSystem files;
  for (const Words& words : {Words{}, Words{"C:\\BBS", "0"}, Words{"C:\\BBS", "90", "--xml"}}) {
    const Result result = RunWith(files, words);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage: dormcut-report"), std::string::npos) << result.err;
  }
  EXPECT_EQ(files.Count(Op::kOpen), 0);
  const Result help = RunWith(files, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, ReportUsage());
  EXPECT_EQ(help.err, "");
  const Result version = RunWith(files, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, ReportVersion());
}

TEST(RunReport, ADriveMappingWhereDrivesAreTheSystemsOwnIsRefusedBeforeAnythingIsOpened) {
  MemoryFileSystem files;
  BuildHost(files, MixedHost());
  const Result result = RunWith(files, {"--drive", "C:=/srv/dos/c", "C:\\BBS", "90"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Lines(result.err).at(0),
            "dormcut-report: --drive cannot be used on Windows, whose drive letters are the "
            "system's own");
  EXPECT_EQ(files.Count(Op::kOpen), 0);
}

// A clock before the day the program was built is warned of once, and the preview still lists.
TEST(RunReport, AClockBeforeTheBuildIsWarnedOfAndTheListingFollows) {
  const CalendarDate built{2026, 12, 24};
  const CalendarDate wrong{1970, 1, 1};
  MemoryFileSystem files;
  MemoryProcessUser user(files);
  BuildHost(files, MixedHost());
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunReport(files, user, {"C:\\BBS", "90"}, wrong, out, err, built), 0);
  EXPECT_EQ(err.str(),
            "dormcut-report: the system clock says 1970-01-01, before this program was built "
            "(2026-12-24): is the clock right?\n");
  EXPECT_EQ(out.str().rfind("preview of dormcut C:\\BBS\\ 90 on 01-01-70", 0), 0u) << out.str();
  // The same day as the build, and the help, say nothing of the clock.
  for (const auto& [today, words] : {std::pair{built, Words{"C:\\BBS", "90"}},
                                     std::pair{wrong, Words{"--help"}}}) {
    std::ostringstream quiet;
    EXPECT_EQ(RunReport(files, user, words, today, out, quiet, built), 0);
    EXPECT_EQ(quiet.str(), "");
  }
}

}  // namespace

namespace {

// Last calls more than a day after today (a clock set back) are counted and said: after the
// table's totals, on standard error beside CSV and JSON rows; one day ahead is not counted.
TEST(RunReport, UsersWhoCalledAfterTodayAreCountedAsAWrongClocksSign) {
  HostFixture host;
  host.users = {
      {"Tomorrow", "12-23-26", 0},  // a day ahead of 12-22-26: a time zone, not a clock
      {"Next Week", "12-29-26", 0},
      {"Next Year", "03-01-27", 0},
      {"Old Al", "06-29-24", 0},
  };
  const std::string line = "2 users called after today: is the clock right?";
  const struct {
    Words words;
    bool onStandardError;
  } cases[] = {
      {{"C:\\BBS", "90"}, false},
      {{"--csv", "C:\\BBS", "90"}, true},
      {{"--json", "C:\\BBS", "90"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    MemoryFileSystem files;
    BuildHost(files, host);
    const Result result = RunWith(files, c.words);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find(line) != std::string::npos, !c.onStandardError) << result.out;
    EXPECT_EQ(result.err, c.onStandardError ? "dormcut-report: " + line + "\n" : "");
  }
  host.users.pop_back();
  host.users.erase(host.users.begin() + 1, host.users.begin() + 3);
  MemoryFileSystem files;
  BuildHost(files, host);
  EXPECT_EQ(RunWith(files, {"C:\\BBS", "90"}).out.find("called after today"), std::string::npos);
}

}  // namespace
