/*
 * Takes root's switch to another user through the file log; a switch that fails leaves root_ and
 * workingAs_ as they were.
 */
#include "support/memory_process_user.h"

int MemoryProcessUser::WorkAs(const FileOwner& owner, OwnerStep* failed) {
  if (!root_ || !owner.known || owner.user == 0) return file_error::kNone;
  const int status =
      files_.PerformOther(MemoryFileSystem::Operation::kOwner, OwnerText(owner), [&] {
        root_ = false;
        workingAs_ = owner;
        return file_error::kNone;
      });
  if (status != file_error::kNone) *failed = OwnerStep::kSetUser;
  return status;
}
