#include "purgelog/log_reading.h"

#include <algorithm>

#include "hostfiles/record_file.h"

namespace {

const char kNotWhole[] = "is not whole (it has no line feed)";

}  // namespace

int LastLogRun(TextFile& file, int32_t* run, std::string* problem) {
  problem->clear();
  *run = 0;
  int64_t length = 0;
  if (const int error = file.Length(&length)) return error;
  if (length == 0) return file_error::kNone;
  // The end of the log, read further back until it holds the whole last line.
  for (int64_t want = 4096;; want *= 4) {
    const int64_t from = std::max<int64_t>(0, length - want);
    std::string tail;
    if (const int error = ReadTextRange(file, from, static_cast<std::size_t>(length - from), &tail)) {
      return error;
    }
    if (tail.empty() || tail.back() != '\n') {
      *problem = std::string("its last line ") + kNotWhole;
      return file_error::kNone;
    }
    const std::size_t before = tail.size() < 2 ? std::string::npos : tail.rfind('\n', tail.size() - 2);
    if (before == std::string::npos && from > 0) continue;
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    LogEntry entry;
    std::string why;
    if (!ParseLogLine(std::string_view(tail).substr(start, tail.size() - 1 - start), &entry, &why)) {
      *problem = "its last line cannot be read: " + why;
      return file_error::kNone;
    }
    *run = entry.run;
    return file_error::kNone;
  }
}

int ReadLog(TextFile& file, std::vector<LogEntry>* entries, std::string* problem) {
  entries->clear();
  problem->clear();
  std::string text;
  if (const int error = ReadWholeTextFile(file, &text)) return error;
  std::size_t from = 0;
  for (int64_t number = 1; from < text.size(); ++number) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      *problem = "line " + std::to_string(number) + ", the last, " + kNotWhole;
      return file_error::kNone;
    }
    LogEntry entry;
    std::string why;
    if (!ParseLogLine(std::string_view(text).substr(from, end - from), &entry, &why)) {
      *problem = "line " + std::to_string(number) + " cannot be read: " + why;
      return file_error::kNone;
    }
    entries->push_back(std::move(entry));
    from = end + 1;
  }
  return file_error::kNone;
}
