#include "undo/undo_runs.h"

#include <algorithm>
#include <string_view>

#include "hostfiles/record_file.h"
#include "userbase/host_records.h"
#include "userbase/pair_batch.h"
#include "userbase/pair_redo.h"

namespace {


// `run` as a run of which no line is read yet, its texts keeping their room: a log of many
// runs makes no new room for each.
void StartAfresh(LoggedRun* run) {
  for (std::string* text : {&run->startedAt, &run->hostPath, &run->dataPath, &run->endWord}) {
    text->clear();
  }
  std::string startedAt = std::move(run->startedAt);
  std::string hostPath = std::move(run->hostPath);
  std::string dataPath = std::move(run->dataPath);
  std::string endWord = std::move(run->endWord);
  *run = LoggedRun();
  run->startedAt = std::move(startedAt);
  run->hostPath = std::move(hostPath);
  run->dataPath = std::move(dataPath);
  run->endWord = std::move(endWord);
}

// The fields of a start line or an end line taken into its run.
void TakeStart(const LogEntry& entry, LoggedRun* run) {
  run->started = true;
  run->startedAt = entry.started;
  run->hostPath = entry.hostPath;
  run->dataPath = entry.dataPath;
  run->daysThreshold = entry.daysThreshold;
  run->undoneRun = entry.undoneRun;
}

void TakeEnd(const LogEntry& entry, LoggedRun* run) {
  run->ended = true;
  run->scanned = entry.scanned;
  run->deleted = entry.deleted;
  run->alreadyDeleted = entry.alreadyDeleted;
  run->restored = entry.restored;
  run->left = entry.left;
  run->endWord = entry.how;
  ReadLoggedEnd(entry.event, entry.how, &run->end);  // a line that reads ends its run so
}

// A purge whose lines may be of this user base's records: one of it, or one whose start line is
// not in the log (which user base it purged is not known).
bool MayBeOfThisBase(const LoggedRun& run, const std::string& dataPath) {
  return !run.ofUndo && (!run.started || run.dataPath == dataPath);
}

}  // namespace

int LogRuns::Read(LogReader& reader, RunVisitor& visitor, std::string* problem) {
  problem->clear();
  LogEntry entry;
  for (;;) {
    bool more = false;
    if (const int error = reader.NextEntry(&entry, &more, problem)) return error;
    if (!more || !Add(entry, reader, visitor, problem)) break;
    lastLineRun_ = entry.run;
    length_ = reader.Offset();
    lines_ = reader.LineNumber();
    if (!visitor.Line(run_, entry)) {
      stopped_ = true;
      return file_error::kNone;
    }
  }
  if (inRun_ && problem->empty()) {
    run_.endOffset = length_;
    visitor.Ended(run_);
  }
  return file_error::kNone;
}

bool LogRuns::Add(const LogEntry& entry, const LogReader& reader, RunVisitor& visitor,
                  std::string* problem) {
  const auto fail = [&](const std::string& what) {
    *problem = "line " + std::to_string(reader.LineNumber()) + ": " + what;
    return false;
  };
  const auto run = [&] { return "run " + std::to_string(entry.run); };
  if (!inRun_ || entry.run != run_.number) {
    if (inRun_) {
      if (entry.run < run_.number) {
        return fail(run() + " comes after run " + std::to_string(run_.number));
      }
      run_.endOffset = reader.LineStart();
      visitor.Ended(run_);
    }
    StartAfresh(&run_);
    run_.number = entry.run;
    run_.ofUndo = IsUndoLine(entry.event);
    run_.first = reader.Place();
    inRun_ = true;
  }
  if (run_.ended) return fail(run() + " goes on after its end");
  if (IsRecoveryLine(entry.event)) {
    if (entry.event == LogEvent::kUnfinished) ++run_.unfinished;
    return true;
  }
  if (run_.ofUndo != IsUndoLine(entry.event)) {
    return fail(std::string("a ") + LogEventWord(entry.event) + " line in " + run() + ", which is " +
                (run_.ofUndo ? "an undo" : "a purge"));
  }
  if (IsRunStart(entry.event)) {
    if (run_.started || run_.userLines > 0) {
      return fail(run() + (run_.started ? " starts again" : " starts after lines of its own"));
    }
    TakeStart(entry, &run_);
  } else if (IsRunEnd(entry.event)) {
    TakeEnd(entry, &run_);
  } else {
    ++run_.userLines;
    if (entry.event == LogEvent::kDelete || entry.event == LogEvent::kRestore) ++run_.changedUsers;
  }
  return true;
}

bool PurgesLeft::Line(const LoggedRun& run, const LogEntry& entry) {
  if (run.ofUndo) {
    if (run.started) UndoLine(run, entry);
  } else {
    PurgeLine(run, entry);
  }
  return true;
}

void PurgesLeft::PurgeLine(const LoggedRun& run, const LogEntry& entry) {
  if (!MayBeOfThisBase(run, dataPath_)) return;
  // A purge whose start line is lost may have deleted this base's users again: it takes them
  // from the purges before it, but cannot be taken back itself.
  const int32_t purge = run.started ? run.number : 0;
  if (entry.event == LogEvent::kDelete) {
    Set(entry.record, purge);
    const auto at = static_cast<std::size_t>(entry.record);
    if (users_ != nullptr && at < named_.size()) named_[at] = users_->NamesName(entry.name);
  }
  if (entry.event == LogEvent::kUnfinished && purge != 0 && DeletedBy(entry.record) == purge) {
    Set(entry.record, 0);
  }
}

void PurgesLeft::UndoLine(const LoggedRun& run, const LogEntry& entry) {
  const int32_t record = entry.record;
  if (entry.event == LogEvent::kRestore) {
    const std::size_t slot = restoreCount_++ % kBatchPairs;
    if (lastRestores_.size() <= slot) lastRestores_.resize(slot + 1);
    lastRestores_[slot] = record;
    if (DeletedBy(record) != run.undoneRun) return;
    Set(record, 0);
    restoredBy_[static_cast<std::size_t>(record)] = run.number;
  } else if (entry.event == LogEvent::kUnfinished || entry.event == LogEvent::kLeave) {
    // A restore that its recovery left unfinished, or that a lock refused at its write, was not
    // done.
    TakeBackRestore(record, run.number, run.undoneRun);
  }
}

void PurgesLeft::TakeBackRestore(int32_t record, int32_t undo, int32_t purge) {
  if (record < 0 || static_cast<std::size_t>(record) >= restoredBy_.size()) return;
  auto& by = restoredBy_[static_cast<std::size_t>(record)];
  if (by != undo || DeletedBy(record) != 0) return;
  by = 0;
  Set(record, purge);
}

void PurgesLeft::Ended(const LoggedRun& run) {
  if (run.IsPurge() && run.dataPath == dataPath_) {
    anyPurge_ = true;
    if (run.ChangesDone() > 0) latestThatDeleted_ = run.number;
  }
  if (run.IsUndo() && run.StoppedInTheMiddle()) {
    // Its last batch may have stopped anywhere in its writes; with no end line, any of them.
    if (!run.ended) {
      for (std::size_t record = 0; record < restoredBy_.size(); ++record) {
        TakeBackRestore(static_cast<int32_t>(record), run.number, run.undoneRun);
      }
    } else {
      const std::size_t kept = std::min(restoreCount_, lastRestores_.size());
      for (std::size_t k = 0; k < kept; ++k) {
        TakeBackRestore(lastRestores_[k], run.number, run.undoneRun);
      }
    }
  }
  restoreCount_ = 0;
}

void PurgesLeft::Set(int32_t record, int32_t run) {
  // A record the files no longer hold cannot be brought back: no purge is chosen for it.
  if (record < 0 || record >= records_) return;
  const auto at = static_cast<std::size_t>(record);
  if (deletedBy_.size() <= at) {
    deletedBy_.resize(at + 1, 0);
    restoredBy_.resize(at + 1, 0);
    if (users_ != nullptr) named_.resize(at + 1, false);
  }
  deletedBy_[at] = run;
}

int32_t PurgesLeft::DeletedBy(int32_t record) const {
  if (record < 0 || static_cast<std::size_t>(record) >= deletedBy_.size()) return 0;
  return deletedBy_[static_cast<std::size_t>(record)];
}

std::vector<int32_t> PurgesLeft::StillDeleting() const {
  std::vector<int32_t> purges;
  for (int32_t run : deletedBy_) {
    if (run != 0) purges.push_back(run);
  }
  std::sort(purges.begin(), purges.end());
  purges.erase(std::unique(purges.begin(), purges.end()), purges.end());
  return purges;
}

int32_t PurgesLeft::Latest() const {
  int32_t latest = 0;
  for (int32_t run : deletedBy_) latest = std::max(latest, run);
  return latest;
}

int FindRunStart(TextFile& log, int64_t end, int64_t lines, int32_t run, LogPlace* first,
                 bool* found) {
  *found = false;
  LogLinesBack back(log, end);
  for (int64_t line = lines;; --line) {
    std::string_view text;
    bool any = false;
    bool tooLong = false;
    if (const int error = back.Previous(&text, &any, &tooLong)) return error;
    if (!any || tooLong) return file_error::kNone;
    const int32_t of = LineRun(text);
    if (of < run) return file_error::kNone;
    if (of == run) {
      *first = LogPlace{back.LineStart(), line};
      *found = true;
    }
  }
}

bool NamedRun::Line(const LoggedRun& run, const LogEntry& entry) {
  static_cast<void>(entry);
  if (run.number != number_) return true;
  run_ = run;
  found_ = true;
  // Its first line says whether it is a purge of this user base: a run of another is refused
  // before its lines are read.
  return run.IsPurge() && run.dataPath == dataPath_;
}

void NamedRun::Ended(const LoggedRun& run) {
  if (run.number != number_) return;
  run_ = run;
  found_ = true;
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
    case LeaveWhy::kNotWritten: return "not written";
  }
  return "";
}

template <typename Change>
void UndoHistory::ForRecord(int32_t record, Change change) {
  auto at = std::lower_bound(byRecord_.begin(), byRecord_.end(), record,
                             [&](uint32_t k, int32_t r) { return deletions_[k].record < r; });
  for (; at != byRecord_.end() && deletions_[*at].record == record; ++at) change(deletions_[*at]);
}

bool UndoHistory::Line(const LoggedRun& run, const LogEntry& entry) {
  if (run.number == purge_) {
    if (entry.event == LogEvent::kDelete) {
      Deletion deletion;
      deletion.record = entry.record;
      deletions_.push_back(deletion);
    }
    if (entry.event == LogEvent::kUnfinished) droppedRecords_.push_back(entry.record);
  } else if (run.IsUndo() && run.undoneRun == purge_) {
    UndoLine(run, entry);
  } else if (run.number > purge_ && entry.event == LogEvent::kDelete &&
             MayBeOfThisBase(run, dataPath_)) {
    // Not a purge of another user base that shares the log: its record numbers are not these.
    ForRecord(entry.record, [&](Deletion& d) {
      if (d.deletedAgain == 0) d.deletedAgain = run.number;
    });
  }
  return true;
}

void UndoHistory::UndoLine(const LoggedRun& run, const LogEntry& entry) {
  if (entry.event == LogEvent::kRestore) {
    const std::size_t slot = restoreCount_++ % kBatchPairs;
    if (lastRestores_.size() <= slot) lastRestores_.resize(slot + 1);
    lastRestores_[slot] = entry.record;
    ForRecord(entry.record, [&](Deletion& d) {
      if (d.restoredBy == 0) d.restoredBy = run.number;
    });
  } else if (entry.event == LogEvent::kUnfinished || entry.event == LogEvent::kLeave) {
    // A restore that its recovery left unfinished, or that a lock refused at its write, was not
    // done, and may have been half done.
    ForRecord(entry.record, [&](Deletion& d) {
      if (d.restoredBy != run.number) return;
      d.restoredBy = 0;
      d.marks |= kHalfRestored;
    });
  }
}

void UndoHistory::Ended(const LoggedRun& run) {
  if (run.number == purge_) PurgeEnded(run);
  if (run.IsUndo() && run.undoneRun == purge_) UndoEnded(run);
  restoreCount_ = 0;
}

void UndoHistory::PurgeEnded(const LoggedRun& run) {
  purgeRun_ = run;
  purgeRead_ = true;
  byRecord_.resize(deletions_.size());
  for (std::size_t k = 0; k < byRecord_.size(); ++k) byRecord_[k] = static_cast<uint32_t>(k);
  std::stable_sort(byRecord_.begin(), byRecord_.end(), [&](uint32_t a, uint32_t b) {
    return deletions_[a].record < deletions_[b].record;
  });
  // A purge writes the lines of a batch of pairs before their writes: one that stopped in the
  // middle may have stopped at any pair of its last batch, anywhere from before its first write
  // to after its last, so those pairs are decided on as they are. The record files are synced
  // only before the end line: of a run cut short with no end line, a power cut may have lost any
  // of its writes, so every pair it logged is decided on as it is.
  if (run.StoppedInTheMiddle()) {
    const std::size_t from =
        run.ended && deletions_.size() > kBatchPairs ? deletions_.size() - kBatchPairs : 0;
    for (std::size_t at = from; at < deletions_.size(); ++at) {
      deletions_[at].marks |= run.ended ? kHalfPurged : kHalfPurged | kInAnyOrder;
    }
  }
  // A deletion that its recovery left unfinished never reached the files.
  for (int32_t record : droppedRecords_) {
    ForRecord(record, [&](Deletion& d) {
      if ((d.marks & kDropped) == 0) ++dropped_;
      d.marks |= kDropped;
    });
  }
  droppedRecords_ = {};
}

void UndoHistory::UndoEnded(const LoggedRun& run) {
  if (run.StoppedInTheMiddle()) {
    // With no end line (cut short, perhaps before its writes were synced) every restore may be
    // half done, in either order; after a file error, those of its last batch.
    const auto undoneHalf = [&](Deletion& d) {
      if (d.restoredBy != run.number) return;
      d.restoredBy = 0;
      d.marks |= run.ended ? kHalfRestored : kHalfRestored | kInAnyOrder;
    };
    if (!run.ended) {
      for (Deletion& d : deletions_) undoneHalf(d);
    } else {
      const std::size_t kept = std::min(restoreCount_, lastRestores_.size());
      for (std::size_t k = 0; k < kept; ++k) ForRecord(lastRestores_[k], undoneHalf);
    }
  }
  for (const Deletion& d : deletions_) {
    if (d.restoredBy == run.number) partlyUndone_ = true;
  }
}

UserReason UndoHistory::Reason(const Deletion& deletion) {
  if (deletion.restoredBy != 0) return {LeaveWhy::kAlreadyRestored, deletion.restoredBy};
  if (deletion.deletedAgain != 0) return {LeaveWhy::kDeletedAgain, deletion.deletedAgain};
  return {};
}

HalfWritten UndoHistory::MayBeHalfWritten(const Deletion& deletion) {
  return HalfWritten{(deletion.marks & kHalfPurged) != 0, (deletion.marks & kHalfRestored) != 0,
                     (deletion.marks & kInAnyOrder) != 0};
}

bool UndoHistory::LeavesEveryone() const {
  for (const Deletion& deletion : deletions_) {
    if ((deletion.marks & kDropped) == 0 && !Reason(deletion).Leaves()) return false;
  }
  return true;
}

int DeletionLines::Next(const LogEntry** line, UndoHistory::Deletion** deletion, bool* more,
                        std::string* problem) {
  for (;;) {
    if (const int error = reader_.NextEntry(&entry_, more, problem)) return error;
    if (!*more) {
      if (problem->empty() && next_ != all_.size()) {
        *problem = "its lines of the run taken back are not those read before";
      }
      return file_error::kNone;
    }
    if (entry_.event != LogEvent::kDelete) continue;
    if (next_ == all_.size() || all_[next_].record != entry_.record) {
      *problem = "line " + std::to_string(reader_.LineNumber()) + " is not the one read before";
      *more = false;
      return file_error::kNone;
    }
    UndoHistory::Deletion& found = all_[next_++];
    if ((found.marks & UndoHistory::kDropped) != 0) continue;
    if (wanted_ && !wanted_(entry_)) continue;
    *line = &entry_;
    *deletion = &found;
    return file_error::kNone;
  }
}

int CountRecords(RecordFile& users, RecordFile& index, int32_t* records) {
  // The first record number that either file does not hold whole, found by halving.
  int64_t low = 0;  // held
  int64_t high = int64_t{1} << 31;  // not held
  bool whole = false;
  if (const int error = users.Holds(0, &whole)) return error;
  if (whole) {
    if (const int error = index.Holds(0, &whole)) return error;
  }
  if (!whole) {
    *records = 0;
    return file_error::kNone;
  }
  while (high - low > 1) {
    const auto middle = static_cast<int32_t>((low + high) / 2);
    if (const int error = users.Holds(middle, &whole)) return error;
    if (whole) {
      if (const int error = index.Holds(middle, &whole)) return error;
    }
    (whole ? low : high) = middle;
  }
  *records = static_cast<int32_t>(high);
  return file_error::kNone;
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
