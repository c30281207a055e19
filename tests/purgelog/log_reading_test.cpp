#include "purgelog/log_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_file_system.h"

namespace {

using Op = MemoryFileSystem::Operation;

const std::string kLog = "C:\\BBS\\DATA\\dormcut.log";
const std::string kStart = "1\tpurge\tdormcut-log-1\t2026-12-22 04:00:01\t0.30\tC:\\\\BBS\t"
                           "C:\\\\BBS\\\\DATA\\\\\t90\n";
const std::string kDelete = "1\tdelete\t0\tGONE\t06-15-98\t10417\t33089\t0\n";
const std::string kEnd = "1\tend\t7\t1\t0\tcomplete\n";

std::unique_ptr<TextFile> Opened(MemoryFileSystem& files, const std::string& text) {
  files.AddFile(kLog, std::vector<uint8_t>(text.begin(), text.end()));
  std::unique_ptr<TextFile> file;
  EXPECT_EQ(files.OpenTextFile(kLog, TextAccess::kRead, "", &file), 0);
  return file;
}

TEST(LastLogRun, IsTheRunOfTheLastLineAndNothingElseIsGuessed) {
  const std::string longName(6000, 'x');
  const struct {
    std::string text;
    int32_t run;
    std::string problem;
  } cases[] = {
      {"", 0, ""},
      {kStart, 1, ""},
      {kStart + kDelete + kEnd + "12\tend\t0\t0\t0\tbreak\n", 12, ""},
      // A last line longer than the first piece read of the end.
      {kStart + "2\tlocked\t5\t" + longName + "\n", 2, ""},
      {"2\tlocked\t5\t" + longName + "\n", 2, ""},
      {kStart + "2\tend\t0\t0\t0\tcompl", 0, "its last line is not whole (it has no line feed)"},
      {kStart + "\n", 0, "its last line cannot be read: it does not start with a run number"},
      {kStart + "2\tend\t0\t0\t0\tsomehow\n", 0,
       "its last line cannot be read: 'somehow' is not a way the run can end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    MemoryFileSystem files;
    auto file = Opened(files, c.text);
    int32_t run = -1;
    std::string problem;
    EXPECT_EQ(LastLogRun(*file, &run, &problem), 0);
    EXPECT_EQ(run, c.run);
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(LastLogRun, AFailedReadIsTheReadsStatus) {
  MemoryFileSystem files;
  auto file = Opened(files, kStart + kEnd);
  files.FailNth(Op::kRead, 1, 154);
  int32_t run = -1;
  std::string problem;
  EXPECT_EQ(LastLogRun(*file, &run, &problem), 154);
}

TEST(ReadLog, ReadsEveryLineOrNamesTheFirstThatCannotBeRead) {
  const struct {
    std::string text;
    std::size_t entries;
    std::string problem;
  } cases[] = {
      {"", 0, ""},
      {kStart + kDelete + kEnd, 3, ""},
      {kStart + kDelete + "1\tdelete\t1\tA\\q\t06-15-98\t90\t16\t0\n" + kEnd, 2,
       "line 3 cannot be read: the name field cannot be read"},
      {kStart + "1\tend\t7\t1", 1, "line 2, the last, is not whole (it has no line feed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MemoryFileSystem files;
    auto file = Opened(files, c.text);
    std::vector<LogEntry> entries;
    std::string problem;
    EXPECT_EQ(ReadLog(*file, &entries, &problem), 0);
    EXPECT_EQ(entries.size(), c.entries);
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
