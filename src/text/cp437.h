// The glyphs of the code-page-437 character set as UTF-8, so that every cell byte is shown as the
// character it stands for and none reaches a terminal as a control byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string_view Cp437Glyph(uint8_t character);
// The same glyph as its Unicode code point; every one fits in a single UTF-16 unit, the form that
// the Windows console's cells and file names take.
char16_t Cp437CodePoint(uint8_t character);

// The glyph of every byte of `text` (ShownText of text/shown_text.h shows a host's text).
std::string GlyphText(std::string_view text);
// The code-page-437 bytes of a text typed as glyphs (a name given on a UTF-8 command line): each
// UTF-8 character that is the glyph of a byte from 0x80 up becomes that byte; every other byte
// stays as it is (plain ASCII comes back unchanged).
std::string Cp437FromGlyphs(std::string_view text);
