// Finding the user base: tarnwick.dat in the host directory names the data directory, where
// users.dat and users.idx are opened.
#pragma once

#include <memory>
#include <string>

#include "hostfiles/record_file.h"
#include "process/process_user.h"
#include "userbase/step_outcome.h"

struct UserBase {
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
  ShortText dataPath;   // as tarnwick.dat names it
  ShortText usersName;  // users.dat's name, as it was opened
};

enum class OpenStep {
  kOpened, kConfigNotOpened, kUsersNotOpened, kNotOwner, kIndexNotOpened, kFatal
};

// What the opening of the host came to: opened, or the file that would not open and why.
struct HostOpening {
  OpenStep step = OpenStep::kOpened;
  ShortText name;    // the file that would not open, as its name was built
  int error = 0;     // the open's status
  // kFatal: the read or the close of tarnwick.dat that failed, its step and its error.
  StepOutcome fatal;
  // For kNotOwner (`name` is the host directory, tarnwick.dat or users.dat, whose owner the run
  // would have worked as): the part of the switch that failed (kNone when the owners differed),
  // and why in words: "the user could not be taken, access denied (error 5)".
  OwnerStep ownerStep = OwnerStep::kNone;
  std::string ownerWhy;
};

// Opens the user base of the host at `hostPath` (ending in a separator) without writing anything;
// tarnwick.dat is only ever read.
//
// Run as root, the process (`user`) first gives up root for the owner of the host directory, or,
// where root owns that, for the owner of tarnwick.dat, before it opens anything of the host:
// tarnwick.dat, the user base and whatever the program opens afterwards are opened as that user.
// The owner of a name is the first user other than root who owns a directory or a link on the
// way to it, who could change where it leads, else the owner of what it leads to
// (FileSystem::OwnerOf). tarnwick.dat must then belong to that user or to root, else the run is
// refused (kNotOwner): its owners differ in a way no board means. Only where root owns both does
// root stay root, and then it takes on the owner of users.dat (of the way to it, or of the file)
// when that is another user, before it opens it, and again once it is open. A switch that fails
// is kNotOwner too. Run by anyone else, nothing changes.
HostOpening OpenHostFiles(FileSystem& files, ProcessUser& user, const ShortText& hostPath,
                          FileAccess access, UserBase& base);

// False when the data directory `dataPath` that tarnwick.dat names does not lie in the host
// directory `hostPath` or below it, as the system names both (a copy of a host whose tarnwick.dat
// still names the original board's data); true when it does, or when either cannot be told.
bool DataInsideHost(FileSystem& files, const ShortText& hostPath, const ShortText& dataPath);
