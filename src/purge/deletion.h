// The purge's deletion of one user on a board that may be running: the pair's transaction
// (pair_transaction.h), decided again on the records as read under their locks, with the user's
// line in the purge log written there, before either record is; the pairs go in batches
// (pair_batch.h), so the lines are on the disk before the records are written. A user left as it
// was gets its line once the locks are let go. A line that cannot be written stops the scan
// there, before that user's pair (or, once in the batch, before any pair of its batch).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "purge/brake.h"
#include "purge/run_log.h"
#include "userbase/pair_batch.h"
#include "userbase/pair_transaction.h"
#include "userbase/walk.h"

class PairDeletion final : public PairRewriter, private PairDecision {
 public:
  // `chosen`, when given, holds the users a walk before this one decided to delete: any other
  // user is left as one whose records no longer call for it (they changed since that walk).
  PairDeletion(RunLog& log, PairBatch& batch, const RecordSet* chosen = nullptr)
      : log_(log), batch_(batch), chosen_(chosen) {}

  RewriteAnswer Rewrite(const WalkedUser& user, const PairJudge& judge) override;
  // A pair the scan could not read for another program's lock: its locked line.
  RewriteAnswer LeftUnread(const WalkedUser& user) override {
    return LeftWithLine(user.recordNumber, user.name, StepEnd::kStayedLocked);
  }
  RewriteAnswer Settle(bool onlyWhenDue) override;
  // After kStopped: the status of the log's write that failed.
  int LogError() const { return logError_; }

 private:
  // Still to be deleted on the records read again: the user's line, then the two marks.
  PairVerdict Decide(PairRecords& pair) override;
  // To be deleted as the files read the pair ahead, for a stretch of users in a row.
  bool WouldWrite(int32_t record, const uint8_t* userBytes, const uint8_t* indexBytes) override;
  // The line of a user left as it was (`why`: kLeft or kStayedLocked), with the name the scan saw.
  RewriteAnswer LeftWithLine(int32_t record, std::string_view name, StepEnd why);
  // A failure of the pair or of the batch's writes: a log's sync that failed is the purge's stop.
  RewriteAnswer Unsettled(const StepOutcome& failed);
  // `outcome`, with whether the batch holds pairs.
  RewriteAnswer Answer(const StepOutcome& outcome) const {
    return RewriteAnswer{outcome, !batch_.Empty()};
  }

  // Whether the walk before this one chose `record` to delete (every user, without one).
  bool Chosen(int32_t record) const { return chosen_ == nullptr || chosen_->Holds(record); }

  RunLog& log_;
  PairBatch& batch_;
  const RecordSet* chosen_;
  const PairJudge* judge_ = nullptr;
  int logError_ = 0;
  // The name the scan saw (a name field holds 255 bytes at most): the bytes seen in place are
  // gone once the files are asked for more.
  std::array<char, 255> name_{};
  std::size_t nameLength_ = 0;
  std::string_view Name() const { return std::string_view(name_.data(), nameLength_); }
  // kDone when the pair as read again was whole, else its read failure.
  StepOutcome readAgain_;
};
