/*
 * Turns the console's final grid into text: one pass finds the span of written rows, the next
 * converts them.
 */
#include "screen/plain_presenter.h"

#include "text/cp437.h"

std::string PlainScreenText(const Console& console) {
  int first = 0;
  int last = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!console.RowWritten(row)) continue;
    if (first == 0) first = row;
    last = row;
  }
  std::string text;
  if (first == 0) return text;
  // Unwritten rows between written ones still give a line, so rows 3 and 5 alone produce three.
  for (int row = first; row <= last; ++row) {
    int end = kScreenColumns;
    while (end > 0 && (console.At(end, row).character == ' ' || console.At(end, row).character == 0)) {
      --end;
    }
    for (int column = 1; column <= end; ++column) {
      text += Cp437Glyph(console.At(column, row).character);
    }
    text += '\n';
  }
  return text;
}

void PlainPresenter::Finish() { output_.Write(PlainScreenText(console_)); }
