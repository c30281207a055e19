#include "undo/undo_runs.h"

#include <deque>
#include <string_view>

#include "hostfiles/record_file.h"
#include "userbase/host_records.h"
#include "userbase/pair_batch.h"
#include "userbase/pair_redo.h"

namespace {

bool IsStart(LogEvent event) { return event == LogEvent::kPurge || event == LogEvent::kUndo; }
bool IsEnd(LogEvent event) { return event == LogEvent::kEnd || event == LogEvent::kUndone; }
bool OfUndo(LogEvent event) {
  return event == LogEvent::kUndo || event == LogEvent::kRestore || event == LogEvent::kLeave ||
         event == LogEvent::kUndone;
}

// Keeps the lowest run number for `record`.
void KeepFirst(std::map<int32_t, int32_t>* runs, int32_t record, int32_t run) {
  const auto kept = runs->emplace(record, run);
  if (!kept.second && run < kept.first->second) kept.first->second = run;
}

// The lines a recovery adds to a run of either kind.
bool OfEitherKind(LogEvent event) {
  return event == LogEvent::kTorn || event == LogEvent::kUnfinished;
}

}  // namespace

int LogRuns::Read(LogReader& reader, std::string* problem) {
  problem->clear();
  runs_.clear();
  lastLineRun_ = 0;
  length_ = 0;
  LogEntry entry;
  for (;;) {
    bool more = false;
    if (const int error = reader.NextEntry(&entry, &more, problem)) return error;
    if (!more || !Add(entry, reader.LineNumber(), problem)) break;
    lastLineRun_ = entry.run;
    length_ = reader.Offset();
  }
  return file_error::kNone;
}

bool LogRuns::Add(const LogEntry& entry, int64_t lineNumber, std::string* problem) {
  const auto fail = [&](const std::string& what) {
    *problem = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  const auto run = [&] { return "run " + std::to_string(entry.run); };
  const auto [place, first] = runs_.try_emplace(entry.run);
  LoggedRun& logged = place->second;
  if (first) {
    logged.number = entry.run;
    logged.ofUndo = OfUndo(entry.event);
  }
  if (OfEitherKind(entry.event)) {
    if (logged.ended) return fail(run() + " goes on after its end");
    return true;
  }
  if (logged.ofUndo != OfUndo(entry.event)) {
    return fail(std::string("a ") + LogEventWord(entry.event) + " line in " + run() +
                ", which is " + (logged.ofUndo ? "an undo" : "a purge"));
  }
  if (logged.ended) return fail(run() + " goes on after its end");
  if (IsStart(entry.event)) {
    if (logged.started || logged.userLines > 0) {
      return fail(run() + (logged.started ? " starts again" : " starts after lines of its own"));
    }
    logged.started = true;
    logged.startedAt = entry.started;
    logged.hostPath = entry.hostPath;
    logged.dataPath = entry.dataPath;
    logged.daysThreshold = entry.daysThreshold;
    logged.undoneRun = entry.undoneRun;
  } else if (IsEnd(entry.event)) {
    logged.ended = true;
    logged.scanned = entry.scanned;
    logged.deleted = entry.deleted;
    logged.alreadyDeleted = entry.alreadyDeleted;
    logged.restored = entry.restored;
    logged.left = entry.left;
    logged.endWord = entry.how;
    ReadLoggedEnd(entry.event, entry.how, &logged.end);  // a line that reads ends its run so
  } else {
    ++logged.userLines;
    if (entry.event == LogEvent::kDelete || entry.event == LogEvent::kRestore) {
      ++logged.changedUsers;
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

std::string ReasonText(const UserReason& reason) {
  const std::string number = std::to_string(reason.number);
  switch (reason.why) {
    case LeaveWhy::kNone: return "";
    case LeaveWhy::kAlreadyRestored: return "already restored (run " + number + ")";
    case LeaveWhy::kDeletedAgain: return "deleted again (run " + number + ")";
    case LeaveWhy::kLocked: return "locked by another program";
    case LeaveWhy::kRecordGone: return "record gone";
    case LeaveWhy::kRenamed: return "renamed";
    case LeaveWhy::kAsBeforeThePurge: return "as before the purge";
    case LeaveWhy::kStatusWordNow: return "status word now " + number;
    case LeaveWhy::kDeletionFlagNow: return "deletion flag now " + number;
  }
  return "";
}

int UndoHistory::Read(LogReader& reader, const LogRuns& runs, const LoggedRun& purge,
                      std::string* problem) {
  // The runs whose lines are read; the lines of every other run are passed over unread.
  enum class Role { kThePurge, kItsUndo, kLaterPurge };
  std::map<int32_t, Role> roles;
  for (const auto& [number, run] : runs.Runs()) {
    if (number == purge.number) {
      roles.emplace(number, Role::kThePurge);
    } else if (run.IsUndo() && run.undoneRun == purge.number) {
      roles.emplace(number, Role::kItsUndo);
    } else if (!run.ofUndo && number > purge.number &&
               (!run.started || run.dataPath == purge.dataPath)) {
      // Not a purge of another user base that shares the log: its record numbers are not these.
      roles.emplace(number, Role::kLaterPurge);
    }
  }
  problem->clear();
  deletions_.clear();
  restoredBy_.clear();
  deletedAgain_.clear();
  halfPurged_.clear();
  halfRestored_.clear();
  inAnyOrder_.clear();
  // The restore lines each undo of the purge wrote last, as many as one batch holds, kept aside:
  // the pairs of a batch are written only after all its lines, so only a later batch's line, or
  // the run's end line, shows them written.
  std::map<int32_t, std::deque<int32_t>> lastRestores;  // undo run: records
  // The users each undo restored, and the pairs of the purge and of its undos that a recovery
  // left unfinished: such a pair may hold one of its records as written.
  std::vector<std::pair<int32_t, int32_t>> restores;  // undo run, record
  std::set<std::pair<int32_t, int32_t>> unfinished;   // run, record
  LogEntry entry;
  for (;;) {
    std::string_view line;
    bool more = false;
    if (const int error = reader.NextLine(&line, &more, problem)) return error;
    if (!more) break;
    const auto role = roles.find(LineRun(line));
    if (role == roles.end()) continue;
    if (!reader.Parse(line, &entry, problem)) break;
    switch (role->second) {
      case Role::kThePurge:
        if (entry.event == LogEvent::kDelete) deletions_.push_back(std::move(entry));
        if (entry.event == LogEvent::kUnfinished) halfPurged_.insert(entry.record);
        break;
      case Role::kItsUndo:
        if (entry.event == LogEvent::kRestore && !runs.Find(entry.run)->ended) {
          // No end line: cut short (a power cut, a kill), perhaps before its writes were synced.
          halfRestored_.insert(entry.record);
          inAnyOrder_.insert(entry.record);
        } else if (entry.event == LogEvent::kRestore) {
          std::deque<int32_t>& pending = lastRestores[entry.run];
          pending.push_back(entry.record);
          if (pending.size() > kBatchPairs) {
            restores.emplace_back(entry.run, pending.front());
            pending.pop_front();
          }
        }
        if (entry.event == LogEvent::kUnfinished) unfinished.emplace(entry.run, entry.record);
        break;
      case Role::kLaterPurge:
        if (entry.event == LogEvent::kDelete) KeepFirst(&deletedAgain_, entry.record, entry.run);
        break;
    }
  }
  // A purge writes the lines of a batch of pairs before their writes: one that stopped in the
  // middle may have stopped at any pair of its last batch, anywhere from before its first write
  // to after its last, so those pairs are decided on as they are. The record files are synced
  // only before the end line: of a run cut short with no end line, a power cut may have lost any
  // of its writes, so every pair it logged is decided on as it is.
  if (purge.StoppedInTheMiddle()) {
    const std::size_t from =
        purge.ended && deletions_.size() > kBatchPairs ? deletions_.size() - kBatchPairs : 0;
    for (std::size_t at = from; at < deletions_.size(); ++at) {
      halfPurged_.insert(deletions_[at].record);
      if (!purge.ended) inAnyOrder_.insert(deletions_[at].record);
    }
  }
  // The same for the last batch of an undo's restores (an undo with no end line had every one
  // taken as perhaps half written above); every other restore is done.
  for (const auto& [undoRun, records] : lastRestores) {
    const bool stopped = runs.Find(undoRun)->StoppedInTheMiddle();
    for (int32_t record : records) {
      if (stopped) {
        halfRestored_.insert(record);
      } else {
        restores.emplace_back(undoRun, record);
      }
    }
  }
  // A restore that a recovery left unfinished was not done.
  for (const auto& [undoRun, record] : restores) {
    if (unfinished.count({undoRun, record}) > 0) {
      halfRestored_.insert(record);
    } else {
      KeepFirst(&restoredBy_, record, undoRun);
    }
  }
  return file_error::kNone;
}

UserReason UndoHistory::Reason(int32_t record) const {
  auto restored = restoredBy_.find(record);
  if (restored != restoredBy_.end()) return {LeaveWhy::kAlreadyRestored, restored->second};
  auto again = deletedAgain_.find(record);
  if (again != deletedAgain_.end()) return {LeaveWhy::kDeletedAgain, again->second};
  return {};
}

bool UndoHistory::LeavesEveryone() const {
  for (const LogEntry& deletion : deletions_) {
    if (!Reason(deletion.record).Leaves()) return false;
  }
  return true;
}

UserReason LeaveReason(const LogEntry& deletion, HalfWritten halfWritten, const uint8_t* userBytes,
                       const uint8_t* indexBytes) {
  if (userBytes == nullptr || indexBytes == nullptr) return {LeaveWhy::kRecordGone};
  if (!HoldsUserName(userBytes, deletion.name)) return {LeaveWhy::kRenamed};
  const uint16_t status = StatusWordAt(userBytes);
  const uint8_t flag = DeletedFlagAt(indexBytes);
  const bool statusHeld = status == deletion.statusWord;
  const bool flagHeld = flag == deletion.deletedFlag;
  if (status == 16 && flag == 1) return {};
  if (halfWritten.byPurge && status == 16 && flagHeld) return {};
  if (halfWritten.byUndo && statusHeld && flag == 1) return {};
  const bool half = halfWritten.byPurge || halfWritten.byUndo;
  if (half && statusHeld && flagHeld) return {LeaveWhy::kAsBeforeThePurge};
  // The writes of a run cut short by a power cut reach the disk in any order: either record
  // may be written without the other.
  if (half && halfWritten.inAnyOrder && (status == 16 || statusHeld) && (flag == 1 || flagHeld)) {
    return {};
  }
  if (status != 16) return {LeaveWhy::kStatusWordNow, status};
  return {LeaveWhy::kDeletionFlagNow, flag};
}
