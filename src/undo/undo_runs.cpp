#include "undo/undo_runs.h"

#include "userbase/host_records.h"

namespace {

bool IsStart(LogEvent event) { return event == LogEvent::kPurge || event == LogEvent::kUndo; }
bool IsEnd(LogEvent event) { return event == LogEvent::kEnd || event == LogEvent::kUndone; }
bool OfUndo(LogEvent event) {
  return event == LogEvent::kUndo || event == LogEvent::kRestore || event == LogEvent::kLeave ||
         event == LogEvent::kUndone;
}

}  // namespace

bool LoggedRun::StoppedInTheMiddle() const {
  if (end == nullptr) return true;
  return end->how.rfind(IsUndo() ? "error" : "runtime-error", 0) == 0;
}

bool LogRuns::Group(const std::vector<LogEntry>& entries, std::string* problem) {
  runs_.clear();
  // The kind of each run, from the first of its lines.
  std::map<int32_t, bool> isUndo;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LogEntry& entry = entries[i];
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    LoggedRun& run = runs_[entry.run];
    run.number = entry.run;
    auto kind = isUndo.emplace(entry.run, OfUndo(entry.event)).first;
    if (kind->second != OfUndo(entry.event)) {
      *problem = where + "a " + LogEventWord(entry.event) + " line in run " +
                 std::to_string(entry.run) + ", which is " + (kind->second ? "an undo" : "a purge");
      return false;
    }
    if (run.end != nullptr) {
      *problem = where + "run " + std::to_string(entry.run) + " goes on after its end";
      return false;
    }
    if (IsStart(entry.event)) {
      if (run.start != nullptr || !run.users.empty()) {
        *problem = where + "run " + std::to_string(entry.run) +
                   (run.start != nullptr ? " starts again" : " starts after lines of its own");
        return false;
      }
      run.start = &entry;
    } else if (IsEnd(entry.event)) {
      run.end = &entry;
    } else {
      run.users.push_back(&entry);
    }
  }
  return true;
}

const LoggedRun* LogRuns::Find(int32_t number) const {
  auto found = runs_.find(number);
  return found == runs_.end() ? nullptr : &found->second;
}

const LoggedRun* LogRuns::LastPurge() const {
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
    if (run->second.IsPurge()) return &run->second;
  }
  return nullptr;
}

UndoHistory::UndoHistory(const LogRuns& runs, const LoggedRun& purge) {
  for (const LogEntry* user : purge.users) {
    if (user->event == LogEvent::kDelete) deletions_.push_back(user);
  }
  if (!deletions_.empty() && purge.StoppedInTheMiddle()) {
    halfPurged_.insert(deletions_.back()->record);
  }
  for (const auto& [number, run] : runs.Runs()) {
    const bool undoesIt = run.IsUndo() && run.start->undoneRun == purge.number;
    const bool later = !run.IsUndo() && number > purge.number;
    // An undo that stopped in the middle may have stopped at the pair of its last restore line,
    // anywhere from before its first write to after its last: that pair is decided on as it is.
    const LogEntry* unfinished = nullptr;
    if (undoesIt && run.StoppedInTheMiddle() && !run.users.empty() &&
        run.users.back()->event == LogEvent::kRestore) {
      unfinished = run.users.back();
      halfRestored_.insert(unfinished->record);
    }
    for (const LogEntry* user : run.users) {
      if (undoesIt && user->event == LogEvent::kRestore && user != unfinished) {
        restoredBy_.emplace(user->record, number);
      }
      if (later && user->event == LogEvent::kDelete) deletedAgain_.emplace(user->record, number);
    }
  }
}

std::string UndoHistory::Reason(int32_t record) const {
  auto restored = restoredBy_.find(record);
  if (restored != restoredBy_.end()) {
    return "already restored (run " + std::to_string(restored->second) + ")";
  }
  auto again = deletedAgain_.find(record);
  if (again != deletedAgain_.end()) {
    return "deleted again (run " + std::to_string(again->second) + ")";
  }
  return "";
}

std::string LeaveReason(const LogEntry& deletion, HalfWritten halfWritten,
                        const uint8_t* userBytes, const uint8_t* indexBytes) {
  if (userBytes == nullptr || indexBytes == nullptr) return "record gone";
  if (UserNameAt(userBytes) != deletion.name) return "renamed";
  const uint16_t status = StatusWordAt(userBytes);
  const uint8_t flag = DeletedFlagAt(indexBytes);
  const bool statusHeld = status == deletion.statusWord;
  const bool flagHeld = flag == deletion.deletedFlag;
  if (status == 16 && flag == 1) return "";
  if (halfWritten.byPurge && status == 16 && flagHeld) return "";
  if (halfWritten.byUndo && statusHeld && flag == 1) return "";
  if ((halfWritten.byPurge || halfWritten.byUndo) && statusHeld && flagHeld) {
    return "as before the purge";
  }
  if (status != 16) return "status word now " + std::to_string(status);
  return "deletion flag now " + std::to_string(flag);
}
