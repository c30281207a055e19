#include "purge/open_user_base.h"

#include "hostfiles/file_error_text.h"
#include "purge/call_sites.h"
#include "screen/coded_writer.h"

namespace {

// Root could not become the board's user: the line names users.dat as it is (no code in the name
// acts) and says why in white.
// Answers the same as one plain line.
std::string WriteNotOwner(Console& console, const OpenOutcome& outcome) {
  const std::string why = OwnerStepText(outcome.ownerStep, outcome.error);
  WriteCoded(console, ShortText("@003  \xFE @007could not work as the owner of "));
  console.PutText(outcome.name);
  WriteCoded(console, ShortText("@008: @015") + ShortText(why));
  console.NewLine();
  return "could not work as the owner of " + outcome.name.String() + ": " + why;
}

// A host file that would not open: the screen's line, and for one plain line the same with the
// system's reason.
RunEnd NotOpened(Console& console, const char* doing, const OpenOutcome& outcome) {
  WriteCodedLine(console, ShortText("@003  \xFE @007") + doing + outcome.name);
  return RunEnd::Stop(run_exit::kNotDone,
                      doing + outcome.name.String() + ": " + FileErrorReason(outcome.error));
}

}  // namespace

RunEnd OpenUserBase(Console& console, FileSystem& files, const RunState& state, UserBase& base) {
  const OpenOutcome outcome = OpenHostFiles(files, state.hostPath, FileAccess::kReadWrite, base);
  switch (outcome.step) {
    case OpenStep::kOpened:
      return RunEnd::GoOn();
    case OpenStep::kConfigNotOpened:
      return NotOpened(console, "error open ", outcome);
    case OpenStep::kUsersNotOpened:
    case OpenStep::kIndexNotOpened:
      return NotOpened(console, "error opening ", outcome);
    case OpenStep::kNotOwner:
      return RunEnd::Stop(run_exit::kNotDone, WriteNotOwner(console, outcome));
    case OpenStep::kFatal:
      break;
  }
  return RunEnd::Fatal(outcome.error, CallSite(outcome.failed));
}

RunEnd LockUserBase(Console& console, FileSystem& files, const ShortText& usersName,
                    std::unique_ptr<RecordFile>* lock) {
  bool taken = false;
  if (const int error = TakeRunLock(files, usersName, &taken, lock)) {
    return RunEnd::Fatal(error, CallSite(FileStep::kRunLock));
  }
  if (taken) return RunEnd::GoOn();
  const ShortText line = "the userbase is in use by another purge, try again later!";
  WriteCodedLine(console, ShortText("@003  \xFE @007") + line);
  return RunEnd::Stop(run_exit::kNotDone, line.String());
}
