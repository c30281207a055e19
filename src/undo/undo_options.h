// The command line of dormcut-undo: options in any place before "--", then the host path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostfiles/drive_map.h"
#include "text/option_reader.h"
#include "text/short_text.h"

struct UndoOptions {
  ShortText hostPath;          // PATH with its separator ensured
  std::string hostPathGiven;   // PATH as it was given
  ShortText logName;           // --log FILE; empty: dormcut.log beside users.dat
  int32_t run = 0;             // --run N; 0: the latest purge that deleted users and is not
                               // yet undone
  bool list = false;           // --list: the runs, nothing changed
  bool dryRun = false;         // --dry-run: what would be restored, nothing changed
  bool quiet = false;          // --quiet: the totals alone
  DriveMap drives;             // --drive C:=DIR, each
};

enum class UndoCommand { kRun, kHelp, kVersion, kBadCommandLine };

struct ParsedUndoCommandLine {
  UndoCommand command = UndoCommand::kBadCommandLine;
  UndoOptions options;
  std::string error;  // for kBadCommandLine: what was wrong, one line without a newline
};

// dormcut-undo's options, each setting its part of `*parsed`: --help, --version and a value that
// is refused end the reading with `parsed->command` set.
std::vector<Option> UndoOptionTable(ParsedUndoCommandLine* parsed);

// `words` are the arguments after the program's name; `separator` is the file system's own, added
// to a host path written without "\\".
ParsedUndoCommandLine ParseUndoCommandLine(const std::vector<std::string>& words, char separator);

// The --help text: the usage, the options, the exit statuses and the companion programs; ends
// with a newline.
std::string UndoUsage();
std::string UndoVersion();
