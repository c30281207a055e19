// A purge or an undo killed (or cut off by a power cut) at any of its operations, then the next
// purge and an undo of every purge in the log, the last first: the user base is back byte for
// byte, and every run of the log has its end line.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "purge/run.h"
#include "purgelog/log_format.h"
#include "report/report.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"
#include "support/step_clock.h"
#include "undo/undo.h"
#include "userbase/host_records.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;
using PowerCut = MemoryFileSystem::PowerCut;

const CalendarDate kToday{2026, 12, 22};
const UndoStart kUndoStart{{2026, 12, 23}, {9, 30, 0}};

// Users deleted at 90 days (0, 2, 3, 5), kept, already deleted, and one name with a tab.
HostFixture Board() {
  HostFixture host;
  host.users = {{"GONE SINCE 1998", "06-15-98", 0}, {"CALLED LAST WEEK", "12-15-26", 0},
                {"AWAY FOR A YEAR", "12-01-25", 0}, {"tab\there", "11-30-24", 0},
                {"DELETED BEFORE", "01-01-20", 1},  {"LAST ONE", "01-01-21", 0}};
  return host;
}

void Load(MemoryFileSystem& files, const Files& bytes) {
  for (const auto& [name, content] : bytes) files.AddFile(name, content);
}

std::string Text(const MemoryFileSystem& files, const std::string& name) {
  if (!files.HasFile(name)) return "";
  const Bytes& bytes = files.Bytes(name);
  return std::string(bytes.begin(), bytes.end());
}

int Purge(MemoryFileSystem& files) {
  Console console;
  console.Initialise(7);
  RunLog log(ClockTime{4, 0, 0});
  MemoryProcessUser user(files);
  const RunEnd end = RunPurge(console, files, user, {"C:\\BBS", "90"}, kToday, log);
  log.Finish(false);
  return end.exitStatus;
}

struct Undone {
  int status = -1;
  std::string out;
  std::string err;
};

Undone Undo(MemoryFileSystem& files, std::vector<std::string> words) {
  words.push_back("C:\\BBS");
  std::ostringstream out;
  std::ostringstream err;
  StepClock noTime;
  Undone undone;
  MemoryProcessUser user(files);
  undone.status = RunUndo(files, user, words, kUndoStart, out, err, nullptr, noTime);
  undone.out = out.str();
  undone.err = err.str();
  return undone;
}

std::vector<LogEntry> Entries(const std::string& log) {
  std::vector<LogEntry> entries;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    LogEntry entry;
    std::string problem;
    EXPECT_TRUE(ParseLogLine(line, &entry, &problem)) << problem << ": " << line;
    entries.push_back(entry);
  }
  return entries;
}

// The users that run `run` scanned, as its end line says (-1 for none).
int32_t Scanned(const std::string& log, int32_t run) {
  for (const LogEntry& entry : Entries(log)) {
    if (entry.run == run && entry.event == LogEvent::kEnd) return entry.scanned;
  }
  return -1;
}

// The files as a run killed just before its `n`th operation (kKeepAll), or cut off there by a
// power cut (kKeepNone), left them.
Files CutBefore(const Files& start, const std::function<void(MemoryFileSystem&)>& run, int n,
                PowerCut cut) {
  MemoryFileSystem files;
  Load(files, start);
  Files left;
  files.BeforeNth(n, [&](MemoryFileSystem& f) { left = f.AfterPowerCut(cut, 0); });
  run(files);
  return left.empty() ? files.AfterPowerCut(cut, 0) : left;
}

// The next purge, then an undo of every purge in the log, the last first: each goes well, the
// user base is as built and every run of the log has its end line. The recovered runs' count.
int RecoverAndTakeBack(const HostFixture& host, const Files& left, const std::string& note) {
  MemoryFileSystem files;
  Load(files, left);
  EXPECT_EQ(Purge(files), 0) << note;
  std::vector<int32_t> purges;
  for (const LogEntry& entry : Entries(Text(files, host.LogName()))) {
    if (entry.event == LogEvent::kPurge) purges.push_back(entry.run);
  }
  // The purge after the recovery scanned every record, wherever the recovery left the files.
  EXPECT_EQ(Scanned(Text(files, host.LogName()), purges.back()),
            static_cast<int32_t>(host.users.size()))
      << note;
  std::reverse(purges.begin(), purges.end());
  for (int32_t run : purges) {
    const Undone undone = Undo(files, {"--run", std::to_string(run)});
    EXPECT_EQ(undone.status, 0) << note << undone.out << undone.err;
  }
  const std::string log = Text(files, host.LogName());
  EXPECT_EQ(files.Bytes(host.UsersName()), UsersFileBytes(host)) << note << log;
  EXPECT_EQ(files.Bytes(host.IndexName()), IndexFileBytes(host)) << note << log;
  std::map<int32_t, int> ends;
  int recovered = 0;
  for (const LogEntry& entry : Entries(log)) {
    ends.emplace(entry.run, 0);
    if (entry.event == LogEvent::kEnd || entry.event == LogEvent::kUndone) ++ends[entry.run];
    if (entry.how == "recovered") ++recovered;
  }
  for (const auto& [run, count] : ends) EXPECT_EQ(count, 1) << note << " run " << run << log;
  return recovered;
}

Files Built(const HostFixture& host) {
  MemoryFileSystem files;
  BuildHost(files, host);
  return files.AfterPowerCut(PowerCut::kKeepAll, 0);
}

TEST(Recovery, APurgeKilledAtAnyOperationIsRecoveredAndTakenBackByteForByte) {
  const HostFixture host = Board();
  const Files start = Built(host);
  MemoryFileSystem clean;
  Load(clean, start);
  ASSERT_EQ(Purge(clean), 0);
  const int operations = static_cast<int>(clean.Log().size());
  for (PowerCut cut : {PowerCut::kKeepAll, PowerCut::kKeepNone}) {
    int recovered = 0;
    for (int n = 1; n <= operations; ++n) {
      const std::string note = std::string(cut == PowerCut::kKeepAll ? "killed" : "power cut") +
                               " before operation " + std::to_string(n) + "\n";
      const Files left =
          CutBefore(start, [](MemoryFileSystem& f) { Purge(f); }, n, cut);
      recovered += RecoverAndTakeBack(host, left, note);
    }
    // A kill leaves a run without its end line from the start line on.
    if (cut == PowerCut::kKeepAll) {
      EXPECT_GT(recovered, 0);
    }
  }
}

TEST(Recovery, AnUndoKilledAtAnyOperationIsRecoveredAndTheRestTakenBackByteForByte) {
  const HostFixture host = Board();
  MemoryFileSystem purged;
  Load(purged, Built(host));
  ASSERT_EQ(Purge(purged), 0);
  const Files start = purged.AfterPowerCut(PowerCut::kKeepAll, 0);
  MemoryFileSystem clean;
  Load(clean, start);
  ASSERT_EQ(Undo(clean, {}).status, 0);
  ASSERT_EQ(clean.Bytes(host.UsersName()), UsersFileBytes(host));
  const int operations = static_cast<int>(clean.Log().size());
  for (PowerCut cut : {PowerCut::kKeepAll, PowerCut::kKeepNone}) {
    for (int n = 1; n <= operations; ++n) {
      const std::string note = std::string(cut == PowerCut::kKeepAll ? "killed" : "power cut") +
                               " before operation " + std::to_string(n) + " of the undo\n";
      const Files left =
          CutBefore(start, [](MemoryFileSystem& f) { Undo(f, {}); }, n, cut);
      RecoverAndTakeBack(host, left, note);
    }
  }
}

// The files of a purge killed between the two writes of its first deletion (user 0): its user
// record written, its index record as it was, and the lines of its whole batch in the log.
Files HalfWritten(const HostFixture& host) {
  const Files start = Built(host);
  MemoryFileSystem clean;
  Load(clean, start);
  Purge(clean);
  const auto& log = clean.Log();
  const auto write = std::find_if(log.begin(), log.end(), [&](const auto& done) {
    return done.operation == MemoryFileSystem::Operation::kWrite && done.name == host.UsersName();
  });
  const int n = static_cast<int>(write - log.begin()) + 2;
  Files left = CutBefore(start, [](MemoryFileSystem& f) { Purge(f); }, n, PowerCut::kKeepAll);
  EXPECT_EQ(StatusWordAt(left[host.UsersName()].data()), 16);
  EXPECT_EQ(DeletedFlagAt(left[host.IndexName()].data()), 0);
  return left;
}

std::string Lines(const std::string& log, int32_t run) {
  std::istringstream lines(log);
  std::string line;
  std::string kept;
  while (std::getline(lines, line)) {
    if (line.rfind(std::to_string(run) + "\t", 0) == 0) kept += line + "\n";
  }
  return kept;
}

// What the recovery writes after the run's own lines, and what it leaves of the half-written
// pair of user 0, as the log's end and the pair were found.
TEST(Recovery, TheRecoveryLinesSayWhatWasDoneWithEachPair) {
  const HostFixture host = Board();
  const Files halfWritten = HalfWritten(host);
  const std::string before = std::string(halfWritten.at(host.LogName()).begin(),
                                         halfWritten.at(host.LogName()).end());
  const std::string name = "GONE SINCE 1998";
  // The batch's other three deletions, whose lines went before the kill and whose writes did
  // not come.
  const auto Gone = [](std::string lines) {
    for (std::size_t at; (at = lines.find("not written")) != std::string::npos;) {
      lines.replace(at, 11, "record gone");
    }
    return lines;
  };
  const std::string kOthers =
      "1\tunfinished\t2\tAWAY FOR A YEAR\tnot written\n1\tunfinished\t3\ttab\\there\tnot "
      "written\n1\tunfinished\t5\tLAST ONE\tnot written\n";
  struct Case {
    const char* what;
    std::function<void(Files&)> change;
    std::string lines;  // after the run's own
    uint16_t status;    // user 0's, after the recovery
    uint8_t flag;
  } cases[] = {
      {"completed", [](Files&) {}, kOthers + "1\tend\t4\t1\t0\trecovered\t0\n", 16, 1},
      {"a torn last line cut off",
       [&](Files& files) {
         for (char c : std::string("1\tdelete\t2\tAWAY")) files[host.LogName()].push_back(c);
       },
       "1\ttorn\t15\n" + kOthers + "1\tend\t4\t1\t0\trecovered\t0\n", 16, 1},
      {"changed by a node since",
       [&](Files& files) { files[host.UsersName()][252] = 7; },
       "1\tunfinished\t0\t" + name + "\tchanged since\n" + kOthers + "1\tend\t4\t0\t0\trecovered\t0\n", 7, 0},
      {"another user at the record",
       [&](Files& files) { files[host.UsersName()][3] = 'X'; },
       "1\tunfinished\t0\t" + name + "\tchanged since\n" + kOthers + "1\tend\t4\t0\t0\trecovered\t0\n", 16, 0},
      {"not written at all",
       [&](Files& files) { files[host.UsersName()] = UsersFileBytes(host); },
       "1\tunfinished\t0\t" + name + "\tnot written\n" + kOthers + "1\tend\t4\t0\t0\trecovered\t0\n",
       FixtureStatusWord(0), 0},
      {"gone from users.idx",
       [&](Files& files) { files[host.IndexName()].clear(); },
       "1\tunfinished\t0\t" + name + "\trecord gone\n" + Gone(kOthers) + "1\tend\t4\t0\t0\trecovered\t0\n", 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files left = halfWritten;
    c.change(left);
    MemoryFileSystem files;
    MemoryProcessUser user(files);
    Load(files, left);
    std::ostringstream out;
    std::ostringstream err;
    RunReport(files, user, {"C:\\BBS", "90"}, kToday, out, err);
    EXPECT_EQ(err.str().substr(0, err.str().find('\n') + 1),
              "dormcut-report: the log " + host.LogName() +
                  " ends in run 1, cut short and not yet recovered: the next dormcut or "
                  "dormcut-undo recovers it first\n");
    // With no users.idx left, the purge after the recovery cannot read the user base.
    const bool indexGone = left[host.IndexName()].empty();
    EXPECT_EQ(Purge(files), indexGone ? 1 : 0);
    EXPECT_EQ(Lines(Text(files, host.LogName()), 1), Lines(before, 1) + c.lines);
    // The next purge's own lines follow, with the next number.
    EXPECT_NE(Lines(Text(files, host.LogName()), 2), "");
    if (indexGone) continue;
    EXPECT_EQ(Scanned(Text(files, host.LogName()), 2), static_cast<int32_t>(host.users.size()));
    // User 0 as the recovery left it: the purge after it deletes a user left not deleted, with
    // the status word it found, and none the recovery completed.
    const std::vector<LogEntry> entries = Entries(Lines(Text(files, host.LogName()), 2));
    const bool deletedAgain = std::any_of(entries.begin(), entries.end(), [](const LogEntry& e) {
      return e.event == LogEvent::kDelete && e.record == 0;
    });
    EXPECT_EQ(deletedAgain, c.flag == 0);
    if (deletedAgain) {
      const auto again = std::find_if(entries.begin(), entries.end(), [](const LogEntry& e) {
        return e.event == LogEvent::kDelete && e.record == 0;
      });
      EXPECT_EQ(again->statusWord, c.status);
      EXPECT_EQ(again->deletedFlag, c.flag);
    } else {
      EXPECT_EQ(StatusWordAt(files.Bytes(host.UsersName()).data()), c.status);
      EXPECT_EQ(DeletedFlagAt(files.Bytes(host.IndexName()).data()), c.flag);
    }
    std::ostringstream after;
    RunReport(files, user, {"C:\\BBS", "90"}, kToday, out, after);
    EXPECT_EQ(after.str(), "");
  }
}

}  // namespace
