/*
 * Compares a pair with the values an earlier run found and those it wrote, and supplies the
 * missing write when one of the two is there. DeletionRedo and RestoreRedo describe both
 * directions in the same form, so one comparison serves both. RedoPair hands a Completion to the
 * transaction, which calls its Decide under the locks; the finding is kept there and read once the
 * transaction has ended. PairRedoer turns the result into an error code and out values, and leaves
 * Sync as a separate call.
 */
#include "userbase/pair_redo.h"

#include "userbase/host_records.h"

namespace {

class Completion final : public PairDecision {
 public:
  explicit Completion(const PairRedo& redo) : redo_(redo) {}

  PairVerdict Decide(PairRecords& pair) override {
    found_ = PairAsFound(redo_, pair);
    if (found_ != PairFound::kCompleted) return PairVerdict::kLeave;
    // Both fields are set though one already holds its value, because the transaction writes both.
    // A deletion found at 16 and 0 is written as 16 and 1.
    SetStatusWord(pair.user, redo_.statusAfter);
    SetDeletedFlag(pair.index, redo_.flagAfter);
    return PairVerdict::kWrite;
  }
  PairFound Found() const { return found_; }

 private:
  // Held by reference, and its name is a view, so both the redo and the text behind the name must
  // outlive the transaction's run.
  const PairRedo& redo_;
  // Stands when Decide is never reached, as when the wait for the locks is given up; the outcome
  // has to be looked at before this value.
  PairFound found_ = PairFound::kChanged;
};

}  // namespace

PairRedo DeletionRedo(int32_t record, std::string_view name, int32_t status, int32_t flag) {
  // Narrowed to the widths of the fields on file, so that PairAsFound compares like with like.
  return PairRedo{record, name, static_cast<uint16_t>(status), static_cast<uint8_t>(flag), 16, 1};
}

PairRedo RestoreRedo(int32_t record, std::string_view name, int32_t status, int32_t flag) {
  return PairRedo{record, name, 16, 1, static_cast<uint16_t>(status), static_cast<uint8_t>(flag)};
}

bool HoldsUserName(const uint8_t* userBytes, std::string_view name) {
  // The bytes between the name's offset and the status word, less one for the length byte.
  constexpr std::size_t kField = UserRecord::kStatusWordOffset - UserRecord::kUserNameOffset - 1;
  const std::string_view now = UserNameAt(userBytes);
  return now.size() == name.size() && now.substr(0, kField) == name.substr(0, kField);
}

PairFound PairAsFound(const PairRedo& redo, const PairRecords& pair) {
  if (!pair.Whole()) return PairFound::kGone;
  const uint8_t* userBytes = pair.user.bytes.data();
  // Checked before the values, since another user's record at this number could hold the same
  // status word and flag.
  if (!HoldsUserName(userBytes, redo.name)) return PairFound::kChanged;
  const uint16_t status = StatusWordAt(userBytes);
  const uint8_t flag = DeletedFlagAt(pair.index.bytes.data());
  // Has to come first: if the pair held 16 and 0 before a deletion, a finished 16 and 1 also
  // matches the test for a lost user write below.
  if (status == redo.statusAfter && flag == redo.flagAfter) return PairFound::kWhole;
  if (status == redo.statusAfter && flag == redo.flagBefore) return PairFound::kCompleted;
  // The record files are put on the disk only at a run's end: a power cut may keep the index
  // record's write and lose the user record's.
  if (status == redo.statusBefore && flag == redo.flagAfter) return PairFound::kCompleted;
  if (status == redo.statusBefore && flag == redo.flagBefore) return PairFound::kNotWritten;
  return PairFound::kChanged;
}

StepOutcome RedoPair(PairTransaction& transaction, const PairRedo& redo, PairFound* found) {
  Completion completion(redo);
  PairRecords pair;
  const StepOutcome outcome = transaction.Run(redo.record, completion, pair);
  *found = completion.Found();
  return outcome;
}

const char* RedoLeftReason(const StepOutcome& outcome, PairFound found) {
  // Decided by the outcome alone, as found may be no more than its starting value here.
  if (outcome.Is(StepEnd::kStayedLocked)) return "locked by another program";
  if (!outcome.Is(StepEnd::kLeft)) return "";
  switch (found) {
    case PairFound::kNotWritten: return "not written";
    case PairFound::kChanged: return "changed since";
    case PairFound::kGone: return "record gone";
    // A whole pair is left because nothing is missing, so it gets no reason; a completed one is
    // written and does not end as kLeft.
    case PairFound::kWhole:
    case PairFound::kCompleted: break;
  }
  return "";
}

int PairRedoer::Redo(bool restore, int32_t record, std::string_view name, int32_t status,
                     int32_t flag, bool* completed, std::string* leftReason, bool* broken) {
  const PairRedo redo = restore ? RestoreRedo(record, name, status, flag)
                                : DeletionRedo(record, name, status, flag);
  PairFound found = PairFound::kChanged;
  const StepOutcome outcome = RedoPair(transaction_, redo, &found);
  // The three out values are not set on this path.
  if (outcome.Failure()) return outcome.Error();
  *completed = outcome.Is(StepEnd::kDone);
  *broken = outcome.Is(StepEnd::kBroken);
  *leftReason = RedoLeftReason(outcome, found);
  return file_error::kNone;
}

int PairRedoer::Sync() {
  // A failure here is answered at once, and the index file is then not synced.
  const int error = users_.Sync();
  return error != file_error::kNone ? error : index_.Sync();
}
