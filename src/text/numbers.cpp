/*
 * Turns text into numbers and back without relying on overflow: the readers check the range at
 * each digit, and the writers work on an unsigned magnitude. TextToInt answers 0 for bad text,
 * which a caller can't tell from a real 0, while ReadDecimal reports failure separately.
 */
#include "text/numbers.h"

#include <cstring>
#include <string>

int32_t TextToInt(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto at = [&text](std::size_t k) { return static_cast<uint8_t>(text[k]); };
  while (i < n && at(i) == ' ') ++i;
  bool negative = false;
  if (i < n && (at(i) == '+' || at(i) == '-')) {
    negative = at(i) == '-';
    ++i;
  }
  int base = 10;
  if (i < n && at(i) == '$') {
    base = 16;
    ++i;
  }
  if (i >= n) return 0;
  // The value must fit in 32 signed bits: the magnitude may reach 2^31 only when negative.
  const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t value = 0;
  for (; i < n; ++i) {
    uint8_t c = at(i);
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Checked after each digit, so value is at most 2^31 before the next step and the 64-bit
    // product can't overflow, however long the text is.
    if (value > limit) return 0;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  // Negating in unsigned arithmetic also works for -2147483648, whose magnitude has no positive
  // int32_t.
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

bool ReadDecimal(std::string_view text, uint64_t low, uint64_t high, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    // Testing digit > high first keeps high - digit from wrapping. With high 25, the text "26"
    // fails at its 6, because 2 > (25 - 6) / 10 = 1.
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Beyond `high` (and so never past 64 bits).
    if (digit > high || number > (high - digit) / 10) return false;
    number = number * 10 + digit;
  }
  if (number < low) return false;
  *value = number;
  return true;
}

namespace {

// "00" to "99", two characters each: the digits are made two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

int DecimalDigits(int32_t value, char* out) {
  const uint32_t magnitude =
      value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int length = 0;
  if (value < 0) out[length++] = '-';
  // The number of digits first, so that they go straight to their places from the last one back.
  int count = 1;
  // The limit of 10 digits ends the loop before a bound that has wrapped past 32 bits could be
  // compared.
  for (uint32_t bound = 10; count < 10 && magnitude >= bound; bound *= 10) ++count;
  char* last = out + length + count;
  uint32_t rest = magnitude;
  // For -12345, last starts at out + 6: "45" goes to out[4], "23" to out[2], and the remaining 1
  // to out[1], behind the sign.
  while (rest >= 100) {
    const uint32_t pair = rest % 100;
    rest /= 100;
    last -= 2;
    last[0] = kDigitPairs[2 * pair];
    last[1] = kDigitPairs[2 * pair + 1];
  }
  if (rest >= 10) {
    last -= 2;
    last[0] = kDigitPairs[2 * rest];
    last[1] = kDigitPairs[2 * rest + 1];
  } else {
    *--last = static_cast<char>('0' + rest);
  }
  return length + count;
}

ShortText IntText(int32_t value) {
  char digits[12];
  // DecimalDigits writes no terminating zero, so the length has to come from its result.
  return ShortText(std::string_view(digits, static_cast<std::size_t>(DecimalDigits(value, digits))));
}

ShortText Pad2(uint32_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() == 1) digits.insert(digits.begin(), '0');
  return ShortText(digits);
}
