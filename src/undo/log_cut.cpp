#include "undo/log_cut.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "hostfiles/file_error_text.h"
#include "text/shown_text.h"
#include "undo/undo_runs.h"

namespace {

// The bytes of kept lines written to the new log at a time.
constexpr std::size_t kWriteAtOnce = 64 * 1024;

// The day number of a start line's date (YYYY-MM-DD ...), or -1 when it holds none.
int32_t StartedDay(const std::string& started) {
  if (started.size() < 10 || started[4] != '-' || started[7] != '-') return -1;
  int32_t fields[3] = {0, 0, 0};
  const std::size_t from[3] = {0, 5, 8};
  const std::size_t length[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k) {
    for (std::size_t at = from[k]; at < from[k] + length[k]; ++at) {
      if (started[at] < '0' || started[at] > '9') return -1;
      fields[k] = fields[k] * 10 + (started[at] - '0');
    }
  }
  return DayNumber(fields[1], fields[2], fields[0]);
}

// The first reading: what PurgesLeft finds, and the first run that started on or after a day.
class CutChoice final : public RunVisitor {
 public:
  CutChoice(const std::string& dataPath, int32_t records, int32_t fromDay)
      : purges_(dataPath, records), fromDay_(fromDay) {}
  bool Line(const LoggedRun& run, const LogEntry& entry) override {
    return purges_.Line(run, entry);
  }
  void Ended(const LoggedRun& run) override {
    purges_.Ended(run);
    if (firstRecent_ == 0 && run.started && StartedDay(run.startedAt) >= fromDay_) {
      firstRecent_ = run.number;
    }
  }
  const PurgesLeft& Purges() const { return purges_; }
  int32_t FirstRecent() const { return firstRecent_; }

 private:
  PurgesLeft purges_;
  const int32_t fromDay_;
  int32_t firstRecent_ = 0;
};

// Which runs the cut keeps, decided on each run's first line.
struct KeepRule {
  int32_t before = 0;
  int32_t lastRun = 0;
  bool undoableToo = false;
  std::string dataPath;
  std::vector<int32_t> stillDeleting;  // PurgesLeft::StillDeleting

  bool Keeps(const LogEntry& first) const {
    if (first.run >= before || first.run == lastRun) return true;
    if (undoableToo || !IsRunStart(first.event)) return false;  // no undo takes that back
    if (first.dataPath != dataPath) return true;
    const int32_t purge = first.event == LogEvent::kPurge ? first.run : first.undoneRun;
    return std::binary_search(stillDeleting.begin(), stillDeleting.end(), purge);
  }
};

struct CutCounts {
  int64_t runsKept = 0;
  int64_t runsDropped = 0;
  int64_t keptBefore = 0;  // of the runs kept, those before the limit
  int64_t bytesDropped = 0;
};

// Reads the log's lines, run by run, deciding on each run at its first line, and counts what is
// kept and what dropped; the lines kept are appended to `to` (null: nowhere), byte for byte.
int CopyKept(TextFile& log, const KeepRule& rule, TextFile* to, CutCounts* counts,
             std::string* problem) {
  *counts = CutCounts{};
  LogReader reader(log);
  LogEntry entry;
  std::string kept;
  int32_t run = 0;
  bool keeping = false;
  for (;;) {
    std::string_view line;
    bool more = false;
    if (const int error = reader.NextLine(&line, &more, problem)) return error;
    if (!more) break;
    if (!reader.Parse(line, &entry, problem)) return file_error::kNone;
    if (run == 0 || entry.run != run) {
      run = entry.run;
      keeping = rule.Keeps(entry);
      ++(keeping ? counts->runsKept : counts->runsDropped);
      if (keeping && run < rule.before) ++counts->keptBefore;
    }
    if (!keeping) {
      counts->bytesDropped += static_cast<int64_t>(line.size()) + 1;
      continue;
    }
    if (to == nullptr) continue;
    kept.append(line.data(), line.size());
    kept += '\n';
    if (kept.size() >= kWriteAtOnce) {
      if (const int error = to->Append(kept)) return error;
      kept.clear();
    }
  }
  return to != nullptr && !kept.empty() ? to->Append(kept) : file_error::kNone;
}

// The first reading, over the log with its rotated part: the rule of the cut.
int ChooseRule(LogToCut& cut, const CutAsked& asked, KeepRule* rule, std::string* problem) {
  const int32_t fromDay =
      asked.age >= 0
          ? DayNumber(asked.today.month, asked.today.day, asked.today.year) - asked.age
          : std::numeric_limits<int32_t>::max();
  CutChoice choice(cut.dataPath, cut.records, fromDay);
  LogReader reader(cut.reading, cut.from);
  LogRuns runs;
  if (const int error = runs.Read(reader, choice, problem)) return error;
  rule->lastRun = runs.LastLineRun();
  rule->before = asked.before;
  if (asked.age >= 0) {
    const int64_t after = int64_t{rule->lastRun} + 1;
    rule->before = choice.FirstRecent() != 0
                       ? choice.FirstRecent()
                       : static_cast<int32_t>(std::min<int64_t>(after, INT32_MAX));
  }
  rule->undoableToo = asked.undoableToo;
  rule->dataPath = cut.dataPath;
  rule->stillDeleting = choice.Purges().StillDeleting();
  return file_error::kNone;
}

std::string CountsText(const CutCounts& counts, int32_t before) {
  std::string text = std::to_string(counts.runsDropped) +
                     (counts.runsDropped == 1 ? " run" : " runs") + " dropped (" +
                     std::to_string(counts.bytesDropped) + " bytes), " +
                     std::to_string(counts.runsKept) + " kept";
  if (counts.keptBefore > 0) {
    text += " (" + std::to_string(counts.keptBefore) + " of them before run " +
            std::to_string(before) + ": runs that an undo could still need)";
  }
  return text;
}

// Writes the kept lines to NAME.cut, puts it on the disk and renames it over the log; the
// status of the step that failed, with `*doing` naming it.
int WriteCutLog(LogToCut& cut, const KeepRule& rule, std::string* doing, std::string* problem) {
  const ShortText temporary = cut.name + ".cut";
  *doing = ShownText(temporary.View()) + " could not be written";
  // Left by a cut that stopped, as no other cut runs while this one holds the log's lock.
  const int removed = cut.files.RemoveTextFile(temporary);
  if (removed != file_error::kNone && removed != file_error::kFileNotFound) return removed;
  std::unique_ptr<TextFile> made;
  if (const int error =
          cut.files.OpenTextFile(temporary, TextAccess::kCreateNew, cut.name, &made)) {
    return error;
  }
  int64_t length = 0;
  CutCounts counts;
  int error = cut.log->Length(&length);
  if (error == file_error::kNone) error = CopyKept(*cut.log, rule, made.get(), &counts, problem);
  if (error == file_error::kNone && problem->empty()) error = made->Sync();
  int64_t lengthAfter = 0;
  if (error == file_error::kNone && problem->empty()) error = cut.log->Length(&lengthAfter);
  if (error == file_error::kNone && lengthAfter != length) *problem = "it grew while it was cut";
  const int closed = made->Close();
  if (error == file_error::kNone) error = closed;
  if (error == file_error::kNone && problem->empty()) {
    *doing = ShownText(temporary.View()) + " could not be renamed over it";
    // Where an open file keeps its name, the log's lock ends here: the run lock still keeps
    // this host's purges out, and another host's open of the log keeps the rename from it.
    if (!cut.files.RenamesOverOpenFiles()) {
      cut.log->Close();
      cut.log.reset();
    }
    error = cut.files.RenameTextFile(temporary, cut.name);
    if (error == file_error::kNone) return file_error::kNone;
  }
  cut.files.RemoveTextFile(temporary);
  return error;
}

}  // namespace

int CutTheLog(LogToCut& cut, const CutAsked& asked, std::ostream& out, std::ostream& err,
              const char* program) {
  const std::string shown = "the log " + ShownText(cut.name.View());
  const auto failed = [&](const std::string& what) {
    err << program << shown << what << '\n';
    return 1;
  };
  KeepRule rule;
  CutCounts counts;
  std::string problem;
  int error = ChooseRule(cut, asked, &rule, &problem);
  if (error == file_error::kNone && problem.empty() && cut.log) {
    error = CopyKept(*cut.log, rule, nullptr, &counts, &problem);
  }
  if (error != file_error::kNone) {
    return failed(" could not be read (" + FileErrorText(error) + "); nothing was changed");
  }
  if (!problem.empty()) return failed(", " + problem + "; nothing was changed");
  const std::string before = "before run " + std::to_string(rule.before);
  if (counts.runsDropped == 0) {
    out << "nothing to cut in " << shown << ' ' << before << ": " << CountsText(counts, rule.before)
        << '\n';
    return 0;
  }
  if (asked.dryRun) {
    out << "dry run, nothing is written: would cut " << shown << ' ' << before << ": "
        << CountsText(counts, rule.before) << '\n';
    return 0;
  }
  std::string doing;
  if (const int failure = WriteCutLog(cut, rule, &doing, &problem)) {
    return failed(" could not be cut: " + doing + " (" + FileErrorText(failure) +
                  "); nothing was changed");
  }
  if (!problem.empty()) return failed(" could not be cut: " + problem + "; nothing was changed");
  if (cut.log) {
    cut.log->Close();
    cut.log.reset();
  }
  out << "cut " << shown << ' ' << before << ": " << CountsText(counts, rule.before) << '\n';
  return 0;
}
