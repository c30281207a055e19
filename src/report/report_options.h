// The command line of dormcut-report: options in any place before "--", then the host path and
// the day count, read the way dormcut reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostfiles/drive_map.h"
#include "userbase/decision.h"
#include "text/option_reader.h"
#include "userbase/keep_list.h"
#include "text/short_text.h"

enum class ReportFormat { kTable, kCsv, kJson };

struct ReportOptions {
  ReportFormat format = ReportFormat::kTable;
  std::optional<Decision> only;  // list just the users with this decision
  ShortText hostPath;            // PATH with its separator ensured
  int16_t daysThreshold = 0;     // DAYS, at least 1
  DriveMap drives;               // --drive C:=DIR, each
  KeepList keep;                 // --keep WHO, each: users dormcut would be told to keep
  bool profile = false;          // --profile: the counts at a row of day counts, no DAYS
  bool blockBars = true;         // the profile's bars in block characters, else in '#'
};

enum class ReportCommand { kRun, kHelp, kVersion, kBadCommandLine };

struct ParsedCommandLine {
  ReportCommand command = ReportCommand::kBadCommandLine;
  ReportOptions options;
  std::string error;  // for kBadCommandLine: what was wrong, one line without a newline
  bool csv = false;   // --csv and --json as given, before they make the format
  bool json = false;
};

// dormcut-report's options, each setting its part of `*parsed`: --help, --version and a value
// that is refused end the reading with `parsed->command` set.
std::vector<Option> ReportOptionTable(ParsedCommandLine* parsed);

// `words` are the arguments after the program's name; `separator` is the file system's own, added
// to a host path written without "\\".
ParsedCommandLine ParseReportCommandLine(const std::vector<std::string>& words, char separator);

// The --help text: the usage, the options, the exit statuses and the companion programs; ends
// with a newline.
std::string ReportUsage();
std::string ReportVersion();
