// The scan's progress line: the count and the name of every user read, at the place the scan
// started from.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/console.h"
#include "userbase/walk.h"

// The count and the user's name at the place the scan started from, for every user read: the
// count right-aligned in three columns in white, then the coded text " @007" (a blank, then grey
// on black) and the first 30 characters of the name filled up with blanks to 30, written as a
// name (WriteName): its colour codes take effect, nothing in it moves the cursor or rings.
//
// Only the count and the name's characters are kept for each user; the console asks for the
// line's cells when its grid is needed (a frame on a terminal, the final screen, a break, any
// other output). A name with an "@" in it (a colour code changes the colours after it, and
// leaves cells of the line before unwritten) is written at once.
class ProgressLine final : public WalkWatcher, private HeldOutput {
 public:
  static constexpr std::size_t kNameWidth = 30;

  explicit ProgressLine(Console& console);
  ~ProgressLine() override { console_.LetGo(*this); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Seen(const WalkedUser& user) override;
  // The user whose record another program holds, shown before the wait for it.
  void Waiting(const WalkedUser& user) override { Seen(user); }
  void ReachedEnd() override { ShowCursor(console_); }

 private:
  void WriteHeld(Console& console) override;

  Console& console_;
  const uint8_t column_;
  const uint8_t row_;
  // The counts whose line stays on the row short of its last column, so that the cursor stays
  // on the row: below 10 to the power of the room left for the count's digits (0: none).
  int64_t countsWithinRow_ = 0;
  int32_t count_ = 0;
  char shown_[kNameWidth] = {};  // the name's first 30 characters, filled up with blanks
};

// Whether a name's characters, up to 30 of them, can all be taken as written as they are, each
// filling one cell: no "@", which may start a colour code (an "@" that starts none is rare
// enough in a name to be written at once all the same). Looks at eight characters at a time.
bool PlainName(std::string_view name);
// The first 30 characters of a name filled up with blanks to 30, eight characters at a time.
void ShowName(std::string_view name, char (&shown)[ProgressLine::kNameWidth]);
