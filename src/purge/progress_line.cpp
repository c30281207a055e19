#include "purge/progress_line.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "screen/coded_writer.h"

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of a byte of `word` that is "@", and of none when there is no such byte (bits
// above may be set too): "@" is the byte that is 0 after the exclusive or, and subtracting 1 from
// every byte borrows into the high bit of the lowest byte that is 0, and into none when there is
// none (the high bit of a byte of 128 or more is masked out by ~ats).
uint64_t ActingBits(uint64_t word) {
  const uint64_t ats = word ^ (kEveryByte * '@');
  return (ats - kEveryByte) & ~ats & kHighBits;
}

uint64_t WordAt(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// For a name of 8 to 30 characters, where four eight-byte words lie within it and cover it: at 0
// and n - 8, and at 8 and n - 16 when there are more than 16 (else at 0 again).
std::array<std::size_t, 4> WordStarts(std::size_t n) {
  const bool four = n > 16;
  return {0, four ? std::size_t{8} : 0, four ? n - 16 : 0, n - 8};
}

}  // namespace

bool ShowName(std::string_view name, char (&shown)[ProgressLine::kNameWidth]) {
  const std::string_view characters = name.substr(0, ProgressLine::kNameWidth);
  std::memset(shown, ' ', sizeof shown);
  if (characters.size() < 8) {
    bool plain = true;
    for (std::size_t k = 0; k < characters.size(); ++k) {
      shown[k] = characters[k];
      plain = plain && characters[k] != '@';
    }
    return plain;
  }
  uint64_t acting = 0;
  for (std::size_t at : WordStarts(characters.size())) {
    const uint64_t word = WordAt(characters.data() + at);
    std::memcpy(shown + at, &word, sizeof word);
    acting |= ActingBits(word);
  }
  return acting == 0;
}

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
  // A plain line at one place covers the plain line before it, when nothing else came between:
  // it is kept aside. Any other line is written at once, after the line owed: one output, with
  // one break test at the end.
  // A line written after a coded one starts from the colours the code left, not from those a plain
  // line leaves: the first plain line after it is written at once, so that the next can cover it.
  const int next = 1 - owedName_;
  const bool plain = ShowName(user.name, shown_[next]);
  const bool covers = user.scannedCount < countsWithinRow_ && plain && lastPlain_ &&
                      console_.Changes() == afterLine_;
  lastPlain_ = plain;
  if (!covers) {
    console_.BeginOneOperation();
    Show();
  }
  count_ = user.scannedCount;
  owedName_ = next;
  owed_ = true;
  if (!covers) {
    Show();
    console_.EndOneOperation();
  }
  // A break request is taken at the end of the user's line, as at the end of any output.
  if (console_.BreakPending()) {
    Show();
  } else if (console_.HasPresenter() && user.nothingLocked) {
    PresentIfDue(false);
  }
}

void ProgressLine::Show() {
  if (!owed_) return;
  owed_ = false;
  console_.BeginOneOperation();
  WriteLine();
  afterLine_ = console_.Changes();
  console_.EndOneOperation();
}

void ProgressLine::WriteLine() {
  console_.MoveCursor(column_, row_);
  console_.SetForeground(15);
  console_.PutNumber(count_, 3);
  WriteCoded(console_, " @007");
  WriteName(console_, std::string_view(shown_[owedName_], kNameWidth));
}
