// One user's line of the purge preview: what dormcut would read from the record pair and what
// it would decide, with the host's texts turned into code-page-437 glyphs.
#pragma once

#include <cstdint>
#include <string>

#include "userbase/decision.h"
#include "userbase/walk.h"
#include "text/short_text.h"

struct ReportRow {
  int32_t record = 0;
  std::string name;      // UTF-8 glyphs, every byte shown as the character it stands for
  std::string lastCall;  // the last-call text, as glyphs
  bool validDate = false;
  int16_t inactiveDays = 0;
  Decision decision = Decision::kKept;
};

ReportRow MakeReportRow(const WalkedUser& user);

// True when the MM-DD-YY text reads as a month 1-12, a day 1-31 and a year 00-99. Otherwise
// dormcut still reads it (an empty or unreadable field as 0) and takes it as a very old call.
bool IsValidDateText(std::string_view text);

