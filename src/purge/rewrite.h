// The purge's rewrite of a pair: the index record's deletion flag becomes 1 and the user record's
// status word 16; every other byte is written back as it was read, at the user's own record
// number, the user record first.
#pragma once

#include "purge/walk.h"

class MarkPairDeleted final : public PairRewriter {
 public:
  Rewritten Rewrite(RecordFile& usersFile, RecordFile& indexFile, const WalkedUser& user) override;
};
