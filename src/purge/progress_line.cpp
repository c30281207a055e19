#include "purge/progress_line.h"

#include <algorithm>
#include <cstring>

#include "screen/coded_writer.h"

namespace {

// Whether the characters shown can all be taken as written as they are: no code's "@", and none
// below 14, where the characters that move the cursor or ring the bell are (the others there are
// rare enough in a name to be written at once with them).
bool PlainCharacters(std::string_view characters) {
  uint8_t acting = 0;
  for (char c : characters) acting |= (static_cast<uint8_t>(c) < 14) | (c == '@');
  return acting == 0;
}

}  // namespace

ProgressLine::ProgressLine(Console& console)
    : console_(console), column_(console.CursorColumn()), row_(console.CursorRow()) {
  // The line takes max(3, digits) + 1 + 30 columns from column_ on, and ends before column 80.
  const int room = kScreenColumns - 1 - static_cast<int>(kNameWidth) - 1 - (column_ - 1);
  if (room >= 3) {
    countsWithinRow_ = 1;
    for (int k = 0; k < std::min(room, 10); ++k) countsWithinRow_ *= 10;
  }
}

void ProgressLine::Seen(const WalkedUser& user) {
  const std::string_view name = user.name.substr(0, kNameWidth);
  // A plain line at one place covers the plain line before it.
  const bool covers = user.scannedCount < countsWithinRow_ && PlainCharacters(name);
  if (!covers) console_.LetGo(*this);
  count_ = user.scannedCount;
  std::memcpy(shown_, name.data(), name.size());
  std::memset(shown_ + name.size(), ' ', kNameWidth - name.size());
  console_.Hold(*this, covers);
}

void ProgressLine::WriteHeld(Console& console) {
  console.MoveCursor(column_, row_);
  console.SetForeground(15);
  console.PutNumber(count_, 3);
  char line[5 + kNameWidth] = {' ', '@', '0', '0', '7'};
  std::memcpy(line + 5, shown_, kNameWidth);
  WriteCoded(console, std::string_view(line, sizeof line));
}
