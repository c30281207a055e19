// The writer of coded texts: "@X" + column (2) + row (2) moves the cursor, "@" + a digit
// (background) + two characters (foreground) sets the colours, everything else is written.
#pragma once

#include "screen/console.h"
#include "text/short_text.h"

void WriteCoded(Console& console, const ShortText& text);
void WriteCodedLine(Console& console, const ShortText& text);
