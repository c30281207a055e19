// The runs of a purge log and what the undo of a purge does with each user it deleted: the log's
// lines grouped by their run, what the log says of a record since the purge, and the decision on
// the pair as it stands now.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "purgelog/log_format.h"

struct LoggedRun {
  int32_t number = 0;
  const LogEntry* start = nullptr;  // the purge or undo line; null when the log lost it
  const LogEntry* end = nullptr;    // the end or undone line; null for a run that was cut off
  std::vector<const LogEntry*> users;  // delete and locked lines, or restore and leave lines
  bool IsUndo() const { return start != nullptr && start->event == LogEvent::kUndo; }
  bool IsPurge() const { return start != nullptr && start->event == LogEvent::kPurge; }
  // A run whose last act may have been half done: it ended with an error of its files, or it was
  // cut off before its end line (killed, or its log could not be written).
  bool StoppedInTheMiddle() const;
};

// The log's runs by number. `entries` must outlive it.
class LogRuns {
 public:
  // False with `problem` naming the line (counted from 1) when a run starts twice, a line comes
  // in a run of the other kind, or a run's line follows its end.
  bool Group(const std::vector<LogEntry>& entries, std::string* problem);

  const std::map<int32_t, LoggedRun>& Runs() const { return runs_; }
  const LoggedRun* Find(int32_t number) const;
  // The purge with the highest number, or null.
  const LoggedRun* LastPurge() const;

 private:
  std::map<int32_t, LoggedRun> runs_;
};

// Which runs may have stopped between the two writes of a pair: a pair's transaction writes its
// line in the log first, then the user record, then the index record, so such a pair holds its
// user record as written and its index record as it was. A purge leaves status word 16 with the
// flag it found, an undo the status word put back with flag 1.
struct HalfWritten {
  bool byPurge = false;
  bool byUndo = false;
};

// What the log says happened to the users of one purge since: restored by an undo of that purge,
// deleted again by a later purge, or perhaps left with one of its two records written by a run
// that stopped between them (the user of the purge's last line, or of the last line of an undo
// of it, whose lines come before their writes).
class UndoHistory {
 public:
  UndoHistory(const LogRuns& runs, const LoggedRun& purge);
  // The purge's delete lines, in order.
  const std::vector<const LogEntry*>& Deletions() const { return deletions_; }
  // Why the user at `record` is left as it is, or "" when the log says nothing against it.
  std::string Reason(int32_t record) const;
  HalfWritten MayBeHalfWritten(int32_t record) const {
    return HalfWritten{halfPurged_.count(record) > 0, halfRestored_.count(record) > 0};
  }

 private:
  std::vector<const LogEntry*> deletions_;
  std::map<int32_t, int32_t> restoredBy_;    // record: the undo run
  std::map<int32_t, int32_t> deletedAgain_;  // record: the later purge
  std::set<int32_t> halfPurged_;
  std::set<int32_t> halfRestored_;
};

// Why the pair of `deletion` is left as it is now, or "" when it is to be restored: both records
// still hold what the purge wrote (status word 16, deletion flag 1, the same name). `userBytes` is
// null when users.dat has no such record any more, `indexBytes` when users.idx has none. A pair
// that may be half written as `halfWritten` says is restored too.
std::string LeaveReason(const LogEntry& deletion, HalfWritten halfWritten,
                        const uint8_t* userBytes, const uint8_t* indexBytes);
