#include "text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The code point of one UTF-8 sequence, or -1 when it is not exactly one well-formed character.
long DecodeOne(std::string_view bytes) {
  if (bytes.empty()) return -1;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  // Lead bits 110 mean two bytes and 1110 three; a stray continuation byte or a four-byte lead
  // gives 0 and is refused.
  std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : 0;
  if (length == 0 || bytes.size() != length) return -1;
  long code = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b >> 6) != 2) return -1;
    // Each further byte adds six bits: E2 98 BA goes 0x2, 0x98, 0x263A.
    code = (code << 6) | (b & 0x3F);
  }
  return code;
}

TEST(Cp437Glyph, EveryByteIsOnePrintableCharacter) {
  std::set<long> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const long code = DecodeOne(Cp437Glyph(static_cast<uint8_t>(byte)));
    ASSERT_GE(code, 0x20) << byte;
    EXPECT_FALSE(code == 0x7F || (code >= 0x80 && code < 0xA0)) << byte;
    // Byte 0 shows a blank just as the space does, so it would count as a repeat.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(code).second) << "glyph repeated at " << byte;
    }
  }
}

TEST(Cp437CodePoint, IsTheGlyphsCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(static_cast<long>(Cp437CodePoint(static_cast<uint8_t>(byte))),
              DecodeOne(Cp437Glyph(static_cast<uint8_t>(byte))))
        << byte;
  }
}

TEST(Cp437Glyph, ShowsTheDisplaysCharacters) {
  const struct {
    uint8_t byte;
    long code;
  } cases[] = {{0x01, 0x263A}, {0x07, 0x2022}, {0x1B, 0x2190}, {'A', 'A'},   {0x7F, 0x2302},
               {0xB0, 0x2591}, {0xB2, 0x2593}, {0xC4, 0x2500}, {0xDB, 0x2588}, {0xDD, 0x258C},
               {0xDE, 0x2590}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0x00, ' '}};
  for (const auto& c : cases) EXPECT_EQ(DecodeOne(Cp437Glyph(c.byte)), c.code) << int(c.byte);
}

// Typed glyphs become their bytes, the control bytes' too; ASCII and bytes that are no UTF-8 stay
// as they are; a character without a glyph is named, and its bytes kept.
TEST(Cp437FromGlyphs, TakesEachGlyphBackToItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string glyph(Cp437Glyph(static_cast<uint8_t>(byte)));
    EXPECT_EQ(Cp437FromGlyphs(glyph), std::string(1, static_cast<char>(byte))) << byte;
  }
  const struct {
    std::string typed;
    std::string bytes;
    std::string missing;  // "" when every character has its glyph
  } cases[] = {
      {"Sysop", "Sysop", ""},
      {"J\xC3\xB6rg", "J\x94rg", ""},
      {"M\x81ller", "M\x81ller", ""},            // no UTF-8: as it is
      {"\xC3", "\xC3", ""},                       // a character cut short
      {"\xC0\xB6", "\xC0\xB6", ""},               // an overlong form is no character
      {"\xED\xA0\x80", "\xED\xA0\x80", ""},       // nor a surrogate
      {"a\xE2\x82\xAC" "b\xC5\x81", "a\xE2\x82\xAC" "b\xC5\x81", "U+20AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Cp437FromGlyphs(c.typed), c.bytes);
    std::string bytes;
    std::string missing;
    EXPECT_EQ(Cp437FromTypedName(c.typed, &bytes, &missing), c.missing.empty());
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(missing, c.missing);
  }
}

// Names typed on a command line are UTF-8; the host's own are code page 437, whose upper half is
// no UTF-8 as it stands.
TEST(IsUtf8BeyondAscii, TellsATypedNameFromAStoredOne) {
  const struct {
    const char* text;
    bool typed;
  } cases[] = {
      {"C:\\BBS\\", false},           // the same in both
      {"M:\\B\xC3\xA4" "d\\", true},
      {"J\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"M:\\B\x84" "d\\", false},       // code page 437
      {"B\x82n\x82" "dicte \x80\x86\xE1", false},
      {"\xC3\xA4\x84", false},          // UTF-8 and then a byte that is none
      {"\xC0\xB6", false},               // an overlong form
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8BeyondAscii(c.text), c.typed) << c.text;
}

}  // namespace
