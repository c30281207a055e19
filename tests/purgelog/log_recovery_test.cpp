/*
 * Checks what a recovery learns from the end of a log. Each table row is a whole log text, opened
 * from a MemoryFileSystem and given to FindCutShortRun, which reports the last run if it has no
 * end line, the changes that run logged, and how many bytes follow the last line feed. A line that
 * does not belong in the log comes back as text in problem, with status 0.
 */
#include "purgelog/log_recovery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/memory_file_system.h"

namespace {

// Begins with the tab before the event, so that each log can put its own run number in front.
const char kStart[] =
    "\tpurge\tdormcut-log-1\t2026-12-22 04:00:00\t0.30\tC:\\\\BBS\tC:\\\\BBS\\\\DATA\\\\\t90\n";
const char kUndoStart[] =
    "\tundo\tdormcut-log-1\t2026-12-23 09:30:00\t0.30\tC:\\\\BBS\tC:\\\\BBS\\\\DATA\\\\\t1\n";

// What the log's end shows, as a recovery reads it: the run cut short, and the bytes of a torn
// last line, or the line that cannot be read.
TEST(FindCutShortRun, FindsTheLastRunWithoutItsEndLineAndATornLastLine) {
  const std::string purge = std::string("1") + kStart + "1\tdelete\t0\tANNE\t01-01-20\t700\t5\t0\n";
  const std::string ended = purge + "1\tend\t6\t1\t0\tcomplete\n";
  // A run longer than the first piece read back, after another one.
  std::string longRun = ended + "2" + kStart;
  // 3000 lines of 54 to 57 bytes make about 170,000 bytes, and the changes from all of them have
  // to be gathered.
  for (int record = 0; record < 3000; ++record) {
    longRun += "2\tdelete\t" + std::to_string(record) +
               "\tA USER WITH A LONGER NAME\t01-01-20\t700\t5\t0\n";
  }
  const struct {
    const char* what;
    std::string log;
    int32_t run;
    std::size_t changes;
    // Counts the bytes after the last line feed: "1\tdel" is 5. A torn start line leaves no run to
    // recover, so "2\tpu" gives run 0 with 4 torn bytes.
    int64_t torn;
    std::string problem;
  } cases[] = {
      {"an empty log", "", 0, 0, 0, ""},
      {"a last run that ended", ended, 0, 0, 0, ""},
      {"a purge cut short", purge, 1, 1, 0, ""},
      {"a purge cut short with a torn line", purge + "1\tdel", 1, 1, 5, ""},
      {"a torn start line after a run that ended", ended + "2\tpu", 0, 0, 4, ""},
      {"a long run cut short", longRun + "2\tdel", 2, 3000, 5, ""},
      {"an undo cut short", ended + "2" + kUndoStart + "2\trestore\t0\tANNE\t5\t0\n", 2, 1, 0, ""},
      {"a recovered run",
       purge + "1\tunfinished\t0\tANNE\tnot written\n1\tend\t1\t0\t0\trecovered\n", 0, 0, 0, ""},
      {"a recovery stopped half way",
       purge + "1\tunfinished\t0\tANNE\tnot written\n", 1, 1, 0, ""},
      {"a line of the other kind", purge + "1\trestore\t0\tANNE\t5\t0\n", 0, 1, 0,
       "its last line: a restore line in run 1, which is a purge"},
      {"a line that is none of the log's", purge + "1\tzap\n", 0, 1, 0,
       "its last line cannot be read: its event is not one of the log's"},
      {"a line before the last that is none of the log's",
       purge + "1\tzap\n1\tlocked\t3\tBOB\n1\tlocked\t4\tCY\n", 0, 1, 0,
       "the line 2 lines before its last cannot be read: its event is not one of the log's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.AddFile("users.dat", {});
    files.AddFile("dormcut.log", std::vector<uint8_t>(c.log.begin(), c.log.end()));
    std::unique_ptr<TextFile> log;
    ASSERT_EQ(files.OpenTextFile(ShortText("dormcut.log"), TextAccess::kRead,
                                 ShortText("users.dat"), &log),
              0);
    CutShortRun found;
    std::string problem;
    EXPECT_EQ(FindCutShortRun(*log, &found, &problem), 0);
    EXPECT_EQ(problem, c.problem);
    // In a row with a problem the run and changes columns are not compared; the torn bytes and the
    // whole length are, in every row.
    if (c.problem.empty()) {
      EXPECT_EQ(found.run, c.run);
      EXPECT_EQ(found.changes.size(), c.run != 0 ? c.changes : 0u);
    }
    EXPECT_EQ(found.tornBytes, c.torn);
    EXPECT_EQ(found.wholeLength, static_cast<int64_t>(c.log.size()) - c.torn);
    log->Close();
  }
}

}  // namespace
