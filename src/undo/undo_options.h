// The command line of dormcut-undo: options in any place before "--", then the host path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostfiles/drive_map.h"
#include "text/option_reader.h"
#include "text/short_text.h"
#include "userbase/keep_list.h"

// How --list-users writes its rows: an aligned table, RFC 4180 CSV or one JSON array.
enum class ListFormat { kTable, kCsv, kJson };

struct UndoOptions {
  ShortText hostPath;          // PATH with its separator ensured
  std::string hostPathGiven;   // PATH as it was given
  ShortText logName;           // --log FILE; empty: dormcut.log beside users.dat
  int32_t run = 0;             // --run N; 0: the latest purge that deleted users and is not
                               // yet undone
  bool list = false;           // --list: the runs, nothing changed
  bool listUsers = false;      // --list-users: the users of a purge, nothing changed
  ListFormat format = ListFormat::kTable;  // --csv, --json: of --list-users
  bool dryRun = false;         // --dry-run: what would be restored, nothing changed
  bool quiet = false;          // --quiet: the totals alone
  KeepList users{"to take back"};  // --user WHO, each: only these users are taken back
  int32_t pruneBefore = 0;     // --prune-before N: the log cut before run N
  int32_t pruneAge = -1;       // --prune-age DAYS: the log cut before the first run of the
                               // last DAYS days; -1 for none
  bool pruneUndoable = false;  // --prune-undoable: the cut drops runs an undo could take back
  DriveMap drives;             // --drive C:=DIR, each

  bool Prunes() const { return pruneBefore != 0 || pruneAge >= 0; }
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
