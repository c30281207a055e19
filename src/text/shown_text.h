// Host texts made safe to print. Every path and name that comes from the host's files, the purge
// log or the command line goes through ShownText on its way to standard output or standard error,
// so that none of its bytes can act on a terminal. The result is UTF-8 with no control character
// in it: no C0 control (ESC included), no DEL, no C1 control (U+0080 to U+009F, which some
// terminals read as ESC and a letter), and no stray byte outside a whole UTF-8 character (a
// terminal that reads bytes would take 0x80 to 0x9F as C1 controls).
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

// `text` with nothing left that can act on a terminal: each control character, and (with
// kAsGiven) each byte outside a whole UTF-8 character, is replaced by the code-page-437 glyphs of
// its bytes (ESC becomes U+2190, 0x9B becomes U+00A2, the UTF-8 of U+009B becomes U+252C U+00A2).
// Everything else is kept. Showing a text twice with kAsGiven changes nothing the second time.
std::string ShownText(std::string_view text, TextBytes bytes = TextBytes::kAsGiven);
