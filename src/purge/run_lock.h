// One purge at a time on a user base: a run holds a write lock on the one byte at offset 2^62 of
// users.dat for its whole length. No record reaches that far, so the lock never meets a board's
// record locks; any other tool that changes the user base in bulk can take the same lock to keep
// out of a purge's way. The lock belongs to the open users.dat and ends with its close (at the
// end of the scan) or with the process.
#pragma once

#include <cstdint>

#include "hostfiles/record_file.h"
#include "purge/run_state.h"
#include "screen/console.h"

constexpr int64_t kRunLockOffset = int64_t{1} << 62;
constexpr int64_t kRunLockLength = 1;

// Takes the run lock on the open users.dat, never waiting. When another program holds it, the
// run ends with a line saying so (exit status 1), having written nothing; a lock that fails
// otherwise is fatal.
RunEnd LockUserBase(Console& console, RecordFile& usersFile);
