/*
 * Judges one user by days inactive and deleted flag; the first matching test wins.
 */
#include "purge/decision.h"

Decision Decide(int16_t inactiveDays, int16_t daysThreshold, uint8_t deletedFlag) {
  if (deletedFlag == 1) return Decision::kAlreadyDeleted;
  if (inactiveDays < daysThreshold) return Decision::kKept;
  // With a threshold of 90, flag 2 is protected at 90 days but merely kept at 89.
  if (deletedFlag != 0) return Decision::kProtected;
  return Decision::kDelete;
}
