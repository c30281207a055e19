/*
 * Runs a purge or an undo over files in memory at fixed clock times and reads back what it left.
 * The two runs share only the MemoryFileSystem passed in, so an undo sees a purge only when given
 * the same one.
 */
#include "support/undo_host.h"

#include <sstream>

#include "purge/run.h"
#include "support/memory_process_user.h"
#include "support/step_clock.h"
#include "undo/undo.h"

int PurgeHost(MemoryFileSystem& files, const std::string& days, const CalendarDate& today) {
  Console console;
  console.Initialise(7);
  MemoryProcessUser user(files);
  RunLog log(ClockTime{4, 0, 0});
  const RunEnd end = RunPurge(console, files, user, {"C:\\BBS", days}, today, log);
  log.Finish(false);
  return end.exitStatus;
}

Undone UndoHost(MemoryFileSystem& files, std::vector<std::string> words,
                const CalendarDate& today) {
  words.push_back("C:\\BBS");
  std::ostringstream out;
  std::ostringstream err;
  // Its sleeps only move its own time on, so waits cost the test no real time.
  StepClock noTime;
  MemoryProcessUser user(files);
  Undone undone;
  undone.status =
      RunUndo(files, user, words, UndoStart{today, {9, 30, 0}}, out, err, nullptr, noTime);
  undone.out = out.str();
  undone.err = err.str();
  return undone;
}

std::string FileText(const MemoryFileSystem& files, const std::string& name) {
  // An empty file gives "" as well, so the result can't tell it from a missing one.
  if (!files.HasFile(name)) return "";
  const std::vector<uint8_t>& bytes = files.Bytes(name);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<LogEntry> LogEntries(const std::string& text) {
  std::vector<LogEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    LogEntry entry;
    std::string problem;
    // A line that fails to parse is skipped silently: an entry's index may be lower than its
    // line's.
    if (ParseLogLine(line, &entry, &problem)) entries.push_back(entry);
  }
  return entries;
}
