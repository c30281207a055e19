// Which user the process works as. Run as root on a board owned by another user, a program gives
// up root for good before it reads anything of the host and goes on as the host's owner, so that
// it can open or make only files that owner could. Otherwise whoever can write the host's files
// could steer root to any file. Owners come from the file seam (hostfiles/file_owner.h); the user
// base chooses which owner to take (userbase/open_host.h).
#pragma once

#include <memory>
#include <string>

#include "hostfiles/file_owner.h"

// The part of the switch that failed.
enum class OwnerStep {
  kNone,
  kReadOwner,   // the owner could not be asked for
  kDropGroups,  // the supplementary groups could not be given up
  kSetGroup,    // the owner's group could not be taken
  kSetUser,     // the owner's user could not be taken
  kRootKept,    // afterwards root could be taken back, or an id was not the owner's
};

// Why the process could not work as the owner, for a message: "the user could not be taken,
// access denied (error 5)"; the error number of a system call that refused, none for kRootKept.
std::string OwnerStepText(OwnerStep step, int error);

// The user the process runs as, and its one switch to another. Every answer is a status: 0 for
// success, otherwise an error number of the file seam's DOS family.
class ProcessUser {
 public:
  virtual ~ProcessUser() = default;
  // Whether the process runs as root, whose rights a board's user must not be able to use; false
  // where the system has no such user (Windows).
  virtual bool IsRoot() const = 0;
  // Run as root, the process becomes `owner`'s user, with `owner`'s group as its only group, for
  // good (root cannot be taken back), unless `owner` is root or not known; run as anyone else,
  // nothing changes. On failure `*failed` says which part of the switch it was.
  virtual int WorkAs(const FileOwner& owner, OwnerStep* failed) = 0;
};

// The user this process runs as, on this system.
std::unique_ptr<ProcessUser> NewSystemProcessUser();
