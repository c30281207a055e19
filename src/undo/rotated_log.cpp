#include "undo/rotated_log.h"

#include <algorithm>

#include "hostfiles/file_error_text.h"
#include "purgelog/log_reading.h"
#include "purgelog/log_rotation.h"
#include "undo/undo_runs.h"

namespace {

// A reading that keeps of the runs it reads whether the last had its end line.
class LastRunEnd final : public RunVisitor {
 public:
  bool Line(const LoggedRun&, const LogEntry&) override { return true; }
  void Ended(const LoggedRun& run) override { ended = run.ended; }
  bool ended = false;
};

// The run of the log's first line (0 when it has none) and whether that line starts it; a first
// line that cannot be read is the log's own problem, found by the reading that follows.
int FirstLine(TextFile* log, int32_t* run, bool* starts) {
  *run = 0;
  *starts = false;
  if (log == nullptr) return file_error::kNone;
  LogReader reader(*log);
  LogEntry entry;
  bool more = false;
  std::string problem;
  if (const int error = reader.NextEntry(&entry, &more, &problem)) return error;
  if (more) {
    *run = entry.run;
    *starts = IsRunStart(entry.event);
  }
  return file_error::kNone;
}

// Whether the log's runs come after the rotated log's: a run of both is one that logrotate's
// copy cut in two (its start in the rotated log, and the lines after in the log).
bool ComeAfter(int32_t rotatedLast, bool rotatedEnded, int32_t first, bool firstStarts) {
  return first == 0 || first > rotatedLast ||
         (first == rotatedLast && !rotatedEnded && !firstStarts);
}

}  // namespace

JoinedLog::~JoinedLog() {
  if (older_) older_->Close();
}

int JoinedLog::Length(int64_t* length) {
  int64_t newer = 0;
  if (newer_ != nullptr) {
    if (const int error = newer_->Length(&newer)) return error;
  }
  *length = olderLength_ + newer;
  return file_error::kNone;
}

int JoinedLog::ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) {
  *got = 0;
  if (offset >= olderLength_) {
    return newer_ != nullptr ? newer_->ReadAt(offset - olderLength_, bytes, count, got)
                             : file_error::kNone;
  }
  // Never past the older file's length as it was read: what follows is the newer file's.
  const auto within = static_cast<std::size_t>(
      std::min<int64_t>(static_cast<int64_t>(count), olderLength_ - offset));
  const int error = older_->ReadAt(offset, bytes, within, got);
  // The older file shortened meanwhile: its lines are not the ones read before.
  if (error == file_error::kNone && *got == 0) return file_error::kReadPastEnd;
  return error;
}

int JoinedLog::Append(std::string_view) { return file_error::kInvalidFunction; }
int JoinedLog::Truncate(int64_t) { return file_error::kInvalidFunction; }
int JoinedLog::TryLock(bool*) { return file_error::kInvalidFunction; }

int JoinedLog::Close() {
  const int error = older_ ? older_->Close() : file_error::kNone;
  older_.reset();
  return error;
}

RotatedJoin JoinRotatedLog(FileSystem& files, const ShortText& logName, TextFile* log) {
  RotatedJoin join;
  const ShortText name = RotatedLogName(logName);
  FileIdentity there;
  if (name.WasCut() || files.IdentityOf(name, &there) != file_error::kNone) return join;
  std::unique_ptr<TextFile> rotated;
  if (const int error = files.OpenTextFile(name, TextAccess::kRead, ShortText(), &rotated)) {
    join.leftOut = "it cannot be opened (" + FileErrorText(error) + ")";
    return join;
  }
  LogReader reader(*rotated);
  LogRuns runs;
  LastRunEnd last;
  std::string problem;
  int32_t first = 0;
  bool firstStarts = false;
  int error = runs.Read(reader, last, &problem);
  if (error == file_error::kNone) error = FirstLine(log, &first, &firstStarts);
  if (error != file_error::kNone) {
    join.leftOut = "it cannot be read (" + FileErrorText(error) + ")";
  } else if (!problem.empty()) {
    join.leftOut = problem;
  } else if (!ComeAfter(runs.LastLineRun(), last.ended, first, firstStarts)) {
    join.leftOut = "its runs do not come before those of the log";
  }
  if (!join.leftOut.empty() || runs.Lines() == 0) {
    rotated->Close();
    return join;
  }
  join.olderLines = runs.Lines();
  join.joined = std::make_unique<JoinedLog>(std::move(rotated), runs.Length(), log);
  return join;
}
