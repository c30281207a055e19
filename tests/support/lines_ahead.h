// The purge log's lines against the record writes of a run: each record that a run writes has
// its line (a delete line for the purge, a restore line for the undo) on the disk, synced, before
// either of its records is written.
#pragma once

#include <cstddef>
#include <string>

#include "purgelog/log_format.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"

// The record writes of `files`' operations (those that succeeded) whose record had no `event`
// line synced in the log before them, one a line; "" when there are none. `linesBefore` is how
// many lines the log held before the run.
std::string WritesWithoutTheirLineSynced(const MemoryFileSystem& files, const HostFixture& host,
                                         std::size_t linesBefore, LogEvent event);
