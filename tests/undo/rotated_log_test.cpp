// The log read with its rotated part, dormcut.log.1, before it: the morning after logrotate moved
// the log aside (or copied it and cut it back), the night's purge is listed and taken back from
// there, the undo's lines going to the log itself; a dormcut.log.1 that is no log of runs before
// the log's is left out, and said so.
#include "undo/rotated_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_fixture.h"
#include "support/undo_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deleted at 90 days: 0 and 2.
HostFixture Board() {
  HostFixture host;
  host.users = {{"GONE SINCE 1998", "06-15-98", 0},
                {"CALLED LAST WEEK", "12-15-26", 0},
                {"AWAY FOR A YEAR", "12-01-25", 0}};
  return host;
}

std::string Rotated(const HostFixture& host) { return host.LogName() + ".1"; }

void Put(MemoryFileSystem& files, const std::string& name, const std::string& text) {
  files.AddFile(name, Bytes(text.begin(), text.end()));
}

TEST(RotatedLog, ThePurgeOfTheNightIsTakenBackFromTheRotatedLogAndTheUndoWritesToTheLog) {
  for (const bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "copied and cut back" : "moved aside");
    const HostFixture host = Board();
    MemoryFileSystem files;
    BuildHost(files, host);
    ASSERT_EQ(PurgeHost(files, "20000"), 0);  // 1: nobody
    ASSERT_EQ(PurgeHost(files, "90"), 0);    // 2: 0 and 2
    const std::string log = FileText(files, host.LogName());
    Put(files, Rotated(host), log);
    files.RemoveFile(host.LogName());
    if (copied) Put(files, host.LogName(), "");

    const Undone users = UndoHost(files, {"--list-users"});
    EXPECT_EQ(users.status, 0) << users.err;
    EXPECT_EQ(users.out.substr(0, 7), "run 2, ") << users.out;
    const Undone listed = UndoHost(files, {"--list"});
    EXPECT_NE(listed.out.find("\n      2  2026-12-22 04:00:00  purge of"), std::string::npos)
        << listed.out;

    const Undone undone = UndoHost(files, {});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.err, "");
    EXPECT_NE(undone.out.find("restored 2 of the 2 users run 2 deleted, 0 left"),
              std::string::npos)
        << undone.out;
    EXPECT_EQ(files.Bytes(host.UsersName()), UsersFileBytes(host));
    EXPECT_EQ(files.Bytes(host.IndexName()), IndexFileBytes(host));
    EXPECT_EQ(FileText(files, Rotated(host)), log);
    const std::vector<LogEntry> written = LogEntries(FileText(files, host.LogName()));
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front().run, 3);
    EXPECT_EQ(written.front().undoneRun, 2);
    // Taken back: a second undo finds it so through both files.
    EXPECT_NE(UndoHost(files, {}).out.find("is undone (the latest, run 2)"), std::string::npos);
    EXPECT_EQ(PurgeHost(files, "20000"), 0);
    EXPECT_EQ(LogEntries(FileText(files, host.LogName())).back().run, 4);
  }
}

TEST(RotatedLog, ARotatedLogThatIsNoLogOfEarlierRunsIsLeftOutAndSaidSo) {
  const HostFixture host = Board();
  const struct {
    std::string what;
    std::string rotated;  // "=" for a copy of the log
    std::string said;
  } cases[] = {
      {"no log", "words\n", "line 1 cannot be read: it does not start with a run number"},
      {"a copy of the log", "=", "its runs do not come before those of the log"},
      {"a torn end", "1\tend\t4\t0\t0\tcomplete\t0\n2\tdel",
       "line 2, the last, is not whole (it has no line feed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    BuildHost(files, host);
    ASSERT_EQ(PurgeHost(files, "90"), 0);
    Put(files, Rotated(host), c.rotated == "=" ? FileText(files, host.LogName()) : c.rotated);
    const Undone undone = UndoHost(files, {"--dry-run"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.err, "dormcut-undo: the rotated log C:\\BBS\\DATA\\dormcut.log.1 is not "
                          "read: " + c.said + "\n");
    EXPECT_NE(undone.out.find("would restore 2 of the 2 users run 1 deleted"), std::string::npos);
  }
}

// A run that logrotate's copy cut in two, its start in the rotated log and the lines after in the
// log, is read whole and taken back whole.
TEST(RotatedLog, ARunCopiedInTheMiddleIsReadWholeAcrossTheTwoFiles) {
  const HostFixture host = Board();
  MemoryFileSystem files;
  BuildHost(files, host);
  ASSERT_EQ(PurgeHost(files, "90"), 0);  // 1: 0 and 2
  const std::string log = FileText(files, host.LogName());
  const std::size_t cut = log.find("\n1\tdelete\t2\t") + 1;
  Put(files, Rotated(host), log.substr(0, cut));
  Put(files, host.LogName(), log.substr(cut));
  const Undone undone = UndoHost(files, {});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.err, "");
  EXPECT_NE(undone.out.find("restored 2 of the 2 users run 1 deleted, 0 left"), std::string::npos)
      << undone.out;
  EXPECT_EQ(files.Bytes(host.UsersName()), UsersFileBytes(host));
  EXPECT_EQ(LogEntries(FileText(files, host.LogName())).back().run, 2);
}

// A line of the log that cannot be read is named by its own number, whatever the rotated log
// before it holds.
TEST(RotatedLog, TheLogsLinesKeepTheirNumbersBehindTheRotatedLog) {
  const HostFixture host = Board();
  MemoryFileSystem files;
  BuildHost(files, host);
  ASSERT_EQ(PurgeHost(files, "90"), 0);
  Put(files, Rotated(host), FileText(files, host.LogName()));
  Put(files, host.LogName(), "2\tpurge\tdormcut-log-1\t2026-12-22 04:00:00\t0.30\tC:\\\\BBS\t"
                             "C:\\\\BBS\\\\DATA\\\\\t90\n2\tnonsense\n2\tend\t3\t0\t0\tcomplete\n");
  const Undone listed = UndoHost(files, {"--list"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log, line 2 cannot be read: "
                        "its event is not one of the log's; nothing was changed\n");
}

}  // namespace
