// Finding the user base: tarnwick.dat in the host directory names the data directory, where
// users.dat and users.idx are opened.
#pragma once

#include <memory>

#include "hostfiles/record_file.h"
#include "purge/call_sites.h"
#include "purge/run_state.h"
#include "screen/console.h"

struct UserBase {
  ShortText dataPath;  // the data directory as tarnwick.dat names it
  std::unique_ptr<RecordFile> users;
  std::unique_ptr<RecordFile> index;
};

enum class OpenStep { kOpened, kConfigNotOpened, kUsersNotOpened, kIndexNotOpened, kFatal };

struct OpenOutcome {
  OpenStep step = OpenStep::kOpened;
  ShortText name;    // the file that would not open, as its name was built
  int error = 0;     // the open's status, or the fatal error
  FileStep failed = FileStep::kReadConfig;  // for kFatal: the read or the close of tarnwick.dat
};

// Opens the user base of the host at `hostPath` (ending in a separator) without writing anything.
OpenOutcome OpenHostFiles(FileSystem& files, const ShortText& hostPath, FileAccess access,
                          UserBase& base);

// The same for the purge, for reading and writing: a file that will not open ends the run with a
// line naming it; a configuration file that cannot be read whole is fatal.
RunEnd OpenUserBase(Console& console, FileSystem& files, const RunState& state, UserBase& base);
