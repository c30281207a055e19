/*
 * Reads cells of the console model back as strings and attribute lists for tests; whole rows and
 * the full screen are built from the same cell reader, which stops at the last column.
 */
#include "support/screen_text.h"

std::string RowText(const Console& console, int row) {
  std::string text = CellsText(console, 1, row, kScreenColumns);
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string CellsText(const Console& console, int column, int row, int count) {
  std::string text;
  for (int c = column; c < column + count && c <= kScreenColumns; ++c) {
    text += static_cast<char>(console.At(c, row).character);
  }
  return text;
}

std::vector<uint8_t> CellAttributes(const Console& console, int column, int row, int count) {
  std::vector<uint8_t> attributes;
  for (int c = column; c < column + count && c <= kScreenColumns; ++c) {
    attributes.push_back(console.At(c, row).attribute);
  }
  return attributes;
}

std::string ScreenText(const Console& console) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) text += RowText(console, row) + "\n";
  return text;
}
