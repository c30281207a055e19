// The writer of coded texts: "@X" + column (2) + row (2) moves the cursor, "@" + a digit
// (background) + two characters (foreground) sets the colours, everything else is written.
#pragma once

#include "screen/console.h"
#include "text/short_text.h"

void WriteCoded(Console& console, std::string_view text);  // at most 255 characters are read
inline void WriteCoded(Console& console, const ShortText& text) { WriteCoded(console, text.View()); }
inline void WriteCoded(Console& console, const char* text) {
  WriteCoded(console, std::string_view(text));
}
void WriteCodedLine(Console& console, const ShortText& text);

// Writes a caller's name (at most 255 characters are read) so that it stays in the cells its
// characters fill: its colour codes take effect, as boards colour their names, but a position
// code is written as the characters it is made of, and the bell, the backspace, the line feed
// and the carriage return as their glyphs, like every other byte. One output operation.
void WriteName(Console& console, std::string_view name);

// Writes `characters` as they are, no code in them acting, with each of the four bytes that
// would act on the screen (bell, backspace, line feed, carriage return) shown as "?": for a text
// that comes from the host's files or the command line.
void WriteShown(Console& console, std::string_view characters);
