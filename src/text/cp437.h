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

// Every byte of `text` replaced by its glyph. A host's text is printed through ShownText
// (text/shown_text.h) instead.
std::string GlyphText(std::string_view text);
// The inverse of GlyphText, for a name typed on a command line (UTF-8 on every system): each
// UTF-8 character that is the glyph of a control byte (0x01 to 0x1F, 0x7F) or of a byte from 0x80
// up becomes that byte. Every other byte is kept, so plain ASCII and bytes that are not UTF-8
// come back unchanged.
std::string Cp437FromGlyphs(std::string_view text);
// The same for a name that is to match the host's stored names: false when the text holds a
// UTF-8 character that is no glyph of code page 437, with `missing` naming the first as "U+0141".
bool Cp437FromTypedName(std::string_view text, std::string* bytes, std::string* missing);
// The length of the well-formed UTF-8 character of two to four bytes at the start of `text` (no
// overlong form, no surrogate, nothing past U+10FFFF), and its code point; 0 when there is none
// there (plain ASCII, bytes that are no UTF-8, or a character cut short).
std::size_t Utf8Character(std::string_view text, uint32_t* code);
// True when `text` is well-formed UTF-8 with at least one character beyond ASCII: a name typed on
// a command line, as every system hands the programs their words, rather than one of the host's
// names in code page 437 (whose upper-half bytes are hardly ever well-formed UTF-8 by chance).
bool IsUtf8BeyondAscii(std::string_view text);
