#include "purge/startup.h"

#include "dates/build_date.h"
#include "hostfiles/dos_name.h"
#include "purge/command_line.h"
#include "screen/coded_writer.h"
#include "text/numbers.h"
#include "text/version.h"

namespace {

const ShortText kUsageCredit = "a remake for TARNWICK hosts, free to use";

void WriteUsage(Console& console) {
  WriteCodedLine(console, "  @003\xFE @007Usage: dormcut [path] [daysOld]");
  console.NewLine();
  console.PutText("    [path] = path to TARNWICK main directory");
  console.NewLine();
  console.PutText(" [daysOld] = you will erase everyone who hasn't called for XX days!");
  console.NewLine();
  console.NewLine();
  WriteCodedLine(console, "      @007ie. @015dormcut.exe D:\\TW 90");
  console.NewLine();
  WriteCodedLine(console, ShortText("  @015\xFE  @007") + kUsageCredit + " @015 \xFE");
}

// What --help adds after the usage text: the options of dormcut's table, one a line, the exit
// statuses and the companion programs, all within the screen's 25 rows.
void WriteHelpLists(Console& console) {
  WriteCodedLine(console, "  @003\xFE @007options:");
  PurgeCommandLine unused;
  for (const OptionHelpLine& line : OptionHelpLines(PurgeOptionTable(&unused))) {
    WriteCoded(console, "    @015");
    console.PutText(ShortText(line.words));
    WriteCoded(console, "@007  ");
    console.PutText(ShortText(line.text));
    console.NewLine();
  }
  WriteCodedLine(console, "  @003\xFE @007exit status: @0150@007 done (a dry run too), @0152@007 a "
                          "bad command line, @015255@007 a break");
  WriteCodedLine(console, "                 @0151@007 a file failed, in use, the brake held; "
                          "@015NNN@007 a runtime error");
  WriteCodedLine(console, "  @003\xFE @007companions: @015dormcut-report@007 previews a purge, "
                          "@015dormcut-undo@007 takes one back");
}

// One coded line that names a word of the command line; the word itself is written as it is, so
// nothing in it acts as a code.
void WriteRefusedWord(Console& console, const ShortText& what, const std::string& word) {
  WriteCoded(console, ShortText("@003  \xFE @007") + what + "@008: @015");
  console.PutText(ShortText(word));
  console.NewLine();
}

// What follows the banner for a command line that purges nothing: --help, the usage text of a
// line that misses an operand, or the line naming the word refused and the usage text.
RunEnd Refused(Console& console, const PurgeCommandLine& line) {
  switch (line.command) {
    case Command::kHelp:
      WriteUsage(console);
      WriteHelpLists(console);
      return RunEnd::Stop(run_exit::kDone);
    case Command::kMissingOperands:
      WriteUsage(console);
      return RunEnd::Stop(run_exit::kBadCommandLine);
    case Command::kUnknownOption:
      WriteRefusedWord(console, "unknown option", line.word);
      WriteUsage(console);
      WriteCodedLine(console, "      @007a dry run, which changes nothing: "
                              "@015dormcut --dry-run [path] [daysOld]");
      return RunEnd::Stop(run_exit::kBadCommandLine);
    case Command::kUnexpectedWord:
      WriteRefusedWord(console, "unexpected word", line.word);
      WriteUsage(console);
      return RunEnd::Stop(run_exit::kBadCommandLine);
    case Command::kMissingValue:
    case Command::kBadDrive:
    case Command::kBadKeep:
    case Command::kBadMaxDelete:
      WriteRefusedWord(console, ShortText(line.why), line.word);
      WriteUsage(console);
      return RunEnd::Stop(run_exit::kBadCommandLine);
    case Command::kLogAndNoLog:
      WriteRefusedWord(console, "--log and --no-log exclude each other", line.word);
      WriteUsage(console);
      return RunEnd::Stop(run_exit::kBadCommandLine);
    case Command::kVersion:
    case Command::kPurge:
      break;
  }
  return RunEnd::GoOn();
}

}  // namespace

RunEnd StartUp(Console& console, const std::vector<std::string>& words, const CalendarDate& today,
               const CalendarDate& built, char separator, RunState& state) {
  state.today = today;
  state.todayText = TodayText(today);
  const PurgeCommandLine line = ReadCommandLine(words);
  if (line.command == Command::kVersion) {
    console.PutText(ShortText("dormcut ") + kDormcutVersion);
    console.NewLine();
    return RunEnd::Stop(run_exit::kDone);
  }
  console.SetForeground(7);
  console.NewLine();
  WriteCodedLine(console, ShortText("  @003\xFE@007 dormcut v") + kDormcutVersion + " fired up");
  if (line.command != Command::kPurge) return Refused(console, line);
  state.hostPath = WithTrailingSeparator(ShortText(line.path), separator);
  state.hostPathGiven = line.path;
  state.noLog = line.noLog;
  state.logName = ShortText(line.logName);
  state.drives = line.drives;
  state.keep = line.keep;
  state.maxDelete = line.maxDelete;
  state.dryRun = line.dryRun;
  // The day count must lie in 1 to 32767 as it is read, before it is kept in 16 bits.
  const int32_t days = TextToInt(ShortText(line.days));
  if (days < 1 || days > 32767) {
    const char* rule = days < 1 ? "must be atleast one (1)" : "must be at most 32767";
    WriteCodedLine(console, ShortText("@003  \xFE @007error in number-of-days (") + rule +
                                ")@008: @015" + IntText(days));
    return RunEnd::Stop(run_exit::kBadCommandLine);
  }
  state.daysThreshold = Low16(days);
  // A clock that is years behind (not set yet at boot, a flat battery) would make nearly every
  // user look inactive: nothing is opened.
  if (ClockBeforeBuild(today, built)) {
    const ShortText line = ShortText("the clock says ") + TodayText(today) +
                           ", before dormcut was built (" + TodayText(built) + "): set it first!";
    WriteCodedLine(console, ShortText("@003  \xFE @007") + line);
    return RunEnd::Stop(run_exit::kNotDone, line.String());
  }
  return RunEnd::GoOn();
}

RunEnd MapDrives(Console& console, FileSystem& files, const RunState& state) {
  // A refusal by the file system counts as a bad command line, because the drives came from
  // --drive.
  if (files.MapDrives(state.drives)) return RunEnd::GoOn();
  WriteCodedLine(console, ShortText("@003  \xFE @007") + kDrivesAreTheSystems);
  return RunEnd::Stop(run_exit::kBadCommandLine);
}
