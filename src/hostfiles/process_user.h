// Working as the owner of the user base: run as root on a board that another user owns, a program
// gives up root for good right after users.dat is opened and goes on as the user and group that
// own that open file, so that every file it opens or makes from then on is the board's own.
#pragma once

#include <string>

// The part of the switch that failed.
enum class OwnerStep {
  kNone,
  kReadOwner,   // the open file's owner could not be asked for
  kDropGroups,  // the supplementary groups could not be given up
  kSetGroup,    // the owner's group could not be taken
  kSetUser,     // the owner's user could not be taken
  kRootKept,    // afterwards root could be taken back, or an id was not the owner's
};

// Why the process could not work as the owner, for a message: "the user could not be taken,
// access denied (error 5)"; the error number of a system call that refused, none for kRootKept.
std::string OwnerStepText(OwnerStep step, int error);
