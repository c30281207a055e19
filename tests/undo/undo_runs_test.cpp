#include "undo/undo_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "userbase/host_records.h"
#include "userbase/pair_batch.h"

namespace {

const std::string kLog = "C:\\BBS\\DATA\\dormcut.log";

std::string Purge(int run) {
  return std::to_string(run) + "\tpurge\tdormcut-log-1\t2026-12-22 04:00:01\t0.30\tC:\\\\BBS\t"
                               "C:\\\\BBS\\\\DATA\\\\\t90\n";
}
std::string Undo(int run, int undone) {
  return std::to_string(run) + "\tundo\tdormcut-log-1\t2026-12-23 09:30:00\t0.30\tC:\\\\BBS\t"
                               "C:\\\\BBS\\\\DATA\\\\\t" + std::to_string(undone) + "\n";
}
std::string Delete(int run, int record) {
  return std::to_string(run) + "\tdelete\t" + std::to_string(record) + "\tU" +
         std::to_string(record) + "\t06-15-98\t10417\t33089\t0\n";
}
std::string Restore(int run, int record) {
  return std::to_string(run) + "\trestore\t" + std::to_string(record) + "\tU" +
         std::to_string(record) + "\t33089\t0\n";
}
std::string End(int run, const std::string& how) {
  return std::to_string(run) + "\tend\t9\t3\t0\t" + how + "\n";
}
std::string Undone(int run, const std::string& how) {
  return std::to_string(run) + "\tundone\t1\t0\t" + how + "\n";
}

struct Log {
  explicit Log(const std::string& text) {
    files.AddFile(kLog, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(files.OpenTextFile(kLog, TextAccess::kRead, "", &file), 0);
  }
  MemoryFileSystem files;
  std::unique_ptr<TextFile> file;
};

// Every run of a reading, as it was when its last line was read.
class Runs final : public RunVisitor {
 public:
  bool Line(const LoggedRun&, const LogEntry&) override { return true; }
  void Ended(const LoggedRun& run) override { runs.push_back(run); }
  std::vector<LoggedRun> runs;
};

std::string Problem(const std::string& text) {
  Log log(text);
  LogReader reader(*log.file);
  LogRuns runs;
  Runs seen;
  std::string problem;
  EXPECT_EQ(runs.Read(reader, seen, &problem), 0);
  return problem;
}

TEST(LogRuns, AProblemOfTheLogIsNamedByItsLine) {
  const std::string purge = Purge(1) + Delete(1, 4);
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {purge + End(1, "complete") + Purge(2) + End(2, "complete"), ""},
      {purge + Purge(1), "line 3: run 1 starts again"},
      {Delete(1, 4) + Purge(1), "line 2: run 1 starts after lines of its own"},
      {purge + Restore(1, 4), "line 3: a restore line in run 1, which is a purge"},
      {Undo(2, 1) + Delete(2, 4), "line 2: a delete line in run 2, which is an undo"},
      {purge + End(1, "complete") + Delete(1, 5), "line 4: run 1 goes on after its end"},
      {purge + End(1, "complete") + Purge(3) + Delete(2, 5), "line 5: run 2 comes after run 3"},
      {purge + End(1, "error 029"),
       "line 3 cannot be read: 'error 029' is not a way the run can end"},
      {purge + Undone(2, "runtime-error 029"),
       "line 3 cannot be read: 'runtime-error 029' is not a way the run can end"},
      {purge + "1\tdelete\t5", "line 3, the last, is not whole (it has no line feed)"},
      {purge + std::string(kLongestLogLine + 1, 'x') + "\n",
       "line 3 cannot be read: it is longer than the longest line of the log (65536 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    EXPECT_EQ(Problem(c.text), c.problem);
  }
}

TEST(LogRuns, EachRunIsKeptAsTheFieldsOfItsStartAndEndAndItsCountsUntilItsLastLine) {
  const std::string first = Purge(1) + Delete(1, 4) + Delete(1, 5) + "1\tlocked\t6\tU6\n" +
                            End(1, "runtime-error 029");
  const std::string text = first + Undo(2, 1) + Restore(2, 4) + "2\tleave\t5\tU5\trenamed\n" +
                           Undone(2, "complete") + Delete(3, 7);
  Log log(text);
  LogReader reader(*log.file);
  LogRuns runs;
  Runs seen;
  std::string problem;
  ASSERT_EQ(runs.Read(reader, seen, &problem), 0);
  ASSERT_EQ(problem, "");
  EXPECT_EQ(runs.LastLineRun(), 3);
  EXPECT_EQ(runs.Length(), static_cast<int64_t>(text.size()));
  ASSERT_EQ(seen.runs.size(), 3u);
  const LoggedRun& purge = seen.runs[0];
  EXPECT_TRUE(purge.IsPurge());
  EXPECT_EQ(purge.dataPath, "C:\\BBS\\DATA\\");
  EXPECT_EQ(purge.startedAt, "2026-12-22 04:00:01");
  EXPECT_EQ((std::vector<int64_t>{purge.userLines, purge.changedUsers}),
            (std::vector<int64_t>{3, 2}));
  EXPECT_EQ(purge.end, LoggedEnd::kFileError);
  EXPECT_EQ(purge.endWord, "runtime-error 029");
  EXPECT_TRUE(purge.StoppedInTheMiddle());
  EXPECT_EQ((std::vector<int64_t>{purge.first.offset, purge.first.line, purge.endOffset}),
            (std::vector<int64_t>{0, 1, static_cast<int64_t>(first.size())}));
  const LoggedRun& undo = seen.runs[1];
  EXPECT_TRUE(undo.IsUndo());
  EXPECT_EQ(undo.undoneRun, 1);
  EXPECT_EQ(undo.changedUsers, 1);
  EXPECT_FALSE(undo.StoppedInTheMiddle());
  EXPECT_EQ(undo.first.line, 6);
  // Run 3 lost its start line: it is a purge's, cut off, and no purge to take back.
  const LoggedRun& lost = seen.runs[2];
  EXPECT_FALSE(lost.started);
  EXPECT_FALSE(lost.ofUndo);
  EXPECT_TRUE(lost.StoppedInTheMiddle());
}

TEST(LoggedEnd, EachWordOfTheLogIsAKindOfEnd) {
  const struct {
    LogEvent event;
    const char* how;
    bool read;
    LoggedEnd end;
  } cases[] = {
      {LogEvent::kEnd, "complete", true, LoggedEnd::kComplete},
      {LogEvent::kEnd, "read-failure", true, LoggedEnd::kReadFailure},
      {LogEvent::kEnd, "break", true, LoggedEnd::kBreak},
      {LogEvent::kEnd, "output-error", true, LoggedEnd::kOutputError},
      {LogEvent::kEnd, "runtime-error 101", true, LoggedEnd::kFileError},
      {LogEvent::kEnd, "error 101", false, LoggedEnd::kComplete},
      {LogEvent::kEnd, "runtime-error 1011", false, LoggedEnd::kComplete},
      {LogEvent::kUndone, "error 029", true, LoggedEnd::kFileError},
      {LogEvent::kUndone, "read-failure", false, LoggedEnd::kComplete},
      {LogEvent::kUndone, "output-error", true, LoggedEnd::kOutputError},
      {LogEvent::kDelete, "complete", false, LoggedEnd::kComplete},
  };
  for (const auto& c : cases) {
    LoggedEnd end = LoggedEnd::kComplete;
    EXPECT_EQ(ReadLoggedEnd(c.event, c.how, &end), c.read) << c.how;
    EXPECT_EQ(end, c.end) << c.how;
  }
}

const std::string kData = "C:\\BBS\\DATA\\";

// The first reading's choice, as the log's runs leave it: the latest purge of this user base that
// a user of the first ten records is still deleted by.
TEST(PurgesLeft, IsTheLatestPurgeWithAUserThatNoLaterRunTookBack) {
  std::string otherBase = Purge(4);
  const std::string data = "C:\\\\BBS\\\\DATA";
  otherBase.replace(otherBase.find(data), data.size(), "D:\\\\USERS");
  const std::string one = Purge(1) + Delete(1, 3) + Delete(1, 4) + End(1, "complete");
  const auto unfinished = [](int run, int record) {
    return std::to_string(run) + "\tunfinished\t" + std::to_string(record) + "\tU" +
           std::to_string(record) + "\tnot written\n";
  };
  const auto recovered = [](int run) { return std::to_string(run) + "\tend\t2\t0\t0\trecovered\n"; };
  const struct {
    const char* what;
    std::string log;
    int32_t latest;
    int32_t latestThatDeleted;
  } cases[] = {
      {"a clean purge", one, 1, 1},
      {"then a night that deleted nobody", one + Purge(2) + End(2, "complete"), 1, 1},
      {"then a purge recovered with nothing written",
       one + Purge(2) + Delete(2, 5) + Delete(2, 6) + unfinished(2, 5) + unfinished(2, 6) +
           recovered(2),
       1, 1},
      {"then a purge recovered in part",
       one + Purge(2) + Delete(2, 5) + Delete(2, 6) + unfinished(2, 5) + recovered(2), 2, 2},
      {"undone", one + Undo(2, 1) + Restore(2, 3) + Restore(2, 4) + Undone(2, "complete"), 0, 1},
      {"undone in part",
       one + Undo(2, 1) + Restore(2, 3) + "2\tleave\t4\tU4\trenamed\n" + Undone(2, "complete"), 1,
       1},
      {"undone, a lock refusing one write",
       one + Undo(2, 1) + Restore(2, 3) + Restore(2, 4) +
           "2\tleave\t4\tU4\tlocked by another program\n" + Undone(2, "complete"),
       1, 1},
      {"undone, its recovery leaving one unfinished",
       one + Undo(2, 1) + Restore(2, 3) + Restore(2, 4) + unfinished(2, 3) +
           "2\tundone\t1\t1\trecovered\n",
       1, 1},
      {"an undo stopped by a file error in its last batch",
       one + Undo(2, 1) + Restore(2, 3) + Restore(2, 4) + Undone(2, "error 029"), 1, 1},
      {"an undo cut short", one + Undo(2, 1) + Restore(2, 3) + Restore(2, 4), 1, 1},
      {"deleted again by a later purge, which was undone",
       one + Undo(2, 1) + Restore(2, 3) + Restore(2, 4) + Undone(2, "complete") + Purge(3) +
           Delete(3, 4) + End(3, "complete") + Undo(4, 3) + Restore(4, 4) + Undone(4, "complete"),
       0, 3},
      {"a later purge of another user base", one + otherBase + Delete(4, 5) + End(4, "complete"),
       1, 1},
      {"a later purge whose start line is lost", one + Delete(2, 3) + Delete(2, 4), 0, 1},
      {"users beyond the records the files hold", Purge(1) + Delete(1, 12) + End(1, "complete"),
       0, 1},
      {"no purge of this user base", otherBase + Delete(4, 5) + End(4, "complete"), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Log log(c.log);
    LogReader reader(*log.file);
    LogRuns runs;
    PurgesLeft purges(kData, 10);
    std::string problem;
    ASSERT_EQ(runs.Read(reader, purges, &problem), 0);
    ASSERT_EQ(problem, "");
    EXPECT_EQ(purges.Latest(), c.latest);
    EXPECT_EQ(purges.LatestThatDeleted(), c.latestThatDeleted);
    EXPECT_EQ(purges.AnyPurge(), c.latestThatDeleted != 0);
    if (c.latest == 0) continue;
    // Its first line, found back from the log's end.
    LogPlace first;
    bool found = false;
    ASSERT_EQ(FindRunStart(*log.file, runs.Length(), runs.Lines(), c.latest, &first, &found), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(c.log.substr(static_cast<std::size_t>(first.offset), 2), std::to_string(c.latest) + "\t");
    EXPECT_EQ(first.line, 1 + std::count(c.log.begin(), c.log.begin() + first.offset, '\n'));
  }
}

// The second reading of the log from the first line of the purge taken back, as the first found
// it.
struct History {
  History(Log& log, int32_t purge) : history(purge, kData) {
    LogReader first(*log.file);
    LogRuns all;
    NamedRun named(purge, kData);
    EXPECT_EQ(all.Read(first, named, &problem), 0);
    EXPECT_NE(named.Run(), nullptr);
    if (named.Run() == nullptr) return;
    LogReader second(*log.file, named.Run()->first, all.Length());
    LogRuns runs;
    EXPECT_EQ(runs.Read(second, history, &problem), 0);
  }
  const UndoHistory::Deletion& Of(int32_t record) const {
    for (const auto& deletion : history.Deletions()) {
      if (deletion.record == record) return deletion;
    }
    ADD_FAILURE() << "no deletion of record " << record;
    return history.Deletions().front();
  }
  UndoHistory history;
  std::string problem;
};

// The second reading keeps a few bytes of each of the purge's deletions and, of the other runs,
// what they did to its records: restored by an undo of it, deleted again by a later purge (the
// first of each), and the pairs that a run stopped in the middle may have left half written.
TEST(UndoHistory, KeepsThePurgesDeletionsAndWhatTheLaterRunsDidToTheirRecords) {
  // Run 2 is taken back; 1 is another purge, 3 an undo of 2 that stopped, 4 an undo of 1, 5 and
  // 6 later purges, 7 a purge of another user base that shares the log. Run 2's last batch of
  // pairs, which it may have left anywhere in its writes, is its last kBatchPairs delete lines:
  // from record 3 on.
  std::string otherBase = Purge(7);
  const std::string data = "C:\\\\BBS\\\\DATA";
  otherBase.replace(otherBase.find(data), data.size(), "D:\\\\USERS");
  std::string lastBatch;
  for (int32_t record = 100; record < 100 + static_cast<int32_t>(kBatchPairs) - 2; ++record) {
    lastBatch += Delete(2, record);
  }
  const std::string text =
      Purge(1) + Delete(1, 7) + End(1, "complete") + Purge(2) + Delete(2, 1) + Delete(2, 2) +
      Delete(2, 3) + Delete(2, 4) + lastBatch + "2\tchanged\t9\tU9\n" +
      End(2, "runtime-error 029") +
      Undo(3, 2) + Restore(3, 1) + Undone(3, "error 029") + Undo(4, 1) + Restore(4, 7) +
      "4\tleave\t2\tU2\tstatus word now 7\n" + Undone(4, "complete") + Purge(5) + Delete(5, 3) +
      Delete(5, 1) + End(5, "break") + Purge(6) + Delete(6, 3) + End(6, "complete") + otherBase +
      Delete(7, 2) + End(7, "complete");
  Log log(text);
  const History read(log, 2);
  EXPECT_EQ(read.problem, "");
  ASSERT_NE(read.history.Purge(), nullptr);
  EXPECT_EQ(read.history.Purge()->number, 2);
  std::vector<int32_t> records;
  for (const auto& deletion : read.history.Deletions()) records.push_back(deletion.record);
  ASSERT_EQ(records.size(), kBatchPairs + 2);
  EXPECT_EQ(read.history.Count(), kBatchPairs + 2);
  EXPECT_EQ(std::vector<int32_t>(records.begin(), records.begin() + 5),
            (std::vector<int32_t>{1, 2, 3, 4, 100}));
  const struct {
    int32_t record;
    LeaveWhy why;
    int32_t run;
    bool halfPurged;
    bool halfRestored;
  } cases[] = {
      {1, LeaveWhy::kDeletedAgain, 5, false, true},  // where undo 3 stopped: its last restore
      {2, LeaveWhy::kNone, 0, false, false},  // another user base's record 2 deleted
      {3, LeaveWhy::kDeletedAgain, 5, true, false},  // the first of the purge's last batch
      {4, LeaveWhy::kNone, 0, true, false},
      {353, LeaveWhy::kNone, 0, true, false},  // the purge's last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const UndoHistory::Deletion& deletion = read.Of(c.record);
    const UserReason reason = UndoHistory::Reason(deletion);
    EXPECT_EQ(reason.why, c.why);
    EXPECT_EQ(reason.number, c.run);
    EXPECT_EQ(UndoHistory::MayBeHalfWritten(deletion).byPurge, c.halfPurged);
    EXPECT_EQ(UndoHistory::MayBeHalfWritten(deletion).byUndo, c.halfRestored);
  }
  EXPECT_FALSE(read.history.LeavesEveryone());
}

// A purge and an undo of it cut short with no end line (a power cut, a kill): the record files
// are synced only before the end line, so every pair either logged may be on the disk in any
// state, not only those of its last batch.
TEST(UndoHistory, EveryPairOfARunWithNoEndLineMayBeHalfWrittenInEitherOrder) {
  std::string text = Purge(1);
  for (int record = 0; record < static_cast<int>(kBatchPairs) + 2; ++record) {
    text += Delete(1, record);
  }
  text += Undo(2, 1) + Restore(2, 0) + Restore(2, 1);
  Log log(text);
  const History read(log, 1);
  for (int32_t record : {0, 1, 2, static_cast<int32_t>(kBatchPairs) + 1}) {
    SCOPED_TRACE(record);
    const HalfWritten half = UndoHistory::MayBeHalfWritten(read.Of(record));
    EXPECT_TRUE(half.byPurge);
    EXPECT_EQ(half.byUndo, record < 2);
    EXPECT_TRUE(half.inAnyOrder);
    EXPECT_EQ(UndoHistory::Reason(read.Of(record)).why, LeaveWhy::kNone);
  }
}

// A deletion that the purge's recovery left unfinished never reached the files: it is none of
// the purge's, and the deletions streamed again are the others, each beside its line.
TEST(UndoHistory, ADeletionLeftUnfinishedIsNoneOfThePurgesAndTheRestAreReadAgain) {
  const std::string text = Purge(1) + Delete(1, 3) + Delete(1, 4) + Delete(1, 5) +
                           "1\tunfinished\t4\tU4\tnot written\n1\tend\t3\t2\t0\trecovered\n";
  Log log(text);
  History read(log, 1);
  EXPECT_EQ(read.history.Count(), 2u);
  ASSERT_NE(read.history.Purge(), nullptr);
  DeletionLines lines(*log.file, *read.history.Purge(), read.history.Deletions());
  std::vector<std::string> names;
  for (;;) {
    const LogEntry* line = nullptr;
    UndoHistory::Deletion* deletion = nullptr;
    bool more = false;
    std::string problem;
    ASSERT_EQ(lines.Next(&line, &deletion, &more, &problem), 0);
    ASSERT_EQ(problem, "");
    if (!more) break;
    EXPECT_EQ(deletion->record, line->record);
    names.push_back(line->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"U3", "U5"}));
}

TEST(UndoHistory, ALineOfTheRunTakenBackThatNoLongerReadsIsNamed) {
  // The log as a first reading found it, then with the purge's second line changed since.
  const std::string text = Purge(1) + Delete(1, 1) + Delete(1, 2) + End(1, "complete");
  Log log(text);
  LogReader first(*log.file);
  LogRuns all;
  NamedRun named(1, kData);
  std::string problem;
  ASSERT_EQ(all.Read(first, named, &problem), 0);
  ASSERT_NE(named.Run(), nullptr);
  std::string changed = text;
  changed.replace(changed.find("\tU2\t"), 4, "\tU\\q\t");
  log.files.AddFile(kLog, std::vector<uint8_t>(changed.begin(), changed.end()));
  LogReader second(*log.file, named.Run()->first, all.Length());
  LogRuns runs;
  UndoHistory history(1, kData);
  ASSERT_EQ(runs.Read(second, history, &problem), 0);
  EXPECT_EQ(problem, "line 3 cannot be read: the name field cannot be read");
}

TEST(ReasonText, IsTheWordsOfTheLogsLeaveLine) {
  const struct {
    UserReason reason;
    const char* text;
  } cases[] = {
      {{LeaveWhy::kNone, 0}, ""},
      {{LeaveWhy::kAlreadyRestored, 12}, "already restored (run 12)"},
      {{LeaveWhy::kDeletedAgain, 3}, "deleted again (run 3)"},
      {{LeaveWhy::kLocked, 0}, "locked by another program"},
      {{LeaveWhy::kRecordGone, 0}, "record gone"},
      {{LeaveWhy::kRenamed, 0}, "renamed"},
      {{LeaveWhy::kAsBeforeThePurge, 0}, "as before the purge"},
      {{LeaveWhy::kStatusWordNow, 65535}, "status word now 65535"},
      {{LeaveWhy::kDeletionFlagNow, 0}, "deletion flag now 0"},
      {{LeaveWhy::kNotWritten, 0}, "not written"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReasonText(c.reason), c.text);
}

// A name's length byte of 250 to 255 reaches past its field into the status word: the name is
// compared within the field only, so the purge's own write of the status word renames no one,
// and a byte changed within the field still does.
TEST(LeaveReason, ANameIsComparedWithinItsFieldOnly) {
  for (int length = 248; length <= 255; ++length) {
    SCOPED_TRACE(length);
    UserRecord user;
    for (std::size_t i = 0; i < user.bytes.size(); ++i) user.bytes[i] = static_cast<uint8_t>(i * 7);
    user.bytes[UserRecord::kUserNameOffset] = static_cast<uint8_t>(length);
    SetStatusWord(user, 0x4142);
    LogEntry deletion;
    deletion.name = std::string(UserNameAt(user.bytes.data()));
    deletion.statusWord = 0x4142;
    deletion.deletedFlag = 0;
    SetStatusWord(user, 16);
    UserIndexRecord index;
    SetDeletedFlag(index, 1);
    EXPECT_EQ(LeaveReason(deletion, HalfWritten{}, user.bytes.data(), index.bytes.data()).why,
              LeaveWhy::kNone);
    // The last byte of the field, the last of the name there is.
    UserRecord renamed = user;
    const std::size_t last = std::min<std::size_t>(UserRecord::kUserNameOffset + length, 251);
    renamed.bytes[last] ^= 0x20;
    EXPECT_EQ(LeaveReason(deletion, HalfWritten{}, renamed.bytes.data(), index.bytes.data()).why,
              LeaveWhy::kRenamed);
    UserRecord shorter = user;
    shorter.bytes[UserRecord::kUserNameOffset] = static_cast<uint8_t>(length - 1);
    EXPECT_EQ(LeaveReason(deletion, HalfWritten{}, shorter.bytes.data(), index.bytes.data()).why,
              LeaveWhy::kRenamed);
  }
}

// The decision on a pair as the files hold it now. It is restored only when it holds what the
// purge wrote, or what a run that stopped between the pair's two writes can have left: the user
// record written and the index record not, since the user record goes first. After a run cut
// short with no end line, either half may be the one written.
TEST(LeaveReason, RestoresWhatThePurgeWroteAndOnlyTheHalfThatTheRunStoppedThereLeaves) {
  LogEntry deletion;
  deletion.event = LogEvent::kDelete;
  deletion.record = 4;
  deletion.name = "AWAY";
  deletion.statusWord = 0x4142;
  deletion.deletedFlag = 0;
  const HalfWritten none;
  const HalfWritten byPurge{true, false};
  const HalfWritten byUndo{false, true};
  const HalfWritten byPurgeCutShort{true, false, true};
  const HalfWritten byUndoCutShort{false, true, true};
  const struct {
    const char* what;
    uint16_t status;
    uint8_t flag;
    HalfWritten half;
    std::string reason;
  } cases[] = {
      {"as the purge wrote it", 16, 1, none, ""},
      {"the purge's user record alone", 16, 0, byPurge, ""},
      {"the purge's user record alone, no purge stopped there", 16, 0, none, "deletion flag now 0"},
      {"the purge's user record alone, an undo stopped there", 16, 0, byUndo,
       "deletion flag now 0"},
      {"the undo's user record alone", 0x4142, 1, byUndo, ""},
      {"the undo's user record alone, a purge stopped there", 0x4142, 1, byPurge,
       "status word now 16706"},
      {"as before the purge, a purge stopped there", 0x4142, 0, byPurge, "as before the purge"},
      {"as before the purge, an undo stopped there", 0x4142, 0, byUndo, "as before the purge"},
      {"as before the purge, nothing stopped there", 0x4142, 0, none, "status word now 16706"},
      {"flagged again", 16, 2, byPurge, "deletion flag now 2"},
      // Of a run with no end line, a power cut may have kept either write without the other.
      {"the purge's index record alone, the purge cut short", 0x4142, 1, byPurgeCutShort, ""},
      {"the undo's index record alone, the undo cut short", 16, 0, byUndoCutShort, ""},
      {"flagged again, the purge cut short", 16, 2, byPurgeCutShort, "deletion flag now 2"},
      {"another status word, the purge cut short", 7, 1, byPurgeCutShort, "status word now 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserRecord user;
    SetTextField(user.bytes.data() + UserRecord::kUserNameOffset, 250, ShortText("AWAY"));
    SetStatusWord(user, c.status);
    UserIndexRecord index;
    SetDeletedFlag(index, c.flag);
    EXPECT_EQ(ReasonText(LeaveReason(deletion, c.half, user.bytes.data(), index.bytes.data())),
              c.reason);
  }
  UserRecord renamed;
  SetTextField(renamed.bytes.data() + UserRecord::kUserNameOffset, 250, ShortText("AWAX"));
  SetStatusWord(renamed, 16);
  UserIndexRecord index;
  SetDeletedFlag(index, 1);
  EXPECT_EQ(LeaveReason(deletion, byPurge, renamed.bytes.data(), index.bytes.data()).why,
            LeaveWhy::kRenamed);
  EXPECT_EQ(LeaveReason(deletion, none, nullptr, index.bytes.data()).why, LeaveWhy::kRecordGone);
}

}  // namespace
