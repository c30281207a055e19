#include "screen/coded_writer.h"

#include "text/numbers.h"

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The number in the characters from `from` on, at most `count` of them, within the text.
uint8_t CodeNumber(const ShortText& text, std::size_t from, std::size_t count) {
  return static_cast<uint8_t>(ShortFieldToInt(text.SubView(from, count)) & 0xFF);
}

}  // namespace

void WriteCoded(Console& console, const ShortText& text) {
  const std::size_t n = text.Length();
  if (n == 0) return;
  std::size_t i = 1;
  for (;;) {
    while (text.At(i) == '@' && (text.At(i + 1) == 'X' || IsDigit(text.At(i + 1)))) {
      if (text.At(i + 1) == 'X') {
        uint8_t column = CodeNumber(text, i + 2, 2);
        uint8_t row = CodeNumber(text, i + 4, 2);
        console.MoveCursor(column, row);
        i += 6;
      } else {
        uint8_t background = CodeNumber(text, i + 1, 1);
        uint8_t foreground = CodeNumber(text, i + 2, 2);
        console.SetForeground(foreground);
        console.SetBackground(background);
        i += 4;
      }
      if (i > n) return;
    }
    // The character at i, and the plain characters after it up to the next "@", are written
    // as one output operation.
    const std::size_t at = text.View().find('@', i);  // counted from 0: the character after i
    const std::size_t end = at == std::string_view::npos ? n + 1 : at + 1;
    console.PutChars(text.SubView(i, end - i));
    if (end > n) return;
    i = end;
  }
}

void WriteCodedLine(Console& console, const ShortText& text) {
  WriteCoded(console, text);
  console.NewLine();
}
