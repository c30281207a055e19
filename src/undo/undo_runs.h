// The runs of a purge log as the undo reads them, and what the undo of a purge does with each user
// it deleted. A run's lines follow each other in the log, and the runs come in the order of their
// numbers, so the log is read run by run, each run kept as a few fields of its own only until its
// last line is read: a log of any number of runs is read in the same little memory.
//
// Three readings serve an undo: the first, over the whole log, checks every line and chooses the
// run (PurgesLeft: the latest purge of this user base that a user is still deleted by, kept as a
// run number for each user); the second reads that run and the runs after it (UndoHistory: a few
// bytes for each user the run deleted, and what the later runs did to it); the third streams the
// run's delete lines again as each user is taken back (DeletionLines), so that no line is kept.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "hostfiles/record_file.h"
#include "purgelog/log_format.h"
#include "purgelog/log_reading.h"
#include "userbase/keep_list.h"

// What the log says of one run: its kind, the fields of its start and end lines, how many lines
// of users it holds, and where its lines are.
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
  // Its users' lines (delete, locked and changed; or restore and leave), of them the delete lines
  // of a purge, the restore lines of an undo, and the unfinished lines of its recovery (each for
  // one of those, whose change never reached the files).
  int64_t userLines = 0;
  int64_t changedUsers = 0;
  int64_t unfinished = 0;
  // Its first line, and the offset after its last.
  LogPlace first;
  int64_t endOffset = 0;

  bool IsUndo() const { return started && ofUndo; }
  bool IsPurge() const { return started && !ofUndo; }
  // A run whose last act may have been half done: it ended with an error of its files, or it was
  // cut off before its end line (killed, or its log could not be written) and not yet recovered.
  bool StoppedInTheMiddle() const { return !ended || end == LoggedEnd::kFileError; }
  // The deletions (or restores) that reached the files as far as the log tells.
  int64_t ChangesDone() const { return changedUsers > unfinished ? changedUsers - unfinished : 0; }
};

// What a reading of the log's runs is told of each.
class RunVisitor {
 public:
  virtual ~RunVisitor() = default;
  // A line of `run`, read into `entry`; `run` is the run as its lines so far tell it. False stops
  // the reading after this line.
  virtual bool Line(const LoggedRun& run, const LogEntry& entry) = 0;
  // `run` whole: its last line was read, and the next is another run's or the log's end.
  virtual void Ended(const LoggedRun& run) = 0;
};

// Reads the log's lines run by run, checking that they are those of runs one after another.
class LogRuns {
 public:
  // Reads through `reader` to the log's end, or until `visitor` stops it. Answers the read's
  // status; `problem` names the line that cannot be read, or where a run starts twice, a line
  // comes in a run of the other kind, a run's line follows its end, or a run comes after a later
  // one.
  int Read(LogReader& reader, RunVisitor& visitor, std::string* problem);

  // The run of the last line read (0 for none), the offset of the byte after it, and its number.
  int32_t LastLineRun() const { return lastLineRun_; }
  int64_t Length() const { return length_; }
  int64_t Lines() const { return lines_; }
  bool Stopped() const { return stopped_; }

 private:
  // `entry`, the line at `reader`'s place, taken into the run it belongs to.
  bool Add(const LogEntry& entry, const LogReader& reader, RunVisitor& visitor,
           std::string* problem);

  LoggedRun run_;  // the run being read
  bool inRun_ = false;
  int32_t lastLineRun_ = 0;
  int64_t length_ = 0;
  int64_t lines_ = 0;
  bool stopped_ = false;
};

// The first reading's choice: for each user of this user base (of the first `records`, those the
// files hold), the latest purge whose deletion of it no later run took back, deleted again or
// left unfinished; the latest of those purges is the one an undo takes back. Four bytes a record
// for that, and four for the undo whose restore of it was read last, whatever the log holds.
class PurgesLeft final : public RunVisitor {
 public:
  // With `users` (--user), a bit a record more: whether the delete line that made the record the
  // latest purge's named one of the names of `users`.
  PurgesLeft(std::string dataPath, int32_t records, const KeepList* users = nullptr)
      : dataPath_(std::move(dataPath)), records_(records), users_(users) {}
  bool Line(const LoggedRun& run, const LogEntry& entry) override;
  void Ended(const LoggedRun& run) override;

  // The latest purge of this user base that a user is still deleted by; 0 when there is none.
  int32_t Latest() const;
  // The latest purge of this user base whose deletions reached the files (0 for none), and
  // whether the log holds a purge of it at all.
  int32_t LatestThatDeleted() const { return latestThatDeleted_; }
  bool AnyPurge() const { return anyPurge_; }
  // The latest purge still deleting the user at `record`, or 0.
  int32_t DeletedBy(int32_t record) const;
  // The records that purges have deleted so far: DeletedBy is 0 from here on.
  int32_t RecordsSeen() const { return static_cast<int32_t>(deletedBy_.size()); }
  // Whether that purge's delete line of the user at `record` named one of the names of `users`.
  bool Named(int32_t record) const {
    return record >= 0 && static_cast<std::size_t>(record) < named_.size() &&
           named_[static_cast<std::size_t>(record)];
  }
  // The purges still deleting a user, each once, in the order of their numbers: those that an
  // undo could still take back.
  std::vector<int32_t> StillDeleting() const;

 private:
  // The user at `record` deleted by `run` from now on (0: by no purge an undo can take back).
  void Set(int32_t record, int32_t run);
  void TakeBackRestore(int32_t record, int32_t undo, int32_t purge);
  void PurgeLine(const LoggedRun& run, const LogEntry& entry);
  void UndoLine(const LoggedRun& run, const LogEntry& entry);

  const std::string dataPath_;
  const int32_t records_;
  const KeepList* users_;
  std::vector<int32_t> deletedBy_;   // for each record so far: the purge, or 0
  std::vector<bool> named_;          // with users_: for each record, see Named
  std::vector<int32_t> restoredBy_;  // the undo whose restore line of it is the latest read
  std::vector<int32_t> lastRestores_;  // the undo's last restores, as many as a batch holds
  std::size_t restoreCount_ = 0;
  int32_t latestThatDeleted_ = 0;
  bool anyPurge_ = false;
};

// The first reading for a run named by its number: it, as far as its lines tell, and stopped at
// its first line when that line shows that it is no purge of this user base.
class NamedRun final : public RunVisitor {
 public:
  NamedRun(int32_t number, std::string dataPath)
      : number_(number), dataPath_(std::move(dataPath)) {}
  bool Line(const LoggedRun& run, const LogEntry& entry) override;
  void Ended(const LoggedRun& run) override;
  // The run, or null when the log holds none of that number.
  const LoggedRun* Run() const { return found_ ? &run_ : nullptr; }

 private:
  const int32_t number_;
  const std::string dataPath_;
  LoggedRun run_;
  bool found_ = false;
};

// Why the undo leaves a user as it is, or that it does not.
enum class LeaveWhy : uint8_t {
  kNone,              // the user is restored
  kAlreadyRestored,   // by the undo whose run is `number`
  kDeletedAgain,      // by the later purge whose run is `number`
  kLocked,            // another program kept one of its records locked
  kRecordGone,        // a file no longer reaches the record
  kRenamed,           // another name is at the record
  kAsBeforeThePurge,  // the pair holds what it held before the purge
  kStatusWordNow,     // the status word is `number` now
  kDeletionFlagNow,   // the deletion flag is `number` now
  kNotWritten,        // its restore was not written: the undo stopped on a file error first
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
// every user of such a run that has no end line). A deletion that the purge's recovery left
// unfinished never reached the files: it is none of the purge's.
class UndoHistory final : public RunVisitor {
 public:
  // One deletion of the purge, in the order of its lines: a few bytes, the line itself being read
  // again when it is needed (DeletionLines).
  struct Deletion {
    int32_t record = 0;
    int32_t restoredBy = 0;    // the first undo of the purge that restored it, or 0
    int32_t deletedAgain = 0;  // the first later purge that deleted it again, or 0
    UserReason now;            // why the pair as read now leaves it (AnyToRestore's)
    uint8_t marks = 0;         // kDropped, kHalfPurged, kHalfRestored, kInAnyOrder
  };
  static constexpr uint8_t kDropped = 1;
  static constexpr uint8_t kHalfPurged = 2;
  static constexpr uint8_t kHalfRestored = 4;
  static constexpr uint8_t kInAnyOrder = 8;

  UndoHistory(int32_t purge, std::string dataPath)
      : purge_(purge), dataPath_(std::move(dataPath)) {}
  bool Line(const LoggedRun& run, const LogEntry& entry) override;
  void Ended(const LoggedRun& run) override;

  // The purge, once its last line was read; null before.
  const LoggedRun* Purge() const { return purgeRead_ ? &purgeRun_ : nullptr; }
  // Its deletions, in the order of its delete lines, the dropped ones with them (in pieces that
  // never move: growing them copies none).
  using DeletionList = std::deque<Deletion>;
  DeletionList& Deletions() { return deletions_; }
  const DeletionList& Deletions() const { return deletions_; }
  // The deletions that reached the files: all but the dropped.
  std::size_t Count() const { return deletions_.size() - dropped_; }
  // Why the user of `deletion` is left as it is as the log tells, or kNone.
  static UserReason Reason(const Deletion& deletion);
  static HalfWritten MayBeHalfWritten(const Deletion& deletion);
  // Whether the log leaves every user of the purge as it is (restored by an undo of it, or
  // deleted again by a later purge): nothing is left for another undo of it to restore.
  bool LeavesEveryone() const;
  // Whether an undo of the purge restored some of its users.
  bool PartlyUndone() const { return partlyUndone_; }

 private:
  // Calls `change` on every deletion of `record`.
  template <typename Change>
  void ForRecord(int32_t record, Change change);
  void PurgeEnded(const LoggedRun& run);
  void UndoLine(const LoggedRun& run, const LogEntry& entry);
  void UndoEnded(const LoggedRun& run);

  const int32_t purge_;
  const std::string dataPath_;
  LoggedRun purgeRun_;
  bool purgeRead_ = false;
  DeletionList deletions_;
  std::vector<uint32_t> byRecord_;     // the deletions' places, in the order of their records
  std::vector<int32_t> droppedRecords_;  // the purge's unfinished lines, until its end
  std::size_t dropped_ = 0;
  std::vector<int32_t> lastRestores_;  // an undo's last restores, as many as a batch holds
  std::size_t restoreCount_ = 0;
  bool partlyUndone_ = false;
};

// Which of a purge's users an undo takes back (--user), by its delete line; none: every one.
using WantedUsers = std::function<bool(const LogEntry& deletion)>;

// The purge's delete lines read again, one at a time, beside their deletions: those that reached
// the files, and of them those that `wanted` (when it is not empty) wants.
class DeletionLines {
 public:
  DeletionLines(TextFile& log, const LoggedRun& purge, UndoHistory::DeletionList& all,
                WantedUsers wanted = {})
      : reader_(log, purge.first, purge.endOffset), all_(all), wanted_(std::move(wanted)) {}
  // The next deletion and its line, `*more` false after the last. Answers the read's status;
  // `problem` names a line that no longer reads, or a purge whose lines are not those read before.
  int Next(const LogEntry** line, UndoHistory::Deletion** deletion, bool* more,
           std::string* problem);

 private:
  LogReader reader_;
  UndoHistory::DeletionList& all_;
  const WantedUsers wanted_;
  std::size_t next_ = 0;
  LogEntry entry_;
};

// The first line of run `run`, found by reading the log back from `end`, the end of its line
// `lines`, over the runs after it (the runs come in the order of their numbers); `*found` false
// when no line of the run is there.
int FindRunStart(TextFile& log, int64_t end, int64_t lines, int32_t run, LogPlace* first,
                 bool* found);

// The number of records that both users.dat and users.idx hold whole now.
int CountRecords(RecordFile& users, RecordFile& index, int32_t* records);

// Why the pair of `deletion` is left as it is now, or kNone when it is to be restored: both
// records still hold what the purge wrote (status word 16, deletion flag 1, the same name).
// `userBytes` is null when users.dat has no such record any more, `indexBytes` when users.idx has
// none. A pair that may be half written as `halfWritten` says is restored too.
UserReason LeaveReason(const LogEntry& deletion, HalfWritten halfWritten, const uint8_t* userBytes,
                       const uint8_t* indexBytes);
