/*
 * Checks how the words of a dormcut-undo command line become a command with its options, or a
 * refusal with an exact message. Tables of cases go through ParseUndoCommandLine with '/' as the
 * separator: accepted words are compared field by field, refused ones by their error text. The
 * last test holds the help text against the option table.
 */
#include "undo/undo_options.h"

#include <gtest/gtest.h>

#include "support/help_lines.h"

namespace {

// An option's value may be the next word or follow an equals sign, and PATH may stand before,
// between or after the options. After "--" even "--list" is a path, and so is a lone "-".
TEST(ParseUndoCommandLine, ReadsThePathAndTheOptionsAnywhereBeforeTheirEnd) {
  const struct {
    std::vector<std::string> words;
    // The path with its closing separator: '/' for "/srv/bbs" and "H", but a backslash for
    // "C:\TW", although the parser is given '/'.
    std::string hostPath;
    int32_t run;
    bool list;
    bool dryRun;
    std::string logName;
  } cases[] = {
      {{"/srv/bbs"}, "/srv/bbs/", 0, false, false, ""},
      {{"C:\\TW", "--run", "12"}, "C:\\TW\\", 12, false, false, ""},
      {{"--run=3", "--dry-run", "H"}, "H/", 3, false, true, ""},
      {{"--list", "--log", "/var/log/d.log", "H"}, "H/", 0, true, false, "/var/log/d.log"},
      {{"--log=x.log", "--", "--list"}, "--list/", 0, false, false, "x.log"},
      {{"-"}, "-/", 0, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedUndoCommandLine parsed = ParseUndoCommandLine(c.words, '/');
    ASSERT_EQ(parsed.command, UndoCommand::kRun) << parsed.error;
    EXPECT_EQ(parsed.options.hostPath.String(), c.hostPath);
    // The path as typed, without the added separator. Cutting one character works only while no
    // case's own path ends in a separator.
    EXPECT_EQ(parsed.options.hostPathGiven, c.hostPath.substr(0, c.hostPath.size() - 1));
    EXPECT_EQ(parsed.options.run, c.run);
    EXPECT_EQ(parsed.options.list, c.list);
    EXPECT_EQ(parsed.options.dryRun, c.dryRun);
    EXPECT_EQ(parsed.options.logName.String(), c.logName);
  }
  EXPECT_TRUE(ParseUndoCommandLine({"H", "--quiet"}, '/').options.quiet);
  EXPECT_FALSE(ParseUndoCommandLine({"H"}, '/').options.quiet);
  EXPECT_EQ(ParseUndoCommandLine({"H", "--help"}, '/').command, UndoCommand::kHelp);
  // Help needs no PATH, whereas an empty command line is refused for lacking one.
  EXPECT_EQ(ParseUndoCommandLine({"-h"}, '/').command, UndoCommand::kHelp);
  EXPECT_EQ(ParseUndoCommandLine({"--version", "H"}, '/').command, UndoCommand::kVersion);
}

// Run numbers are refused at both ends of the range: 0, and 2147483648, one more than an int32_t
// holds. A leading zero, as in "07", is refused too.
TEST(ParseUndoCommandLine, RefusesWhatItCannotDoWithTheReason) {
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{}, "PATH is missing"},
      {{"H", "90"}, "unexpected argument '90'"},
      {{"--all", "H"}, "unknown option '--all'"},
      {{"H", "--run"}, "--run needs a run number"},
      {{"H", "--run", "0"}, "--run takes a run number from 1 on, not '0'"},
      {{"H", "--run=07"}, "--run takes a run number from 1 on, not '07'"},
      {{"H", "--run", "2147483648"}, "--run takes a run number from 1 on, not '2147483648'"},
      {{"H", "--log="}, "--log needs a file name"},
      {{"--list", "--run", "2", "H"}, "--list cannot be used with --run"},
      {{"--list", "--dry-run", "H"}, "--list cannot be used with --dry-run"},
      {{"--quiet", "--list", "H"}, "--list cannot be used with --quiet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedUndoCommandLine parsed = ParseUndoCommandLine(c.words, '/');
    EXPECT_EQ(parsed.command, UndoCommand::kBadCommandLine);
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(ParseUndoCommandLine, MapsDrivesAndRefusesABadMappingWithTheWordAsGiven) {
  // The mapping "e:" is found under 'E', so the letter's case does not matter; for the same reason
  // "c:=/b" below counts as a second mapping of C.
  const ParsedUndoCommandLine parsed =
      ParseUndoCommandLine({"--drive", "C:=/srv/dos/c", "C:\\BBS", "--drive=e:=/e"}, '/');
  // Stops here on a refusal, since the lines below dereference what Directory returns, which is
  // null for an unmapped letter.
  ASSERT_EQ(parsed.command, UndoCommand::kRun) << parsed.error;
  EXPECT_EQ(*parsed.options.drives.Directory('C'), "/srv/dos/c");
  EXPECT_EQ(*parsed.options.drives.Directory('E'), "/e");
  EXPECT_EQ(parsed.options.drives.Directory('D'), nullptr);
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"--drive", "C", "H"}, "--drive takes LETTER:=DIR, not 'C'"},
      {{"--drive", "1:=x", "H"}, "--drive takes a drive letter from A to Z, not '1:=x'"},
      {{"--drive=C:=", "H"}, "--drive takes a directory after ':=', not 'C:='"},
      {{"--drive", "C:=/a", "--drive", "c:=/b", "H"},
       "--drive maps each drive letter once, not 'c:=/b'"},
      {{"H", "--drive"}, "--drive needs a mapping LETTER:=DIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedUndoCommandLine refused = ParseUndoCommandLine(c.words, '/');
    EXPECT_EQ(refused.command, UndoCommand::kBadCommandLine);
    EXPECT_EQ(refused.error, c.error);
  }
}

// --help: the usage, then every option of the table one a line, the exit statuses and the
// companion programs, within 80 columns.
TEST(UndoUsage, ListsEveryOptionOfTheTableThenTheExitStatusesAndTheCompanions) {
  const std::string help = UndoUsage();
  // Only gives the option table something to point to; nothing is parsed into it.
  ParsedUndoCommandLine unused;
  EXPECT_EQ(HelpProblems(help, UndoOptionTable(&unused), "usage: dormcut-undo [options] PATH"), "")
      << help;
  // The leading line feed and two spaces tie each text to the start of a help line.
  EXPECT_NE(help.find("\n  --quiet           show only the totals"), std::string::npos);
  EXPECT_NE(help.find("\n  2  a bad command line\n"), std::string::npos);
  EXPECT_NE(help.find("\n  dormcut-report "), std::string::npos);
}

}  // namespace
