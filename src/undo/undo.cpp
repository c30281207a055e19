#include "undo/undo.h"

#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "dates/build_date.h"
#include "hostfiles/file_error_text.h"
#include "userbase/host_records.h"
#include "userbase/log_wait.h"
#include "purgelog/log_reading.h"
#include "purgelog/log_recovery.h"
#include "purgelog/log_writer.h"
#include "userbase/open_host.h"
#include "userbase/pair_locks.h"
#include "userbase/pair_batch.h"
#include "userbase/pair_redo.h"
#include "userbase/pair_transaction.h"
#include "userbase/run_lock.h"
#include "text/columns.h"
#include "text/cp437.h"
#include "undo/undo_runs.h"

namespace {

const char kProgram[] = "dormcut-undo: ";
constexpr std::size_t kRecordWidth = 7;
constexpr std::size_t kResultWidth = 8;   // "restored"
constexpr std::size_t kReasonWidth = 26;  // "deleted again (run 12345)"

std::string Shown(std::string_view name) { return ControlsAsGlyphs(name); }

// How the undo ends, and the number of the file error that stopped it.
enum class UndoEnd { kComplete, kBreak, kFileError, kOutputError };
struct UndoEnding {
  UndoEnd end = UndoEnd::kComplete;
  int error = 0;
};

// The last field of the undo's end line.
std::string UndoEndWord(const UndoEnding& ending) {
  switch (ending.end) {
    case UndoEnd::kComplete: return "complete";
    case UndoEnd::kBreak: return "break";
    case UndoEnd::kFileError: return UndoErrorEnd(ending.error);
    case UndoEnd::kOutputError: return "output-error";
  }
  return "complete";
}

// The wait for a pair's locks gives up when a break was asked for.
class BreakWait final : public LockWait {
 public:
  explicit BreakWait(const volatile std::sig_atomic_t* breakFlag) : breakFlag_(breakFlag) {}
  bool BetweenTries() override { return breakFlag_ == nullptr || *breakFlag_ == 0; }

 private:
  const volatile std::sig_atomic_t* breakFlag_;
};

void WriteRow(std::ostream& out, int32_t record, const char* result, const std::string& reason,
              const std::string& name) {
  out << PadLeft(std::to_string(record), kRecordWidth) << "  " << PadRight(result, kResultWidth)
      << "  " << PadRight(reason, kReasonWidth) << "  " << GlyphText(name) << '\n';
}

// What one run did, in a few words, for the listing; `undoneBy` are the undos of it.
std::string RunSummary(const LoggedRun& run, const std::vector<int32_t>& undoneBy) {
  if (!run.started) return "(its start line is not in the log)";
  std::string text;
  const std::string count = std::to_string(run.changedUsers);
  if (run.IsUndo()) {
    text = "undo of run " + std::to_string(run.undoneRun) + ": ";
    text += run.ended ? std::to_string(run.restored) + " restored, " + std::to_string(run.left) +
                            " left, " + run.endWord
                      : count + " restored, cut off";
    return text;
  }
  text = "purge of " + Shown(run.dataPath) + " at " + std::to_string(run.daysThreshold) +
         " days: ";
  if (run.ended) {
    text += std::to_string(run.scanned) + " scanned, " + std::to_string(run.deleted) +
            " deleted, " + std::to_string(run.alreadyDeleted) + " already deleted, " +
            run.endWord;
  } else {
    text += count + " deleted, cut off";
  }
  for (int32_t undo : undoneBy) text += "; undone by run " + std::to_string(undo);
  return text;
}

void WriteRunList(std::ostream& out, const LogRuns& runs) {
  std::map<int32_t, std::vector<int32_t>> undoneBy;
  for (const auto& [number, run] : runs.Runs()) {
    if (run.IsUndo()) undoneBy[run.undoneRun].push_back(number);
  }
  const std::vector<int32_t> none;
  out << PadLeft("run", kRecordWidth) << "  " << PadRight("started", 19) << "  what\n";
  for (const auto& [number, run] : runs.Runs()) {
    const auto undos = undoneBy.find(number);
    out << PadLeft(std::to_string(number), kRecordWidth) << "  "
        << PadRight(run.started ? run.startedAt : "?", 19) << "  "
        << RunSummary(run, undos != undoneBy.end() ? undos->second : none) << '\n';
  }
}

// The users of an undo: restored, left, and of those left the ones an undo restored before.
struct UndoTally {
  int32_t restored = 0;
  int32_t left = 0;
  int32_t alreadyRestored = 0;
  int32_t leftLocked = 0;  // of those left, the ones another program kept locked
};

class Undo final : private PairDecision, private BatchLog {
 public:
  Undo(FileSystem& files, const UndoOptions& options, const UndoStart& start, std::ostream& out,
       std::ostream& err, const volatile std::sig_atomic_t* breakFlag, WaitClock& clock)
      : files_(files), options_(options), start_(start), out_(out), err_(err),
        breakFlag_(breakFlag), clock_(clock), wait_(breakFlag),
        changes_(!options.list && !options.dryRun) {}
  int SyncLines() override { return writer_.Sync(); }
  ~Undo() {
    if (log_) log_->Close();
    writer_.Close();
    if (runLock_) runLock_->Close();  // last: no other run appends to the log before its end
  }
  Undo(const Undo&) = delete;
  Undo& operator=(const Undo&) = delete;

  int Run();

 private:
  int Failed(const std::string& message) {
    err_ << kProgram << message << '\n';
    return undo_exit::kNotDone;
  }
  int OpenAndRead();
  // The latest purge that deleted users and is not yet undone, with what the log says happened
  // to its users since; null when there is none, and `*none` says why.
  int LatestPurgeLeft(const LoggedRun** chosen, UndoHistory* history, std::string* none);
  // Why `run` cannot be taken back on this host, or "".
  std::string Refusal(const LoggedRun& run) const;
  // With the run lock held and the log open to be appended to: the log's last run recovered when
  // it was cut short (log_recovery.h), and said so; a status when the recovery failed.
  int Recover();
  // The lines of `purge` and what the later runs did to its users, from a second reading.
  int ReadHistory(const LoggedRun& purge, UndoHistory* history);
  // Takes back the users of `purge`: the heading, a row for each user, the summary. `latest`:
  // the purge was chosen as the latest left to undo, which the listing says first.
  int TakeBack(const LoggedRun& purge, const UndoHistory& history, bool latest);
  // Whether the undo would restore a user (`*any`), as the log and the pairs read now tell; when
  // it would not, `*reasons` holds why it leaves each, in order. A pair that cannot be read ends
  // the undo with nothing changed: the answer is the exit status.
  int AnyToRestore(const UndoHistory& history, bool* any, std::vector<UserReason>* reasons);
  // The undo's start line, with the run number after the log's last; false (and said) when it
  // could not be written.
  bool StartLine(const LoggedRun& purge);
  void WriteHeading(const LoggedRun& purge, const UndoHistory& history, bool latest);
  // Each user in turn, with its line and its row, until a break or a file error ends the undo
  // (`*ending` says which); false when a line could not be written.
  bool TakeBackUsers(const UndoHistory& history, UndoTally* tally, UndoEnding* ending);
  // The user base closed; a close that fails ends an undo that was complete with its error.
  void CloseUserBase(UndoEnding* ending);
  // Writes the pairs still in the batch; a failure ends the undo with its error.
  void CloseBatch(UndoTally* tally, UndoEnding* ending);
  // `noRun`: the undo restores nobody and writes nothing to the log.
  void WriteSummary(const LoggedRun& purge, std::size_t deletions, const UndoTally& tally,
                    const UndoEnding& ending, bool noRun = false);
  // The undo's end line and the log closed; the exit status.
  int EndLine(const UndoTally& tally, const UndoEnding& ending);
  // One user of the purge, as far as the log allows: in the pair's transaction, the pair read
  // again and put back when it still holds what the purge wrote, its restore line written there
  // before its writes. `*reason` is why the user is left (kNone once restored; its line is the
  // caller's). kStop stops the undo, with `*how` its end; kLineLost ends it at once, the restore
  // line not written and the pair untouched.
  enum class Step { kGoOn, kStop, kLineLost };
  Step TakeBackUser(const LogEntry& deletion, const UndoHistory& history, UserReason* reason,
                    UndoEnding* how);
  // The transaction's decision on the user being taken back.
  PairVerdict Decide(PairRecords& pair) override;
  UserReason ReasonToLeave(const PairRecords& pair) const {
    return LeaveReason(*deletion_, halfWritten_,
                       pair.userRead == file_error::kNone ? pair.user.bytes.data() : nullptr,
                       pair.indexRead == file_error::kNone ? pair.index.bytes.data() : nullptr);
  }
  // Whether a line of the undo's own went out, from the writer's status; said when it did not.
  bool Wrote(int error);

  FileSystem& files_;
  const UndoOptions& options_;
  const UndoStart& start_;
  std::ostream& out_;
  std::ostream& err_;
  const volatile std::sig_atomic_t* breakFlag_;
  WaitClock& clock_;
  BreakWait wait_;
  const bool changes_;

  UserBase base_;
  std::unique_ptr<RecordFile> runLock_;
  ShortText logName_;
  std::unique_ptr<TextFile> log_;  // as it is read; the writer's once the undo changes anything
  LogWriter writer_;
  LogRuns runs_;
  // The user being taken back, and its pair as read again (kept from one user to the next).
  const LogEntry* deletion_ = nullptr;
  HalfWritten halfWritten_;
  UserReason* reason_ = nullptr;
  PairRecords pair_;
  // The pairs decided and not yet written (pair_batch.h): made once the undo changes anything.
  std::unique_ptr<PairBatch> batch_;
};

int Undo::Run() {
  if (const int status = OpenAndRead()) return status;
  if (options_.list) {
    if (runs_.Runs().empty()) {
      out_ << "no purge of this host is on record in " << Shown(logName_.View()) << '\n';
    } else {
      WriteRunList(out_, runs_);
    }
    return undo_exit::kDone;
  }
  if (runs_.LastLineRun() == std::numeric_limits<int32_t>::max()) {
    return Failed("the log " + Shown(logName_.View()) + " holds the last run number there is (" +
                  std::to_string(runs_.LastLineRun()) + "): no undo can follow it; nothing was "
                  "changed");
  }
  UndoHistory history;
  const LoggedRun* purge = nullptr;
  if (options_.run == 0) {
    std::string none;
    if (const int status = LatestPurgeLeft(&purge, &history, &none)) return status;
    if (purge == nullptr) {
      out_ << none << '\n';
      return undo_exit::kDone;
    }
  } else {
    purge = runs_.Find(options_.run);
    if (purge == nullptr) {
      return Failed("the log " + Shown(logName_.View()) + " holds no run " +
                    std::to_string(options_.run));
    }
  }
  const std::string refused = Refusal(*purge);
  if (!refused.empty()) return Failed(refused);
  if (options_.run != 0) {
    if (const int status = ReadHistory(*purge, &history)) return status;
  }
  return TakeBack(*purge, history, options_.run == 0);
}

int Undo::OpenAndRead() {
  const OpenOutcome opened =
      OpenHostFiles(files_, options_.hostPath,
                    changes_ ? FileAccess::kReadWrite : FileAccess::kReadOnly, base_,
                    ConfigAccess::kReadOnly);
  if (opened.step == OpenStep::kFatal) {
    return Failed(Shown(opened.name.View()) + " could not be read (" +
                  FileErrorText(opened.error) + ")");
  }
  if (opened.step == OpenStep::kNotOwner) {
    return Failed("could not work as the owner of " + Shown(opened.name.View()) + ": " +
                  OwnerStepText(opened.ownerStep, opened.error));
  }
  if (opened.step != OpenStep::kOpened) {
    return Failed("cannot open " + Shown(opened.name.View()) + " (" +
                  FileErrorText(opened.error) + ")");
  }
  if (changes_) {
    // Before the log is opened: one purge or undo at a time appends to it.
    bool taken = false;
    if (const int error = TakeRunLock(files_, base_.usersName, &taken, &runLock_)) {
      return Failed(Shown(base_.usersName.View()) + " could not be locked (" +
                    FileErrorText(error) + "); nothing was changed");
    }
    if (!taken) {
      return Failed("the userbase is in use by another purge or undo, try again later; nothing "
                    "was changed");
    }
  }
  logName_ = options_.logName.Empty() ? base_.dataPath + "dormcut.log" : options_.logName;
  const std::string shownLog = "the log " + Shown(logName_.View());
  if (const int error = OpenLogWaiting(files_, logName_,
                                       changes_ ? TextAccess::kAppend : TextAccess::kRead,
                                       base_.usersName, clock_, wait_, &log_)) {
    // No log: nothing of this host is on record, as in an empty one.
    if (error == file_error::kFileNotFound) return undo_exit::kDone;
    return Failed("cannot open " + shownLog + " (" + FileErrorText(error) + ")");
  }
  if (const int error = LogIsFileOfItsOwn(*log_, *base_.users, *base_.index)) {
    return Failed("cannot open " + shownLog + " (" + FileErrorText(error) + ")");
  }
  if (changes_) {
    // Before the log is read: its last run number is this undo's to follow until the end line.
    bool taken = false;
    if (const int error = log_->TryLock(&taken)) {
      return Failed(shownLog + " could not be locked (" + FileErrorText(error) +
                    "); nothing was changed");
    }
    if (!taken) {
      return Failed("the purge log is in use by another purge or undo, try again later; nothing "
                    "was changed");
    }
    if (const int status = Recover()) return status;
  }
  std::string problem;
  LogReader reader(*log_);
  if (const int error = runs_.Read(reader, &problem)) {
    return Failed(shownLog + " could not be read (" + FileErrorText(error) + ")");
  }
  if (!problem.empty()) return Failed(shownLog + ", " + problem + "; nothing was changed");
  return undo_exit::kDone;
}

int Undo::Recover() {
  PairRedoer pairs(*base_.users, *base_.index, clock_, wait_);
  const RecoveryOutcome outcome = RecoverCutShortRun(
      *log_, {[&](auto... work) { return pairs.Redo(work...); }, [&] { return pairs.Sync(); }});
  const std::string shownLog = "the log " + Shown(logName_.View());
  const std::string run = "run " + std::to_string(outcome.found.run);
  const std::string unrecovered = run + ", cut short, could not be recovered: ";
  switch (outcome.step) {
    case RecoveryStep::kDone: break;
    case RecoveryStep::kBroken:
      err_ << kProgram << unrecovered << "stopped by a break; nothing else was changed\n";
      return undo_exit::kBreak;
    case RecoveryStep::kReading:
      if (outcome.error != file_error::kNone) {
        return Failed(shownLog + " could not be read (" + FileErrorText(outcome.error) + ")");
      }
      // A line that cannot be read: the reading of the whole log that follows names it by its
      // number, and refuses the log.
      return undo_exit::kDone;
    case RecoveryStep::kWriting:
      return Failed(shownLog + " could not be written (" + FileErrorText(outcome.error) + ")");
    case RecoveryStep::kPair:
      return Failed(unrecovered + "record " + std::to_string(outcome.record) + " (" +
                    FileErrorText(outcome.error) + ")");
    case RecoveryStep::kSyncing:
      return Failed(unrecovered + "the user base could not be synced (" +
                    FileErrorText(outcome.error) + ")");
  }
  if (outcome.found.tornBytes > 0) {
    out_ << "the log's last line had no line end: its " << outcome.found.tornBytes
         << " bytes were cut off\n";
  }
  if (outcome.found.run != 0) {
    out_ << run << " was cut short: recovered, " << outcome.completed << " half-written "
         << (outcome.completed == 1 ? "pair" : "pairs") << " completed, " << outcome.left
         << " left unfinished\n";
  }
  return undo_exit::kDone;
}

int Undo::ReadHistory(const LoggedRun& purge, UndoHistory* history) {
  const std::string shownLog = "the log " + Shown(logName_.View());
  std::string problem;
  LogReader reader(*log_, runs_.Length());
  if (const int error = history->Read(reader, runs_, purge, &problem)) {
    return Failed(shownLog + " could not be read (" + FileErrorText(error) + ")");
  }
  if (!problem.empty()) return Failed(shownLog + ", " + problem + "; nothing was changed");
  return undo_exit::kDone;
}

int Undo::LatestPurgeLeft(const LoggedRun** chosen, UndoHistory* history, std::string* none) {
  *chosen = nullptr;
  const std::string log = Shown(logName_.View());
  const LoggedRun* latestUndone = nullptr;
  for (auto run = runs_.Runs().rbegin(); run != runs_.Runs().rend(); ++run) {
    const LoggedRun& purge = run->second;
    if (purge.ofUndo || purge.changedUsers == 0) continue;
    if (const int status = ReadHistory(purge, history)) return status;
    if (!history->LeavesEveryone()) {
      *chosen = &purge;
      return undo_exit::kDone;
    }
    if (latestUndone == nullptr) latestUndone = &purge;
  }
  if (runs_.LastPurge() == nullptr) {
    *none = "no purge of this host is on record in " + log;
  } else if (latestUndone == nullptr) {
    *none = "no purge on record in " + log + " deleted users: nothing to undo";
  } else {
    *none = "every purge on record in " + log + " that deleted users is undone (the latest, run " +
            std::to_string(latestUndone->number) + "): nothing to undo";
  }
  return undo_exit::kDone;
}

std::string Undo::Refusal(const LoggedRun& run) const {
  const std::string number = std::to_string(run.number);
  if (run.IsUndo()) return "run " + number + " is an undo, not a purge";
  if (!run.IsPurge()) {
    return "run " + number + " has no start line in the log " + Shown(logName_.View()) +
           ": which user base it purged is not known";
  }
  if (run.dataPath != base_.dataPath.View()) {
    return "run " + number + " purged the user base in " + Shown(run.dataPath) +
           ", not this host's " + Shown(base_.dataPath.View()) + "; nothing was changed";
  }
  return "";
}

bool Undo::Wrote(int error) {
  if (error == file_error::kNone) return true;
  err_ << kProgram << "the log " << Shown(logName_.View()) << " could not be written ("
       << FileErrorText(error) << ")\n";
  return false;
}

int Undo::TakeBack(const LoggedRun& purge, const UndoHistory& history, bool latest) {
  const std::size_t deletions = history.Deletions().size();
  std::vector<UserReason> reasons;
  bool any = true;
  if (changes_) {
    if (const int status = AnyToRestore(history, &any, &reasons)) return status;
  }
  if (!any) {
    // Nothing to put back: no run of the undo goes into the log.
    WriteHeading(purge, history, latest);
    UndoTally tally;
    for (std::size_t k = 0; k < deletions; ++k) {
      const LogEntry& deletion = history.Deletions()[k];
      if (reasons[k].why == LeaveWhy::kAlreadyRestored) ++tally.alreadyRestored;
      ++tally.left;
      if (!options_.quiet) {
        WriteRow(out_, deletion.record, "left", ReasonText(reasons[k]), deletion.name);
      }
    }
    WriteSummary(purge, deletions, tally, UndoEnding{}, true);
    return undo_exit::kDone;
  }
  if (changes_ && !StartLine(purge)) {
    err_ << kProgram << "nothing was changed\n";
    return undo_exit::kNotDone;
  }
  WriteHeading(purge, history, latest);
  UndoTally tally;
  UndoEnding ending;
  if (changes_) {
    BatchLog& log = *this;
    batch_ = std::make_unique<PairBatch>(*base_.users, *base_.index, log, clock_, wait_);
  }
  const bool wentOn = TakeBackUsers(history, &tally, &ending);
  CloseBatch(&tally, &ending);
  if (!wentOn) return undo_exit::kNotDone;
  // The user base is closed before the end line, which says whether all of it went well.
  CloseUserBase(&ending);
  WriteSummary(purge, deletions, tally, ending);
  return EndLine(tally, ending);
}

int Undo::AnyToRestore(const UndoHistory& history, bool* any, std::vector<UserReason>* reasons) {
  *any = true;
  for (const LogEntry& deletion : history.Deletions()) {
    UserReason reason = history.Reason(deletion.record);
    if (!reason.Leaves()) {
      // Read without the locks: the undo decides again under them.
      FileStep failed = FileStep::kFreshReadIndex;
      const int error =
          ReadPairAgain(*base_.users, *base_.index, deletion.record, &pair_, &failed);
      // Where locks bind reads, a record another program holds is waited for by the undo.
      if (error == file_error::kLockViolation) return undo_exit::kDone;
      if (error != file_error::kNone) {
        return Failed("record " + std::to_string(deletion.record) + " could not be read (" +
                      FileErrorText(error) + "); nothing was changed");
      }
      reason = LeaveReason(
          deletion, history.MayBeHalfWritten(deletion.record),
          pair_.userRead == file_error::kNone ? pair_.user.bytes.data() : nullptr,
          pair_.indexRead == file_error::kNone ? pair_.index.bytes.data() : nullptr);
      if (!reason.Leaves()) return undo_exit::kDone;
    }
    reasons->push_back(reason);
  }
  *any = false;
  return undo_exit::kDone;
}

bool Undo::StartLine(const LoggedRun& purge) {
  // The log was read whole: the undo's lines follow its last one (whose number is not the last
  // there is: Run refused that).
  writer_.Continue(std::move(log_), runs_.LastLineRun());
  return Wrote(writer_.UndoStarted(StartedText(start_.today, start_.time), options_.hostPathGiven,
                                   base_.dataPath.View(), purge.number));
}

void Undo::WriteHeading(const LoggedRun& purge, const UndoHistory& history, bool latest) {
  if (options_.quiet) return;
  if (latest) {
    out_ << "run " << purge.number << " is the latest purge that deleted users and is not yet "
         << (history.PartlyUndone() ? "fully undone\n" : "undone\n");
  }
  out_ << (changes_ ? "" : "dry run, nothing is written: ") << "undo of run " << purge.number
       << ", dormcut " << Shown(purge.hostPath) << ' ' << purge.daysThreshold << " on "
       << purge.startedAt << " (" << history.Deletions().size() << " deleted)\n\n"
       << PadLeft("record", kRecordWidth) << "  " << PadRight("result", kResultWidth) << "  "
       << PadRight("reason", kReasonWidth) << "  name\n";
}

bool Undo::TakeBackUsers(const UndoHistory& history, UndoTally* tally, UndoEnding* ending) {
  for (const LogEntry& deletion : history.Deletions()) {
    if (changes_ && breakFlag_ != nullptr && *breakFlag_ != 0) {
      ending->end = UndoEnd::kBreak;
      return true;
    }
    if (batch_ && batch_->Due()) {
      CloseBatch(tally, ending);
      if (ending->end == UndoEnd::kFileError) return true;
    }
    UserReason reason;
    const Step step = TakeBackUser(deletion, history, &reason, ending);
    if (step == Step::kLineLost) return false;
    if (step == Step::kStop) return true;
    const std::string reasonText = ReasonText(reason);
    if (changes_ && reason.Leaves() &&
        !Wrote(writer_.Leaving(deletion.record, deletion.name, reasonText))) {
      return false;
    }
    if (reason.why == LeaveWhy::kAlreadyRestored) ++tally->alreadyRestored;
    if (reason.why == LeaveWhy::kLocked) ++tally->leftLocked;
    if (reason.Leaves()) {
      ++tally->left;
      if (!options_.quiet) {
        WriteRow(out_, deletion.record, changes_ ? "left" : "leave", reasonText, deletion.name);
      }
    } else {
      ++tally->restored;
      if (!options_.quiet) {
        WriteRow(out_, deletion.record, changes_ ? "restored" : "restore", "", deletion.name);
      }
    }
  }
  return true;
}

void Undo::CloseBatch(UndoTally* tally, UndoEnding* ending) {
  if (!batch_ || batch_->Empty()) return;
  const PairOutcome closed = batch_->Close();
  if (closed.end != PairEnd::kFailed) return;
  tally->restored -= batch_->Unwritten();
  err_ << kProgram << "the user base could not be written (" << FileErrorText(closed.error)
       << "): " << batch_->Unwritten() << " users listed as restored were not\n";
  if (ending->end != UndoEnd::kFileError) *ending = {UndoEnd::kFileError, closed.error};
}

void Undo::CloseUserBase(UndoEnding* ending) {
  for (auto* file : {&base_.users, &base_.index}) {
    // What was written on the disk before the end line.
    const int synced = changes_ ? (*file)->Sync() : file_error::kNone;
    const int closed = (*file)->Close();
    const int error = synced != file_error::kNone ? synced : closed;
    if (error != 0 && ending->end == UndoEnd::kComplete) {
      const ShortText name = file == &base_.users ? base_.usersName : base_.dataPath + "users.idx";
      err_ << kProgram << Shown(name.View()) << " could not be closed (" << FileErrorText(error)
           << ")\n";
      *ending = {UndoEnd::kFileError, error};
    }
  }
}

void Undo::WriteSummary(const LoggedRun& purge, std::size_t deletions, const UndoTally& tally,
                        const UndoEnding& ending, bool noRun) {
  if (!options_.quiet) out_ << '\n';
  if (ending.end == UndoEnd::kBreak) out_ << "stopped by a break: ";
  if (ending.end == UndoEnd::kFileError) out_ << "stopped by a file error: ";
  out_ << (changes_ ? "restored " : "would restore ") << tally.restored << " of the " << deletions
       << " users run " << purge.number << " deleted, " << tally.left << " left";
  const bool takenBack =
      tally.alreadyRestored > 0 && tally.alreadyRestored == tally.left && tally.restored == 0;
  if (takenBack) out_ << ": run " << purge.number << " was taken back before";
  if (noRun) out_ << (takenBack ? "; " : ": ") << "nothing was written to the log";
  out_ << '\n';
  out_.flush();
}

int Undo::EndLine(const UndoTally& tally, const UndoEnding& ending) {
  if (changes_) {
    const int wrote = writer_.UndoEnded(tally.restored, tally.left,
                                        UndoEndWord(ending.end == UndoEnd::kComplete && !out_
                                                        ? UndoEnding{UndoEnd::kOutputError, 0}
                                                        : ending),
                                        tally.leftLocked);
    // On the disk after the end line, when the undo restored a pair.
    const int synced =
        wrote == 0 && tally.restored > 0 ? writer_.Sync() : static_cast<int>(file_error::kNone);
    const int closed = writer_.Close();
    if (wrote != 0 || synced != 0 || closed != 0) {
      err_ << kProgram << "the log " << Shown(logName_.View()) << " could not be written ("
           << FileErrorText(wrote != 0 ? wrote : synced != 0 ? synced : closed) << ")\n";
      return undo_exit::kNotDone;
    }
  }
  if (ending.end == UndoEnd::kBreak) return undo_exit::kBreak;
  return ending.end == UndoEnd::kComplete ? undo_exit::kDone : undo_exit::kNotDone;
}

Undo::Step Undo::TakeBackUser(const LogEntry& deletion, const UndoHistory& history,
                              UserReason* reason, UndoEnding* how) {
  *reason = history.Reason(deletion.record);
  if (reason->Leaves()) return Step::kGoOn;
  const std::string record = "record " + std::to_string(deletion.record);
  const auto stop = [&](const char* what, int error) {
    err_ << kProgram << record << " could not be " << what << " (" << FileErrorText(error) << ")\n";
    *how = {UndoEnd::kFileError, error};
    return Step::kStop;
  };
  deletion_ = &deletion;
  halfWritten_ = history.MayBeHalfWritten(deletion.record);
  reason_ = reason;
  if (!changes_) {
    // A dry run: the pair as the files hold it, without locks. A record that another program
    // holds where locks bind reads is not read: it would be left as locked.
    FileStep failed = FileStep::kFreshReadIndex;
    if (const int error = ReadPairAgain(*base_.users, *base_.index, deletion.record, &pair_,
                                        &failed)) {
      if (error == file_error::kLockViolation) {
        *reason = {LeaveWhy::kLocked};
        return Step::kGoOn;
      }
      return stop("read", error);
    }
    *reason = ReasonToLeave(pair_);
    return Step::kGoOn;
  }
  const PairOutcome outcome = batch_->Add(deletion.record, *this);
  switch (outcome.end) {
    case PairEnd::kDecided:  // in the batch, written with it
    case PairEnd::kWritten:
    case PairEnd::kLeft: return Step::kGoOn;
    case PairEnd::kStayedLocked:
      *reason = {LeaveWhy::kLocked};
      return Step::kGoOn;
    case PairEnd::kBroken:
      *how = {UndoEnd::kBreak};
      return Step::kStop;
    case PairEnd::kStopped: return Step::kLineLost;
    case PairEnd::kFailed: break;
  }
  switch (outcome.step) {
    case FileStep::kLockUser:
    case FileStep::kLockIndex: return stop("locked", outcome.error);
    case FileStep::kFreshReadIndex:
    case FileStep::kFreshReadUser: return stop("read", outcome.error);
    case FileStep::kUnlockUser:
    case FileStep::kUnlockIndex: return stop("unlocked", outcome.error);
    case FileStep::kSyncLog: return stop("written (the log not synced)", outcome.error);
    default: break;
  }
  return stop("written", outcome.error);
}

PairVerdict Undo::Decide(PairRecords& pair) {
  *reason_ = ReasonToLeave(pair);
  if (reason_->Leaves()) return PairVerdict::kLeave;
  if (!Wrote(writer_.Restoring(deletion_->record, deletion_->name, deletion_->statusWord,
                               deletion_->deletedFlag))) {
    return PairVerdict::kStop;
  }
  SetStatusWord(pair.user, static_cast<uint16_t>(deletion_->statusWord));
  SetDeletedFlag(pair.index, static_cast<uint8_t>(deletion_->deletedFlag));
  return PairVerdict::kWrite;
}

}  // namespace

int RunUndo(FileSystem& files, const std::vector<std::string>& words, const UndoStart& start,
            std::ostream& out, std::ostream& err, const volatile std::sig_atomic_t* breakFlag,
            WaitClock& waitClock, const CalendarDate& built) {
  ParsedUndoCommandLine parsed = ParseUndoCommandLine(words, files.Separator());
  if (parsed.command == UndoCommand::kRun && !files.MapDrives(parsed.options.drives)) {
    parsed.command = UndoCommand::kBadCommandLine;
    parsed.error = kDrivesAreTheSystems;
  }
  switch (parsed.command) {
    case UndoCommand::kHelp:
      out << UndoUsage();
      return undo_exit::kDone;
    case UndoCommand::kVersion:
      out << UndoVersion();
      return undo_exit::kDone;
    case UndoCommand::kBadCommandLine:
      err << kProgram << parsed.error << '\n'
          << "usage: dormcut-undo [--run N | --list] [--dry-run] [--log FILE] PATH"
             "  (--help for more)\n";
      return undo_exit::kBadCommandLine;
    case UndoCommand::kRun:
      break;
  }
  if (ClockBeforeBuild(start.today, built)) {
    err << kProgram << ClockBeforeBuildWarning(start.today, built) << '\n';
  }
  Undo undo(files, parsed.options, start, out, err, breakFlag, waitClock);
  return undo.Run();
}
