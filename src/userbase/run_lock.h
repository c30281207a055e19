// One purge at a time on a user base: a run holds a write lock on the one byte at offset 2^62 of
// users.dat for its whole length. No record reaches that far, so the lock never meets a board's
// record locks; any other tool that changes the user base in bulk (dormcut-undo does) can take
// the same lock to keep out of a purge's way. The lock is taken on an open file of users.dat of
// its own, so that it lasts past the scan's close of users.dat until the run's last line in the
// purge log is written, and so that the open file the records go through holds nothing but
// their locks. It ends with the close of that file, or with the process.
#pragma once

#include <cstdint>
#include <memory>

#include "hostfiles/record_file.h"

constexpr int64_t kRunLockOffset = int64_t{1} << 62;
constexpr int64_t kRunLockLength = 1;

// Opens users.dat (`usersName`) once more and takes the run lock on it, never waiting: the
// status of the open or of the lock, with `*taken` false when another program holds it. When it
// was taken, `*lock` is the open file that holds it. The name must still lead to `users`, the
// open users.dat (else kReplaced: it was swapped for another file since, or a link is refused
// as at any open in the data directory); `*opened` (where given) says whether it did, so that a
// failed open can be told from a failed lock.
int TakeRunLock(FileSystem& files, const ShortText& usersName, RecordFile& users, bool* taken,
                std::unique_ptr<RecordFile>* lock, bool* opened = nullptr);
