// The purge log opened by a program that reads it without holding its lock: the preview's look
// for a run cut short, the undo's --list and --dry-run. A purge or an undo holds a lock on the
// whole log until its last line; where locks bind reads too (Windows), no other program can read
// the log meanwhile, and each read answers 33. Such a read is waited for as a record is
// (RecordWait: up to kPairLockWait, out of what the run has left to wait, given up at a break);
// after that it answers kInUseByPurge, whose text says so. Where locks are advisory (POSIX) no
// read is ever refused, and nothing waits.
#pragma once

#include <memory>

#include "hostfiles/record_file.h"
#include "userbase/pair_locks.h"

// Opens the log `name` as FileSystem::OpenTextFile does, its reads waited for as above.
int OpenLogWaiting(FileSystem& files, const ShortText& name, TextAccess access,
                   const ShortText& permissionsOf, WaitClock& clock, LockWait& wait,
                   std::unique_ptr<TextFile>* log);
