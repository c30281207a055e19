#include "purge/purge_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "hostfiles/file_error_text.h"
#include "userbase/host_records.h"
#include "purgelog/log_format.h"
#include "purgelog/log_reading.h"
#include "screen/coded_writer.h"
#include "text/version.h"

namespace {

// Why the log could not be read or written, from the file layer's status.
std::string Reason(int error) {
  const char* meaning = error == file_error::kReadPastEnd ? "a line could not be read whole"
                        : error == file_error::kDiskWrite ? "a line could not be written whole"
                                                          : FileErrorMeaning(error);
  return std::string(meaning) + " (error " + std::to_string(error) + ")";
}

std::string StartedText(const CalendarDate& date, const ClockTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{date.year},
                unsigned{date.month}, unsigned{date.day}, unsigned{time.hour},
                unsigned{time.minute}, unsigned{time.second});
  return text;
}

// One coded line: what was being done, the log's name as it is (no code in it acts) and the
// reason in white.
void WriteLogError(Console& console, const char* doing, const ShortText& name,
                   const std::string& reason) {
  WriteCoded(console, ShortText("@003  \xFE @007") + doing);
  console.PutText(name);
  WriteCoded(console, ShortText("@008: @015") + ShortText(reason));
  console.NewLine();
}

}  // namespace

PurgeLog::~PurgeLog() {
  if (file_) file_->Close();
  LetGoOfRunLock();
}

void PurgeLog::LetGoOfRunLock() {
  // Its close lets go of the lock whatever it answers: the file was never written.
  if (runLock_) runLock_->Close();
  runLock_.reset();
}

RunEnd PurgeLog::Open(Console& console, FileSystem& files, const RunState& state,
                      const ShortText& dataPath, const ShortText& usersName) {
  if (state.noLog) return RunEnd::Proceed();
  name_ = state.logName.Empty() ? dataPath + "dormcut.log" : state.logName;
  std::unique_ptr<TextFile> file;
  if (const int error = files.OpenTextFile(name_, TextAccess::kCreateOrAppend, usersName, &file)) {
    return OpenFailed(console, "error opening ", Reason(error));
  }
  int32_t last = 0;
  std::string problem;
  const int error = LastLogRun(*file, &last, &problem);
  if (error == file_error::kNone && problem.empty() && last == std::numeric_limits<int32_t>::max()) {
    problem = "it holds the last run number there is";
  }
  if (error != file_error::kNone || !problem.empty()) {
    file->Close();
    return OpenFailed(console, "error reading ", error != 0 ? Reason(error) : problem);
  }
  file_ = std::move(file);
  run_ = last + 1;

  LogEntry start;
  start.run = run_;
  start.event = LogEvent::kPurge;
  start.format = std::string(kLogFormat);
  start.started = StartedText(state.today, startTime_);
  start.version = std::string(kDormcutVersion);
  start.hostPath = state.hostPathGiven;
  start.dataPath = dataPath.String();
  start.daysThreshold = state.daysThreshold;
  if (const int failed = Append(LogLine(start))) {
    return OpenFailed(console, "error writing ", Reason(failed));
  }
  return RunEnd::Proceed();
}

RunEnd PurgeLog::OpenFailed(Console& console, const char* doing, const std::string& reason) {
  WriteLogError(console, doing, name_, reason);
  return RunEnd::Stop(run_exit::kNotDone);
}

RunEnd PurgeLog::WriteFailed(Console& console, int error) const {
  console.NewLine();
  WriteLogError(console, "error writing ", name_, Reason(error));
  ShowCursor(console);
  return RunEnd::Stop(run_exit::kNotDone);
}

int PurgeLog::Deleting(const PairRecords& pair, int16_t inactiveDays) {
  if (!file_) return file_error::kNone;
  const uint8_t* userBytes = pair.user.bytes.data();
  line_.clear();  // its room is kept from one user to the next
  AppendDeleteLine(run_, pair.recordNumber, UserNameAt(userBytes), LastCallDateAt(userBytes),
                   inactiveDays, StatusWordAt(userBytes), DeletedFlagAt(pair.index.bytes.data()),
                   &line_);
  return Append(line_);
}

int PurgeLog::Left(int32_t record, std::string_view name, RewriteStatus why) {
  if (!file_) return file_error::kNone;
  LogEntry entry;
  entry.run = run_;
  entry.event = why == RewriteStatus::kLeftLocked ? LogEvent::kLocked : LogEvent::kChanged;
  entry.record = record;
  entry.name = std::string(name);
  return Append(LogLine(entry));
}

void PurgeLog::Ended(PurgeEnd end, const WalkTotals& totals, int error) {
  end_ = end;
  totals_ = totals;
  error_ = error;
}

int PurgeLog::Finish(bool outputLost) {
  switch (end_) {
    case PurgeEnd::kComplete: return WriteEnd(outputLost ? "output-error" : "complete");
    case PurgeEnd::kReadFailure: return WriteEnd("read-failure");
    case PurgeEnd::kRuntimeError: {
      char how[24];
      std::snprintf(how, sizeof how, "runtime-error %03d", error_ % 1000);
      return WriteEnd(how);
    }
    case PurgeEnd::kBreak: return WriteEnd("break");
    case PurgeEnd::kNotYet: break;
  }
  return WriteEnd("");
}

int PurgeLog::WriteEnd(const std::string& how) {
  const int error = file_ ? WriteEndLine(how) : file_error::kNone;
  LetGoOfRunLock();
  return error;
}

int PurgeLog::WriteEndLine(const std::string& how) {
  int error = file_error::kNone;
  // A run that ended before its scan did (it cannot, but a log is no place to guess) gets none.
  if (!how.empty()) {
    LogEntry end;
    end.run = run_;
    end.event = LogEvent::kEnd;
    end.scanned = totals_.scanned;
    end.deleted = totals_.deleted;
    end.alreadyDeleted = totals_.alreadyDeleted;
    end.how = how;
    error = Append(LogLine(end));
  }
  if (!file_) return error;
  const int closed = file_->Close();
  file_.reset();
  return error != file_error::kNone ? error : closed;
}

int PurgeLog::Append(const std::string& line) {
  const int error = file_->Append(line);
  if (error != file_error::kNone) {
    file_->Close();
    file_.reset();
  }
  return error;
}
