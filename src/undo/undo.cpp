#include "undo/undo.h"

#include <memory>

#include "hostfiles/file_error_text.h"
#include "userbase/host_records.h"
#include "purgelog/log_reading.h"
#include "purgelog/log_writer.h"
#include "userbase/open_host.h"
#include "userbase/pair_locks.h"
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

// What one run did, in a few words, for the listing.
std::string RunSummary(const LogRuns& runs, const LoggedRun& run) {
  if (run.start == nullptr) return "(its start line is not in the log)";
  const LogEntry& start = *run.start;
  std::string text;
  int32_t count = 0;
  for (const LogEntry* user : run.users) {
    if (user->event == LogEvent::kDelete || user->event == LogEvent::kRestore) ++count;
  }
  if (run.IsUndo()) {
    text = "undo of run " + std::to_string(start.undoneRun) + ": ";
    text += run.end != nullptr ? std::to_string(run.end->restored) + " restored, " +
                                     std::to_string(run.end->left) + " left, " + run.end->how
                               : std::to_string(count) + " restored, cut off";
    return text;
  }
  text = "purge of " + Shown(start.dataPath) + " at " +
         std::to_string(start.daysThreshold) + " days: ";
  if (run.end != nullptr) {
    text += std::to_string(run.end->scanned) + " scanned, " + std::to_string(run.end->deleted) +
            " deleted, " + std::to_string(run.end->alreadyDeleted) + " already deleted, " +
            run.end->how;
  } else {
    text += std::to_string(count) + " deleted, cut off";
  }
  for (const auto& [number, other] : runs.Runs()) {
    if (other.IsUndo() && other.start->undoneRun == run.number) {
      text += "; undone by run " + std::to_string(number);
    }
  }
  return text;
}

void WriteRunList(std::ostream& out, const LogRuns& runs) {
  out << PadLeft("run", kRecordWidth) << "  " << PadRight("started", 19) << "  what\n";
  for (const auto& [number, run] : runs.Runs()) {
    out << PadLeft(std::to_string(number), kRecordWidth) << "  "
        << PadRight(run.start != nullptr ? run.start->started : "?", 19) << "  "
        << RunSummary(runs, run) << '\n';
  }
}

class Undo final : private PairDecision {
 public:
  Undo(FileSystem& files, const UndoOptions& options, const UndoStart& start, std::ostream& out,
       std::ostream& err, const volatile std::sig_atomic_t* breakFlag, WaitClock& clock)
      : files_(files), options_(options), start_(start), out_(out), err_(err),
        breakFlag_(breakFlag), clock_(clock), wait_(breakFlag),
        changes_(!options.list && !options.dryRun) {}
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
  const LoggedRun* ChosenPurge(std::string* problem) const;
  // Takes back the users of `purge`: the heading, a row for each user, the summary.
  int TakeBack(const LoggedRun& purge);
  // One user of the purge, as far as the log allows: in the pair's transaction, the pair read
  // again and put back when it still holds what the purge wrote, its restore line written there
  // before its writes. `*reason` is why the user is left ("" once restored; its line is the
  // caller's). kStop stops the undo, with `*how` its end; kLineLost ends it at once, the restore
  // line not written and the pair untouched.
  enum class Step { kGoOn, kStop, kLineLost };
  Step TakeBackUser(const LogEntry& deletion, const UndoHistory& history, std::string* reason,
                    std::string* how);
  // The transaction's decision on the user being taken back.
  PairVerdict Decide(PairRecords& pair) override;
  std::string ReasonToLeave(const PairRecords& pair) const {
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
  std::vector<LogEntry> entries_;
  LogRuns runs_;
  // The user being taken back, and its pair as read again (kept from one user to the next).
  const LogEntry* deletion_ = nullptr;
  HalfWritten halfWritten_;
  std::string* reason_ = nullptr;
  PairRecords pair_;
};

int Undo::Run() {
  if (const int status = OpenAndRead()) return status;
  if (options_.list) {
    WriteRunList(out_, runs_);
    return undo_exit::kDone;
  }
  std::string problem;
  const LoggedRun* purge = ChosenPurge(&problem);
  if (purge == nullptr) return Failed(problem);
  if (purge->start->dataPath != base_.dataPath.View()) {
    return Failed("run " + std::to_string(purge->number) + " purged the user base in " +
                  Shown(purge->start->dataPath) + ", not this host's " +
                  Shown(base_.dataPath.View()) + "; nothing was changed");
  }
  return TakeBack(*purge);
}

int Undo::OpenAndRead() {
  const OpenOutcome opened = OpenHostFiles(
      files_, options_.hostPath, changes_ ? FileAccess::kReadWrite : FileAccess::kReadOnly, base_);
  if (opened.step == OpenStep::kFatal) {
    return Failed(Shown(opened.name.View()) + " could not be read (" +
                  FileErrorText(opened.error) + ")");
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
  if (const int error = files_.OpenTextFile(logName_, changes_ ? TextAccess::kAppend
                                                               : TextAccess::kRead,
                                            base_.usersName, &log_)) {
    return Failed("cannot open " + shownLog + " (" + FileErrorText(error) + ")");
  }
  std::string problem;
  if (const int error = ReadLog(*log_, &entries_, &problem)) {
    return Failed(shownLog + " could not be read (" + FileErrorText(error) + ")");
  }
  if (problem.empty()) runs_.Group(entries_, &problem);
  if (!problem.empty()) return Failed(shownLog + ", " + problem + "; nothing was changed");
  return undo_exit::kDone;
}

const LoggedRun* Undo::ChosenPurge(std::string* problem) const {
  const std::string log = "the log " + Shown(logName_.View());
  const LoggedRun* run = options_.run != 0 ? runs_.Find(options_.run) : runs_.LastPurge();
  const std::string number = std::to_string(options_.run);
  if (run == nullptr) {
    *problem = options_.run != 0 ? log + " holds no run " + number : log + " holds no purge";
  } else if (run->IsUndo()) {
    *problem = "run " + number + " is an undo, not a purge";
    run = nullptr;
  } else if (!run->IsPurge()) {
    *problem = "run " + number + " has no start line in " + log +
               ": which user base it purged is not known";
    run = nullptr;
  }
  return run;
}

bool Undo::Wrote(int error) {
  if (error == file_error::kNone) return true;
  err_ << kProgram << "the log " << Shown(logName_.View()) << " could not be written ("
       << FileErrorText(error) << ")\n";
  return false;
}

int Undo::TakeBack(const LoggedRun& purge) {
  const LogEntry& started = *purge.start;
  const UndoHistory history(runs_, purge);
  const std::vector<const LogEntry*>& deletions = history.Deletions();
  if (changes_) {
    // The log was read whole: the undo's lines follow its last one.
    if (!writer_.Continue(std::move(log_), entries_.empty() ? 0 : entries_.back().run)) {
      return Failed("the log " + Shown(logName_.View()) +
                    " holds the last run number there is; nothing was changed");
    }
    if (!Wrote(writer_.UndoStarted(StartedText(start_.today, start_.time),
                                   options_.hostPathGiven, base_.dataPath.View(),
                                   purge.number))) {
      err_ << kProgram << "nothing was changed\n";
      return undo_exit::kNotDone;
    }
  }
  out_ << (changes_ ? "" : "dry run, nothing is written: ") << "undo of run " << purge.number
       << ", dormcut " << Shown(started.hostPath) << ' ' << started.daysThreshold << " on "
       << started.started << " (" << deletions.size() << " deleted)\n\n"
       << PadLeft("record", kRecordWidth) << "  " << PadRight("result", kResultWidth) << "  "
       << PadRight("reason", kReasonWidth) << "  name\n";

  int32_t restored = 0;
  int32_t left = 0;
  int32_t alreadyRestored = 0;
  std::string how = "complete";
  for (std::size_t i = 0; i < deletions.size(); ++i) {
    const LogEntry& deletion = *deletions[i];
    if (changes_ && breakFlag_ != nullptr && *breakFlag_ != 0) {
      how = "break";
      break;
    }
    std::string reason;
    const Step step = TakeBackUser(deletion, history, &reason, &how);
    if (step == Step::kLineLost) return undo_exit::kNotDone;
    if (step == Step::kStop) break;
    if (reason.rfind("already", 0) == 0) ++alreadyRestored;
    if (!reason.empty() && !Wrote(writer_.Leaving(deletion.record, deletion.name, reason))) {
      return undo_exit::kNotDone;
    }
    if (reason.empty()) {
      ++restored;
      WriteRow(out_, deletion.record, changes_ ? "restored" : "restore", "", deletion.name);
    } else {
      ++left;
      WriteRow(out_, deletion.record, changes_ ? "left" : "leave", reason, deletion.name);
    }
  }

  // The user base is closed before the end line, which says whether all of it went well.
  for (auto* file : {&base_.users, &base_.index}) {
    const int error = (*file)->Close();
    if (error != 0 && how == "complete") {
      const ShortText name = file == &base_.users ? base_.usersName : base_.dataPath + "users.idx";
      err_ << kProgram << Shown(name.View()) << " could not be closed (" << FileErrorText(error)
           << ")\n";
      how = UndoErrorEnd(error);
    }
  }
  out_ << '\n';
  if (how == "break") out_ << "stopped by a break: ";
  if (how.rfind("error", 0) == 0) out_ << "stopped by a file error: ";
  out_ << (changes_ ? "restored " : "would restore ") << restored << " of the "
       << deletions.size() << " users run " << purge.number << " deleted, " << left << " left";
  if (alreadyRestored > 0 && alreadyRestored == left && restored == 0) {
    out_ << ": run " << purge.number << " was taken back before";
  }
  out_ << '\n';
  out_.flush();
  if (changes_) {
    const int wrote =
        writer_.UndoEnded(restored, left, how == "complete" && !out_ ? "output-error" : how);
    const int closed = writer_.Close();
    if (wrote != 0 || closed != 0) {
      err_ << kProgram << "the log " << Shown(logName_.View()) << " could not be written ("
           << FileErrorText(wrote != 0 ? wrote : closed) << ")\n";
      return undo_exit::kNotDone;
    }
  }
  if (how == "break") return undo_exit::kBreak;
  return how == "complete" ? undo_exit::kDone : undo_exit::kNotDone;
}

Undo::Step Undo::TakeBackUser(const LogEntry& deletion, const UndoHistory& history,
                              std::string* reason, std::string* how) {
  *reason = history.Reason(deletion.record);
  if (!reason->empty()) return Step::kGoOn;
  const std::string record = "record " + std::to_string(deletion.record);
  const auto stop = [&](const char* what, int error) {
    err_ << kProgram << record << " could not be " << what << " (" << FileErrorText(error) << ")\n";
    *how = UndoErrorEnd(error);
    return Step::kStop;
  };
  deletion_ = &deletion;
  halfWritten_ = history.MayBeHalfWritten(deletion.record);
  reason_ = reason;
  if (!changes_) {
    // A dry run: the pair as the files hold it, without locks.
    FileStep failed = FileStep::kFreshReadIndex;
    if (const int error = ReadPairAgain(*base_.users, *base_.index, deletion.record, &pair_,
                                        &failed)) {
      return stop("read", error);
    }
    *reason = ReasonToLeave(pair_);
    return Step::kGoOn;
  }
  PairTransaction transaction(*base_.users, *base_.index, clock_, wait_);
  const PairOutcome outcome = transaction.Run(deletion.record, *this, pair_);
  switch (outcome.end) {
    case PairEnd::kWritten:
    case PairEnd::kLeft: return Step::kGoOn;
    case PairEnd::kStayedLocked:
      *reason = "locked by another program";
      return Step::kGoOn;
    case PairEnd::kBroken:
      *how = "break";
      return Step::kStop;
    case PairEnd::kStopped: return Step::kLineLost;
    case PairEnd::kDecided:  // LockAndDecide's own end: Run has written such a pair
    case PairEnd::kFailed: break;
  }
  switch (outcome.step) {
    case FileStep::kLockUser:
    case FileStep::kLockIndex: return stop("locked", outcome.error);
    case FileStep::kFreshReadIndex:
    case FileStep::kFreshReadUser: return stop("read", outcome.error);
    case FileStep::kUnlockUser:
    case FileStep::kUnlockIndex: return stop("unlocked", outcome.error);
    default: break;
  }
  return stop("written", outcome.error);
}

PairVerdict Undo::Decide(PairRecords& pair) {
  *reason_ = ReasonToLeave(pair);
  if (!reason_->empty()) return PairVerdict::kLeave;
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
            WaitClock& waitClock) {
  const ParsedUndoCommandLine parsed = ParseUndoCommandLine(words, files.Separator());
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
  Undo undo(files, parsed.options, start, out, err, breakFlag, waitClock);
  return undo.Run();
}
