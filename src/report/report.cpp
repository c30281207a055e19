#include "report/report.h"

#include "dates/build_date.h"
#include "hostfiles/file_error_text.h"
#include "purgelog/log_recovery.h"
#include "userbase/break_wait.h"
#include "userbase/log_wait.h"
#include "userbase/open_host.h"
#include "userbase/walk.h"
#include "report/profile.h"
#include "report/report_format.h"
#include "report/report_row.h"
#include "text/shown_text.h"

namespace {

const char kProgram[] = "dormcut-report: ";
const char kReadFailureLine[] = "something went wrong when the userbase was read, try again!";

// A file name as the program built it (the name the file system was asked for), made safe to
// print.
std::string ShownName(const ShortText& name) { return ShownText(name.View()); }

int OpenFailed(const HostOpening& outcome, std::ostream& err) {
  if (outcome.step == OpenStep::kFatal) {
    const bool closing = outcome.fatal.step == FileStep::kCloseConfig;
    err << kProgram << ShownName(outcome.name)
        << (closing ? " could not be closed (" : " could not be read (")
        << FileErrorText(outcome.fatal.error) << "); dormcut would end with runtime error "
        << outcome.fatal.error << '\n';
  } else if (outcome.step == OpenStep::kNotOwner) {
    err << kProgram << "could not work as the owner of " << ShownName(outcome.name) << ": "
        << outcome.ownerWhy << '\n';
  } else {
    err << kProgram << "cannot open " << ShownName(outcome.name) << " ("
        << FileErrorText(outcome.error) << ")\n";
  }
  return report_exit::kUnreadable;
}

// What the preview was doing when a file operation that dormcut does not test failed.
const char* StepText(FileStep step) {
  switch (step) {
    case FileStep::kUsersAtEnd: return "looking for the end of users.dat";
    case FileStep::kIndexPosition: return "asking for the record number of users.idx";
    case FileStep::kCloseUsers: return "closing users.dat";
    case FileStep::kCloseIndex: return "closing users.idx";
    default: return "a file operation";
  }
}

// Reports a failed file operation that dormcut does not test, so dormcut would end with a
// runtime error there.
int UntestedFailed(FileStep step, int error, std::ostream& err) {
  err << kProgram << StepText(step) << " failed (" << FileErrorText(error)
      << "); dormcut would end with runtime error " << error << '\n';
  return report_exit::kUnreadable;
}

// Reports a record that could not be read. With `asPurge` (not for a profile), a second line
// says what dormcut would do at this record.
int ReadFailed(const WalkResult& walked, std::ostream& err, bool asPurge = true) {
  const std::string number = std::to_string(walked.outcome.record);
  const int indexRead = walked.outcome.indexRead;
  const int userRead = walked.outcome.userRead;
  err << kProgram;
  if (indexRead == file_error::kReadPastEnd && userRead == 0) {
    err << "users.idx has no whole record " << number << ": it is shorter than users.dat";
  } else if (userRead == file_error::kReadPastEnd && indexRead == 0) {
    err << "users.dat ends in a partial record " << number;
  } else {
    err << "record " << number << " could not be read (users.idx: "
        << (indexRead == 0 ? std::string("read") : FileErrorText(indexRead))
        << ", users.dat: " << (userRead == 0 ? std::string("read") : FileErrorText(userRead))
        << ")";
  }
  err << ".\n";
  if (!asPurge) return report_exit::kUnreadable;
  err << kProgram << "dormcut would stop at this user with \"" << kReadFailureLine
      << "\" and no summary, having deleted the " << walked.totals.deleted
      << " users marked delete before it.\n";
  return report_exit::kUnreadable;
}

// Each user's row, as the walk judges it, for the users the listing is asked to show.
class ListingRows final : public WalkWatcher {
 public:
  ListingRows(std::ostream& out, const ReportOptions& options) : out_(out), options_(options) {}

  void Seen(const WalkedUser& user) override {
    if (options_.only && *options_.only != user.decision) return;
    WriteListingRow(out_, options_.format, MakeReportRow(user), first_);
    first_ = false;
  }

 private:
  std::ostream& out_;
  const ReportOptions& options_;
  bool first_ = true;
};

// Whether every row was listed: the walk reached the end of users.dat, even if a close failed
// afterwards.
bool ReachedTheEnd(const StepOutcome& outcome) {
  return outcome.Is(StepEnd::kDone) ||
         (outcome.Is(StepEnd::kFailed) &&
          (outcome.step == FileStep::kCloseUsers || outcome.step == FileStep::kCloseIndex));
}

// A --keep word that no user matched keeps nobody: most likely a misspelt name.
void KeptNowhere(const KeepList& keep, std::ostream& err) {
  for (const std::string& who : keep.Unmatched()) {
    err << kProgram << "no user matches --keep '" << ShownText(who)
        << "': it keeps nobody\n";
  }
}

// The profile, written once the walk has counted every user: nothing on `out` otherwise.
int WriteProfileReport(UserBase& base, const ReportOptions& options, const ShortText& todayText,
                       std::ostream& out, std::ostream& err, WaitClock& waitClock) {
  ProfileCounter counter(options.keep);
  const bool noBreak = false;
  BreakWait<bool> wait(nullptr);  // a record another program holds is waited for, no break taken
  const WalkResult walked =
      WalkUserBase(*base.users, *base.index, InactivityClock(todayText), kProfileDays.front(),
                   counter, nullptr, noBreak, waitClock, wait);
  if (ReachedTheEnd(walked.outcome)) {
    WriteProfile(out, options.format,
                 ReportHeading{ShownName(options.hostPath), 0, todayText.String(),
                               ShownName(base.dataPath)},
                 counter.Counted(), options.blockBars);
    KeptNowhere(counter.Keep(), err);
  }
  switch (walked.outcome.end) {
    case StepEnd::kReadFailed: return ReadFailed(walked, err, false);
    case StepEnd::kFailed: return UntestedFailed(walked.outcome.step, walked.outcome.error, err);
    default: break;
  }
  return report_exit::kListed;
}

// Warns about the state of the purge log beside users.dat, since it affects what the next purge
// does: a run cut short or a torn last line (the next dormcut or dormcut-undo recovers it first),
// a log that cannot be read (they refuse it), or a log held by a running purge (where its lock
// binds reads), which means this preview may already be out of date. Says nothing when there is
// no log.
void NoteCutShortRun(FileSystem& files, const UserBase& base, std::ostream& err,
                     WaitClock& waitClock, LockWait& wait) {
  const ShortText name = base.dataPath + "dormcut.log";
  std::unique_ptr<TextFile> log;
  if (OpenLogWaiting(files, name, TextAccess::kRead, base.usersName, waitClock, wait, &log) !=
      file_error::kNone) {
    return;
  }
  CutShortRun found;
  std::string problem;
  const int read = FindCutShortRun(*log, &found, &problem);
  log->Close();
  if (read == file_error::kInUseByPurge) {
    err << kProgram << "the log " << ShownName(name)
        << " is in use by a purge: what it deletes is not yet seen here\n";
    return;
  }
  if (read != file_error::kNone || !problem.empty()) {
    // The preview does not need the log, but the purge it previews refuses one it cannot read.
    err << kProgram << "the log " << ShownName(name) << " cannot be read ("
        << ShownText(read != file_error::kNone ? FileErrorText(read) : problem)
        << "): dormcut and dormcut-undo refuse it until it is mended\n";
    return;
  }
  if (!found.NeedsRecovery()) return;
  err << kProgram << "the log " << ShownName(name);
  if (found.run != 0) {
    err << " ends in run " << found.run << ", cut short and not yet recovered";
  } else {
    err << " ends in a line without its line end";
  }
  err << ": the next dormcut or dormcut-undo recovers it first\n";
}

}  // namespace

int WriteReport(FileSystem& files, ProcessUser& user, const ReportOptions& options,
                const CalendarDate& today, std::ostream& out, std::ostream& err,
                WaitClock& waitClock) {
  UserBase base;
  const HostOpening opened =
      OpenHostFiles(files, user, options.hostPath, FileAccess::kReadOnly, base);
  if (opened.step != OpenStep::kOpened) return OpenFailed(opened, err);

  const ShortText todayText = TodayText(today);
  if (options.profile) return WriteProfileReport(base, options, todayText, out, err, waitClock);
  WriteListingStart(out, options.format,
                    ReportHeading{ShownName(options.hostPath), options.daysThreshold,
                                  todayText.String(), ShownName(base.dataPath)});
  ListingRows rows(out, options);
  // The preview handles no break itself: a break request ends it like any other reading program.
  const bool noBreak = false;
  BreakWait<bool> wait(nullptr);  // a record another program holds is waited for, no break taken
  KeepList keep = options.keep;
  const WalkResult walked =
      WalkUserBase(*base.users, *base.index, InactivityClock(todayText), options.daysThreshold,
                   rows, nullptr, noBreak, waitClock, wait, &keep);
  const bool listedAll = ReachedTheEnd(walked.outcome);
  WriteListingEnd(out, options.format, listedAll ? &walked.totals : nullptr,
                  !options.keep.Empty());
  if (listedAll) KeptNowhere(keep, err);
  // The table shows this warning after its totals; CSV and JSON hold only rows, so it goes to
  // standard error.
  if (listedAll && options.format != ReportFormat::kTable && walked.totals.calledAfterToday > 0) {
    err << kProgram << CalledAfterTodayText(walked.totals) << '\n';
  }
  NoteCutShortRun(files, base, err, waitClock, wait);
  switch (walked.outcome.end) {
    case StepEnd::kReadFailed: return ReadFailed(walked, err);
    case StepEnd::kFailed: return UntestedFailed(walked.outcome.step, walked.outcome.error, err);
    default: break;
  }
  return report_exit::kListed;
}

int RunReport(FileSystem& files, ProcessUser& user, const std::vector<std::string>& words,
              const CalendarDate& today, std::ostream& out, std::ostream& err,
              const CalendarDate& built, bool blockBars, WaitClock& waitClock) {
  ParsedCommandLine parsed = ParseReportCommandLine(words, files.Separator());
  parsed.options.blockBars = blockBars;
  if (parsed.command == ReportCommand::kRun && !files.MapDrives(parsed.options.drives)) {
    parsed.command = ReportCommand::kBadCommandLine;
    parsed.error = kDrivesAreTheSystems;
  }
  switch (parsed.command) {
    case ReportCommand::kHelp:
      out << ReportUsage();
      return report_exit::kListed;
    case ReportCommand::kVersion:
      out << ReportVersion();
      return report_exit::kListed;
    case ReportCommand::kBadCommandLine:
      err << kProgram << ShownText(parsed.error) << '\n'
          << "usage: dormcut-report [--csv | --json] [--only WHAT] PATH DAYS  (--help for more)\n"
          << "       dormcut-report --profile [--csv | --json] PATH\n";
      return report_exit::kBadCommandLine;
    case ReportCommand::kRun:
      break;
  }
  if (ClockBeforeBuild(today, built)) {
    err << kProgram << ClockBeforeBuildWarning(today, built) << '\n';
  }
  return WriteReport(files, user, parsed.options, today, out, err, waitClock);
}
