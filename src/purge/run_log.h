// This run's part of the purge log, as the purge keeps it (the log's lines, its reading and its
// writing are the purge log library's, purgelog/): a start line once the host's files are open
// and the run lock is taken, one line for each user before its pair is written (under the pair's
// locks, with the status word and the deletion flag the pair held as read again there, which the
// deletion overwrites), one for each user to be deleted that was left as it was, and an end line
// with the scan's counts and how the run ended. What goes wrong with the log is said on the
// console by a coded line of the purge's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dates/clock.h"
#include "hostfiles/record_file.h"
#include "purge/run_state.h"
#include "purgelog/log_recovery.h"
#include "purgelog/log_writer.h"
#include "screen/console.h"
#include "userbase/pair_redo.h"
#include "userbase/pair_batch.h"
#include "userbase/pair_transaction.h"
#include "userbase/walk.h"

// How the scan ended, as far as the scan knows it; a standard output that could not be written
// is known only after the screen went out.
enum class PurgeEnd { kNotYet, kComplete, kReadFailure, kRuntimeError, kBreak };

class RunLog final : public BatchLog {
 public:
  // The log of a run that started at `startTime` on the run's own date.
  explicit RunLog(ClockTime startTime = {}) : startTime_(startTime) {}
  ~RunLog() override;
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // For a run whose host files are open, with `usersName` the user file (whose permissions a new
  // log gets at most) and `dataPath` its directory (where the log is by default): opens the log,
  // takes its lock (held until Finish), finds the number of its last run and writes this run's
  // start line. When any of that fails (also when the log is `users` or `index` by another name,
  // another purge holds its lock, or the keep list is too long for the start line), one coded
  // error line names the log and the reason, and the run ends with 1 (nothing was changed).
  // Writes nothing when the run keeps no log. With a brake (state.maxDelete), the start line
  // holds its limit and `allowed`, the most users it lets the run delete.
  RunEnd Open(Console& console, FileSystem& files, const RunState& state,
              const ShortText& dataPath, const ShortText& usersName, RecordFile& users,
              RecordFile& index, int32_t allowed = 0);
  // Before Open, with the run lock held: the log's last run, when it was cut short, recovered
  // through `pairs` (log_recovery.h), and a last line without its line feed cut off. Nothing
  // for a log not made yet. When the recovery fails, one coded line says so and the run ends
  // with 1; a break ends it as a break. A run that keeps no log recovers nothing, and is refused
  // (one coded line naming the run, the run ending with 1) when the log beside users.dat ends in
  // a run cut short.
  RunEnd Recover(Console& console, FileSystem& files, const RunState& state,
                 const ShortText& dataPath, const ShortText& usersName, RecordFile& users,
                 RecordFile& index, PairRedoer& pairs);

  // The run lock's open file (run_lock.h), let go of only once the end line is written (or the
  // log was found to be kept no longer), so that no other purge or undo appends to the log before
  // this run's last line.
  void HoldRunLock(std::unique_ptr<RecordFile> runLock) { runLock_ = std::move(runLock); }

  const ShortText& Name() const { return name_; }
  // The number of this run in the log, once its start line is written; 0 before, or with no log.
  int32_t Run() const { return started_ ? writer_.Run() : 0; }
  // The scan's counts as Ended was told them (all zero when the scan did not end).
  const WalkTotals& Totals() const { return totals_; }

  // The line of a user about to be deleted, with its pair as read again under the locks and the
  // days since its last call there; the write's status. After a failed write the log is closed
  // and no more is written to it.
  int Deleting(const PairRecords& pair, int16_t inactiveDays);
  // The line of a user to be deleted that was left as it was (`why`: kStayedLocked, or kLeft when
  // its records no longer called for it), with its name as the scan saw it; the write's status,
  // as for Deleting.
  int Left(int32_t record, std::string_view name, StepEnd why);
  // The lines so far on the disk, before the pairs they tell of are written.
  int SyncLines() override { return writer_.Sync(); }
  // The coded line for a write to the log that failed during the scan (the run ends with 1).
  RunEnd WriteFailed(Console& console, int error) const;

  // How the scan ended and its totals; `error` is a runtime error's number.
  void Ended(PurgeEnd end, const WalkTotals& totals, int error = 0);
  // A break ended the run: after the scan, or before it with no counts.
  void BrokenOff() { end_ = PurgeEnd::kBreak; }
  // The end line (an output error when `outputLost` and the scan was complete), the log synced
  // (when the run wrote a pair) and closed, and the run lock let go of; 0, or the status of the
  // write, the sync or the close that failed.
  int Finish(bool outputLost);

 private:
  RunEnd OpenFailed(Console& console, const char* doing, const std::string& reason);
  RunEnd RefuseCutShortRun(Console& console, FileSystem& files, const ShortText& dataPath,
                           const ShortText& usersName);
  void LetGoOfRunLock();

  ClockTime startTime_;
  std::unique_ptr<RecordFile> runLock_;
  LogWriter writer_;
  ShortText name_;
  WalkTotals totals_;
  PurgeEnd end_ = PurgeEnd::kNotYet;
  int error_ = 0;
  bool started_ = false;
};
