// The purge log beside its rotated part, and the one lock that a run writes it under. logrotate
// (or a sysop) moves the log aside as NAME.1, or copies it there and cuts the log back to nothing;
// dormcut-undo's cut puts a new log in the old one's place. Run numbers never start again: a run
// takes the number after the last line of the log, and a log that holds no line (new, or cut back
// to nothing) goes on from the last whole line of NAME.1. That file is the board's user's to
// write like every file of the data directory: it is opened as the log is (no link followed, no
// file of more than one name), no more than its last line is read, and a file that is no log
// gives no number, so at worst it makes the numbers go on from a higher one.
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

// The run number that the last whole line of NAME.1 starts with: 0 when there is no such file, it
// does not open as a log does, cannot be read, holds no line feed within the last bytes that one
// write of the log appends (kLongestAppend), or its last line does not start with a number, and 0
// too for the last number there is, which no run could follow.
int32_t RotatedLogLastRun(FileSystem& files, const ShortText& logName);

// The number the next run of the log takes its own from: the run of the log's last line, or, when
// the log holds no line (`lastRun` 0), RotatedLogLastRun.
int32_t LastRunOfHost(FileSystem& files, const ShortText& logName, int32_t lastRun);

// Opens the log `name` to be appended to, through `open` (FileSystem::OpenTextFile, or a caller's
// wrapper of it), makes sure it is a file of its own (LogIsFileOfItsOwn) and takes its lock, so
// that no other run appends to it until it is closed. A log that another open put in its place
// meanwhile (a cut of the log renames a new one over it; logrotate moves it aside) is let go of
// and opened again once the lock is taken, so that no run ever appends to a file that is no
// longer the log: a name that leads to another file each of three times is kReplaced. The step
// is kOpened, kOpening (with `error`, 2 for a log that is not there) or kInUse.
using LogOpener = std::function<int(std::unique_ptr<TextFile>* log)>;
LogOpening OpenLockedLog(FileSystem& files, const ShortText& name, const LogOpener& open,
                         RecordFile& users, RecordFile& index, std::unique_ptr<TextFile>* log);
