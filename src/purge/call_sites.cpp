/*
 * Gives each file step a fixed pair of numbers for the runtime-error message; the pairs differ
 * from step to step, except that the two looks before a write share the pair of that write.
 */
#include "purge/call_sites.h"

// The switch has no default label, so a compiler that warns of unhandled enumerators can point out
// a new FileStep without a place.
CodeLocation CallSite(FileStep step) {
  switch (step) {
    case FileStep::kReadConfig: return {0x0001, 0x0010};
    case FileStep::kCloseConfig: return {0x0001, 0x0020};
    case FileStep::kRunLock: return {0x0001, 0x0030};
    case FileStep::kUsersAtEnd: return {0x0002, 0x0010};
    case FileStep::kIndexPosition: return {0x0002, 0x0020};
    case FileStep::kSeekUser: return {0x0002, 0x0030};
    case FileStep::kSeekIndex: return {0x0002, 0x0040};
    case FileStep::kWriteUser: return {0x0002, 0x0050};
    case FileStep::kWriteIndex: return {0x0002, 0x0060};
    case FileStep::kCloseUsers: return {0x0002, 0x0070};
    case FileStep::kCloseIndex: return {0x0002, 0x0080};
    case FileStep::kLockUser: return {0x0002, 0x0090};
    case FileStep::kLockIndex: return {0x0002, 0x00A0};
    case FileStep::kFreshReadIndex: return {0x0002, 0x00B0};
    case FileStep::kFreshReadUser: return {0x0002, 0x00C0};
    case FileStep::kUnlockUser: return {0x0002, 0x00D0};
    case FileStep::kUnlockIndex: return {0x0002, 0x00E0};
    case FileStep::kSyncLog: return {0x0002, 0x00F0};
    case FileStep::kSyncUsers: return {0x0002, 0x0100};
    case FileStep::kSyncIndex: return {0x0002, 0x0110};
    // Where the writes' look at the records failed, the run ends as the write would have.
    case FileStep::kHoldsUser: return CallSite(FileStep::kWriteUser);
    case FileStep::kHoldsIndex: return CallSite(FileStep::kWriteIndex);
  }
  // Reached only with a value that no case names; the pair is used by none of the steps above.
  return {0xFFFF, 0xFFFF};
}
