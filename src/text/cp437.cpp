/*
 * Translates between code-page-437 bytes and Unicode in both directions from one constant table of
 * UTF-8 glyphs. Going out, a byte indexes the table directly; coming back, Utf8Character decodes a
 * character and GlyphByte searches the table for it. FromGlyphs does that for a whole text, and
 * its two public callers differ only in whether a character without a glyph is reported.
 */
#include "text/cp437.h"

#include <cstdio>

namespace {

// UTF-8 of each code-page-437 byte; the control range shows its graphic forms (0x01 is U+263A,
// 0x1B is U+2190, ...), 0x00 is a blank and 0xFF a no-break space.
const char* const kGlyphs[256] = {
    "\x20", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",  // 00
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",  // 08
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",  // 10
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",  // 18
    "\x20", "\x21", "\x22", "\x23", "\x24", "\x25", "\x26", "\x27",  // 20
    "\x28", "\x29", "\x2A", "\x2B", "\x2C", "\x2D", "\x2E", "\x2F",  // 28
    "\x30", "\x31", "\x32", "\x33", "\x34", "\x35", "\x36", "\x37",  // 30
    "\x38", "\x39", "\x3A", "\x3B", "\x3C", "\x3D", "\x3E", "\x3F",  // 38
    "\x40", "\x41", "\x42", "\x43", "\x44", "\x45", "\x46", "\x47",  // 40
    "\x48", "\x49", "\x4A", "\x4B", "\x4C", "\x4D", "\x4E", "\x4F",  // 48
    "\x50", "\x51", "\x52", "\x53", "\x54", "\x55", "\x56", "\x57",  // 50
    "\x58", "\x59", "\x5A", "\x5B", "\x5C", "\x5D", "\x5E", "\x5F",  // 58
    "\x60", "\x61", "\x62", "\x63", "\x64", "\x65", "\x66", "\x67",  // 60
    "\x68", "\x69", "\x6A", "\x6B", "\x6C", "\x6D", "\x6E", "\x6F",  // 68
    "\x70", "\x71", "\x72", "\x73", "\x74", "\x75", "\x76", "\x77",  // 70
    "\x78", "\x79", "\x7A", "\x7B", "\x7C", "\x7D", "\x7E", "\xE2\x8C\x82",  // 78
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",  // 80
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",  // 88
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",  // 90
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",  // 98
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",  // A0
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",  // A8
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",  // B0
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",  // B8
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",  // C0
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",  // C8
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",  // D0
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",  // D8
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",  // E0
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",  // E8
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",  // F0
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",  // F8
};

}  // namespace

std::string_view Cp437Glyph(uint8_t character) { return kGlyphs[character]; }

char16_t Cp437CodePoint(uint8_t character) {
  // Table entries are one to three bytes long, so no four-byte case is needed. Byte 0x80 is stored
  // as C3 87 and gives (3 << 6) | 7 = U+00C7; byte 0x01 is E2 98 BA and gives U+263A.
  const std::string_view glyph = kGlyphs[character];
  const auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<uint8_t>(glyph[i])); };
  if (glyph.size() == 1) return static_cast<char16_t>(at(0));
  if (glyph.size() == 2) return static_cast<char16_t>(((at(0) & 0x1F) << 6) | (at(1) & 0x3F));
  return static_cast<char16_t>(((at(0) & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F));
}

std::string GlyphText(std::string_view text) {
  std::string glyphs;
  glyphs.reserve(text.size());
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed. A glyph
  // can take three bytes, so the result may outgrow the reserve.
  for (char c : text) glyphs += kGlyphs[static_cast<uint8_t>(c)];
  return glyphs;
}

std::size_t Utf8Character(std::string_view text, uint32_t* code) {
  const auto at = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(text[i])); };
  // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start overlong forms, and
  // leads above 0xF4 would pass U+10FFFF.
  if (text.empty() || at(0) < 0xC2 || at(0) > 0xF4) return 0;
  const std::size_t length = at(0) < 0xE0 ? 2 : at(0) < 0xF0 ? 3 : 4;
  if (text.size() < length) return 0;
  // The shift leaves the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  uint32_t value = at(0) & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (at(i) & 0x3F);
  }
  // The smallest value that needs this length; E0 80 AF decodes to 0x2F, below 0x800, and is
  // refused as overlong. `*code` is written only after every check, so a result of 0 leaves it as
  // it was.
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

namespace {

// The byte whose glyph is the character `code`, among the control bytes and the upper half; 0
// when there is none.
uint8_t GlyphByte(uint32_t code) {
  // The search starts at 1 because a result of 0 means no glyph was found; byte 0x00 is therefore
  // never returned.
  for (int c = 1; c < 256; ++c) {
    // Printable ASCII is skipped, as those bytes already are their own glyphs.
    if ((c >= 0x20 && c < 0x7F) || Cp437CodePoint(static_cast<uint8_t>(c)) != code) continue;
    return static_cast<uint8_t>(c);
  }
  return 0;
}

// The code-page-437 bytes of `text`; the first UTF-8 character without a glyph, if any, is kept
// as its bytes and its code point given in `missing`.
std::string FromGlyphs(std::string_view text, uint32_t* missing) {
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    const std::size_t length = Utf8Character(text, &code);
    const uint8_t byte = length > 0 ? GlyphByte(code) : 0;
    // Zero can stand for "none yet" because a decoded character is at least U+0080. Later
    // characters without a glyph do not replace the first.
    if (length > 0 && byte == 0 && *missing == 0) *missing = code;
    if (byte != 0) {
      bytes += static_cast<char>(byte);
    } else {
      // Length 0 covers both plain ASCII and malformed bytes; each is copied singly, and decoding
      // resumes at the next byte. A character without a glyph is copied whole.
      bytes.append(text.data(), length > 0 ? length : 1);
    }
    text.remove_prefix(length > 0 ? length : 1);
  }
  return bytes;
}

}  // namespace

std::string Cp437FromGlyphs(std::string_view text) {
  uint32_t missing = 0;
  return FromGlyphs(text, &missing);
}

bool Cp437FromTypedName(std::string_view text, std::string* bytes, std::string* missing) {
  // `*bytes` is filled even when the result is false, with the unmatched characters still in
  // UTF-8; `*missing` is changed only on failure.
  uint32_t code = 0;
  *bytes = FromGlyphs(text, &code);
  if (code == 0) return true;
  char name[16];
  // At least four digits are printed, and the longest form, "U+10FFFF", fits the buffer with its
  // terminator.
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  *missing = name;
  return false;
}

bool IsUtf8BeyondAscii(std::string_view text) {
  bool beyond = false;
  while (!text.empty()) {
    uint32_t code = 0;
    std::size_t length = Utf8Character(text, &code);
    if (length == 0) {
      // One malformed byte from 0x80 up decides the answer for the whole text, whatever
      // well-formed characters came before it. ASCII bytes also give length 0, and are stepped
      // over one at a time.
      if (static_cast<uint8_t>(text[0]) >= 0x80) return false;
      length = 1;
    }
    beyond = beyond || length > 1;
    text.remove_prefix(length);
  }
  // Empty and pure ASCII texts end here as false.
  return beyond;
}
