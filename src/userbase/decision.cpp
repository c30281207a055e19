/*
 * Judges one user by tests in a fixed order, the first that applies winning, and gives each
 * judgement its word.
 */
#include "userbase/decision.h"

Decision Decide(int16_t inactiveDays, int16_t daysThreshold, uint8_t deletedFlag) {
  if (deletedFlag == 1) return Decision::kAlreadyDeleted;
  // With a threshold of 30, 29 days is kept whatever the flag, unless it is 1, while 30 goes on to
  // the flag tests.
  if (inactiveDays < daysThreshold) return Decision::kKept;
  if (deletedFlag != 0) return Decision::kProtected;
  return Decision::kDelete;
}

const char* DecisionWord(Decision decision) {
  switch (decision) {
    case Decision::kDelete: return "delete";
    case Decision::kAlreadyDeleted: return "already-deleted";
    case Decision::kKept: return "kept";
    case Decision::kProtected: return "protected";
    case Decision::kKeptByOption: return "kept-by-option";
    case Decision::kLocked: return "locked";
  }
  return "kept";
}
