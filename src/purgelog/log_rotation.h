// The purge log and its rotated copy, and the lock a run holds while it writes the log.
// logrotate (or a sysop) moves the log aside as NAME.1, or copies it there and empties the log;
// dormcut-undo's cut renames a new log over the old one. Run numbers never restart: a run takes
// the number after the log's last line, and an empty log (new, or emptied) continues from the
// last whole line of NAME.1. Like every file in the data directory, NAME.1 may be written by the
// board's user, so it is opened as carefully as the log (no link followed, no file with other
// names) and only its last line is read. A file that is not a log gives no number; at worst a
// forged one makes the numbers continue from a higher one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "hostfiles/record_file.h"
#include "hostfiles/text_file.h"
#include "purgelog/log_writer.h"
#include "text/short_text.h"

// NAME.1, the name logrotate gives the log it moves aside.
ShortText RotatedLogName(const ShortText& logName);

// The run number at the start of the last whole line of NAME.1. 0 when there is no such file,
// it fails the log's opening checks or cannot be read, it has no line feed within its last
// kLongestAppend bytes, its last line does not start with a number, or that number is the
// largest there is (no run could follow it).
int32_t RotatedLogLastRun(FileSystem& files, const ShortText& logName);

// The run number the next run counts on from: `lastRun` (the run of the log's last line), or
// RotatedLogLastRun when the log is empty (`lastRun` 0).
int32_t LastRunOfHost(FileSystem& files, const ShortText& logName, int32_t lastRun);

// Opens the log `name` for appending through `open` (FileSystem::OpenTextFile or a wrapper),
// checks that it is a file of its own (LogIsFileOfItsOwn) and locks it, so that no other run
// appends until it is closed. If, once locked, the name leads to a different file (a cut renamed
// a new log over it, or logrotate moved it aside), the file is closed and the name opened again,
// so that no run appends to a file that is no longer the log; after three such tries the error is
// kReplaced. The step is kOpened, kOpening (with `error`; 2 when there is no log) or kInUse.
using LogOpener = std::function<int(std::unique_ptr<TextFile>* log)>;
LogOpening OpenLockedLog(FileSystem& files, const ShortText& name, const LogOpener& open,
                         RecordFile& users, RecordFile& index, std::unique_ptr<TextFile>* log);
