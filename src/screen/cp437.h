// The glyphs of the code-page-437 character set as UTF-8, so that every cell byte is shown as the
// character it stands for and none reaches a terminal as a control byte.
#pragma once

#include <cstdint>
#include <string_view>

std::string_view Cp437Glyph(uint8_t character);
