#include "text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Whether `text` holds a control character of any kind, or a byte that is no part of a whole
// UTF-8 character: what a terminal could act on.
bool ActsOnATerminal(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x20 || lead == 0x7F) return true;
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead >= 0x80 && lead < 0xC2) return true;
    if (at + length > text.size()) return true;
    unsigned long code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[at + k]);
      if ((byte & 0xC0) != 0x80) return true;
      code = (code << 6) | (byte & 0x3F);
    }
    if (code >= 0x80 && code < 0xA0) return true;
    at += length;
  }
  return false;
}

TEST(ShownText, ShowsEveryControlAndStrayByteAsItsGlyph) {
  const struct {
    const char* what;
    std::string text;
    TextBytes bytes;
    std::string shown;
  } cases[] = {
      {"plain ASCII", "/srv/bbs/data/", TextBytes::kAsGiven, "/srv/bbs/data/"},
      {"UTF-8 stays", "/srv/caf\xC3\xA9/\xE2\x96\xA0", TextBytes::kAsGiven,
       "/srv/caf\xC3\xA9/\xE2\x96\xA0"},
      {"ESC and the other C0 controls, DEL", "\x1B[2J\a\r\n\x7F", TextBytes::kAsGiven,
       "\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x99\xAA\xE2\x97\x99\xE2\x8C\x82"},
      {"a raw CSI byte", "a\x9B" "31mb", TextBytes::kAsGiven, "a\xC2\xA2" "31mb"},
      {"the UTF-8 of U+009B", "a\xC2\x9B" "31m", TextBytes::kAsGiven, "a\xE2\x94\xAC\xC2\xA2" "31m"},
      {"the first printable after C1", "\xC2\xA0", TextBytes::kAsGiven, "\xC2\xA0"},
      {"a cut character", "ab\xE2\x96", TextBytes::kAsGiven, "ab\xCE\x93\xC3\xBB"},
      {"too long a form of ESC", "\xC0\x9B", TextBytes::kAsGiven, "\xE2\x94\x94\xC2\xA2"},
      {"code page 437 bytes of a name", "J\x81rgen \xFE", TextBytes::kAsGiven,
       "J\xC3\xBCrgen \xE2\x96\xA0"},
      {"a name in code page 437", "\xC3\xA9\x1B", TextBytes::kCp437,
       "\xE2\x94\x9C\xE2\x8C\x90\xE2\x86\x90"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText(c.text, c.bytes), c.shown) << c.what;
    EXPECT_FALSE(ActsOnATerminal(c.shown)) << c.what;
  }
}

// Every byte, alone and in every pair and after every lead byte, comes out as characters that
// only show; and what is shown stays as it is when shown again.
TEST(ShownText, NothingThatComesOutActsOnATerminal) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      std::string text = {static_cast<char>(first), static_cast<char>(second), '\x80', '\x80'};
      for (TextBytes bytes : {TextBytes::kAsGiven, TextBytes::kCp437}) {
        const std::string shown = ShownText(text, bytes);
        ASSERT_FALSE(ActsOnATerminal(shown)) << first << " " << second;
        ASSERT_EQ(ShownText(shown), shown) << first << " " << second;
      }
    }
  }
}

}  // namespace
