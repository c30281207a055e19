#include "purgelog/log_rotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "purgelog/log_format.h"
#include "support/memory_file_system.h"

namespace {

using Op = MemoryFileSystem::Operation;

const std::string kLog = "C:\\BBS\\DATA\\dormcut.log";
const std::string kRotated = "C:\\BBS\\DATA\\dormcut.log.1";

// The rotated log is the board's user's to write: whatever it holds, no more than its end is
// read, and at worst its last line makes the numbers go on from a higher one.
TEST(RotatedLogLastRun, IsTheNumberOfTheLastWholeLineOrNoneAndReadsNoMoreThanTheEnd) {
  const std::string end = "\tend\t9\t3\t0\tcomplete\t0\n";
  const struct {
    std::string text;  // "-" for no such file
    int32_t run;
  } cases[] = {
      {"-", 0},
      {"", 0},
      {"16" + end + "17" + end, 17},
      {"17" + end + "18\tdelete\t4\tU", 17},  // a last line torn by a power cut
      {"17 whatever follows\n", 17},          // the number alone counts
      {"words\n", 0},
      {"2147483646" + end, 2147483646},
      {"2147483647" + end, 0},                // the last number there is: none could follow
      {"99999999999" + end, 0},
      {std::string(200 * 1024, 'x'), 0},      // no line feed within one write's bytes
      {"5" + end + std::string(200 * 1024, 'x'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    MemoryFileSystem files;
    files.AddFile(kLog, {});
    if (c.text != "-") files.AddFile(kRotated, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    EXPECT_EQ(RotatedLogLastRun(files, ShortText(kLog)), c.run);
    int64_t read = 0;
    for (const auto& operation : files.Log()) {
      if (operation.operation == Op::kRead) read += operation.length;
    }
    EXPECT_LE(read, static_cast<int64_t>(kLongestAppend + kLongestLogLine + 64 * 1024));
    EXPECT_EQ(files.Count(Op::kOpen), files.Count(Op::kClose));
  }
}

TEST(RotatedLogLastRun, ALinkOrAFileOfTwoNamesGivesNoNumber) {
  MemoryFileSystem links;
  links.AddFile("C:\\BBS\\DATA\\other.log", {'9', '\t', 'x', '\n'});
  links.AddSymbolicLink(kRotated, "C:\\BBS\\DATA\\other.log");
  EXPECT_EQ(RotatedLogLastRun(links, ShortText(kLog)), 0);
  MemoryFileSystem hard;
  hard.AddFile("C:\\BBS\\DATA\\other.log", {'9', '\t', 'x', '\n'});
  hard.AddHardLink(kRotated, "C:\\BBS\\DATA\\other.log");
  EXPECT_EQ(RotatedLogLastRun(hard, ShortText(kLog)), 0);
}

TEST(LastRunOfHost, IsTheLogsOwnUnlessItHoldsNoLine) {
  MemoryFileSystem files;
  files.AddFile(kRotated, {'1', '7', '\t', 'x', '\n'});
  EXPECT_EQ(LastRunOfHost(files, ShortText(kLog), 4), 4);
  EXPECT_EQ(LastRunOfHost(files, ShortText(kLog), 0), 17);
}

}  // namespace
