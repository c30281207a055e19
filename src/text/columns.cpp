/*
 * Pads UTF-8 text by counting characters instead of bytes, so that accented text still lines up.
 */
#include "text/columns.h"

std::size_t GlyphWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (char c : utf8) {
    // Continuation bytes have the form 10xxxxxx and add nothing: C3 A9 counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string PadRight(std::string text, std::size_t width) {
  const std::size_t used = GlyphWidth(text);
  if (used < width) text.append(width - used, ' ');
  return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
  const std::size_t used = GlyphWidth(text);
  return used < width ? std::string(width - used, ' ') + text : text;
}
