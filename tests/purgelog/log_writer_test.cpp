#include "purgelog/log_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "purgelog/log_reading.h"
#include "support/memory_file_system.h"
#include "text/version.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

const std::string kLog = "C:\\BBS\\DATA\\dormcut.log";
const std::string kUsers = "C:\\BBS\\DATA\\users.dat";
const std::string kIndex = "C:\\BBS\\DATA\\users.idx";

// users.dat and users.idx open, as a run holds them while it opens its log.
class UserBaseFiles {
 public:
  explicit UserBaseFiles(MemoryFileSystem& files)
      : users_(files.NewRecordFile()), index_(files.NewRecordFile()) {
    if (!files.HasFile(kUsers)) files.AddFile(kUsers, {});
    if (!files.HasFile(kIndex)) files.AddFile(kIndex, {});
    EXPECT_EQ(users_->Open(ShortText(kUsers), 1), 0);
    EXPECT_EQ(index_->Open(ShortText(kIndex), 1), 0);
  }
  ~UserBaseFiles() {
    users_->Close();
    index_->Close();
  }
  LogOpening OpenLog(MemoryFileSystem& files, LogWriter& writer) {
    return writer.Open(files, ShortText(kLog), ShortText(kUsers), *users_, *index_);
  }

 private:
  std::unique_ptr<RecordFile> users_;
  std::unique_ptr<RecordFile> index_;
};

void AddLog(MemoryFileSystem& files, const std::string& text) {
  files.AddFile(kLog, Bytes(text.begin(), text.end()));
}

std::string LogText(const MemoryFileSystem& files) {
  const Bytes& bytes = files.Bytes(kLog);
  return std::string(bytes.begin(), bytes.end());
}

// The log's lines, read back as its readers read them.
std::vector<LogEntry> ReadBack(MemoryFileSystem& files) {
  std::unique_ptr<TextFile> file;
  EXPECT_EQ(files.OpenTextFile(kLog, TextAccess::kRead, "", &file), 0);
  std::vector<LogEntry> entries;
  std::string problem;
  LogReader reader(*file);
  LogEntry entry;
  bool more = true;
  while (more) {
    EXPECT_EQ(reader.NextEntry(&entry, &more, &problem), 0);
    if (more) entries.push_back(entry);
  }
  EXPECT_EQ(problem, "");
  file->Close();
  return entries;
}

// Every line a run writes goes out whole under the run's number, after the log's last run, and
// reads back to the very values it was given (names and paths with the bytes that are escaped).
TEST(LogWriter, WritesEachLineOfARunUnderTheNumberAfterTheLastRun) {
  MemoryFileSystem files;
  files.AddFile(kUsers, {});
  AddLog(files, "41\tend\t7\t0\t1\tbreak\n");
  const std::string name("tab\there\nnul\0", 13);
  UserBaseFiles base(files);
  LogWriter writer;
  ASSERT_EQ(base.OpenLog(files, writer).step, LogOpenStep::kOpened);
  EXPECT_EQ(writer.Run(), 42);
  EXPECT_EQ(writer.PurgeStarted("2026-12-22 04:00:01", "C:\\BBS", "C:\\BBS\\DATA\\", 90), 0);
  EXPECT_EQ(writer.Deleting(3, name, "06-15-98", 10417, 0x8141, 0), 0);
  EXPECT_EQ(writer.LeftLocked(4, "HELD"), 0);
  EXPECT_EQ(writer.LeftChanged(5, "CALLED"), 0);
  EXPECT_EQ(writer.PurgeEnded(7, 1, 2, "complete", 0), 0);
  EXPECT_EQ(writer.Close(), 0);
  // The undo opens and reads the log itself, and goes on from its last run.

  std::unique_ptr<TextFile> again;
  ASSERT_EQ(files.OpenTextFile(kLog, TextAccess::kAppend, ShortText(kUsers), &again), 0);
  ASSERT_TRUE(writer.Continue(std::move(again), 42));
  EXPECT_EQ(writer.Run(), 43);
  EXPECT_EQ(writer.UndoStarted("2026-12-23 09:30:00", "C:\\BBS", "C:\\BBS\\DATA\\", 42), 0);
  EXPECT_EQ(writer.Restoring(3, name, 0x8141, 0), 0);
  EXPECT_EQ(writer.Leaving(4, "HELD", "locked by another program"), 0);
  EXPECT_EQ(writer.UndoEnded(1, 1, "error 029", 0), 0);
  EXPECT_EQ(writer.Close(), 0);

  const std::vector<LogEntry> entries = ReadBack(files);
  ASSERT_EQ(entries.size(), 10u);
  for (std::size_t k = 1; k < 6; ++k) EXPECT_EQ(entries[k].run, 42) << k;
  for (std::size_t k = 6; k < 10; ++k) EXPECT_EQ(entries[k].run, 43) << k;
  const LogEntry& start = entries[1];
  EXPECT_EQ(start.event, LogEvent::kPurge);
  EXPECT_EQ(start.format, std::string(kLogFormat));
  EXPECT_EQ(start.started, "2026-12-22 04:00:01");
  EXPECT_EQ(start.version, std::string(kDormcutVersion));
  EXPECT_EQ(start.hostPath, "C:\\BBS");
  EXPECT_EQ(start.dataPath, "C:\\BBS\\DATA\\");
  EXPECT_EQ(start.daysThreshold, 90);
  const LogEntry& deleted = entries[2];
  EXPECT_EQ(deleted.event, LogEvent::kDelete);
  EXPECT_EQ(deleted.record, 3);
  EXPECT_EQ(deleted.name, name);
  EXPECT_EQ(deleted.lastCall, "06-15-98");
  EXPECT_EQ(deleted.inactiveDays, 10417);
  EXPECT_EQ(deleted.statusWord, 0x8141);
  EXPECT_EQ(deleted.deletedFlag, 0);
  EXPECT_EQ(entries[3].event, LogEvent::kLocked);
  EXPECT_EQ(entries[3].name, "HELD");
  EXPECT_EQ(entries[4].event, LogEvent::kChanged);
  EXPECT_EQ(entries[4].record, 5);
  const LogEntry& end = entries[5];
  EXPECT_EQ(end.event, LogEvent::kEnd);
  EXPECT_EQ(end.scanned, 7);
  EXPECT_EQ(end.deleted, 1);
  EXPECT_EQ(end.alreadyDeleted, 2);
  EXPECT_EQ(end.how, "complete");
  EXPECT_EQ(entries[6].event, LogEvent::kUndo);
  EXPECT_EQ(entries[6].undoneRun, 42);
  EXPECT_EQ(entries[7].event, LogEvent::kRestore);
  EXPECT_EQ(entries[7].name, name);
  EXPECT_EQ(entries[7].statusWord, 0x8141);
  EXPECT_EQ(entries[8].event, LogEvent::kLeave);
  EXPECT_EQ(entries[8].reason, "locked by another program");
  EXPECT_EQ(entries[9].event, LogEvent::kUndone);
  EXPECT_EQ(entries[9].restored, 1);
  EXPECT_EQ(entries[9].left, 1);
  EXPECT_EQ(entries[9].how, "error 029");
}

// A log that cannot be opened, that is users.dat or users.idx by another path, that another run
// holds, whose last line cannot be read, or whose last run number is the last there is, is not
// written, and is left closed; a missing log is made.
TEST(LogWriter, OpensOnlyALogOfItsOwnThatNoOtherRunHoldsAndWhoseLastLineItCanRead) {
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> prepare;
    LogOpenStep step;
    int error;
    std::string problem;
  } cases[] = {
      {"a missing log", [](MemoryFileSystem&) {}, LogOpenStep::kOpened, 0, ""},
      {"a read-only log", [](MemoryFileSystem& f) { f.AddFile(kLog, {}, true); },
       LogOpenStep::kOpening, 5, ""},
      {"users.dat through a link to its directory",
       [](MemoryFileSystem& f) { f.AddThroughDirectoryLink(kLog, kUsers); },
       LogOpenStep::kOpening, 172, ""},
      {"users.idx through a link to its directory",
       [](MemoryFileSystem& f) { f.AddThroughDirectoryLink(kLog, kIndex); },
       LogOpenStep::kOpening, 173, ""},
      {"a log another run holds",
       [](MemoryFileSystem& f) {
         AddLog(f, "7\tend\t0\t0\t0\tcomplete\n");
         f.HoldLock(kLog, 1 << 20, 1);
       },
       LogOpenStep::kInUse, 0, ""},
      {"a lock that fails",
       [](MemoryFileSystem& f) { f.FailNth(Op::kLock, 1, 36, kLog); }, LogOpenStep::kOpening,
       36, ""},
      {"a torn last line", [](MemoryFileSystem& f) { AddLog(f, "7\tend\t0\t0\t0\tcompl"); },
       LogOpenStep::kReading, 0, "its last line is not whole (it has no line feed)"},
      {"a read that fails",
       [](MemoryFileSystem& f) {
         AddLog(f, "7\tend\t0\t0\t0\tcomplete\n");
         f.FailNth(Op::kRead, 1, 154, kLog);
       },
       LogOpenStep::kReading, 154, ""},
      {"the last run number there is",
       [](MemoryFileSystem& f) { AddLog(f, "2147483647\tend\t0\t0\t0\tcomplete\n"); },
       LogOpenStep::kReading, 0, "it holds the last run number there is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.AddFile(kUsers, {});
    files.AddFile(kIndex, {});
    c.prepare(files);
    const Bytes before = files.HasFile(kLog) ? files.Bytes(kLog) : Bytes();
    UserBaseFiles base(files);
    LogWriter writer;
    const LogOpening opening = base.OpenLog(files, writer);
    EXPECT_EQ(opening.step, c.step);
    EXPECT_EQ(opening.error, c.error);
    EXPECT_EQ(opening.problem, c.problem);
    EXPECT_EQ(writer.IsOpen(), c.step == LogOpenStep::kOpened);
    EXPECT_EQ(writer.PurgeStarted("2026-12-22 04:00:01", "C:\\BBS", "C:\\BBS\\DATA\\", 90),
              0);
    if (c.step == LogOpenStep::kOpened) {
      EXPECT_EQ(writer.Run(), 1);
      EXPECT_EQ(writer.Close(), 0);
      EXPECT_EQ(ReadBack(files).size(), 1u);
    } else {
      // Nothing written, and the log closed once it had opened.
      int opened = 0;
      for (const auto& o : files.Log()) {
        opened += o.operation == Op::kOpen && o.status == 0 && o.name == kLog;
      }
      EXPECT_EQ(files.Count(Op::kWrite), 0);
      EXPECT_EQ(files.Count(Op::kClose, kLog), opened);
      // The lock, if it was taken, went with the close.
      EXPECT_EQ(files.TextFileLocksHeld(), 0);
      EXPECT_EQ(files.Bytes(kLog), before);
    }
  }

  // A log read whole by the caller, at the last run number there is.
  MemoryFileSystem files;
  AddLog(files, "2147483647\tend\t0\t0\t0\tcomplete\n");
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(files.OpenTextFile(kLog, TextAccess::kAppend, "", &file), 0);
  LogWriter writer;
  EXPECT_FALSE(writer.Continue(std::move(file), 2147483647));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(files.Count(Op::kClose), 1);
}

// A log that holds no line (new, or cut back to nothing by logrotate's copytruncate) goes on from
// the last run of the rotated log beside it; a log with lines goes on from its own.
TEST(LogWriter, ALogThatHoldsNoLineGoesOnFromTheRotatedLogsLastRun) {
  const struct {
    const char* log;  // null: there is none yet
    const char* rotated;
    int32_t run;
  } cases[] = {
      {nullptr, "17\tend\t9\t3\t0\tcomplete\n", 18},
      {"", "17\tend\t9\t3\t0\tcomplete\n", 18},
      {"3\tend\t9\t3\t0\tcomplete\n", "17\tend\t9\t3\t0\tcomplete\n", 4},
      {"", "no log line\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.log ? c.log : "(none)") + " / " + c.rotated);
    MemoryFileSystem files;
    files.AddFile(kUsers, {});
    if (c.log != nullptr) AddLog(files, c.log);
    const std::string rotated = c.rotated;
    files.AddFile(kLog + ".1", Bytes(rotated.begin(), rotated.end()));
    UserBaseFiles base(files);
    LogWriter writer;
    ASSERT_EQ(base.OpenLog(files, writer).step, LogOpenStep::kOpened);
    EXPECT_EQ(writer.Run(), c.run);
    EXPECT_EQ(files.Bytes(kLog + ".1"), Bytes(rotated.begin(), rotated.end()));
  }
}

// A log that another program put in the place of the one opened (a cut of the log renames a new
// one over it) before its lock was taken is opened again: no run appends to a file that is no
// longer the log.
TEST(LogWriter, ALogPutInThePlaceOfTheOneOpenedIsOpenedAgain) {
  MemoryFileSystem clean;
  clean.AddFile(kUsers, {});
  AddLog(clean, "3\tend\t9\t3\t0\tcomplete\n");
  {
    UserBaseFiles base(clean);
    LogWriter writer;
    ASSERT_EQ(base.OpenLog(clean, writer).step, LogOpenStep::kOpened);
  }
  int lock = 0;  // the log's lock, counted from 1 over every operation
  for (const auto& o : clean.Log()) {
    ++lock;
    if (o.operation == Op::kLock && o.name == kLog) break;
  }
  for (const int times : {1, 3}) {
    SCOPED_TRACE(times);
    MemoryFileSystem files;
    files.AddFile(kUsers, {});
    AddLog(files, "3\tend\t9\t3\t0\tcomplete\n");
    const std::string cut = "8\tend\t9\t3\t0\tcomplete\n";
    // Before the lock of each open (a lock, a close and an open apart), another log in its place.
    for (int k = 0; k < times; ++k) {
      files.BeforeNth(lock + k * 3, [&](MemoryFileSystem& f) {
        f.RemoveFile(kLog);
        f.AddFile(kLog, Bytes(cut.begin(), cut.end()));
      });
    }
    UserBaseFiles base(files);
    LogWriter writer;
    const LogOpening opening = base.OpenLog(files, writer);
    if (times == 3) {
      EXPECT_EQ(opening.step, LogOpenStep::kOpening);
      EXPECT_EQ(opening.error, file_error::kReplaced);
      EXPECT_FALSE(writer.IsOpen());
      EXPECT_EQ(files.TextFileLocksHeld(), 0);
      continue;
    }
    ASSERT_EQ(opening.step, LogOpenStep::kOpened);
    EXPECT_EQ(writer.Run(), 9);
    EXPECT_EQ(writer.PurgeStarted("2026-12-22 04:00:01", "C:\\BBS", "C:\\BBS\\DATA\\", 90), 0);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(ReadBack(files).size(), 2u);
  }
}

// A run holds the log from its opening to its close: a second run is kept out until then, also
// with locks that bind reads (as on Windows), where the run still reads the log's last line
// through its own locked file.
TEST(LogWriter, OneRunAtATimeHoldsTheLog) {
  MemoryFileSystem files;
  files.SetMandatoryLocks(true);
  AddLog(files, "7\tend\t0\t0\t0\tcomplete\n");
  UserBaseFiles base(files);
  LogWriter first;
  ASSERT_EQ(base.OpenLog(files, first).step, LogOpenStep::kOpened);
  EXPECT_EQ(first.Run(), 8);
  LogWriter second;
  EXPECT_EQ(base.OpenLog(files, second).step, LogOpenStep::kInUse);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(first.PurgeEnded(0, 0, 0, "complete", 0), 0);
  EXPECT_EQ(files.TextFileLocksHeld(), 1);
  EXPECT_EQ(first.Close(), 0);
  EXPECT_EQ(files.TextFileLocksHeld(), 0);
  ASSERT_EQ(base.OpenLog(files, second).step, LogOpenStep::kOpened);
  EXPECT_EQ(second.Run(), 9);
}

// The users' lines are held and go out together, in one write, when the log is synced or with
// the end line. A write that fails closes the log: the lines after it go nowhere, and the log
// ends with the last whole line before it.
TEST(LogWriter, TheUsersLinesGoOutTogetherAndAWriteThatFailsClosesTheLog) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the write of the held lines fails" : "written");
    MemoryFileSystem files;
    UserBaseFiles base(files);
    LogWriter writer;
    ASSERT_EQ(base.OpenLog(files, writer).step, LogOpenStep::kOpened);
    ASSERT_EQ(writer.PurgeStarted("2026-12-22 04:00:01", "C:\\BBS", "C:\\BBS\\DATA\\", 90), 0);
    const std::string started = LogText(files);
    if (fails) files.FailNth(Op::kWrite, 2, 101);
    EXPECT_EQ(writer.Deleting(0, "GONE", "06-15-98", 10417, 1, 0), 0);
    EXPECT_EQ(writer.LeftLocked(1, "HELD"), 0);
    EXPECT_EQ(LogText(files), started);  // held
    EXPECT_EQ(writer.Sync(), fails ? 101 : 0);
    EXPECT_EQ(writer.IsOpen(), !fails);
    EXPECT_EQ(files.Count(Op::kClose, kLog), fails ? 1 : 0);
    EXPECT_EQ(writer.Deleting(2, "AWAY", "06-15-98", 10417, 1, 0), 0);
    EXPECT_EQ(writer.PurgeEnded(3, 2, 0, "complete", 1), 0);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(LogText(files),
              fails ? started
                    : started + "1\tdelete\t0\tGONE\t06-15-98\t10417\t1\t0\n1\tlocked\t1\tHELD\n"
                                "1\tdelete\t2\tAWAY\t06-15-98\t10417\t1\t0\n1\tend\t3\t2\t0\tcomplete\t1\n");
    EXPECT_EQ(files.Count(Op::kWrite), fails ? 2 : 3);
  }
}

TEST(LogWriter, TextsOfTheStartAndOfAnEndByAnError) {
  EXPECT_EQ(StartedText(CalendarDate{2026, 1, 2}, ClockTime{3, 4, 5}), "2026-01-02 03:04:05");
  EXPECT_EQ(RuntimeErrorEnd(5), "runtime-error 005");
  EXPECT_EQ(RuntimeErrorEnd(1162), "runtime-error 162");
  EXPECT_EQ(UndoErrorEnd(29), "error 029");
  EXPECT_EQ(UndoErrorEnd(101), "error 101");
}

}  // namespace
