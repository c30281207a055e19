// Whom the process works as: run as root on a board that another user owns, a program gives up
// root for good, before it reads anything of the host, and goes on as the user and group that
// own the host, so that every file it opens or makes from then on is one that user could open or
// make (who may write the host's files must not steer root to any other). The system calls are
// behind the file seam (FileSystem::RunsAsRoot, OwnerOf, WorkAs); the choice of the user is the
// user base's (userbase/open_host.h).
#pragma once

#include <cstdint>
#include <string>

// The user and group that own a file or a directory, where the system keeps owners: not
// `known` where it keeps none (Windows).
struct FileOwner {
  bool known = false;
  uint32_t user = 0;
  uint32_t group = 0;

  bool IsRoot() const { return known && user == 0; }
};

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
// "user 1001"
std::string OwnerText(const FileOwner& owner);
