#include "purgelog/log_recovery.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "hostfiles/record_file.h"
#include "purgelog/log_reading.h"

namespace {

constexpr int64_t kMaxTornBytes = std::numeric_limits<int32_t>::max();

// The name of the line `back` lines before the log's last, in a problem.
std::string LineBeforeTheLast(int64_t back) {
  return back == 0   ? std::string("its last line")
         : back == 1 ? std::string("the line before its last")
                     : "the line " + std::to_string(back) + " lines before its last";
}

// What the lines of the run cut short say, read once before anything is written.
struct RunLines {
  LogPlace start;     // its first line (counted from 1 within the run)
  int64_t lines = 0;  // how many it has
  bool ofUndo = false;
  int32_t namedUsers = 0;        // its delete, locked and changed lines
  int32_t leaves = 0;            // its leave lines
  std::vector<int32_t> settled;  // the records of its unfinished lines, in order
};

// Finds the first line of `run`, whose last line ends at `end`, by reading back while the lines
// belong to it. `problem` reports a line longer than any log line.
int FindRunStart(TextFile& log, int64_t end, int32_t run, RunLines* lines,
                 std::string* problem) {
  LogLinesBack back(log, end);
  lines->start = LogPlace{end, 1};
  for (;;) {
    std::string_view line;
    bool found = false;
    bool tooLong = false;
    if (const int error = back.Previous(&line, &found, &tooLong)) return error;
    if (tooLong) {
      *problem = TooLongProblem(LineBeforeTheLast(lines->lines));
      return file_error::kNone;
    }
    if (!found || LineRun(line) != run) return file_error::kNone;
    lines->start.offset = back.LineStart();
    ++lines->lines;
  }
}

// The kind of run and what it is known by, from one of its lines; false with `problem` for a
// line that does not belong there.
bool TakeLine(const LogEntry& entry, bool last, bool* kindKnown, RunLines* lines,
              std::string* problem) {
  if (!IsRecoveryLine(entry.event)) {
    if (*kindKnown && IsUndoLine(entry.event) != lines->ofUndo) {
      *problem = std::string("a ") + LogEventWord(entry.event) + " line in run " +
                 std::to_string(entry.run) + ", which is " + (lines->ofUndo ? "an undo" : "a purge");
      return false;
    }
    *kindKnown = true;
    lines->ofUndo = IsUndoLine(entry.event);
  }
  if (IsRunEnd(entry.event) && !last) {
    *problem = "run " + std::to_string(entry.run) + " goes on after its end";
    return false;
  }
  switch (entry.event) {
    case LogEvent::kDelete:
    case LogEvent::kRestore:
    case LogEvent::kLocked:
    case LogEvent::kChanged: ++lines->namedUsers; break;
    case LogEvent::kLeave: ++lines->leaves; break;
    case LogEvent::kUnfinished: lines->settled.push_back(entry.record); break;
    default: break;
  }
  return true;
}

// Reads the run's lines once, from its start to `end`: each must be a line of the log, of one
// kind of run. `problem` names the first that is not, by its place before the log's end.
int ReadRunLines(TextFile& log, int64_t end, RunLines* lines, std::string* problem) {
  LogReader reader(log, lines->start, end);
  LogEntry entry;
  bool kindKnown = false;
  for (;;) {
    std::string_view line;
    bool more = false;
    if (const int error = reader.NextLine(&line, &more, problem)) return error;
    if (!more) break;
    const std::string place = LineBeforeTheLast(lines->lines - reader.LineNumber());
    std::string why;
    if (!ParseLogLine(line, &entry, &why)) {
      *problem = place + " cannot be read: " + why;
      break;
    }
    if (!TakeLine(entry, reader.LineNumber() == lines->lines, &kindKnown, lines, &why)) {
      *problem = place + ": " + why;
      break;
    }
  }
  std::sort(lines->settled.begin(), lines->settled.end());
  return file_error::kNone;
}

int Append(TextFile& log, LogEntry& entry, int32_t run) {
  entry.run = run;
  return log.Append(LogLine(entry));
}

// Cuts off the bytes after the log's last line feed and appends a torn line giving their number.
// The torn line belongs to the run cut short or, when the torn bytes were the start line of a new
// run, to that run's number.
int CutTornLine(TextFile& log, const CutShortRun& found) {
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
  return error;
}

// Reads the run's changes from the log again and completes each one's pair, except those an
// earlier recovery already settled; writes an unfinished line for each pair left as it was.
// `*done` counts the pairs that end up whole.
RecoveryOutcome CompletePairs(TextFile& log, int64_t end, const RunLines& lines,
                              const PairWork& pairs, int32_t run, int32_t* done) {
  RecoveryOutcome outcome;
  const auto stop = [&](RecoveryStep step, int error) {
    outcome.step = step;
    outcome.error = error;
    return outcome;
  };
  const LogEvent change = lines.ofUndo ? LogEvent::kRestore : LogEvent::kDelete;
  LogReader reader(log, lines.start, end);
  LogEntry entry;
  for (;;) {
    bool more = false;
    if (const int error = reader.NextEntry(&entry, &more, &outcome.problem)) {
      return stop(RecoveryStep::kReading, error);
    }
    if (!outcome.problem.empty()) return stop(RecoveryStep::kReading, file_error::kNone);
    if (!more) return outcome;
    if (entry.event != change) continue;
    if (std::binary_search(lines.settled.begin(), lines.settled.end(), entry.record)) {
      ++outcome.left;
      continue;
    }
    outcome.record = entry.record;
    LogEntry unfinished;
    bool completed = false;
    bool broken = false;
    if (const int error = pairs.complete(lines.ofUndo, entry.record, entry.name, entry.statusWord,
                                         entry.deletedFlag, &completed, &unfinished.reason,
                                         &broken)) {
      return stop(RecoveryStep::kPair, error);
    }
    if (broken) return stop(RecoveryStep::kBroken, file_error::kNone);
    if (unfinished.reason.empty()) {
      ++*done;
      if (completed) ++outcome.completed;
      continue;
    }
    ++outcome.left;
    unfinished.event = LogEvent::kUnfinished;
    unfinished.record = entry.record;
    unfinished.name = entry.name;
    if (const int wrote = Append(log, unfinished, run)) return stop(RecoveryStep::kWriting, wrote);
  }
}

// The run's end line, ending "recovered", with the counts of what reached the files.
int EndLine(TextFile& log, const RunLines& lines, int32_t run, int32_t done, int32_t left) {
  LogEntry end;
  end.how = "recovered";
  if (lines.ofUndo) {
    end.event = LogEvent::kUndone;
    end.restored = done;
    end.left = lines.leaves + left;
  } else {
    end.event = LogEvent::kEnd;
    end.scanned = lines.namedUsers;
    end.deleted = done;
  }
  const int error = Append(log, end, run);
  return error != file_error::kNone ? error : log.Sync();
}

}  // namespace

int FindCutShortRun(TextFile& log, CutShortRun* found, std::string* problem) {
  *found = CutShortRun();
  problem->clear();
  int64_t length = 0;
  bool tooLong = false;
  if (const int error = log.Length(&length)) return error;
  if (const int error = FindWholeLength(log, length, &found->wholeLength, &tooLong)) return error;
  found->tornBytes = length - found->wholeLength;
  if (tooLong) {
    *problem = "its last " + std::to_string(found->tornBytes) +
               " bytes hold no line feed, more than one write of the log appends (" +
               std::to_string(kLongestAppend) + " bytes): they are no line of it";
    return file_error::kNone;
  }
  LogLinesBack lines(log, found->wholeLength);
  std::string_view line;
  bool any = false;
  if (const int error = lines.Previous(&line, &any, &tooLong)) return error;
  LogEntry last;
  std::string why;
  if (tooLong) {
    *problem = TooLongProblem("its last line");
  } else if (any && !ParseLogLine(line, &last, &why)) {
    *problem = "its last line cannot be read: " + why;
  }
  if (!any || !problem->empty()) return file_error::kNone;
  found->lastRun = last.run;
  if (IsRunEnd(last.event)) return file_error::kNone;
  found->run = last.run;
  // A run whose only line is a torn line was cut while writing its start line, so it changed
  // nothing and there is nothing to recover.
  if (last.event == LogEvent::kTorn) {
    if (const int error = lines.Previous(&line, &any, &tooLong)) return error;
    if (!any || tooLong || LineRun(line) != last.run) found->run = 0;
  }
  return file_error::kNone;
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
  RunLines lines;
  if (outcome.problem.empty() && found.run != 0) {
    int error = FindRunStart(log, found.wholeLength, found.run, &lines, &outcome.problem);
    if (error == file_error::kNone && outcome.problem.empty()) {
      error = ReadRunLines(log, found.wholeLength, &lines, &outcome.problem);
    }
    if (error != file_error::kNone) return stop(RecoveryStep::kReading, error);
  }
  if (!outcome.problem.empty()) return stop(RecoveryStep::kReading, file_error::kNone);
  if (!found.NeedsRecovery()) return outcome;
  if (found.tornBytes > 0) {
    if (const int error = CutTornLine(log, found)) return stop(RecoveryStep::kWriting, error);
  }
  if (found.run == 0) {
    const int error = log.Sync();
    return error != file_error::kNone ? stop(RecoveryStep::kWriting, error) : outcome;
  }
  int32_t done = 0;  // the changes whose pairs are whole
  RecoveryOutcome completed =
      CompletePairs(log, found.wholeLength, lines, pairs, found.run, &done);
  completed.found = found;
  if (completed.step != RecoveryStep::kDone) return completed;
  completed.record = 0;
  if (const int error = pairs.sync()) {
    completed.step = RecoveryStep::kSyncing;
    completed.error = error;
    return completed;
  }
  if (const int error = EndLine(log, lines, found.run, done, completed.left)) {
    completed.step = RecoveryStep::kWriting;
    completed.error = error;
  }
  return completed;
}
