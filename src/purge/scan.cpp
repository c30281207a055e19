#include "purge/scan.h"

#include <string>
#include <utility>

#include "purge/deletion.h"
#include "purge/progress_line.h"
#include "purge/run_log.h"
#include "screen/coded_writer.h"
#include "text/cp437.h"
#include "text/numbers.h"
#include "text/shown_text.h"
#include "userbase/break_wait.h"
#include "userbase/pair_batch.h"
#include "userbase/walk.h"

namespace {

// The right edge of the title picture's frame: the last column a status line may fill.
constexpr int kLastInnerColumn = 78;

// A part of the summary (", L left in use"), after what the summary has written on row 9: on that
// row when it fits inside the frame, else from the comma on the row below, under the counts.
void WriteAfterCounts(Console& console, const ShortText& left) {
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
RunEnd ReadFailed(Console& console, const WalkResult& walked) {
  const ShortText line = "something went wrong when the userbase was read, try again!";
  console.NewLine();
  WriteCodedLine(console, ShortText("@003  \xFE @007") + line);
  console.PutText("    maybe it was accessed by another program!");
  console.NewLine();
  ShowCursor(console);
  return RunEnd::Stop(run_exit::kNotDone,
                      "something went wrong when the userbase was read at record " +
                          std::to_string(walked.outcome.record) + ", after " +
                          std::to_string(walked.totals.scanned) + " scanned, " +
                          std::to_string(walked.totals.deleted) + " deleted");
}

// The summary of a scan that reached its end, on row 9, and the --keep words that no user matched;
// the cursor parked on row 18.
void WriteSummary(Console& console, const WalkTotals& totals,
                  const std::vector<std::string>& keptNowhere) {
  const SummaryTexts summary = Summary(totals);
  WriteCoded(console, ShortText("@X0309@003  \xFE @007phew! ") + summary.counts);
  if (!summary.alreadyDeleted.Empty()) console.PutText(summary.alreadyDeleted);
  WriteAfterCounts(console, summary.left);
  WriteKeptNowhere(console, keptNowhere);
  console.MoveCursor(1, 18);
}

// What is likely wrong when the brake names it, on a status line from `at` (a position code), the
// last call as the host's bytes; answers the same for a plain line (the last call's glyphs), or
// "" for nothing named.
std::string WriteSuspect(Console& console, const BrakeVerdict& verdict, const char* at) {
  const std::string suspect = BrakeSuspectText(verdict, verdict.newestLastCall);
  if (suspect.empty()) return "";
  WriteCoded(console, ShortText(at) + "@003  \xFE @007");
  WriteShown(console, suspect);
  return BrakeSuspectText(verdict, ShownText(verdict.newestLastCall, TextBytes::kCp437));
}

// How the scan ended, in the log and on the console: the records written so far on the disk
// before the end line (the run ends as it ends whatever these answer) when the walk did not reach
// its end, the summary when it did. `logError` is the status of the log's write that stopped it.
RunEnd EndScan(Console& console, RecordFile& usersFile, RecordFile& indexFile, RunLog& log,
               const WalkResult& walked, int logError,
               const std::vector<std::string>& keptNowhere) {
  const StepOutcome& outcome = walked.outcome;
  if (!outcome.Is(StepEnd::kDone)) {
    usersFile.Sync();
    indexFile.Sync();
  }
  switch (outcome.end) {
    case StepEnd::kBroken:
      log.Ended(PurgeEnd::kBreak, walked.totals);
      return RunEnd::Break();
    case StepEnd::kStopped:
      return log.WriteFailed(console, logError);
    case StepEnd::kReadFailed:
      log.Ended(PurgeEnd::kReadFailure, walked.totals);
      return ReadFailed(console, walked);
    case StepEnd::kFailed:
      log.Ended(PurgeEnd::kRuntimeError, walked.totals, outcome.error);
      return RunEnd::Fatal(outcome);
    default:  // kDone: the other ends are no walk's
      break;
  }
  log.Ended(PurgeEnd::kComplete, walked.totals);
  WriteSummary(console, walked.totals, keptNowhere);
  return RunEnd::Stop(run_exit::kDone);
}

}  // namespace

RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    const RunState& state, RunLog& log, WaitClock& waitClock,
                    RunNotes* notes, const RecordSet* chosen) {
  ProgressLine progress(console);
  BreakWait wait(&console.BreakTaken(), &progress);
  PairBatch batch(usersFile, indexFile, log, waitClock, wait);
  PairDeletion deletion(log, batch, chosen);
  KeepList keep = state.keep;
  const WalkResult walked =
      WalkUserBase(usersFile, indexFile, InactivityClock(state.todayText), state.daysThreshold,
                   progress, &deletion, console.BreakTaken(), waitClock, wait, &keep);
  // The last user's line goes into the model before anything else is written.
  progress.Show();
  if (notes != nullptr) notes->keptNowhere = keep.Unmatched();
  return EndScan(console, usersFile, indexFile, log, walked, deletion.LogError(),
                 keep.Unmatched());
}

RunEnd EndWithNobodyToDelete(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                             RunLog& log, const DecidedRun& decided, RunNotes* notes) {
  if (notes != nullptr) notes->keptNowhere = decided.keptNowhere;
  for (const auto& [file, step] : {std::make_pair(&usersFile, FileStep::kCloseUsers),
                                   std::make_pair(&indexFile, FileStep::kCloseIndex)}) {
    if (const int error = file->Close()) {
      log.Ended(PurgeEnd::kRuntimeError, decided.totals, error);
      return RunEnd::Fatal(StepOutcome::Failed(step, error));
    }
  }
  log.Ended(PurgeEnd::kComplete, decided.totals);
  WriteSummary(console, decided.totals, decided.keptNowhere);
  return RunEnd::Stop(run_exit::kDone);
}

RunEnd DecideOverUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                          const RunState& state, WaitClock& waitClock, WalkFiles atEnd,
                          DecidedRun* decided) {
  ProgressLine progress(console);
  BreakWait wait(&console.BreakTaken(), &progress);
  BrakeCount count(progress, state.keep);
  KeepList keep = state.keep;
  const WalkResult walked =
      WalkUserBase(usersFile, indexFile, InactivityClock(state.todayText), state.daysThreshold,
                   count, nullptr, console.BreakTaken(), waitClock, wait, &keep, atEnd);
  progress.Show();
  decided->totals = walked.totals;
  decided->keptNowhere = keep.Unmatched();
  switch (walked.outcome.end) {
    case StepEnd::kBroken: return RunEnd::Break();
    case StepEnd::kReadFailed: return ReadFailed(console, walked);
    case StepEnd::kFailed: return RunEnd::Fatal(walked.outcome);
    default: break;  // kDone: with no rewriter, the walk stops for no reason of its own
  }
  decided->chosen = count.Chosen();
  decided->verdict = JudgeBrake(state.maxDelete, count, walked.totals.deleted,
                                state.daysThreshold, state.todayText.String());
  return RunEnd::GoOn();
}

RunEnd WriteBrakeRefusal(Console& console, const RunState& state, const DecidedRun& decided) {
  const std::string refusal = BrakeRefusalText(state.maxDelete, decided.verdict, false);
  WriteCoded(console, "@X0309@003  \xFE @007");
  console.PutText(ShortText(refusal));
  const std::string suspect = WriteSuspect(console, decided.verdict, "@X0310");
  WriteKeptNowhere(console, decided.keptNowhere);
  console.MoveCursor(1, 18);
  std::string why = BrakeRefusalText(state.maxDelete, decided.verdict, true);
  if (!suspect.empty()) why += "; " + suspect;
  return RunEnd::Stop(run_exit::kNotDone, why);
}

RunEnd WriteDryRunSummary(Console& console, const RunState& state, const DecidedRun& decided,
                          RunNotes* notes) {
  const WalkTotals& totals = decided.totals;
  const SummaryTexts summary = Summary(totals);
  WriteCoded(console, ShortText("@X0309@003  \xFE @007dry run: ") + IntText(totals.scanned) +
                          " users scanned, and " + IntText(totals.deleted) + " would be deleted");
  WriteAfterCounts(console, summary.alreadyDeleted);
  WriteAfterCounts(console, summary.left);
  std::string brake;
  if (state.maxDelete.given) {
    brake = BrakeDryRunText(state.maxDelete, decided.verdict);
    WriteCoded(console, "@X0313@003  \xFE @007");
    console.PutText(ShortText(brake));
    // Below the frame: the rows inside it are taken.
    const std::string suspect = WriteSuspect(console, decided.verdict, "@X0317");
    if (!suspect.empty()) brake += "; " + suspect;
  }
  WriteKeptNowhere(console, decided.keptNowhere);
  console.MoveCursor(1, 18);
  if (notes != nullptr) {
    notes->dryRun = true;
    notes->wouldBe = totals;
    notes->brake = brake;
    notes->keptNowhere = decided.keptNowhere;
  }
  return RunEnd::Stop(run_exit::kDone);
}
