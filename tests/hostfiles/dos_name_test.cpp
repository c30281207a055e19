/*
 * Checks, mostly by tables of inputs and expected results, how DOS-style names are split into
 * components, compared by ASCII case and given a trailing separator. Joined flattens a split name
 * to one string, so a table row can hold the whole expected split.
 */
#include "hostfiles/dos_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every component gets its own "|", so an empty one would show as "||" and a name without
// components is just "abs" or "rel".
std::string Joined(const DosName& name) {
  std::string text = name.absolute ? "abs" : "rel";
  for (const std::string& component : name.components) text += "|" + component;
  return text;
}

TEST(SplitDosName, SeparatesComponentsAndKeepsTheDrive) {
  const struct {
    const char* name;
    const char* split;
  } cases[] = {
      {"C:\\BBS\\users.dat", "rel|C:|BBS|users.dat"},
      {"C:BBS\\users.dat", "rel|C:|BBS|users.dat"},
      {"c:", "rel|c:"},
      {"C:\\", "rel|C:"},
      {"1:BBS", "rel|1:BBS"},
      {"\\C:\\x", "abs|C:|x"},
      {"\\BBS\\DATA\\users.dat", "abs|BBS|DATA|users.dat"},
      {"/srv/bbs/users.dat", "abs|srv|bbs|users.dat"},
      {"C:/BBS\\DATA/users.idx", "rel|C:|BBS|DATA|users.idx"},
      {"data\\\\users.dat", "rel|data|users.dat"},
      {"//srv//bbs/", "abs|srv|bbs"},
      {"..\\bbs\\.\\x", "rel|..|bbs|.|x"},
      {"users.dat", "rel|users.dat"},
      {"\\", "abs"},
      {"", "rel"},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(SplitDosName(c.name)), c.split) << c.name;
}

TEST(SameIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(SameIgnoringAsciiCase("USERS.DAT", "users.dat"));
  EXPECT_TRUE(SameIgnoringAsciiCase("C:", "c:"));
  EXPECT_TRUE(SameIgnoringAsciiCase("", ""));
  EXPECT_FALSE(SameIgnoringAsciiCase("users.da", "users.dat"));
  EXPECT_FALSE(SameIgnoringAsciiCase("users.dat", "users.idx"));
  EXPECT_FALSE(SameIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B differ only in bit 5
  // The neighbours just below "A" and "a", 0x40 and 0x60, are one bit apart too.
  EXPECT_FALSE(SameIgnoringAsciiCase("@", "`"));
  EXPECT_FALSE(SameIgnoringAsciiCase("\x81", "\x9A"));  // code page 437 u-umlaut is not folded
}

TEST(WithTrailingSeparator, AddsTheTextsOwnSeparatorOrElseTheFileSystems) {
  const struct {
    const char* path;
    char separator;
    const char* expected;
  } cases[] = {
      {"C:\\BBS", '/', "C:\\BBS\\"},      {"C:\\BBS\\", '/', "C:\\BBS\\"},
      {"/srv/bbs", '/', "/srv/bbs/"},      {"/srv/bbs/", '/', "/srv/bbs/"},
      {"bbs", '/', "bbs/"},                {"bbs", '\\', "bbs\\"},
      {"/srv/bbs", '\\', "/srv/bbs\\"},   {"", '/', "\\"},
      {"C:/BBS\\TW", '/', "C:/BBS\\TW\\"}, {"C:\\BBS/", '\\', "C:\\BBS/"},
      {"C:", '\\', "C:\\"},
  };
  // A backslash in the path wins over the separator passed in: "C:/BBS\TW" with "/" gains "\". A
  // path with slashes only takes the one passed in, and one that already ends in either kind stays
  // unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(WithTrailingSeparator(c.path, c.separator).String(), c.expected)
        << c.path << " with " << c.separator;
  }
}

TEST(WithTrailingSeparator, APathOfFullLengthStaysCutAndSaysSo) {
  const ShortText full(std::string(255, 'a'));
  const ShortText result = WithTrailingSeparator(full, '/');
  EXPECT_EQ(result.Length(), 255u);
  EXPECT_TRUE(result.WasCut());
  // 254 characters and the separator make exactly 255, which still fits.
  EXPECT_FALSE(WithTrailingSeparator(std::string(254, 'a'), '/').WasCut());
}

}  // namespace
