/*
 * Checks how a log is read back: LastLogRun finds the last run's number from the end of the file,
 * LogReader goes through it line by line, and LineRun takes the number off a single line. Opened
 * puts each text into a MemoryFileSystem, where a read can also be made to fail. Two kinds of
 * trouble are kept apart: a failed read comes back as the status, while a log with wrong text
 * gives status 0 and a problem in words.
 */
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
  // EXPECT_EQ because the ASSERT macros return without a value, which a function that returns one
  // does not allow.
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
  // Run numbers start at 1, so 0 means no run. A torn or unreadable last line gives 0 and a
  // problem even where it plainly starts with 2, so no number is taken from a line that is not
  // whole and valid.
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

// Every line of a log as LogReader gives it: its run, number and end offset, then the problem.
struct ReadBack {
  std::vector<int32_t> runs;
  std::vector<int64_t> numbers;
  std::vector<int64_t> offsets;
  std::string problem;
  int status = 0;
};

ReadBack ReadAll(TextFile& file, int64_t end = LogReader::kToTheEnd) {
  ReadBack back;
  LogReader reader(file, end);
  LogEntry entry;
  bool more = true;
  while (more && back.status == 0) {
    back.status = reader.NextEntry(&entry, &more, &back.problem);
    // At the end of the log and at a line that cannot be read alike, more is false and entry has
    // nothing to record; only problem tells the two apart.
    if (!more) break;
    back.runs.push_back(entry.run);
    back.numbers.push_back(reader.LineNumber());
    back.offsets.push_back(reader.Offset());
  }
  return back;
}

TEST(LogReader, ReadsEveryLineOrNamesTheFirstThatCannotBeRead) {
  const std::string badName = "1\tdelete\t1\tA\\q\t06-15-98\t90\t16\t0\n";
  const struct {
    std::string text;
    std::size_t lines;
    std::string problem;
  } cases[] = {
      {"", 0, ""},
      {kStart + kDelete + kEnd, 3, ""},
      {kStart + kDelete + badName + kEnd, 2,
       "line 3 cannot be read: the name field cannot be read"},
      {kStart + "1\tend\t7\t1", 1, "line 2, the last, is not whole (it has no line feed)"},
      {kStart + "\n", 1, "line 2 cannot be read: it does not start with a run number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MemoryFileSystem files;
    auto file = Opened(files, c.text);
    const ReadBack back = ReadAll(*file);
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.runs.size(), c.lines);
    EXPECT_EQ(back.problem, c.problem);
    if (c.lines == 3) {
      EXPECT_EQ(back.numbers, (std::vector<int64_t>{1, 2, 3}));
      EXPECT_EQ(back.offsets.back(), static_cast<int64_t>(c.text.size()));
    }
  }
}

// The log is read a piece at a time: lines across the pieces' edges and the longest line there
// is (as long as a piece) read as they are, and a reading stops where it is told to; a line one
// byte longer is no line of the log, and the reading stops there.
TEST(LogReader, ReadsLinesAcrossItsPiecesAndStopsWhereItIsTold) {
  std::string text;
  std::vector<int32_t> runs;
  const std::string longest = "1500\tlocked\t6\t";
  for (int32_t run = 1; run <= 3000; ++run) {
    text += std::to_string(run) + "\tlocked\t5\t" +
            std::string(static_cast<std::size_t>(run % 97), 'x') + "\n";
    if (run == 1500) text += longest + std::string(kLongestLogLine - longest.size(), 'y') + "\n";
    runs.push_back(run);
    if (run == 1500) runs.push_back(run);
  }
  MemoryFileSystem files;
  auto file = Opened(files, text);
  const ReadBack back = ReadAll(*file);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.problem, "");
  EXPECT_EQ(back.runs, runs);
  EXPECT_EQ(back.offsets.back(), static_cast<int64_t>(text.size()));

  // Stopped after line 1000: the lines after it, appended since a first reading, are not read.
  const int64_t end = back.offsets[999];
  const ReadBack first = ReadAll(*file, end);
  EXPECT_EQ(first.problem, "");
  ASSERT_EQ(first.runs.size(), 1000u);
  EXPECT_EQ(first.offsets.back(), end);

  // The 6 tells the long line from the short one of run 1500, and adding 1 steps over the line
  // feed that the search begins with.
  const std::size_t longLine = text.find("\n1500\tlocked\t6") + 1;
  const std::string longer = text.substr(0, longLine) + "1" + text.substr(longLine);
  auto longerFile = Opened(files, longer);
  const ReadBack stopped = ReadAll(*longerFile);
  EXPECT_EQ(stopped.problem, "line 1501 cannot be read: it is longer than the longest line of the log (65536 bytes)");
  EXPECT_EQ(stopped.runs.size(), 1500u);
}

TEST(LogReader, AFailedReadIsTheReadsStatus) {
  MemoryFileSystem files;
  auto file = Opened(files, kStart + kEnd);
  files.FailNth(Op::kRead, 1, 154);
  EXPECT_EQ(ReadAll(*file).status, 154);
}

// The rest of the line is not checked, and 0 means that no number could be read. 2147483647 is the
// largest that fits; 2147483648 gives 0 and not a wrapped value.
TEST(LineRun, IsTheNumberALineStartsWith) {
  const struct {
    std::string line;
    int32_t run;
  } cases[] = {{"12\tend", 12}, {"2147483647\tend", 2147483647}, {"2147483648\tend", 0},
               {"99999999999", 0}, {"x\t1", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(LineRun(c.line), c.run) << c.line;
}

}  // namespace
