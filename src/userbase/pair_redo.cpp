/*
 * Compares a pair, read again under its locks, with the values a run's line gives, and writes it
 * only when it is half written. PairRedoer::Redo turns the line into a PairRedo, RedoPair hands
 * that to the transaction with a Completion as the decision, and Completion asks PairAsFound which
 * state the bytes are in. That state comes back as flags and a reason, or as an error code. Redo
 * does not call Sync, so putting the writes on the disk is a separate step for the caller.
 */
#include "userbase/pair_redo.h"

#include "userbase/host_records.h"

namespace {

class Completion final : public PairDecision {
 public:
  explicit Completion(const PairRedo& redo) : redo_(redo) {}

  PairVerdict Decide(PairRecords& pair) override {
    // The state is kept because the transaction's end tells only that a pair was written or left,
    // not why.
    result_ = PairAsFound(redo_, pair);
    if (result_ != RedoResult::kCompleted) return PairVerdict::kLeave;
    // One of the two fields already holds its value, but the transaction writes both records
    // whole, so setting both completes either half.
    SetStatusWord(pair.user, redo_.statusAfter);
    SetDeletedFlag(pair.index, redo_.flagAfter);
    return PairVerdict::kWrite;
  }
  RedoResult Result() const { return result_; }

 private:
  const PairRedo& redo_;
  RedoResult result_ = RedoResult::kChanged;
};

}  // namespace

// The casts keep the low 16 and 8 bits, so a status of -1 becomes 65535 and can equal the unsigned
// word read from the record. `name` stays a view: its bytes must outlive the PairRedo.
PairRedo DeletionRedo(int32_t record, std::string_view name, int32_t status, int32_t flag) {
  return PairRedo{record, name, static_cast<uint16_t>(status), static_cast<uint8_t>(flag), 16, 1};
}

PairRedo RestoreRedo(int32_t record, std::string_view name, int32_t status, int32_t flag) {
  return PairRedo{record, name, 16, 1, static_cast<uint16_t>(status), static_cast<uint8_t>(flag)};
}

bool HoldsUserName(const uint8_t* userBytes, std::string_view name) {
  constexpr std::size_t kField = UserRecord::kStatusWordOffset - UserRecord::kUserNameOffset - 1;
  const std::string_view now = UserNameAt(userBytes);
  return now.size() == name.size() && now.substr(0, kField) == name.substr(0, kField);
}

RedoResult PairAsFound(const PairRedo& redo, const PairRecords& pair) {
  if (!pair.Whole()) return RedoResult::kGone;
  const uint8_t* userBytes = pair.user.bytes.data();
  // The name is checked first, since another user's record could hold the very same status and
  // flag.
  if (!HoldsUserName(userBytes, redo.name)) return RedoResult::kChanged;
  const uint16_t status = StatusWordAt(userBytes);
  const uint8_t flag = DeletedFlagAt(pair.index.bytes.data());
  // For a deletion over status 4 and flag 0: 16 and 1 is whole, 16 and 0 or 4 and 1 is completed,
  // 4 and 0 is not written, 5 and 0 is changed.
  if (status == redo.statusAfter && flag == redo.flagAfter) return RedoResult::kWhole;
  if (status == redo.statusAfter && flag == redo.flagBefore) return RedoResult::kCompleted;
  // The record files are put on the disk only at a run's end: a power cut may keep the index
  // record's write and lose the user record's.
  if (status == redo.statusBefore && flag == redo.flagAfter) return RedoResult::kCompleted;
  if (status == redo.statusBefore && flag == redo.flagBefore) return RedoResult::kNotWritten;
  return RedoResult::kChanged;
}

RedoResult RedoPair(PairTransaction& transaction, const PairRedo& redo, PairOutcome* outcome) {
  Completion completion(redo);
  PairRecords pair;
  *outcome = transaction.Run(redo.record, completion, pair);
  switch (outcome->end) {
    case PairEnd::kWritten:
    case PairEnd::kLeft: return completion.Result();
    case PairEnd::kStayedLocked: return RedoResult::kLocked;
    case PairEnd::kBroken: return RedoResult::kBroken;
    case PairEnd::kDecided:  // Run's own steps never end so
    case PairEnd::kStopped:  // the completion never stops
    case PairEnd::kFailed: break;
  }
  return RedoResult::kFailed;
}

const char* RedoLeftReason(RedoResult result) {
  switch (result) {
    case RedoResult::kNotWritten: return "not written";
    case RedoResult::kChanged: return "changed since";
    case RedoResult::kGone: return "record gone";
    case RedoResult::kLocked: return "locked by another program";
    case RedoResult::kWhole:
    case RedoResult::kCompleted:
    case RedoResult::kBroken:
    case RedoResult::kFailed: break;
  }
  return "";
}

int PairRedoer::Redo(bool restore, int32_t record, std::string_view name, int32_t status,
                     int32_t flag, bool* completed, std::string* leftReason, bool* broken) {
  const PairRedo redo = restore ? RestoreRedo(record, name, status, flag)
                                : DeletionRedo(record, name, status, flag);
  PairOutcome outcome;
  const RedoResult result = RedoPair(transaction_, redo, &outcome);
  // On a failure the three output values are left untouched, so the caller must look at the
  // returned error first.
  if (result == RedoResult::kFailed) return outcome.error;
  *completed = result == RedoResult::kCompleted;
  *broken = result == RedoResult::kBroken;
  *leftReason = RedoLeftReason(result);
  return file_error::kNone;
}

int PairRedoer::Sync() {
  const int error = users_.Sync();
  return error != file_error::kNone ? error : index_.Sync();
}
