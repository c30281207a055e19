#include "purgelog/log_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_file_system.h"

namespace {

// Begins with the tab before the event, so that each log can put its own run number in front.
const char kStart[] =
    "\tpurge\tdormcut-log-1\t2026-12-22 04:00:00\t0.30\tC:\\\\BBS\tC:\\\\BBS\\\\DATA\\\\\t90\n";
const char kUndoStart[] =
    "\tundo\tdormcut-log-1\t2026-12-23 09:30:00\t0.30\tC:\\\\BBS\tC:\\\\BBS\\\\DATA\\\\\t1\n";

std::string Delete(int run, int record) {
  return std::to_string(run) + "\tdelete\t" + std::to_string(record) +
         "\tA USER WITH A LONGER NAME\t01-01-20\t700\t5\t0\n";
}

struct Log {
  explicit Log(const std::string& text) {
    files.AddFile("users.dat", {});
    files.AddFile("dormcut.log", std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(files.OpenTextFile(ShortText("dormcut.log"), TextAccess::kAppend,
                                 ShortText("users.dat"), &file),
              0);
  }
  ~Log() { file->Close(); }
  std::string Text() const {
    const std::vector<uint8_t>& bytes = files.Bytes("dormcut.log");
    return std::string(bytes.begin(), bytes.end());
  }
  // The first byte of the log that any read asked for.
  int64_t FirstByteRead() const {
    int64_t first = INT64_MAX;
    for (const auto& done : files.Log()) {
      if (done.operation == MemoryFileSystem::Operation::kRead) first = std::min(first, done.offset);
    }
    return first;
  }
  MemoryFileSystem files;
  std::unique_ptr<TextFile> file;
};

// What the log's end shows, as a recovery reads it: the run cut short, and the bytes of a torn
// last line, or the line that cannot be read. Only the log's end is read, whatever came before.
TEST(FindCutShortRun, ReadsTheLastLineAloneAndFindsTheRunWithoutItsEndLineAndATornLastLine) {
  const std::string purge = std::string("1") + kStart + "1\tdelete\t0\tANNE\t01-01-20\t700\t5\t0\n";
  const std::string ended = purge + "1\tend\t6\t1\t0\tcomplete\n";
  // A run longer than the first piece read back, after another one.
  std::string longRun = ended + "2" + kStart;
  for (int record = 0; record < 3000; ++record) longRun += Delete(2, record);
  const std::string endedLong = longRun + "2\tend\t3000\t3000\t0\tcomplete\n";
  const std::string noFeed(kLongestAppend + 1, 'x');
  const std::string zeros(kLongestAppend, '\0');
  const struct {
    const char* what;
    std::string log;
    int32_t run;
    int64_t torn;
    std::string problem;
  } cases[] = {
      {"an empty log", "", 0, 0, ""},
      {"a last run that ended", ended, 0, 0, ""},
      {"a long run that ended", endedLong, 0, 0, ""},
      {"a purge cut short", purge, 1, 0, ""},
      {"a purge cut short with a torn line", purge + "1\tdel", 1, 5, ""},
      {"a torn start line after a run that ended", ended + "2\tpu", 0, 4, ""},
      {"the torn line of a torn start line", ended + "2\ttorn\t4\n", 0, 0, ""},
      {"a long run cut short", longRun + "2\tdel", 2, 5, ""},
      {"an undo cut short", ended + "2" + kUndoStart + "2\trestore\t0\tANNE\t5\t0\n", 2, 0, ""},
      {"a recovered run",
       purge + "1\tunfinished\t0\tANNE\tnot written\n1\tend\t1\t0\t0\trecovered\n", 0, 0, ""},
      {"a recovery stopped half way", purge + "1\tunfinished\t0\tANNE\tnot written\n", 1, 0, ""},
      {"a line that is none of the log's", purge + "1\tzap\n", 0, 0,
       "its last line cannot be read: its event is not one of the log's"},
      {"a last line longer than any line of the log", ended + noFeed + "\n", 0, 0,
       "its last line cannot be read: it is longer than the longest line of the log (65536 bytes)"},
      {"a torn write that the system left as zeros", ended + zeros, 0,
       static_cast<int64_t>(zeros.size()), ""},
      {"bytes after the last line feed that no torn write leaves", ended + noFeed, 0,
       static_cast<int64_t>(noFeed.size()),
       "its last 131073 bytes hold no line feed, more than one write of the log appends (131072 "
       "bytes): they are no line of it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Log log(c.log);
    CutShortRun found;
    std::string problem;
    EXPECT_EQ(FindCutShortRun(*log.file, &found, &problem), 0);
    EXPECT_EQ(problem, c.problem);
    if (c.problem.empty()) {
      EXPECT_EQ(found.run, c.run);
    }
    EXPECT_EQ(found.tornBytes, c.torn);
    EXPECT_EQ(found.wholeLength, static_cast<int64_t>(c.log.size()) - c.torn);
    // At most the last line and the one before it, each in the pieces that hold it.
    EXPECT_GE(log.FirstByteRead(), static_cast<int64_t>(c.log.size()) - 3 * 64 * 1024);
  }
}

// The work of a recovery done in memory: every pair is found half written and completed, but
// those whose record is in `left`.
struct Completion {
  std::vector<int32_t> asked;
  std::vector<int32_t> left;
  PairWork Work() {
    return {[this](bool, int32_t record, std::string_view, int32_t, int32_t, bool* completed,
                   std::string* leftReason, bool*) {
              asked.push_back(record);
              const bool leave = std::find(left.begin(), left.end(), record) != left.end();
              *completed = !leave;
              if (leave) *leftReason = "not written";
              return 0;
            },
            [] { return 0; }};
  }
};

// A run of any length is recovered from its lines read again, pair after pair, and an earlier
// recovery's unfinished lines settle their pairs for good: only its end line follows them.
TEST(RecoverCutShortRun, CompletesEveryPairOfALongRunAndCountsOnlyWhatReachedTheFiles) {
  std::string text = std::string("1") + kStart + "1\tend\t0\t0\t0\tcomplete\n2" + kStart;
  for (int record = 0; record < 3000; ++record) text += Delete(2, record);
  text += "2\tlocked\t3000\tBOB\n2\tunfinished\t7\tA USER WITH A LONGER NAME\tnot written\n";
  Log log(text + "2\tdel");
  Completion completion;
  completion.left = {11, 2999};
  const RecoveryOutcome outcome = RecoverCutShortRun(*log.file, completion.Work());
  EXPECT_EQ(outcome.step, RecoveryStep::kDone) << outcome.problem;
  EXPECT_EQ(outcome.found.run, 2);
  EXPECT_EQ(completion.asked.size(), 2999u);  // all but record 7, settled before
  EXPECT_EQ(completion.asked.front(), 0);
  EXPECT_EQ(completion.asked.back(), 2999);
  EXPECT_EQ(outcome.completed, 2997);
  EXPECT_EQ(outcome.left, 3);
  EXPECT_EQ(log.Text(), text + "2\ttorn\t5\n2\tunfinished\t11\tA USER WITH A LONGER NAME\tnot "
                               "written\n2\tunfinished\t2999\tA USER WITH A LONGER NAME\tnot "
                               "written\n2\tend\t3001\t2997\t0\trecovered\t0\n");
}

// Lines of the run cut short that are not those of one run stop the recovery before anything is
// written, named by their place before the log's end.
TEST(RecoverCutShortRun, ALineOfTheRunThatDoesNotBelongThereIsNamedAndNothingIsWritten) {
  const std::string purge = std::string("1") + kStart + "1\tdelete\t0\tANNE\t01-01-20\t700\t5\t0\n";
  const std::string tooLong = "1\tlocked\t3\t" + std::string(kLongestLogLine, 'x') + "\n";
  const struct {
    const char* what;
    std::string log;
    std::string problem;
  } cases[] = {
      {"a line of the other kind", purge + "1\trestore\t0\tANNE\t5\t0\n",
       "its last line: a restore line in run 1, which is a purge"},
      {"a line before the last that is none of the log's",
       purge + "1\tzap\n1\tlocked\t3\tBOB\n1\tlocked\t4\tCY\n",
       "the line 2 lines before its last cannot be read: its event is not one of the log's"},
      {"a run that goes on after its end", purge + "1\tend\t1\t1\t0\tcomplete\n1\tlocked\t3\tBOB\n",
       "the line before its last: run 1 goes on after its end"},
      {"a line longer than any line of the log", purge + tooLong + "1\tlocked\t4\tCY\n",
       "the line before its last cannot be read: it is longer than the longest line of the log (65536 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Log log(c.log + "1\tdel");
    Completion completion;
    const RecoveryOutcome outcome = RecoverCutShortRun(*log.file, completion.Work());
    EXPECT_EQ(outcome.step, RecoveryStep::kReading);
    EXPECT_EQ(outcome.problem, c.problem);
    EXPECT_TRUE(completion.asked.empty());
    EXPECT_EQ(log.Text(), c.log + "1\tdel");
  }
}

}  // namespace
