/*
 * Feeds word lists to the command line parser and checks the command it settles on, the options it
 * fills in or the error text it gives. The separator is passed in, so the results don't depend on
 * the system running the tests. The last test holds the help text against the option table, so
 * that the two can't drift apart.
 */
#include "report/report_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/help_lines.h"

namespace {

using Words = std::vector<std::string>;

// DAYS may be hexadecimal after a dollar sign: $5A is 5 * 16 + 10 = 90. A leading blank and a plus
// sign are accepted too. PATH comes out ending in a separator: "h" gains the '/' passed in, C:\BBS
// gains a backslash, and an empty path becomes a lone backslash. A single "-" is an argument, not
// an option.
TEST(ParseReportCommandLine, ReadsPathAndDaysAsDormcutDoesWithOptionsAnywhere) {
  const struct {
    Words words;
    ReportFormat format;
    std::optional<Decision> only;
    std::string hostPath;
    int16_t days;
  } cases[] = {
      {{"/srv/bbs", "90"}, ReportFormat::kTable, std::nullopt, "/srv/bbs/", 90},
      {{"C:\\BBS", "$5A"}, ReportFormat::kTable, std::nullopt, "C:\\BBS\\", 90},
      {{"/srv/bbs/", " +90"}, ReportFormat::kTable, std::nullopt, "/srv/bbs/", 90},
      {{"", "1"}, ReportFormat::kTable, std::nullopt, "\\", 1},
      {{"--csv", "h", "7"}, ReportFormat::kCsv, std::nullopt, "h/", 7},
      {{"h", "7", "--json"}, ReportFormat::kJson, std::nullopt, "h/", 7},
      {{"h", "--only", "delete", "7"}, ReportFormat::kTable, Decision::kDelete, "h/", 7},
      {{"--only=already-deleted", "h", "7"}, ReportFormat::kTable, Decision::kAlreadyDeleted,
       "h/", 7},
      {{"--only", "protected", "--csv", "h", "7"}, ReportFormat::kCsv, Decision::kProtected,
       "h/", 7},
      {{"--", "--csv", "7"}, ReportFormat::kTable, std::nullopt, "--csv/", 7},
      {{"-", "7"}, ReportFormat::kTable, std::nullopt, "-/", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedCommandLine parsed = ParseReportCommandLine(c.words, '/');
    // ASSERT leaves the whole test function, so options are compared only after a parse that
    // succeeded, and the cases after a failed one are not tried.
    ASSERT_EQ(parsed.command, ReportCommand::kRun) << parsed.error;
    EXPECT_EQ(parsed.options.format, c.format);
    EXPECT_EQ(parsed.options.only, c.only);
    EXPECT_EQ(parsed.options.hostPath.String(), c.hostPath);
    EXPECT_EQ(parsed.options.daysThreshold, c.days);
  }
}

TEST(ParseReportCommandLine, RefusesABadCommandLineWithOneLineSayingWhy) {
  // Text that is no number reads as 0 and is refused like a real 0. DAYS must fit a signed 16-bit
  // integer, and the check has to come before any narrowing: 65626 is 65536 + 90 and would
  // otherwise pass as 90.
  const struct {
    Words words;
    std::string errorPart;
  } cases[] = {
      {{}, "PATH and DAYS are missing"},
      {{"h"}, "DAYS is missing"},
      {{"h", "7", "more"}, "unexpected argument 'more'"},
      {{"h", "0"}, "reads as 0"},
      {{"h", "abc"}, "'abc' reads as 0"},
      {{"h", "-5"}, "reads as -5"},
      {{"h", "40000"}, "reads as 40000"},
      {{"h", "65626"}, "reads as 65626"},
      {{"h", "7", "--bogus"}, "unknown option '--bogus'"},
      {{"h", "7", "--csv", "--json"}, "cannot be used together"},
      {{"h", "7", "--only"}, "--only needs a decision"},
      {{"h", "7", "--only", "deleted"}, "not 'deleted'"},
      {{"h", "7", "--only=already deleted"}, "not 'already deleted'"},
      {{"h", "7", "--keep"}, "--keep needs a record number (#0) or a user name"},
      {{"h", "7", "--keep="}, "--keep needs a record number (#0) or a user name"},
      {{"h", "7", "--keep", "#x"}, "'#' and then digits, not '#x'"},
      {{"h", "7", "--keep", "  "}, "cannot be blank, not '  '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedCommandLine parsed = ParseReportCommandLine(c.words, '/');
    EXPECT_EQ(parsed.command, ReportCommand::kBadCommandLine);
    EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
    // The message has to stay on one line even though it quotes the user's own word.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

TEST(ParseReportCommandLine, HelpAndVersionWinOverEverythingBeforeThem) {
  EXPECT_EQ(ParseReportCommandLine({"--help"}, '\\').command, ReportCommand::kHelp);
  // The 0 would be refused by itself, but the later -h still wins.
  EXPECT_EQ(ParseReportCommandLine({"h", "0", "-h"}, '\\').command, ReportCommand::kHelp);
  // An unknown option after --version is not reported either.
  EXPECT_EQ(ParseReportCommandLine({"--version", "--bogus"}, '\\').command, ReportCommand::kVersion);
  // After "--" they are arguments.
  EXPECT_EQ(ParseReportCommandLine({"--", "--help", "7"}, '\\').command, ReportCommand::kRun);
  // RunReport prints this text unchanged, so the final line break has to be part of it.
  EXPECT_EQ(std::string(ReportUsage()).back(), '\n');
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // "starts with" test.
  EXPECT_EQ(std::string(ReportVersion()).rfind("dormcut-report ", 0), 0u);
}

TEST(ParseReportCommandLine, MapsDrivesAndRefusesABadMappingWithTheWordAsGiven) {
  const ParsedCommandLine one =
      ParseReportCommandLine({"--drive", "C:=/srv/dos/c", "C:", "7"}, '/');
  ASSERT_EQ(one.command, ReportCommand::kRun) << one.error;
  // The lookup gives null for an unmapped letter, so this must hold before the pointer is
  // followed. Asking for 'c' after mapping "C:" shows that case is ignored.
  ASSERT_NE(one.options.drives.Directory('c'), nullptr);
  EXPECT_EQ(*one.options.drives.Directory('c'), "/srv/dos/c");
  EXPECT_EQ(one.options.drives.Directory('D'), nullptr);
  const ParsedCommandLine two =
      ParseReportCommandLine({"--drive=C:=/c", "h", "7", "--drive", "d:=/d"}, '/');
  ASSERT_EQ(two.command, ReportCommand::kRun) << two.error;
  // Covers both spellings of the option, with "=" and as two words, and their use before and after
  // the arguments.
  EXPECT_EQ(*two.options.drives.Directory('C') + *two.options.drives.Directory('D'), "/c/d");
  EXPECT_TRUE(ParseReportCommandLine({"h", "7"}, '/').options.drives.Empty());

  const struct {
    Words words;
    // The whole message is compared here, not a part, because it must quote the mapping exactly as
    // typed: the repeated drive is shown as 'c:=/b', in lower case, though it clashes with "C:".
    std::string error;
  } cases[] = {
      {{"--drive", "C", "h", "7"}, "--drive takes LETTER:=DIR, not 'C'"},
      {{"--drive", "1:=x", "h", "7"}, "--drive takes a drive letter from A to Z, not '1:=x'"},
      {{"--drive=C:=", "h", "7"}, "--drive takes a directory after ':=', not 'C:='"},
      {{"--drive", "C:=/a", "--drive", "c:=/b", "h", "7"},
       "--drive maps each drive letter once, not 'c:=/b'"},
      {{"h", "7", "--drive"}, "--drive needs a mapping LETTER:=DIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const ParsedCommandLine parsed = ParseReportCommandLine(c.words, '/');
    EXPECT_EQ(parsed.command, ReportCommand::kBadCommandLine);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// --help: the usage, then every option of the table one a line, the exit statuses and the
// companion programs, within 80 columns.
TEST(ReportUsage, ListsEveryOptionOfTheTableThenTheExitStatusesAndTheCompanions) {
  const std::string help = ReportUsage();
  // Nothing is parsed into this; it only gives the option table a result to point at.
  ParsedCommandLine unused;
  // HelpProblems returns its findings as text, so an empty string means that it found none.
  EXPECT_EQ(HelpProblems(help, ReportOptionTable(&unused),
                         "usage: dormcut-report [options] PATH DAYS"),
            "")
      << help;
  EXPECT_NE(help.find("\n  --only WHAT     only the users"), std::string::npos);
  EXPECT_NE(help.find("\n  dormcut-undo "), std::string::npos);
}

}  // namespace
