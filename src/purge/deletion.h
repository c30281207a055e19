// The purge's deletion of one user on a board that may be running: the pair's transaction
// (pair_transaction.h), decided again on the records as read under their locks, with the user's
// line in the purge log written there, before either record is. A user left as it was gets its
// line once the locks are let go. A line that cannot be written stops the scan there, before
// that user's pair.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "purge/purge_log.h"
#include "userbase/pair_transaction.h"
#include "userbase/walk.h"

class PairDeletion final : public PairRewriter, private PairDecision {
 public:
  PairDeletion(PurgeLog& log, PairTransaction& transaction)
      : log_(log), transaction_(transaction) {}

  Rewritten Rewrite(const WalkedUser& user, const PairJudge& judge) override;
  // A pair the scan could not read for another program's lock: its locked line.
  Rewritten LeftUnread(const WalkedUser& user) override {
    return LeftWithLine(user.recordNumber, user.name, RewriteStatus::kLeftLocked);
  }
  // After kStopped: the status of the log's write that failed.
  int LogError() const { return logError_; }

 private:
  // Still to be deleted on the records read again: the user's line, then the two marks.
  PairVerdict Decide(PairRecords& pair) override;
  // The line of a user left as it was, with the name the scan saw.
  Rewritten LeftWithLine(int32_t record, std::string_view name, RewriteStatus why);

  PurgeLog& log_;
  PairTransaction& transaction_;
  const PairJudge* judge_ = nullptr;
  int logError_ = 0;
  // The name the scan saw (a name field holds 255 bytes at most): the bytes seen in place are
  // gone once the files are asked for more.
  std::array<char, 255> name_{};
  std::size_t nameLength_ = 0;
  std::string_view Name() const { return std::string_view(name_.data(), nameLength_); }
  // The pair as read again, kept from one user to the next (each read fills it whole).
  PairRecords pair_;
};
