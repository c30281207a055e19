// The purge log read back: the number of its last run, from which the next run takes its own,
// and its lines one at a time, for the undo. A log is read exactly as it is written: a line that
// is not one of its lines, or a last line without its line feed, is a problem named by its line
// number, never guessed at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "hostfiles/text_file.h"
#include "purgelog/log_format.h"

// The run number of the log's last line (0 for an empty log). Answers the read's status; when
// the read went well but the last line cannot be read, `problem` says why.
int LastLogRun(TextFile& file, int32_t* run, std::string* problem);

// The log's lines in order, from its start, read a piece at a time: what a reader keeps of them
// is its own affair, so a log of any length is read in little memory. Reading stops at byte
// `end`, the end of a line another reading found, so that a second reading of a log that is
// appended to meanwhile reads no line the first did not.
class LogReader {
 public:
  static constexpr int64_t kToTheEnd = std::numeric_limits<int64_t>::max();

  explicit LogReader(TextFile& file, int64_t end = kToTheEnd) : file_(file), end_(end) {}
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // The next line as it stands, without its line feed, in `*line` until the next call. Answers
  // the read's status; `*more` is false after the last line, and when `problem` says that the
  // last line has no line feed.
  int NextLine(std::string_view* line, bool* more, std::string* problem);
  // The same, with the line read into `entry`: `problem` also names a line that is not one of
  // the log's.
  int NextEntry(LogEntry* entry, bool* more, std::string* problem);
  // `line`, the line last read, read into `entry`; false with `problem` naming it when it is not
  // one of the log's lines.
  bool Parse(std::string_view line, LogEntry* entry, std::string* problem) const;
  // The line last read, counted from 1, and the offset of the byte after its line feed.
  int64_t LineNumber() const { return number_; }
  int64_t Offset() const { return offset_; }

 private:
  TextFile& file_;
  const int64_t end_;
  std::string piece_;       // the bytes read and not yet handed out, from piece_[at_] on
  std::size_t at_ = 0;
  std::size_t searched_ = 0;  // piece_ holds no line feed from at_ up to here
  int64_t readTo_ = 0;      // the offset of the byte after piece_
  bool atEnd_ = false;
  int64_t number_ = 0;
  int64_t offset_ = 0;
};

// The run number a line starts with, or 0 when it starts with none; the rest of the line is not
// looked at.
int32_t LineRun(std::string_view line);
