// Reading the purge log back: the number of its last run (the next run takes the one after),
// its lines forward from a given place, and its lines backward from the end. The log is read
// strictly: a line that is not a valid log line, one longer than kLongestLogLine, or a last line
// without its line feed is reported by its place, never guessed at. No reader holds more than one
// piece of the log and one line, so a log of any size is read in little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "hostfiles/text_file.h"
#include "purgelog/log_format.h"

// The run number of the log's last line (0 for an empty log), from that line alone. Answers the
// read's status; when the read went well but the last line cannot be read, `problem` says why.
int LastLogRun(TextFile& file, int32_t* run, std::string* problem);

// A place in the log: the offset of a line's first byte, and that line's number counted from 1
// (or from another line, for a reader that names lines by their place after it).
struct LogPlace {
  int64_t offset = 0;
  int64_t line = 1;
};

// The log's lines in order from a given place, read a piece at a time; the caller decides what
// to keep. Reading stops at byte `end`, a line end found by an earlier reading, so that a second
// pass over a log that is being appended to sees no line that the first one did not.
class LogReader {
 public:
  static constexpr int64_t kToTheEnd = std::numeric_limits<int64_t>::max();

  explicit LogReader(TextFile& file, int64_t end = kToTheEnd) : LogReader(file, LogPlace{}, end) {}
  LogReader(TextFile& file, LogPlace from, int64_t end = kToTheEnd)
      : file_(file), end_(end), readTo_(from.offset), number_(from.line - 1),
        offset_(from.offset) {}
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  // The next line, without its line feed, in `*line` (valid until the next call). Returns the
  // read's status. `*more` is false after the last line, and also when `problem` reports a last
  // line without a line feed or a line longer than any log line.
  int NextLine(std::string_view* line, bool* more, std::string* problem);
  // NextLine, with the line parsed into `entry`; `problem` also reports a line that is not a
  // valid log line.
  int NextEntry(LogEntry* entry, bool* more, std::string* problem);
  // Parses `line`, the line last read, into `entry`; false, with `problem` naming the line, when
  // it is not a valid log line.
  bool Parse(std::string_view line, LogEntry* entry, std::string* problem) const;
  // For the line last read: its number (counted as the starting place counts), the offset of
  // its first byte, and the offset just past its line feed.
  int64_t LineNumber() const { return number_; }
  int64_t LineStart() const { return lineStart_; }
  int64_t Offset() const { return offset_; }
  // The line last read as a place to read from again.
  LogPlace Place() const { return LogPlace{lineStart_, number_}; }

 private:
  // How the line after the last one read is named in a problem.
  std::string NextLineName() const;

  TextFile& file_;
  const int64_t end_;
  std::string piece_;       // the bytes read and not yet handed out, from piece_[at_] on
  std::size_t at_ = 0;
  std::size_t searched_ = 0;  // piece_ holds no line feed from at_ up to here
  int64_t readTo_ = 0;      // the offset of the byte after piece_
  bool atEnd_ = false;
  int64_t number_ = 0;
  int64_t lineStart_ = 0;
  int64_t offset_ = 0;
};

// The log's whole lines read backwards, one at a time, from a given line end towards the start
// of the log, a piece at a time.
class LogLinesBack {
 public:
  // Reads the lines that end at or before `end`, an offset just past a line feed (or 0).
  LogLinesBack(TextFile& file, int64_t end) : file_(file), start_(end), pieceStart_(end) {}
  LogLinesBack(const LogLinesBack&) = delete;
  LogLinesBack& operator=(const LogLinesBack&) = delete;

  // The line before the one last returned (the first call returns the line ending at `end`),
  // without its line feed, in `*line` until the next call. `*found` is false at the start of the
  // log. Returns the read's status; `*tooLong` is set (and nothing found) for a line longer than
  // any log line.
  int Previous(std::string_view* line, bool* found, bool* tooLong);
  // The offset of the first byte of the line last given.
  int64_t LineStart() const { return start_; }

 private:
  TextFile& file_;
  int64_t start_;        // the first byte of the line last given
  int64_t pieceStart_;   // the offset of piece_[0]
  std::string piece_;    // the log's bytes from pieceStart_ up to start_ at least
};

// Where the log's whole lines end: the offset after its last line feed (0 for none), found by
// reading back from `length`, the log's length, no further than one write of the log appends.
// `*tooLong` when the bytes after that line feed are more than that (kLongestAppend): no torn
// write leaves them, and no line feed is looked for further back.
int FindWholeLength(TextFile& file, int64_t length, int64_t* wholeLength, bool* tooLong);

// The run number a line starts with, or 0 when it starts with none; the rest of the line is not
// looked at.
int32_t LineRun(std::string_view line);

// The problem of a line that is longer than any line of the log, `which` naming it ("line 7",
// "its last line").
std::string TooLongProblem(const std::string& which);
