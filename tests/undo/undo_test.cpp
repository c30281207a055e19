#include "undo/undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "userbase/host_records.h"
#include "purgelog/log_format.h"
#include "purge/run.h"
#include "userbase/run_lock.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"
#include "support/step_clock.h"
#include "support/undo_host.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

const CalendarDate kToday{2026, 12, 22};
const UndoStart kUndoStart{{2026, 12, 23}, {9, 30, 0}};

// Every kind of user: deleted at 90 days (0, 3, 4, 7, 8, 9, 10), kept, already deleted,
// protected, an empty and an unreadable date, names with codes, control bytes, tabs, line breaks,
// backslashes and a NUL.
HostFixture AllKinds() {
  HostFixture host;
  host.users = {{"GONE SINCE 1998", "06-15-98", 0},
                {"CALLED LAST WEEK", "12-15-26", 0},
                {"DELETED BEFORE", "01-01-20", 1},
                {"AWAY FOR A YEAR", "12-01-25", 0},
                {"@X0101@015\x07 codes", "11-30-24", 0},
                {"PROTECTED", "01-01-20", 2},
                {"CALLED TODAY", "12-22-26", 0},
                {"", "", 0},
                {"tab\there, line\r\nbreak, back\\slash", "13-45-99", 0},
                {std::string("nul\0byte", 8), "xx-yy-zz", 0},
                {"\x01\x1B[2J\xFE\xFF", "06-15-98", 0},
                {"ALREADY AND ACTIVE", "12-20-26", 1}};
  return host;
}
const std::vector<int> kDeletedAt90 = {0, 3, 4, 7, 8, 9, 10};

struct Host {
  explicit Host(const HostFixture& fixture) : fixture(fixture) { BuildHost(files, fixture); }
  Bytes Users() const { return files.Bytes(fixture.UsersName()); }
  Bytes Index() const { return files.Bytes(fixture.IndexName()); }
  std::string Log() const {
    if (!files.HasFile(fixture.LogName())) return "";
    const Bytes& bytes = files.Bytes(fixture.LogName());
    return std::string(bytes.begin(), bytes.end());
  }

  HostFixture fixture;
  MemoryFileSystem files;
  MemoryProcessUser user{files};
};

RunEnd Purge(Host& host, const std::string& days) {
  Console console;
  console.Initialise(7);
  RunLog log(ClockTime{4, 0, 0});
  const RunEnd end = RunPurge(console, host.files, host.user, {"C:\\BBS", days}, kToday, log);
  log.Finish(false);
  return end;
}

Undone Undo(Host& host, std::vector<std::string> words,
            const volatile std::sig_atomic_t* breakFlag = nullptr, StepClock* clock = nullptr) {
  words.push_back("C:\\BBS");
  std::ostringstream out;
  std::ostringstream err;
  Undone undone;
  StepClock noTime;
  undone.status = RunUndo(host.files, host.user, words, kUndoStart, out, err, breakFlag,
                          clock ? *clock : noTime);
  undone.out = out.str();
  undone.err = err.str();
  return undone;
}

// The output's line for `record`, its columns one blank apart.
std::string Row(const std::string& out, int record) {
  std::istringstream lines(out);
  std::string line;
  const std::string number = std::to_string(record);
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    std::string joined;
    if (!(words >> word) || word != number) continue;
    joined = word;
    while (words >> word) joined += " " + word;
    return joined;
  }
  return "(no row " + number + ")";
}

// A purge after a run that may have recovered another: it scans every record of the host.
void ScansEveryRecord(Host& host) {
  Purge(host, "90");
  std::istringstream lines(host.Log());
  std::string line;
  LogEntry last;
  while (std::getline(lines, line)) {
    LogEntry entry;
    std::string problem;
    if (ParseLogLine(line, &entry, &problem) && entry.event == LogEvent::kEnd) last = entry;
  }
  EXPECT_EQ(last.scanned, static_cast<int32_t>(host.fixture.users.size())) << host.Log();
}

// The lines of the log's last run.
std::vector<LogEntry> LastRun(const Host& host) {
  std::vector<LogEntry> entries;
  std::istringstream lines(host.Log());
  std::string line;
  while (std::getline(lines, line)) {
    LogEntry entry;
    std::string problem;
    EXPECT_TRUE(ParseLogLine(line, &entry, &problem)) << problem;
    if (!entries.empty() && entries.back().run != entry.run) entries.clear();
    entries.push_back(entry);
  }
  return entries;
}

TEST(RunUndo, APurgeTakenBackLeavesTheUserBaseAsItWasAndASecondUndoRestoresNothing) {
  Host host(AllKinds());
  const Bytes users = host.Users();
  const Bytes index = host.Index();
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  ASSERT_EQ(host.Users(), UsersFileAfterPurge(host.fixture, kDeletedAt90));

  Undone dry = Undo(host, {"--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(host.Users(), UsersFileAfterPurge(host.fixture, kDeletedAt90));
  EXPECT_EQ(LastRun(host).front().event, LogEvent::kPurge);  // nothing written to the log
  EXPECT_NE(dry.out.find("would restore 7 of the 7 users run 1 deleted, 0 left\n"),
            std::string::npos)
      << dry.out;

  Undone first = Undo(host, {});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(host.Users(), users);
  EXPECT_EQ(host.Index(), index);
  EXPECT_EQ(Row(first.out, 8), "8 restored tab○here, line♪◙break, back\\slash");
  EXPECT_NE(first.out.find("\nrestored 7 of the 7 users run 1 deleted, 0 left\n"),
            std::string::npos)
      << first.out;
  const std::vector<LogEntry> undo = LastRun(host);
  ASSERT_EQ(undo.size(), 9u);
  EXPECT_EQ(undo.front().event, LogEvent::kUndo);
  EXPECT_EQ(undo.front().run, 2);
  EXPECT_EQ(undo.front().undoneRun, 1);
  EXPECT_EQ(undo.front().started, "2026-12-23 09:30:00");
  EXPECT_EQ(undo[5].event, LogEvent::kRestore);
  EXPECT_EQ(undo[5].record, 8);
  EXPECT_EQ(undo[5].name, AllKinds().users[8].name);
  EXPECT_EQ(undo[5].statusWord, FixtureStatusWord(8));
  EXPECT_EQ(undo.back().how, "complete");
  EXPECT_EQ(undo.back().restored, 7);

  const std::string log = host.Log();
  Undone second = Undo(host, {});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(host.Users(), users);
  EXPECT_EQ(host.Index(), index);
  EXPECT_EQ(second.out, "every purge on record in C:\\BBS\\DATA\\dormcut.log that deleted users "
                        "is undone (the latest, run 1): nothing to undo\n");
  EXPECT_EQ(host.Log(), log);
}

// tarnwick.dat is only read: the undo takes a purge back on a host that keeps it read-only, and
// opens it read-only whatever the host keeps.
TEST(RunUndo, APurgeIsTakenBackBesideAReadOnlyTarnwickDat) {
  Host host(AllKinds());
  const Bytes users = host.Users();
  const Bytes index = host.Index();
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  const Bytes config = host.files.Bytes(host.fixture.ConfigName());
  host.files.AddFile(host.fixture.ConfigName(), config, true);
  const Undone undone = Undo(host, {});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(host.Users(), users);
  EXPECT_EQ(host.Index(), index);
  EXPECT_EQ(host.files.Bytes(host.fixture.ConfigName()), config);
  EXPECT_EQ(LastRun(host).back().how, "complete");
}

// The undo needs no date but for its log line: a clock before the build is warned of, and the
// purge is taken back all the same.
TEST(RunUndo, AClockBeforeTheBuildIsWarnedOfAndTheUndoGoesOn) {
  Host host(AllKinds());
  const Bytes users = host.Users();
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  std::ostringstream out;
  std::ostringstream err;
  StepClock noTime;
  const UndoStart wrong{{1970, 1, 1}, {0, 0, 5}};
  EXPECT_EQ(RunUndo(host.files, host.user, {"C:\\BBS"}, wrong, out, err, nullptr, noTime,
                    {2026, 12, 24}),
            0);
  EXPECT_EQ(err.str(),
            "dormcut-undo: the system clock says 1970-01-01, before this program was built "
            "(2026-12-24): is the clock right?\n");
  EXPECT_EQ(host.Users(), users);
  EXPECT_EQ(LastRun(host).front().started, "1970-01-01 00:00:05");
}

TEST(RunUndo, OnlyTheRunTakenBackIsUndone) {
  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "1000").exitStatus, 0);  // 0, 7, 8, 9, 10
  const Bytes users = host.Users();
  const Bytes index = host.Index();
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);  // then 3 and 4
  Undone undone = Undo(host, {});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(host.Users(), users);
  EXPECT_EQ(host.Index(), index);
  EXPECT_NE(undone.out.find("restored 2 of the 2 users run 2 deleted, 0 left\n"), std::string::npos);

  // The earlier run, now: everyone it deleted is as it left them.
  undone = Undo(host, {"--run", "1"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture));
  EXPECT_EQ(host.Index(), IndexFileBytes(host.fixture));
}

// The lines of `out`.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// --user takes back only the users given, by record number or by name as --keep matches names
// (without regard to case or trailing blanks), and says which it did not find: those are an
// exit status of 1, after the others are back.
TEST(RunUndo, TakesBackOnlyTheUsersGivenAndSaysWhichItDidNotFind) {
  const struct {
    std::vector<std::string> words;
    std::vector<int> restored;
    int status;
    std::string err;
  } cases[] = {
      {{"--user", "#0"}, {0}, 0, ""},
      {{"--user", "away for a YEAR  "}, {3}, 0, ""},
      {{"--user=#3", "--run", "1", "--user", "Gone since 1998"}, {0, 3}, 0, ""},
      {{"--user", "#1"}, {}, 1,
       "dormcut-undo: --user #1: no purge on record is still deleting such a user\n"},
      {{"--user", "#0", "--user", "Nobody"}, {0}, 1,
       "dormcut-undo: --user Nobody: no purge on record is still deleting such a user\n"},
      {{"--user", "Nobody", "--run", "1"}, {}, 1,
       "dormcut-undo: --user Nobody: run 1 deleted no such user\n"},
      {{"--user", "#0", "--dry-run"}, {}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Host host(AllKinds());
    ASSERT_EQ(Purge(host, "90").exitStatus, 0);
    const std::string log = host.Log();
    const Undone undone = Undo(host, c.words);
    EXPECT_EQ(undone.status, c.status);
    EXPECT_EQ(undone.err, c.err);
    std::vector<int> left;
    for (int record : kDeletedAt90) {
      if (std::find(c.restored.begin(), c.restored.end(), record) == c.restored.end()) {
        left.push_back(record);
      }
    }
    EXPECT_EQ(host.Users(), UsersFileAfterPurge(host.fixture, left));
    EXPECT_EQ(host.Index(), IndexFileAfterPurge(host.fixture, left));
    if (c.restored.empty()) {
      EXPECT_EQ(host.Log(), log);  // nothing to put back: no line written
      continue;
    }
    const std::vector<LogEntry> undo = LastRun(host);
    EXPECT_EQ(undo.front().undoneRun, 1);
    EXPECT_EQ(undo.back().restored, static_cast<int32_t>(c.restored.size()));
    EXPECT_EQ(undo.back().left, 0);
    const std::string summary = "restored " + std::to_string(c.restored.size()) +
                                " of the 7 users run 1 deleted (" +
                                std::to_string(c.restored.size()) +
                                " given with --user), 0 left\n";
    EXPECT_NE(undone.out.find(summary), std::string::npos) << undone.out;
    for (int record : c.restored) {
      EXPECT_NE(Row(undone.out, record).find(" restored "), std::string::npos) << undone.out;
    }
  }
}

// Without --run each user given comes back from the latest purge still deleting it: users of
// two purges are taken back by an undo of each, the latest first, each a run of the log.
TEST(RunUndo, EachUserGivenComesBackFromTheLatestPurgeStillDeletingIt) {
  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);                // run 1: 0, 3, 4, 7, 8, 9, 10
  ASSERT_EQ(Undo(host, {"--user", "#3"}).status, 0);         // run 2
  ASSERT_EQ(Purge(host, "5").exitStatus, 0);                 // run 3: 1 and 3
  const Undone undone =
      Undo(host, {"--user", "#3", "--user", "#0", "--user", "Called Last Week"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.err, "");
  EXPECT_EQ(host.Users(), UsersFileAfterPurge(host.fixture, {4, 7, 8, 9, 10}));
  EXPECT_EQ(host.Index(), IndexFileAfterPurge(host.fixture, {4, 7, 8, 9, 10}));
  const std::vector<std::string> lines = Lines(undone.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "run 3 is the latest purge still deleting 2 users given with --user");
  EXPECT_NE(undone.out.find("\nrun 1 is the latest purge still deleting 1 user given with "
                            "--user\n"),
            std::string::npos)
      << undone.out;
  const std::vector<LogEntry> entries = LogEntries(host.Log());
  std::vector<std::pair<int32_t, int32_t>> undos;  // (run, the purge it took back)
  for (const LogEntry& entry : entries) {
    if (entry.event == LogEvent::kUndo) undos.emplace_back(entry.run, entry.undoneRun);
  }
  EXPECT_EQ(undos, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {4, 3}, {5, 1}}));
  EXPECT_EQ(entries.back().event, LogEvent::kUndone);
  EXPECT_EQ(entries.back().how, "complete");
}

// Without --run the undo takes back the latest purge that deleted users and is not yet undone,
// and says which; an undo that would restore nobody writes nothing to the log and says so; a
// host never purged is said to be so; --quiet shows the totals alone.
TEST(RunUndo, TakesBackThePurgeMeantOrSaysThatThereIsNoneToTakeBack) {
  const std::string logName = "C:\\BBS\\DATA\\dormcut.log";
  const std::string heading90 = "undo of run 1, dormcut C:\\BBS 90 on 2026-12-22 04:00:00 (7 deleted)";
  const auto purges = [](std::vector<const char*> days) {
    return [days](Host& h) {
      for (const char* d : days) ASSERT_EQ(Purge(h, d).exitStatus, 0);
    };
  };
  const auto then = [](std::function<void(Host&)> first, std::vector<std::string> words) {
    return [first, words](Host& h) {
      first(h);
      ASSERT_EQ(Undo(h, words).status, 0);
    };
  };
  const auto undeletedByHand = [](Host& h) {
    Bytes index = h.Index();
    for (int k : kDeletedAt90) index[static_cast<std::size_t>(k) * UserIndexRecord::kSize + 74] = 0;
    h.files.AddFile(h.fixture.IndexName(), index);
  };
  const struct {
    const char* what;
    std::function<void(Host&)> before;
    std::vector<std::string> words;
    std::string first;  // the first line shown and the last
    std::string last;
    bool logged;        // the undo wrote its run to the log
    bool restored;      // after it the user base is as it was before every purge
  } cases[] = {
      // A purge that deleted users, then a night that deleted none: the first is taken.
      {"a night that deleted none", purges({"90", "90"}), {},
       "run 1 is the latest purge that deleted users and is not yet undone",
       "restored 7 of the 7 users run 1 deleted, 0 left", true, true},
      // Run 2 deleted users 3 and 4 and was taken back: run 1 is next.
      {"a run undone is passed over", then(purges({"1000", "90"}), {"--run", "2"}), {},
       "run 1 is the latest purge that deleted users and is not yet undone",
       "restored 5 of the 5 users run 1 deleted, 0 left", true, true},
      // User 3 was left locked by the undo of run 1.
      {"a run partly undone is taken again",
       [](Host& h) {
         ASSERT_EQ(Purge(h, "90").exitStatus, 0);
         h.files.HoldLock(h.fixture.IndexName(), 3 * UserIndexRecord::kSize, 1);
         StepClock wait;
         ASSERT_EQ(Undo(h, {}, nullptr, &wait).status, 0);
         h.files.ReleaseHeldLocks(h.fixture.IndexName());
       },
       {}, "run 1 is the latest purge that deleted users and is not yet fully undone",
       "restored 1 of the 7 users run 1 deleted, 6 left", true, true},
      {"--run N", purges({"1000", "90"}), {"--run", "1"},
       "undo of run 1, dormcut C:\\BBS 1000 on 2026-12-22 04:00:00 (5 deleted)",
       "restored 5 of the 5 users run 1 deleted, 0 left", true, false},
      // Undos that would restore nobody.
      {"--run N, undone before", then(purges({"90"}), {}), {"--run", "1"}, heading90,
       "restored 0 of the 7 users run 1 deleted, 7 left: run 1 was taken back before; nothing "
       "was written to the log", false, true},
      {"--run N, which deleted nobody", purges({"90", "90"}), {"--run", "2"},
       "undo of run 2, dormcut C:\\BBS 90 on 2026-12-22 04:00:00 (0 deleted)",
       "restored 0 of the 0 users run 2 deleted, 0 left: nothing was written to the log", false,
       false},
      {"every user undeleted by hand",
       [&](Host& h) {
         purges({"90"})(h);
         undeletedByHand(h);
       },
       {}, "run 1 is the latest purge that deleted users and is not yet undone",
       "restored 0 of the 7 users run 1 deleted, 7 left: nothing was written to the log", false,
       false},
      {"every purge undone", then(purges({"90"}), {}), {},
       "every purge on record in " + logName +
           " that deleted users is undone (the latest, run 1): nothing to undo",
       "", false, true},
      {"no purge deleted users", purges({"32767"}), {},
       "no purge on record in " + logName + " deleted users: nothing to undo", "", false, true},
      // A host never purged.
      {"no log", [](Host&) {}, {}, "no purge of this host is on record in " + logName, "", false,
       true},
      {"--list, no log", [](Host&) {}, {"--list"},
       "no purge of this host is on record in " + logName, "", false, true},
      {"--list, an empty log", [&](Host& h) { h.files.AddFile(logName, {}); }, {"--list"},
       "no purge of this host is on record in " + logName, "", false, true},
      // --quiet: the last line alone.
      {"--quiet", purges({"90"}), {"--quiet"}, "restored 7 of the 7 users run 1 deleted, 0 left",
       "", true, true},
      {"--quiet --dry-run", purges({"90"}), {"--dry-run", "--quiet"},
       "would restore 7 of the 7 users run 1 deleted, 0 left", "", false, false},
      {"--quiet, nothing to restore", then(purges({"90"}), {}), {"--quiet", "--run=1"},
       "restored 0 of the 7 users run 1 deleted, 7 left: run 1 was taken back before; nothing "
       "was written to the log",
       "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Host host(AllKinds());
    const Bytes pristine = host.Users();
    c.before(host);
    const Bytes users = host.Users();
    const std::string log = host.Log();
    StepClock clock;
    const Undone undone = Undo(host, c.words, nullptr, &clock);
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.err, "");
    const std::vector<std::string> lines = Lines(undone.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.first) << undone.out;
    if (c.last.empty()) {
      EXPECT_EQ(lines.size(), 1u) << undone.out;
    } else {
      EXPECT_EQ(lines.back(), c.last) << undone.out;
      // The heading follows the line that says which run was chosen.
      if (c.first.rfind("run ", 0) == 0) {
        EXPECT_EQ(lines[1].rfind("undo of run ", 0), 0u);
      }
    }
    EXPECT_EQ(host.Log() != log, c.logged);
    if (c.logged) {
      EXPECT_EQ(LastRun(host).front().event, LogEvent::kUndo);
    }
    EXPECT_EQ(host.Users() == pristine, c.restored);
    if (!c.logged && !c.restored) {
      EXPECT_EQ(host.Users(), users);
    }
  }
}

// A user whose records changed since the purge is left as it is and listed with the reason;
// every other is restored.
TEST(RunUndo, ARecordChangedSinceThePurgeIsLeftWithItsReason) {
  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  Bytes users = host.Users();
  Bytes index = host.Index();
  const auto userAt = [&](int k, std::size_t offset) -> uint8_t& {
    return users[static_cast<std::size_t>(k) * UserRecord::kSize + offset];
  };
  userAt(0, UserRecord::kUserNameOffset + 1) = 'g';             // renamed
  userAt(3, UserRecord::kStatusWordOffset) = 0x41;              // a new status word
  index[4 * UserIndexRecord::kSize + 74] = 0;                   // undeleted by hand
  index[7 * UserIndexRecord::kSize + 74] = 2;                   // re-flagged
  host.files.AddFile(host.fixture.UsersName(), users);
  host.files.AddFile(host.fixture.IndexName(), index);
  host.files.Shorten(host.fixture.UsersName(), 10 * UserRecord::kSize);  // record 10 is gone

  Undone undone = Undo(host, {});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(Row(undone.out, 0), "0 left renamed GONE SINCE 1998");
  EXPECT_EQ(Row(undone.out, 3), "3 left status word now 65 AWAY FOR A YEAR");
  EXPECT_EQ(Row(undone.out, 4), "4 left deletion flag now 0 @X0101@015• codes");
  EXPECT_EQ(Row(undone.out, 7), "7 left deletion flag now 2");
  EXPECT_EQ(Row(undone.out, 9), "9 restored nul byte");
  EXPECT_EQ(Row(undone.out, 10), "10 left record gone ☺←[2J■\xC2\xA0");  // 0xFF: a no-break space
  EXPECT_NE(undone.out.find("restored 2 of the 7 users run 1 deleted, 5 left\n"),
            std::string::npos);
  Bytes usersWant = users;
  usersWant.resize(10 * UserRecord::kSize);
  for (int k : {8, 9}) {
    const uint16_t word = FixtureStatusWord(k);
    usersWant[static_cast<std::size_t>(k) * UserRecord::kSize + 252] = word & 0xFF;
    usersWant[static_cast<std::size_t>(k) * UserRecord::kSize + 253] = word >> 8;
  }
  EXPECT_EQ(host.Users(), usersWant);
  Bytes indexWant = index;
  for (int k : {8, 9}) indexWant[static_cast<std::size_t>(k) * UserIndexRecord::kSize + 74] = 0;
  EXPECT_EQ(host.Index(), indexWant);
  std::set<std::string> reasons;
  for (const LogEntry& entry : LastRun(host)) {
    if (entry.event == LogEvent::kLeave) reasons.insert(entry.reason);
  }
  EXPECT_EQ(reasons, (std::set<std::string>{"renamed", "status word now 65",
                                             "deletion flag now 0", "deletion flag now 2",
                                             "record gone"}));
}

}  // namespace

namespace {

// A purge that stopped at any of its operations (a runtime error, a read failure, a log that could
// not be written, a file that would not open) is taken back byte for byte: the pair it may have
// left half written too.
TEST(RunUndo, APurgeStoppedAtAnyOperationIsTakenBackByteForByte) {
  Host clean(AllKinds());
  ASSERT_EQ(Purge(clean, "90").exitStatus, 0);
  std::map<Op, int> seen;
  std::set<int> undoStatuses;
  for (const MemoryFileSystem::LoggedOperation& failing : clean.files.Log()) {
    const int n = ++seen[failing.operation];
    SCOPED_TRACE(std::string(OperationName(failing.operation)) + " " + std::to_string(n) + " of " +
                 failing.name);
    Host host(AllKinds());
    host.files.FailNth(failing.operation, n, 29);
    Purge(host, "90");
    const Undone undone = Undo(host, {});
    undoStatuses.insert(undone.status);
    EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture)) << undone.out << undone.err;
    EXPECT_EQ(host.Index(), IndexFileBytes(host.fixture)) << undone.out << undone.err;
    ScansEveryRecord(host);
  }
  // Those that left nothing to take back (no log, or no purge in it) are said so, with 0 too.
  EXPECT_EQ(undoStatuses, (std::set<int>{0}));
}

// An undo that stops at any of its operations (the run lock, the record locks and the reads under
// them too) leaves no pair half restored that the next undo cannot finish: after it, the user
// base is as it was before the purge. Only the last, the close that lets go of the run lock after
// the end line, changes nothing.
TEST(RunUndo, AnUndoStoppedAtAnyOperationIsFinishedByTheNext) {
  Host clean(AllKinds());
  ASSERT_EQ(Purge(clean, "90").exitStatus, 0);
  const std::size_t purgeOperations = clean.files.Log().size();
  std::map<Op, int> before;
  for (const MemoryFileSystem::LoggedOperation& done : clean.files.Log()) ++before[done.operation];
  ASSERT_EQ(Undo(clean, {}).status, 0);
  const std::vector<MemoryFileSystem::LoggedOperation>& log = clean.files.Log();
  std::map<Op, int> seen = before;
  int stopped = 0;
  for (std::size_t at = purgeOperations; at < log.size(); ++at) {
    const MemoryFileSystem::LoggedOperation& failing = log[at];
    const int n = ++seen[failing.operation];
    SCOPED_TRACE(std::string(OperationName(failing.operation)) + " " + std::to_string(n) + " of " +
                 failing.name);
    Host host(AllKinds());
    host.files.FailNth(failing.operation, n, 29);
    Purge(host, "90");
    const Undone first = Undo(host, {});
    if (first.status != 0) ++stopped;
    const bool last = at + 1 == log.size();
    EXPECT_EQ(first.err.find("error 29") == std::string::npos, last) << first.err;
    const Undone second = Undo(host, {});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture)) << first.out << second.out;
    EXPECT_EQ(host.Index(), IndexFileBytes(host.fixture)) << first.out << second.out;
    ScansEveryRecord(host);
  }
  EXPECT_EQ(stopped, static_cast<int>(log.size() - purgeOperations) - 1);
}

// A break asked for while the undo runs stops it between two users, with a line that says so and
// the break's exit status.
// A record that a node holds all the while is left, locked by another program, whichever way
// locks bind; the undo's end line counts it, and the next undo puts it back. Where locks bind
// reads, a dry run lists it as it would be left.
TEST(RunUndo, ARecordANodeHoldsIsLeftAndCountedAsLockedOnEitherLockModel) {
  for (const bool mandatory : {false, true}) {
    SCOPED_TRACE(mandatory ? "binding" : "advisory");
    Host host(AllKinds());
    ASSERT_EQ(Purge(host, "90").exitStatus, 0);
    host.files.SetMandatoryLocks(mandatory);
    host.files.HoldLock(host.fixture.UsersName(), 3 * 1294, 1294);
    const Undone dry = Undo(host, {"--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(Row(dry.out, 3), mandatory ? "3 leave locked by another program AWAY FOR A YEAR"
                                         : "3 restore AWAY FOR A YEAR");
    StepClock clock;
    const Undone undone = Undo(host, {}, nullptr, &clock);
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(Row(undone.out, 3), "3 left locked by another program AWAY FOR A YEAR");
    EXPECT_GE(clock.Slept(), std::chrono::milliseconds(5000));
    EXPECT_EQ(LastRun(host).back().event, LogEvent::kUndone);
    EXPECT_EQ(LastRun(host).back().left, 1);
    EXPECT_EQ(LastRun(host).back().leftLocked, 1);
    host.files.ReleaseHeldLocks(host.fixture.UsersName());
    EXPECT_EQ(Undo(host, {}).status, 0);
    EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture));
    EXPECT_EQ(host.Index(), IndexFileBytes(host.fixture));
  }
}

TEST(RunUndo, ABreakStopsTheUndoBetweenTwoUsers) {
  Host probe(AllKinds());
  ASSERT_EQ(Purge(probe, "90").exitStatus, 0);
  const std::size_t undoStart = probe.files.Log().size();
  ASSERT_EQ(Undo(probe, {}).status, 0);
  // The second user's first record lock: the break is seen before the third user, and the
  // batch of the two is written whole.
  std::size_t after = 0;
  int pairLocks = 0;
  for (std::size_t k = undoStart; k < probe.files.Log().size() && pairLocks < 2; ++k) {
    const MemoryFileSystem::LoggedOperation& done = probe.files.Log()[k];
    if (done.operation == Op::kLock && done.name == probe.fixture.UsersName() &&
        done.record >= 0) {
      ++pairLocks;
      after = k;
    }
  }
  ASSERT_EQ(pairLocks, 2);

  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  volatile std::sig_atomic_t breakFlag = 0;
  host.files.BeforeNth(static_cast<int>(after) + 1, [&](MemoryFileSystem&) { breakFlag = 1; });
  const Undone stopped = Undo(host, {}, &breakFlag);
  EXPECT_EQ(stopped.status, 255);
  EXPECT_NE(stopped.out.find("stopped by a break: restored 2 of the 7 users run 1 deleted, 0 left"),
            std::string::npos)
      << stopped.out;
  EXPECT_EQ(LastRun(host).back().how, "break");
  EXPECT_EQ(host.Users(), UsersFileAfterPurge(host.fixture, {4, 7, 8, 9, 10}));
  breakFlag = 0;
  const Undone rest = Undo(host, {}, &breakFlag);
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_NE(rest.out.find("restored 5 of the 7 users run 1 deleted, 2 left"), std::string::npos)
      << rest.out;
  EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture));
  EXPECT_EQ(host.Index(), IndexFileBytes(host.fixture));
}

}  // namespace

namespace {

TEST(RunUndo, ListsTheRunsOfTheLogAndChangesNothing) {
  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "1000").exitStatus, 0);
  ASSERT_EQ(Undo(host, {}).status, 0);
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  const std::string log = host.Log();
  const Bytes users = host.Users();
  const Undone listed = Undo(host, {"--list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "    run  started              what\n"
            "      1  2026-12-22 04:00:00  purge of C:\\BBS\\DATA\\ at 1000 days: 12 scanned, 5 "
            "deleted, 2 already deleted, complete\n"
            "      2  2026-12-23 09:30:00  undo of run 1: 5 restored, 0 left, complete\n"
            "      3  2026-12-22 04:00:00  purge of C:\\BBS\\DATA\\ at 90 days: 12 scanned, 7 "
            "deleted, 2 already deleted, complete\n");
  EXPECT_EQ(host.Log(), log);
  EXPECT_EQ(host.Users(), users);
}

TEST(RunUndo, WhatCannotBeTakenBackChangesNothingAndSaysWhy) {
  const std::string line = "1\tend\t0\t0\t0\tcomplete\n";
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::function<void(Host&)> change;
    std::string err;
    int status;
  } cases[] = {
      {"no log, and a run named", {"--run", "1"},
       [](Host& h) { h.files.RemoveFile(h.fixture.LogName()); },
       "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log holds no run 1\n", 1},
      {"no such run", {"--run", "9"}, nullptr,
       "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log holds no run 9\n", 1},
      {"an undo named", {"--run", "2"},
       [](Host& h) { Undo(h, {"--dry-run"}); ASSERT_EQ(Undo(h, {}).status, 0); },
       "dormcut-undo: run 2 is an undo, not a purge\n", 1},
      {"a line that is not the log's", {},
       [&](Host& h) {
         Bytes bytes = h.files.Bytes(h.fixture.LogName());
         bytes.insert(bytes.begin() + 3, 'x');
         h.files.AddFile(h.fixture.LogName(), bytes);
       },
       "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log, line 1 cannot be read: its event is not "
       "one of the log's; nothing was changed\n", 1},
      {"a run that goes on after its end", {},
       [&](Host& h) {
         Bytes bytes = h.files.Bytes(h.fixture.LogName());
         bytes.insert(bytes.end(), line.begin(), line.end());
         h.files.AddFile(h.fixture.LogName(), bytes);
       },
       "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log, line 10: run 1 goes on after its end; "
       "nothing was changed\n", 1},
      {"a log at the last run number there is", {},
       [](Host& h) {
         const std::string last = "2147483647\tend\t0\t0\t0\tcomplete\n";
         Bytes bytes = h.files.Bytes(h.fixture.LogName());
         bytes.insert(bytes.end(), last.begin(), last.end());
         h.files.AddFile(h.fixture.LogName(), bytes);
       },
       "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log holds the last run number there is "
       "(2147483647): no undo can follow it; nothing was changed\n", 1},
      {"a run of another host's", {"--run", "1", "--log", "C:\\OTHER\\dormcut.log"},
       [](Host& h) {
         std::string text(h.files.Bytes(h.fixture.LogName()).begin(),
                          h.files.Bytes(h.fixture.LogName()).end());
         const std::string data = "C:\\\\BBS\\\\DATA\\\\";
         text.replace(text.find(data), data.size(), "C:\\\\OTHER\\\\");
         h.files.AddFile("C:\\OTHER\\dormcut.log", Bytes(text.begin(), text.end()));
       },
       "dormcut-undo: run 1 purged the user base in C:\\OTHER\\, not this host's C:\\BBS\\DATA\\; "
       "nothing was changed\n", 1},
      {"another purge or undo running", {},
       [](Host& h) { h.files.HoldLock(h.fixture.UsersName(), kRunLockOffset, 1); },
       "dormcut-undo: the userbase is in use by another purge or undo, try again later; nothing "
       "was changed\n", 1},
      {"another purge or undo holding the log", {},
       [](Host& h) { h.files.HoldLock(h.fixture.LogName(), 0, 1); },
       "dormcut-undo: the purge log is in use by another purge or undo, try again later; nothing "
       "was changed\n", 1},
      {"a log that is users.dat by a link to its directory", {"--log", "C:\\LINK\\users.dat"},
       [](Host& h) {
         h.files.AddThroughDirectoryLink("C:\\LINK\\users.dat", h.fixture.UsersName());
       },
       "dormcut-undo: cannot open the log C:\\LINK\\users.dat (error 172: is the same file as "
       "users.dat)\n", 1},
      {"a listing of a log that is users.idx", {"--list", "--log", "C:\\LINK\\users.idx"},
       [](Host& h) {
         h.files.AddThroughDirectoryLink("C:\\LINK\\users.idx", h.fixture.IndexName());
       },
       "dormcut-undo: cannot open the log C:\\LINK\\users.idx (error 173: is the same file as "
       "users.idx)\n", 1},
      {"no users.idx", {}, [](Host& h) { h.files.RemoveFile(h.fixture.IndexName()); },
       "dormcut-undo: cannot open C:\\BBS\\DATA\\users.idx (error 2: file not found)\n", 1},
      {"the host's owner not taken", {},
       [](Host& h) {
         h.user.RunAsRoot(true);
         h.files.SetOwner(h.fixture.hostPath, FileOwner{true, 1001, 1001});
         h.files.FailNth(Op::kOwner, h.files.Count(Op::kOwner) + 1, 5);
       },
       "dormcut-undo: could not work as the owner of C:\\BBS\\: the user could not be taken, "
       "access denied (error 5)\n", 1},
      {"a bad command line", {"--run=x"}, nullptr,
       "dormcut-undo: --run takes a run number from 1 on, not 'x'\nusage: dormcut-undo [--run N | --list] [--dry-run] "
       "[--log FILE] PATH  (--help for more)\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Host host(AllKinds());
    ASSERT_EQ(Purge(host, "90").exitStatus, 0);
    if (c.change) c.change(host);
    const Bytes users = host.Users();
    const std::string log = host.Log();
    const Undone undone = Undo(host, c.words);
    EXPECT_EQ(undone.status, c.status);
    EXPECT_EQ(undone.err, c.err);
    EXPECT_EQ(host.Users(), users);
    EXPECT_EQ(host.Log(), log);
  }
}

// Run as root on the board's host, the undo works as its owner before it opens anything of it:
// tarnwick.dat, the user base, the run lock and the log are opened after the switch, and nothing
// once it failed.
TEST(RunUndo, TheHostsOwnerIsTakenBeforeAnythingOfTheHostIsOpened) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    Host host(AllKinds());
    ASSERT_EQ(Purge(host, "90").exitStatus, 0);
    const std::size_t purged = host.files.Log().size();
    host.user.RunAsRoot(true);
    host.files.SetOwner(host.fixture.hostPath, FileOwner{true, 1001, 1001});
    if (fails) host.files.FailNth(Op::kOwner, 1, 1);
    EXPECT_EQ(Undo(host, {}).status, fails ? 1 : 0);
    std::vector<std::string> opened;
    const std::vector<MemoryFileSystem::LoggedOperation>& log = host.files.Log();
    for (std::size_t k = purged; k < log.size(); ++k) {
      const Op op = log[k].operation;
      if (op == Op::kOpen || op == Op::kOwner) {
        opened.push_back(OperationName(op) + (" " + log[k].name));
      }
    }
    const HostFixture& f = host.fixture;
    std::vector<std::string> expected = {"owner user 1001"};
    if (!fails) {
      expected.insert(expected.end(), {"open " + f.ConfigName(), "open " + f.UsersName(),
                                       "open " + f.IndexName(), "open " + f.UsersName(),
                                       "open " + f.LogName()});
    }
    EXPECT_EQ(opened, expected);
  }
}

TEST(RunUndo, ADriveMappingWhereDrivesAreTheSystemsOwnIsRefusedBeforeAnythingIsOpened) {
  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  const int opens = host.files.Count(MemoryFileSystem::Operation::kOpen);
  const Undone undone = Undo(host, {"--drive", "C:=/srv/dos/c"});
  EXPECT_EQ(undone.status, 2);
  EXPECT_EQ(undone.out, "");
  EXPECT_EQ(undone.err.substr(0, undone.err.find('\n')),
            "dormcut-undo: --drive cannot be used on Windows, whose drive letters are the "
            "system's own");
  EXPECT_EQ(host.files.Count(MemoryFileSystem::Operation::kOpen), opens);
}

}  // namespace

namespace {

// Each user is put back under both of its record locks, on the records as read again there, and
// the undo takes the run lock, which a purge takes too; --list and --dry-run take no lock and
// write nothing, so they run beside a purge.
TEST(RunUndo, EachPairIsPutBackUnderItsLocksAndTheRunLockKeepsPurgesOut) {
  // Just as the undo starts, another program renames user 3: its records are read again under
  // the locks.
  const auto rename = [](Host& h) {
    h.files.BeforeNth(static_cast<int>(h.files.Log().size()) + 1, [&h](MemoryFileSystem& f) {
      Bytes users = f.Bytes(h.fixture.UsersName());
      users[3 * UserRecord::kSize + UserRecord::kUserNameOffset + 1] = 'a';
      f.AddFile(h.fixture.UsersName(), users);
    });
  };
  // The operation that locks the third user's record, in an undo like the one below.
  Host probe(AllKinds());
  ASSERT_EQ(Purge(probe, "90").exitStatus, 0);
  const std::size_t undoStart = probe.files.Log().size();
  rename(probe);
  ASSERT_EQ(Undo(probe, {}).status, 0);
  std::size_t thirdLock = 0;
  for (std::size_t k = undoStart, seen = 0; k < probe.files.Log().size() && seen < 3; ++k) {
    const MemoryFileSystem::LoggedOperation& done = probe.files.Log()[k];
    if (done.operation == Op::kLock && done.name == probe.fixture.UsersName() &&
        done.record >= 0 && ++seen == 3) {
      thirdLock = k;
    }
  }
  ASSERT_GT(thirdLock, 0u);

  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  StepClock clock;
  rename(host);
  // In the middle of the undo, a purge of the same user base is refused.
  int purgesRefused = 0;
  bool purged = false;
  host.files.BeforeNth(static_cast<int>(thirdLock) + 1, [&](MemoryFileSystem& f) {
    if (std::exchange(purged, true)) return;  // the purge's own operations come here too
    Console console;
    console.Initialise(7);
    RunLog log(ClockTime{5, 0, 0});
    MemoryProcessUser user(f);
    purgesRefused += RunPurge(console, f, user, {"C:\\BBS", "90"}, kToday, log).exitStatus == 1;
    log.Finish(false);
  });
  const Undone undone = Undo(host, {}, nullptr, &clock);
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(purgesRefused, 1);
  EXPECT_EQ(Row(undone.out, 3), "3 left renamed AWAY FOR A YEAR");
  EXPECT_EQ(host.files.LocksHeld(), 0);
  const std::vector<MemoryFileSystem::LoggedOperation>& log = host.files.Log();
  const std::string u = host.fixture.UsersName();
  const std::string i = host.fixture.IndexName();
  // For each user: both locks, then both reads. A user to restore has its line held and keeps
  // both locks until the batch is written: the lines written and the log synced, the files'
  // lengths asked, its user record written, then its index record (together with the pairs in a
  // row with it), and both locks let go (with the batch's others, where one unlock lets go of a
  // stretch). A user left has its line held too, and both locks let go at once.
  const std::string l = host.fixture.LogName();
  int pairs = 0;
  int restoredPairs = 0;
  const auto expectRun = [&](std::size_t from, const std::vector<std::pair<Op, std::string>>& want,
                             int32_t record) {
    ASSERT_LE(from + want.size(), log.size());
    for (std::size_t n = 0; n < want.size(); ++n) {
      EXPECT_EQ(log[from + n].operation, want[n].first) << from << " " << n;
      EXPECT_EQ(log[from + n].name, want[n].second) << from << " " << n;
      if (want[n].second != l && want[n].first != Op::kLength) {
        EXPECT_EQ(log[from + n].record, record) << from << " " << n;
      }
    }
  };
  for (std::size_t k = undoStart; k + 1 < log.size(); ++k) {
    if (log[k].operation != Op::kLock || log[k].name != u || log[k].record < 0) continue;
    ++pairs;
    const int32_t record = log[k].record;
    const bool restored = log[k + 4].operation != Op::kUnlock;
    restoredPairs += restored;
    expectRun(k, {{Op::kLock, u}, {Op::kLock, i}, {Op::kRead, i}, {Op::kRead, u}}, record);
    if (!restored) {
      expectRun(k + 4, {{Op::kUnlock, u}, {Op::kUnlock, i}}, record);
      continue;
    }
    // The next operation of `name` from `from` on at the pair's record (a write of a field in
    // it, or an unlock that covers it, as one of a stretch does).
    const auto next = [&](std::size_t from, Op operation, const std::string& name) {
      const int64_t size = name == u ? 1294 : 75;
      for (std::size_t n = from; n < log.size(); ++n) {
        const auto& o = log[n];
        if (o.operation != operation || o.name != name) continue;
        if (operation == Op::kWrite ? o.record == record : o.Covers(record * size)) return n;
      }
      return log.size();
    };
    const std::size_t userWritten = next(k + 4, Op::kWrite, u);
    ASSERT_LT(userWritten, log.size()) << record;
    bool synced = false;
    for (std::size_t n = k + 4; n < userWritten; ++n) {
      synced = synced || (log[n].operation == Op::kSync && log[n].name == l);
    }
    EXPECT_TRUE(synced) << record;
    EXPECT_EQ(log[userWritten - 1].operation, Op::kLength) << record;  // the look before
    const std::size_t indexWritten = next(userWritten, Op::kWrite, i);
    ASSERT_LT(indexWritten, log.size()) << record;
    EXPECT_LT(next(indexWritten, Op::kUnlock, u), log.size()) << record;
    EXPECT_LT(next(indexWritten, Op::kUnlock, i), log.size()) << record;
  }
  EXPECT_EQ(pairs, 7);
  EXPECT_EQ(restoredPairs, 6);

  // Beside a purge that holds the run lock, the listing and the dry run go on.
  Host busy(AllKinds());
  ASSERT_EQ(Purge(busy, "90").exitStatus, 0);
  const int purgeLocks = busy.files.Count(Op::kLock);  // the purge's own: run, log, pairs
  busy.files.HoldLock(busy.fixture.UsersName(), kRunLockOffset, 1);
  EXPECT_EQ(Undo(busy, {"--list"}).status, 0);
  EXPECT_EQ(Undo(busy, {"--dry-run"}).status, 0);
  EXPECT_EQ(busy.files.Count(Op::kLock), purgeLocks);
}

// A record that another program holds locked is waited for up to five seconds, then that user is
// left with the reason, and the next undo puts it back; a break while waiting stops the undo with
// the user untouched and no lock held.
TEST(RunUndo, ARecordHeldLockedIsWaitedForThenLeftAndABreakStopsTheWait) {
  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  host.files.HoldLock(host.fixture.IndexName(), 3 * UserIndexRecord::kSize, 1);
  StepClock clock;
  const Undone undone = Undo(host, {}, nullptr, &clock);
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_GE(clock.Slept(), std::chrono::milliseconds(5000));
  EXPECT_LT(clock.Slept(), std::chrono::milliseconds(5100));
  EXPECT_EQ(Row(undone.out, 3), "3 left locked by another program AWAY FOR A YEAR");
  EXPECT_NE(undone.out.find("restored 6 of the 7 users run 1 deleted, 1 left\n"),
            std::string::npos)
      << undone.out;
  EXPECT_EQ(host.Users(), UsersFileAfterPurge(host.fixture, {3}));
  EXPECT_EQ(LastRun(host)[2].reason, "locked by another program");

  // A break during the wait: the user and those after it stay as they are.
  Host waiting(AllKinds());
  ASSERT_EQ(Purge(waiting, "90").exitStatus, 0);
  waiting.files.HoldLock(waiting.fixture.UsersName(), 3 * UserRecord::kSize, UserRecord::kSize);
  volatile std::sig_atomic_t breakFlag = 0;
  StepClock breaking;
  breaking.onSleep = [&](int n) {
    if (n == 4) breakFlag = 1;
  };
  const Undone stopped = Undo(waiting, {}, &breakFlag, &breaking);
  EXPECT_EQ(stopped.status, 255);
  EXPECT_LT(breaking.Slept(), std::chrono::milliseconds(100));
  EXPECT_NE(stopped.out.find("stopped by a break: restored 1 of the 7 users"), std::string::npos)
      << stopped.out;
  EXPECT_EQ(LastRun(waiting).back().how, "break");
  EXPECT_EQ(waiting.Users(), UsersFileAfterPurge(waiting.fixture, {3, 4, 7, 8, 9, 10}));
  EXPECT_EQ(waiting.files.LocksHeld(), 0);

  // Once the record is let go, the next undo puts back what is left.
  host.files.ReleaseHeldLocks(host.fixture.IndexName());
  const Undone rest = Undo(host, {}, nullptr, &clock);
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(Row(rest.out, 3), "3 restored AWAY FOR A YEAR");
  EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture));
  EXPECT_EQ(host.Index(), IndexFileBytes(host.fixture));
}

}  // namespace

namespace {

// A name whose length byte is 250 to 255 reaches past its field into the status word, which the
// purge rewrites: such users are taken back all the same, byte for byte, as is one of 249, the
// longest that fits.
TEST(RunUndo, UsersWithNamesLongerThanTheirFieldAreTakenBack) {
  HostFixture fixture;
  for (int length = 249; length <= 255; ++length) {
    fixture.users.push_back({std::string(249, static_cast<char>('a' + length - 249)), "06-15-98"});
  }
  Host host(fixture);
  Bytes users = host.Users();
  for (int k = 0; k < 7; ++k) {
    users[static_cast<std::size_t>(k) * UserRecord::kSize + UserRecord::kUserNameOffset] =
        static_cast<uint8_t>(249 + k);
  }
  host.files.AddFile(fixture.UsersName(), users);
  const Bytes index = host.Index();
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  ASSERT_NE(host.Users(), users);
  const Undone undone = Undo(host, {});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_NE(undone.out.find("restored 7 of the 7 users run 1 deleted, 0 left\n"),
            std::string::npos)
      << undone.out;
  EXPECT_EQ(host.Users(), users);
  EXPECT_EQ(host.Index(), index);
}

// The log's run numbers end at 2,147,483,647: a log whose last run has it is refused, nothing
// changed, and the run before it is the last an undo can take.
TEST(RunUndo, ALogAtTheLastRunNumberIsRefused) {
  const struct {
    const char* run;
    std::vector<std::string> words;
    int status;
    std::string err;
  } cases[] = {
      {"2147483646", {}, 0, ""},
      {"2147483647", {}, 1,
       "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log holds the last run number there is "
       "(2147483647): no undo can follow it; nothing was changed\n"},
      {"2147483647", {"--dry-run"}, 1,
       "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log holds the last run number there is "
       "(2147483647): no undo can follow it; nothing was changed\n"},
      {"2147483647", {"--list"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.run) + (c.words.empty() ? "" : " " + c.words[0]));
    Host host(AllKinds());
    ASSERT_EQ(Purge(host, "90").exitStatus, 0);
    std::string log = host.Log();
    for (std::size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
      log.replace(at, 1, c.run);  // every line is run 1's
    }
    host.files.AddFile(host.fixture.LogName(), Bytes(log.begin(), log.end()));
    const Bytes users = host.Users();
    const Undone undone = Undo(host, c.words);
    EXPECT_EQ(undone.status, c.status) << undone.out;
    EXPECT_EQ(undone.err, c.err);
    if (c.status != 0 || !c.words.empty()) {
      EXPECT_EQ(host.Users(), users);
      EXPECT_EQ(host.Log(), log);
    } else {
      EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture));
      EXPECT_EQ(LastRun(host).front().run, 2147483647);
      EXPECT_EQ(LastRun(host).front().undoneRun, 2147483646);
      EXPECT_EQ(LastRun(host).back().how, "complete");
    }
  }
}

// The host as a purge at `days` killed just before its operation that `at` picks left it: found in
// a run on a copy, then the same run on the host, whose files are then the kill's.
void KilledPurge(Host& host, const std::string& days,
                 const std::function<bool(const MemoryFileSystem::LoggedOperation&)>& at) {
  Host trial(host.fixture);
  for (const auto& [name, bytes] : host.files.AfterPowerCut(MemoryFileSystem::PowerCut::kKeepAll, 0)) {
    trial.files.AddFile(name, bytes);
  }
  Purge(trial, days);
  const auto& log = trial.files.Log();
  const std::size_t found = static_cast<std::size_t>(std::find_if(log.begin(), log.end(), at) - log.begin());
  ASSERT_LT(found, log.size());
  std::map<std::string, Bytes> left;
  host.files.BeforeNth(static_cast<int>(host.files.Log().size() + found + 1), [&](MemoryFileSystem& f) {
    left = f.AfterPowerCut(MemoryFileSystem::PowerCut::kKeepAll, 0);
  });
  Purge(host, days);
  for (const auto& [name, bytes] : left) host.files.AddFile(name, bytes);
}

// The line of `out` that says which run was chosen, or why none was.
std::string Choice(const std::string& out) {
  for (const std::string& line : Lines(out)) {
    if (line.find("is the latest purge") != std::string::npos ||
        line.find("nothing to undo") != std::string::npos) {
      return line;
    }
  }
  return "(no choice in: " + out + ")";
}

// Without --run, each undo takes back the latest purge of this user base whose deletions reached
// the files and are not all taken back, and counts only those deletions; the undo after it takes
// the one before, until none is left. A run cut short and recovered with nothing written is
// passed over like a night that deleted nobody, and so is a purge of another user base that
// shares the log.
TEST(RunUndo, TakesBackTheLatestPurgeWhoseDeletionsReachedTheFilesAndNeverSticks) {
  const auto firstWrite = [](Host& h) {
    return [&h](const MemoryFileSystem::LoggedOperation& done) {
      return done.operation == Op::kWrite && done.name == h.fixture.UsersName();
    };
  };
  const struct {
    const char* what;
    std::function<void(Host&)> before;
    std::vector<std::string> choices;  // each undo's, in turn
    std::string totals;                // the first undo's last line
  } cases[] = {
      {"clean", [](Host& h) { Purge(h, "1000"); Purge(h, "90"); },
       {"run 2 is the latest purge that deleted users and is not yet undone",
        "run 1 is the latest purge that deleted users and is not yet undone"},
       "restored 2 of the 2 users run 2 deleted, 0 left"},
      {"recovered with nothing written",
       [&](Host& h) {
         Purge(h, "1000");
         KilledPurge(h, "90", firstWrite(h));
       },
       {"run 1 is the latest purge that deleted users and is not yet undone",
        "every purge on record in C:\\BBS\\DATA\\dormcut.log that deleted users is undone (the "
        "latest, run 1): nothing to undo"},
       "restored 5 of the 5 users run 1 deleted, 0 left"},
      {"recovered in part",
       [&](Host& h) {
         Purge(h, "1000");
         const Bytes users = h.Users();
         const Bytes index = h.Index();
         // Killed before its end line, its record 4 then found as it was before it.
         KilledPurge(h, "90", [&h](const MemoryFileSystem::LoggedOperation& done) {
           return done.operation == Op::kSync && done.name == h.fixture.UsersName();
         });
         Bytes usersNow = h.Users();
         Bytes indexNow = h.Index();
         std::copy_n(users.begin() + 4 * UserRecord::kSize, UserRecord::kSize,
                     usersNow.begin() + 4 * UserRecord::kSize);
         std::copy_n(index.begin() + 4 * UserIndexRecord::kSize, UserIndexRecord::kSize,
                     indexNow.begin() + 4 * UserIndexRecord::kSize);
         h.files.AddFile(h.fixture.UsersName(), usersNow);
         h.files.AddFile(h.fixture.IndexName(), indexNow);
       },
       {"run 2 is the latest purge that deleted users and is not yet undone",
        "run 1 is the latest purge that deleted users and is not yet undone"},
       "restored 1 of the 1 users run 2 deleted, 0 left"},
      {"undone in part",
       [](Host& h) {
         Purge(h, "90");
         h.files.HoldLock(h.fixture.IndexName(), 3 * UserIndexRecord::kSize, 1);
         StepClock wait;
         Undo(h, {}, nullptr, &wait);
         h.files.ReleaseHeldLocks(h.fixture.IndexName());
       },
       {"run 1 is the latest purge that deleted users and is not yet fully undone",
        "every purge on record in C:\\BBS\\DATA\\dormcut.log that deleted users is undone (the "
        "latest, run 1): nothing to undo"},
       "restored 1 of the 7 users run 1 deleted, 6 left"},
      {"a later purge of another user base in the log",
       [](Host& h) {
         Purge(h, "90");
         std::string other = h.Log();
         const std::string data = "C:\\\\BBS\\\\DATA\\\\";
         other.replace(other.find(data), data.size(), "D:\\\\USERS\\\\");
         for (std::size_t at = 0; at < other.size(); at = other.find('\n', at) + 1) {
           other.replace(at, 1, "2");  // its lines are run 2's
         }
         const std::string log = h.Log() + other;
         h.files.AddFile(h.fixture.LogName(), Bytes(log.begin(), log.end()));
       },
       {"run 1 is the latest purge that deleted users and is not yet undone"},
       "restored 7 of the 7 users run 1 deleted, 0 left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Host host(AllKinds());
    c.before(host);
    for (std::size_t k = 0; k < c.choices.size(); ++k) {
      SCOPED_TRACE("undo " + std::to_string(k + 1));
      StepClock clock;
      const Undone undone = Undo(host, {}, nullptr, &clock);
      EXPECT_EQ(undone.status, 0) << undone.err;
      EXPECT_EQ(Choice(undone.out), c.choices[k]);
      if (k == 0) {
        EXPECT_EQ(Lines(undone.out).back(), c.totals);
      }
    }
    if (c.choices.back().find("nothing to undo") != std::string::npos) {
      EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture));
      EXPECT_EQ(host.Index(), IndexFileBytes(host.fixture));
    }
  }
}

// Where locks bind reads (Windows), a purge's lock on the whole log refuses every read of it
// while the purge runs: --list and --dry-run wait for it as for a record and then say the log is
// in use, nothing changed; a lock let go during the wait lets them read it as ever, and a break
// gives the wait up at once.
TEST(RunUndo, AListOrADryRunWaitsForAPurgesLockOnTheLogAndThenSaysItIsInUse) {
  for (const std::string word : {"--list", "--dry-run"}) {
    Host host(AllKinds());
    ASSERT_EQ(Purge(host, "90").exitStatus, 0);
    const Undone free = Undo(host, {word});
    ASSERT_EQ(free.status, 0) << free.err;
    const Bytes users = host.Users();
    const std::string log = host.Log();
    host.files.SetMandatoryLocks(true);
    for (const char* how : {"held", "let go", "break"}) {
      SCOPED_TRACE(word + ", " + how);
      host.files.HoldLock(host.fixture.LogName(), 0, INT64_MAX);
      StepClock clock;
      clock.onSleep = [&](int n) {
        if (n == 5 && std::string(how) == "let go") host.files.ReleaseHeldLocks(host.fixture.LogName());
      };
      volatile std::sig_atomic_t broken = std::string(how) == "break" ? 1 : 0;
      const Undone undone = Undo(host, {word}, &broken, &clock);
      if (std::string(how) == "let go") {
        EXPECT_EQ(undone.status, 0);
        EXPECT_EQ(undone.out, free.out);
        EXPECT_EQ(undone.err, "");
      } else {
        EXPECT_EQ(undone.status, 1);
        EXPECT_EQ(undone.out, "");
        EXPECT_EQ(undone.err, "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log could not be read "
                              "(error 175: in use by a purge, try again later)\n");
        EXPECT_EQ(clock.Slept() >= std::chrono::milliseconds(5000), std::string(how) == "held");
      }
      EXPECT_LT(clock.Slept(), std::chrono::milliseconds(5100));
      EXPECT_EQ(host.Users(), users);
      EXPECT_EQ(host.Log(), log);
      host.files.ReleaseHeldLocks(host.fixture.LogName());
    }
  }
}

// The log full when the restore lines of a batch go out, before any pair of the batch is
// written: the message names the log, the table lists every user of the batch as not restored,
// the user base is as the purge left it, and the next undo (its recovery first) takes the purge
// back.
TEST(RunUndo, ALogThatCannotBeWrittenIsNamedAndNoUserIsListedAsRestoredThatWasNot) {
  Host host(AllKinds());
  ASSERT_EQ(Purge(host, "90").exitStatus, 0);
  const Bytes users = host.Users();
  const Bytes index = host.Index();
  // The undo's first write to the log is its start line; the second, its batch's lines.
  host.files.FailNth(Op::kWrite, host.files.Count(Op::kWrite, host.fixture.LogName()) + 2, 101,
                     host.fixture.LogName());
  const Undone full = Undo(host, {});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log could not be written "
                      "(error 101: a record could not be written whole): 7 users were not "
                      "restored\n");
  for (int k : kDeletedAt90) {
    EXPECT_EQ(Row(full.out, k).substr(0, std::to_string(k).size() + 17),
              std::to_string(k) + " left not written")
        << full.out;
  }
  EXPECT_EQ(Lines(full.out).back(),
            "stopped by a file error: restored 0 of the 7 users run 1 deleted, 7 left");
  EXPECT_EQ(host.Users(), users);
  EXPECT_EQ(host.Index(), index);

  const Undone next = Undo(host, {});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(Lines(next.out).back(), "restored 7 of the 7 users run 1 deleted, 0 left");
  EXPECT_EQ(host.Users(), UsersFileBytes(host.fixture));
}

}  // namespace
