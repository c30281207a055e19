// The command line of dormcut: options first, GNU style, then the host path and the day count.
// Nothing but those two operands purges: an unknown option or a word more is refused before
// anything is opened.
#pragma once

#include <string>
#include <vector>

#include "hostfiles/drive_map.h"
#include "purge/brake.h"
#include "text/option_reader.h"
#include "userbase/keep_list.h"

enum class Command {
  kPurge,             // the two operands, and no word more
  kHelp,              // --help, -h or /?
  kVersion,           // --version
  kUnknownOption,     // `word` is an option dormcut does not know
  kUnexpectedWord,    // `word` came after the two operands
  kMissingOperands,   // fewer than two operands
  kMissingValue,      // the option `word` has no value after it: `why` says which it needs
  kLogAndNoLog,       // `word` is the second of --log and --no-log
  kBadDrive,          // `word` is no mapping that --drive takes: `why` says what is wrong
  kBadKeep,           // `word` is no user that --keep can keep: `why` says what is wrong
  kBadMaxDelete,      // `word` is no limit that --max-delete takes: `why` says what is wrong
};

struct PurgeCommandLine {
  Command command = Command::kMissingOperands;
  std::string word;   // the word that was refused
  std::string path;   // the operands, as given
  std::string days;
  std::string logName;  // --log FILE (or --log=FILE): the purge log to append to
  bool noLog = false;   // --no-log
  bool brief = false;   // --brief: one plain line for the whole run instead of the screen
  DriveMap drives;      // --drive C:=DIR, each
  KeepList keep;        // --keep WHO, each
  MaxDelete maxDelete;  // --max-delete N or P%: the brake
  bool dryRun = false;  // --dry-run: what the run would delete, and nothing written
  std::string why;      // what is wrong with `word`, in the words of its line
};

// dormcut's options, each setting its part of `*line`: --help, --version and a refused word end
// the reading with `line->command` set.
std::vector<Option> PurgeOptionTable(PurgeCommandLine* line);

// `words` are the arguments after the program's name. A word that starts with "-" and then a
// digit or "$" is a (negative) day count, and "-" alone a path, not an option; "--" ends the
// options. --log, --drive and --keep take the next word as it is, whatever it looks like.
PurgeCommandLine ReadCommandLine(const std::vector<std::string>& words);
