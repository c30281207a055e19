// dormcut-report --profile: how many users each of a few day counts would delete today, from one
// pass over the user base that writes nothing, with a bar for each.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "report/report_format.h"
#include "userbase/keep_list.h"
#include "userbase/walk.h"

constexpr std::array<int16_t, 8> kProfileDays = {30, 60, 90, 180, 365, 730, 1095, 1825};
constexpr int kBarColumns = 50;  // the bar of a day count that would delete every user

struct ProfileRow {
  int16_t days = 0;
  int32_t deleted = 0;
  int32_t protectedCount = 0;
  int32_t kept = 0;
  int32_t keptByOption = 0;  // would be deleted, but kept by --keep
};

struct Profile {
  int32_t scanned = 0;
  int32_t alreadyDeleted = 0;  // the same at every day count
  int32_t locked = 0;          // not read: another program kept a record locked
  bool keeping = false;        // a --keep was given: its counts are shown
  std::array<ProfileRow, kProfileDays.size()> rows{};
};

// The walk watcher that decides each user at every day count of the profile, as the purge
// would at that count, keeping the users that `keep` names.
class ProfileCounter final : public WalkWatcher {
 public:
  explicit ProfileCounter(KeepList keep = KeepList());
  void Seen(const WalkedUser& user) override;
  const Profile& Counted() const { return profile_; }
  // The keep list, with the words that some record matched noted.
  const KeepList& Keep() const { return keep_; }

 private:
  Profile profile_;
  KeepList keep_;
};

// A bar for `count` out of `whole` (the users scanned), where `whole` would fill kBarColumns
// columns: full blocks and one partial block (U+2588 to U+258F), or, when `blocks` is false, one
// '#' for each column begun. Empty for 0; any other count gets at least an eighth (one '#').
std::string ProfileBar(int32_t count, int32_t whole, bool blocks);

// Whether the bars may be drawn with block characters: the locale's codeset (the first set of
// LC_ALL, LC_CTYPE and LANG; any may be null) is UTF-8, and NO_COLOR is not set.
bool ProfileBlocksFit(const char* lcAll, const char* lcCtype, const char* lang,
                      const char* noColour);

// The table (with its heading, the bars and the counts below), CSV or JSON.
void WriteProfile(std::ostream& out, ReportFormat format, const ReportHeading& heading,
                  const Profile& profile, bool blocks);
