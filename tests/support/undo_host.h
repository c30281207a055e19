// Purges and undos run over a host kept in memory the way the programs run them, for the tests of
// the undo, its listings and the cut of the log.
#pragma once

#include <string>
#include <vector>

#include "dates/inactivity.h"
#include "purgelog/log_format.h"
#include "support/memory_file_system.h"

// What an undo run answered and wrote.
struct Undone {
  int status = -1;
  std::string out;
  std::string err;
};

// dormcut `days` C:\BBS on `today` at 04:00, its log finished as the program ends it; the exit
// status.
int PurgeHost(MemoryFileSystem& files, const std::string& days,
              const CalendarDate& today = CalendarDate{2026, 12, 22});
// dormcut-undo with `words` and then C:\BBS, started on `today` at 09:30.
Undone UndoHost(MemoryFileSystem& files, std::vector<std::string> words,
                const CalendarDate& today = CalendarDate{2026, 12, 23});

// The bytes of the file `name` as a text, "" when there is no such file.
std::string FileText(const MemoryFileSystem& files, const std::string& name);
// The lines of a log's text read back, each that reads.
std::vector<LogEntry> LogEntries(const std::string& text);
