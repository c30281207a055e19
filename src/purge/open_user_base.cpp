#include "purge/open_user_base.h"

#include "hostfiles/file_error_text.h"
#include "screen/coded_writer.h"

namespace {

// Root could not become the board's user: the line names the file or directory whose owner it
// would have worked as (as it is: no code in the name acts) and says why in white. Answers the
// same as one plain line.
std::string WriteNotOwner(Console& console, const HostOpening& outcome) {
  const std::string& why = outcome.ownerWhy;
  WriteCoded(console, ShortText("@003  \xFE @007could not work as the owner of "));
  WriteShown(console, outcome.name.View());
  WriteCoded(console, ShortText("@008: @015") + ShortText(why));
  console.NewLine();
  return "could not work as the owner of " + outcome.name.String() + ": " + why;
}

// A host file that would not open: the screen's line, its name as it is (no code in the name
// acts: the data directory is the board's to name), and for one plain line the same with the
// system's reason.
RunEnd NotOpened(Console& console, const char* doing, const ShortText& name, int error) {
  WriteCoded(console, ShortText("@003  \xFE @007") + doing);
  WriteShown(console, name.View());
  console.NewLine();
  return RunEnd::Stop(run_exit::kNotDone, doing + name.String() + ": " + FileErrorReason(error));
}

}  // namespace

RunEnd OpenUserBase(Console& console, FileSystem& files, ProcessUser& user, const RunState& state,
                    UserBase& base) {
  const FileAccess access = state.dryRun ? FileAccess::kReadOnly : FileAccess::kReadWrite;
  const HostOpening outcome = OpenHostFiles(files, user, state.hostPath, access, base);
  switch (outcome.step) {
    case OpenStep::kOpened:
      return RunEnd::GoOn();
    case OpenStep::kConfigNotOpened:
      return NotOpened(console, "error open ", outcome.name, outcome.error);
    case OpenStep::kUsersNotOpened:
    case OpenStep::kIndexNotOpened:
      return NotOpened(console, "error opening ", outcome.name, outcome.error);
    case OpenStep::kNotOwner:
      return RunEnd::Stop(run_exit::kNotDone, WriteNotOwner(console, outcome));
    case OpenStep::kFatal:
      break;
  }
  return RunEnd::Fatal(outcome.fatal);
}

RunEnd LockUserBase(Console& console, FileSystem& files, const UserBase& base,
                    std::unique_ptr<RecordFile>* lock) {
  bool taken = false;
  bool opened = false;
  if (const int error = TakeRunLock(files, base.usersName, *base.users, &taken, lock, &opened)) {
    // users.dat replaced since it was opened (by a link, another file): as at its first open.
    if (!opened) return NotOpened(console, "error opening ", base.usersName, error);
    return RunEnd::Fatal(StepOutcome::Failed(FileStep::kRunLock, error));
  }
  if (taken) return RunEnd::GoOn();
  const ShortText line = "the userbase is in use by another purge, try again later!";
  WriteCodedLine(console, ShortText("@003  \xFE @007") + line);
  return RunEnd::Stop(run_exit::kNotDone, line.String());
}
