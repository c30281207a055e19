/*
 * Finds line boundaries in the purge log from either end, in pieces, and turns the lines into
 * entries or run numbers. Both walkers keep a buffer tied to a file offset, and the views they
 * hand out point into it, so the next call invalidates them. A nonzero return means that file
 * access failed, while bad contents come back with status kNone through `problem` or `tooLong`, so
 * callers must look at both. The last run's number comes from one backward step, after a check
 * that the log ends in a line feed.
 */
#include "purgelog/log_reading.h"

#include <algorithm>

#include "hostfiles/record_file.h"

namespace {

const char kNotWhole[] = "is not whole (it has no line feed)";

// The bytes read at a time, forward or back.
constexpr std::size_t kPiece = 64 * 1024;

// The bytes before `from` (at most kPiece of them, and none before the file's start) put in
// front of `bytes`, which holds the file from `*from` on; `*from` moves back over them.
int ReadPieceBefore(TextFile& file, int64_t* from, std::string* bytes) {
  // With `*from` at 100000 this gives 34464, a full piece of 65536 bytes; the next call gets 0 and
  // reads the remaining 34464.
  const int64_t start = std::max<int64_t>(0, *from - static_cast<int64_t>(kPiece));
  std::string piece;
  if (const int error =
          ReadTextRange(file, start, static_cast<std::size_t>(*from - start), &piece)) {
    return error;
  }
  // A log shortened meanwhile by another program: its lines are not the ones read before.
  if (piece.size() != static_cast<std::size_t>(*from - start)) return file_error::kReadPastEnd;
  // Both outputs change only after the read has proved complete, so on failure the caller's buffer
  // and its offset still match.
  bytes->insert(0, piece);
  *from = start;
  return file_error::kNone;
}

}  // namespace

std::string TooLongProblem(const std::string& which) {
  return which + " cannot be read: it is longer than the longest line of the log (" +
         std::to_string(kLongestLogLine) + " bytes)";
}

int FindWholeLength(TextFile& file, int64_t length, int64_t* wholeLength, bool* tooLong) {
  *wholeLength = 0;
  *tooLong = false;
  // A piece at a time from the end back, each looked through and let go of.
  std::string piece;
  for (int64_t to = length; to > 0;) {
    // `length - to` bytes have been searched by now without a line feed. `*wholeLength` stays 0 on
    // this way out.
    if (length - to > static_cast<int64_t>(kLongestAppend)) {
      *tooLong = true;
      return file_error::kNone;
    }
    const int64_t from = std::max<int64_t>(0, to - static_cast<int64_t>(kPiece));
    if (const int error = ReadTextRange(file, from, static_cast<std::size_t>(to - from), &piece)) {
      return error;
    }
    if (piece.size() != static_cast<std::size_t>(to - from)) return file_error::kReadPastEnd;
    const std::size_t feed = piece.rfind('\n');
    // For a 10-byte log "abcdef", line feed, "xyz", the feed is at 6, so the whole length is 7 and
    // 3 bytes follow it.
    if (feed != std::string::npos) {
      *wholeLength = from + static_cast<int64_t>(feed) + 1;
      *tooLong = length - *wholeLength > static_cast<int64_t>(kLongestAppend);
      return file_error::kNone;
    }
    to = from;
  }
  return file_error::kNone;
}

// `*run` also stays 0 when `problem` is set, so `problem` must be checked before 0 is taken to
// mean an empty log.
int LastLogRun(TextFile& file, int32_t* run, std::string* problem) {
  problem->clear();
  *run = 0;
  int64_t length = 0;
  if (const int error = file.Length(&length)) return error;
  if (length == 0) return file_error::kNone;
  std::string last;
  if (const int error = ReadTextRange(file, length - 1, 1, &last)) return error;
  // LogLinesBack takes the byte before its end for a line feed without reading it, so that byte is
  // checked here first.
  if (last != "\n") {
    *problem = std::string("its last line ") + kNotWhole;
    return file_error::kNone;
  }
  LogLinesBack lines(file, length);
  std::string_view line;
  bool found = false;
  bool tooLong = false;
  if (const int error = lines.Previous(&line, &found, &tooLong)) return error;
  LogEntry entry;
  std::string why;
  if (tooLong) {
    *problem = TooLongProblem("its last line");
  } else if (!ParseLogLine(line, &entry, &why)) {
    *problem = "its last line cannot be read: " + why;
  } else {
    *run = entry.run;
  }
  return file_error::kNone;
}

int LogLinesBack::Previous(std::string_view* line, bool* found, bool* tooLong) {
  *found = false;
  *tooLong = false;
  if (start_ == 0) return file_error::kNone;
  const int64_t feedAt = start_ - 1;  // the line feed that ends the line wanted
  // Only the bytes before that line feed are kept.
  if (pieceStart_ >= feedAt) {
    piece_.clear();
    pieceStart_ = feedAt;
  } else {
    piece_.resize(static_cast<std::size_t>(feedAt - pieceStart_));
  }
  int64_t lineStart = 0;
  for (;;) {
    const std::size_t feed = piece_.rfind('\n');
    if (feed != std::string::npos) {
      lineStart = pieceStart_ + static_cast<int64_t>(feed) + 1;
      break;
    }
    if (pieceStart_ == 0) break;
    // No feed in this many bytes already proves the line too long; stopping here keeps the buffer
    // from growing further.
    if (piece_.size() > kLongestLogLine) {
      *tooLong = true;
      return file_error::kNone;
    }
    if (const int error = ReadPieceBefore(file_, &pieceStart_, &piece_)) return error;
  }
  if (feedAt - lineStart > static_cast<int64_t>(kLongestLogLine)) {
    *tooLong = true;
    return file_error::kNone;
  }
  *line = std::string_view(piece_).substr(static_cast<std::size_t>(lineStart - pieceStart_));
  // Moved only on success, so after a failure or a line too long the next call tries the same line
  // again.
  start_ = lineStart;
  *found = true;
  return file_error::kNone;
}

std::string LogReader::NextLineName() const { return "line " + std::to_string(number_ + 1); }

int LogReader::NextLine(std::string_view* line, bool* more, std::string* problem) {
  *line = std::string_view();
  *more = false;
  for (;;) {
    const std::size_t feed = piece_.find('\n', std::max(at_, searched_));
    // A feed that ends too long a line falls through to the length check below.
    if (feed != std::string::npos && feed - at_ <= kLongestLogLine) {
      *line = std::string_view(piece_).substr(at_, feed - at_);
      lineStart_ = offset_;
      offset_ += static_cast<int64_t>(feed + 1 - at_);
      at_ = feed + 1;
      ++number_;
      *more = true;
      return file_error::kNone;
    }
    searched_ = feed != std::string::npos ? feed : piece_.size();
    if (searched_ - at_ > kLongestLogLine) {
      *problem = TooLongProblem(NextLineName());
      return file_error::kNone;
    }
    if (atEnd_) {
      if (at_ < piece_.size()) *problem = NextLineName() + ", the last, " + kNotWhole;
      return file_error::kNone;
    }
    // The start of a line kept, the next piece read after it.
    piece_.erase(0, at_);
    // Still counted from the buffer's front, so a line spanning pieces is not searched again from
    // its start.
    searched_ -= at_;
    at_ = 0;
    const auto want = static_cast<std::size_t>(std::min<int64_t>(kPiece, end_ - readTo_));
    const std::size_t had = piece_.size();
    piece_.resize(had + want);
    std::size_t got = 0;
    if (want > 0) {
      if (const int error = file_.ReadAt(readTo_, reinterpret_cast<uint8_t*>(&piece_[had]), want,
                                         &got)) {
        // Drops the filler bytes added for the read, which would otherwise pass for log contents.
        piece_.resize(had);
        return error;
      }
    }
    piece_.resize(had + got);
    readTo_ += static_cast<int64_t>(got);
    // Only an empty read ends the log, whether at `end_` or at the file's end; a short one just
    // leads to another round.
    atEnd_ = got == 0;
  }
}

int LogReader::NextEntry(LogEntry* entry, bool* more, std::string* problem) {
  std::string_view line;
  if (const int error = NextLine(&line, more, problem)) return error;
  // A line that fails to parse also ends the caller's loop, so `problem` tells it from the log's
  // end.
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
    // Tests before multiplying, so `run` cannot overflow: 214748364 followed by 7 gives the
    // largest value, but followed by 8 the answer is 0.
    if (run > (std::numeric_limits<int32_t>::max() - (c - '0')) / 10) return 0;
    run = run * 10 + (c - '0');
  }
  return run;
}
