// Fuzz target of the colour-code writer: a random text written from a random cursor position in
// random colours. The writer never crashes, never puts the cursor off the screen, never looks at
// a byte beyond the text's length, and does exactly what the writing rules say, character by
// character (checked against a plain walk over the text that follows those rules, with the
// cursor checked at each of its steps). The same text written as a caller's name fills exactly the
// cells of its characters that are no colour code, one after another from the cursor, and touches
// no other cell, nor rings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "screen/coded_writer.h"
#include "screen/console.h"
#include "text/numbers.h"
#include "text/short_text.h"

namespace {

// The cursor is on the screen.
void CheckCursor(const Console& console) {
  FUZZ_CHECK(console.CursorColumn() >= 1 && console.CursorColumn() <= kScreenColumns);
  FUZZ_CHECK(console.CursorRow() >= 1 && console.CursorRow() <= kScreenRows);
}

// The writing rules, one step at a time: codes while the character at i is "@" followed by "X" or
// a digit, then one character. Number characters that run past the end are missing. The cursor
// is checked after every step.
void WriteCodedByTheRules(Console& console, std::string_view text) {
  const std::size_t n = text.size();
  auto at = [&](std::size_t k) -> uint8_t {
    return k >= 1 && k <= n ? static_cast<uint8_t>(text[k - 1]) : 0;
  };
  auto number = [&](std::size_t from, std::size_t count) {
    const std::string_view field = from >= 1 && from <= n ? text.substr(from - 1, count)
                                                          : std::string_view();
    return static_cast<uint8_t>(TextToInt(field) & 0xFF);
  };
  if (n == 0) return;
  std::size_t i = 1;
  for (;;) {
    while (at(i) == '@' && (at(i + 1) == 'X' || (at(i + 1) >= '0' && at(i + 1) <= '9'))) {
      if (at(i + 1) == 'X') {
        console.MoveCursor(number(i + 2, 2), number(i + 4, 2));
        CheckCursor(console);
        i += 6;
      } else {
        const uint8_t background = number(i + 1, 1);
        console.SetForeground(number(i + 2, 2));
        console.SetBackground(background);
        i += 4;
      }
      if (i > n) return;
    }
    console.PutChar(at(i));
    CheckCursor(console);
    if (i == n) return;
    ++i;
  }
}

// A ShortText built in memory filled with `filler`, so that bytes beyond its length differ
// between two copies of the same text.
struct FilledText {
  alignas(ShortText) unsigned char storage[sizeof(ShortText)];
  ShortText* text;
  FilledText(std::string_view characters, unsigned char filler) {
    std::memset(storage, filler, sizeof storage);
    text = new (storage) ShortText(characters);
  }
  ~FilledText() { text->~ShortText(); }
};

bool SameScreen(const Console& a, const Console& b) {
  return a.Grid() == b.Grid() && a.CursorColumn() == b.CursorColumn() &&
         a.CursorRow() == b.CursorRow() && a.CurrentAttribute() == b.CurrentAttribute();
}

void Prepare(Console& console, const uint8_t* data) {
  console.Initialise(data[0]);
  console.MoveCursor(data[1], data[2]);
}

// The characters of a name that are no colour code ("@", a digit and two more characters), as
// WriteName takes them.
std::string NameCharacters(std::string_view name) {
  std::string shown;
  for (std::size_t k = 0; k < name.size();) {
    if (name[k] == '@' && k + 1 < name.size() && name[k + 1] >= '0' && name[k + 1] <= '9') {
      k += 4;
    } else {
      shown += name[k++];
    }
  }
  return shown;
}

// The name written from the cursor fills its characters' cells in turn and no other, and rings
// nothing; on the last row it may scroll only as a line of those characters would.
void CheckName(const uint8_t* data, std::string_view name) {
  Console console;
  Prepare(console, data);
  const ScreenGrid before = console.Grid();
  const uint32_t bells = console.Bells();
  const uint32_t scrolls = console.Scrolls();
  int column = console.CursorColumn();
  int row = console.CursorRow();
  WriteName(console, name);
  CheckCursor(console);
  FUZZ_CHECK(console.Bells() == bells);
  if (console.Scrolls() != scrolls) return;
  ScreenGrid expected = before;
  for (char c : NameCharacters(name)) {
    expected[row - 1][column - 1].character = static_cast<uint8_t>(c);
    if (++column > kScreenColumns) {
      column = 1;
      ++row;
    }
  }
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      FUZZ_CHECK(console.Grid()[r][c].character == expected[r][c].character);
    }
  }
  FUZZ_CHECK(console.CursorColumn() == column && console.CursorRow() == row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view characters(reinterpret_cast<const char*>(data + 3),
                                    std::min<std::size_t>(size - 3, ShortText::kMaxLength));

  Console written;
  Prepare(written, data);
  {
    FilledText text(characters, 0x00);
    WriteCoded(written, *text.text);
  }
  CheckCursor(written);

  // The same text with other bytes behind its end (digits and "X" would make codes of them):
  // nothing may change.
  for (unsigned char filler : {'5', 'X'}) {
    Console again;
    Prepare(again, data);
    FilledText text(characters, filler);
    WriteCoded(again, *text.text);
    FUZZ_CHECK(SameScreen(written, again));
  }

  Console byTheRules;
  Prepare(byTheRules, data);
  WriteCodedByTheRules(byTheRules, characters);
  FUZZ_CHECK(SameScreen(written, byTheRules));

  CheckName(data, characters);
  return 0;
}
