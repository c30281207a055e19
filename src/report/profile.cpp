/*
 * Counts, in one walk over the user base, what a purge would do at each day count in kProfileDays,
 * and writes the result as a table, CSV or JSON. The walk calls ProfileCounter::Seen for each
 * user, which adds to the shared totals or to one counter in every row. WriteProfile then reads
 * the finished Profile, so it belongs after the walk. ProfileBlocksFit settles beforehand whether
 * the table's bars use block characters or '#'.
 */
#include "report/profile.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "text/columns.h"
#include "userbase/decision.h"
#include "userbase/host_records.h"

namespace {

constexpr std::size_t kDaysWidth = 6;
constexpr std::size_t kCountWidth = 9;
constexpr std::size_t kShareWidth = 8;

// The share of `count` in `scanned` in per cent with one decimal, "0.0" for an empty user base.
std::string Share(int32_t count, int32_t scanned) {
  // Works in tenths of a per cent, and adding half of `scanned` rounds to the nearest: 2 of 3
  // gives (2000 + 1) / 3 = 667, shown as "66.7". The product is 64-bit because count * 1000 passes
  // the int32_t range above about 2.1 million users.
  const int64_t tenths =
      scanned == 0 ? 0 : (static_cast<int64_t>(count) * 1000 + scanned / 2) / scanned;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

void WriteTable(std::ostream& out, const ReportHeading& heading, const Profile& profile,
                bool blocks) {
  out << "profile of dormcut " << heading.hostPath << " on " << heading.todayText
      << ": the users each day count would delete; nothing is written\n"
      << "data directory " << heading.dataPath << " (named in " << heading.hostPath
      << "tarnwick.dat)\n\n"
      << PadLeft("days", kDaysWidth) << PadLeft("delete", kCountWidth)
      << PadLeft("share", kShareWidth) << '\n';
  // Each bar is its row's share of the user base: a full bar would delete every user.
  for (const ProfileRow& row : profile.rows) {
    out << PadLeft(std::to_string(row.days), kDaysWidth)
        << PadLeft(std::to_string(row.deleted), kCountWidth)
        << PadLeft(Share(row.deleted, profile.scanned) + "%", kShareWidth) << "  "
        << ProfileBar(row.deleted, profile.scanned, blocks) << '\n';
  }
  // rows is a fixed array in the rising order of kProfileDays, so these exist even for an empty
  // user base and stand for 30 and 1825 days.
  const ProfileRow& first = profile.rows.front();
  const ProfileRow& last = profile.rows.back();
  out << '\n'
      << profile.scanned << " users scanned, " << profile.alreadyDeleted
      << " already deleted at every day count";
  if (profile.locked > 0) out << ", " << profile.locked << " locked by another program";
  out << "\nat " << first.days << " days " << first.protectedCount << " protected and "
      << first.kept << " kept, at " << last.days << " days " << last.protectedCount
      << " protected and " << last.kept << " kept\n";
  if (profile.keeping) {
    out << "kept by --keep: " << first.keptByOption << " at " << first.days << " days, "
        << last.keptByOption << " at " << last.days << " days\n";
  }
}

}  // namespace

ProfileCounter::ProfileCounter(KeepList keep) : keep_(std::move(keep)) {
  // Asks keep_, not the parameter, which has been moved from by now.
  profile_.keeping = !keep_.Empty();
  for (std::size_t at = 0; at < kProfileDays.size(); ++at) profile_.rows[at].days = kProfileDays[at];
}

// A locked or already deleted user is counted once for the whole profile; any other adds one to a
// single counter in each row. So in every row deleted, keptByOption, protectedCount and kept,
// together with locked and alreadyDeleted, add up to scanned.
void ProfileCounter::Seen(const WalkedUser& user) {
  ++profile_.scanned;
  // Every user is matched against the keep list, so that a word in no record can be told.
  const bool kept = keep_.Keeps(user.recordNumber, user.name);
  // The walk made user.decision at its own single day count, so only kLocked is taken from it.
  // This must come before the flag is read, as a locked user's record was not read.
  if (user.decision == Decision::kLocked) {
    ++profile_.locked;
    return;
  }
  const uint8_t flag = DeletedFlagAt(user.indexBytes);
  if (flag == 1) {
    ++profile_.alreadyDeleted;
    return;
  }
  for (ProfileRow& row : profile_.rows) {
    switch (Decide(user.inactiveDays, row.days, flag)) {
      // The keep list matters only where the user would be deleted; one that Decide spares anyway
      // counts as protected or kept. `deleted` therefore leaves out users saved by --keep.
      case Decision::kDelete: ++(kept ? row.keptByOption : row.deleted); break;
      case Decision::kProtected: ++row.protectedCount; break;
      case Decision::kKept: ++row.kept; break;
      // Decide never returns these.
      case Decision::kAlreadyDeleted:
      case Decision::kKeptByOption:
      case Decision::kLocked: break;
    }
  }
}

std::string ProfileBar(int32_t count, int32_t whole, bool blocks) {
  if (count <= 0 || whole <= 0) return "";
  // In eighths of a column, rounded up so that no count but 0 goes without a bar.
  const int64_t eighths =
      (static_cast<int64_t>(count) * kBarColumns * 8 + whole - 1) / whole;
  std::string bar;
  if (!blocks) return std::string(static_cast<std::size_t>((eighths + 7) / 8), '#');
  for (int64_t full = 0; full < eighths / 8; ++full) bar += "\xE2\x96\x88";
  // U+2589 (seven eighths) down to U+258F (one eighth).
  if (const int64_t rest = eighths % 8) {
    bar += "\xE2\x96";
    // The last UTF-8 byte falls as the block widens: a rest of 7 gives 0x89, 6 gives 0x8A and 1
    // gives 0x8F.
    bar += static_cast<char>(0x88 + (8 - rest));
  }
  return bar;
}

bool ProfileBlocksFit(const char* lcAll, const char* lcCtype, const char* lang,
                      const char* noColour) {
  // A NO_COLOR that is set but empty does not count as set.
  if (noColour != nullptr && *noColour != '\0') return false;
  const char* locale = nullptr;
  // The first non-empty setting decides alone, and an empty one is passed over. With LC_ALL=C and
  // LANG=en_US.UTF-8 the locale is "C", which names no codeset, so the answer is false.
  for (const char* setting : {lcAll, lcCtype, lang}) {
    if (setting != nullptr && *setting != '\0') {
      locale = setting;
      break;
    }
  }
  if (locale == nullptr) return false;
  const char* dot = std::strchr(locale, '.');
  if (dot == nullptr) return false;
  std::string codeset;
  // Dropping hyphens, lowering case and stopping at a modifier lets "UTF-8", "utf8" and
  // "UTF-8@euro" all come out as "utf8". The cast to unsigned char is needed because tolower is
  // undefined for negative values.
  for (const char* at = dot + 1; *at != '\0' && *at != '@'; ++at) {
    if (*at != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*at)));
  }
  return codeset == "utf8";
}

// `heading` and `blocks` affect the table alone. CSV and JSON have no place for totals, so
// already_deleted and locked repeat the same value in every row.
void WriteProfile(std::ostream& out, ReportFormat format, const ReportHeading& heading,
                  const Profile& profile, bool blocks) {
  switch (format) {
    case ReportFormat::kTable:
      WriteTable(out, heading, profile, blocks);
      return;
    case ReportFormat::kCsv:
      out << "days,delete,share,protected,kept,already_deleted,kept_by_option,locked\r\n";
      for (const ProfileRow& row : profile.rows) {
        out << row.days << ',' << row.deleted << ',' << Share(row.deleted, profile.scanned) << ','
            << row.protectedCount << ',' << row.kept << ',' << profile.alreadyDeleted << ','
            << row.keptByOption << ',' << profile.locked << "\r\n";
      }
      return;
    case ReportFormat::kJson:
      out << '[';
      for (std::size_t at = 0; at < profile.rows.size(); ++at) {
        const ProfileRow& row = profile.rows[at];
        // The comma goes before each row but the first, so none trails the last. Share can stand
        // unquoted as a JSON number because it has a digit on both sides of the point, even for
        // "0.0".
        out << (at == 0 ? "\n" : ",\n") << "{\"days\":" << row.days
            << ",\"delete\":" << row.deleted << ",\"share\":" << Share(row.deleted, profile.scanned)
            << ",\"protected\":" << row.protectedCount << ",\"kept\":" << row.kept
            << ",\"already_deleted\":" << profile.alreadyDeleted
            << ",\"kept_by_option\":" << row.keptByOption << ",\"locked\":" << profile.locked
            << '}';
      }
      out << "\n]\n";
      return;
  }
}
