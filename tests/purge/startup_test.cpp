/*
 * Runs the program's start-up step on lists of command-line words and checks what it leaves
 * behind: text, colours and cursor on a console, the settings in a RunState, and a RunEnd that
 * says whether the run goes on and with what exit status. Every test goes through Start, which
 * builds a fresh console and state, so no case sees another's output. Accepted words are judged by
 * the state they fill, refused ones by the rows written under the banner. Rows and columns count
 * from 1, and CellAttributes takes column, row and number of cells, in that order.
 */
#include "purge/startup.h"

#include <gtest/gtest.h>

#include "purge/command_line.h"
#include "support/help_lines.h"
#include "support/screen_text.h"

namespace {

// A day above 12 makes a swap of month and day visible in the "12-22-26" expected of todayText.
const CalendarDate kToday{2026, 12, 22};
const CalendarDate kBuilt{2026, 12, 22};
// One byte long, so a bullet fills one screen column and string sizes can be used directly as
// column counts.
const std::string kBullet = "\xFE";

using Bytes = std::vector<uint8_t>;

struct StartedUp {
  Console console;
  RunState state;
  RunEnd end;
};

// Initialise comes before StartUp, which writes to the console. The '/' is the separator a path
// gets when it has none of its own to follow: "bbs" becomes "bbs/", while "C:\\BBS" becomes
// "C:\\BBS\\".
std::unique_ptr<StartedUp> Start(const std::vector<std::string>& words) {
  auto run = std::make_unique<StartedUp>();
  run->console.Initialise(7);
  run->end = StartUp(run->console, words, kToday, kBuilt, '/', run->state);
  return run;
}

TEST(StartUp, WritesTheBannerOnAFreshLine) {
  auto run = Start({"C:\\BBS", "90"});
  EXPECT_EQ(RowText(run->console, 1), "");
  EXPECT_EQ(RowText(run->console, 2), "  " + kBullet + " " + kBannerWords);
  // Two grey blanks come first, then the cyan bullet in column 3. The banner is the exception
  // here: on the refusal line for a bad day count the leading blanks are cyan too.
  EXPECT_EQ(CellAttributes(run->console, 1, 2, 3), Bytes({7, 7, 3}));
  EXPECT_EQ(CellAttributes(run->console, 4, 2, 23), Bytes(23, 7));
}

TEST(StartUp, AMissingArgumentShowsTheUsageText) {
  for (const auto& words : std::vector<std::vector<std::string>>{{}, {"C:\\BBS"}}) {
    auto run = Start(words);
    SCOPED_TRACE(words.size());
    const Console& console = run->console;
    EXPECT_FALSE(run->end.goesOn);
    // A refusal is reported through exitStatus with fatal left false, so a caller can't rely on
    // fatal alone to notice that the run has stopped.
    EXPECT_EQ(run->end.exitStatus, 2);
    EXPECT_FALSE(run->end.fatal);
    // Entry r is screen row r + 1, from the empty row 1 to row 9. The credit on row 10 is left out
    // and checked further down by its frame and colours only, so its wording may change freely.
    const std::vector<std::string> rows = {
        "",
        "  " + kBullet + " " + kBannerWords,
        "  " + kBullet + " Usage: dormcut [path] [daysOld]",
        "",
        "    [path] = path to TARNWICK main directory",
        " [daysOld] = you will erase everyone who hasn't called for XX days!",
        "",
        "      ie. dormcut.exe D:\\TW 90",
        "",
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(RowText(console, static_cast<int>(r + 1)), rows[r]) << "row " << r + 1;
    }
    // Usage line: cyan bullet and the blank after it, then grey; the plain lines stay grey.
    EXPECT_EQ(CellAttributes(console, 3, 3, 3), Bytes({3, 3, 7}));
    // The counts 44 and 67 are the full lengths of rows 5 and 6, leading blanks included.
    // Rewording either line means changing its count as well.
    EXPECT_EQ(CellAttributes(console, 1, 5, 44), Bytes(44, 7));
    EXPECT_EQ(CellAttributes(console, 1, 6, 67), Bytes(67, 7));
    // The example: "ie. " in grey, the command in white.
    EXPECT_EQ(CellAttributes(console, 7, 8, 4), Bytes(4, 7));
    // Six blanks and "ie. " fill columns 1 to 10, so the 20 characters of the command start in
    // column 11.
    EXPECT_EQ(CellAttributes(console, 11, 8, 20), Bytes(20, 0x0F));
    // The credit between two white bullets, in grey.
    const std::string credit = RowText(console, 10);
    // Has to stop the test when it fails: on a shorter row, size() - 3 could wrap round and last -
    // 8 could drop to zero or below.
    ASSERT_GT(credit.size(), 10u);
    EXPECT_EQ(credit.substr(0, 5), "  " + kBullet + "  ");
    EXPECT_EQ(credit.substr(credit.size() - 3), "  " + kBullet);
    const int last = static_cast<int>(credit.size());
    EXPECT_EQ(console.At(3, 10).attribute, 0x0F);
    EXPECT_EQ(console.At(last, 10).attribute, 0x0F);
    // The grey text runs from column 6 to column last - 3, between two blanks on either side. With
    // last = 30 that is columns 6 to 27, which makes 22 cells, or last - 8.
    EXPECT_EQ(CellAttributes(console, 6, 10, last - 8), Bytes(last - 8, 7));
    EXPECT_EQ(RowText(console, 11), "");
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 11);
  }
}

TEST(StartUp, ADayCountOutsideOneTo32767IsRefusedWithTheValueAsRead) {
  const std::string tooSmall = "error in number-of-days (must be atleast one (1))";
  const std::string tooLarge = "error in number-of-days (must be at most 32767)";
  // The range has to be checked before the number is narrowed to 16 bits: 65626 - 65536 is 90, so
  // a value cut down first would pass as a valid day count. Words without a number, such as "abc"
  // or an empty one, read as 0 and are refused as too small, and "$8000" is hexadecimal for 32768.
  const struct {
    const char* days;
    const char* shown;
    // A reference to one of the two strings above, which therefore have to outlive the table.
    const std::string& message;
  } cases[] = {
      {"abc", "0", tooSmall},        {"0", "0", tooSmall},          {"-5", "-5", tooSmall},
      {"", "0", tooSmall},           {"40000", "40000", tooLarge},  {"65626", "65626", tooLarge},
      {"32768", "32768", tooLarge},  {"$8000", "32768", tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    const std::string& message = c.message;
    auto run = Start({"C:\\BBS", c.days});
    const Console& console = run->console;
    EXPECT_FALSE(run->end.goesOn);
    EXPECT_EQ(run->end.exitStatus, 2);
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(RowText(console, 3), "  " + kBullet + " " + message + ": " + c.shown);
    EXPECT_EQ(CellAttributes(console, 1, 3, 4), Bytes(4, 3));
    // The message starts in column 5, after two blanks, the bullet and a blank, so the colon comes
    // right behind it. The 49 characters of tooSmall put it in column 54 and the value in column
    // 56.
    const int colon = 5 + static_cast<int>(message.size());
    EXPECT_EQ(CellAttributes(console, 5, 3, colon - 5), Bytes(colon - 5, 7));
    EXPECT_EQ(CellAttributes(console, colon, 3, 2), Bytes(2, 8));
    const int digits = static_cast<int>(std::string(c.shown).size());
    EXPECT_EQ(CellAttributes(console, colon + 2, 3, digits), Bytes(digits, 0x0F));
    EXPECT_EQ(console.CursorRow(), 4);
    EXPECT_EQ(console.CursorColumn(), 1);
  }
}

TEST(StartUp, AcceptedArgumentsGoOnWithoutWritingMore) {
  // A separator is added only where the path lacks one at its end, and it follows the style the
  // path already uses. "$5A" is 5 * 16 + 10 = 90, and a plus sign or a leading blank before the
  // number is accepted. After "--" even "--help" is taken as a path, and a lone "-" is a path as
  // well.
  const struct {
    std::vector<std::string> words;
    const char* hostPath;
    int16_t days;
  } cases[] = {
      {{"C:\\BBS", "90"}, "C:\\BBS\\", 90},
      {{"C:\\BBS\\", "$5A"}, "C:\\BBS\\", 90},
      {{"/srv/bbs", "+90"}, "/srv/bbs/", 90},
      {{"bbs", "1"}, "bbs/", 1},
      {{"--", "--help", "32767"}, "--help/", 32767},
      {{"-", " 7"}, "-/", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1]);
    auto run = Start(c.words);
    EXPECT_TRUE(run->end.goesOn);
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->state.hostPath.String(), c.hostPath);
    EXPECT_EQ(run->state.daysThreshold, c.days);
    EXPECT_EQ(run->state.todayText.String(), "12-22-26");
    // An empty row 3 with the cursor at its start shows that nothing followed the banner on row 2.
    EXPECT_EQ(RowText(run->console, 3), "");
    EXPECT_EQ(run->console.CursorRow(), 3);
    EXPECT_EQ(run->console.CursorColumn(), 1);
  }
}

TEST(StartUp, NothingButPathAndDaysGoesOn) {
  const std::string usage = "  " + kBullet + " Usage: dormcut [path] [daysOld]";
  const std::string dryRun =
      "      a dry run, which changes nothing: dormcut --dry-run [path] [daysOld]";
  const std::string companions =
      "  " + kBullet + " companions: dormcut-report previews a purge, dormcut-undo takes one back";
  // A help option gives status 0 even with a path and days beside it, whereas a lone path gives 2.
  // When --log and --no-log meet, the message names whichever came second, as it was typed. Only
  // an unknown option ends with the dry-run line. The word "@X0101\x07" is shown as literal text,
  // and its control character leaves nothing in the row.
  const struct {
    std::vector<std::string> words;
    int status;
    std::string row3;      // the line after the banner
    std::string lastLine;  // the last line written, "" when it is the usage text's own
  } cases[] = {
      {{"--help"}, 0, usage, companions},
      {{"-h", "H", "90"}, 0, usage, companions},
      {{"/?"}, 0, usage, companions},
      {{"H"}, 2, usage, ""},
      {{"--preview", "H", "90"}, 2, "  " + kBullet + " unknown option: --preview", dryRun},
      {{"H", "90", "--dryrun"}, 2, "  " + kBullet + " unknown option: --dryrun", dryRun},
      {{"--max-delete", "ten", "H", "90"}, 2,
       "  " + kBullet +
           " a limit to delete at most is a number of users, or a share such as 10%: ten",
       ""},
      {{"--max-delete=101%", "H", "90"}, 2,
       "  " + kBullet + " a share to delete at most is 0% to 100%: 101%", ""},
      {{"H", "90", "--max-delete"}, 2,
       "  " + kBullet + " option needs a number of users or a share (10%): --max-delete", ""},
      {{"-x", "H", "90"}, 2, "  " + kBullet + " unknown option: -x", dryRun},
      {{"H", "90", "everyone"}, 2, "  " + kBullet + " unexpected word: everyone", ""},
      {{"H", "90", "@X0101\x07"}, 2, "  " + kBullet + " unexpected word: @X0101", ""},
      {{"H", "90", "--log"}, 2, "  " + kBullet + " option needs a file name: --log", ""},
      {{"--log=", "H", "90"}, 2, "  " + kBullet + " option needs a file name: --log", ""},
      {{"--log", "x", "--no-log", "H", "90"}, 2,
       "  " + kBullet + " --log and --no-log exclude each other: --no-log", ""},
      {{"--no-log", "--log=x", "H", "90"}, 2,
       "  " + kBullet + " --log and --no-log exclude each other: --log=x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto run = Start(c.words);
    const Console& console = run->console;
    EXPECT_FALSE(run->end.goesOn);
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, c.status);
    EXPECT_EQ(RowText(console, 2), "  " + kBullet + " " + kBannerWords);
    EXPECT_EQ(RowText(console, 3), c.row3);
    // A refusal takes row 3 and pushes the usage line to row 4; without one the usage line is on
    // row 3 itself.
    const bool refused = c.row3 != usage;
    // The usage text follows a refused word, word for word, and the credit line ends it.
    EXPECT_EQ(RowText(console, refused ? 4 : 3), usage);
    // Output ends with a line break, so the last written line is the one above the cursor.
    const int last = console.CursorRow() - 1;
    if (!c.lastLine.empty()) {
      EXPECT_EQ(RowText(console, last), c.lastLine);
    } else {
      EXPECT_EQ(RowText(console, last).substr(0, 5), "  " + kBullet + "  ");
    }
  }
}

// --help: after the usage text, word for word, every option of the table one a line, the exit
// statuses and the companion programs, within 80 columns and the 25 rows of the screen.
TEST(StartUp, HelpListsEveryOptionThenTheExitStatusesAndTheCompanionsAfterTheUsage) {
  auto run = Start({"--help"});
  const Console& console = run->console;
  ASSERT_LE(console.CursorRow(), 25);
  std::string rows;
  // Row 11 is the first one after the credit line that closes the usage text on row 10.
  for (int row = 11; row < console.CursorRow(); ++row) rows += RowText(console, row) + "\n";
  // Needed only to build the option table; nothing is parsed into it. Because the help is compared
  // with that table, an option added there without a help line fails this test.
  PurgeCommandLine unused;
  EXPECT_EQ(UnlistedOptions(PurgeOptionTable(&unused), rows), std::vector<std::string>{}) << rows;
  EXPECT_EQ(WideLines(rows), std::vector<std::string>{});
  EXPECT_EQ(RowText(console, 11), "  " + kBullet + " options:");
  EXPECT_EQ(RowText(console, 12), "    --help, -h, /?  show this text");
  // The options end with "--", and the exit statuses follow.
  int end = 12;
  while (end < console.CursorRow() && RowText(console, end) != "    --              end of the options") {
    ++end;
  }
  // If the "--" line is not found, the loop ends on the cursor's row, and the row numbers derived
  // from it below would mean nothing.
  ASSERT_LT(end, console.CursorRow()) << rows;
  const int statuses = end + 1;
  EXPECT_EQ(RowText(console, statuses).substr(0, 17), "  " + kBullet + " exit status: ");
  // Bullets cyan, the options' words and the statuses white, the rest grey.
  EXPECT_EQ(CellAttributes(console, 1, 12, 4), Bytes(4, 7));
  // "--help, -h, /?" is 14 characters in columns 5 to 18; two blanks and "show this text" make up
  // the 16 grey cells after it.
  EXPECT_EQ(CellAttributes(console, 5, 12, 14), Bytes(14, 15));
  EXPECT_EQ(CellAttributes(console, 19, 12, 16), Bytes(16, 7));
  EXPECT_EQ(CellAttributes(console, 3, statuses, 2), Bytes({3, 3}));
  // The heading is 17 characters with its closing blank, so the cells are that blank, a one-digit
  // status in column 18 and the grey that follows.
  EXPECT_EQ(CellAttributes(console, 17, statuses, 3), Bytes({7, 15, 7}));
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(StartUp, TheLogIsTheOneBesideUsersDatUnlessAnOptionNamesAnotherOrNone) {
  // An empty logName means that no name was given; noLog alone tells the default log from none at
  // all. A repeated --log is allowed and the last one counts, unlike a repeated --drive letter,
  // which is refused.
  const struct {
    std::vector<std::string> words;
    std::string logName;
    bool noLog;
  } cases[] = {
      {{"/srv/bbs", "90"}, "", false},
      {{"--log", "/var/log/purge.log", "/srv/bbs", "90"}, "/var/log/purge.log", false},
      {{"--log=C:\\LOGS\\P.LOG", "/srv/bbs", "90"}, "C:\\LOGS\\P.LOG", false},
      {{"--log", "--no-log", "/srv/bbs", "90"}, "--no-log", false},  // the next word, as it is
      {{"--log", "a", "--log", "b", "/srv/bbs", "90"}, "b", false},
      {{"--no-log", "--", "/srv/bbs", "90"}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto run = Start(c.words);
    EXPECT_TRUE(run->end.goesOn);
    EXPECT_EQ(run->state.logName.String(), c.logName);
    EXPECT_EQ(run->state.noLog, c.noLog);
    // hostPathGiven keeps the path as typed, while hostPath has the separator added.
    EXPECT_EQ(run->state.hostPathGiven, "/srv/bbs");
    EXPECT_EQ(run->state.hostPath.String(), "/srv/bbs/");
  }
}

TEST(StartUp, DriveMappingsAreTakenAndABadOneIsRefusedWithTheUsageText) {
  // Drive letters match in either case, so "c:=/c" answers for 'C'. A directory may contain
  // blanks, and the option may also follow the path and days.
  const struct {
    std::vector<std::string> words;
    std::string mapped;  // the directories of C: and D:, or the line after the banner
  } accepted[] = {
      {{"C:\\BBS", "90"}, "- -"},
      {{"--drive", "C:=/srv/dos/c", "C:\\BBS", "90"}, "/srv/dos/c -"},
      {{"--drive=c:=/c", "C:\\BBS", "90", "--drive", "D:=dos d"}, "/c dos d"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto run = Start(c.words);
    EXPECT_TRUE(run->end.goesOn);
    const std::string* drive = run->state.drives.Directory('C');
    const std::string* other = run->state.drives.Directory('D');
    // Directory gives a null pointer for a letter without a mapping, shown here as "-".
    EXPECT_EQ((drive ? *drive : "-") + " " + (other ? *other : "-"), c.mapped);
    // A mapping does not rewrite the path: hostPath keeps its DOS form even when C: is mapped.
    EXPECT_EQ(run->state.hostPath.String(), "C:\\BBS\\");
  }
  const std::string bullet = "  " + kBullet + " ";
  // "C:=/a" followed by "c:=/b" counts as the same letter twice, and the message quotes the second
  // word.
  const struct {
    std::vector<std::string> words;
    std::string row3;
  } refused[] = {
      {{"--drive", "C", "H", "90"}, bullet + "--drive takes LETTER:=DIR: C"},
      {{"--drive", "1:=x", "H", "90"}, bullet + "--drive takes a drive letter from A to Z: 1:=x"},
      {{"--drive=C:=", "H", "90"}, bullet + "--drive takes a directory after ':=': C:="},
      {{"--drive", "C:=/a", "--drive", "c:=/b", "H", "90"},
       bullet + "--drive maps each drive letter once: c:=/b"},
      {{"H", "90", "--drive"}, bullet + "option needs a mapping LETTER:=DIR: --drive"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto run = Start(c.words);
    EXPECT_FALSE(run->end.goesOn);
    EXPECT_EQ(run->end.exitStatus, 2);
    EXPECT_EQ(RowText(run->console, 3), c.row3);
    EXPECT_EQ(RowText(run->console, 4), bullet + "Usage: dormcut [path] [daysOld]");
    // The word is in white after the dark-grey colon.
    const int colon = static_cast<int>(c.row3.find(": ")) + 1;
    EXPECT_EQ(run->console.At(colon, 3).attribute, 8);
    EXPECT_EQ(run->console.At(colon + 2, 3).attribute, 0x0F);
  }
}

TEST(StartUp, VersionIsOneLine) {
  auto run = Start({"--version", "H", "90"});
  EXPECT_FALSE(run->end.goesOn);
  EXPECT_EQ(run->end.exitStatus, 0);
  // The version line is on row 1, where other runs leave an empty row, and no banner follows it.
  // The path and days after the option don't start a run.
  EXPECT_EQ(RowText(run->console, 1), "dormcut " + std::string(kDormcutVersion));
  EXPECT_FALSE(run->console.RowWritten(2));
  // The cursor ends on row 3 although row 2 was never written, so the cursor's position can't be
  // used to count the lines shown.
  EXPECT_EQ(run->console.CursorRow(), 2);
}

}  // namespace
