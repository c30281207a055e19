#include "purge/purge_log.h"

#include "hostfiles/file_error_text.h"
#include "screen/coded_writer.h"
#include "userbase/host_records.h"

namespace {

// Why the log could not be read or written, from the file layer's status.
std::string Reason(int error) {
  const char* meaning = error == file_error::kReadPastEnd ? "a line could not be read whole"
                        : error == file_error::kDiskWrite ? "a line could not be written whole"
                                                          : FileErrorMeaning(error);
  return std::string(meaning) + " (error " + std::to_string(error) + ")";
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

// Covers a run that ends without Finish. After Finish the run lock is already null, so letting go
// of it again does nothing.
PurgeLog::~PurgeLog() {
  writer_.Close();
  LetGoOfRunLock();
}

void PurgeLog::LetGoOfRunLock() {
  // Its close lets go of the lock whatever it answers: the file was never written.
  if (runLock_) runLock_->Close();
  runLock_.reset();
}

RunEnd PurgeLog::Open(Console& console, FileSystem& files, const RunState& state,
                      const ShortText& dataPath, const ShortText& usersName) {
  if (state.noLog) return RunEnd::GoOn();
  name_ = state.logName.Empty() ? dataPath + "dormcut.log" : state.logName;
  const LogOpening opening = writer_.Open(files, name_, usersName);
  switch (opening.step) {
    case LogOpenStep::kOpening: return OpenFailed(console, "error opening ", Reason(opening.error));
    case LogOpenStep::kReading:
      return OpenFailed(console, "error reading ",
                        opening.error != file_error::kNone ? Reason(opening.error)
                                                           : opening.problem);
    case LogOpenStep::kOpened: break;
  }
  if (const int error = writer_.PurgeStarted(StartedText(state.today, startTime_),
                                             state.hostPathGiven, dataPath.View(),
                                             state.daysThreshold)) {
    return OpenFailed(console, "error writing ", Reason(error));
  }
  return RunEnd::GoOn();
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

// Must be called before the pair is marked, as PairDeletion::Decide does: the status word and
// deleted flag are read from the records here, and the line is to hold their old values. A status
// other than 0 stops the scan before this pair is written.
int PurgeLog::Deleting(const PairRecords& pair, int16_t inactiveDays) {
  const uint8_t* userBytes = pair.user.bytes.data();
  return writer_.Deleting(pair.recordNumber, UserNameAt(userBytes), LastCallDateAt(userBytes),
                          inactiveDays, StatusWordAt(userBytes),
                          DeletedFlagAt(pair.index.bytes.data()));
}

int PurgeLog::Left(int32_t record, std::string_view name, RewriteStatus why) {
  // Any reason but the lock is logged as a changed user; PairDeletion passes kLeftNotToDelete for
  // that.
  return why == RewriteStatus::kLeftLocked ? writer_.LeftLocked(record, name)
                                           : writer_.LeftChanged(record, name);
}

// Nothing is written yet, because whether the screen output got through is known only when Finish
// is called.
void PurgeLog::Ended(PurgeEnd end, const WalkTotals& totals, int error) {
  end_ = end;
  totals_ = totals;
  error_ = error;
}

int PurgeLog::Finish(bool outputLost) {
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
                                                     totals_.alreadyDeleted, how);
  // On the disk after the end line, when the run wrote a pair: a run that changed nothing leaves
  // its lines to the system.
  const bool changed = totals_.deleted > 0;
  const int synced =
      open && changed && wrote == file_error::kNone ? writer_.Sync() : file_error::kNone;
  const int closed = writer_.Close();
  LetGoOfRunLock();
  return wrote != file_error::kNone ? wrote : synced != file_error::kNone ? synced : closed;
}
