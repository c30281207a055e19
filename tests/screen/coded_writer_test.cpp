/*
 * Checks how text with embedded @ codes lands in the console's cells. @X with two digits each for
 * column and row moves the cursor; @ with one background digit and two foreground digits sets the
 * colours. WriteCoded obeys both kinds, WriteName just the colours, and WriteCodedLine adds a line
 * break. The tests read back cells, attribute and cursor, and rely on a new console starting at
 * column 1 of row 1 with attribute 0x07.
 */
#include "screen/coded_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/frames.h"

namespace {

// Both ends are included, and an end before the start gives an empty string, which the empty text
// case relies on with its range 1 to 0.
std::string Characters(const Console& console, int fromColumn, int toColumn, int row) {
  std::string text;
  for (int column = fromColumn; column <= toColumn; ++column) {
    text += static_cast<char>(console.At(column, row).character);
  }
  return text;
}

TEST(WriteCoded, MovesThenColoursThenWrites) {
  Console console;
  WriteCoded(console, "@X0306@003 \xFE @007dormcut v0.30 fired up");
  EXPECT_EQ(Characters(console, 3, 27, 6), " \xFE dormcut v0.30 fired up");
  for (int column = 3; column <= 5; ++column) EXPECT_EQ(console.At(column, 6).attribute, 0x03);
  for (int column = 6; column <= 27; ++column) EXPECT_EQ(console.At(column, 6).attribute, 0x07);
  // The move passes over columns 1 and 2 without writing, so the cell before the text keeps its
  // blank and its attribute.
  EXPECT_EQ(console.At(2, 6), (Cell{' ', 7}));
  EXPECT_EQ(console.CursorColumn(), 28);
  EXPECT_EQ(console.CursorRow(), 6);
}

TEST(WriteCoded, CodesAtTheEndTakeEffectAndWriteNothing) {
  Console console;
  WriteCoded(console, "ab@015");
  EXPECT_EQ(Characters(console, 1, 3, 1), "ab ");
  EXPECT_EQ(console.CurrentAttribute(), 0x0F);
  EXPECT_EQ(console.CursorColumn(), 3);

  WriteCoded(console, "@X1020");
  EXPECT_EQ(console.CursorColumn(), 10);
  EXPECT_EQ(console.CursorRow(), 20);
}

struct CodedCase {
  const char* what;
  const char* text;
  const char* shown;  // from column 1 of row 1
  uint8_t attribute;  // afterwards
  int column, row;    // the cursor afterwards
};

TEST(WriteCoded, TreatsWhatIsNoCodeAsText) {
  // A code cut short is still consumed: "a@15" reads background 1 and foreground 5, giving 0x15,
  // and "a@X05" names no row, so the cursor stays at column 2. In "@@015x" the first @ is text and
  // the second starts the code.
  const CodedCase cases[] = {
      {"off-screen position moves nowhere", "ab@X9999cd", "abcd", 0x07, 5, 1},
      {"lower-case x is no code", "@x0101", "@x0101", 0x07, 7, 1},
      {"@ alone at the end", "ab@", "ab@", 0x07, 4, 1},
      {"@ then a letter", "@A1", "@A1", 0x07, 4, 1},
      {"two @ in a row", "@@015x", "@x", 0x0F, 3, 1},
      {"colour code reads its fields", "@114x", "x", 0x1E, 2, 1},
      {"truncated colour code: missing foreground reads 0", "a@1", "a", 0x10, 2, 1},
      {"truncated colour code: one foreground digit", "a@15", "a", 0x15, 2, 1},
      {"truncated position code", "a@X05", "a", 0x07, 2, 1},
      {"position then text from there", "@X0301ab", "  ab", 0x07, 5, 1},
      {"a code field that is no number reads 0", "@0zz!", "!", 0x00, 2, 1},
      {"empty text", "", "", 0x07, 1, 1},
  };
  for (const auto& c : cases) {
    Console console;
    WriteCoded(console, c.text);
    const std::string shown = c.shown;
    EXPECT_EQ(Characters(console, 1, static_cast<int>(shown.size()), 1), shown) << c.what;
    EXPECT_EQ(console.CurrentAttribute(), c.attribute) << c.what;
    EXPECT_EQ(console.CursorColumn(), c.column) << c.what;
    EXPECT_EQ(console.CursorRow(), c.row) << c.what;
  }
}

TEST(WriteCoded, EachCharacterTakesTheColoursOfItsMoment) {
  Console console;
  WriteCoded(console, "a@014b@X0502@023c");
  EXPECT_EQ(console.At(1, 1), (Cell{'a', 0x07}));
  EXPECT_EQ(console.At(2, 1), (Cell{'b', 0x0E}));
  EXPECT_EQ(console.At(5, 2), (Cell{'c', 0x87}));  // 23 is 7 with blink
}

// A name acts only on the cells its characters fill: its colour codes colour what follows, but a
// position code and the four bytes that act in a console's output are written as characters.
TEST(WriteName, ColoursButNeitherMovesNorActs) {
  // In the second case the field "0E" is no number and reads 0, hence attribute 0x00. The 6
  // characters of the position code, the 0xFE byte and the 10 of " all clear" make 17, so the
  // cursor ends at column 18.
  const CodedCase cases[] = {
      {"a colour code colours", "Ann @014Yellow", "Ann Yellow", 0x0E, 11, 1},
      {"a position code is its characters", "@X0610@00E\xFE all clear", "@X0610\xFE all clear",
       0x00, 18, 1},
      {"bell, backspace, line feed, carriage return", "a\a" "b\b" "c\nd\re",
       "a\a" "b\b" "c\nd\re", 0x07, 10, 1},
      {"an @ that starts no code", "@x@ @", "@x@ @", 0x07, 6, 1},
      {"a colour code cut at the end", "ab@1", "ab", 0x10, 3, 1},
  };
  for (const auto& c : cases) {
    Console console;
    WriteName(console, c.text);
    const std::string shown = c.shown;
    EXPECT_EQ(Characters(console, 1, static_cast<int>(shown.size()), 1), shown) << c.what;
    // A line feed that acted would put the d of "c\nd" in row 2, so that row must stay blank.
    EXPECT_EQ(Characters(console, 1, kScreenColumns, 2), std::string(kScreenColumns, ' '))
        << c.what;
    EXPECT_EQ(console.CurrentAttribute(), c.attribute) << c.what;
    EXPECT_EQ(console.CursorColumn(), c.column) << c.what;
    EXPECT_EQ(console.CursorRow(), c.row) << c.what;
    EXPECT_EQ(console.Bells(), 0u) << c.what;
  }
  Console console;
  WriteName(console, "Ann @014Yellow");
  EXPECT_EQ(console.At(4, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(console.At(5, 1), (Cell{'Y', 0x0E}));
}

TEST(WriteCodedLine, EndsWithALineBreak) {
  Console console;
  // After "hi" the cursor is at column 12 of row 3, so ending at column 1 of row 4 shows both
  // halves of the line break.
  console.MoveCursor(10, 3);
  WriteCodedLine(console, "@007hi");
  EXPECT_EQ(console.At(10, 3).character, 'h');
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 4);
}

}  // namespace
