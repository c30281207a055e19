// The file operations whose failure ends a run, named so that each program can tell them apart
// (dormcut gives each its own place in the runtime-error message).
#pragma once

enum class FileStep {
  kReadConfig,     // the record of tarnwick.dat
  kCloseConfig,
  kRunLock,        // the lock on users.dat that keeps a second purge out
  kUsersAtEnd,     // the end test of users.dat
  kIndexPosition,  // the record number of users.idx
  kSeekUser,       // the rewrite of a pair: both seeks and both writes, the user record first
  kSeekIndex,
  kWriteUser,
  kWriteIndex,
  kCloseUsers,
  kCloseIndex,
  kLockUser,       // the rewrite's record locks, its reads of both records from the files,
  kLockIndex,      // and the release of the locks
  kFreshReadIndex,
  kFreshReadUser,
  kUnlockUser,
  kUnlockIndex,
  kWriteLog,  // a line of the purge log: the run ends with its own message, not a runtime error
};
