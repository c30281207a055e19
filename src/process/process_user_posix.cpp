// Whom the process works as, on POSIX: root gives up its rights for good, the supplementary
// groups first, then the group, then the user, and makes sure afterwards that they cannot be
// taken back.
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "hostfiles/posix_files.h"
#include "hostfiles/record_file.h"
#include "process/process_user.h"

namespace {

int Failed(OwnerStep step, OwnerStep* failed) {
  *failed = step;
  return FileErrorFromErrno(errno, SystemCall::kOther);
}

class PosixProcessUser final : public ProcessUser {
 public:
  // The effective user: the one whose rights the process uses.
  bool IsRoot() const override { return geteuid() == 0; }

  int WorkAs(const FileOwner& owner, OwnerStep* failed) override {
    if (geteuid() != 0 || !owner.known || owner.user == 0) return file_error::kNone;
    const uid_t user = owner.user;
    const gid_t group = owner.group;

    if (setgroups(1, &group) != 0) return Failed(OwnerStep::kDropGroups, failed);
    if (setgid(group) != 0) return Failed(OwnerStep::kSetGroup, failed);
    if (setuid(user) != 0) return Failed(OwnerStep::kSetUser, failed);
    // A process that kept its capabilities through setuid (secure bits set by whoever started
    // it) could become root again: then it must not go on.
    const bool rootKept = setuid(0) == 0 || (group != 0 && setgid(0) == 0);
    if (rootKept || getuid() != user || geteuid() != user || getgid() != group ||
        getegid() != group) {
      *failed = OwnerStep::kRootKept;
      return file_error::kAccessDenied;
    }
    return file_error::kNone;
  }
};

}  // namespace

std::unique_ptr<ProcessUser> NewSystemProcessUser() { return std::make_unique<PosixProcessUser>(); }
