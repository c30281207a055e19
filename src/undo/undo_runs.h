// The runs of a purge log and what the undo of a purge does with each user it deleted: a few
// fields of each run, read on a first pass over the log; the lines of the purge taken back and
// what the later runs did to its records, read on a second; the decision on the pair as it
// stands now. Neither pass keeps more of the log than that, so a log of many runs is read in the
// memory that the run taken back needs.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "purgelog/log_format.h"
#include "purgelog/log_reading.h"

// What the log says of one run: its kind, the fields of its start and end lines, and how many
// lines of users it holds.
struct LoggedRun {
  int32_t number = 0;
  bool ofUndo = false;    // its lines are an undo's
  bool started = false;   // its start line is in the log
  bool ended = false;     // its end line is in the log
  // The start line's.
  std::string startedAt;  // YYYY-MM-DD HH:MM:SS
  std::string hostPath;
  std::string dataPath;
  int32_t daysThreshold = 0;  // a purge's
  int32_t undoneRun = 0;      // an undo's
  // The end line's.
  int32_t scanned = 0;
  int32_t deleted = 0;
  int32_t alreadyDeleted = 0;
  int32_t restored = 0;
  int32_t left = 0;
  LoggedEnd end = LoggedEnd::kComplete;
  std::string endWord;  // as the line has it
  // Its users' lines (delete, locked and changed; or restore and leave), and of them the
  // delete lines of a purge, the restore lines of an undo.
  int64_t userLines = 0;
  int64_t changedUsers = 0;

  bool IsUndo() const { return started && ofUndo; }
  bool IsPurge() const { return started && !ofUndo; }
  // A run whose last act may have been half done: it ended with an error of its files, or it was
  // cut off before its end line (killed, or its log could not be written) and not yet recovered.
  bool StoppedInTheMiddle() const { return !ended || end == LoggedEnd::kFileError; }
};

// The log's runs by number, from a reading of every line.
class LogRuns {
 public:
  // Reads the log through `reader`. Answers the read's status; `problem` names the line (counted
  // from 1) that cannot be read, or where a run starts twice, a line comes in a run of the other
  // kind, or a run's line follows its end.
  int Read(LogReader& reader, std::string* problem);

  const std::map<int32_t, LoggedRun>& Runs() const { return runs_; }
  const LoggedRun* Find(int32_t number) const;
  // The purge with the highest number, or null.
  const LoggedRun* LastPurge() const;
  // The run of the log's last line (0 for an empty log), and the offset of the byte after it.
  int32_t LastLineRun() const { return lastLineRun_; }
  int64_t Length() const { return length_; }

 private:
  bool Add(const LogEntry& entry, int64_t lineNumber, std::string* problem);

  std::map<int32_t, LoggedRun> runs_;
  int32_t lastLineRun_ = 0;
  int64_t length_ = 0;
};

// Why the undo leaves a user as it is, or that it does not.
enum class LeaveWhy {
  kNone,              // the user is restored
  kAlreadyRestored,   // by the undo whose run is `number`
  kDeletedAgain,      // by the later purge whose run is `number`
  kLocked,            // another program kept one of its records locked
  kRecordGone,        // a file no longer reaches the record
  kRenamed,           // another name is at the record
  kAsBeforeThePurge,  // the pair holds what it held before the purge
  kStatusWordNow,     // the status word is `number` now
  kDeletionFlagNow,   // the deletion flag is `number` now
};

struct UserReason {
  LeaveWhy why = LeaveWhy::kNone;
  int32_t number = 0;
  bool Leaves() const { return why != LeaveWhy::kNone; }
};

// The reason as the log's leave line and the listing give it ("" for kNone).
std::string ReasonText(const UserReason& reason);

// Which runs may have stopped between the two writes of a pair: a pair's transaction writes its
// line in the log first, then the user record, then the index record, so such a pair holds its
// user record as written and its index record as it was; after a power cut, either of the two
// may be on the disk without the other. A purge writes status word 16 and flag 1, an undo puts
// back the status word and the flag the purge found.
struct HalfWritten {
  bool byPurge = false;
  bool byUndo = false;
  bool inAnyOrder = false;  // by a run with no end line: either record may be the one written
};

// What the log says happened to the users of one purge since: restored by an undo of that purge,
// deleted again by a later purge of the same user base (the same data directory), or perhaps
// left with one of its two records written by a run that stopped between them (the users of the
// last batch of lines of the purge, or of an undo of it, whose lines come before their writes;
// every user of such a run that has no end line).
class UndoHistory {
 public:
  // Reads, through `reader`, the delete lines of `purge` and the record numbers that the undos of
  // it restored and the later purges deleted; `runs` is the log as a first reading found it.
  // Answers the read's status; `problem` names a line that cannot be read.
  int Read(LogReader& reader, const LogRuns& runs, const LoggedRun& purge, std::string* problem);

  // The purge's delete lines, in order.
  const std::vector<LogEntry>& Deletions() const { return deletions_; }
  // Why the user at `record` is left as it is, or kNone when the log says nothing against it.
  UserReason Reason(int32_t record) const;
  // Whether the log leaves every user of the purge as it is (restored by an undo of it, or
  // deleted again by a later purge): nothing is left for another undo of it to restore.
  bool LeavesEveryone() const;
  // Whether an undo of the purge restored some of its users.
  bool PartlyUndone() const { return !restoredBy_.empty(); }
  HalfWritten MayBeHalfWritten(int32_t record) const {
    return HalfWritten{halfPurged_.count(record) > 0, halfRestored_.count(record) > 0,
                       inAnyOrder_.count(record) > 0};
  }

 private:
  std::vector<LogEntry> deletions_;
  std::map<int32_t, int32_t> restoredBy_;    // record: the first undo run
  std::map<int32_t, int32_t> deletedAgain_;  // record: the first later purge
  std::set<int32_t> halfPurged_;
  std::set<int32_t> halfRestored_;
  std::set<int32_t> inAnyOrder_;
};

// Why the pair of `deletion` is left as it is now, or kNone when it is to be restored: both
// records still hold what the purge wrote (status word 16, deletion flag 1, the same name).
// `userBytes` is null when users.dat has no such record any more, `indexBytes` when users.idx has
// none. A pair that may be half written as `halfWritten` says is restored too.
UserReason LeaveReason(const LogEntry& deletion, HalfWritten halfWritten, const uint8_t* userBytes,
                       const uint8_t* indexBytes);
