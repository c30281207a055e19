#include "purge/startup.h"

#include "hostfiles/dos_name.h"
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

}  // namespace

RunEnd StartUp(Console& console, const std::vector<std::string>& words, const CalendarDate& today,
               char separator, RunState& state) {
  state.today = today;
  state.todayText = TodayText(today);
  console.SetForeground(7);
  console.NewLine();
  WriteCodedLine(console, ShortText("  @003\xFE@007 dormcut v") + kDormcutVersion + " fired up");
  if (words.size() < 2) {
    WriteUsage(console);
    return RunEnd::Stop();
  }
  state.alreadyDeletedCount = 0;
  state.hostPath = WithTrailingSeparator(ShortText(words[0]), separator);
  state.daysThreshold = Low16(TextToInt(ShortText(words[1])));
  if (state.daysThreshold <= 0) {
    WriteCodedLine(console,
                   ShortText("@003  \xFE @007error in number-of-days (must be atleast one (1))@008: @015") +
                       IntText(state.daysThreshold));
    return RunEnd::Stop();
  }
  return RunEnd::Proceed();
}
