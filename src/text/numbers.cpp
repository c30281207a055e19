#include "text/numbers.h"

#include <string>

int32_t TextToInt(const ShortText& text) {
  std::size_t i = 1;
  const std::size_t n = text.Length();
  while (i <= n && text.At(i) == ' ') ++i;
  bool negative = false;
  if (i <= n && (text.At(i) == '+' || text.At(i) == '-')) {
    negative = text.At(i) == '-';
    ++i;
  }
  int base = 10;
  if (i <= n && text.At(i) == '$') {
    base = 16;
    ++i;
  }
  if (i > n) return 0;
  // The value must fit in 32 signed bits: the magnitude may reach 2^31 only when negative.
  const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t value = 0;
  for (; i <= n; ++i) {
    uint8_t c = text.At(i);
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
    if (value > limit) return 0;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

ShortText IntText(int32_t value) { return ShortText(std::to_string(value)); }

ShortText Pad2(uint32_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() == 1) digits.insert(digits.begin(), '0');
  return ShortText(digits);
}
