#include "undo/undo.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "dates/build_date.h"
#include "hostfiles/file_error_text.h"
#include "userbase/break_wait.h"
#include "userbase/host_records.h"
#include "userbase/log_wait.h"
#include "purgelog/log_reading.h"
#include "purgelog/log_recovery.h"
#include "purgelog/log_rotation.h"
#include "purgelog/log_writer.h"
#include "userbase/open_host.h"
#include "userbase/pair_locks.h"
#include "userbase/pair_batch.h"
#include "userbase/pair_redo.h"
#include "userbase/pair_transaction.h"
#include "userbase/run_lock.h"
#include "text/columns.h"
#include "text/shown_text.h"
#include "undo/log_cut.h"
#include "undo/rotated_log.h"
#include "undo/run_users.h"
#include "undo/undo_runs.h"

namespace {

const char kProgram[] = "dormcut-undo: ";
constexpr std::size_t kRecordWidth = 7;
constexpr std::size_t kResultWidth = 8;   // "restored"
constexpr std::size_t kReasonWidth = 26;  // "deleted again (run 12345)"
// The rows held back while a batch holds record locks, at most: a batch that reaches them is
// written first, so that what is held stays small.
constexpr std::size_t kMostHeldRows = 4096;

std::string Shown(std::string_view name) { return ShownText(name); }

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

void WriteRow(std::ostream& out, int32_t record, const char* result, const std::string& reason,
              std::string_view name) {
  out << PadLeft(std::to_string(record), kRecordWidth) << "  " << PadRight(result, kResultWidth)
      << "  " << PadRight(reason, kReasonWidth) << "  " << ShownText(name, TextBytes::kCp437) << '\n';
}

// What one run did, in a few words, for the listing, appended to `text`; `shownData` is the run's
// data directory as the listing shows it. An undo's row says which purge it took back; a purge's
// row does not say which undos took it back, which would mean keeping every run's number until
// the end of the log.
void AppendRunSummary(const LoggedRun& run, const std::string& shownData, std::string* text) {
  // Each piece appended as it is: a listing of millions of runs makes no text of its own for one.
  const auto put = [text](std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) text->append(piece.data(), piece.size());
  };
  const auto number = [text](int64_t value) {
    char digits[24];
    const std::to_chars_result made = std::to_chars(digits, digits + sizeof digits, value);
    text->append(digits, made.ptr);
  };
  if (!run.started) return put({"(its start line is not in the log)"});
  if (run.IsUndo()) {
    put({"undo of run "});
    number(run.undoneRun);
    put({": "});
    number(run.ended ? run.restored : run.changedUsers);
    if (!run.ended) return put({" restored, cut off"});
    put({" restored, "});
    number(run.left);
    return put({" left, ", run.endWord});
  }
  put({"purge of ", shownData, " at "});
  number(run.daysThreshold);
  put({" days: "});
  if (!run.ended) {
    number(run.changedUsers);
    return put({" deleted, cut off"});
  }
  number(run.scanned);
  put({" scanned, "});
  number(run.deleted);
  put({" deleted, "});
  number(run.alreadyDeleted);
  put({" already deleted, ", run.endWord});
}

// The listing of the log's runs, each run's row made once its last line is read, and the rows
// written a few dozen kilobytes at a time (a log may hold millions of runs).
class RunList final : public RunVisitor {
 public:
  explicit RunList(std::ostream& out) : out_(out) {}
  // A reader that stopped early (a pipe closed) ends the listing.
  bool Line(const LoggedRun& run, const LogEntry& entry) override {
    static_cast<void>(run);
    static_cast<void>(entry);
    return static_cast<bool>(out_);
  }
  void Ended(const LoggedRun& run) override {
    if (!any_) rows_ = PadLeft("run", kRecordWidth) + "  " + PadRight("started", 19) + "  what\n";
    any_ = true;
    // Most runs of a log are of one user base: its name is made fit to show once.
    if (run.dataPath != dataPath_) {
      dataPath_ = run.dataPath;
      shownData_ = Shown(dataPath_);
    }
    const std::string number = std::to_string(run.number);
    rows_.append(kRecordWidth > number.size() ? kRecordWidth - number.size() : 0, ' ');
    rows_ += number;
    rows_ += "  ";
    if (run.started) {
      rows_ += run.startedAt;
    } else {
      rows_ += "?";
      rows_.append(18, ' ');
    }
    rows_ += "  ";
    AppendRunSummary(run, shownData_, &rows_);
    rows_ += '\n';
    if (rows_.size() >= kRowsAtOnce) Flush();
  }
  // The rows made and not yet written, written.
  void Flush() {
    out_.write(rows_.data(), static_cast<std::streamsize>(rows_.size()));
    rows_.clear();
  }
  bool Any() const { return any_; }

 private:
  static constexpr std::size_t kRowsAtOnce = 64 * 1024;
  std::ostream& out_;
  bool any_ = false;
  std::string dataPath_;
  std::string shownData_;
  std::string rows_;
};

// The users of an undo: restored, left, and of those left the ones an undo restored before.
struct UndoTally {
  int32_t restored = 0;
  int32_t left = 0;
  int32_t alreadyRestored = 0;
  int32_t leftLocked = 0;  // of those left, the ones another program kept locked
};

// A row of the table, or a message, held back while a batch holds record locks: nothing that can
// wait for a reader (a full pipe, a stopped terminal) is written while a board's node may wait on
// a lock of ours.
struct HeldRow {
  int32_t record = 0;
  UserReason reason;  // why the user is left; kNone: restored
  std::string name;
  std::string message;  // for standard error, instead of a row, when not empty
};

class Undo final : private PairDecision, private BatchLog {
 public:
  Undo(FileSystem& files, ProcessUser& user, const UndoOptions& options, const UndoStart& start,
       std::ostream& out, std::ostream& err, const volatile std::sig_atomic_t* breakFlag,
       WaitClock& clock)
      : files_(files), user_(user), options_(options), start_(start), out_(out), err_(err),
        breakFlag_(breakFlag), clock_(clock), wait_(breakFlag),
        changes_(!options.list && !options.listUsers && !options.dryRun), users_(options.users) {}
  int SyncLines() override { return writer_.Sync(); }
  ~Undo() {
    rotated_.joined.reset();  // before the log it reads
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
  std::string ShownLog() const { return "the log " + Shown(logName_.View()); }
  // The host's files opened, the run lock taken when the undo changes anything.
  int OpenHost();
  // The log opened (none: `log_` stays null, as for an empty log), locked and its last run
  // recovered when the undo changes anything, and its rotated part joined before it to be read.
  int OpenLog();
  // The log opened to be appended to and locked; made when it is missing beside a rotated log,
  // whose runs the undo may take back.
  int OpenLogToAppend();
  // The log as it is read: its rotated part and then itself when they are joined, else itself,
  // through the writer's file once the undo writes to it (the same open file); its first line
  // is read as the line after `ReadFrom()`.
  TextFile& Reading() const {
    if (rotated_.joined) return *rotated_.joined;
    return writer_.File() != nullptr ? *writer_.File() : *log_;
  }
  bool HasLog() const { return rotated_.joined || log_ || writer_.File() != nullptr; }
  LogPlace ReadFrom() const { return LogPlace{0, 1 - rotated_.olderLines}; }
  // --list-users: the users of the latest purge that deleted users, or of --run N.
  int ListUsers();
  // --prune-before, --prune-age: the log cut (log_cut.h).
  int CutLog();
  // --user without --run: each user given taken back from the latest purge still deleting it,
  // a purge at a time from the latest, each with its own run in the log.
  int TakeBackEachUser();
  // One of those purges, for the users at `records`; `firstOne`: none came before, `last`: no
  // other follows.
  int TakeBackUsersOf(int32_t purge, const std::vector<int32_t>& records, bool firstOne,
                      bool last);
  // Whether the purge has a user that --user wants (`*any`).
  int AnyWanted(const LoggedRun& purge, UndoHistory& history, bool* any);
  // The users given with --user that no purge taken back had, said once the undo is done
  // (`status`, its exit status); `run`: the one --run named. The exit status with them.
  int NotFound(int status, int32_t run);
  // With the run lock held and the log open to be appended to: the log's last run recovered when
  // it was cut short (log_recovery.h), and said so; a status when the recovery failed.
  int Recover();
  // The first reading of the whole log, run by run, through `visitor`; the rows of `list`, when
  // it is the listing, written before a message.
  int ReadRuns(RunVisitor& visitor, RunList* list = nullptr);
  int ListRuns();
  // The run to take back: the latest purge left to undo (`*none` says why there is none), or the
  // one --run names; 0 for none, else its first line in `*first`.
  int ChooseLatest(int32_t* chosen, LogPlace* first, std::string* none);
  int FindNamedRun(int32_t* chosen, LogPlace* first);
  // Why `run` cannot be taken back on this host, or "".
  std::string Refusal(const LoggedRun& run) const;
  // The lines of the run chosen and what the later runs did to its users, from a second reading.
  int ReadHistory(int32_t purge, const LogPlace& first, UndoHistory* history);
  // Takes back the users of `purge`: the heading, a row for each user, the summary. `latest`:
  // the purge was chosen as the latest left to undo, which the listing says first.
  int TakeBack(const LoggedRun& purge, UndoHistory& history, bool latest);
  // Whether the undo would restore a user (`*any`), as the log and the pairs read now tell; when
  // it would not, each deletion's `now` says why it is left. A pair that cannot be read ends the
  // undo with nothing changed: the answer is the exit status.
  int AnyToRestore(const LoggedRun& purge, UndoHistory& history, bool* any);
  // The next of `lines`' deletions and its line, `*more` false after the last; a line that cannot
  // be read ends the undo before it changed anything: the answer is the exit status.
  int NextDeletion(DeletionLines& lines, const LogEntry** line, UndoHistory::Deletion** deletion,
                   bool* more);
  // The listing of an undo that would restore nobody, which writes nothing to the log.
  int NothingToRestore(const LoggedRun& purge, UndoHistory& history, bool latest);
  // The undo's start line, with the run number after the log's last; false (and said) when it
  // could not be written.
  bool StartLine(const LoggedRun& purge);
  void WriteHeading(const LoggedRun& purge, const UndoHistory& history, bool latest);
  // Each user in turn, with its line and its row, until a break or a file error ends the undo
  // (`*ending` says which); false when a line could not be written.
  bool TakeBackUsers(const LoggedRun& purge, UndoHistory& history, UndoTally* tally,
                     UndoEnding* ending);
  // One user's row (or its message), written now or held while a batch holds locks.
  void Row(int32_t record, const UserReason& reason, std::string_view name, UndoTally* tally);
  void Message(const std::string& message);
  // The rows and messages held, written, once no lock is held.
  void WriteHeld();
  // The user base closed; a close that fails ends an undo that was complete with its error.
  void CloseUserBase(UndoEnding* ending);
  // Writes the pairs still in the batch, lets go of their locks, and settles the rows held: a
  // pair another program's lock kept from its write is left, and a failure ends the undo with
  // its error, the pairs it left unwritten listed as not restored.
  void CloseBatch(UndoTally* tally, UndoEnding* ending);
  // The last `count` rows held that say restored, as not written.
  void NotWritten(int32_t count, UndoTally* tally);
  // The rows held of the pairs a lock kept from their writes, left, each with its leave line; the
  // status of a leave line that could not be written.
  int LeftLocked(UndoTally* tally);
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
  Step TakeBackUser(const LogEntry& line, const UndoHistory::Deletion& deletion,
                    UserReason* reason, UndoEnding* how);
  // A failure of the transaction or of the batch, said and made the undo's end. `closedBatch`:
  // the batch held pairs before the failure and none after, so the failure was its close.
  Step Failure(const StepOutcome& outcome, int32_t record, bool closedBatch, UndoEnding* how);
  // The pair as it stands, read without locks (a dry run, or the look before the undo).
  int ReadPair(const LogEntry& line, const UndoHistory::Deletion& deletion, UserReason* reason);
  // The transaction's decision on the user being taken back.
  PairVerdict Decide(PairRecords& pair) override;
  UserReason ReasonToLeave(const PairRecords& pair) const {
    return LeaveReason(*line_, halfWritten_,
                       pair.userRead == file_error::kNone ? pair.user.bytes.data() : nullptr,
                       pair.indexRead == file_error::kNone ? pair.index.bytes.data() : nullptr);
  }
  // Whether a line of the undo's own went out, from the writer's status; said when it did not.
  bool Wrote(int error);
  bool Holding() const { return (batch_ && !batch_->Empty()) || !held_.empty(); }

  FileSystem& files_;
  ProcessUser& user_;
  const UndoOptions& options_;
  const UndoStart& start_;
  std::ostream& out_;
  std::ostream& err_;
  const volatile std::sig_atomic_t* breakFlag_;
  WaitClock& clock_;
  BreakWait<volatile std::sig_atomic_t> wait_;  // given up when a break was asked for
  const bool changes_;

  UserBase base_;
  std::unique_ptr<RecordFile> runLock_;
  ShortText logName_;
  std::unique_ptr<TextFile> log_;  // as it is read; the writer's once the undo changes anything
  RotatedJoin rotated_;            // the rotated log joined before it, when it is
  LogWriter writer_;
  // What the first reading found of the log's end.
  int32_t lastLineRun_ = 0;
  int64_t logLength_ = 0;
  int64_t logLines_ = 0;
  // The user being taken back, and its pair as read again (kept from one user to the next).
  const LogEntry* line_ = nullptr;
  HalfWritten halfWritten_;
  UserReason* reason_ = nullptr;
  PairRecords pair_;
  // The pairs decided and not yet written (pair_batch.h): made once the undo changes anything.
  std::unique_ptr<PairBatch> batch_;
  std::vector<HeldRow> held_;
  UndoTally* tally_ = nullptr;  // the undo's, while it takes its users back
  // --user: the users given, each noted once a purge taken back had it, and which of a purge's
  // users the undo takes back (none: every one).
  KeepList users_;
  WantedUsers wanted_;
  // Another undo of the same call follows this one (--user): the user base is synced, not
  // closed, and the log kept open for the next run's lines.
  bool moreToFollow_ = false;
};

int Undo::Run() {
  if (const int status = OpenHost()) return status;
  if (const int status = OpenLog()) return status;
  if (options_.list) return ListRuns();
  if (options_.listUsers) return ListUsers();
  if (options_.Prunes()) return CutLog();
  if (!users_.Empty()) {
    if (options_.run == 0) return TakeBackEachUser();
    wanted_ = [this](const LogEntry& deletion) {
      return users_.Keeps(deletion.record, deletion.name);
    };
  }
  int32_t chosen = 0;
  LogPlace first;
  std::string none;
  if (const int status = options_.run == 0 ? ChooseLatest(&chosen, &first, &none)
                                           : FindNamedRun(&chosen, &first)) {
    return status;
  }
  if (chosen == 0) {
    out_ << none << '\n';
    return undo_exit::kDone;
  }
  UndoHistory history(chosen, base_.dataPath.String());
  if (const int status = ReadHistory(chosen, first, &history)) return status;
  if (!wanted_) return TakeBack(*history.Purge(), history, options_.run == 0);
  bool any = false;
  if (const int status = AnyWanted(*history.Purge(), history, &any)) return status;
  return NotFound(any ? TakeBack(*history.Purge(), history, false) : undo_exit::kDone, chosen);
}

int Undo::OpenHost() {
  const HostOpening opened =
      OpenHostFiles(files_, user_, options_.hostPath,
                    changes_ ? FileAccess::kReadWrite : FileAccess::kReadOnly, base_);
  if (opened.step == OpenStep::kFatal) {
    return Failed(Shown(opened.name.View()) + " could not be read (" +
                  FileErrorText(opened.fatal.error) + ")");
  }
  if (opened.step == OpenStep::kNotOwner) {
    return Failed("could not work as the owner of " + Shown(opened.name.View()) + ": " +
                  opened.ownerWhy);
  }
  if (opened.step != OpenStep::kOpened) {
    return Failed("cannot open " + Shown(opened.name.View()) + " (" +
                  FileErrorText(opened.error) + ")");
  }
  if (!changes_) return undo_exit::kDone;
  // Before the log is opened: one purge or undo at a time appends to it.
  bool taken = false;
  if (const int error = TakeRunLock(files_, base_.usersName, *base_.users, &taken, &runLock_)) {
    return Failed(Shown(base_.usersName.View()) + " could not be locked (" +
                  FileErrorText(error) + "); nothing was changed");
  }
  if (!taken) {
    return Failed("the userbase is in use by another purge or undo, try again later; nothing "
                  "was changed");
  }
  return undo_exit::kDone;
}

int Undo::OpenLog() {
  logName_ = options_.logName.Empty() ? base_.dataPath + "dormcut.log" : options_.logName;
  if (changes_) {
    if (const int status = OpenLogToAppend()) return status;
  } else if (const int error = OpenLogWaiting(files_, logName_, TextAccess::kRead,
                                              base_.usersName, clock_, wait_, &log_)) {
    // No log: nothing of this host is on record in it, as in an empty one.
    if (error != file_error::kFileNotFound) {
      return Failed("cannot open " + ShownLog() + " (" + FileErrorText(error) + ")");
    }
  } else if (const int error = LogIsFileOfItsOwn(*log_, *base_.users, *base_.index)) {
    return Failed("cannot open " + ShownLog() + " (" + FileErrorText(error) + ")");
  }
  if (changes_ && log_) {
    if (const int status = Recover()) return status;
  }
  rotated_ = JoinRotatedLog(files_, logName_, log_.get());
  if (!rotated_.leftOut.empty()) {
    err_ << kProgram << "the rotated log " << Shown(RotatedLogName(logName_).View())
         << " is not read: " << Shown(rotated_.leftOut) << '\n';
  }
  return undo_exit::kDone;
}

int Undo::OpenLogToAppend() {
  // Before the log is read: its last run number is this undo's to follow until the end line.
  FileIdentity rotated;
  const bool rotatedThere =
      files_.IdentityOf(RotatedLogName(logName_), &rotated) == file_error::kNone;
  const TextAccess access = rotatedThere ? TextAccess::kCreateOrAppend : TextAccess::kAppend;
  const LogOpening opening = OpenLockedLog(
      files_, logName_,
      [&](std::unique_ptr<TextFile>* log) {
        return OpenLogWaiting(files_, logName_, access, base_.usersName, clock_, wait_, log);
      },
      *base_.users, *base_.index, &log_);
  if (opening.step == LogOpenStep::kInUse) {
    return Failed("the purge log is in use by another purge or undo, try again later; nothing "
                  "was changed");
  }
  // No log: nothing of this host is on record, as in an empty one.
  if (opening.step == LogOpenStep::kOpened || opening.error == file_error::kFileNotFound) {
    return undo_exit::kDone;
  }
  return Failed("cannot open " + ShownLog() + " (" + FileErrorText(opening.error) + ")");
}

int Undo::Recover() {
  PairRedoer pairs(*base_.users, *base_.index, clock_, wait_);
  const RecoveryOutcome outcome = RecoverCutShortRun(
      *log_, {[&](auto... work) { return pairs.Redo(work...); }, [&] { return pairs.Sync(); }});
  const std::string run = "run " + std::to_string(outcome.found.run);
  const std::string unrecovered = run + ", cut short, could not be recovered: ";
  switch (outcome.step) {
    case RecoveryStep::kDone: break;
    case RecoveryStep::kBroken:
      err_ << kProgram << unrecovered << "stopped by a break; nothing else was changed\n";
      return undo_exit::kBreak;
    case RecoveryStep::kReading:
      if (outcome.error != file_error::kNone) {
        return Failed(ShownLog() + " could not be read (" + FileErrorText(outcome.error) + ")");
      }
      return Failed(ShownLog() + ", " + outcome.problem + "; nothing was changed");
    case RecoveryStep::kWriting:
      return Failed(ShownLog() + " could not be written (" + FileErrorText(outcome.error) + ")");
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

int Undo::ReadRuns(RunVisitor& visitor, RunList* list) {
  if (!HasLog()) return undo_exit::kDone;
  std::string problem;
  LogReader reader(Reading(), ReadFrom());
  LogRuns runs;
  const int read = runs.Read(reader, visitor, &problem);
  // The rows of the runs before a line that cannot be read come before the message.
  if (list != nullptr) list->Flush();
  if (const int error = read) {
    return Failed(ShownLog() + " could not be read (" + FileErrorText(error) + ")");
  }
  if (!problem.empty()) return Failed(ShownLog() + ", " + problem + "; nothing was changed");
  lastLineRun_ = runs.LastLineRun();
  logLength_ = runs.Length();
  logLines_ = runs.Lines();
  const bool takesARun = !options_.list && !options_.listUsers && !options_.Prunes();
  if (!runs.Stopped() && lastLineRun_ == std::numeric_limits<int32_t>::max() && takesARun) {
    return Failed(ShownLog() + " holds the last run number there is (" +
                  std::to_string(lastLineRun_) + "): no undo can follow it; nothing was changed");
  }
  return undo_exit::kDone;
}

int Undo::ListRuns() {
  RunList list(out_);
  if (const int status = ReadRuns(list, &list)) return status;
  if (!list.Any()) out_ << "no purge of this host is on record in " << Shown(logName_.View()) << '\n';
  return undo_exit::kDone;
}

int Undo::ChooseLatest(int32_t* chosen, LogPlace* first, std::string* none) {
  *chosen = 0;
  int32_t records = 0;
  if (const int error = CountRecords(*base_.users, *base_.index, &records)) {
    return Failed("the user base could not be read (" + FileErrorText(error) +
                  "); nothing was changed");
  }
  PurgesLeft purges(base_.dataPath.String(), records);
  if (const int status = ReadRuns(purges)) return status;
  *chosen = purges.Latest();
  bool found = *chosen == 0;
  if (const int error = found ? file_error::kNone
                              : FindRunStart(Reading(), logLength_, logLines_, *chosen, first,
                                             &found)) {
    return Failed(ShownLog() + " could not be read (" + FileErrorText(error) + ")");
  }
  if (!found) {
    return Failed(ShownLog() + ", its lines of run " + std::to_string(*chosen) +
                  " are not those read before; nothing was changed");
  }
  const std::string log = Shown(logName_.View());
  if (!purges.AnyPurge()) {
    *none = "no purge of this host is on record in " + log;
  } else if (purges.LatestThatDeleted() == 0) {
    *none = "no purge on record in " + log + " deleted users: nothing to undo";
  } else {
    *none = "every purge on record in " + log + " that deleted users is undone (the latest, run " +
            std::to_string(purges.LatestThatDeleted()) + "): nothing to undo";
  }
  return undo_exit::kDone;
}

int Undo::ListUsers() {
  LatestPurgeThatDeleted latest(base_.dataPath.String());
  NamedRun named(options_.run, base_.dataPath.String());
  if (const int status = ReadRuns(options_.run == 0 ? static_cast<RunVisitor&>(latest) : named)) {
    return status;
  }
  const LoggedRun* run = options_.run == 0 ? latest.Run() : named.Run();
  if (options_.run != 0) {
    if (run == nullptr) return Failed(ShownLog() + " holds no run " + std::to_string(options_.run));
    const std::string refused = Refusal(*run);
    if (!refused.empty()) return Failed(refused);
  }
  if (run == nullptr) {
    (options_.format == ListFormat::kTable ? out_ : err_)
        << "no purge of this host that deleted users is on record in " << Shown(logName_.View())
        << '\n';
    if (options_.format == ListFormat::kCsv) {
      out_ << "run,record,name,last_call,days_inactive,still_deleted,now\r\n";
    }
    if (options_.format == ListFormat::kJson) out_ << "[\n]\n";
    return undo_exit::kDone;
  }
  std::string problem;
  int32_t record = -1;
  const int error = ListRunUsers(Reading(), *run, *base_.users, *base_.index, options_.format,
                                 out_, &problem, &record);
  if (error != file_error::kNone) {
    return Failed((record < 0 ? ShownLog() : "record " + std::to_string(record)) +
                  " could not be read (" + FileErrorText(error) + ")");
  }
  if (!problem.empty()) return Failed(ShownLog() + ", " + problem);
  return undo_exit::kDone;
}

int Undo::CutLog() {
  int32_t records = 0;
  if (const int error = CountRecords(*base_.users, *base_.index, &records)) {
    return Failed("the user base could not be read (" + FileErrorText(error) +
                  "); nothing was changed");
  }
  if (!HasLog()) {
    out_ << "no purge of this host is on record in " << Shown(logName_.View()) << '\n';
    return undo_exit::kDone;
  }
  // The rotated log's runs are read too: an undo of one of its purges in the log is kept.
  LogToCut cut{files_, logName_, Reading(), ReadFrom(), log_, base_.dataPath.String(), records};
  CutAsked asked;
  asked.before = options_.pruneBefore;
  asked.age = options_.pruneAge;
  asked.undoableToo = options_.pruneUndoable;
  asked.dryRun = options_.dryRun;
  asked.today = start_.today;
  return CutTheLog(cut, asked, out_, err_, kProgram);
}

int Undo::TakeBackEachUser() {
  int32_t records = 0;
  if (const int error = CountRecords(*base_.users, *base_.index, &records)) {
    return Failed("the user base could not be read (" + FileErrorText(error) +
                  "); nothing was changed");
  }
  PurgesLeft purges(base_.dataPath.String(), records, &users_);
  if (const int status = ReadRuns(purges)) return status;
  // Each user given and still deleted, with the purge that deleted it: the latest purge first.
  std::vector<std::pair<int32_t, int32_t>> wanted;
  for (int32_t record = 0; record < purges.RecordsSeen(); ++record) {
    const int32_t purge = purges.DeletedBy(record);
    if (purge != 0 && (users_.NamesRecord(record) || purges.Named(record))) {
      wanted.emplace_back(-purge, record);
    }
  }
  std::sort(wanted.begin(), wanted.end());
  int status = undo_exit::kDone;
  std::vector<int32_t> ofPurge;
  for (std::size_t from = 0; from < wanted.size() && status == undo_exit::kDone;) {
    ofPurge.clear();
    std::size_t to = from;
    for (; to < wanted.size() && wanted[to].first == wanted[from].first; ++to) {
      ofPurge.push_back(wanted[to].second);
    }
    status = TakeBackUsersOf(-wanted[from].first, ofPurge, from == 0, to == wanted.size());
    from = to;
  }
  // A later purge that restored nobody left the log open for a run that never came.
  moreToFollow_ = false;
  if (const int error = writer_.Close()) {
    err_ << kProgram << ShownLog() << " could not be written (" << FileErrorText(error) << ")\n";
    if (status == undo_exit::kDone) status = undo_exit::kNotDone;
  }
  return NotFound(status, 0);
}

int Undo::TakeBackUsersOf(int32_t purge, const std::vector<int32_t>& records, bool firstOne,
                          bool last) {
  LogPlace first;
  bool found = false;
  if (const int error = FindRunStart(Reading(), logLength_, logLines_, purge, &first, &found)) {
    return Failed(ShownLog() + " could not be read (" + FileErrorText(error) + ")");
  }
  UndoHistory history(purge, base_.dataPath.String());
  if (const int status = found ? ReadHistory(purge, first, &history)
                               : Failed(ShownLog() + ", its lines of run " +
                                        std::to_string(purge) + " are not those read before")) {
    return status;
  }
  wanted_ = [this, &records](const LogEntry& deletion) {
    users_.Keeps(deletion.record, deletion.name);  // found
    return std::binary_search(records.begin(), records.end(), deletion.record);
  };
  moreToFollow_ = !last;
  if (!options_.quiet) {
    out_ << (firstOne ? "" : "\n") << "run " << purge
         << " is the latest purge still deleting " << records.size()
         << (records.size() == 1 ? " user" : " users") << " given with --user\n";
  }
  const int status = TakeBack(*history.Purge(), history, false);
  wanted_ = {};
  return status;
}

int Undo::AnyWanted(const LoggedRun& purge, UndoHistory& history, bool* any) {
  DeletionLines lines(Reading(), purge, history.Deletions(), wanted_);
  const LogEntry* line = nullptr;
  UndoHistory::Deletion* deletion = nullptr;
  *any = false;
  return NextDeletion(lines, &line, &deletion, any);
}

int Undo::NotFound(int status, int32_t run) {
  // An undo stopped before its end (a break, a file error) did not look for every user.
  if (status != undo_exit::kDone) return status;
  const std::vector<std::string> missing = users_.Unmatched();
  for (const std::string& who : missing) {
    err_ << kProgram << "--user " << Shown(who) << ": "
         << (run != 0 ? "run " + std::to_string(run) + " deleted no such user"
                      : std::string("no purge on record is still deleting such a user"))
         << '\n';
  }
  return missing.empty() ? undo_exit::kDone : undo_exit::kNotDone;
}

int Undo::FindNamedRun(int32_t* chosen, LogPlace* first) {
  NamedRun named(options_.run, base_.dataPath.String());
  if (const int status = ReadRuns(named)) return status;
  if (named.Run() == nullptr) {
    return Failed(ShownLog() + " holds no run " + std::to_string(options_.run));
  }
  const std::string refused = Refusal(*named.Run());
  if (!refused.empty()) return Failed(refused);
  *chosen = options_.run;
  *first = named.Run()->first;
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

int Undo::ReadHistory(int32_t purge, const LogPlace& first, UndoHistory* history) {
  std::string problem;
  LogReader reader(Reading(), first, logLength_);
  LogRuns runs;
  if (const int error = runs.Read(reader, *history, &problem)) {
    return Failed(ShownLog() + " could not be read (" + FileErrorText(error) + ")");
  }
  if (problem.empty() && history->Purge() == nullptr) {
    problem = "its lines of run " + std::to_string(purge) + " are not those read before";
  }
  if (!problem.empty()) return Failed(ShownLog() + ", " + problem + "; nothing was changed");
  return undo_exit::kDone;
}

bool Undo::Wrote(int error) {
  if (error == file_error::kNone) return true;
  Message(ShownLog() + " could not be written (" + FileErrorText(error) + ")");
  return false;
}

int Undo::TakeBack(const LoggedRun& purge, UndoHistory& history, bool latest) {
  bool any = true;
  if (changes_) {
    if (const int status = AnyToRestore(purge, history, &any)) return status;
  }
  if (!any) return NothingToRestore(purge, history, latest);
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
  const bool wentOn = TakeBackUsers(purge, history, &tally, &ending);
  CloseBatch(&tally, &ending);
  WriteHeld();
  if (!wentOn) return undo_exit::kNotDone;
  // The user base is closed (or synced, for another undo after this one) before the end line,
  // which says whether all of it went well.
  CloseUserBase(&ending);
  WriteSummary(purge, history.Count(), tally, ending);
  return EndLine(tally, ending);
}

int Undo::NextDeletion(DeletionLines& lines, const LogEntry** line,
                       UndoHistory::Deletion** deletion, bool* more) {
  std::string problem;
  if (const int error = lines.Next(line, deletion, more, &problem)) {
    return Failed(ShownLog() + " could not be read (" + FileErrorText(error) + ")");
  }
  if (!problem.empty()) return Failed(ShownLog() + ", " + problem + "; nothing was changed");
  return undo_exit::kDone;
}

int Undo::AnyToRestore(const LoggedRun& purge, UndoHistory& history, bool* any) {
  *any = true;
  DeletionLines lines(Reading(), purge, history.Deletions(), wanted_);
  for (;;) {
    const LogEntry* line = nullptr;
    UndoHistory::Deletion* deletion = nullptr;
    bool more = false;
    if (const int status = NextDeletion(lines, &line, &deletion, &more)) return status;
    if (!more) break;
    deletion->now = UndoHistory::Reason(*deletion);
    if (deletion->now.Leaves()) continue;
    // Read without the locks: the undo decides again under them.
    const int error = ReadPair(*line, *deletion, &deletion->now);
    // Where locks bind reads, a record another program holds is waited for by the undo.
    if (error == file_error::kLockViolation) return undo_exit::kDone;
    if (error != file_error::kNone) {
      return Failed("record " + std::to_string(line->record) + " could not be read (" +
                    FileErrorText(error) + "); nothing was changed");
    }
    if (!deletion->now.Leaves()) return undo_exit::kDone;
  }
  *any = false;
  return undo_exit::kDone;
}

int Undo::NothingToRestore(const LoggedRun& purge, UndoHistory& history, bool latest) {
  // Nothing to put back: no run of the undo goes into the log.
  WriteHeading(purge, history, latest);
  UndoTally tally;
  DeletionLines lines(Reading(), purge, history.Deletions(), wanted_);
  for (;;) {
    const LogEntry* line = nullptr;
    UndoHistory::Deletion* deletion = nullptr;
    bool more = false;
    if (const int status = NextDeletion(lines, &line, &deletion, &more)) return status;
    if (!more) break;
    Row(line->record, deletion->now, line->name, &tally);
  }
  WriteSummary(purge, history.Count(), tally, UndoEnding{}, true);
  return undo_exit::kDone;
}

bool Undo::StartLine(const LoggedRun& purge) {
  // The log was read whole: the undo's lines follow its last one (whose number is not the last
  // there is: the reading refused that), or the rotated log's last when it holds none; another
  // undo of the same call takes the number after the one before.
  const bool numbered =
      writer_.IsOpen()
          ? writer_.NextRun()
          : log_ && writer_.Continue(std::move(log_), LastRunOfHost(files_, logName_, lastLineRun_));
  if (!numbered) {
    Message(ShownLog() + " takes no more runs");
    return false;
  }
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
       << purge.startedAt << " (" << history.Count() << " deleted)\n\n"
       << PadLeft("record", kRecordWidth) << "  " << PadRight("result", kResultWidth) << "  "
       << PadRight("reason", kReasonWidth) << "  name\n";
}

bool Undo::TakeBackUsers(const LoggedRun& purge, UndoHistory& history, UndoTally* tally,
                         UndoEnding* ending) {
  // The purge's lines are read back through the log's one open file, the writer's once it holds
  // it: where locks bind reads, no other open file may read the log this undo holds.
  DeletionLines lines(Reading(), purge, history.Deletions(), wanted_);
  tally_ = tally;
  for (;;) {
    if (changes_ && breakFlag_ != nullptr && *breakFlag_ != 0) {
      ending->end = UndoEnd::kBreak;
      return true;
    }
    if (batch_ && (batch_->Due() || held_.size() >= kMostHeldRows)) {
      CloseBatch(tally, ending);
      if (ending->end == UndoEnd::kFileError) return true;
    }
    if (!batch_ || batch_->Empty()) WriteHeld();
    const LogEntry* line = nullptr;
    UndoHistory::Deletion* deletion = nullptr;
    bool more = false;
    std::string problem;
    const int read = lines.Next(&line, &deletion, &more, &problem);
    if (read != file_error::kNone || !problem.empty()) {
      Message(ShownLog() + (read != 0 ? " could not be read (" + FileErrorText(read) + ")"
                                      : ", " + problem));
      *ending = {UndoEnd::kFileError, read != 0 ? read : int{file_error::kReadPastEnd}};
      return true;
    }
    if (!more) return true;
    UserReason reason;
    const Step step = TakeBackUser(*line, *deletion, &reason, ending);
    if (step == Step::kLineLost) return false;
    if (step == Step::kStop) return true;
    if (changes_ && reason.Leaves() &&
        !Wrote(writer_.Leaving(line->record, line->name, ReasonText(reason)))) {
      return false;
    }
    Row(line->record, reason, line->name, tally);
  }
}

void Undo::Row(int32_t record, const UserReason& reason, std::string_view name,
               UndoTally* tally) {
  if (reason.why == LeaveWhy::kAlreadyRestored) ++tally->alreadyRestored;
  if (reason.why == LeaveWhy::kLocked) ++tally->leftLocked;
  ++(reason.Leaves() ? tally->left : tally->restored);
  if (options_.quiet) return;
  if (Holding()) {
    held_.push_back(HeldRow{record, reason, std::string(name), {}});
    return;
  }
  const char* result = reason.Leaves() ? (changes_ ? "left" : "leave")
                                       : (changes_ ? "restored" : "restore");
  WriteRow(out_, record, result, ReasonText(reason), name);
}

void Undo::Message(const std::string& message) {
  if (Holding()) {
    held_.push_back(HeldRow{0, {}, {}, message});
    return;
  }
  err_ << kProgram << message << '\n';
}

void Undo::WriteHeld() {
  for (const HeldRow& row : held_) {
    if (!row.message.empty()) {
      err_ << kProgram << row.message << '\n';
      continue;
    }
    const char* result = row.reason.Leaves() ? "left" : "restored";
    WriteRow(out_, row.record, result, ReasonText(row.reason), row.name);
  }
  held_.clear();
}

void Undo::CloseBatch(UndoTally* tally, UndoEnding* ending) {
  if (!batch_ || batch_->Empty()) return;
  const StepOutcome closed = batch_->Close();
  if (!closed.Failure()) {
    const int wrote = LeftLocked(tally);
    if (wrote != file_error::kNone && ending->end != UndoEnd::kFileError) {
      *ending = {UndoEnd::kFileError, wrote};
    }
    return;
  }
  const int32_t unwritten = batch_->Unwritten();
  NotWritten(unwritten, tally);
  // The batch's lines are synced before any of its pairs is written: a sync that failed is the
  // log's, and left every pair of the batch as it was.
  const bool logSync = closed.Is(StepEnd::kFailed) && closed.step == FileStep::kSyncLog;
  Message((logSync ? ShownLog() : std::string("the user base")) + " could not be written (" +
          FileErrorText(closed.Error()) + "): " + std::to_string(unwritten) +
          (unwritten == 1 ? " user was" : " users were") + " not restored");
  if (ending->end != UndoEnd::kFileError) *ending = {UndoEnd::kFileError, closed.Error()};
}

void Undo::NotWritten(int32_t count, UndoTally* tally) {
  for (auto row = held_.rbegin(); row != held_.rend() && count > 0; ++row) {
    if (!row->message.empty() || row->reason.Leaves()) continue;
    row->reason = {LeaveWhy::kNotWritten};
    --tally->restored;
    ++tally->left;
    --count;
  }
  // Rows not held (--quiet) are counted all the same.
  tally->restored -= count;
  tally->left += count;
}

int Undo::LeftLocked(UndoTally* tally) {
  int wrote = file_error::kNone;
  for (const PairRecords* pair : batch_->LeftLocked()) {
    --tally->restored;
    ++tally->left;
    ++tally->leftLocked;
    const UserReason locked{LeaveWhy::kLocked};
    for (HeldRow& row : held_) {
      if (row.message.empty() && row.record == pair->recordNumber && !row.reason.Leaves()) {
        row.reason = locked;
        break;
      }
    }
    // Its leave line after its restore line: the restore was not done.
    if (wrote == file_error::kNone) {
      wrote = writer_.Leaving(pair->recordNumber, UserNameAt(pair->user.bytes.data()),
                              ReasonText(locked));
      Wrote(wrote);
    }
  }
  return wrote;
}

void Undo::CloseUserBase(UndoEnding* ending) {
  for (auto* file : {&base_.users, &base_.index}) {
    // What was written on the disk before the end line.
    const int synced = changes_ ? (*file)->Sync() : file_error::kNone;
    const int closed = moreToFollow_ ? file_error::kNone : (*file)->Close();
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
       << " users run " << purge.number << " deleted";
  if (wanted_) out_ << " (" << tally.restored + tally.left << " given with --user)";
  out_ << ", " << tally.left << " left";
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
    const int closed = moreToFollow_ ? file_error::kNone : writer_.Close();
    if (wrote != 0 || synced != 0 || closed != 0) {
      err_ << kProgram << ShownLog() << " could not be written ("
           << FileErrorText(wrote != 0 ? wrote : synced != 0 ? synced : closed) << ")\n";
      return undo_exit::kNotDone;
    }
  }
  if (ending.end == UndoEnd::kBreak) return undo_exit::kBreak;
  return ending.end == UndoEnd::kComplete ? undo_exit::kDone : undo_exit::kNotDone;
}

int Undo::ReadPair(const LogEntry& line, const UndoHistory::Deletion& deletion,
                   UserReason* reason) {
  FileStep failed = FileStep::kFreshReadIndex;
  if (const int error = ReadPairAgain(*base_.users, *base_.index, line.record, &pair_, &failed)) {
    return error;
  }
  line_ = &line;
  halfWritten_ = UndoHistory::MayBeHalfWritten(deletion);
  *reason = ReasonToLeave(pair_);
  return file_error::kNone;
}

Undo::Step Undo::TakeBackUser(const LogEntry& line, const UndoHistory::Deletion& deletion,
                              UserReason* reason, UndoEnding* how) {
  *reason = UndoHistory::Reason(deletion);
  if (reason->Leaves()) return Step::kGoOn;
  if (!changes_) {
    // A dry run: the pair as the files hold it, without locks. A record that another program
    // holds where locks bind reads is not read: it would be left as locked.
    const int error = ReadPair(line, deletion, reason);
    if (error == file_error::kLockViolation) *reason = {LeaveWhy::kLocked};
    if (error == file_error::kNone || error == file_error::kLockViolation) return Step::kGoOn;
    Message("record " + std::to_string(line.record) + " could not be read (" +
            FileErrorText(error) + ")");
    *how = {UndoEnd::kFileError, error};
    return Step::kStop;
  }
  line_ = &line;
  halfWritten_ = UndoHistory::MayBeHalfWritten(deletion);
  reason_ = reason;
  const bool holding = !batch_->Empty();
  const StepOutcome outcome = batch_->Add(line.record, *this);
  switch (outcome.end) {
    case StepEnd::kDecided:  // in the batch, written with it
    case StepEnd::kDone:
    case StepEnd::kLeft: return Step::kGoOn;
    case StepEnd::kStayedLocked:
      *reason = {LeaveWhy::kLocked};
      return Step::kGoOn;
    case StepEnd::kBroken:
      *how = {UndoEnd::kBreak};
      return Step::kStop;
    case StepEnd::kStopped: return Step::kLineLost;
    case StepEnd::kReadFailed:
    case StepEnd::kFailed: break;
  }
  return Failure(outcome, line.record, holding && batch_->Empty(), how);
}

// What the undo was doing with a record when `outcome` failed.
const char* FailedDoing(const StepOutcome& outcome) {
  if (outcome.Is(StepEnd::kReadFailed)) return "read";  // found no longer whole by the write
  switch (outcome.step) {
    case FileStep::kLockUser:
    case FileStep::kLockIndex: return "locked";
    case FileStep::kFreshReadIndex:
    case FileStep::kFreshReadUser: return "read";
    case FileStep::kUnlockUser:
    case FileStep::kUnlockIndex: return "unlocked";
    default: return "written";
  }
}

Undo::Step Undo::Failure(const StepOutcome& outcome, int32_t record, bool closedBatch,
                         UndoEnding* how) {
  *how = {UndoEnd::kFileError, outcome.Error()};
  // Its pairs that a close of the batch left unwritten are listed as not restored.
  if (closedBatch) NotWritten(batch_->Unwritten(), tally_);
  if (outcome.Is(StepEnd::kFailed) && outcome.step == FileStep::kSyncLog) {
    Message(ShownLog() + " could not be written (" + FileErrorText(outcome.error) + ")");
    return Step::kStop;
  }
  Message("record " + std::to_string(record) + " could not be " + FailedDoing(outcome) + " (" +
          FileErrorText(outcome.Error()) + ")");
  return Step::kStop;
}

PairVerdict Undo::Decide(PairRecords& pair) {
  *reason_ = ReasonToLeave(pair);
  if (reason_->Leaves()) return PairVerdict::kLeave;
  if (!Wrote(writer_.Restoring(line_->record, line_->name, line_->statusWord,
                               line_->deletedFlag))) {
    return PairVerdict::kStop;
  }
  SetStatusWord(pair.user, static_cast<uint16_t>(line_->statusWord));
  SetDeletedFlag(pair.index, static_cast<uint8_t>(line_->deletedFlag));
  return PairVerdict::kWrite;
}

}  // namespace

int RunUndo(FileSystem& files, ProcessUser& user, const std::vector<std::string>& words,
            const UndoStart& start, std::ostream& out, std::ostream& err,
            const volatile std::sig_atomic_t* breakFlag, WaitClock& waitClock,
            const CalendarDate& built, bool* onlyListed) {
  ParsedUndoCommandLine parsed = ParseUndoCommandLine(words, files.Separator());
  if (onlyListed != nullptr) {
    const UndoOptions& asked = parsed.options;
    *onlyListed = parsed.command == UndoCommand::kHelp ||
                  parsed.command == UndoCommand::kVersion ||
                  (parsed.command == UndoCommand::kRun &&
                   (asked.list || asked.listUsers || asked.dryRun));
  }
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
      err << kProgram << ShownText(parsed.error) << '\n'
          << "usage: dormcut-undo [--run N | --list] [--dry-run] [--log FILE] PATH"
             "  (--help for more)\n";
      return undo_exit::kBadCommandLine;
    case UndoCommand::kRun:
      break;
  }
  if (ClockBeforeBuild(start.today, built)) {
    err << kProgram << ClockBeforeBuildWarning(start.today, built) << '\n';
  }
  Undo undo(files, user, parsed.options, start, out, err, breakFlag, waitClock);
  return undo.Run();
}
