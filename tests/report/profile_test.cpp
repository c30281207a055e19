/*
 * Checks how a count becomes a bar, when block characters may be drawn, and how a Profile is
 * written as CSV, JSON and a table. The bar and codeset tests run through lists of cases, while
 * the writer tests fill a Profile by hand and compare the text sent to a string stream. No user
 * base is read, so the expected numbers follow from the counts set in each test.
 */
#include "report/profile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string kFull = "\xE2\x96\x88";

// A full block is three bytes in UTF-8, so the std::string(count, char) constructor that serves
// for '#' cannot repeat it.
std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int at = 0; at < times; ++at) all += text;
  return all;
}

// A bar is count * 50 / whole columns long. Blocks show eighths of a column, while '#' takes a
// whole column for each one begun: 7 of 400 is 0.875 columns, so seven eighths or one '#'. A whole
// of 0 must give no bar.
TEST(ProfileBar, ScaledToTheUserBaseFiftyColumnsForEveryUser) {
  const struct {
    int32_t count;
    int32_t whole;
    std::string blocks;
    std::string hashes;
  } cases[] = {
      {0, 0, "", ""},
      {0, 100, "", ""},
      {100, 100, Repeat(kFull, 50), std::string(50, '#')},
      {200000, 200000, Repeat(kFull, 50), std::string(50, '#')},
      {50, 100, Repeat(kFull, 25), std::string(25, '#')},
      // 1/400 of the user base: one eighth, never nothing.
      {1, 400, "\xE2\x96\x8F", "#"},
      {1, 1000000, "\xE2\x96\x8F", "#"},
      // 3 of 8: 18.75 columns, 18 full and six eighths (U+258A); 19 columns begun.
      {3, 8, Repeat(kFull, 18) + "\xE2\x96\x8A", std::string(19, '#')},
      {7, 400, "\xE2\x96\x89", "#"},  // seven eighths
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.whole));
    EXPECT_EQ(ProfileBar(c.count, c.whole, true), c.blocks);
    EXPECT_EQ(ProfileBar(c.count, c.whole, false), c.hashes);
  }
}

// LC_ALL goes before LC_CTYPE, and LC_CTYPE before LANG, so "C" in LC_ALL wins over two UTF-8
// values below it. Both spellings, "UTF-8" and "utf8", count, even with a modifier such as "@euro"
// behind them.
TEST(ProfileBlocksFit, OnlyAUtf8CodesetWithoutNoColour) {
  const struct {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* noColour;
    bool blocks;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", nullptr, true},
      {nullptr, nullptr, "de_DE.utf8@euro", nullptr, true},
      {nullptr, "C.UTF-8", "C", nullptr, true},
      {"", "", "C.UTF-8", "", true},
      {"C", "C.UTF-8", "C.UTF-8", nullptr, false},  // LC_ALL decides
      {nullptr, nullptr, "en_US.ISO-8859-1", nullptr, false},
      {nullptr, nullptr, "POSIX", nullptr, false},
      {nullptr, nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.UTF-8", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") +
                 " " + (c.lang ? c.lang : "-") + " " + (c.noColour ? c.noColour : "-"));
    EXPECT_EQ(ProfileBlocksFit(c.lcAll, c.lcCtype, c.lang, c.noColour), c.blocks);
  }
}

// Three users scanned less one already deleted leaves two for each row to divide among delete,
// protected and kept: 2+0+0, 1+1+0, then 0+0+2.
Profile TwoRowsFilled() {
  Profile profile;
  profile.scanned = 3;
  profile.alreadyDeleted = 1;
  for (std::size_t at = 0; at < kProfileDays.size(); ++at) {
    profile.rows[at] = ProfileRow{kProfileDays[at], 0, 0, 2};
  }
  // These must follow the loop, which fills all rows and would overwrite them.
  profile.rows[0] = ProfileRow{30, 2, 0, 0};
  profile.rows[1] = ProfileRow{60, 1, 1, 0};
  return profile;
}

TEST(WriteProfile, CsvAndJsonGiveTheTablesRows) {
  const Profile profile = TwoRowsFilled();
  const ReportHeading heading{"/srv/bbs/", 0, "12-22-26", "/srv/bbs/data/"};
  std::ostringstream csv;
  WriteProfile(csv, ReportFormat::kCsv, heading, profile, true);
  // The share is taken of all users scanned, the already deleted one included: 2 of 3 is 66.7.
  EXPECT_EQ(csv.str(),
            "days,delete,share,protected,kept,already_deleted,kept_by_option,locked\r\n"
            "30,2,66.7,0,0,1,0,0\r\n60,1,33.3,1,0,1,0,0\r\n90,0,0.0,0,2,1,0,0\r\n"
            "180,0,0.0,0,2,1,0,0\r\n365,0,0.0,0,2,1,0,0\r\n730,0,0.0,0,2,1,0,0\r\n"
            "1095,0,0.0,0,2,1,0,0\r\n1825,0,0.0,0,2,1,0,0\r\n");
  std::ostringstream json;
  WriteProfile(json, ReportFormat::kJson, heading, profile, true);
  const std::string text = json.str();
  const std::string firstRow =
      "[\n{\"days\":30,\"delete\":2,\"share\":66.7,\"protected\":0,\"kept\":0,"
      "\"already_deleted\":1,\"kept_by_option\":0,\"locked\":0},\n";
  const std::string lastRow =
      ",\n{\"days\":1825,\"delete\":0,\"share\":0.0,\"protected\":0,\"kept\":2,"
      "\"already_deleted\":1,\"kept_by_option\":0,\"locked\":0}\n]\n";
  EXPECT_EQ(text.substr(0, firstRow.size()), firstRow);
  // Were the text shorter than lastRow, the unsigned subtraction would wrap and substr would throw
  // std::out_of_range, which also fails the test.
  EXPECT_EQ(text.substr(text.size() - lastRow.size()), lastRow);
  std::ostringstream table;
  WriteProfile(table, ReportFormat::kTable, heading, profile, false);
  // Each bar is its share of the user base: 2 of 3 users 33.3 columns (34 begun), 1 of 3 16.7.
  EXPECT_NE(table.str().find("    30        2   66.7%  " + std::string(34, '#') + "\n"
                             "    60        1   33.3%  " + std::string(17, '#') + "\n"
                             "    90        0    0.0%  \n"),
            std::string::npos)
      << table.str();
  EXPECT_NE(table.str().find("3 users scanned, 1 already deleted at every day count\n"
                             "at 30 days 0 protected and 0 kept, at 1825 days 0 protected and 2 "
                             "kept\n"),
            std::string::npos);
}

// A night that would delete one user of 20,000 draws an eighth of a column, not a full bar.
TEST(WriteProfile, OneUserOfManyDrawsTheLeastBar) {
  Profile profile;
  profile.scanned = 20000;
  for (std::size_t at = 0; at < kProfileDays.size(); ++at) {
    // 2000 of 20000 is five full columns; 1 of 20000 is 0.0025 columns and a share that rounds to
    // 0.0%, yet its bar must still show.
    profile.rows[at] = ProfileRow{kProfileDays[at], at == 0 ? 1 : 2000, 0, 0};
  }
  for (const bool blocks : {true, false}) {
    std::ostringstream table;
    WriteProfile(table, ReportFormat::kTable, ReportHeading{}, profile, blocks);
    const std::string tenth = blocks ? Repeat(kFull, 5) : std::string(5, '#');
    EXPECT_NE(table.str().find("    30        1    0.0%  " +
                               std::string(blocks ? "\xE2\x96\x8F" : "#") + "\n"
                               "    60     2000   10.0%  " + tenth + "\n"),
              std::string::npos)
        << table.str();
  }
}

TEST(WriteProfile, AnEmptyUserBaseHasNoBarsAndNoShare) {
  std::ostringstream table;
  Profile profile;
  for (std::size_t at = 0; at < kProfileDays.size(); ++at) profile.rows[at].days = kProfileDays[at];
  // With nobody scanned the share has no divisor, but must still print as 0.0%.
  WriteProfile(table, ReportFormat::kTable, ReportHeading{}, profile, true);
  EXPECT_NE(table.str().find("  1825        0    0.0%  \n"), std::string::npos) << table.str();
}

}  // namespace
