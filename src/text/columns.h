// Texts in the columns of a terminal's table: one column for each character of UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The columns a UTF-8 text takes on a terminal, one for each character.
std::size_t GlyphWidth(std::string_view utf8);
// The text with blanks after it, or before it, up to `width` columns; a wider text stays whole.
std::string PadRight(std::string text, std::size_t width);
std::string PadLeft(const std::string& text, std::size_t width);
