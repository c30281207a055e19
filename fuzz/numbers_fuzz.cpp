// Fuzz target of the number readers and writers: TextToInt of any text agrees with the reading
// rules (blanks, a sign, decimal digits or "$" and hexadecimal digits, all of the rest consumed,
// a value that fits in 32 signed bits, otherwise 0), the quick reader of one- and two-character
// fields agrees with it, and the decimal and two-digit texts read back as the numbers they show.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/numbers.h"
#include "text/short_text.h"

namespace {

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t TextToIntByTheRules(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  int64_t value = 0;
  bool tooBig = false;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return 0;
    if (!tooBig) value = value * base + digit;
    tooBig = tooBig || value > (int64_t{1} << 33);
  }
  if (tooBig) return 0;
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(TextToInt(text) == TextToIntByTheRules(text));
  FUZZ_CHECK(TextToInt(ShortText(text)) == TextToIntByTheRules(ShortText(text).View()));
  for (std::size_t length = 0; length <= 2 && length <= size; ++length) {
    FUZZ_CHECK(ShortFieldToInt(text.substr(0, length)) == TextToInt(text.substr(0, length)));
  }

  if (size >= 4) {
    int32_t value;
    std::memcpy(&value, data, sizeof value);
    const ShortText decimal = IntText(value);
    FUZZ_CHECK(decimal.Length() >= 1 && decimal.Length() <= 11);
    FUZZ_CHECK(TextToInt(decimal) == value);
    const std::size_t first = value < 0 ? 2 : 1;
    FUZZ_CHECK(decimal.At(first) != '0' || decimal.Length() == 1);

    const uint32_t unsignedValue = static_cast<uint32_t>(value);
    const ShortText padded = Pad2(unsignedValue);
    FUZZ_CHECK(padded.Length() == (unsignedValue < 10 ? 2 : std::to_string(unsignedValue).size()));
    FUZZ_CHECK(padded.View().find_first_not_of("0123456789") == std::string_view::npos);
    if (unsignedValue <= 0x7FFFFFFFu) {
      FUZZ_CHECK(TextToInt(padded) == static_cast<int32_t>(unsignedValue));
    }
  }
  return 0;
}
