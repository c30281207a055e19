#include "purge/run_log.h"

#include "hostfiles/file_error_text.h"
#include "screen/coded_writer.h"
#include "userbase/host_records.h"

namespace {

// Why the log could not be read or written, from the file layer's status.
std::string Reason(int error) {
  if (error != file_error::kReadPastEnd && error != file_error::kDiskWrite) {
    return FileErrorReason(error);
  }
  const char* meaning = error == file_error::kReadPastEnd ? "a line could not be read whole"
                                                          : "a line could not be written whole";
  return std::string(meaning) + " (error " + std::to_string(error) + ")";
}

// One coded line: what was being done, the log's name as it is (no code in it acts) and the
// reason in white.
// Answers the same as one plain line.
std::string WriteLogError(Console& console, const char* doing, const ShortText& name,
                          const std::string& reason) {
  WriteCoded(console, ShortText("@003  \xFE @007") + doing);
  console.PutText(name);
  WriteCoded(console, ShortText("@008: @015") + ShortText(reason));
  console.NewLine();
  return doing + name.String() + ": " + reason;
}

}  // namespace


RunLog::~RunLog() {
  writer_.Close();
  LetGoOfRunLock();
}

void RunLog::LetGoOfRunLock() {
  // Its close lets go of the lock whatever it answers: the file was never written.
  if (runLock_) runLock_->Close();
  runLock_.reset();
}

namespace {

const char kLogInUse[] = "@003  \xFE @007the purge log is in use by another purge, try again later!";

}  // namespace

RunEnd RunLog::RefuseCutShortRun(Console& console, FileSystem& files, const ShortText& dataPath,
                                 const ShortText& usersName) {
  const ShortText name = dataPath + "dormcut.log";
  std::unique_ptr<TextFile> file;
  // A log that is not there, or cannot be read, is not this run's: it keeps none.
  if (files.OpenTextFile(name, TextAccess::kRead, usersName, &file) != file_error::kNone) {
    return RunEnd::GoOn();
  }
  CutShortRun found;
  std::string problem;
  const int read = FindCutShortRun(*file, &found, &problem);
  file->Close();
  if (read != file_error::kNone || !problem.empty() || found.run == 0) return RunEnd::GoOn();
  name_ = name;
  return OpenFailed(console, "not run with --no-log: ",
                    "it ends in run " + std::to_string(found.run) +
                        ", cut short, which a run that keeps the log recovers first");
}

RunEnd RunLog::Recover(Console& console, FileSystem& files, const RunState& state,
                       const ShortText& dataPath, const ShortText& usersName,
                       RecordFile& users, RecordFile& index, PairRedoer& pairs) {
  // A run without a log must not purge a user base whose last run is not recovered yet: it would
  // write over that run's half-written pairs, with no line of its own to say so.
  if (state.noLog) return RefuseCutShortRun(console, files, dataPath, usersName);
  name_ = state.logName.Empty() ? dataPath + "dormcut.log" : state.logName;
  std::unique_ptr<TextFile> file;
  // A log not made yet is Open's to make.
  const int opened = files.OpenTextFile(name_, TextAccess::kAppend, usersName, &file);
  if (opened == file_error::kFileNotFound) return RunEnd::GoOn();
  if (opened != file_error::kNone) return OpenFailed(console, "error opening ", Reason(opened));
  // Only a log that is a file of its own is read or written, under its own lock, as Open has it.
  if (const int error = LogIsFileOfItsOwn(*file, users, index)) {
    file->Close();
    return OpenFailed(console, "error opening ", Reason(error));
  }
  bool taken = false;
  if (const int error = file->TryLock(&taken)) {
    file->Close();
    return OpenFailed(console, "error opening ", Reason(error));
  }
  if (!taken) {
    file->Close();
    WriteCodedLine(console, kLogInUse);
    return RunEnd::Stop(run_exit::kNotDone);
  }
  const RecoveryOutcome outcome = RecoverCutShortRun(
      *file, {[&](auto... work) { return pairs.Redo(work...); }, [&] { return pairs.Sync(); }});
  const int closed = file->Close();
  const std::string record = "record " + std::to_string(outcome.record) + ": ";
  switch (outcome.step) {
    case RecoveryStep::kDone: break;
    case RecoveryStep::kBroken: return RunEnd::Break();
    case RecoveryStep::kReading:
      return OpenFailed(console, "error reading ",
                        outcome.error != file_error::kNone ? Reason(outcome.error)
                                                           : outcome.problem);
    case RecoveryStep::kWriting:
      return OpenFailed(console, "error writing ", Reason(outcome.error));
    case RecoveryStep::kPair:
      return OpenFailed(console, "error recovering the last run of ",
                        record + Reason(outcome.error));
    case RecoveryStep::kSyncing:
      return OpenFailed(console, "error recovering the last run of ", Reason(outcome.error));
  }
  if (closed != file_error::kNone) {
    return OpenFailed(console, outcome.found.NeedsRecovery() ? "error writing " : "error reading ",
                      Reason(closed));
  }
  return RunEnd::GoOn();
}

RunEnd RunLog::Open(Console& console, FileSystem& files, const RunState& state,
                    const ShortText& dataPath, const ShortText& usersName, RecordFile& users,
                    RecordFile& index, int32_t allowed) {
  if (state.noLog) return RunEnd::GoOn();
  name_ = state.logName.Empty() ? dataPath + "dormcut.log" : state.logName;
  // Before the log is opened (or made): the start line must be one that the log can hold.
  const std::string keep = KeepWordsJoined(state.keep.Words());
  const std::size_t keepField = EscapedText(keep).size();
  if (keepField > kLongestKeepField) {
    return OpenFailed(console, "error writing ",
                      "the keep list takes " + std::to_string(keepField) +
                          " bytes in the log's line, more than its " +
                          std::to_string(kLongestKeepField));
  }
  const LogOpening opening = writer_.Open(files, name_, usersName, users, index);
  switch (opening.step) {
    case LogOpenStep::kOpening: return OpenFailed(console, "error opening ", Reason(opening.error));
    case LogOpenStep::kInUse:
      WriteCodedLine(console, kLogInUse);
      return RunEnd::Stop(run_exit::kNotDone);
    case LogOpenStep::kReading:
      return OpenFailed(console, "error reading ",
                        opening.error != file_error::kNone ? Reason(opening.error)
                                                           : opening.problem);
    case LogOpenStep::kOpened: break;
  }
  const std::string limit = state.maxDelete.given ? state.maxDelete.Word() : std::string();
  if (const int error = writer_.PurgeStarted(StartedText(state.today, startTime_),
                                             state.hostPathGiven, dataPath.View(),
                                             state.daysThreshold, keep, limit, allowed)) {
    return OpenFailed(console, "error writing ", Reason(error));
  }
  started_ = true;
  return RunEnd::GoOn();
}

RunEnd RunLog::OpenFailed(Console& console, const char* doing, const std::string& reason) {
  return RunEnd::Stop(run_exit::kNotDone, WriteLogError(console, doing, name_, reason));
}

RunEnd RunLog::WriteFailed(Console& console, int error) const {
  console.NewLine();
  std::string why = WriteLogError(console, "error writing ", name_, Reason(error));
  ShowCursor(console);
  return RunEnd::Stop(run_exit::kNotDone, std::move(why));
}

int RunLog::Deleting(const PairRecords& pair, int16_t inactiveDays) {
  const uint8_t* userBytes = pair.user.bytes.data();
  return writer_.Deleting(pair.recordNumber, UserNameAt(userBytes), LastCallDateAt(userBytes),
                          inactiveDays, StatusWordAt(userBytes),
                          DeletedFlagAt(pair.index.bytes.data()));
}

int RunLog::Left(int32_t record, std::string_view name, StepEnd why) {
  return why == StepEnd::kStayedLocked ? writer_.LeftLocked(record, name)
                                           : writer_.LeftChanged(record, name);
}

void RunLog::Ended(PurgeEnd end, const WalkTotals& totals, int error) {
  end_ = end;
  totals_ = totals;
  error_ = error;
}

int RunLog::Finish(bool outputLost) {
  std::string how;
  switch (end_) {
    case PurgeEnd::kComplete: how = outputLost ? "output-error" : "complete"; break;
    case PurgeEnd::kReadFailure: how = "read-failure"; break;
    case PurgeEnd::kRuntimeError: how = RuntimeErrorEnd(error_); break;
    case PurgeEnd::kBreak: how = "break"; break;
    case PurgeEnd::kNotYet: break;  // it cannot, but a log is no place to guess: no end line
  }
  const bool open = writer_.IsOpen();
  const int wrote = how.empty() ? file_error::kNone
                                : writer_.PurgeEnded(totals_.scanned, totals_.deleted,
                                                     totals_.alreadyDeleted, how,
                                                     totals_.leftLocked, totals_.calledAfterToday);
  // On the disk after the end line, when the run wrote a pair: a run that changed nothing leaves
  // its lines to the system.
  const bool changed = totals_.deleted > 0;
  const int synced =
      open && changed && wrote == file_error::kNone ? writer_.Sync() : file_error::kNone;
  const int closed = writer_.Close();
  LetGoOfRunLock();
  return wrote != file_error::kNone ? wrote : synced != file_error::kNone ? synced : closed;
}
