// Working as the owner of the user base on POSIX: root gives up its rights for good, the
// supplementary groups first, then the group, then the user, and makes sure afterwards that they
// cannot be taken back. The owner is asked of the open file itself, so a file put in the place of
// users.dat after it was opened cannot choose the user.
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "hostfiles/posix_files.h"
#include "hostfiles/record_file.h"

namespace {

int Failed(OwnerStep step, OwnerStep* failed) {
  *failed = step;
  return FileErrorFromErrno(errno, SystemCall::kOther);
}

}  // namespace

int WorkAsOwnerOf(int fd, OwnerStep* failed) {
  if (geteuid() != 0) return file_error::kNone;
  struct stat info;
  if (fstat(fd, &info) != 0) return Failed(OwnerStep::kReadOwner, failed);
  if (info.st_uid == 0) return file_error::kNone;
  const uid_t user = info.st_uid;
  const gid_t group = info.st_gid;

  if (setgroups(1, &group) != 0) return Failed(OwnerStep::kDropGroups, failed);
  if (setgid(group) != 0) return Failed(OwnerStep::kSetGroup, failed);
  if (setuid(user) != 0) return Failed(OwnerStep::kSetUser, failed);
  // A process that kept its capabilities through setuid (secure bits set by whoever started it)
  // could become root again: then it must not go on.
  const bool rootKept = setuid(0) == 0 || (group != 0 && setgid(0) == 0);
  if (rootKept || getuid() != user || geteuid() != user || getgid() != group ||
      getegid() != group) {
    *failed = OwnerStep::kRootKept;
    return file_error::kAccessDenied;
  }
  return file_error::kNone;
}
