#include "userbase/keep_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(KeepList, KeepsByRecordNumberOrByNameWithoutRegardToCaseOrTrailingBlanks) {
  const struct {
    const char* who;
    int32_t record;
    std::string stored;  // the name's bytes as users.dat holds them
    bool kept;
  } cases[] = {
      {"#0", 0, "Sysop", true},
      {"#0", 1, "Sysop", false},
      {"#12", 12, "anyone", true},
      {"#012", 12, "anyone", true},
      {"Sysop", 3, "Sysop", true},
      {"sysop", 3, "SYSOP", true},
      {"Sysop", 3, "Sysop   ", true},
      {"Sysop  ", 3, "Sysop", true},
      {"Sysop", 3, " Sysop", false},
      {"Sys", 3, "Sysop", false},
      {"Sysop", 3, "Sysop2", false},
      {"#0", 5, "#0", false},  // a number is never a name
      {"M\xC3\xBCller", 4, "M\x81ller", true},  // typed in UTF-8, stored in code page 437
      {"M\x81LLER", 4, "M\x81ller", true},
      {"\xC3\x9C", 4, "\x81", false},  // U with diaeresis is not u with diaeresis
      {"J\xC3\xB6rg", 4, "J\x94RG", true},
      {"\xE2\x98\xBA Bob", 4, "\x01 Bob", true},  // a control byte typed as its glyph
      {"\xE2\x96\x91\xC2\xA0", 4, "\xB0\xFF", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " / " + c.stored);
    KeepList keep;
    std::string why;
    ASSERT_TRUE(keep.Add(c.who, &why)) << why;
    EXPECT_EQ(keep.Keeps(c.record, c.stored), c.kept);
    EXPECT_EQ(keep.Unmatched().empty(), c.kept);
  }
}

TEST(KeepList, RefusesAWordThatNamesNobody) {
  // 2147483648 is one more than an int32_t record number can hold; the largest that fits is
  // accepted below.
  for (const char* who : {"#", "#x", "#1x", "#-1", "#2147483648", "#99999999999999999999", "   ",
                          "Sys\top"}) {
    SCOPED_TRACE(who);
    KeepList keep;
    std::string why;
    EXPECT_FALSE(keep.Add(who, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(keep.Empty());
  }
  KeepList keep;
  std::string why;
  EXPECT_TRUE(keep.Add("#2147483647", &why));
}

// No stored name can hold a character that code page 437 has not: such a word is refused, and
// the refusal names the character by its code point (in plain ASCII, for any screen).
TEST(KeepList, RefusesANameWithACharacterThatCodePage437HasNot) {
  const struct {
    const char* who;
    const char* named;
  } cases[] = {
      {"\xC5\x81ukasz", "U+0141"},           // L with stroke
      {"Price \xE2\x82\xAC", "U+20AC"},     // the euro sign
      {"J\xC3\xB6rg \xF0\x9F\x98\x80", "U+1F600"},  // the first that is missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    KeepList keep;
    std::string why;
    EXPECT_FALSE(keep.Add(c.who, &why));
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
    EXPECT_NE(why.find("code page 437"), std::string::npos) << why;
    EXPECT_TRUE(keep.Empty());
  }
}

TEST(KeepList, TellsTheWordsNoUserMatchedAndJoinsThemForTheLog) {
  KeepList keep;
  std::string why;
  for (const char* who : {"#0", "Nobody", "sysop", "#99", "Gr\xC3\xBC\xC3\x9F"}) {
    ASSERT_TRUE(keep.Add(who, &why));
  }
  EXPECT_FALSE(keep.Keeps(1, "Somebody"));
  EXPECT_TRUE(keep.Keeps(0, "SYSOP"));  // one user matched by two words
  EXPECT_EQ(keep.Unmatched(), (std::vector<std::string>{"Nobody", "#99", "Gr\xC3\xBC\xC3\x9F"}));
  // The joined text has matched words too, in code page 437: C3 BC becomes 81 and C3 9F becomes
  // E1. Tabs part the words, so one inside a word would read as two.
  EXPECT_EQ(KeepWordsJoined(keep.Words()), "#0\tNobody\tsysop\t#99\tGr\x81\xE1");
  EXPECT_EQ(KeepWordsJoined({}), "");
}

}  // namespace
