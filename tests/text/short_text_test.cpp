/*
 * Checks the bounded string: its 255-character limit and the flag that remembers a cut, positions
 * counted from 1, reading from a length-prefixed field, and bytes of any value.
 */
#include "text/short_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShortText, KeepsAtMost255CharactersAndRemembersTheCut) {
  const std::string longText(300, 'a');
  ShortText cut(longText);
  EXPECT_EQ(cut.Length(), 255u);
  EXPECT_TRUE(cut.WasCut());

  ShortText full(std::string(250, 'b'));
  EXPECT_FALSE(full.WasCut());
  // 250 + 6 is one too many, so the "6" is dropped; 250 + 5 below just fits and sets no flag.
  ShortText joined = full + "123456";
  EXPECT_EQ(joined.Length(), 255u);
  EXPECT_EQ(joined.At(255), '5');
  EXPECT_TRUE(joined.WasCut());
  EXPECT_FALSE((full + "12345").WasCut());
  EXPECT_TRUE((ShortText("x") + cut).WasCut());  // a cut part keeps the whole cut
}

TEST(ShortText, CountsFromOneAndGivesZeroOutside) {
  ShortText text("abc");
  EXPECT_EQ(text.At(0), 0);
  EXPECT_EQ(text.At(1), 'a');
  EXPECT_EQ(text.At(3), 'c');
  EXPECT_EQ(text.At(4), 0);
  EXPECT_EQ(text.Sub(2, 5), ShortText("bc"));
  EXPECT_EQ(text.Sub(4, 1), ShortText(""));
  EXPECT_EQ(text.Sub(0, 2), ShortText(""));
}

TEST(ShortText, ReadsAFieldWithinTheBytesAvailable) {
  // The first byte is the length, so the "d" after three characters is left out.
  const uint8_t field[] = {3, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(ShortText::FromField(field, sizeof field), ShortText("abc"));
  const uint8_t claimsMore[] = {200, 'x', 'y'};
  EXPECT_EQ(ShortText::FromField(claimsMore, sizeof claimsMore), ShortText("xy"));
  EXPECT_TRUE(ShortText::FromField(field, 0).Empty());
}

TEST(ShortText, HoldsAnyByte) {
  // The explicit length keeps the zero byte, where a plain C string would end.
  const std::string bytes("a\0\xFF\x1B", 4);
  ShortText text(bytes);
  EXPECT_EQ(text.Length(), 4u);
  EXPECT_EQ(text.At(2), 0);
  EXPECT_EQ(text.At(3), 0xFF);
  EXPECT_EQ(text.String(), bytes);
}

}  // namespace
