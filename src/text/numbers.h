// Numbers to and from text, as the host's tools write them: decimal or "$"-hex input, plain
// decimal output, and two-digit padding for dates.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// Blanks, an optional sign, then decimal digits or "$" and hexadecimal digits; the whole rest must
// be consumed and the value must fit in 32 signed bits, otherwise 0.
int32_t TextToInt(const ShortText& text);

// The low 16 bits of a number, read as a signed 16-bit number (40000 gives -25536).
inline int16_t Low16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// Decimal text without leading blanks or zeros, "-" in front when negative.
ShortText IntText(int32_t value);

// Decimal text with a "0" in front of a single digit (7 gives "07").
ShortText Pad2(uint32_t value);
