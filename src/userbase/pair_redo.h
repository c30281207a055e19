// A pair of a run that was cut short, completed by the next run as that run's line says: the
// run's line came before both writes, and the user record was written before the index record,
// so a pair it stopped at holds its user record as written and its index record as it was; after
// a power cut, which may keep any of the writes since the files were last put on the disk, it may
// also hold its index record as written and its user record as it was. The pair is read again
// under its locks (pair_transaction.h) and its missing write made only while it holds exactly one
// of those; a pair found otherwise is left as it is, with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "userbase/pair_transaction.h"

// What a run's line says of one pair: the name at the record, and the status word and the
// deletion flag the pair held before the run's writes and those the writes put there.
struct PairRedo {
  int32_t record = 0;
  std::string_view name;
  uint16_t statusBefore = 0;
  uint8_t flagBefore = 0;
  uint16_t statusAfter = 0;
  uint8_t flagAfter = 0;
};

// A purge's deletion (status word 16, flag 1 written over `status`, `flag`), and an undo's
// restore (the purge's 16 and 1 written over with `status`, `flag`).
PairRedo DeletionRedo(int32_t record, std::string_view name, int32_t status, int32_t flag);
PairRedo RestoreRedo(int32_t record, std::string_view name, int32_t status, int32_t flag);

// How a pair was found, read again under its locks, against what the run's line says of it.
enum class PairFound {
  kWhole,       // both records hold what the run wrote
  kCompleted,   // it held one record as written, the other as before: that one is written now
  kNotWritten,  // both records hold what they held before: the run wrote neither; left
  kChanged,     // another program changed the pair since, or another name is at the record: left
  kGone,        // a file no longer holds the record whole: left
};

// Whether the user record holds `name`: the same length byte and the same bytes within the name
// field. A length byte of 250 to 255 reaches past the field into the status word, which the runs
// rewrite: those bytes are not compared.
bool HoldsUserName(const uint8_t* userBytes, std::string_view name);

// What the pair `redo` speaks of is, as read.
PairFound PairAsFound(const PairRedo& redo, const PairRecords& pair);

// Reads the pair again under its locks and completes it when it is half written: the
// transaction's outcome, and when that is kDone or kLeft, `*found` how the pair was found.
StepOutcome RedoPair(PairTransaction& transaction, const PairRedo& redo, PairFound* found);

// The reason a pair is left, as the log's line gives it: for a transaction that left it as
// `found`, or one that another program kept from it ("" for a pair that is whole or completed,
// or a break).
const char* RedoLeftReason(const StepOutcome& outcome, PairFound found);

// The pairs of a run cut short in the user base's two files, each completed in its own
// transaction, whose wait for a locked record is timed by `clock` and given up as `wait` says.
class PairRedoer {
 public:
  PairRedoer(RecordFile& users, RecordFile& index, WaitClock& clock, LockWait& wait)
      : users_(users), index_(index), transaction_(users, index, clock, wait) {}

  // The pair of a purge's deletion (`restore` false) or of an undo's restore, with the status word
  // and the flag its line holds: `*completed` when its missing write is made, `*leftReason` (not
  // empty) when it is left as it is, `*broken` when a break gave the wait up; or a file
  // operation's failure.
  int Redo(bool restore, int32_t record, std::string_view name, int32_t status, int32_t flag,
           bool* completed, std::string* leftReason, bool* broken);
  // Both files on the disk itself.
  int Sync();

 private:
  RecordFile& users_;
  RecordFile& index_;
  PairTransaction transaction_;
};
