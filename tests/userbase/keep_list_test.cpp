/*
 * Exercises KeepList from the typed word to the log text. Add takes or refuses a word, Keeps tests
 * a user against the words taken and marks those that match, and Unmatched then tells which are
 * left, so it means something only after the Keeps calls.
 */
#include "userbase/keep_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Blanks are ignored at the end of either name, but a leading one counts. A lone 0x81 is not valid
// UTF-8 and matches as the stored byte.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " / " + c.stored);
    KeepList keep;
    std::string why;
    ASSERT_TRUE(keep.Add(c.who, &why)) << why;
    EXPECT_EQ(keep.Keeps(c.record, c.stored), c.kept);
    // With a single word in the list, nothing is left unmatched exactly when that word kept the
    // user.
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
