#include "support/lines_ahead.h"

#include <set>
#include <string_view>
#include <vector>

std::string WritesWithoutTheirLineSynced(const MemoryFileSystem& files, const HostFixture& host,
                                         std::size_t linesBefore, LogEvent event) {
  using Op = MemoryFileSystem::Operation;
  // The log's lines as it ends, each with the offset just past it.
  std::vector<std::pair<LogEntry, int64_t>> entries;
  int64_t logSize = 0;
  if (files.HasFile(host.LogName())) {
    const std::vector<uint8_t>& bytes = files.Bytes(host.LogName());
    logSize = static_cast<int64_t>(bytes.size());
    const std::string text(bytes.begin(), bytes.end());
    for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos;
         from = end + 1) {
      LogEntry entry;
      std::string problem;
      if (!ParseLogLine(std::string_view(text).substr(from, end - from), &entry, &problem)) {
        entry.event = LogEvent::kPurge;  // a line of no record
      }
      entries.emplace_back(entry, static_cast<int64_t>(end + 1));
    }
  }
  // Where each write to the log began: a write ends where the next begins, the last at the end.
  const std::vector<MemoryFileSystem::LoggedOperation>& log = files.Log();
  std::vector<int64_t> writesFrom;
  for (const MemoryFileSystem::LoggedOperation& operation : log) {
    if (operation.status == 0 && operation.name == host.LogName() &&
        operation.operation == Op::kWrite) {
      writesFrom.push_back(operation.offset);
    }
  }
  std::string problems;
  std::size_t writes = 0;  // written so far
  std::size_t synced = linesBefore;
  std::set<int32_t> onDisk;  // records whose line is synced
  for (const MemoryFileSystem::LoggedOperation& operation : log) {
    if (operation.status != 0) continue;
    if (operation.name == host.LogName()) {
      if (operation.operation == Op::kWrite) ++writes;
      if (operation.operation == Op::kSync && writes > 0) {
        const int64_t end = writes < writesFrom.size() ? writesFrom[writes] : logSize;
        for (; synced < entries.size() && entries[synced].second <= end; ++synced) {
          if (entries[synced].first.event == event) onDisk.insert(entries[synced].first.record);
        }
      }
      continue;
    }
    const bool recordFile = operation.name == host.UsersName() || operation.name == host.IndexName();
    if (!recordFile || operation.operation != Op::kWrite) continue;
    // A write of records in a row: each of them.
    for (int32_t r = operation.record; r <= operation.LastRecord(); ++r) {
      if (onDisk.count(r) == 0) {
        problems += operation.name + " record " + std::to_string(r) +
                    " written before its line was synced\n";
      }
    }
  }
  return problems;
}
