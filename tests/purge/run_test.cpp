#include "purge/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "userbase/host_records.h"
#include "purge/call_sites.h"
#include "purgelog/log_format.h"
#include "userbase/pair_batch.h"
#include "userbase/run_lock.h"
#include "support/host_fixture.h"
#include "support/lines_ahead.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"
#include "support/screen_text.h"
#include "support/step_clock.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

const CalendarDate kToday{2026, 12, 22};
const std::string kBullet = "\xFE";

const ClockTime kStartTime{4, 0, 1};

// A presenter that finds a frame due at every ask and counts the asks and the frames made while
// the files hold a record lock (any lock but the run lock): nothing that can block may happen
// then.
class PresentedUnderRecordLock final : public Presenter {
 public:
  explicit PresentedUnderRecordLock(const MemoryFileSystem& files) : files_(files) {}
  bool FrameDue(bool) override {
    Check();
    return true;
  }
  void Present() override {
    Check();
    ++frames;
  }
  void Finish() override {}
  int count = 0;
  int frames = 0;

 private:
  void Check() { count += files_.LocksHeld(kRunLockOffset) > 0 ? 1 : 0; }
  const MemoryFileSystem& files_;
};

struct Run {
  MemoryFileSystem files;
  MemoryProcessUser user{files};
  std::map<std::string, Bytes> before;  // the host's files as the run found them
  Console console;
  PresentedUnderRecordLock watch{files};
  RunEnd end;
  int logStatus = 0;  // what writing the log's end line answered
};

HostFixture ThreeUsers() {
  HostFixture host;
  host.users = {{"GONE SINCE 1998", "06-15-98", 0},
                {"CALLED LAST WEEK", "12-15-26", 0},
                {"DELETED BEFORE", "01-01-20", 1}};
  return host;
}

// `onSleep` runs at the start of each sleep of a wait for a locked record (its number from 1).
// `notes` gets what the run found for its --brief line. The run is root's when `asRoot`.
std::unique_ptr<Run> RunOver(const HostFixture& host, const std::vector<std::string>& words,
                             const std::function<void(MemoryFileSystem&)>& spoil = nullptr,
                             const std::function<void(MemoryFileSystem&, int)>& onSleep = nullptr,
                             const CalendarDate& today = kToday, RunNotes* notes = nullptr,
                             bool asRoot = false) {
  auto run = std::make_unique<Run>();
  BuildHost(run->files, host);
  run->user.RunAsRoot(asRoot);
  if (spoil) spoil(run->files);
  for (const std::string& name : {host.ConfigName(), host.UsersName(), host.IndexName()}) {
    if (run->files.HasFile(name)) run->before[name] = run->files.Bytes(name);
  }
  run->console.Initialise(7);
  run->console.SetPresenter(&run->watch);
  StepClock clock;
  if (onSleep) clock.onSleep = [&](int n) { onSleep(run->files, n); };
  RunLog log(kStartTime);
  run->end = RunPurge(run->console, run->files, run->user, words, today, log, clock, CalendarDate{},
                      notes);
  if (notes != nullptr && !notes->dryRun) notes->wouldBe = log.Totals();
  run->logStatus = log.Finish(false);
  // The display is never asked for a frame while a record is locked.
  EXPECT_EQ(run->watch.count, 0) << "a frame asked for under a record lock";
  return run;
}

// The purge log's text, or "" when there is none.
std::string LogText(const MemoryFileSystem& files, const HostFixture& host) {
  if (!files.HasFile(host.LogName())) return "";
  const Bytes& bytes = files.Bytes(host.LogName());
  return std::string(bytes.begin(), bytes.end());
}
std::string LogText(const Run& run, const HostFixture& host) { return LogText(run.files, host); }

// The log's lines, each read back.
std::vector<LogEntry> LogEntries(const MemoryFileSystem& files, const HostFixture& host) {
  std::vector<LogEntry> entries;
  const std::string text = LogText(files, host);
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    EXPECT_NE(end, std::string::npos) << "a line without its line feed";
    if (end == std::string::npos) break;
    LogEntry entry;
    std::string problem;
    EXPECT_TRUE(ParseLogLine(std::string_view(text).substr(from, end - from), &entry, &problem))
        << problem;
    entries.push_back(entry);
    from = end + 1;
  }
  return entries;
}
std::vector<LogEntry> LogEntries(const Run& run, const HostFixture& host) {
  return LogEntries(run.files, host);
}

// No operation of the run wrote to tarnwick.dat, and no file changed length.
void ExpectHostFilesKept(const Run& run, const HostFixture& host) {
  EXPECT_EQ(run.files.Count(Op::kWrite, host.ConfigName()), 0);
  for (const auto& [name, bytes] : run.before) {
    ASSERT_TRUE(run.files.HasFile(name)) << name;
    if (name == host.ConfigName()) {
      EXPECT_EQ(run.files.Bytes(name), bytes);
    } else {
      EXPECT_EQ(run.files.Bytes(name).size(), bytes.size()) << name;
    }
  }
}

TEST(RunPurge, PurgesTheHostAndEndsWithTheSummary) {
  const struct {
    std::vector<std::string> words;
    std::string hostPath;
    std::string dataPath;
  } cases[] = {
      {{"C:\\BBS", "90"}, "C:\\BBS\\", "C:\\BBS\\DATA\\"},
      {{"C:\\BBS\\", "$5A"}, "C:\\BBS\\", "D:\\USERS\\"},
      {{"--", "/srv/bbs", "+90"}, "/srv/bbs/", "/srv/bbs/data/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    HostFixture host = ThreeUsers();
    host.hostPath = c.hostPath;
    host.dataPath = c.dataPath;
    auto run = RunOver(host, c.words);
    const Console& console = run->console;
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, 0);
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0}));
    EXPECT_EQ(run->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {0}));
    ExpectHostFilesKept(*run, host);
    // tarnwick.dat read ahead once: its record, then nothing at its end.
    EXPECT_EQ(run->files.Count(Op::kRead, host.ConfigName()), 2);
    // Every file the run opened is closed: the three, the run lock's own users.dat, the log.
    EXPECT_EQ(run->files.Count(Op::kClose), 5);
    EXPECT_EQ(run->files.LocksHeld(), 0);
    // The log beside users.dat, made by the run: its start, the user it deleted with the status
    // word and the flag the pair held, and its end.
    EXPECT_EQ(run->logStatus, 0);
    EXPECT_EQ(LogText(*run, host),
              "1\tpurge\tdormcut-log-1\t2026-12-22 04:00:01\t" + std::string(kDormcutVersion) +
                  "\t" + EscapedText(c.words[c.words.size() - 2]) + "\t" +
                  EscapedText(c.dataPath) + "\t90\n" +
                  "1\tdelete\t0\tGONE SINCE 1998\t06-15-98\t10417\t" +
                  std::to_string(FixtureStatusWord(0)) + "\t0\n" +
                  "1\tend\t3\t1\t1\tcomplete\t0\n");

    EXPECT_EQ(CellsText(console, 3, 8, 64), "  " + kBullet + " scanning for lazy users..   3 " +
                                                "DELETED BEFORE" + std::string(16, ' '));
    const std::string summary =
        "  " + kBullet + " phew! 3 users scanned, and 1 deleted, but 1 was already deleted!";
    EXPECT_EQ(CellsText(console, 3, 9, static_cast<int>(summary.size())), summary);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 18);
    EXPECT_TRUE(console.CursorVisible());
  }
}

TEST(RunPurge, EndsBeforeTheTitleScreenWithOneLineAfterTheBanner) {
  const HostFixture host = ThreeUsers();
  const std::string bullet = "  " + kBullet + " ";
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::function<void(MemoryFileSystem&)> spoil;
    std::string line;  // row 3; "" for a fatal end, whose message is not the console's
    int exitStatus;
    CodeLocation where;
  } cases[] = {
      {"no arguments", {}, nullptr, bullet + "Usage: dormcut [path] [daysOld]", 2, {}},
      {"path only", {"C:\\BBS"}, nullptr, bullet + "Usage: dormcut [path] [daysOld]", 2, {}},
      {"day count abc",
       {"C:\\BBS", "abc"},
       nullptr,
       bullet + "error in number-of-days (must be atleast one (1)): 0",
       2,
       {}},
      {"day count 40000",
       {"C:\\BBS", "40000"},
       nullptr,
       bullet + "error in number-of-days (must be at most 32767): 40000",
       2,
       {}},
      {"no tarnwick.dat",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.RemoveFile(host.ConfigName()); },
       bullet + "error open C:\\BBS\\tarnwick.dat",
       1,
       {}},
      {"tarnwick.dat of 9,999 bytes",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) {
         Bytes bytes = f.Bytes(host.ConfigName());
         bytes.resize(9999);
         f.AddFile(host.ConfigName(), bytes);
       },
       "",
       100,
       CallSite(FileStep::kReadConfig)},
      {"data path without separator",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) {
         HostFixture unseparated = host;
         unseparated.dataPath = "C:\\BBS\\DATA";
         f.AddFile(host.ConfigName(), ConfigFileBytes(unseparated));
       },
       bullet + "error opening C:\\BBS\\DATAusers.dat",
       1,
       {}},
      {"no users.dat",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.RemoveFile(host.UsersName()); },
       bullet + "error opening C:\\BBS\\DATA\\users.dat",
       1,
       {}},
      {"no users.idx",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.RemoveFile(host.IndexName()); },
       bullet + "error opening C:\\BBS\\DATA\\users.idx",
       1,
       {}},
      {"read-only users.dat",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.AddFile(host.UsersName(), f.Bytes(host.UsersName()), true); },
       bullet + "error opening C:\\BBS\\DATA\\users.dat",
       1,
       {}},
      // The log is opened after the three host files, and a log that cannot be made, read or
      // started changes nothing.
      {"a log in a directory that is not there",
       {"--log", "C:\\NOWHERE\\dormcut.log", "C:\\BBS", "90"},
       nullptr,
       bullet + "error opening C:\\NOWHERE\\dormcut.log: path not found (error 3)",
       1,
       {}},
      {"a read-only log",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.AddFile(host.LogName(), {}, true); },
       bullet + "error opening C:\\BBS\\DATA\\dormcut.log: access denied (error 5)",
       1,
       {}},
      {"a log whose last line is not a log line",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.AddFile(host.LogName(), {'h', 'i', '\n'}); },
       bullet + "error reading C:\\BBS\\DATA\\dormcut.log: its last line cannot be read: it "
                "does not start with a run number",
       1,
       {}},
      {"a log that is users.dat by a link to its directory",
       {"--log", "C:\\LINK\\users.dat", "C:\\BBS", "90"},
       [&](MemoryFileSystem& f) {
         f.AddThroughDirectoryLink("C:\\LINK\\users.dat", host.UsersName());
       },
       bullet + "error opening C:\\LINK\\users.dat: is the same file as users.dat (error 172)",
       1,
       {}},
      {"a log that is users.idx by a link to its directory",
       {"--log", "C:\\LINK\\users.idx", "C:\\BBS", "90"},
       [&](MemoryFileSystem& f) {
         f.AddThroughDirectoryLink("C:\\LINK\\users.idx", host.IndexName());
       },
       bullet + "error opening C:\\LINK\\users.idx: is the same file as users.idx (error 173)",
       1,
       {}},
      {"another purge holds the log",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) {
         f.AddFile(host.LogName(), {});
         f.HoldLock(host.LogName(), 0, 1);
       },
       bullet + "the purge log is in use by another purge, try again later!",
       1,
       {}},
      {"another purge holds the user base",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.HoldLock(host.UsersName(), int64_t{1} << 62, 1); },
       bullet + "the userbase is in use by another purge, try again later!",
       1,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunOver(host, c.words, c.spoil);
    const Console& console = run->console;
    EXPECT_EQ(run->end.exitStatus, c.exitStatus);
    EXPECT_EQ(run->end.fatal, c.where.segment != 0);
    EXPECT_EQ(run->end.where.segment, c.where.segment);
    EXPECT_EQ(run->end.where.offset, c.where.offset);
    EXPECT_EQ(RowText(console, 1), "");
    EXPECT_EQ(RowText(console, 2), bullet + kBannerWords);
    EXPECT_EQ(RowText(console, 3) + RowText(console, 4), c.line);
    EXPECT_EQ(run->files.Count(Op::kWrite), 0);
    if (c.words.size() < 2 || c.words[1] == "abc" || c.words[1] == "40000") {
      EXPECT_TRUE(run->files.Log().empty());
    }
    ExpectHostFilesKept(*run, host);
  }
}

TEST(RunPurge, ADriveMappingWhereDrivesAreTheSystemsOwnIsRefusedBeforeAnythingIsOpened) {
  auto run = RunOver(ThreeUsers(), {"--drive", "C:=/srv/dos/c", "C:\\BBS", "90"});
  EXPECT_FALSE(run->end.goesOn);
  EXPECT_EQ(run->end.exitStatus, 2);
  EXPECT_EQ(RowText(run->console, 3), "  " + kBullet +
                                          " --drive cannot be used on Windows, whose drive "
                                          "letters are the system's own");
  EXPECT_EQ(run->files.Count(Op::kOpen), 0);
}

// A clock before the day the program was built (not set yet at boot) would make nearly every
// user look inactive: the run ends after the command line, before any file is opened.
TEST(RunPurge, AClockBeforeTheBuildEndsTheRunBeforeAnyFileIsOpened) {
  const HostFixture host = ThreeUsers();
  const CalendarDate built{2026, 12, 24};
  const std::string bullet = "  " + kBullet + " ";
  const struct {
    CalendarDate today;
    std::vector<std::string> words;
    int exitStatus;
    int row;
    std::string line;
  } cases[] = {
      {{1970, 1, 1}, {"C:\\BBS", "90"}, 1, 3,
       bullet + "the clock says 01-01-70, before dormcut was built (12-24-26): set it first!"},
      {{2026, 12, 22}, {"--no-log", "C:\\BBS", "90"}, 1, 3,
       bullet + "the clock says 12-22-26, before dormcut was built (12-24-26): set it first!"},
      {{1970, 1, 1}, {"--help"}, 0, 3, bullet + "Usage: dormcut [path] [daysOld]"},
      {{1970, 1, 1}, {"--version"}, 0, 1, "dormcut " + std::string(kDormcutVersion)},
      {{1970, 1, 1}, {"C:\\BBS", "0"}, 2, 3,
       bullet + "error in number-of-days (must be atleast one (1)): 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words) + " on " + TodayText(c.today).String());
    MemoryFileSystem files;
    MemoryProcessUser user(files);
    BuildHost(files, host);
    Console console;
    console.Initialise(7);
    RunLog log(kStartTime);
    StepClock clock;
    const RunEnd end = RunPurge(console, files, user, c.words, c.today, log, clock, built);
    EXPECT_EQ(log.Finish(false), 0);
    EXPECT_EQ(end.exitStatus, c.exitStatus);
    EXPECT_FALSE(end.fatal);
    EXPECT_EQ(RowText(console, c.row), c.line);
    if (c.exitStatus == 1) {
      EXPECT_EQ(CellAttributes(console, 1, 3, 5), Bytes({3, 3, 3, 3, 7}));
    }
    EXPECT_TRUE(files.Log().empty());
    EXPECT_FALSE(files.HasFile(host.LogName()));
  }

  // The day before the build's date in UTC is still today west of UTC: the purge goes on.
  MemoryFileSystem files;
  MemoryProcessUser user(files);
  BuildHost(files, host);
  Console console;
  console.Initialise(7);
  RunLog log(kStartTime);
  StepClock clock;
  EXPECT_EQ(RunPurge(console, files, user, {"C:\\BBS", "90"}, {2026, 12, 23}, log, clock, built)
                .exitStatus,
            0);
  EXPECT_EQ(log.Finish(false), 0);
  EXPECT_EQ(files.Count(Op::kWrite, host.IndexName()), 1);
}

TEST(RunPurge, EndsAfterTheScanWithTheSummaryTheWarningOrAFatalWrite) {
  HostFixture host = ThreeUsers();
  const std::string warning =
      "  " + kBullet + " something went wrong when the userbase was read, try again!";
  const struct {
    const char* what;
    std::function<void(HostFixture&)> reshape;
    std::function<void(MemoryFileSystem&)> spoil;
    int row9Column;
    std::string row9;
    std::string row10;
    int exitStatus;
    CodeLocation where;
    std::vector<int> usersWritten;
  } cases[] = {
      {"empty users.dat", [](HostFixture& h) { h.users.clear(); }, nullptr, 3,
       "  " + kBullet + " phew! 0 users scanned, and 0 deleted", "", 0, {}, {}},
      {"a partial user record at the end", nullptr,
       [&](MemoryFileSystem& f) {
         Bytes bytes = f.Bytes(host.UsersName());
         bytes.resize(bytes.size() + 100, 0x20);
         f.AddFile(host.UsersName(), bytes);
       },
       1, warning, "    maybe it was accessed by another program!", 1, {}, {0}},
      {"users.idx shorter than users.dat", nullptr,
       [&](MemoryFileSystem& f) {
         Bytes bytes = f.Bytes(host.IndexName());
         bytes.resize(2 * 75);
         f.AddFile(host.IndexName(), bytes);
       },
       1, warning, "    maybe it was accessed by another program!", 1, {}, {0}},
      {"the first write of users.dat fails", nullptr,
       [&](MemoryFileSystem& f) { f.FailNth(Op::kWrite, 1, 101, host.UsersName()); }, 1, "", "",
       101, CallSite(FileStep::kWriteUser), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostFixture shaped = host;
    if (c.reshape) c.reshape(shaped);
    auto run = RunOver(shaped, {"C:\\BBS", "90"}, c.spoil);
    const Console& console = run->console;
    EXPECT_EQ(run->end.exitStatus, c.exitStatus);
    EXPECT_EQ(run->end.fatal, c.where.segment != 0);
    EXPECT_EQ(run->end.where.offset, c.where.offset);
    EXPECT_EQ(CellsText(console, 3, 8, 30), "  " + kBullet + " scanning for lazy users.. ");
    // Rows 9 and 10 keep the title picture beyond what was written over it.
    EXPECT_EQ(CellsText(console, c.row9Column, 9, static_cast<int>(c.row9.size())), c.row9);
    EXPECT_EQ(CellsText(console, 1, 10, static_cast<int>(c.row10.size())), c.row10);
    const Bytes& users = run->files.Bytes(shaped.UsersName());
    for (int k = 0; k < static_cast<int>(shaped.users.size()); ++k) {
      const bool written = std::find(c.usersWritten.begin(), c.usersWritten.end(), k) !=
                           c.usersWritten.end();
      EXPECT_EQ(users[k * 1294 + 252] == 16 && users[k * 1294 + 253] == 0, written) << k;
    }
    ExpectHostFilesKept(*run, shaped);
  }
}

// A host for the fault sweep: deletions at the start, in a row and before the end, with users
// between them that are kept, already deleted or protected.
HostFixture SweepHost() {
  HostFixture host;
  host.users = {{"GONE SINCE 1998", "06-15-98", 0},   {"CALLED LAST WEEK", "12-15-26", 0},
                {"DELETED BEFORE", "01-01-20", 1},    {"AWAY FOR A YEAR", "12-01-25", 0},
                {"AWAY TWO YEARS", "11-30-24", 0},    {"PROTECTED", "01-01-20", 2},
                {"CALLED TODAY", "12-22-26", 0}};
  return host;
}

// The record locks of `locks` (file, offset) that `unlock` let go of, taken out: how many.
std::size_t EraseUnlocked(std::set<std::pair<std::string, int64_t>>* locks,
                          const MemoryFileSystem::LoggedOperation& unlock) {
  std::size_t erased = 0;
  for (auto lock = locks->begin(); lock != locks->end();) {
    if (lock->first == unlock.name && unlock.Covers(lock->second)) {
      lock = locks->erase(lock);
      ++erased;
    } else {
      ++lock;
    }
  }
  return erased;
}

// Whether operation `at` of `log` came while its file held a lock on the record it acted at:
// the rewrite's reads of a pair from the files.
bool UnderRecordLock(const std::vector<MemoryFileSystem::LoggedOperation>& log, std::size_t at) {
  for (std::size_t k = at; k-- > 0;) {
    if (log[k].name != log[at].name) continue;
    const bool locking = log[k].operation == Op::kLock || log[k].operation == Op::kUnlock;
    if (!locking || !log[k].Covers(log[at].offset)) continue;
    return log[k].operation == Op::kLock;
  }
  return false;
}

// The place that the runtime-error message names when operation `at` of a clean run fails, for
// the operations whose failure is fatal. Three facts of the run decide it: only the end test
// reads users.dat ahead (its records are whole); each write is preceded by a look at the file's
// length; and the lock of users.dat beyond every record is the run lock, taken on users.dat's
// second open.
CodeLocation FatalPlace(const std::vector<MemoryFileSystem::LoggedOperation>& log,
                        std::size_t at, const HostFixture& host) {
  const std::string& name = log[at].name;
  const bool config = name == host.ConfigName();
  const bool users = name == host.UsersName();
  switch (log[at].operation) {
    case Op::kRead:
      if (config) return CallSite(FileStep::kReadConfig);
      if (UnderRecordLock(log, at)) {
        return CallSite(users ? FileStep::kFreshReadUser : FileStep::kFreshReadIndex);
      }
      if (users) return CallSite(FileStep::kUsersAtEnd);
      break;
    case Op::kLength:
    case Op::kWrite:
      if (config) break;
      return users ? CallSite(FileStep::kWriteUser) : CallSite(FileStep::kWriteIndex);
    case Op::kLock:
      if (users && log[at].record < 0) return CallSite(FileStep::kRunLock);
      return CallSite(users ? FileStep::kLockUser : FileStep::kLockIndex);
    case Op::kUnlock:
      return CallSite(users ? FileStep::kUnlockUser : FileStep::kUnlockIndex);
    case Op::kClose:
      return config ? CallSite(FileStep::kCloseConfig) : users ? CallSite(FileStep::kCloseUsers)
                                                      : CallSite(FileStep::kCloseIndex);
    case Op::kOpen:
      break;
    case Op::kSync:
      if (name == host.LogName()) return CallSite(FileStep::kSyncLog);
      return CallSite(users ? FileStep::kSyncUsers : FileStep::kSyncIndex);
    case Op::kOwner:
    case Op::kRename:
    case Op::kRemove:
      break;
  }
  ADD_FAILURE() << "no fatal place for " << OperationName(log[at].operation) << " of " << name;
  return {};
}

// The records of `name` written by the operations of `log` before `end` that succeeded.
std::vector<int> WrittenRecords(const std::vector<MemoryFileSystem::LoggedOperation>& log,
                                std::size_t end, const std::string& name) {
  std::vector<int> records;
  for (std::size_t k = 0; k < end && k < log.size(); ++k) {
    if (log[k].operation == Op::kWrite && log[k].name == name && log[k].status == 0) {
      // The record a write is in (each of them, for a write of several).
      for (int32_t r = log[k].record; r <= log[k].LastRecord(); ++r) records.push_back(r);
    }
  }
  return records;
}

// The index in `log` of the `nth` operation of kind `operation` on `name`.
std::size_t IndexOf(const std::vector<MemoryFileSystem::LoggedOperation>& log, Op operation,
                    const std::string& name, int nth) {
  for (std::size_t k = 0; k < log.size(); ++k) {
    if (log[k].operation == operation && log[k].name == name && --nth == 0) return k;
  }
  ADD_FAILURE() << "no " << OperationName(operation) << " " << nth << " of " << name;
  return log.size();
}

// The records that the log's delete lines name, in order.
std::vector<int> LoggedDeletions(const std::vector<LogEntry>& entries) {
  std::vector<int> records;
  for (const LogEntry& entry : entries) {
    if (entry.event == LogEvent::kDelete) records.push_back(entry.record);
  }
  return records;
}

// users.dat swapped for a link, or for another file, between its open and the run lock's own open
// of it ends the run as users.dat that would not open: its line, exit status 1, nothing written
// (never a runtime error).
TEST(RunPurge, UsersDatSwappedBeforeTheRunLockEndsWithItsLine) {
  const HostFixture host = SweepHost();
  const std::vector<std::string> words = {"C:\\BBS", "90"};
  const std::size_t runLockOpen =
      IndexOf(RunOver(host, words)->files.Log(), Op::kOpen, host.UsersName(), 2);
  const std::vector<uint8_t> users = UsersFileBytes(host);
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> swap;
    std::string reason;
  } cases[] = {
      {"a link", [&](MemoryFileSystem& f) { f.AddSymbolicLink(host.UsersName(), "C:\\ROOT\\x"); },
       "is a symbolic link (error 170)"},
      {"another file",
       [&](MemoryFileSystem& f) {
         f.RemoveFile(host.UsersName());
         f.AddFile(host.UsersName(), users);
       },
       "was replaced by another file (error 174)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunOver(host, words, [&](MemoryFileSystem& f) {
      f.AddFile("C:\\ROOT\\x", users);
      f.BeforeNth(static_cast<int>(runLockOpen) + 1, c.swap);
    });
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, 1);
    EXPECT_EQ(run->end.why, "error opening " + host.UsersName() + ": " + c.reason);
    EXPECT_EQ(RowText(run->console, 3), "  " + kBullet + " error opening " + host.UsersName());
    EXPECT_EQ(run->files.Count(Op::kWrite), 0);
    EXPECT_EQ(run->files.Bytes("C:\\ROOT\\x"), users);
  }
}

// Every operation on the system's files in a purge is failed in turn, counted as the nth of its
// kind in a run that fails nothing. What each failure must do:
// - an open of one of the three host files, or the run lock's own open of users.dat: the run ends
//   with the line that names the file;
// - the read-ahead of users.idx: the read-failure text;
// - any other operation on the user base (the locks, the reads of a pair under them, the lengths
//   asked before a pair's writes, the syncs): the fatal path at once, with the system's error
//   number and the place of the failure. The run lock's close is the last operation and changes
//   nothing;
// - the log's operations up to its start line: a line naming the log, before the title screen;
// - the write of a batch's lines or the sync after it: the line that could not be written, before
//   any pair of the batch;
// - the end line, its sync or the log's close: Finish reports them.
// After any failure the run writes only the pairs of its batch that it had locked and logged
// already, lets go of its record locks and files, and writes the log's end line. The user base
// then holds exactly the records written, each after its line was synced, and the log names every
// pair written. Run as root on the board's host, the switch to its owner comes first, and a
// failure there ends the run with a line of its own.
TEST(RunPurge, EveryFileOperationCanFailWithoutHarmingTheHost) {
  const HostFixture host = SweepHost();
  const std::vector<std::string> words = {"C:\\BBS", "90"};
  const auto onTheBoardsHost = [&](MemoryFileSystem& f) {
    f.SetOwner(host.hostPath, FileOwner{true, 1001, 1001});
  };
  auto clean = RunOver(host, words, onTheBoardsHost, nullptr, kToday, nullptr, true);
  ASSERT_EQ(clean->files.Log().front().operation, Op::kOwner);
  ASSERT_EQ(clean->end.exitStatus, 0);
  EXPECT_GT(clean->watch.frames, 0);  // between the parts of the run, and in the scan
  ASSERT_EQ(clean->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0, 3, 4}));
  const std::vector<MemoryFileSystem::LoggedOperation>& cleanLog = clean->files.Log();
  const int cleanLogWrites = clean->files.Count(Op::kWrite, host.LogName());
  ASSERT_EQ(cleanLogWrites, 3);  // the start line, the batch's three lines, the end line
  const std::size_t logStart = IndexOf(cleanLog, Op::kWrite, host.LogName(), 1);
  // users.dat opened once more for the run lock (a failure there is users.dat's that would not
  // open), and closed last, after the log's end line.
  const std::size_t runLockClose = IndexOf(cleanLog, Op::kClose, host.UsersName(), 2);
  ASSERT_EQ(runLockClose, cleanLog.size() - 1);
  const std::string bullet = "  " + kBullet + " ";
  constexpr int kError = 29;  // a write fault: a number that no operation gives on its own
  const std::string reason = ": system error (error 29)";

  std::map<Op, int> seen;
  int logWrites = 0;
  for (std::size_t at = 0; at < cleanLog.size(); ++at) {
    const MemoryFileSystem::LoggedOperation& failing = cleanLog[at];
    const Op op = failing.operation;
    const int n = ++seen[op];
    const bool logOperation = failing.name == host.LogName();
    if (logOperation && op == Op::kWrite) ++logWrites;
    SCOPED_TRACE(std::string(OperationName(op)) + " " + std::to_string(n) + " (" +
                 failing.name + " record " + std::to_string(failing.record) + ")");
    auto run = RunOver(
        host, words,
        [&](MemoryFileSystem& f) {
          onTheBoardsHost(f);
          f.FailNth(op, n, kError);
        },
        nullptr, kToday, nullptr, true);
    const Console& console = run->console;

    // The run did what the clean one did up to the failure, and then closed what it held.
    const std::vector<MemoryFileSystem::LoggedOperation>& log = run->files.Log();
    ASSERT_GT(log.size(), at);
    std::multiset<std::string> held;
    std::set<std::pair<std::string, int64_t>> locks;  // record locks held
    std::map<std::pair<std::string, int64_t>, int64_t> lengths;  // of the locks taken
    std::set<int> lockedPairs;  // the records whose users.dat lock was held at the failure
    for (std::size_t k = 0; k <= at; ++k) {
      EXPECT_EQ(log[k].operation, cleanLog[k].operation) << k;
      EXPECT_EQ(log[k].name, cleanLog[k].name) << k;
      EXPECT_EQ(log[k].offset, cleanLog[k].offset) << k;
      EXPECT_EQ(log[k].status, k == at ? kError : cleanLog[k].status) << k;
      if (log[k].operation == Op::kOpen && log[k].status == 0) held.insert(log[k].name);
      if (log[k].operation == Op::kClose && held.count(log[k].name) > 0) {
        held.erase(held.find(log[k].name));  // even when the close failed
      }
      if (log[k].operation == Op::kLock && log[k].status == 0 && log[k].record >= 0) {
        locks.insert({log[k].name, log[k].offset});
        lengths[{log[k].name, log[k].offset}] = log[k].length;
      }
      if (log[k].operation == Op::kUnlock && log[k].status == 0) EraseUnlocked(&locks, log[k]);
    }
    for (const auto& lock : locks) {
      if (lock.first != host.UsersName()) continue;
      // A lock of users in a row holds each of them.
      const int64_t end = lock.second + lengths[lock];
      for (int64_t at = lock.second; at < end; at += 1294) {
        lockedPairs.insert(static_cast<int>(at / 1294));
      }
    }
    // Then only the locks let go, the pairs of the batch that were locked and logged before the
    // failure written (each after the log's sync, which WritesWithoutTheirLineSynced holds to),
    // the files synced and closed, and the log's end line when the log was started.
    const bool logStarted = at > logStart;
    const bool logEnding = logOperation && (logWrites == cleanLogWrites || op == Op::kClose);
    const bool lineLost =
        logOperation && (op == Op::kWrite || op == Op::kSync) && logStarted && !logEnding;
    std::multiset<std::string> closedAfter;
    int endLines = 0;
    for (std::size_t k = at + 1; k < log.size(); ++k) {
      if (log[k].operation == Op::kUnlock) {
        EXPECT_GE(EraseUnlocked(&locks, log[k]), 1u) << k;
        continue;
      }
      if (log[k].operation == Op::kWrite && log[k].name == host.LogName()) {
        ++endLines;
        continue;
      }
      if (log[k].operation == Op::kSync) continue;
      const bool recordFile = log[k].name == host.UsersName() || log[k].name == host.IndexName();
      if (recordFile && log[k].operation == Op::kLength) continue;
      if (recordFile && log[k].operation == Op::kWrite) {
        EXPECT_EQ(lockedPairs.count(log[k].record), 1u) << k;
        continue;
      }
      EXPECT_EQ(log[k].operation, Op::kClose) << k;
      closedAfter.insert(log[k].name);
    }
    EXPECT_EQ(closedAfter, held);
    // The end line, after the lines of the batch's pairs locked and logged before the failure.
    const int endLine = logStarted && !logEnding && !lineLost && at != runLockClose ? 1 : 0;
    std::set<int> batched = lockedPairs;
    batched.erase(failing.record);
    const bool batchWritten = at > IndexOf(cleanLog, Op::kWrite, host.LogName(), 2);
    EXPECT_EQ(endLines, endLine + (endLine == 1 && !batched.empty() && !batchWritten ? 1 : 0));
    // Every record lock was let go, but those whose letting go was the failure.
    if (op == Op::kUnlock) EraseUnlocked(&locks, failing);
    EXPECT_EQ(locks.size(), 0u);

    EXPECT_EQ(run->logStatus, logEnding ? kError : 0);
    if (logOperation && !logStarted) {
      const char* doing = op == Op::kOpen || op == Op::kLock ? "error opening "
                          : op == Op::kWrite                 ? "error writing "
                                                             : "error reading ";
      EXPECT_FALSE(run->end.fatal);
      EXPECT_EQ(run->end.exitStatus, 1);
      EXPECT_EQ(RowText(console, 3), bullet + doing + host.LogName() + reason);
      EXPECT_EQ(RowText(console, 4), "");
      EXPECT_EQ(run->files.Count(Op::kWrite, host.UsersName()), 0);
    } else if (lineLost) {
      // The lines of the batch: the run stops before its pairs.
      EXPECT_FALSE(run->end.fatal);
      EXPECT_EQ(run->end.exitStatus, 1);
      const std::string line = bullet + "error writing " + host.LogName() + reason;
      EXPECT_EQ(CellsText(console, 1, 9, static_cast<int>(line.size())), line);
      EXPECT_TRUE(console.CursorVisible());
    } else if (logEnding || at == runLockClose) {
      // After the end line: the run is done, and a close lets go of the run lock all the same.
      EXPECT_EQ(run->end.exitStatus, 0);
      EXPECT_EQ(CellsText(console, 7, 9, 5), "phew!");
    } else if (op == Op::kOpen) {
      const std::string line = failing.name == host.ConfigName()
                                   ? bullet + "error open " + failing.name
                                   : bullet + "error opening " + failing.name;
      EXPECT_FALSE(run->end.fatal);
      EXPECT_EQ(run->end.exitStatus, 1);
      EXPECT_EQ(RowText(console, 2), bullet + kBannerWords);
      EXPECT_EQ(RowText(console, 3), line);
      EXPECT_EQ(RowText(console, 4), "");
      EXPECT_EQ(console.CursorColumn(), 1);
      EXPECT_EQ(console.CursorRow(), 4);
    } else if (op == Op::kOwner) {
      EXPECT_FALSE(run->end.fatal);
      EXPECT_EQ(run->end.exitStatus, 1);
      EXPECT_EQ(CellsText(console, 1, 3, kScreenColumns) + RowText(console, 4),
                bullet + "could not work as the owner of " + host.hostPath +
                    ": the user could not be taken, system error (error 29)");
      EXPECT_EQ(RowText(console, 5), "");
    } else if (op == Op::kRead && failing.name == host.IndexName() &&
               !UnderRecordLock(cleanLog, at)) {
      const std::string warning =
          bullet + "something went wrong when the userbase was read, try again!";
      const std::string maybe = "    maybe it was accessed by another program!";
      EXPECT_FALSE(run->end.fatal);
      EXPECT_EQ(run->end.exitStatus, 1);
      // users.idx is read ahead whole at the first pair: the progress line shows no pair yet
      // (the picture's blanks).
      EXPECT_EQ(CellsText(console, 3, 8, 64),
                bullet + "scanning for lazy users.. " + std::string(34, ' '));
      EXPECT_EQ(CellsText(console, 1, 9, static_cast<int>(warning.size())), warning);
      EXPECT_EQ(CellsText(console, 1, 10, static_cast<int>(maybe.size())), maybe);
      EXPECT_EQ(console.CursorColumn(), 1);
      EXPECT_EQ(console.CursorRow(), 11);
      EXPECT_TRUE(console.CursorVisible());
    } else {
      const CodeLocation where = FatalPlace(cleanLog, at, host);
      EXPECT_TRUE(run->end.fatal);
      EXPECT_EQ(run->end.exitStatus, kError);
      EXPECT_EQ(RuntimeErrorText(run->end.exitStatus, run->end.where),
                RuntimeErrorText(kError, where));
      // Only the closes of the user base come after the cursor is shown again.
      const bool scanClose = op == Op::kClose && failing.name != host.ConfigName();
      if (run->end.where.segment == 0x0002) {
        EXPECT_EQ(console.CursorVisible(), scanClose);
      }
    }
    EXPECT_EQ(run->files.Count(Op::kWrite, host.ConfigName()), 0);
    EXPECT_EQ(run->files.Bytes(host.ConfigName()), ConfigFileBytes(host));
    const std::vector<int> usersWritten = WrittenRecords(log, log.size(), host.UsersName());
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, usersWritten));
    EXPECT_EQ(run->files.Bytes(host.IndexName()),
              IndexFileAfterPurge(host, WrittenRecords(log, log.size(), host.IndexName())));

    // Every pair written has its line synced before it; lines more only for the pairs of the
    // batch that a fatal failure or a lost line (the log can no longer be synced) left
    // unwritten, each of them locked at the failure.
    EXPECT_EQ(WritesWithoutTheirLineSynced(run->files, host, 0, LogEvent::kDelete), "");
    const std::vector<LogEntry> entries = LogEntries(*run, host);
    const std::vector<int> logged = LoggedDeletions(entries);
    ASSERT_GE(logged.size(), usersWritten.size());
    EXPECT_TRUE(std::equal(usersWritten.begin(), usersWritten.end(), logged.begin()));
    if (!run->end.fatal && !lineLost) {
      EXPECT_EQ(logged.size(), usersWritten.size());
    }
    for (std::size_t k = usersWritten.size(); k < logged.size(); ++k) {
      EXPECT_EQ(lockedPairs.count(logged[k]), 1u) << logged[k];
    }
    const bool ended = !entries.empty() && entries.back().event == LogEvent::kEnd;
    EXPECT_EQ(ended, logStarted && !lineLost && !(logOperation && op == Op::kWrite))
        << LogText(*run, host);
    if (ended) {
      EXPECT_EQ(entries.back().how, run->end.fatal            ? "runtime-error 029"
                                    : run->end.exitStatus == 1 ? "read-failure"
                                                               : "complete");
    }
  }
  // What a clean run does, step by step:
  // - each file is read ahead whole: one read of its bytes and one at its end that gets nothing;
  //   after the last pair, the end test reads users.dat once more;
  // - the run lock opens users.dat once more; the log is looked for first (to recover a run cut
  //   short), then made, locked and asked its length;
  // - three deletions in one batch. Pair 0 stands alone: two record locks and two reads under
  //   them. Pairs 3 and 4 are in a row: where an unlock lets go of a stretch, they take one lock
  //   and one read per file, else two of each per pair;
  // - the batch's three lines go to the log in one write, and the log is synced; then each pair
  //   has both files' lengths asked and its two fields written;
  // - the batch's locks go: one unlock per file where that lets go of a stretch, else two per
  //   pair;
  // - the log gets five lines in three writes (the start, the three deletions, the end); both
  //   record files are synced before the end line, the log after it;
  // - run as root, the switch to the host's owner happens once.
  const bool together = !clean->files.MandatoryLocks();
  EXPECT_EQ(seen, (std::map<Op, int>{{Op::kOpen, 1 + 5},
                                     {Op::kRead, 7 + (together ? 4 : 6)},
                                     {Op::kWrite, 6 + 3},
                                     {Op::kSync, 2 + 2},
                                     {Op::kLength, 1 + 6},
                                     {Op::kLock, 2 + (together ? 4 : 6)},
                                     {Op::kUnlock, together ? 2 : 6},
                                     {Op::kClose, 5},
                                     {Op::kOwner, 1}}));
}

// A pair that another program holds closes the batch before the wait. When that close fails
// (the log's sync, or a write of the batch's first pair), the run stops there: the waiting user
// is never decided, so no line of the log names a deletion that was not tried, though the other
// program lets go of the record during the wait.
TEST(RunPurge, AFailedCloseBeforeAWaitLogsNothingOfTheWaitingUser) {
  const HostFixture host = SweepHost();  // deletes 0, 3 and 4
  const struct {
    const char* what;
    Op failing;
    std::string name;
    int exitStatus;
  } cases[] = {
      {"the log's sync", Op::kSync, host.LogName(), 1},
      {"the first write of users.dat", Op::kWrite, host.UsersName(), 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunOver(
        host, {"C:\\BBS", "90"},
        [&](MemoryFileSystem& f) {
          f.FailNth(c.failing, 1, 29, c.name);
          f.HoldLock(host.UsersName(), 3 * 1294, 1294);
        },
        [&](MemoryFileSystem& f, int n) {
          if (n == 2) f.ReleaseHeldLocks(host.UsersName());
        });
    EXPECT_EQ(run->end.exitStatus, c.exitStatus);
    const std::vector<LogEntry> entries = LogEntries(*run, host);
    EXPECT_EQ(LoggedDeletions(entries), std::vector<int>{0});
    for (const LogEntry& entry : entries) EXPECT_NE(entry.record, 3) << LogText(*run, host);
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {}));
    EXPECT_EQ(run->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {}));
    EXPECT_EQ(run->files.LocksHeld(), 0);
  }
}

// Each run appends to the log, numbered after the last run in it, and --no-log writes none.
TEST(RunPurge, EachRunAppendsItsOwnNumberedLinesAndNoLogWritesNone) {
  const HostFixture host = SweepHost();
  auto run = RunOver(host, {"C:\\BBS", "90"}, [&](MemoryFileSystem& f) {
    const std::string earlier = "41\tend\t7\t0\t1\tbreak\n";
    f.AddFile(host.LogName(), Bytes(earlier.begin(), earlier.end()));
  });
  const std::vector<LogEntry> entries = LogEntries(*run, host);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].run, 41);
  for (std::size_t k = 1; k < entries.size(); ++k) EXPECT_EQ(entries[k].run, 42) << k;
  EXPECT_EQ(LoggedDeletions(entries), (std::vector<int>{0, 3, 4}));
  EXPECT_EQ(entries[3].name, "AWAY FOR A YEAR");
  EXPECT_EQ(entries[3].lastCall, "12-01-25");
  EXPECT_EQ(entries[3].inactiveDays, 386);
  EXPECT_EQ(entries[3].statusWord, FixtureStatusWord(3));
  EXPECT_EQ(entries[5].how, "complete");
  EXPECT_EQ(entries[5].scanned, 7);

  auto quiet = RunOver(host, {"--no-log", "C:\\BBS", "90"});
  EXPECT_EQ(quiet->end.exitStatus, 0);
  EXPECT_FALSE(quiet->files.HasFile(host.LogName()));
  EXPECT_EQ(quiet->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0, 3, 4}));
}

// A run that keeps no log refuses a user base whose log ends in a run cut short, which a run with
// the log recovers first; a torn last line alone, or a log that ended well, is no hindrance. And a
// keep list longer than the log's start line can hold is refused before the log is made.
TEST(RunPurge, NoLogAfterARunCutShortAndAKeepListTooLongForTheLogChangeNothing) {
  const HostFixture host = SweepHost();
  const std::string start = "5\tpurge\tdormcut-log-1\t2026-12-21 04:00:00\t0.30\tC:\\\\BBS\t"
                            "C:\\\\BBS\\\\DATA\\\\\t90\n5\tdelete\t0\tGONE SINCE 1998\t06-15-98\t"
                            "10417\t7\t0\n";
  const struct {
    const char* what;
    std::string log;
    int status;
  } cases[] = {
      {"a run cut short", start, 1},
      {"a run whose recovery stopped", start + "5\tunfinished\t0\tGONE SINCE 1998\tnot written\n", 1},
      {"a run that ended", start + "5\tend\t7\t1\t0\tcomplete\n", 0},
      {"a torn start line after it", start + "5\tend\t7\t1\t0\tcomplete\n6\tpur", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunOver(host, {"--no-log", "C:\\BBS", "90"}, [&](MemoryFileSystem& f) {
      f.AddFile(host.LogName(), Bytes(c.log.begin(), c.log.end()));
    });
    EXPECT_EQ(run->end.exitStatus, c.status) << run->end.why;
    EXPECT_EQ(LogText(*run, host), c.log);
    if (c.status == 0) continue;
    EXPECT_EQ(run->end.why, "not run with --no-log: C:\\BBS\\DATA\\dormcut.log: it ends in run 5, "
                            "cut short, which a run that keeps the log recovers first");
    EXPECT_EQ(run->files.Bytes(host.UsersName()), run->before[host.UsersName()]);
    EXPECT_EQ(run->files.Count(Op::kWrite), 0);
  }

  std::vector<std::string> words;
  for (int k = 0; k < 4000; ++k) words.insert(words.end(), {"--keep", "KEEP THIS ONE " + std::to_string(k)});
  words.insert(words.end(), {"C:\\BBS", "90"});
  auto run = RunOver(host, words);
  EXPECT_EQ(run->end.exitStatus, 1);
  EXPECT_NE(run->end.why.find("the keep list takes"), std::string::npos) << run->end.why;
  EXPECT_FALSE(run->files.HasFile(host.LogName()));
  EXPECT_EQ(run->files.Bytes(host.UsersName()), run->before[host.UsersName()]);
}

// Changes user `record` in users.dat as another program would: a new name, last call or status
// word (an empty text leaves that field alone, a status word of -1 too).
void ChangeUser(MemoryFileSystem& files, const HostFixture& host, int record,
                const std::string& name, const std::string& lastCall, int statusWord) {
  Bytes bytes = files.Bytes(host.UsersName());
  uint8_t* user = bytes.data() + record * 1294;
  if (!name.empty()) SetTextField(user + 2, 250, ShortText(name));
  if (!lastCall.empty()) SetTextField(user + 287, 9, ShortText(lastCall));
  if (statusWord >= 0) {
    user[252] = static_cast<uint8_t>(statusWord);
    user[253] = static_cast<uint8_t>(statusWord >> 8);
  }
  files.AddFile(host.UsersName(), bytes);
}

// The log's third write (after the start line and the first user's batch) fails with `hold`
// applied to the files: the run stops there with exit status 1 and the log's coded line, the
// first user deleted, no lock held.
void ExpectTheThirdLogWriteStopsTheRun(const HostFixture& host,
                                       const std::function<void(MemoryFileSystem&)>& hold) {
  auto stopped = RunOver(host, {"C:\\BBS", "90"}, [&](MemoryFileSystem& f) {
    hold(f);
    f.FailNth(Op::kWrite, 3, 29, host.LogName());
  });
  EXPECT_FALSE(stopped->end.fatal);
  EXPECT_EQ(stopped->end.exitStatus, 1);
  const std::string line =
      "  " + kBullet + " error writing " + host.LogName() + ": system error (error 29)";
  EXPECT_EQ(CellsText(stopped->console, 1, 9, static_cast<int>(line.size())), line);
  EXPECT_EQ(stopped->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0}));
  EXPECT_EQ(stopped->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {0}));
  EXPECT_EQ(stopped->files.LocksHeld(), 0);
}

// Each deleted user's line is written just before the pair's two writes, with both records
// locked, from the records as read again under those locks: what another program changed since
// the read-ahead is what the deletion overwrites. A user left, because its record stayed locked
// or because its records read again no longer call for a deletion, gets a line of its own once
// the locks are let go. A failed write of such a line stops the run there.
TEST(RunPurge, TheLogHoldsEachPairAsReadUnderItsLocksAndEveryUserLeft) {
  HostFixture host;
  host.users = {{"AWAY", "01-01-20", 0},
                {"HELD BY A NODE", "02-02-20", 0},
                {"CALLS MEANWHILE", "03-03-20", 0},
                {"RENAMED MEANWHILE", "04-04-20", 0},
                {"CALLED TODAY", "12-22-26", 0}};
  // The operation before which the purge locks user `record`'s record, in a run like it.
  std::vector<int> lockOf(host.users.size(), 0);
  // Advisory locks, as on POSIX: the read ahead gets the held record, its pair's lock does not.
  const auto hold = [&](MemoryFileSystem& f) {
    f.SetMandatoryLocks(false);
    f.HoldLock(host.UsersName(), 1294, 1294);
  };
  {
    auto plain = RunOver(host, {"C:\\BBS", "90"}, hold);
    const auto& log = plain->files.Log();
    for (std::size_t k = log.size(); k-- > 0;) {
      if (log[k].operation == Op::kLock && log[k].name == host.UsersName() &&
          log[k].record >= 0) {
        lockOf[log[k].record] = static_cast<int>(k) + 1;
      }
    }
  }
  auto run = RunOver(host, {"C:\\BBS", "90"}, [&](MemoryFileSystem& f) {
    hold(f);
    f.BeforeNth(lockOf[2], [&](MemoryFileSystem& g) { ChangeUser(g, host, 2, "", "12-21-26", -1); });
    f.BeforeNth(lockOf[3], [&](MemoryFileSystem& g) {
      ChangeUser(g, host, 3, "NEW NAME", "", 0x1234);
    });
  });
  EXPECT_EQ(run->end.exitStatus, 0);
  const std::string summary = "  " + kBullet + " phew! 5 users scanned, and 2 deleted";
  EXPECT_EQ(CellsText(run->console, 3, 9, static_cast<int>(summary.size())), summary);

  const std::vector<LogEntry> entries = LogEntries(*run, host);
  ASSERT_EQ(entries.size(), 6u) << LogText(*run, host);
  EXPECT_EQ(entries[1].event, LogEvent::kDelete);
  EXPECT_EQ(entries[1].record, 0);
  EXPECT_EQ(entries[1].statusWord, FixtureStatusWord(0));
  EXPECT_EQ(entries[2].event, LogEvent::kLocked);
  EXPECT_EQ(entries[2].record, 1);
  EXPECT_EQ(entries[2].name, "HELD BY A NODE");
  EXPECT_EQ(entries[3].event, LogEvent::kChanged);
  EXPECT_EQ(entries[3].record, 2);
  EXPECT_EQ(entries[3].name, "CALLS MEANWHILE");
  EXPECT_EQ(entries[4].event, LogEvent::kDelete);
  EXPECT_EQ(entries[4].record, 3);
  EXPECT_EQ(entries[4].name, "NEW NAME");
  EXPECT_EQ(entries[4].statusWord, 0x1234);
  EXPECT_EQ(entries[4].deletedFlag, 0);
  EXPECT_EQ(entries[5].how, "complete");
  EXPECT_EQ(entries[5].deleted, 2);

  // The order of the files' operations around each line. The users' lines go out a batch at a
  // time: the write that holds line k is the last write to the log that began before its end.
  const auto& log = run->files.Log();
  const std::string text = LogText(*run, host);
  const auto writeOf = [&](std::size_t lineIndex) {
    std::size_t end = 0;
    for (std::size_t k = 0; k <= lineIndex; ++k) end = text.find('\n', end) + 1;
    std::size_t write = log.size();
    for (std::size_t k = 0; k < log.size(); ++k) {
      if (log[k].operation == Op::kWrite && log[k].name == host.LogName() && log[k].status == 0 &&
          log[k].offset < static_cast<int64_t>(end)) {
        write = k;
      }
    }
    return write;
  };
  const std::string u = host.UsersName();
  const std::string i = host.IndexName();
  const auto next = [&](std::size_t from, Op operation, const std::string& name, int32_t record) {
    while (from < log.size() && !(log[from].operation == operation && log[from].name == name &&
                                  (record < 0 || log[from].record == record))) {
      ++from;
    }
    return from;
  };
  const auto last = [&](std::size_t before, Op operation, const std::string& name,
                        int32_t record) {
    std::size_t found = log.size();
    for (std::size_t k = 0; k < before; ++k) {
      if (log[k].operation == operation && log[k].name == name && log[k].record == record) {
        found = k;
      }
    }
    return found;
  };
  // Each delete line after both locks and both reads of its pair; then the log on the disk
  // before the pair's writes, and the locks let go of after them.
  for (const std::size_t entry : {std::size_t{1}, std::size_t{4}}) {
    const int32_t record = entries[entry].record;
    const std::size_t write = writeOf(entry);
    const std::size_t locked = last(write, Op::kLock, i, record);
    ASSERT_LT(locked, write) << record;
    EXPECT_LT(last(write, Op::kLock, u, record), locked);
    const std::size_t indexRead = next(locked, Op::kRead, i, record);
    EXPECT_LT(next(indexRead, Op::kRead, u, record), write);
    const std::size_t synced = next(write, Op::kSync, host.LogName(), -1);
    const std::size_t userWritten = next(write, Op::kWrite, u, record);
    const std::size_t indexWritten = next(userWritten, Op::kWrite, i, record);
    const std::size_t userUnlocked = next(indexWritten, Op::kUnlock, u, record);
    EXPECT_LT(synced, userWritten) << record;
    EXPECT_LT(indexWritten, userUnlocked) << record;
    EXPECT_LT(next(userUnlocked, Op::kUnlock, i, record), log.size()) << record;
  }
  // The locked line after the last refused try for the user record, the changed line after the
  // pair's locks were let go.
  EXPECT_LT(last(log.size(), Op::kLock, u, 1), writeOf(2));
  EXPECT_LT(last(log.size(), Op::kUnlock, i, 2), writeOf(3));

  // A locked line that cannot be written: the run stops there, exit status 1.
  ExpectTheThirdLogWriteStopsTheRun(host, hold);
}

// Where locks bind reads, a pair that a node holds all the while cannot be read: after the wait
// its user gets a locked line (with its name when its user record was read) and the scan goes
// on; the end line counts the users left locked. A locked line that cannot be written stops the
// run there, exit status 1.
TEST(RunPurge, APairUnreadForANodesBindingLockIsLoggedAsLockedAndCountedAtTheEnd) {
  HostFixture host;
  host.users = {{"AWAY", "01-01-20", 0},
                {"USER RECORD HELD", "02-02-20", 0},
                {"ALSO AWAY", "03-03-20", 0},
                {"INDEX RECORD HELD", "04-04-20", 0},
                {"CALLED TODAY", "12-22-26", 0}};
  const auto hold = [&](MemoryFileSystem& f) {
    f.SetMandatoryLocks(true);
    f.HoldLock(host.UsersName(), 1294, 1294);
    f.HoldLock(host.IndexName(), 3 * 75, 75);
  };
  auto run = RunOver(host, {"C:\\BBS", "90"}, hold);
  EXPECT_EQ(run->end.exitStatus, 0);
  const std::string summary = "  " + kBullet + " phew! 5 users scanned, and 2 deleted";
  EXPECT_EQ(CellsText(run->console, 3, 9, static_cast<int>(summary.size())), summary);
  EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0, 2}));
  EXPECT_EQ(run->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {0, 2}));
  const std::vector<LogEntry> entries = LogEntries(*run, host);
  ASSERT_EQ(entries.size(), 6u) << LogText(*run, host);
  EXPECT_EQ(entries[2].event, LogEvent::kLocked);
  EXPECT_EQ(entries[2].record, 1);
  EXPECT_EQ(entries[2].name, "");
  EXPECT_EQ(entries[4].event, LogEvent::kLocked);
  EXPECT_EQ(entries[4].record, 3);
  EXPECT_EQ(entries[4].name, "INDEX RECORD HELD");
  EXPECT_EQ(entries[5].event, LogEvent::kEnd);
  EXPECT_EQ(entries[5].how, "complete");
  EXPECT_EQ(entries[5].leftLocked, 2);

  ExpectTheThirdLogWriteStopsTheRun(host, hold);
}

// The run lock is let go of only after the log's end line: no other purge or undo can append to
// the log before it.
TEST(RunPurge, TheRunLockOutlastsTheLogsEndLine) {
  const HostFixture host = ThreeUsers();
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"C:\\BBS", "90"}, {"--no-log", "C:\\BBS", "90"}}) {
    MemoryFileSystem files;
    MemoryProcessUser user(files);
    BuildHost(files, host);
    Console console;
    console.Initialise(7);
    RunLog log(kStartTime);
    EXPECT_EQ(RunPurge(console, files, user, words, kToday, log).exitStatus, 0);
    // users.dat and users.idx are closed; the run lock's open file holds its lock.
    EXPECT_EQ(files.LocksHeld(), 1);
    EXPECT_EQ(files.LocksHeld(kRunLockOffset), 0);
    const int linesBefore = files.Count(Op::kWrite);
    EXPECT_EQ(log.Finish(false), 0);
    EXPECT_EQ(files.Count(Op::kWrite), linesBefore + (words.size() == 2 ? 1 : 0));
    EXPECT_EQ(files.LocksHeld(), 0);
  }
}

// A break request (Ctrl-C in the real process), and the user base as it was when the console
// took it: the run ends there, and changes nothing of it after.
class BreakAndKeepTheFiles final : public BreakSource {
 public:
  BreakAndKeepTheFiles(const MemoryFileSystem& files, const HostFixture& host)
      : files_(files), host_(host) {}
  const volatile std::sig_atomic_t& Flag() const override { return requested; }
  void Clear() override { requested = 0; }
  void DiscardWaitingInput() override {
    ++taken;
    users = files_.Bytes(host_.UsersName());
    index = files_.Bytes(host_.IndexName());
    operations = files_.Log().size();
    recordLocks = files_.LocksHeld(kRunLockOffset);
    logged = LoggedDeletions(LogEntries(files_, host_));
  }

  volatile std::sig_atomic_t requested = 0;
  int taken = 0;
  Bytes users;
  Bytes index;
  // The operations so far, the record locks held and the log's delete lines, at the break.
  std::size_t operations = 0;
  int recordLocks = 0;
  std::vector<int> logged;

 private:
  const MemoryFileSystem& files_;
  const HostFixture& host_;
};

// A break is asked for before each operation of the run in turn, since a signal may come at any
// moment. It takes effect at the next console output (the title screen at the earliest): the run
// ends there with 255, and the log ends with a break line that counts the users shown so far.
// Its delete lines are exactly the pairs written, each whole. A break never splits a batch:
// every pair logged by then is either written (both records, its locks let go) or still locked,
// and only the locked ones are written after the break, once the log is synced.
TEST(RunPurge, ABreakAtAnyMomentEndsTheLogWithTheCountsSoFar) {
  const HostFixture host = SweepHost();
  const std::vector<std::string> words = {"C:\\BBS", "90"};
  auto clean = RunOver(host, words);
  const std::vector<MemoryFileSystem::LoggedOperation>& cleanLog = clean->files.Log();
  std::set<int> deletedAtBreak;
  for (std::size_t at = 0; at <= cleanLog.size(); ++at) {
    SCOPED_TRACE("break before operation " + std::to_string(at));
    MemoryFileSystem files;
    MemoryProcessUser user(files);
    BuildHost(files, host);
    RunLog log(kStartTime);
    BreakAndKeepTheFiles breaks(files, host);
    Console console;
    console.SetBreakSource(&breaks);
    console.Initialise(7);
    files.BeforeNth(static_cast<int>(at) + 1, [&](MemoryFileSystem&) { breaks.requested = 1; });
    const RunEnd end = RunPurge(console, files, user, words, kToday, log);
    const int endStatus = log.Finish(false);
    if (breaks.taken == 0) {
      // Asked for after the run's last console output: the run was over.
      EXPECT_FALSE(end.broken);
      EXPECT_GE(at, IndexOf(cleanLog, Op::kClose, host.UsersName(), 1));
      continue;
    }
    EXPECT_EQ(breaks.taken, 1);
    EXPECT_TRUE(end.broken);
    EXPECT_EQ(end.exitStatus, 255);
    EXPECT_FALSE(end.fatal);
    EXPECT_EQ(endStatus, 0);
    const std::vector<int> writtenAtBreak =
        WrittenRecords(files.Log(), breaks.operations, host.UsersName());
    EXPECT_EQ(breaks.users, UsersFileAfterPurge(host, writtenAtBreak));
    EXPECT_EQ(breaks.index, IndexFileAfterPurge(host, writtenAtBreak));
    const std::vector<LogEntry> entries = LogEntries(files, host);
    ASSERT_FALSE(entries.empty());
    const std::vector<int> logged = LoggedDeletions(entries);
    // At the break, the pairs logged are those written and those still locked in the batch
    // (their lines written or still held), and nothing else is logged after it.
    ASSERT_LE(writtenAtBreak.size(), logged.size());
    EXPECT_TRUE(std::equal(writtenAtBreak.begin(), writtenAtBreak.end(), logged.begin()));
    EXPECT_EQ(breaks.recordLocks, 2 * static_cast<int>(logged.size() - writtenAtBreak.size()));
    ASSERT_LE(breaks.logged.size(), logged.size());
    EXPECT_TRUE(std::equal(breaks.logged.begin(), breaks.logged.end(), logged.begin()));
    EXPECT_EQ(WritesWithoutTheirLineSynced(files, host, 0, LogEvent::kDelete), "");
    EXPECT_EQ(files.LocksHeld(), 0);
    const LogEntry& last = entries.back();
    EXPECT_EQ(last.event, LogEvent::kEnd);
    EXPECT_EQ(last.how, "break");
    EXPECT_EQ(static_cast<std::size_t>(last.deleted), logged.size());
    EXPECT_EQ(files.Bytes(host.UsersName()), UsersFileAfterPurge(host, logged));
    EXPECT_EQ(files.Bytes(host.IndexName()), IndexFileAfterPurge(host, logged));
    // The users shown: every one up to the last shown, whose count the progress line holds.
    int alreadyDeleted = 0;
    for (int k = 0; k < last.scanned; ++k) alreadyDeleted += host.users[k].deletedFlag == 1;
    EXPECT_EQ(last.alreadyDeleted, alreadyDeleted);
    EXPECT_LE(last.scanned, 7);
    for (int record : logged) EXPECT_LT(record, last.scanned);
    deletedAtBreak.insert(last.deleted);
  }
  // Breaks fell before, between and after the deletions.
  EXPECT_EQ(deletedAtBreak, (std::set<int>{0, 1, 2, 3}));
}

// A purge of six users, all long away, with record 3 held by a node all the while, where locks
// bind reads: the console window is closed (a break) at the wait's fifth sleep, and the process
// is ended by the system before operation `kill` (0: never), the files then kept in `*killed`.
struct ClosedWindow {
  std::size_t operationsAtBreak = 0;
  std::size_t sleeps = 0;
};
HostFixture SixAway() {
  HostFixture host;
  for (int k = 0; k < 6; ++k) host.users.push_back({"USER " + std::to_string(k), "06-15-98", 0});
  return host;
}
ClosedWindow CloseTheWindowDuringAWait(const HostFixture& host, MemoryFileSystem& files, int kill,
                                       std::map<std::string, Bytes>* killed) {
  BuildHost(files, host);
  files.SetMandatoryLocks(true);
  files.HoldLock(host.UsersName(), 3 * 1294, 1294);
  if (kill > 0) {
    files.BeforeNth(kill, [killed](MemoryFileSystem& now) {
      *killed = now.AfterPowerCut(MemoryFileSystem::PowerCut::kKeepAll, 0);
    });
  }
  ClosedWindow closed;
  BreakAndKeepTheFiles breaks(files, host);
  StepClock clock;
  clock.onSleep = [&](int n) {
    if (n != 5) return;
    breaks.requested = 1;
    closed.operationsAtBreak = files.Log().size();
  };
  Console console;
  console.SetBreakSource(&breaks);
  console.Initialise(7);
  RunLog log(kStartTime);
  MemoryProcessUser user(files);
  const RunEnd end = RunPurge(console, files, user, {"C:\\BBS", "90"}, kToday, log, clock);
  EXPECT_EQ(log.Finish(false), 0);
  EXPECT_EQ(end.exitStatus, 255);
  closed.sleeps = clock.sleeps.size();
  return closed;
}

// The pairs of which `files` hold one record written, or both.
std::vector<int> BegunPairs(const HostFixture& host, std::map<std::string, Bytes>& files) {
  std::vector<int> begun;
  const Bytes users = UsersFileBytes(host);
  const Bytes index = IndexFileBytes(host);
  const auto differs = [](const Bytes& now, const Bytes& was, int k, std::size_t size) {
    return !std::equal(was.begin() + k * size, was.begin() + (k + 1) * size, now.begin() + k * size);
  };
  for (int k = 0; k < static_cast<int>(host.users.size()); ++k) {
    if (differs(files[host.UsersName()], users, k, 1294) ||
        differs(files[host.IndexName()], index, k, 75)) {
      begun.push_back(k);
    }
  }
  return begun;
}

// On Windows, closing the console window (or a shutdown) is a break that the system follows with
// the end of the process about 5 seconds later. A run that waits for a record a node holds takes
// the break at the next try of its wait and ends without waiting again, each pair it logged
// written whole. The end may still come first (a disk slow to sync), before any operation of the
// run, a batch's included; then the next start recovers what the run left: each pair it had
// begun to write is completed, none is left half written, and its lines end as recovered.
TEST(RunPurge, AClosedWindowsBreakEndsAWaitAtOnceAndTheNextStartRecoversAnEarlierEnd) {
  const HostFixture host = SixAway();
  MemoryFileSystem whole;
  const ClosedWindow closed = CloseTheWindowDuringAWait(host, whole, 0, nullptr);
  EXPECT_EQ(closed.sleeps, 5u);  // not one more after the break
  EXPECT_EQ(whole.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0, 1, 2}));
  EXPECT_EQ(whole.Bytes(host.IndexName()), IndexFileAfterPurge(host, {0, 1, 2}));
  EXPECT_EQ(LogEntries(whole, host).back().how, "break");
  ASSERT_GT(closed.operationsAtBreak, 10u);

  for (std::size_t at = 1; at <= whole.Log().size(); ++at) {
    SCOPED_TRACE("the process ended before operation " + std::to_string(at));
    MemoryFileSystem files;
    std::map<std::string, Bytes> killed;
    CloseTheWindowDuringAWait(host, files, static_cast<int>(at), &killed);
    ASSERT_FALSE(killed.empty());
    MemoryFileSystem next;
    for (const auto& [name, bytes] : killed) next.AddFile(name, bytes);
    const std::vector<int> logged = LoggedDeletions(LogEntries(next, host));
    const std::vector<int> begun = BegunPairs(host, killed);
    ASSERT_LE(begun.size(), logged.size());
    MemoryProcessUser user(next);
    Console console;
    console.Initialise(7);
    RunLog log(kStartTime);
    // A day count that deletes nobody: what changes is the recovery's alone.
    EXPECT_EQ(RunPurge(console, next, user, {"C:\\BBS", "32767"}, kToday, log).exitStatus, 0);
    EXPECT_EQ(log.Finish(false), 0);
    EXPECT_EQ(next.Bytes(host.UsersName()), UsersFileAfterPurge(host, begun));
    EXPECT_EQ(next.Bytes(host.IndexName()), IndexFileAfterPurge(host, begun));
    std::vector<std::string> ends;
    for (const LogEntry& entry : LogEntries(next, host)) {
      if (entry.event == LogEvent::kEnd) ends.push_back(entry.how);
    }
    // Ended before its start line, the run left nothing to recover.
    const std::string first = ends.size() == 2 ? ends[0] : "";
    EXPECT_TRUE(first == "break" || first == "recovered" || (first.empty() && logged.empty()))
        << first;
    EXPECT_EQ(ends.back(), "complete");
  }
}

// Another program shortens users.dat or users.idx during the scan. The scan sees the records it
// read ahead as they were, but each rewrite reads its pair again from the files: a record that is
// no longer there whole ends the scan with the read-failure text, and later reads find the file
// as it is now. Only a cut that falls between a record's fresh read and its write lets the write
// put that one record back; record locks cannot close that race, since the other program takes
// none.
TEST(RunPurge, AUserBaseShortenedDuringTheScanEndsAsTheRecordFileSeesIt) {
  const HostFixture host = SweepHost();  // deletes 0, 3 and 4; 2 is already deleted
  const std::vector<std::string> words = {"C:\\BBS", "90"};
  const std::string users = host.UsersName();
  const std::string index = host.IndexName();
  auto clean = RunOver(host, words);
  const std::vector<MemoryFileSystem::LoggedOperation>& cleanLog = clean->files.Log();
  // Where locks are let go of in stretches, users in a row (3 and 4) are locked and read again
  // as one stretch when the first of them is rewritten.
  const bool stretches = !clean->files.MandatoryLocks();
  enum class End { kSummary, kReadFailure };
  const struct {
    const char* what;
    std::string cutName;
    std::size_t cut;
    Op before;  // the cut comes just before the nth operation of this kind on this file
    std::string beforeName;
    int nth;
    End end;
    std::string shown;  // the summary's words after "phew!", or the progress line's pair
    std::vector<int> usersWritten;
    std::vector<int> indexWritten;
    std::size_t lengthAfter;  // of the cut file
  } cases[] = {
      {"users.dat cut to 3 records before it is read",
       users, 3 * 1294, Op::kRead, users, 1, End::kSummary,
       "3 users scanned, and 1 deleted, but 1 was already deleted!", {0}, {0}, 3 * 1294},
      {"users.dat cut into record 3 before it is read",
       users, 3 * 1294 + 10, Op::kRead, users, 1, End::kReadFailure, "  3 DELETED BEFORE", {0},
       {0}, 3 * 1294 + 10},
      {"users.idx cut to 4 records before it is read",
       index, 4 * 75, Op::kRead, index, 1, End::kReadFailure, "  4 AWAY FOR A YEAR", {0, 3},
       {0, 3}, 4 * 75},
      // The first lock of users.dat is the run lock; the second is the first rewrite's. The
      // read again of the stretch finds record 4 gone, and so does the scan after it.
      {"users.dat cut to 4 records after it was read ahead",
       users, 4 * 1294, Op::kLock, users, 2, stretches ? End::kSummary : End::kReadFailure,
       stretches ? "4 users scanned, and 2 deleted, but 1 was already deleted!"
                 : "  5 AWAY TWO YEARS",
       {0, 3}, {0, 3}, 4 * 1294},
      {"users.dat cut to 3 records before the second rewrite",
       users, 3 * 1294, Op::kLock, users, 3, End::kReadFailure, "  4 AWAY FOR A YEAR", {0}, {0},
       3 * 1294},
      {"users.idx cut into record 3 after it was read ahead",
       index, 3 * 75 + 10, Op::kLock, index, 1, End::kReadFailure, "  4 AWAY FOR A YEAR", {0},
       {0}, 3 * 75 + 10},
      // users.idx is read ahead (its records, then nothing at its end), then read again by each
      // rewrite.
      {"users.idx cut to 3 records under the second rewrite's locks",
       index, 3 * 75, Op::kRead, index, 4, End::kReadFailure, "  4 AWAY FOR A YEAR", {0}, {0},
       3 * 75},
      // The batch's pairs are written after the last user was shown; the files' lengths are
      // asked before the writes of each pair (pair 3's look is users.idx's second), so the run
      // finds its index record gone and neither of its fields, nor pair 4's, is written.
      {"users.idx cut to 3 records before the look at its length for pair 3",
       index, 3 * 75, Op::kLength, index, 2, End::kReadFailure, "  7 CALLED TODAY", {0}, {0},
       3 * 75},
      // No read follows: the records read ahead are seen as they were read.
      {"users.dat cut to 5 records after its last rewrite",
       users, 5 * 1294, Op::kUnlock, index, clean->files.MandatoryLocks() ? 3 : 1, End::kSummary,
       "7 users scanned, and 3 deleted, but 1 was already deleted!", {0, 3, 4}, {0, 3, 4},
       5 * 1294},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t at = IndexOf(cleanLog, c.before, c.beforeName, c.nth);
    auto run = RunOver(host, words, [&](MemoryFileSystem& f) {
      f.BeforeNth(static_cast<int>(at) + 1,
                  [&](MemoryFileSystem& changed) { changed.Shorten(c.cutName, c.cut); });
    });
    const Console& console = run->console;
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, c.end == End::kReadFailure ? 1 : 0);
    if (c.end == End::kSummary) {
      const std::string summary = kBullet + " phew! " + c.shown;
      EXPECT_EQ(CellsText(console, 5, 9, static_cast<int>(summary.size())), summary);
    } else {
      EXPECT_EQ(CellsText(console, 33, 8, static_cast<int>(c.shown.size())), c.shown);
      EXPECT_EQ(CellsText(console, 5, 9, 14), "something went");
    }
    Bytes usersWant = UsersFileAfterPurge(host, c.usersWritten);
    Bytes indexWant = IndexFileAfterPurge(host, c.indexWritten);
    Bytes& cutWant = c.cutName == users ? usersWant : indexWant;
    const Bytes purged = c.cutName == users ? UsersFileAfterPurge(host, {0, 3, 4})
                                            : IndexFileAfterPurge(host, {0, 3, 4});
    cutWant.resize(c.cut);
    // What the race put back: the one record written after the cut, as written.
    cutWant.insert(cutWant.end(), purged.begin() + static_cast<std::ptrdiff_t>(c.cut),
                   purged.begin() + static_cast<std::ptrdiff_t>(c.lengthAfter));
    EXPECT_EQ(run->files.Bytes(users), usersWant);
    EXPECT_EQ(run->files.Bytes(index), indexWant);
    EXPECT_EQ(run->files.LocksHeld(), 0);
  }
}

// Whether a cut of `name` just before operation `at` falls between the file's last look at a
// record (its fresh read, or its length asked before the write) and the write of that record.
// Record locks cannot close this race, since the program that cuts takes none.
bool BetweenFreshReadAndWrite(const std::vector<MemoryFileSystem::LoggedOperation>& log,
                              std::size_t at, const std::string& name) {
  std::size_t before = log.size();
  for (std::size_t k = at; k-- > 0;) {
    if (log[k].name == name) {
      before = k;
      break;
    }
  }
  if (before == log.size()) return false;
  // The last look is the fresh read under the pair's locks, or the file's length asked just
  // before the write.
  const bool freshRead = log[before].operation == Op::kRead && UnderRecordLock(log, before);
  if (!freshRead && log[before].operation != Op::kLength) return false;
  for (std::size_t k = at; k < log.size(); ++k) {
    if (log[k].name == name) return log[k].operation == Op::kWrite;
  }
  return false;
}

// The same cut before every operation of the scan, to whole records and into one: the run ends
// with the summary or the read-failure text, never on the fatal path; it never makes a file
// longer, and it changes nothing but the records it writes, both of each pair, in the order the
// undisturbed run writes them.
TEST(RunPurge, AUserBaseShortenedBeforeAnyOperationOfTheScanIsNeverHarmed) {
  const HostFixture host = SweepHost();
  const std::vector<std::string> words = {"C:\\BBS", "90"};
  auto clean = RunOver(host, words);
  const std::vector<MemoryFileSystem::LoggedOperation>& cleanLog = clean->files.Log();
  const std::size_t scanStart = IndexOf(cleanLog, Op::kOpen, host.IndexName(), 1) + 1;
  const int users = static_cast<int>(host.users.size());
  int ends[2] = {};  // summary, read failure

  for (std::size_t at = scanStart; at < cleanLog.size(); ++at) {
    for (const std::string& cutName : {host.UsersName(), host.IndexName()}) {
      if (BetweenFreshReadAndWrite(cleanLog, at, cutName)) continue;
      const std::size_t size = cutName == host.UsersName() ? 1294 : 75;
      for (int r : {0, 1, 3, 4, users - 1, users}) {
        const std::size_t cut = r * size + (r % 2 == 1 && r < users ? 10 : 0);
        SCOPED_TRACE(cutName + " cut to " + std::to_string(cut) + " bytes before operation " +
                     std::to_string(at));
        auto run = RunOver(host, words, [&](MemoryFileSystem& f) {
          f.BeforeNth(static_cast<int>(at) + 1,
                      [&](MemoryFileSystem& changed) { changed.Shorten(cutName, cut); });
        });
        const Console& console = run->console;
        const bool summary = CellsText(console, 7, 9, 5) == "phew!";
        const bool readFailure = CellsText(console, 5, 9, 14) == "something went";
        EXPECT_FALSE(run->end.fatal);
        EXPECT_EQ(summary + readFailure, 1);
        EXPECT_EQ(run->end.exitStatus, summary ? 0 : 1);
        ++ends[summary ? 0 : 1];

        const std::vector<MemoryFileSystem::LoggedOperation>& log = run->files.Log();
        const std::vector<int> usersWritten = WrittenRecords(log, log.size(), host.UsersName());
        const std::vector<int> indexWritten = WrittenRecords(log, log.size(), host.IndexName());
        const std::vector<int> deletions = {0, 3, 4};
        ASSERT_LE(usersWritten.size(), deletions.size());
        EXPECT_TRUE(std::equal(usersWritten.begin(), usersWritten.end(), deletions.begin()));
        EXPECT_EQ(indexWritten, usersWritten);
        Bytes usersWant = UsersFileAfterPurge(host, usersWritten);
        Bytes indexWant = IndexFileAfterPurge(host, indexWritten);
        (cutName == host.UsersName() ? usersWant : indexWant).resize(cut);
        EXPECT_EQ(run->files.Bytes(host.UsersName()), usersWant);
        EXPECT_EQ(run->files.Bytes(host.IndexName()), indexWant);
        EXPECT_EQ(run->files.LocksHeld(), 0);
      }
    }
  }
  // Both ways of ending were met.
  EXPECT_GT(ends[0], 0);
  EXPECT_GT(ends[1], 0);
}

}  // namespace

namespace {

// The end line counts the users whose last call lies more than a day after today, a sign of a
// clock set back; a run with none writes no such field.
TEST(RunPurge, TheEndLineCountsTheUsersWhoCalledAfterToday) {
  HostFixture host;
  host.users = {{"Next Week", "12-29-26", 0}, {"Old Al", "06-29-24", 0}};
  auto run = RunOver(host, {"C:\\BBS", "90"});
  EXPECT_EQ(run->end.exitStatus, 0);
  const std::string text = LogText(*run, host);
  EXPECT_NE(text.find("\tend\t2\t1\t0\tcomplete\t0\t1\n"), std::string::npos) << text;
  host.users.erase(host.users.begin());
  auto none = RunOver(host, {"C:\\BBS", "90"});
  EXPECT_NE(LogText(*none, host).find("\tend\t1\t1\t0\tcomplete\t0\n"), std::string::npos);
}

}  // namespace

namespace {

// A host for the brake: ten users in use (neither deleted nor protected), six of them away
// since 1998, the sysop calling yesterday and three a week ago.
HostFixture BrakeHost() {
  HostFixture host;
  host.users = {{"SYSOP", "12-21-26", 0}};
  for (int k = 1; k <= 6; ++k) host.users.push_back({"AWAY " + std::to_string(k), "06-15-98", 0});
  host.users.push_back({"DELETED BEFORE", "01-01-20", 1});
  host.users.push_back({"PROTECTED", "01-01-20", 2});
  for (int k = 9; k <= 11; ++k) host.users.push_back({"WEEK " + std::to_string(k), "12-15-26", 0});
  return host;
}

// What a status line holds inside the title picture's frame, without its trailing blanks.
std::string Inside(const Console& console, int row) {
  std::string text = CellsText(console, 3, row, 76);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> With(std::vector<std::string> words, const std::string& days = "90") {
  words.push_back("C:\\BBS");
  words.push_back(days);
  return words;
}

}  // namespace

// --max-delete: a run that would delete more than the brake allows deletes nobody, writes
// nothing (no log is made) and ends with 1, saying so with the count and the limit, and what is
// likely wrong when nobody that could be deleted called within the day count; a run within it
// purges as a run without it does, its limit in the log's start line.
TEST(RunPurge, TheBrakeDeletesNobodyOverItsLimitAndPurgesAsEverWithinIt) {
  const HostFixture host = BrakeHost();
  const std::vector<int> away = {1, 2, 3, 4, 5, 6};
  const std::string bullet = "  " + kBullet + " ";
  const struct {
    const char* what;
    std::vector<std::string> words;
    CalendarDate today;
    std::string brake;      // the log's word; "" for a refusal
    std::string row9;       // a refusal's
    std::string suspect;    // on row 10
  } cases[] = {
      {"under", With({"--max-delete", "7"}), kToday, "#max-delete 7 7", "", ""},
      {"at", With({"--max-delete=6"}), kToday, "#max-delete 6 6", "", ""},
      {"over", With({"--max-delete", "5"}), kToday, "",
       "nobody deleted: 6 would be, over --max-delete 5", ""},
      {"a share at", With({"--max-delete", "60%"}), kToday, "#max-delete 60% 6", "", ""},
      {"a share over", With({"--max-delete", "59%"}), kToday, "",
       "nobody deleted: 6 would be, over --max-delete 59% (5)", ""},
      {"a share keeping the sysop", With({"--keep", "#0", "--max-delete", "100%"}), kToday,
       "#0\t#max-delete 100% 10", "", ""},
      {"nobody to delete", With({"--max-delete", "0"}, "32767"), kToday, "#max-delete 0 0", "",
       ""},
      {"a clock far ahead", With({"--keep", "#0", "--max-delete", "10%"}), {2038, 1, 19}, "",
       "nobody deleted: 9 would be, over --max-delete 10% (1)",
       "is the clock right? it says 01-19-38, the newest last call is 12-15-26"},
      {"a day count far too short", With({"--keep", "#0", "--max-delete", "10%"}, "6"), kToday, "",
       "nobody deleted: 9 would be, over --max-delete 10% (1)",
       "is the day count right? the last call is 12-15-26, 7 days ago"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunOver(host, c.words, nullptr, nullptr, c.today);
    const Console& console = run->console;
    const bool refused = c.brake.empty();
    EXPECT_EQ(run->end.exitStatus, refused ? 1 : 0);
    ExpectHostFilesKept(*run, host);
    EXPECT_EQ(run->files.LocksHeld(), 0);
    if (refused) {
      // Nothing written: the host's files as they were, no log made, no record locked.
      for (const auto& [name, bytes] : run->before) EXPECT_EQ(run->files.Bytes(name), bytes);
      EXPECT_FALSE(run->files.HasFile(host.LogName()));
      EXPECT_EQ(run->files.Count(Op::kWrite), 0);
      EXPECT_EQ(run->files.Count(Op::kLock), 1);  // the run lock alone
      EXPECT_EQ(Inside(console, 9), bullet + c.row9);
      EXPECT_EQ(Inside(console, 10), c.suspect.empty() ? "" : bullet + c.suspect);
      // The same in the --brief line, with the users in use it counted.
      const std::string said = c.row9.substr(0, c.row9.find(" ("));
      EXPECT_EQ(run->end.why.substr(0, said.size()), said);
      EXPECT_NE(run->end.why.find(" of the 10 in use)"), std::string::npos) << run->end.why;
      if (!c.suspect.empty()) {
        EXPECT_NE(run->end.why.find("; " + c.suspect), std::string::npos);
      }
      EXPECT_EQ(console.CursorRow(), 18);
      continue;
    }
    // Within the brake: the same files and log lines as the run without it, but the start
    // line's last field, which holds the brake's limit and the most it allowed.
    std::vector<std::string> plain;
    for (std::size_t k = 0; k < c.words.size(); ++k) {
      if (c.words[k].rfind("--max-delete", 0) == 0) {
        if (c.words[k] == "--max-delete") ++k;
        continue;
      }
      plain.push_back(c.words[k]);
    }
    auto without = RunOver(host, plain, nullptr, nullptr, c.today);
    ASSERT_EQ(without->end.exitStatus, 0);
    const bool someone = c.words.back() == "90";
    EXPECT_EQ(without->files.Bytes(host.UsersName()),
              UsersFileAfterPurge(host, someone ? away : std::vector<int>{}));
    EXPECT_EQ(run->files.Bytes(host.UsersName()), without->files.Bytes(host.UsersName()));
    EXPECT_EQ(run->files.Bytes(host.IndexName()), without->files.Bytes(host.IndexName()));
    const std::string log = LogText(*run, host);
    const std::string plainLog = LogText(*without, host);
    const std::size_t startEnd = log.find('\n');
    EXPECT_EQ(log.substr(startEnd), plainLog.substr(plainLog.find('\n')));
    const std::string start = log.substr(0, startEnd);
    EXPECT_EQ(start.substr(start.rfind('\t') + 1), EscapedText(c.brake)) << start;
    EXPECT_EQ(LogEntries(*run, host).front().maxDelete.empty(), false);
    EXPECT_EQ(RowText(console, 9), RowText(without->console, 9));
    // A first walk that found nobody to delete is the run's only one.
    if (run->files.Count(Op::kWrite, host.UsersName()) == 0) {
      EXPECT_EQ(run->files.Count(Op::kRead, host.UsersName()),
                without->files.Count(Op::kRead, host.UsersName()));
    }
  }
}

// The brake's first walk decides who is deleted: a user that another program makes one to delete
// after it (undeleted by hand) is left, with its line, and a user it chose who calls before its
// pair is read again is kept.
TEST(RunPurge, TheBrakeDeletesOnlyTheUsersItsFirstWalkChose) {
  const HostFixture host = BrakeHost();
  const std::vector<std::string> words = With({"--max-delete", "100%"});
  // The log is opened (after the recovery's look for it) once the first walk has decided: the
  // files change just before.
  const std::size_t logOpen = IndexOf(RunOver(host, words)->files.Log(), Op::kOpen,
                                      host.LogName(), 2);
  auto run = RunOver(host, words, [&](MemoryFileSystem& files) {
    files.BeforeNth(static_cast<int>(logOpen) + 1, [&](MemoryFileSystem& f) {
      Bytes index = f.Bytes(host.IndexName());
      index[7 * 75 + 74] = 0;  // DELETED BEFORE, undeleted
      f.AddFile(host.IndexName(), index);
      Bytes users = f.Bytes(host.UsersName());
      const std::string today = "12-22-26";
      std::copy(today.begin(), today.end(), users.begin() + 2 * 1294 + 288);  // AWAY 2 calls
      f.AddFile(host.UsersName(), users);
    });
  });
  EXPECT_EQ(run->end.exitStatus, 0);
  EXPECT_EQ(LoggedDeletions(LogEntries(*run, host)), (std::vector<int>{1, 3, 4, 5, 6}));
  const Bytes& index = run->files.Bytes(host.IndexName());
  EXPECT_EQ(index[7 * 75 + 74], 0);
  EXPECT_EQ(index[2 * 75 + 74], 0);
  EXPECT_NE(LogText(*run, host).find("1\tchanged\t7\tDELETED BEFORE\n"), std::string::npos)
      << LogText(*run, host);
  EXPECT_EQ(Inside(run->console, 9),
            "  " + kBullet + " phew! 12 users scanned, and 5 deleted, 1 left in use");
}

// --dry-run: the purge's own screen with what the run would delete and the brake's answer; the
// files opened for reading, no lock taken, nothing written and no log made, exit status 0. The
// run that follows it, on the same host, counts what the dry run said.
TEST(RunPurge, ADryRunCountsWhatTheRunThatFollowsDoesAndWritesNothing) {
  const HostFixture host = BrakeHost();
  const std::string bullet = "  " + kBullet + " ";
  const struct {
    std::vector<std::string> words;
    std::string row9;
    std::string row13;
  } cases[] = {
      {With({}), "dry run: 12 users scanned, and 6 would be deleted,", ""},
      {With({"--keep", "#0", "--keep", "WEEK 9"}, "7"),
       "dry run: 12 users scanned, and 8 would be deleted,", ""},
      {With({"--max-delete", "6"}), "dry run: 12 users scanned, and 6 would be deleted,",
       "--max-delete 6 lets it through: at most 6 of the 10 in use"},
      {With({"--max-delete", "50%"}), "dry run: 12 users scanned, and 6 would be deleted,",
       "--max-delete 50% would stop it: at most 5 of the 10 in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<std::string> dry = c.words;
    dry.insert(dry.begin(), "--dry-run");
    RunNotes said;
    auto run = RunOver(host, dry, nullptr, nullptr, kToday, &said);
    EXPECT_EQ(run->end.exitStatus, 0);
    for (const auto& [name, bytes] : run->before) EXPECT_EQ(run->files.Bytes(name), bytes);
    EXPECT_FALSE(run->files.HasFile(host.LogName()));
    EXPECT_EQ(run->files.Count(Op::kWrite) + run->files.Count(Op::kLock) +
                  run->files.Count(Op::kSync),
              0);
    // What does not fit on row 9 goes on below the counts.
    EXPECT_EQ(Inside(run->console, 9), bullet + c.row9);
    EXPECT_EQ(Inside(run->console, 10), "          but 1 was already deleted!");
    EXPECT_EQ(Inside(run->console, 13), c.row13.empty() ? "" : bullet + c.row13);
    EXPECT_EQ(said.brake, c.row13);
    // The run itself, on the host as the dry run left it.
    RunNotes done;
    auto real = RunOver(host, c.words, nullptr, nullptr, kToday, &done);
    const bool stopped = c.row13.find("would stop") != std::string::npos;
    EXPECT_EQ(real->end.exitStatus, stopped ? 1 : 0);
    if (stopped) continue;
    const WalkTotals& would = said.wouldBe;
    const WalkTotals& did = done.wouldBe;
    EXPECT_EQ(std::vector<int32_t>({would.scanned, would.deleted, would.alreadyDeleted,
                                    would.left, would.keptByOption}),
              std::vector<int32_t>({did.scanned, did.deleted, did.alreadyDeleted, did.left,
                                    did.keptByOption}));
  }
}
