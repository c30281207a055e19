/*
 * Builds the text that --brief writes when a run is over. BriefOutput gathers the run's facts from
 * the command line, the log and the notes into a BriefRun, and BriefLine strings them together
 * behind the path and the days. EndText picks the wording of the end, with CountsText for a run
 * that got through. ShownText goes over the joined line last, so the closing line feed is the one
 * byte added after it.
 */
#include "purge/brief_line.h"

#include "screen/plain_presenter.h"
#include "text/shown_text.h"

namespace {

std::string Count(int32_t count, const char* what) {
  return std::to_string(count) + " " + what;
}

// The counts of a run that reached its summary, or of a dry run's.
std::string CountsText(const WalkTotals& totals, bool dryRun) {
  // Each word but the last brings its own comma. A dry run over 12 users gives "dry run: 12
  // scanned, 3 would be deleted, 2 already deleted, 7 left, nothing written".
  std::string text = (dryRun ? "dry run: " : "") + Count(totals.scanned, "scanned, ") +
                     Count(totals.deleted, dryRun ? "would be deleted, " : "deleted, ") +
                     Count(totals.alreadyDeleted, "already deleted, ") +
                     Count(totals.left, "left");
  if (totals.keptByOption > 0) text += ", " + Count(totals.keptByOption, "kept by --keep");
  return dryRun ? text + ", nothing written" : text;
}

// How the run ended, after "PATH DAYS: ".
std::string EndText(const RunEnd& end, const BriefRun& run) {
  const WalkTotals& totals = run.totals;
  // Tested before the break and the status, so a fatal end always shows its runtime error.
  if (end.fatal) {
    // The message's line ends come off here, as ShownText would turn them into glyphs in the
    // middle of the line.
    std::string text = RuntimeErrorText(end.exitStatus, end.where);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  if (end.broken) {
    return "stopped by a break after " + Count(totals.scanned, "scanned, ") +
           Count(totals.deleted, "deleted");
  }
  if (end.exitStatus == run_exit::kDone) {
    const std::string text = CountsText(totals, run.dryRun);
    return run.brake.empty() ? text : text + "; " + run.brake;
  }
  return end.why.empty() ? "stopped, exit status " + std::to_string(end.exitStatus) : end.why;
}

}  // namespace

std::string BriefLine(const RunEnd& end, const BriefRun& run) {
  std::string line = "dormcut: " + run.hostPath + " " + run.days + ": " + EndText(end, run);
  if (!run.userBase.empty()) line += "; " + run.userBase;
  for (std::size_t at = 0; at < run.keptNowhere.size(); ++at) {
    line += (at == 0 ? "; no user matches --keep " : ", ") + run.keptNowhere[at];
  }
  if (run.run > 0) line += "; run " + std::to_string(run.run) + " in " + run.logName;
  return ShownText(line) + "\n";
}

std::string BriefOutput(const PurgeCommandLine& line, const RunEnd& end, const RunLog& log,
                        const Console& screen, const RunNotes& notes) {
  // The status is tested too, because the day count is still unchecked text when the command is
  // read as kPurge.
  if (line.command != Command::kPurge || end.exitStatus == run_exit::kBadCommandLine) {
    return PlainScreenText(screen);
  }
  BriefRun run;
  run.hostPath = line.path;
  run.days = line.days;
  run.totals = notes.dryRun ? notes.wouldBe : log.Totals();
  run.dryRun = notes.dryRun;
  run.brake = notes.brake;
  run.run = log.Run();
  run.logName = log.Name().String();
  // The data directory's bytes as the title screen shows them: each its code-page-437 glyph.
  if (!notes.dataElsewhere.Empty()) {
    run.userBase = "user base in " + ShownText(notes.dataElsewhere.View(), TextBytes::kCp437) +
                   " (named in tarnwick.dat)";
  }
  run.keptNowhere = notes.keptNowhere;
  return BriefLine(end, run);
}
