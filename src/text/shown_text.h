// Texts of the host made safe to show: every path and name that comes from the host's files, its
// purge log or the command line that names it reaches standard output and standard error through
// ShownText, so that no byte of it acts on a terminal. What comes out is UTF-8 without a single
// control character: neither the C0 controls (ESC among them) nor DEL nor the C1 controls
// (U+0080 to U+009F, which some terminals take as ESC and a letter), and no byte that is not part
// of a whole UTF-8 character (a terminal that reads bytes, not UTF-8, takes 0x80 to 0x9F as the
// C1 controls).
#pragma once

#include <string>
#include <string_view>

// How the bytes of a text stand for characters.
enum class TextBytes {
  // As the system's names are: a whole UTF-8 character where the bytes make one, every other
  // byte a character of code page 437 (paths, the words of a command line, the texts read back
  // from the log).
  kAsGiven,
  // Each byte a character of code page 437, as the host writes its records (names, dates).
  kCp437,
};

// `text` as characters that only show: a control character, and a byte that is no part of a
// whole UTF-8 character (with kAsGiven), is written as the glyph of each of its bytes in code
// page 437 (ESC as U+2190, 0x9B as U+00A2, the UTF-8 of U+009B as U+252C U+00A2); the rest as it
// is. A text shown with kAsGiven already comes out of it again as it went in.
std::string ShownText(std::string_view text, TextBytes bytes = TextBytes::kAsGiven);
