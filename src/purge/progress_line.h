// The scan's progress line: the count and the name of every user read, at the place the scan
// started from.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/console.h"
#include "userbase/walk.h"

// The count and the user's name at the place the scan started from, for every user read: the
// count right-aligned in three columns in white, then the coded text " @007" and the first 30
// characters of the name filled up with blanks to 30 (a blank, then the name in grey on black,
// whose own codes take effect).
class ProgressLine final : public WalkWatcher {
 public:
  explicit ProgressLine(Console& console)
      : console_(console), column_(console.CursorColumn()), row_(console.CursorRow()) {}

  void Seen(const WalkedUser& user) override;

  void ReachedEnd() override { ShowCursor(console_); }

 private:
  // The count in three columns or more, and the blank after it. The count usually goes up by
  // one from the user before, so its digits are counted up in place: they stand right-aligned
  // before the blank at the end of field_, from digitsFrom_ on.
  std::string_view CountField(const WalkedUser& user);

  Console& console_;
  const uint8_t column_;
  const uint8_t row_;
  int32_t count_ = -1;  // the count whose digits are in field_
  char field_[16] = {};
  int digitsFrom_ = 0;
};
