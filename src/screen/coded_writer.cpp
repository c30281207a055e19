#include "screen/coded_writer.h"

#include <string>

#include "text/numbers.h"

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A coded text counted from 1, as the host's texts are: 0 outside it.
class CodedText {
 public:
  explicit CodedText(std::string_view text)
      : text_(text.substr(0, std::min(text.size(), ShortText::kMaxLength))) {}
  std::size_t Length() const { return text_.size(); }
  uint8_t At(std::size_t position) const {
    return position >= 1 && position <= text_.size() ? static_cast<uint8_t>(text_[position - 1])
                                                     : 0;
  }
  // Up to `count` characters from `from` on, fewer at the end of the text.
  std::string_view Sub(std::size_t from, std::size_t count) const {
    return from >= 1 && from <= text_.size() ? text_.substr(from - 1, count) : std::string_view();
  }
  // The position of the first "@" after `position`, or one past the end.
  std::size_t NextCode(std::size_t position) const {
    // find() counts from 0, so it starts at the character after the 1-based `position`.
    const std::size_t at = text_.find('@', position);
    return at == std::string_view::npos ? text_.size() + 1 : at + 1;
  }

 private:
  std::string_view text_;
};

// The number in the characters from `from` on, at most `count` of them, within the text.
uint8_t CodeNumber(const CodedText& text, std::size_t from, std::size_t count) {
  return static_cast<uint8_t>(ShortFieldToInt(text.Sub(from, count)) & 0xFF);
}

}  // namespace

void WriteCoded(Console& console, std::string_view characters) {
  const CodedText text(characters);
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
    const std::size_t end = text.NextCode(i);
    console.PutChars(text.Sub(i, end - i));
    if (end > n) return;
    i = end;
  }
}

void WriteName(Console& console, std::string_view name) {
  const CodedText text(name);
  std::size_t i = 1;
  while (i <= text.Length()) {
    if (text.At(i) == '@' && IsDigit(text.At(i + 1))) {
      const uint8_t background = CodeNumber(text, i + 1, 1);
      const uint8_t foreground = CodeNumber(text, i + 2, 2);
      console.SetForeground(foreground);
      console.SetBackground(background);
      i += 4;
    } else {
      console.PutGlyphWithoutBreakTest(text.At(i));
      ++i;
    }
  }
  console.EndOutput();
}

void WriteCodedLine(Console& console, const ShortText& text) {
  WriteCoded(console, text);
  console.NewLine();
}

void WriteShown(Console& console, std::string_view characters) {
  std::string shown(characters);
  for (char& c : shown) {
    if (c == '\a' || c == '\b' || c == '\n' || c == '\r') c = '?';
  }
  console.PutChars(shown);
}
