/*
 * Words the failure of a switch to another user: the step that failed, then what its error number
 * means.
 */
#include "process/process_user.h"

#include "hostfiles/file_error_text.h"

std::string OwnerStepText(OwnerStep step, int error) {
  const char* what = "the switch failed";
  switch (step) {
    case OwnerStep::kNone: break;
    case OwnerStep::kReadOwner: what = "its owner could not be read"; break;
    case OwnerStep::kDropGroups: what = "the other groups could not be given up"; break;
    case OwnerStep::kSetGroup: what = "the group could not be taken"; break;
    case OwnerStep::kSetUser: what = "the user could not be taken"; break;
    // Leaves before the error is added: each call had succeeded, and only the check afterwards
    // failed.
    case OwnerStep::kRootKept: return "root could still be taken back";
  }
  return std::string(what) + ", " + FileErrorMeaning(error) + " (error " + std::to_string(error) +
         ")";
}
