#include "purge/scan.h"

#include <algorithm>
#include <cstring>

#include "purge/rewrite.h"
#include "purge/walk.h"
#include "screen/coded_writer.h"

namespace {

constexpr std::string_view kNameField = " @007";
constexpr std::size_t kNameWidth = 30;

// The count and the user's name at the place the scan started from, for every user read.
class ProgressLine final : public WalkWatcher {
 public:
  explicit ProgressLine(Console& console)
      : console_(console), column_(console.CursorColumn()), row_(console.CursorRow()) {}

  void Seen(const WalkedUser& user) override {
    console_.MoveCursor(column_, row_);
    console_.SetForeground(15);
    console_.PutNumber(user.scannedCount, 3);
    // A blank, grey, then the first 30 characters of the name filled up with blanks to 30.
    char line[kNameField.size() + kNameWidth];
    const std::size_t kept = std::min(user.name.size(), kNameWidth);
    std::memcpy(line, kNameField.data(), kNameField.size());
    std::memcpy(line + kNameField.size(), user.name.data(), kept);
    std::memset(line + kNameField.size() + kept, ' ', kNameWidth - kept);
    WriteCoded(console_, std::string_view(line, sizeof line));
  }

  void ReachedEnd() override { ShowCursor(console_); }

 private:
  Console& console_;
  const uint8_t column_;
  const uint8_t row_;
};

RunEnd ReadFailed(Console& console) {
  console.NewLine();
  WriteCodedLine(console,
                 "@003  \xFE @007something went wrong when the userbase was read, try again!");
  console.PutText("    maybe it was accessed by another program!");
  console.NewLine();
  ShowCursor(console);
  return RunEnd::Stop();
}

}  // namespace

RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    RunState& state) {
  ProgressLine progress(console);
  MarkPairDeleted rewrite;
  const WalkOutcome outcome = WalkUserBase(usersFile, indexFile, InactivityClock(state.todayText),
                                           state.daysThreshold, progress, &rewrite);
  state.alreadyDeletedCount += outcome.totals.alreadyDeleted;
  switch (outcome.end) {
    case WalkEnd::kReadFailed:
      return ReadFailed(console);
    case WalkEnd::kFatal:
      return RunEnd::Fatal(outcome.error, CallSite(outcome.step));
    case WalkEnd::kComplete:
      break;
  }
  const SummaryTexts summary = Summary(outcome.totals);
  WriteCoded(console, ShortText("@X0309@003  \xFE @007phew! ") + summary.counts);
  if (!summary.alreadyDeleted.Empty()) console.PutText(summary.alreadyDeleted);
  console.MoveCursor(1, 18);
  return RunEnd::Stop();
}
