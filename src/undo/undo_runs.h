// The runs of a purge log and what the undo of a purge does with each user it deleted: the log's
// lines grouped by their run, what the log says of a record since the purge, and the decision on
// the pair as it stands now.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "purge/log_format.h"

struct LoggedRun {
  int32_t number = 0;
  const LogEntry* start = nullptr;  // the purge or undo line; null when the log lost it
  const LogEntry* end = nullptr;    // the end or undone line; null for a run that was cut off
  std::vector<const LogEntry*> users;  // delete and locked lines, or restore and leave lines
  bool IsUndo() const { return start != nullptr && start->event == LogEvent::kUndo; }
  bool IsPurge() const { return start != nullptr && start->event == LogEvent::kPurge; }
  // A purge whose last act may have been half done: it ended with a runtime error, or it was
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

// What the log says happened to the users of one purge since: restored by an undo of that purge,
// or deleted again by a later purge.
class UndoHistory {
 public:
  UndoHistory(const LogRuns& runs, const LoggedRun& purge);
  // Why the user at `record` is left as it is, or "" when the log says nothing against it.
  std::string Reason(int32_t record) const;

 private:
  std::map<int32_t, int32_t> restoredBy_;    // record: the undo run
  std::map<int32_t, int32_t> deletedAgain_;  // record: the later purge
};

// Why the pair of `deletion` is left as it is now, or "" when it is to be restored: both records
// still hold what the purge wrote (status word 16, deletion flag 1, the same name). `userBytes` is
// null when users.dat has no such record any more, `indexBytes` when users.idx has none. The last
// user of a purge stopped in the middle (`lastOfStopped`) may hold only the user record's half,
// which is restored too, or neither.
std::string LeaveReason(const LogEntry& deletion, bool lastOfStopped, const uint8_t* userBytes,
                        const uint8_t* indexBytes);
