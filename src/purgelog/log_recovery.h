// A run cut short (killed, crashed, a power cut) found in the purge log and recovered by the next
// purge or undo, under the run lock and before anything else: the run's lines end without its end
// line. Only the log's last run can be such a run: every run appends after the one before, one
// at a time.
//
// The run's lines are read from the log's end back to their start (a run's lines follow each
// other), then read forward twice, once to check them and once to complete their pairs: nothing
// of a change is kept but the record numbers that an earlier recovery settled, so a run of any
// length is recovered in little memory. Its every delete line (a purge's) or restore line (an
// undo's) is checked against its pair as the files hold it now, and a pair that the run left
// half written is completed as its line says (the pair's work is the caller's: PairWork). A pair
// found otherwise is left as it is and gets an unfinished line with the reason. A last line
// without its line feed, torn by a power cut while it was written, is cut off first, and a torn
// line says how many bytes went. Then the run's end line, its end "recovered", with the counts
// its lines give: a purge's users named (SCANNED), its deletions that reached the files
// (DELETED: the pairs found whole or completed, not those left unfinished) and 0 (ALREADY, which
// no line gives); an undo's restores done and its users left.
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
  // The pair of a purge's delete line (`restore` false) or of an undo's restore line, with the
  // record, the name, the status word and the flag the line holds, found as it is and completed
  // when it is half written: `*completed` when its missing write is made, `*leftReason` (not
  // empty) when it is left as it is, `*broken` when a break gave a wait for its locks up (the
  // recovery stops there); or a file operation's failure answered, which stops it too.
  std::function<int(bool restore, int32_t record, std::string_view name, int32_t status,
                    int32_t flag, bool* completed, std::string* leftReason, bool* broken)>
      complete;
  // The pairs completed, on the disk itself, before the end line says the run is recovered.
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

// Recovers the log's run cut short, if it holds one (see above). A recovery stopped (a break, a
// failure) has written no end line: the next run takes it up again, with the pairs it completed
// whole and those it left settled by their lines.
RecoveryOutcome RecoverCutShortRun(TextFile& log, const PairWork& pairs);
