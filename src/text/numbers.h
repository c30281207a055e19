// Numbers to and from text, as the host's tools write them: decimal or "$"-hex input, plain
// decimal output, and two-digit padding for dates.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// Blanks, an optional sign, then decimal digits or "$" and hexadecimal digits; the whole rest must
// be consumed and the value must fit in 32 signed bits, otherwise 0.
int32_t TextToInt(std::string_view text);
inline int32_t TextToInt(const ShortText& text) { return TextToInt(text.View()); }
inline int32_t TextToInt(const char* text) { return TextToInt(std::string_view(text)); }

// Plain decimal digits, the whole text (no blank, sign or "$"), as a number from `low` to
// `high`: false for anything else, the value left as it was.
bool ReadDecimal(std::string_view text, uint64_t low, uint64_t high, uint64_t* value);

// TextToInt for a field of one or two characters, with a fast path for plain digits (date
// fields).
inline int32_t ShortFieldToInt(std::string_view field) {
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9u; };
  if (field.size() == 2 && digit(field[0]) && digit(field[1])) {
    return (field[0] - '0') * 10 + (field[1] - '0');
  }
  if (field.size() == 1 && digit(field[0])) return field[0] - '0';
  return TextToInt(field);
}

// The low 16 bits of a number, read as a signed 16-bit number (40000 gives -25536).
inline int16_t Low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// Decimal text without leading blanks or zeros, "-" in front when negative.
ShortText IntText(int32_t value);
// The same into `out` (room for 11 characters); gives the number of characters.
int DecimalDigits(int32_t value, char* out);

// Decimal text with a "0" in front of a single digit (7 gives "07").
ShortText Pad2(uint32_t value);
