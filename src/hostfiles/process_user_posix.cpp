// Whom the process works as, on POSIX: root gives up its rights for good, the supplementary
// groups first, then the group, then the user, and makes sure afterwards that they cannot be
// taken back.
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

FileOwner OwnerIn(const struct stat& info) {
  return FileOwner{true, static_cast<uint32_t>(info.st_uid), static_cast<uint32_t>(info.st_gid)};
}

}  // namespace

bool ProcessRunsAsRoot() { return geteuid() == 0; }

int OwnerOfPath(const std::string& path, FileOwner* owner) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
  // A link that another user made: that user chose where it leads.
  if (S_ISLNK(info.st_mode) && info.st_uid != 0) {
    *owner = OwnerIn(info);
    return file_error::kNone;
  }
  if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0) {
    return FileErrorFromErrno(errno, SystemCall::kOther);
  }
  *owner = OwnerIn(info);
  return file_error::kNone;
}

int OwnerOfOpenFile(int fd, FileOwner* owner) {
  struct stat info;
  if (fstat(fd, &info) != 0) return FileErrorFromErrno(errno, SystemCall::kOther);
  *owner = OwnerIn(info);
  return file_error::kNone;
}

int WorkAsUser(const FileOwner& owner, OwnerStep* failed) {
  if (geteuid() != 0 || !owner.known || owner.user == 0) return file_error::kNone;
  const uid_t user = owner.user;
  const gid_t group = owner.group;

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
