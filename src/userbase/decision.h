// What becomes of one user, from the days since the last call, the day count and the index
// record's deletion flag. Shared by the purge, its read-only preview and the host generator.
#pragma once

#include <cstdint>

enum class Decision {
  kDelete,          // inactive long enough and not marked: both records are rewritten
  kAlreadyDeleted,  // flag 1: counted as already deleted, whatever the inactivity
  kKept,            // called within the day count
  kProtected,       // inactive long enough, but a flag other than 0 and 1 blocks the purge
  kKeptByOption,    // would be deleted, but the operator keeps the user (--keep)
  kLocked,          // not judged: another program kept a record of the pair locked all the
                    // while it was waited for, so it could not be read (never Decide's answer)
};

Decision Decide(int16_t inactiveDays, int16_t daysThreshold, uint8_t deletedFlag);

// "delete", "already-deleted", "kept", "protected", "kept-by-option" or "locked": one word each,
// the same in every listing.
const char* DecisionWord(Decision decision);
