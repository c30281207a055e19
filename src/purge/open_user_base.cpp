#include "purge/open_user_base.h"

#include "purge/call_sites.h"
#include "screen/coded_writer.h"

namespace {

// Root could not become the board's user: the line names users.dat as it is (no code in the name
// acts) and says why in white.
void WriteNotOwner(Console& console, const OpenOutcome& outcome) {
  WriteCoded(console, ShortText("@003  \xFE @007could not work as the owner of "));
  console.PutText(outcome.name);
  WriteCoded(console, ShortText("@008: @015") +
                          ShortText(OwnerStepText(outcome.ownerStep, outcome.error)));
  console.NewLine();
}

}  // namespace

RunEnd OpenUserBase(Console& console, FileSystem& files, const RunState& state, UserBase& base) {
  const OpenOutcome outcome = OpenHostFiles(files, state.hostPath, FileAccess::kReadWrite, base);
  switch (outcome.step) {
    case OpenStep::kOpened:
      return RunEnd::GoOn();
    case OpenStep::kConfigNotOpened:
      WriteCodedLine(console, ShortText("@003  \xFE @007error open ") + outcome.name);
      return RunEnd::Stop(run_exit::kNotDone);
    case OpenStep::kUsersNotOpened:
    case OpenStep::kIndexNotOpened:
      WriteCodedLine(console, ShortText("@003  \xFE @007error opening ") + outcome.name);
      return RunEnd::Stop(run_exit::kNotDone);
    case OpenStep::kNotOwner:
      WriteNotOwner(console, outcome);
      return RunEnd::Stop(run_exit::kNotDone);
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
  WriteCodedLine(console,
                 "@003  \xFE @007the userbase is in use by another purge, try again later!");
  return RunEnd::Stop(run_exit::kNotDone);
}
