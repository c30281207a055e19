#include "purgelog/log_rotation.h"

#include <limits>
#include <string_view>

#include "purgelog/log_reading.h"

namespace {

// Whether the name `name` leads to the open file `log` still; a name where nothing is, or that
// cannot be asked, leads to no file.
bool StillNamed(FileSystem& files, const ShortText& name, const TextFile& log) {
  FileIdentity now;
  return files.IdentityOf(name, &now) == file_error::kNone && now == log.Identity();
}

// The run number the last whole line of `file` starts with, or 0.
int32_t LastWholeLineRun(TextFile& file) {
  int64_t length = 0;
  int64_t whole = 0;
  bool tooLong = false;
  if (file.Length(&length) != file_error::kNone ||
      FindWholeLength(file, length, &whole, &tooLong) != file_error::kNone || tooLong ||
      whole == 0) {
    return 0;
  }
  LogLinesBack back(file, whole);
  std::string_view line;
  bool found = false;
  if (back.Previous(&line, &found, &tooLong) != file_error::kNone || !found || tooLong) return 0;
  return LineRun(line);
}

}  // namespace

ShortText RotatedLogName(const ShortText& logName) { return logName + ".1"; }

int32_t RotatedLogLastRun(FileSystem& files, const ShortText& logName) {
  const ShortText name = RotatedLogName(logName);
  // A name too long to be built whole is no name of the rotated log.
  if (name.WasCut()) return 0;
  // Most logs were never rotated: nothing is opened where nothing is.
  FileIdentity there;
  if (files.IdentityOf(name, &there) != file_error::kNone) return 0;
  std::unique_ptr<TextFile> rotated;
  if (files.OpenTextFile(name, TextAccess::kRead, ShortText(), &rotated) != file_error::kNone) {
    return 0;
  }
  const int32_t run = LastWholeLineRun(*rotated);
  rotated->Close();
  return run == std::numeric_limits<int32_t>::max() ? 0 : run;
}

int32_t LastRunOfHost(FileSystem& files, const ShortText& logName, int32_t lastRun) {
  return lastRun != 0 ? lastRun : RotatedLogLastRun(files, logName);
}

LogOpening OpenLockedLog(FileSystem& files, const ShortText& name, const LogOpener& open,
                         RecordFile& users, RecordFile& index, std::unique_ptr<TextFile>* log) {
  LogOpening opening;
  for (int tries = 0; tries < 3; ++tries) {
    std::unique_ptr<TextFile> file;
    opening.error = open(&file);
    if (opening.error != file_error::kNone) {
      opening.step = LogOpenStep::kOpening;
      return opening;
    }
    // Checked before locking: were the log users.dat under another name, this run's own run lock
    // would make the lock fail, and the log would look in use by another run.
    bool taken = false;
    opening.error = LogIsFileOfItsOwn(*file, users, index);
    if (opening.error == file_error::kNone) opening.error = file->TryLock(&taken);
    if (opening.error != file_error::kNone || !taken) {
      file->Close();
      opening.step =
          opening.error != file_error::kNone ? LogOpenStep::kOpening : LogOpenStep::kInUse;
      return opening;
    }
    if (StillNamed(files, name, *file)) {
      *log = std::move(file);
      opening.step = LogOpenStep::kOpened;
      return opening;
    }
    file->Close();
  }
  opening.step = LogOpenStep::kOpening;
  opening.error = file_error::kReplaced;
  return opening;
}
