/*
 * Turns the events of a purge or undo into numbered log lines and appends them to one locked file.
 * Open or Continue has to hand over the file and set the run number first; until then the line
 * methods drop what they are given. Start lines go through AppendEntry straight to the file, while
 * user and end lines gather in held_ and leave through Flush. Both paths meet in Append, where a
 * failure closes the file. After that the null file_ makes later line calls return 0, and Sync is
 * the one that still reports the loss.
 */
#include "purgelog/log_writer.h"

#include <cstdio>
#include <limits>

#include "purgelog/log_reading.h"
#include "purgelog/log_rotation.h"
#include "text/version.h"

namespace {

// The first line of a run of either kind, but for its last field.
LogEntry StartEntry(LogEvent event, std::string_view started, std::string_view hostPath,
                    std::string_view dataPath) {
  LogEntry entry;
  entry.event = event;
  entry.format = std::string(kLogFormat);
  entry.started = std::string(started);
  entry.version = std::string(kDormcutVersion);
  entry.hostPath = std::string(hostPath);
  entry.dataPath = std::string(dataPath);
  return entry;
}

// A line of one user, but for the fields after the name.
LogEntry UserEntry(LogEvent event, int32_t record, std::string_view name) {
  LogEntry entry;
  entry.event = event;
  entry.record = record;
  entry.name = std::string(name);
  return entry;
}

}  // namespace

std::string StartedText(const CalendarDate& date, const ClockTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{date.year},
                unsigned{date.month}, unsigned{date.day}, unsigned{time.hour},
                unsigned{time.minute}, unsigned{time.second});
  return text;
}

// The remainder keeps the number to three digits: 5 gives "runtime-error 005" and 1103 gives
// "runtime-error 103".
std::string RuntimeErrorEnd(int error) {
  char how[24];
  std::snprintf(how, sizeof how, "runtime-error %03d", error % 1000);
  return how;
}

std::string UndoErrorEnd(int error) {
  char how[16];
  std::snprintf(how, sizeof how, "error %03d", error % 1000);
  return how;
}

int LogIsFileOfItsOwn(const TextFile& log, RecordFile& users, RecordFile& index) {
  FileIdentity usersIdentity;
  FileIdentity indexIdentity;
  if (const int error = users.Identity(&usersIdentity)) return error;
  if (const int error = index.Identity(&indexIdentity)) return error;
  const FileIdentity logIdentity = log.Identity();
  if (logIdentity == usersIdentity) return file_error::kSameAsUsers;
  if (logIdentity == indexIdentity) return file_error::kSameAsIndex;
  return file_error::kNone;
}

// The status of this last write and close is dropped, so a caller that needs it must call Close
// first.
LogWriter::~LogWriter() { Close(); }

LogOpening LogWriter::Open(FileSystem& files, const ShortText& name,
                           const ShortText& permissionsOf, RecordFile& users, RecordFile& index) {
  std::unique_ptr<TextFile> file;
  LogOpening opening = OpenLockedLog(
      files, name,
      [&](std::unique_ptr<TextFile>* log) {
        return files.OpenTextFile(name, TextAccess::kCreateOrAppend, permissionsOf, log);
      },
      users, index, &file);
  if (opening.step != LogOpenStep::kOpened) return opening;
  int32_t last = 0;
  opening.error = LastLogRun(*file, &last, &opening.problem);
  // Reading can fail with an error number or with a text in `problem`. Either way the file has not
  // reached file_ yet, so Close would not find it and it is closed here.
  if (opening.error != file_error::kNone || !opening.problem.empty()) {
    file->Close();
    opening.step = LogOpenStep::kReading;
    return opening;
  }
  // On refusal Continue has already closed the file. A log this writer held before stays open up
  // to this call, which closes it.
  if (!Continue(std::move(file), LastRunOfHost(files, name, last))) {
    opening.step = LogOpenStep::kReading;
    opening.problem = "it holds the last run number there is";
  }
  return opening;
}

bool LogWriter::Continue(std::unique_ptr<TextFile> file, int32_t lastRun) {
  Close();
  // Tested before the addition below, which would overflow a signed integer at 2147483647. An
  // empty log gives lastRun 0 and so run 1.
  if (lastRun == std::numeric_limits<int32_t>::max()) {
    file->Close();
    return false;
  }
  file_ = std::move(file);
  run_ = lastRun + 1;
  return true;
}

// Lines still held keep the old number, because it is put into a line when the line is held, not
// when it is written.
bool LogWriter::NextRun() {
  if (!file_ || run_ == std::numeric_limits<int32_t>::max()) return false;
  ++run_;
  return true;
}

int LogWriter::PurgeStarted(std::string_view started, std::string_view hostPath,
                            std::string_view dataPath, int32_t daysThreshold,
                            std::string_view keep, std::string_view maxDelete, int32_t allowed) {
  LogEntry entry = StartEntry(LogEvent::kPurge, started, hostPath, dataPath);
  entry.daysThreshold = daysThreshold;
  entry.keep = std::string(keep);
  entry.maxDelete = std::string(maxDelete);
  entry.maxDeleteAllowed = allowed;
  return AppendEntry(entry);
}

int LogWriter::UndoStarted(std::string_view started, std::string_view hostPath,
                           std::string_view dataPath, int32_t undoneRun) {
  LogEntry entry = StartEntry(LogEvent::kUndo, started, hostPath, dataPath);
  entry.undoneRun = undoneRun;
  return AppendEntry(entry);
}

int LogWriter::Deleting(int32_t record, std::string_view name, std::string_view lastCall,
                        int32_t inactiveDays, int32_t statusWord, int32_t deletedFlag) {
  if (!file_) return file_error::kNone;
  // Formats straight into held_, without a LogEntry. The batch was below kHeldBytes before this
  // line and is flushed as soon as it reaches that size, so one write exceeds the limit by less
  // than one line; the header's static_assert relies on this.
  AppendDeleteLine(run_, record, name, lastCall, inactiveDays, statusWord, deletedFlag, &held_);
  return held_.size() < kHeldBytes ? file_error::kNone : Flush();
}

int LogWriter::LeftLocked(int32_t record, std::string_view name) {
  LogEntry entry = UserEntry(LogEvent::kLocked, record, name);
  return HoldEntry(entry);
}

int LogWriter::LeftChanged(int32_t record, std::string_view name) {
  LogEntry entry = UserEntry(LogEvent::kChanged, record, name);
  return HoldEntry(entry);
}

int LogWriter::Restoring(int32_t record, std::string_view name, int32_t statusWord,
                         int32_t deletedFlag) {
  LogEntry entry = UserEntry(LogEvent::kRestore, record, name);
  entry.statusWord = statusWord;
  entry.deletedFlag = deletedFlag;
  return HoldEntry(entry);
}

int LogWriter::Leaving(int32_t record, std::string_view name, std::string_view reason) {
  LogEntry entry = UserEntry(LogEvent::kLeave, record, name);
  entry.reason = std::string(reason);
  return HoldEntry(entry);
}

int LogWriter::PurgeEnded(int32_t scanned, int32_t deleted, int32_t alreadyDeleted,
                          std::string_view how, int32_t leftLocked, int32_t calledAfterToday) {
  LogEntry entry;
  entry.event = LogEvent::kEnd;
  entry.calledAfterToday = calledAfterToday;
  entry.scanned = scanned;
  entry.deleted = deleted;
  entry.alreadyDeleted = alreadyDeleted;
  entry.how = std::string(how);
  entry.leftLocked = leftLocked;
  // The end line goes out with the lines held before it, in one write.
  if (const int error = HoldEntry(entry)) return error;
  // If HoldEntry has just filled the batch and flushed it, this finds nothing held and returns 0.
  return Flush();
}

int LogWriter::UndoEnded(int32_t restored, int32_t left, std::string_view how,
                         int32_t leftLocked) {
  LogEntry entry;
  entry.event = LogEvent::kUndone;
  entry.restored = restored;
  entry.left = left;
  entry.how = std::string(how);
  entry.leftLocked = leftLocked;
  // The end line goes out with the lines held before it, in one write.
  if (const int error = HoldEntry(entry)) return error;
  return Flush();
}

int LogWriter::Sync() {
  if (const int error = Flush()) return error;
  // After a failed append file_ is null and Flush returns 0, just as when no log was ever opened;
  // lost_ tells the two apart.
  if (lost_) return file_error::kNotOpen;
  return file_ ? file_->Sync() : file_error::kNone;
}

int LogWriter::Flush() {
  if (!file_ || held_.empty()) return file_error::kNone;
  const int error = Append(held_);
  // Cleared after a failure too, so a batch is not tried twice. clear() runs only after Append has
  // returned, since Append reads these bytes through a view.
  held_.clear();
  return error;
}

// Both steps run whatever the first returns, and the write's error wins over the close's. If the
// write failed, Append has closed the file already and CloseFile returns 0. A second call does
// nothing and returns 0.
int LogWriter::Close() {
  const int flushed = Flush();
  const int closed = CloseFile();
  return flushed != file_error::kNone ? flushed : closed;
}

int LogWriter::CloseFile() {
  if (!file_) return file_error::kNone;
  const int error = file_->Close();
  // Destroys the file closed before this one, so a pointer got from File() lasts only until the
  // next log is closed. file_ is null from here on, which is what marks the log as not open.
  closed_ = std::move(file_);
  return error;
}

int LogWriter::AppendEntry(LogEntry& entry) {
  if (!file_) return file_error::kNone;
  // Held lines go first to keep the log in the order of events. Returning on an error also matters
  // because the failed write has set file_ to null, and Append uses it unchecked.
  if (const int error = Flush()) return error;
  entry.run = run_;
  return Append(LogLine(entry));
}

int LogWriter::HoldEntry(LogEntry& entry) {
  if (!file_) return file_error::kNone;
  entry.run = run_;
  held_ += LogLine(entry);
  return held_.size() < kHeldBytes ? file_error::kNone : Flush();
}

// Needs an open file: callers test file_ first. On failure it calls CloseFile rather than Close,
// which would begin with another Flush.
int LogWriter::Append(std::string_view line) {
  const int error = file_->Append(line);
  if (error != file_error::kNone) {
    // Whatever is held goes nowhere now.
    lost_ = true;
    held_.clear();
    CloseFile();
  }
  return error;
}
