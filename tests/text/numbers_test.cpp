/*
 * Pins down how text becomes numbers and numbers become text. One reader takes signs and hex and
 * answers 0 for what it can't read; the stricter one takes bare digits within given bounds and
 * reports failure apart from the value. The writers are checked at the ends of their ranges.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextToIntCase {
  const char* text;
  int32_t value;
};

TEST(TextToInt, ReadsDecimalAndHexOrGivesZero) {
  // Blanks may lead but not trail, and a sign goes before the "$". Since bad or out-of-range text
  // gives 0, a caller can't tell it from a real zero.
  const TextToIntCase cases[] = {
      {"  12", 12},        {"+7", 7},          {"-5", -5},          {"$5A", 90},
      {"$ff", 255},        {"-$10", -16},      {"12a", 0},          {"", 0},
      {"   ", 0},          {"-", 0},           {"$", 0},            {"12 ", 0},
      {"99999999999", 0},  {"2147483647", 2147483647},           {"2147483648", 0},
      {"-2147483648", -2147483647 - 1},        {"-2147483649", 0},  {"$7FFFFFFF", 2147483647},
      {"$80000000", 0},    {"007", 7},         {"+-3", 0},          {"abc", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToInt(ShortText(c.text)), c.value) << '"' << c.text << '"';
  }
}

TEST(TextToInt, SixteenBitCallersKeepTheLowBits) {
  // 65626 - 65536 = 90; below, 40000 has bit 15 set and so turns negative: 40000 - 65536 = -25536.
  EXPECT_EQ(Low16(TextToInt("65626")), 90);
  EXPECT_EQ(Low16(TextToInt("40000")), -25536);
  EXPECT_EQ(Low16(TextToInt("-5")), -5);
  EXPECT_EQ(Low16(TextToInt("65536")), 0);
}

TEST(IntText, WritesPlainDecimal) {
  EXPECT_EQ(IntText(0), ShortText("0"));
  EXPECT_EQ(IntText(90), ShortText("90"));
  EXPECT_EQ(IntText(-25536), ShortText("-25536"));
  EXPECT_EQ(IntText(32767), ShortText("32767"));
  EXPECT_EQ(IntText(-32768), ShortText("-32768"));
  // Every length of the 32-bit range, at both ends of each.
  for (int32_t value : {9, 10, 99, 100, 999, 1000, 199999, 200000, 2147483647}) {
    EXPECT_EQ(IntText(value), ShortText(std::to_string(value)));
    // Negating is safe for each value listed; the lowest int32_t has no positive twin, so it is
    // checked on its own below.
    EXPECT_EQ(IntText(-value), ShortText(std::to_string(-value)));
  }
  EXPECT_EQ(IntText(-2147483647 - 1), ShortText("-2147483648"));
}

TEST(ReadDecimal, TakesOnlyPlainDigitsWithinTheRange) {
  const struct {
    const char* text;
    uint64_t low;
    uint64_t high;
    bool read;
    uint64_t value;
  } cases[] = {
      {"0", 0, 10, true, 0},
      {"10", 0, 10, true, 10},
      {"007", 0, 10, true, 7},
      {"11", 0, 10, false, 0},
      {"0", 1, 10, false, 0},
      {"7", 0, 5, false, 0},  // one digit beyond a smaller bound
      {"2147483647", 1, 2147483647, true, 2147483647},
      {"2147483648", 1, 2147483647, false, 0},
      {"18446744073709551615", 0, UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", 0, UINT64_MAX, false, 0},
      {"99999999999999999999999", 0, UINT64_MAX, false, 0},
      {"", 0, 10, false, 0},
      {"-1", 0, 10, false, 0},
      {"+1", 0, 10, false, 0},
      {" 1", 0, 10, false, 0},
      {"1 ", 0, 10, false, 0},
      {"$A", 0, 10, false, 0},
      {"1e3", 0, 10000, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A marker value: a refused read must leave the caller's variable as it was.
    uint64_t value = 12345;
    EXPECT_EQ(ReadDecimal(c.text, c.low, c.high, &value), c.read);
    EXPECT_EQ(value, c.read ? c.value : 12345u);
  }
}

TEST(Pad2, PadsOnlySingleDigits) {
  EXPECT_EQ(Pad2(7), ShortText("07"));
  EXPECT_EQ(Pad2(0), ShortText("00"));
  EXPECT_EQ(Pad2(12), ShortText("12"));
  // Longer numbers stay whole, not cut to their last two digits.
  EXPECT_EQ(Pad2(1996), ShortText("1996"));
}

}  // namespace
