// The file operations whose failure ends a run, named so that each program can tell them apart
// (dormcut gives each its own place in the runtime-error message).
#pragma once

enum class FileStep {
  kReadConfig,     // the record of tarnwick.dat
  kCloseConfig,
  kRunLock,        // the lock on users.dat that keeps a second purge out
  kUsersAtEnd,     // the end test of users.dat
  kIndexPosition,  // the record number of users.idx
  kSeekUser,       // the writes of a pair's transaction: the user record's seek and write,
  kSeekIndex,      // then the index record's
  kWriteUser,
  kWriteIndex,
  kCloseUsers,
  kCloseIndex,
  kLockUser,       // the transaction's record locks, its reads of both records from the files,
  kLockIndex,      // and the release of the locks
  kFreshReadIndex,
  kFreshReadUser,
  kUnlockUser,
  kUnlockIndex,
  kSyncLog,        // the purge log on the disk before a batch's pairs are written
  kSyncUsers,      // users.dat and users.idx on the disk before the run's end line
  kSyncIndex,
  kHoldsUser,      // the look that users.dat and users.idx still hold the pair's records whole,
  kHoldsIndex,     // just before they are written (its failure ends a run as the write's would)
};
