// Finding the user base: tarnwick.dat in the host directory names the data directory, where
// users.dat and users.idx are opened.
#pragma once

#include <memory>

#include "hostfiles/record_file.h"
#include "userbase/file_step.h"

struct UserBase {
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
  ShortText dataPath;   // as tarnwick.dat names it
  ShortText usersName;  // users.dat's name, as it was opened
};

enum class OpenStep {
  kOpened, kConfigNotOpened, kUsersNotOpened, kNotOwner, kIndexNotOpened, kFatal
};

struct OpenOutcome {
  OpenStep step = OpenStep::kOpened;
  ShortText name;    // the file that would not open, as its name was built
  int error = 0;     // the open's status, or the fatal error
  FileStep failed = FileStep::kReadConfig;  // for kFatal: the read or the close of tarnwick.dat
  OwnerStep ownerStep = OwnerStep::kNone;   // for kNotOwner (`name` is users.dat's): the part
                                            // of the switch that failed
};

// How tarnwick.dat is opened: as the user base is, or read-only whatever the user base's access
// (it is only read, and a host may keep it read-only).
enum class ConfigAccess { kAsUserBase, kReadOnly };

// Opens the user base of the host at `hostPath` (ending in a separator) without writing anything.
// Run as root on a board that another user owns, the process works as the owner of users.dat from
// its open on (kNotOwner when it cannot): users.idx and whatever the program opens afterwards are
// opened as that user.
OpenOutcome OpenHostFiles(FileSystem& files, const ShortText& hostPath, FileAccess access,
                          UserBase& base, ConfigAccess configAccess = ConfigAccess::kAsUserBase);

// False when the data directory `dataPath` that tarnwick.dat names does not lie in the host
// directory `hostPath` or below it, as the system names both (a copy of a host whose tarnwick.dat
// still names the original board's data); true when it does, or when either cannot be told.
bool DataInsideHost(FileSystem& files, const ShortText& hostPath, const ShortText& dataPath);
