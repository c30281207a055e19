// Recovery of a run that was cut short (killed, crashed, a power cut): its lines in the purge
// log end without an end line. The next purge or undo recovers it under the run lock before it
// does anything else. Only the log's last run can need this, since runs append one at a time.
//
// Steps:
// - A last line without its line feed (torn by a power cut) is cut off, and a torn line records
//   how many bytes went.
// - The run's lines are found by reading back from the log's end to the run's start line.
// - They are read forward twice: once to check them, once to complete their pairs. Only the
//   record numbers settled by an earlier recovery are kept in memory, so a run of any length is
//   recovered in little memory.
// - Each delete line (purge) or restore line (undo) is checked against its pair as the files hold
//   it now. A whole pair is done; a half-written one is completed as the line says (the caller
//   does the pair's work: PairWork); a pair in any other state is left as it is, with an
//   unfinished line giving the reason.
// - Finally the run's end line, ending "recovered", with the counts the lines give: for a purge,
//   the users named (SCANNED), the deletions that reached the files (DELETED: pairs found whole
//   or completed) and 0 (ALREADY, which no line records); for an undo, the restores done and the
//   users left.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hostfiles/text_file.h"
#include "purgelog/log_format.h"

// The log's end as a recovery finds it, from its last line (and the one before, after a torn
// line): a last line that ends its run needs nothing more read.
struct CutShortRun {
  int32_t lastRun = 0;     // the run of the last whole line (0 for a log without one)
  int32_t run = 0;         // the run cut short, or 0 when the last run ended (or has no lines
                           // but a torn line: its start line was never whole, so it wrote nothing)
  int64_t wholeLength = 0;  // the offset after the last line feed
  int64_t tornBytes = 0;    // the bytes after it

  bool NeedsRecovery() const { return run != 0 || tornBytes > 0; }
};

// Reads the log's end: its last line, and the one before when the last is a torn line. Answers
// the read's status; `problem` says that the last line cannot be read, or that the bytes after
// the last line feed are more than one write of the log appends (no power cut leaves them).
int FindCutShortRun(TextFile& log, CutShortRun* found, std::string* problem);

// The work on the user base that a recovery asks for (the pair's transaction is the caller's:
// PairRedoer, pair_redo.h).
struct PairWork {
  // Completes the pair of a purge's delete line (`restore` false) or an undo's restore line, given
  // the record, name, status word and flag from the line, if the pair is half written. Sets
  // `*completed` when it made the missing write, `*leftReason` when it left the pair as it is,
  // and `*broken` when a break ended the wait for its locks (the recovery stops there). A nonzero
  // result is a failed file operation, which also stops the recovery.
  std::function<int(bool restore, int32_t record, std::string_view name, int32_t status,
                    int32_t flag, bool* completed, std::string* leftReason, bool* broken)>
      complete;
  // Syncs the completed pairs to the disk, before the end line says the run is recovered.
  std::function<int()> sync;
};

enum class RecoveryStep {
  kDone,     // recovered, or nothing to recover
  kReading,  // the log could not be read (`error`), or a line of its last run cannot, or its
             // lines are not those of one run (`problem`)
  kWriting,  // the log could not be cut back, written or synced (`error`)
  kPair,     // the pair at `record` failed (`error`): the recovery stopped there
  kSyncing,  // the user base could not be synced (`error`)
  kBroken,   // a break stopped it at the pair at `record`
};

struct RecoveryOutcome {
  RecoveryStep step = RecoveryStep::kDone;
  int error = 0;
  std::string problem;
  int32_t record = 0;
  CutShortRun found;
  int32_t completed = 0;  // pairs completed
  int32_t left = 0;       // pairs left, with their unfinished lines
};

// Recovers the log's run cut short, if there is one (see above). A recovery that stops early (a
// break, a failure) writes no end line, so the next run recovers again: the pairs completed so
// far are then found whole, and those left are settled by their unfinished lines.
RecoveryOutcome RecoverCutShortRun(TextFile& log, const PairWork& pairs);
