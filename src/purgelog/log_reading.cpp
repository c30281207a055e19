/*
 * Reads the purge log from either end: backwards in growing pieces for the last run's number, or
 * forwards line by line through a refilled buffer. The int results carry file errors alone. Bad
 * content returns no error but fills in the problem text, so callers need to look at both.
 */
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
    // The search starts before the closing line feed, which it would otherwise find: "ab", feed,
    // "cd", feed gives before 2 and start 3.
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

// The line is a view into the buffer, valid only until the next call, which may erase or grow it.
int LogReader::NextLine(std::string_view* line, bool* more, std::string* problem) {
  constexpr std::size_t kPiece = 64 * 1024;
  *line = std::string_view();
  *more = false;
  for (;;) {
    // Bytes already searched are skipped, so a line spanning several pieces is not scanned again
    // from its start.
    const std::size_t feed = piece_.find('\n', std::max(at_, searched_));
    if (feed != std::string::npos) {
      *line = std::string_view(piece_).substr(at_, feed - at_);
      offset_ += static_cast<int64_t>(feed + 1 - at_);
      at_ = feed + 1;
      ++number_;
      *more = true;
      return file_error::kNone;
    }
    searched_ = piece_.size();
    if (atEnd_) {
      if (at_ < piece_.size()) {
        *problem = "line " + std::to_string(number_ + 1) + ", the last, " + kNotWhole;
      }
      return file_error::kNone;
    }
    // The start of a line kept, the next piece read after it.
    piece_.erase(0, at_);
    searched_ -= at_;
    at_ = 0;
    const auto want = static_cast<std::size_t>(std::min<int64_t>(kPiece, end_ - readTo_));
    const std::size_t had = piece_.size();
    piece_.resize(had + want);
    std::size_t got = 0;
    if (want > 0) {
      if (const int error = file_.ReadAt(readTo_, reinterpret_cast<uint8_t*>(&piece_[had]), want,
                                         &got)) {
        piece_.resize(had);
        return error;
      }
    }
    piece_.resize(had + got);
    readTo_ += static_cast<int64_t>(got);
    // A short read is not the end; a read of no bytes is, as when readTo_ has reached end_ and
    // want is 0.
    atEnd_ = got == 0;
  }
}

int LogReader::NextEntry(LogEntry* entry, bool* more, std::string* problem) {
  std::string_view line;
  if (const int error = NextLine(&line, more, problem)) return error;
  // A line that cannot be parsed also clears more, so only the problem text tells it from the end
  // of the log.
  if (*more && !Parse(line, entry, problem)) *more = false;
  return file_error::kNone;
}

bool LogReader::Parse(std::string_view line, LogEntry* entry, std::string* problem) const {
  std::string why;
  if (ParseLogLine(line, entry, &why)) return true;
  *problem = "line " + std::to_string(number_) + " cannot be read: " + why;
  return false;
}

int32_t LineRun(std::string_view line) {
  int32_t run = 0;
  for (char c : line) {
    if (c < '0' || c > '9') break;
    // Tested before multiplying, so run cannot overflow: 2147483647 passes, as 214748364 is not
    // above (max - 7) / 10, while a last digit of 8 returns 0.
    if (run > (std::numeric_limits<int32_t>::max() - (c - '0')) / 10) return 0;
    run = run * 10 + (c - '0');
  }
  return run;
}
