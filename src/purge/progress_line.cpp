#include "purge/progress_line.h"

#include <algorithm>
#include <cstring>

#include "screen/coded_writer.h"
#include "text/numbers.h"

namespace {

constexpr std::size_t kNameWidth = 30;

}  // namespace

void ProgressLine::Seen(const WalkedUser& user) {
  const std::string_view name = user.name.substr(0, kNameWidth);
  if (std::memchr(name.data(), '@', name.size()) != nullptr) {
    // Codes in the name: the writer of coded texts acts on them.
    console_.MoveCursor(column_, row_);
    console_.SetForeground(15);
    console_.PutNumber(user.scannedCount, 3);
    char line[5 + kNameWidth] = {' ', '@', '0', '0', '7'};
    std::memcpy(line + 5, name.data(), name.size());
    std::memset(line + 5 + name.size(), ' ', kNameWidth - name.size());
    WriteCoded(console_, std::string_view(line, sizeof line));
    return;
  }
  console_.PutLine(column_, row_, {15, ColouredText::kKeepBackground, CountField(user), 0},
                   {7, 0, name, kNameWidth});
}

std::string_view ProgressLine::CountField(const WalkedUser& user) {
  constexpr int kBlank = sizeof field_ - 1;
  if (user.scannedCount == count_ + 1 && count_ >= 0) {
    int at = kBlank - 1;
    while (field_[at] == '9') field_[at--] = '0';
    if (at < digitsFrom_) {
      field_[at] = '1';
      digitsFrom_ = at;
    } else {
      ++field_[at];
    }
  } else {
    char digits[12];
    const int count = DecimalDigits(user.scannedCount, digits);
    std::memset(field_, ' ', sizeof field_);
    digitsFrom_ = kBlank - count;
    std::memcpy(field_ + digitsFrom_, digits, static_cast<std::size_t>(count));
  }
  count_ = user.scannedCount;
  const int from = std::min(digitsFrom_, kBlank - 3);
  return std::string_view(field_ + from, static_cast<std::size_t>(sizeof field_ - from));
}
