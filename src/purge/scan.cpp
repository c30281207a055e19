#include "purge/scan.h"

#include <string>

#include "purge/break_wait.h"
#include "purge/call_sites.h"
#include "purge/deletion.h"
#include "purge/progress_line.h"
#include "purge/run_log.h"
#include "screen/coded_writer.h"
#include "text/cp437.h"
#include "text/numbers.h"
#include "userbase/pair_batch.h"
#include "userbase/walk.h"

namespace {

// The right edge of the title picture's frame: the last column a status line may fill.
constexpr int kLastInnerColumn = 78;

// The part of the summary for users left in use, after what the summary has written on row 9: on
// that row when it fits inside the frame, else from the comma on the row below, under the counts.
void WriteLeftInUse(Console& console, const ShortText& left) {
  if (left.Empty()) return;
  const int last = console.CursorColumn() + static_cast<int>(left.Length()) - 1;
  if (console.CursorRow() != 9 || last <= kLastInnerColumn) {
    console.PutText(left);
    return;
  }
  console.PutText(",");
  console.MoveCursor(13, 10);
  console.PutText(left.Sub(3, left.Length()));
}

// The words of --keep that no user matched, on row 12: the words as they were given, in white
// and cut to the frame.
void WriteKeptNowhere(Console& console, const std::vector<std::string>& words) {
  if (words.empty()) return;
  std::string shown;
  for (const std::string& word : words) {
    if (!shown.empty()) shown += ", ";
    shown += Cp437FromGlyphs(word);
  }
  WriteCoded(console, "@X0312@003  \xFE @007no user matches --keep @015");
  const std::size_t room = static_cast<std::size_t>(kLastInnerColumn - console.CursorColumn() + 1);
  if (shown.size() > room) shown = shown.substr(0, room - 3) + "...";
  WriteShown(console, shown);
  console.SetForeground(7);
}

// The plain line names the record and the counts the scan had reached.
RunEnd ReadFailed(Console& console, const WalkOutcome& outcome) {
  const ShortText line = "something went wrong when the userbase was read, try again!";
  console.NewLine();
  WriteCodedLine(console, ShortText("@003  \xFE @007") + line);
  console.PutText("    maybe it was accessed by another program!");
  console.NewLine();
  ShowCursor(console);
  return RunEnd::Stop(run_exit::kNotDone,
                      "something went wrong when the userbase was read at record " +
                          std::to_string(outcome.failedRecord) + ", after " +
                          std::to_string(outcome.totals.scanned) + " scanned, " +
                          std::to_string(outcome.totals.deleted) + " deleted");
}

}  // namespace

RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    const RunState& state, RunLog& log, WaitClock& waitClock,
                    RunNotes* notes) {
  ProgressLine progress(console);
  BreakWait wait(console, &progress);
  PairBatch batch(usersFile, indexFile, log, waitClock, wait);
  PairDeletion deletion(log, batch);
  KeepList keep = state.keep;
  const WalkOutcome outcome =
      WalkUserBase(usersFile, indexFile, InactivityClock(state.todayText), state.daysThreshold,
                   progress, &deletion, console.BreakTaken(), waitClock, wait, &keep);
  // The last user's line goes into the model before anything else is written.
  progress.Show();
  if (notes != nullptr) notes->keptNowhere = keep.Unmatched();
  if (outcome.end != WalkEnd::kComplete) {
    // The records written so far on the disk before the end line; the run ends as it ends
    // whatever these answer.
    usersFile.Sync();
    indexFile.Sync();
  }
  switch (outcome.end) {
    case WalkEnd::kBroken:
      log.Ended(PurgeEnd::kBreak, outcome.totals);
      return RunEnd::Break();
    case WalkEnd::kStopped:
      return log.WriteFailed(console, deletion.LogError());
    case WalkEnd::kReadFailed:
      log.Ended(PurgeEnd::kReadFailure, outcome.totals);
      return ReadFailed(console, outcome);
    case WalkEnd::kFatal:
      log.Ended(PurgeEnd::kRuntimeError, outcome.totals, outcome.error);
      return RunEnd::Fatal(outcome.error, CallSite(outcome.step));
    case WalkEnd::kComplete:
      log.Ended(PurgeEnd::kComplete, outcome.totals);
      break;
  }
  const SummaryTexts summary = Summary(outcome.totals);
  WriteCoded(console, ShortText("@X0309@003  \xFE @007phew! ") + summary.counts);
  if (!summary.alreadyDeleted.Empty()) console.PutText(summary.alreadyDeleted);
  WriteLeftInUse(console, summary.left);
  WriteKeptNowhere(console, keep.Unmatched());
  console.MoveCursor(1, 18);
  return RunEnd::Stop(run_exit::kDone);
}
