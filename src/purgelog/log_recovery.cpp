#include "purgelog/log_recovery.h"

#include <algorithm>
#include <limits>

#include "hostfiles/record_file.h"
#include "purgelog/log_reading.h"

namespace {

constexpr int64_t kMaxTornBytes = std::numeric_limits<int32_t>::max();

// Reads the lines of the last run into `found`; `problem` names one that is not a log line, by
// its place before the log's end.
void ReadLastRun(const std::vector<std::string>& lines, CutShortRun* found, std::string* problem) {
  bool started = false;
  bool ended = false;
  bool userLines = false;
  bool kindKnown = false;
  LogEntry entry;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t back = lines.size() - 1 - i;
    const std::string line =
        back == 0   ? std::string("its last line")
        : back == 1 ? std::string("the line before its last")
                    : "the line " + std::to_string(back) + " lines before its last";
    std::string why;
    if (!ParseLogLine(lines[i], &entry, &why)) {
      *problem = line + " cannot be read: " + why;
      return;
    }
    // Every line but a recovery's own is of a purge or of an undo, and a run's are all of one.
    const bool ofUndo = entry.event == LogEvent::kUndo || entry.event == LogEvent::kRestore ||
                        entry.event == LogEvent::kLeave || entry.event == LogEvent::kUndone;
    if (entry.event != LogEvent::kUnfinished && entry.event != LogEvent::kTorn) {
      if (kindKnown && ofUndo != found->ofUndo) {
        *problem = line + ": a " + LogEventWord(entry.event) + " line in run " +
                   std::to_string(entry.run) + ", which is " +
                   (found->ofUndo ? "an undo" : "a purge");
        return;
      }
      kindKnown = true;
      found->ofUndo = ofUndo;
    }
    switch (entry.event) {
      case LogEvent::kPurge:
      case LogEvent::kUndo: started = true; break;
      case LogEvent::kEnd:
      case LogEvent::kUndone: ended = true; break;
      case LogEvent::kDelete:
      case LogEvent::kRestore:
        ++found->namedUsers;
        found->changes.push_back(entry);
        userLines = true;
        break;
      case LogEvent::kLocked:
      case LogEvent::kChanged:
        ++found->namedUsers;
        userLines = true;
        break;
      case LogEvent::kLeave:
        ++found->leaves;
        userLines = true;
        break;
      case LogEvent::kUnfinished: found->settled.insert(entry.record); break;
      case LogEvent::kTorn: break;
    }
  }
  if (!ended && (started || userLines)) found->run = found->lastRun;
  if (found->run == 0) {
    found->changes.clear();
    found->settled.clear();
  }
}

int Append(TextFile& log, LogEntry& entry, int32_t run) {
  entry.run = run;
  return log.Append(LogLine(entry));
}

}  // namespace

int FindCutShortRun(TextFile& log, CutShortRun* found, std::string* problem) {
  *found = CutShortRun();
  problem->clear();
  int64_t length = 0;
  if (const int error = log.Length(&length)) return error;
  // The end of the log, read further back until it holds the last run's lines whole and the line
  // before them (of another run), or the log's start: a run's lines follow each other.
  for (int64_t want = 64 * 1024;; want *= 4) {
    const int64_t from = std::max<int64_t>(0, length - want);
    std::string tail;
    if (const int error =
            ReadTextRange(log, from, static_cast<std::size_t>(length - from), &tail)) {
      return error;
    }
    const std::size_t lastFeed = tail.rfind('\n');
    if (lastFeed == std::string::npos && from > 0) continue;
    found->wholeLength = lastFeed == std::string::npos ? 0 : from + static_cast<int64_t>(lastFeed) + 1;
    found->tornBytes = length - found->wholeLength;
    if (lastFeed == std::string::npos) return file_error::kNone;
    // The lines from the last back, while they are of the last line's run.
    std::vector<std::string> lines;
    std::size_t lineEnd = lastFeed;
    bool reachedStart = false;
    for (;;) {
      const std::size_t before = lineEnd == 0 ? std::string::npos : tail.rfind('\n', lineEnd - 1);
      if (before == std::string::npos && from > 0) break;  // its start is further back
      const std::size_t lineStart = before == std::string::npos ? 0 : before + 1;
      const std::string_view line = std::string_view(tail).substr(lineStart, lineEnd - lineStart);
      const int32_t run = LineRun(line);
      if (lines.empty()) found->lastRun = run;
      if (run != found->lastRun) {
        reachedStart = true;
        break;
      }
      lines.emplace_back(line);
      if (before == std::string::npos) {
        reachedStart = true;
        break;
      }
      lineEnd = before;
    }
    if (!reachedStart) continue;
    std::reverse(lines.begin(), lines.end());
    ReadLastRun(lines, found, problem);
    return file_error::kNone;
  }
}

RecoveryOutcome RecoverCutShortRun(TextFile& log, const PairWork& pairs) {
  RecoveryOutcome outcome;
  CutShortRun& found = outcome.found;
  const auto stop = [&](RecoveryStep step, int error) {
    outcome.step = step;
    outcome.error = error;
    return outcome;
  };
  if (const int error = FindCutShortRun(log, &found, &outcome.problem)) {
    return stop(RecoveryStep::kReading, error);
  }
  if (!outcome.problem.empty()) return stop(RecoveryStep::kReading, file_error::kNone);
  if (!found.NeedsRecovery()) return outcome;
  if (found.tornBytes > 0) {
    // The torn line is the run's cut short, or the start line of a run after the last that ended.
    LogEntry torn;
    torn.event = LogEvent::kTorn;
    torn.tornBytes = static_cast<int32_t>(std::min<int64_t>(found.tornBytes, kMaxTornBytes));
    // No number is left after the last there is: then the bytes are cut off without a line.
    const bool numbered = found.run != 0 || found.lastRun < std::numeric_limits<int32_t>::max();
    int error = log.Truncate(found.wholeLength);
    if (error == file_error::kNone) error = log.Sync();
    if (error == file_error::kNone && numbered) {
      error = Append(log, torn, found.run != 0 ? found.run : found.lastRun + 1);
    }
    if (error != file_error::kNone) return stop(RecoveryStep::kWriting, error);
  }
  if (found.run == 0) {
    const int error = log.Sync();
    return error != file_error::kNone ? stop(RecoveryStep::kWriting, error) : outcome;
  }
  int32_t done = 0;  // the delete or restore lines whose pairs are whole
  for (const LogEntry& change : found.changes) {
    if (found.settled.count(change.record) > 0) {
      ++outcome.left;
      continue;
    }
    outcome.record = change.record;
    LogEntry unfinished;
    bool completed = false;
    bool broken = false;
    if (const int error = pairs.complete(found.ofUndo, change.record, change.name,
                                         change.statusWord, change.deletedFlag, &completed,
                                         &unfinished.reason, &broken)) {
      return stop(RecoveryStep::kPair, error);
    }
    if (broken) return stop(RecoveryStep::kBroken, file_error::kNone);
    if (unfinished.reason.empty()) {
      ++done;
      if (completed) ++outcome.completed;
      continue;
    }
    ++outcome.left;
    unfinished.event = LogEvent::kUnfinished;
    unfinished.record = change.record;
    unfinished.name = change.name;
    if (const int wrote = Append(log, unfinished, found.run)) {
      return stop(RecoveryStep::kWriting, wrote);
    }
  }
  outcome.record = 0;
  if (const int error = pairs.sync()) return stop(RecoveryStep::kSyncing, error);
  LogEntry end;
  end.how = "recovered";
  if (found.ofUndo) {
    end.event = LogEvent::kUndone;
    end.restored = done;
    end.left = found.leaves + outcome.left;
  } else {
    end.event = LogEvent::kEnd;
    end.scanned = found.namedUsers;
    end.deleted = done;
  }
  int error = Append(log, end, found.run);
  if (error == file_error::kNone) error = log.Sync();
  return error != file_error::kNone ? stop(RecoveryStep::kWriting, error) : outcome;
}
