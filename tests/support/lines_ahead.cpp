#include "support/lines_ahead.h"

#include <set>
#include <string_view>
#include <vector>

std::string WritesWithoutTheirLineSynced(const MemoryFileSystem& files, const HostFixture& host,
                                         std::size_t linesBefore, LogEvent event) {
  using Op = MemoryFileSystem::Operation;
  std::vector<LogEntry> entries;
  if (files.HasFile(host.LogName())) {
    const std::vector<uint8_t>& bytes = files.Bytes(host.LogName());
    const std::string text(bytes.begin(), bytes.end());
    for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos;
         from = end + 1) {
      LogEntry entry;
      std::string problem;
      if (!ParseLogLine(std::string_view(text).substr(from, end - from), &entry, &problem)) {
        entry.event = LogEvent::kPurge;  // a line of no record
      }
      entries.push_back(entry);
    }
  }
  std::string problems;
  std::size_t lines = linesBefore;  // written so far
  std::size_t synced = linesBefore;
  std::set<int32_t> onDisk;  // records whose line is synced
  for (const MemoryFileSystem::LoggedOperation& operation : files.Log()) {
    if (operation.status != 0) continue;
    if (operation.name == host.LogName()) {
      if (operation.operation == Op::kWrite) ++lines;
      if (operation.operation == Op::kSync) {
        for (; synced < lines && synced < entries.size(); ++synced) {
          if (entries[synced].event == event) onDisk.insert(entries[synced].record);
        }
      }
      continue;
    }
    const bool recordFile = operation.name == host.UsersName() || operation.name == host.IndexName();
    if (recordFile && operation.operation == Op::kWrite && onDisk.count(operation.record) == 0) {
      problems += operation.name + " record " + std::to_string(operation.record) +
                  " written before its line was synced\n";
    }
  }
  return problems;
}
