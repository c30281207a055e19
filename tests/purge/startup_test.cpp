#include "purge/startup.h"

#include <gtest/gtest.h>

#include "support/screen_text.h"

namespace {

const CalendarDate kToday{2026, 12, 22};
const std::string kBullet = "\xFE";

using Bytes = std::vector<uint8_t>;

struct StartedUp {
  Console console;
  RunState state;
  RunEnd end;
};

std::unique_ptr<StartedUp> Start(const std::vector<std::string>& words) {
  auto run = std::make_unique<StartedUp>();
  run->console.Initialise(7);
  run->state.alreadyDeletedCount = 7;  // left over from nowhere: start-up must reset it
  run->end = StartUp(run->console, words, kToday, '/', run->state);
  return run;
}

TEST(StartUp, WritesTheBannerOnAFreshLine) {
  auto run = Start({"C:\\BBS", "90"});
  EXPECT_EQ(RowText(run->console, 1), "");
  EXPECT_EQ(RowText(run->console, 2), "  " + kBullet + " " + kBannerWords);
  EXPECT_EQ(CellAttributes(run->console, 1, 2, 3), Bytes({7, 7, 3}));
  EXPECT_EQ(CellAttributes(run->console, 4, 2, 23), Bytes(23, 7));
}

TEST(StartUp, AMissingArgumentShowsTheUsageText) {
  for (const auto& words : std::vector<std::vector<std::string>>{{}, {"C:\\BBS"}}) {
    auto run = Start(words);
    SCOPED_TRACE(words.size());
    const Console& console = run->console;
    EXPECT_FALSE(run->end.proceed);
    EXPECT_EQ(run->end.exitStatus, 0);
    EXPECT_FALSE(run->end.fatal);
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
    EXPECT_EQ(CellAttributes(console, 1, 5, 44), Bytes(44, 7));
    EXPECT_EQ(CellAttributes(console, 1, 6, 67), Bytes(67, 7));
    // The example: "ie. " in grey, the command in white.
    EXPECT_EQ(CellAttributes(console, 7, 8, 4), Bytes(4, 7));
    EXPECT_EQ(CellAttributes(console, 11, 8, 20), Bytes(20, 0x0F));
    // The credit between two white bullets, in grey.
    const std::string credit = RowText(console, 10);
    ASSERT_GT(credit.size(), 10u);
    EXPECT_EQ(credit.substr(0, 5), "  " + kBullet + "  ");
    EXPECT_EQ(credit.substr(credit.size() - 3), "  " + kBullet);
    const int last = static_cast<int>(credit.size());
    EXPECT_EQ(console.At(3, 10).attribute, 0x0F);
    EXPECT_EQ(console.At(last, 10).attribute, 0x0F);
    EXPECT_EQ(CellAttributes(console, 6, 10, last - 8), Bytes(last - 8, 7));
    EXPECT_EQ(RowText(console, 11), "");
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 11);
  }
}

TEST(StartUp, ADayCountBelowOneIsRefusedWithTheParsedValue) {
  const struct {
    const char* days;
    const char* shown;
  } cases[] = {
      {"abc", "0"}, {"0", "0"}, {"-5", "-5"}, {"40000", "-25536"}, {"65536", "0"}, {"", "0"},
  };
  const std::string message = "error in number-of-days (must be atleast one (1))";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    auto run = Start({"C:\\BBS", c.days});
    const Console& console = run->console;
    EXPECT_FALSE(run->end.proceed);
    EXPECT_EQ(run->end.exitStatus, 0);
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(RowText(console, 3), "  " + kBullet + " " + message + ": " + c.shown);
    EXPECT_EQ(CellAttributes(console, 1, 3, 4), Bytes(4, 3));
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
  const struct {
    std::vector<std::string> words;
    const char* hostPath;
    int16_t days;
  } cases[] = {
      {{"C:\\BBS", "90"}, "C:\\BBS\\", 90},
      {{"C:\\BBS\\", "$5A"}, "C:\\BBS\\", 90},
      {{"/srv/bbs", "65626"}, "/srv/bbs/", 90},
      {{"C:\\BBS", "1", "ignored"}, "C:\\BBS\\", 1},
      {{"D:\\TW", "32767", "x", "y"}, "D:\\TW\\", 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1]);
    auto run = Start(c.words);
    EXPECT_TRUE(run->end.proceed);
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->state.hostPath.String(), c.hostPath);
    EXPECT_EQ(run->state.daysThreshold, c.days);
    EXPECT_EQ(run->state.alreadyDeletedCount, 0);
    EXPECT_EQ(run->state.todayText.String(), "12-22-26");
    EXPECT_EQ(RowText(run->console, 3), "");
    EXPECT_EQ(run->console.CursorRow(), 3);
    EXPECT_EQ(run->console.CursorColumn(), 1);
  }
}

}  // namespace
