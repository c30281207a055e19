#include "text/shown_text.h"

#include <cstdint>

#include "text/cp437.h"

namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the whole UTF-8 character of a printable code point (U+00A0 and up, in its
// shortest form, no surrogate, at most U+10FFFF) that starts at `at`, or 0 when none does.
std::size_t PrintableCharacterAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[at + k]); };
  const uint8_t lead = byte(0);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(byte(k))) return 0;
  }
  const uint8_t second = byte(1);
  if (lead == 0xC2 && second < 0xA0) return 0;                   // the C1 controls
  if (lead == 0xE0 && second < 0xA0) return 0;                   // too long a form
  if (lead == 0xED && second >= 0xA0) return 0;                  // a surrogate
  if (lead == 0xF0 && second < 0x90) return 0;                   // too long a form
  if (lead == 0xF4 && second >= 0x90) return 0;                  // beyond U+10FFFF
  return length;
}

}  // namespace

std::string ShownText(std::string_view text, TextBytes bytes) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += text[at++];
      continue;
    }
    const std::size_t length =
        bytes == TextBytes::kAsGiven && byte >= 0x80 ? PrintableCharacterAt(text, at) : 0;
    if (length > 0) {
      shown.append(text, at, length);
      at += length;
    } else {
      shown += Cp437Glyph(byte);
      ++at;
    }
  }
  return shown;
}
