// dormcut-mkhost: builds a TARNWICK host directory (tarnwick.dat, users.dat, users.idx) from the
// record layouts, with a chosen mix of active, inactive, deleted and protected users, for sample
// runs, end-to-end tests and benchmarks, and for a sysop to try the programs on before a real
// board. The same seed always gives the same bytes.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "dates/clock.h"
#include "dates/inactivity.h"
#include "userbase/host_records.h"
#include "userbase/decision.h"
#include "text/numbers.h"
#include "text/option_reader.h"
#include "text/short_text.h"
#include "text/version.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The limit also keeps the int32_t record counter of MakeHost far from overflow when it steps a
// whole chunk past the last user.
constexpr int32_t kMaxUsers = 1000000;
// Records made in memory before each write. The value is part of what a seed means: each chunk
// draws its filler bytes first and its users' fields afterwards, so another size changes the
// output of a host with more users than the smaller of the two sizes.
constexpr std::size_t kChunkRecords = 4096;
// Limit for generated names only; a name chosen with --name may fill the whole field.
constexpr std::size_t kMaxNameLength = 40;
// What the name field holds after its length byte.
constexpr std::size_t kMaxChosenNameLength =
    UserRecord::kStatusWordOffset - UserRecord::kUserNameOffset - 1;

// This synopsis is kept by hand, while the list of options below it is built from OptionTable. A
// new option has to be added in both places.
const char kUsage[] =
    "usage: dormcut-mkhost DIR [--users N] [--inactive P] [--deleted P]\n"
    "                      [--protected P] [--days D] [--today YYYY-MM-DD]\n"
    "                      [--seed S] [--data-path TEXT] [--upper] [--tricky-names]\n"
    "                      [--name-length N-M] [--name K=TEXT]... [--list]\n"
    "                      [--force]\n"
    "       dormcut-mkhost --help | --version\n";

const char kDirRule[] =
    "DIR must not exist or be empty: a real board's user base is never overwritten\n"
    "by mistake.\n";

const char kExitAndCompanions[] =
    "Exit status:\n"
    "  0  the host was made\n"
    "  1  the host could not be made or written, or its listing could not be written\n"
    "  2  a bad command line, or DIR is not empty\n"
    "Companion programs:\n"
    "  dormcut         purges the users who have not called for a number of days\n"
    "  dormcut-report  lists what dormcut would do, and writes nothing\n"
    "  dormcut-undo    takes back a purge that dormcut recorded in its log\n";

// The defaults here are repeated as words in the help texts of OptionTable and have to be changed
// together with them.
struct Options {
  std::string dir;
  int32_t users = 40;
  double inactiveShare = 0.3;
  double deletedShare = 0.1;
  double protectedShare = 0.02;
  int32_t days = 90;
  // Means something only when todayGiven is set; otherwise MakeHost asks the system clock.
  CalendarDate today{};
  bool todayGiven = false;
  uint64_t seed = 1;
  std::string dataPath;
  // Kept apart from the text so that an empty --data-path is written as given instead of being
  // replaced by the default.
  bool dataPathGiven = false;
  bool upper = false;
  bool trickyNames = false;
  std::size_t shortestName = 1;  // the plain names' lengths
  std::size_t longestName = kMaxNameLength;
  bool list = false;
  bool force = false;
  bool version = false;
  // A record number may appear more than once; MakeHost goes through the list in order, so the
  // last name given wins.
  std::vector<std::pair<int32_t, std::string>> names;  // chosen names by record number
};

// splitmix64: small, fast and the same on every platform and library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    // The sum wraps around at 64 bits, which is well defined for an unsigned type.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number from 0 to bound - 1 (bound > 0).
  uint64_t Below(uint64_t bound) { return Next() % bound; }
  // A whole number from low to high, both included.
  int64_t Between(int64_t low, int64_t high) {
    // `low` must not be above `high`. The 1 is added after the difference so that both ends can
    // come up: Between(0, 3) draws Below(4), which gives 0 to 3.
    return low + static_cast<int64_t>(Below(static_cast<uint64_t>(high - low) + 1));
  }
  // Takes one draw whatever the percentage is; 0 is never true and 100 always is.
  bool Percent(uint64_t percent) { return Below(100) < percent; }
  void Fill(uint8_t* bytes, std::size_t count) {
    // Each draw supplies eight bytes and a shorter tail takes one more: 20 bytes need three draws,
    // and the last gives 4 bytes. The number of draws depends only on `count`, and a count of 0
    // makes none.
    while (count >= 8) {
      uint64_t word = Next();
      std::memcpy(bytes, &word, 8);
      bytes += 8;
      count -= 8;
    }
    if (count > 0) {
      uint64_t word = Next();
      std::memcpy(bytes, &word, count);
    }
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    // The list must not be empty, as its size is the divisor in Below. The result refers into the
    // list and lives as long as it does.
    return items[Below(items.size())];
  }

 private:
  uint64_t state_;
};

// ---- Command line ----------------------------------------------------------------------------

// A whole number from `low` to `high` into `out`.
template <typename Number>
bool ParseWhole(const std::string& text, uint64_t low, uint64_t high, Number& out) {
  uint64_t value = 0;
  // The range is checked before the cast below, so `high` has to fit in Number. On failure `out`
  // keeps its value.
  if (!ReadDecimal(text, low, high, &value)) return false;
  out = static_cast<Number>(value);
  return true;
}

bool ParseShare(const std::string& text, double& out) {
  // strtod converts nothing in an empty text and leaves `end` at its closing zero, which would
  // pass for a share of 0.
  if (text.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so an older error has to
  // be wiped first.
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // The range test is written as a negated "inside" because every comparison with NaN is false;
  // the text "nan" is refused this way.
  if (errno != 0 || *end != '\0' || !(value >= 0.0 && value <= 1.0)) return false;
  out = value;
  return true;
}

bool ParseDate(const std::string& text, CalendarDate& out) {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !ParseWhole(text.substr(0, 4), 1000, 9999, year) ||
      !ParseWhole(text.substr(5, 2), 1, 12, month) || !ParseWhole(text.substr(8, 2), 1, 31, day)) {
    return false;
  }
  const CalendarDate back = DateOfDayNumber(DayNumber(month, day, year));
  // A day that its month does not have, such as 02-30.
  if (back.year != year || back.month != month || back.day != day) return false;
  out = back;
  return true;
}

// "MIN-MAX", the plain names' shortest and longest length.
bool ParseNameLengths(const std::string& text, Options& options) {
  // The search starts at the second character, so at least one character has to stand before the
  // dash; "-5" and an empty text find none.
  const std::size_t dash = text.find('-', 1);
  int64_t shortest = 0;
  int64_t longest = 0;
  // The order matters: the second number is read with the first as its lower limit. "5-10" gives 5
  // and 10, "12-12" asks for one exact length, and "10-5" is refused.
  if (dash == std::string::npos ||
      !ParseWhole(text.substr(0, dash), 1, static_cast<int64_t>(kMaxNameLength), shortest) ||
      !ParseWhole(text.substr(dash + 1), shortest, static_cast<int64_t>(kMaxNameLength), longest)) {
    return false;
  }
  options.shortestName = static_cast<std::size_t>(shortest);
  options.longestName = static_cast<std::size_t>(longest);
  return true;
}

// --today's date, which then stands for the system clock's.
bool ParseToday(const std::string& text, Options& options) {
  options.todayGiven = true;
  return ParseDate(text, options.today);
}

// "K=TEXT": user K is named TEXT, the name's bytes as given.
bool ParseChosenName(const std::string& text, Options& options) {
  const std::size_t equals = text.find('=');
  int32_t record = 0;
  const bool ok = equals != std::string::npos &&
                  ParseWhole(text.substr(0, equals), 0, kMaxUsers - 1, record) &&
                  text.size() - equals - 1 <= kMaxChosenNameLength;
  if (ok) options.names.emplace_back(record, text.substr(equals + 1));
  return ok;
}

// An option's value: false (after the message) when it is not one.
bool Taken(bool ok, const std::string& word) {
  // Hands `ok` back so that an option's handler can return it directly: false stops the reading
  // after the message.
  if (!ok) std::cerr << "dormcut-mkhost: bad or missing value for " << word << "\n";
  return ok;
}

// What an option with a value does: reads the value with `parse` into `*out`, and names the
// option when the value is refused.
template <typename Value>
OptionSetter Reads(bool (*parse)(const std::string&, Value&), Value* out) {
  return [parse, out](const std::string& word, const std::string& value) {
    return Taken(parse(value, *out), word);
  };
}

// The same for a whole number from `low` to `high`.
template <typename Number>
OptionSetter ReadsWhole(Number* out, uint64_t low, uint64_t high) {
  return [out, low, high](const std::string& word, const std::string& value) {
    return Taken(ParseWhole(value, low, high, *out), word);
  };
}

// What --help and --version do: set `*flag` and end the reading.
OptionSetter Stops(bool* flag) {
  return [flag](const std::string&, const std::string&) {
    *flag = true;
    return false;
  };
}

// The options of the command line, each setting its part of `options`; --help sets `help` and
// ends the reading, and so does a value that is refused, after its message.
std::vector<Option> OptionTable(Options& options, bool& help) {
  return {
      {{"--help", "-h"}, OptionValue::kNone, "", Stops(&help), {"", "show this text"}},
      {{"--version"}, OptionValue::kNone, "", Stops(&options.version), {"", "show the version"}},
      {{"--users"}, OptionValue::kAny, "N", ReadsWhole(&options.users, 0, kMaxUsers),
       {"N", "number of users, 0..1000000 (default 40)"}},
      {{"--inactive"}, OptionValue::kAny, "P", Reads(ParseShare, &options.inactiveShare),
       {"P", "share whose last call is D days ago or more (default 0.3)"}},
      {{"--deleted"}, OptionValue::kAny, "P", Reads(ParseShare, &options.deletedShare),
       {"P", "share whose index record has deletion flag 1 (default 0.1)"}},
      {{"--protected"}, OptionValue::kAny, "P", Reads(ParseShare, &options.protectedShare),
       {"P", "share with another flag, never purged (default 0.02)"}},
      {{"--days"}, OptionValue::kAny, "D", ReadsWhole(&options.days, 1, 32767),
       {"D", "the day count the mix is built for, 1..32767 (default 90)"}},
      {{"--today"}, OptionValue::kAny, "DATE", Reads(ParseToday, &options),
       {"DATE", "the date taken as today, YYYY-MM-DD (default today)"}},
      {{"--seed"}, OptionValue::kAny, "S", ReadsWhole(&options.seed, 0, UINT64_MAX),
       {"S", "seed of the pseudo-random bytes (default 1)"}},
      {{"--data-path"}, OptionValue::kAny, "TEXT",
       [&options](const std::string&, const std::string& value) {
         options.dataPath = value;
         options.dataPathGiven = true;
         return true;
       },
       {"TEXT", "tarnwick.dat's data directory as given (default DIR/data/)"}},
      {{"--upper"}, OptionValue::kNone, "", SetsFlag(&options.upper),
       {"", "files named TARNWICK.DAT, DATA/USERS.DAT, DATA/USERS.IDX"}},
      {{"--tricky-names"}, OptionValue::kNone, "", SetsFlag(&options.trickyNames),
       {"", "some names with colour codes, control bytes and high bytes"}},
      {{"--name-length"}, OptionValue::kAny, "N-M", Reads(ParseNameLengths, &options),
       {"N-M", "plain names of N to M characters, 1..40 (default 1-40)"}},
      {{"--name"}, OptionValue::kAny, "K=TEXT", Reads(ParseChosenName, &options),
       {"K=TEXT", "user K is named TEXT, bytes as given up to 249, repeatable"}},
      {{"--list"}, OptionValue::kNone, "", SetsFlag(&options.list),
       {"", "each user: record, flag, last call, days, decision, name"}},
      {{"--force"}, OptionValue::kNone, "", SetsFlag(&options.force),
       {"", "write into DIR even when not empty, over a host there"}},
  };
}

// The usage text with the options of the table; with the exit statuses and the companion
// programs too for --help.
std::string Usage(bool forHelp) {
  // OptionTable needs something for its handlers to refer to; only the texts of this table are
  // wanted.
  Options unused;
  bool unusedHelp = false;
  // The parentheses make the first sum one with a std::string in it, since two plain character
  // arrays cannot be added.
  std::string text = kUsage + ("Options:\n" + OptionHelpText(OptionTable(unused, unusedHelp))) +
                     kDirRule;
  if (forHelp) text += kExitAndCompanions;
  return text;
}

// Reads the command line into `options`; false (after a message) when it is not understood.
bool ParseCommandLine(int argc, char** argv, Options& options, bool& help) {
  // With an argc of 0 both ends of the range are argv, which gives an empty list instead of one
  // starting past its end.
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::vector<Option> table = OptionTable(options, help);
  const OptionReading reading = ReadOptions(words, table, DashWords::kOptions);
  switch (reading.end) {
    case OptionsEnd::kStopped:  // at --help or --version, or at a value refused with its message
      // Both flags are raised by handlers that stop at once, so no refused value can come after
      // them. Returning here also skips the checks below, and `--help` therefore needs no
      // directory.
      return help || options.version;
    case OptionsEnd::kMissingValue:
      return Taken(false, reading.word);
    case OptionsEnd::kUnknownOption:
      std::cerr << "dormcut-mkhost: unknown option " << reading.word << "\n";
      return false;
    case OptionsEnd::kRead:
      break;
  }
  // One directory, named: an empty word names none.
  for (const std::string& operand : reading.operands) {
    // Since empty words are refused, a non-empty `dir` means that an operand was already taken.
    if (!options.dir.empty() || operand.empty()) {
      std::cerr << "dormcut-mkhost: unexpected argument '" << operand << "'\n";
      return false;
    }
    options.dir = operand;
  }
  const bool dirGiven = !options.dir.empty();
  if (!dirGiven) {
    std::cerr << "dormcut-mkhost: no host directory given\n";
    return false;
  }
  // Deleted and protected users are taken from the same shuffled order, one group after the other,
  // so together they cannot be more than everybody. The inactive share is spread independently and
  // stays out of the sum.
  if (options.deletedShare + options.protectedShare > 1.0) {
    std::cerr << "dormcut-mkhost: --deleted and --protected add up to more than 1\n";
    return false;
  }
  // Checked only now, when the final number of users is known whatever the order of the options.
  // With 0 users any --name is refused.
  for (const auto& chosen : options.names) {
    if (chosen.first >= options.users) {
      std::cerr << "dormcut-mkhost: --name " << chosen.first << " is not a user's record number\n";
      return false;
    }
  }
  // A longer text does not fit a ShortText. The default path is held to the same limit in
  // DefaultDataPath.
  if (options.dataPathGiven && options.dataPath.size() > ShortText::kMaxLength) {
    std::cerr << "dormcut-mkhost: --data-path is longer than 255 characters\n";
    return false;
  }
  return true;
}

// ---- Users -----------------------------------------------------------------------------------

const std::vector<std::string> kFirstNames = {
    "John", "Mary",  "Steve", "Linda", "Mike",  "Karen", "Dave",  "Susan", "Chris", "Lisa",
    "Paul", "Nancy", "Mark",  "Carol", "Tom",   "Donna", "Rick",  "Sharon", "Bob",  "Julie",
    "Alex", "Wendy", "Greg",  "Tina",  "Frank", "Heather", "Kurt", "Ingrid", "Jim", "Sue"};
// Pick turns a draw into a position in the list, so adding, removing or moving an entry in these
// name lists changes the names that a seed gives.
const std::vector<std::string> kLastNames = {
    "Miller", "Smith",  "Jones",  "Baker", "Walker", "Young", "Hughes", "Wright", "Turner",
    "Parker", "Evans",  "Collins", "Stewart", "Morris", "Murphy", "Cook", "Rogers", "Reed",
    "Bell",   "Ward",   "Novak",  "Jansen", "Kowalski", "O'Brien", "MacLeod", "Lindqvist"};
const std::vector<std::string> kLongFirstNames = {"Bartholomew", "Maximilian", "Christopher",
                                                  "Alexandra", "Konstantin", "Evangeline"};
const std::vector<std::string> kLongLastNames = {"Schwarzenegger", "Fitzgerald-Worthington",
                                                 "Vanderbilt", "Montgomery", "Wolfeschlegel"};
const std::vector<std::string> kHandleWords = {
    "Dark",  "Night", "Cyber", "Iron",   "Silent", "Crimson", "Lone",    "Mad",  "Neon",
    "Phantom", "Shadow", "Electric", "Frozen", "Wild", "Black", "Silver"};
const std::vector<std::string> kHandleNouns = {
    "Lord",  "Hawk",  "Wolf",  "Rider", "Wizard", "Hacker", "Knight", "Viper",
    "Ghost", "Raven", "Dragon", "Blade", "Phreak", "Modem",  "Pirate", "Sorcerer"};
const std::vector<std::string> kSingleHandles = {"Zephyr", "Nomad", "Blackjack", "Maverick",
                                                 "Spud",   "Q",     "Al",        "X",
                                                 "Ed",     "Byte",  "Captain Crunch", "Tron"};

std::string CutName(std::string name) {
  // Cutting comes before trimming because the cut itself can leave a blank at the end; a long name
  // may thus come out at 39 characters.
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// A name longer than 30 characters and at most 40.
std::string LongName(Random& random) {
  std::string name;
  if (random.Percent(50)) {
    name = random.Pick(kLongFirstNames) + " " + random.Pick(kFirstNames) + " " +
           random.Pick(kLongLastNames);
  } else {
    name = "The " + random.Pick(kHandleWords) + " " + random.Pick(kHandleNouns) + " of";
  }
  // Either form may still be too short: "Alexandra Jim Vanderbilt" has 24 characters. Others are
  // too long from the start, such as "Bartholomew Heather Fitzgerald-Worthington" with 42, and are
  // left to CutName.
  while (name.size() <= 30) {
    name += " " + random.Pick(kHandleWords) + " " + random.Pick(kHandleNouns);
  }
  return CutName(name);
}

std::string PlainName(Random& random) {
  // One draw chooses the form: 40 in 100 are first and last names, 30 two-word handles, 10 single
  // handles, 10 names with a middle initial and 10 long names.
  const uint64_t form = random.Below(100);
  if (form < 40) return random.Pick(kFirstNames) + " " + random.Pick(kLastNames);
  if (form < 70) {
    std::string name = random.Pick(kHandleWords) + " " + random.Pick(kHandleNouns);
    if (random.Percent(40)) name += " " + std::to_string(random.Between(1, 99));
    return name;
  }
  if (form < 80) return random.Pick(kSingleHandles);
  if (form < 90) {
    return random.Pick(kFirstNames) + " " + static_cast<char>('A' + random.Below(26)) + ". " +
           random.Pick(kLastNames);
  }
  return LongName(random);
}

// A plain name made to run `shortest` to `longest` characters: words added to a shorter one, a
// longer one cut, never ending in a blank. A name already within them is kept as it is.
std::string NameOfLength(Random& random, std::string name, std::size_t shortest,
                         std::size_t longest) {
  // Nothing is drawn for a name already long enough, so the default lengths of 1 to 40 do not
  // disturb the random sequence.
  while (name.size() < shortest) {
    name += " " + random.Pick(random.Percent(50) ? kHandleWords : kHandleNouns);
  }
  // Trimming after the cut can make the name too short again, and single letters then fill it up.
  // For 3-3, "Al" may grow to "Al Mad", be cut to "Al ", be trimmed to "Al" and get one letter
  // more.
  if (name.size() > longest) name.resize(longest);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (name.size() < shortest) name += static_cast<char>('a' + random.Below(26));
  return name;
}

// Has to equal the number of branches in TrickyName, cases 0 to 7 and the default. Records 1 to 9
// show each kind once when tricky names are asked for.
constexpr int kTrickKinds = 9;

// A name that tests how names reach the screen: codes, control bytes, high characters.
std::string TrickyName(Random& random, int kind) {
  const std::string base = random.Pick(kFirstNames) + " " + random.Pick(kLastNames);
  switch (kind) {
    case 0: return "@015" + base;                       // colour code: bright white
    case 1: return "@X0101" + base;                     // cursor to the top-left corner
    case 2: return base + "\x07";                       // bell
    case 3: return random.Pick(kFirstNames) + "\x08\x08\x08" + random.Pick(kFirstNames);
    case 4: return random.Pick(kFirstNames) + "\r\n" + random.Pick(kLastNames);
    case 5: return "\x1b[2J\x1b[31m" + base;            // a terminal escape sequence
    case 6: return "\x01 " + random.Pick(kSingleHandles) + " \x02";
    case 7: {
      // One literal is split before its last "a" because a hex escape takes in every hex digit
      // that follows, and that letter is one.
      static const std::vector<std::string> high = {"J\x81rgen M\x81ller", "Jos\x82 Pe\xA4" "a",
                                                    "\xB0\xB1\xB2 Box \xDB\xDB", "\xFE Bullet \xFE",
                                                    "\xC9\xCD\xCD\xBB Frame \xC8\xBC"};
      return random.Pick(high);
    }
    default: {
      // A colour code that straddles the 30th character, so the progress line cuts it.
      std::string name = random.Pick(kLongFirstNames) + " " + random.Pick(kLastNames);
      while (name.size() < 27) name += "x";
      // The code takes characters 28 to 31, so a cut after 30 leaves "@01" without its last digit.
      name.resize(27);
      return name + "@015";
    }
  }
}

// What is settled about a user before any record is made. Planning the whole host at once lets the
// shares come out as exact counts instead of averages.
struct UserPlan {
  bool inactive = false;
  // Counts from 0 within the active or the inactive users; DaysAgo gives the first places of each
  // group the edge cases.
  int32_t groupPosition = 0;  // place among the users of the same activity
  uint8_t flag = 0;
};

// The record numbers 0 to users - 1 in a random order.
std::vector<int32_t> Shuffled(Random& random, int32_t users) {
  std::vector<int32_t> order(static_cast<std::size_t>(users));
  for (int32_t k = 0; k < users; ++k) order[static_cast<std::size_t>(k)] = k;
  // Runs from the last place down and swaps it with one at or below it, itself included, so each
  // order is about equally likely. Lists of 0 or 1 users make no draw.
  for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random.Below(i)]);
  return order;
}

int32_t ShareCount(double share, int32_t users) {
  // Rounds to the nearest whole user, a half upwards: a share of 0.02 of 40 users is 0.8 and gives
  // 1. A share of 1 gives exactly `users`.
  return static_cast<int32_t>(share * users + 0.5);
}

std::vector<UserPlan> PlanUsers(Random& random, const Options& options) {
  std::vector<UserPlan> plans(static_cast<std::size_t>(options.users));
  const int32_t inactiveCount = ShareCount(options.inactiveShare, options.users);
  // Activity and flags use separate shuffles, so a deleted or protected user may be active or
  // inactive.
  std::vector<int32_t> order = Shuffled(random, options.users);
  int32_t activePosition = 0;
  for (int32_t i = 0; i < options.users; ++i) {
    UserPlan& plan = plans[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
    plan.inactive = i < inactiveCount;
    // For the inactive users, who come first in the shuffled order, the place is `i` itself; the
    // active ones need a counter of their own that starts at 0.
    plan.groupPosition = plan.inactive ? i : activePosition++;
  }
  const int32_t deletedCount = ShareCount(options.deletedShare, options.users);
  // Rounding both shares up can ask for more users than there are: 0.5 and 0.5 of 5 users give 3
  // and 3. The limit leaves 2 protected and keeps the loop below within the shuffled order.
  const int32_t protectedCount =
      std::min(ShareCount(options.protectedShare, options.users), options.users - deletedCount);
  // Repeating an entry gives it more weight, so four picks in seven are 2. Neither 0 nor 1 may
  // stand here, as those mean a plain and a deleted user.
  static const std::vector<uint8_t> otherFlags = {2, 2, 2, 2, 3, 0x80, 0xFF};
  order = Shuffled(random, options.users);
  for (int32_t i = 0; i < deletedCount + protectedCount; ++i) {
    UserPlan& plan = plans[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
    plan.flag = i < deletedCount ? 1 : random.Pick(otherFlags);
  }
  return plans;
}

struct Calendar {
  ShortText todayText;        // today as the purge reads it from the clock, MM-DD-YY
  int64_t todayNumber = 0;    // day number of today
  int64_t furthestBack = 0;   // days back to the first day of the year 98 years before today's
};

// Today, as --today or the system clock gives it; false (after a message) when neither does.
bool ReadCalendar(const Options& options, Calendar& calendar) {
  CalendarDate today = options.today;
  if (!options.todayGiven && !ReadToday(&today)) {
    std::cerr << "dormcut-mkhost: the system clock gives no local date; give --today\n";
    return false;
  }
  calendar.todayText = TodayText(today);
  calendar.todayNumber = DayNumber(today.month, today.day, today.year);
  calendar.furthestBack = calendar.todayNumber - DayNumber(1, 1, today.year - 98);
  return true;
}

// Days before today of the user's last call: at least `days` for an inactive user, at most
// `days` - 1 for an active one; a few land exactly on the edges, in the 1990s, or tomorrow.
int64_t DaysAgo(Random& random, const UserPlan& plan, int32_t days, const Calendar& calendar) {
  if (!plan.inactive) {
    // The first active user is one day short of the limit, 89 days at a limit of 90, and the
    // second called today. The third, like about 3 in 100 of the rest, gets a date of tomorrow.
    if (plan.groupPosition == 0) return days - 1;
    if (plan.groupPosition == 1) return 0;
    if (plan.groupPosition == 2 || random.Percent(3)) return -1;
    return random.Between(0, days - 1);
  }
  const int64_t last = calendar.furthestBack;
  // The first inactive user is exactly at the limit. This needs no cap: `days` is at most 32767,
  // while 98 years are at least 35,770 days.
  if (plan.groupPosition == 0) return days;
  // The second inactive user is sent straight to the branch for the 1990s, so that even a small
  // host tries for such a date.
  const uint64_t kind = plan.groupPosition == 1 ? 99 : random.Below(100);
  int64_t ago;
  if (kind < 15) {
    ago = days + random.Between(0, 3);
  } else if (kind < 55) {
    ago = days + random.Between(0, 730);
  } else if (kind < 80) {
    ago = days + random.Between(0, 3650);
  } else {
    static const std::vector<int32_t> nineties = {1996, 1997, 1997, 1998, 1998, 1999};
    const int32_t year = random.Pick(nineties);
    const int64_t first = DayNumber(1, 1, year);
    // Between includes both ends, hence the last 1: a leap year such as 1996 gives offsets 0 to
    // 365.
    const int64_t dayNumber = first + random.Between(0, DayNumber(1, 1, year + 1) - first - 1);
    ago = calendar.todayNumber - dayNumber;
    // A day in the 1990s may be too recent for the chosen limit, still to come for an early
    // --today, or too far back for a late one. A recent inactive date takes its place, so the user
    // stays inactive.
    if (ago < days || ago > last) ago = days + random.Between(0, 730);
  }
  // `last` is above the largest possible `days`, so the cap cannot turn an inactive user into an
  // active one.
  return std::min(ago, last);
}

// Keeps the listing at one line per user and its columns separated by tabs alone. The backslash is
// doubled so that a typed "\n" in a name differs from a real line break. Other control bytes pass
// through unchanged.
std::string ListName(std::string_view name) {
  std::string out;
  for (char c : name) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// ---- Files -----------------------------------------------------------------------------------

struct HostPaths {
  fs::path dataDir;
  fs::path config;
  fs::path users;
  fs::path index;
  fs::path defaultDataDir;  // what tarnwick.dat names by default (lower case even with --upper)
};

HostPaths PathsFor(const Options& options) {
  const fs::path dir(options.dir);
  HostPaths paths;
  paths.dataDir = dir / (options.upper ? "DATA" : "data");
  paths.config = dir / (options.upper ? "TARNWICK.DAT" : "tarnwick.dat");
  paths.users = paths.dataDir / (options.upper ? "USERS.DAT" : "users.dat");
  paths.index = paths.dataDir / (options.upper ? "USERS.IDX" : "users.idx");
  paths.defaultDataDir = dir / "data";
  return paths;
}

bool DefaultDataPath(const HostPaths& paths, std::string& out) {
  std::error_code error;
  // Works on the path as text and on the current directory, so it names the lower-case directory
  // even when --upper created another one.
  fs::path absolute = fs::absolute(paths.defaultDataDir, error);
  if (error) return false;
  // After normalising, trailing separators are taken off and exactly one is put back, whichever
  // way DIR was written.
  out = absolute.lexically_normal().make_preferred().string();
  while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
  out += static_cast<char>(fs::path::preferred_separator);
  return out.size() <= ShortText::kMaxLength;
}

bool WriteAll(std::ofstream& file, const std::vector<uint8_t>& bytes, std::size_t count) {
  // `count` may be less than the buffer, as with the last chunk. The stream may still hold the
  // bytes afterwards, so callers have to close it and test it again before counting on the file.
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
  return static_cast<bool>(file);
}

void WarnOtherCase(const fs::path& written, const fs::path& other) {
  std::error_code error;
  // On a file system that ignores case both names reach the same entry, which `equivalent`
  // recognises, and no warning is due.
  if (written != other && fs::exists(other, error) && !fs::equivalent(written, other, error)) {
    std::cerr << "dormcut-mkhost: warning: " << other.string()
              << " also exists and is found before " << written.string() << "\n";
  }
}

// True when `dir` holds anything (or cannot be listed), so that generated files could replace a
// real host's.
bool HoldsSomething(const fs::path& dir, std::string& why) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  // Some libraries report a missing path through `error` as well; that is the ordinary case of a
  // new host and not a failure.
  if (error && error != std::errc::no_such_file_or_directory) {
    why = error.message();
    return true;
  }
  if (!fs::exists(status)) return false;
  if (!fs::is_directory(status)) {
    why = "it is not a directory";
    return true;
  }
  // Opening the listing may fail even though the directory exists; that counts as holding
  // something, so doubt leads to nothing being written.
  fs::directory_iterator entries(dir, error);
  if (error) {
    why = error.message();
    return true;
  }
  // One entry is enough to differ from the end iterator, so the directory is not read through.
  if (entries != fs::directory_iterator()) {
    why = "it is not empty";
    return true;
  }
  return false;
}

// ---- The host ------------------------------------------------------------------------------

// The user's name: the sysop's at record 0, tricky ones first with --tricky-names, plain ones
// made to the lengths asked for, and the one chosen with --name over all of them (the last --name
// for the record wins).
std::string NameOf(Random& random, const Options& options, int32_t k) {
  std::string name;
  bool tricky = false;
  if (k == 0) {
    name = "Sysop";
  } else if (options.trickyNames && k <= kTrickKinds) {
    name = TrickyName(random, k - 1);
    tricky = true;
  } else if (options.trickyNames && random.Percent(20)) {
    name = TrickyName(random, static_cast<int>(random.Below(kTrickKinds)));
    tricky = true;
  } else {
    name = PlainName(random);
  }
  name = CutName(name);
  if (!tricky) name = NameOfLength(random, name, options.shortestName, options.longestName);
  for (const auto& chosen : options.names) {
    if (chosen.first == k) name = chosen.second;
  }
  return name;
}

// A random status word, but 16 on most deleted users and never on another: the status that a
// deleted user's record carries.
void SetStatusWord(Random& random, const UserPlan& plan, uint8_t* user) {
  uint16_t status = static_cast<uint16_t>(random.Next());
  if (plan.flag == 1 && random.Percent(75)) status = 16;
  if (plan.flag != 1 && status == 16) status = 17;
  user[UserRecord::kStatusWordOffset] = static_cast<uint8_t>(status & 0xFF);
  user[UserRecord::kStatusWordOffset + 1] = static_cast<uint8_t>(status >> 8);
}

// What the listing and the summary say of one user.
struct MadeUser {
  std::string name;
  ShortText lastCall;
  int16_t inactiveDays = 0;
  Decision decision = Decision::kKept;
};

// Writes user k's fields into its two records, which hold random bytes already, and decides the
// user as the purge would at --days.
MadeUser MakeUser(Random& random, const Options& options, const Calendar& calendar, int32_t k,
                  const UserPlan& plan, uint8_t* user, uint8_t* idx) {
  MadeUser made;
  made.name = NameOf(random, options, k);
  SetTextField(user + UserRecord::kUserNameOffset,
               UserRecord::kStatusWordOffset - UserRecord::kUserNameOffset, ShortText(made.name));
  SetStatusWord(random, plan, user);
  const int64_t ago = DaysAgo(random, plan, options.days, calendar);
  made.lastCall = TodayText(DateOfDayNumber(static_cast<int32_t>(calendar.todayNumber - ago)));
  SetTextField(user + UserRecord::kLastCallDateOffset,
               UserRecord::kSize - UserRecord::kLastCallDateOffset, made.lastCall);
  idx[UserIndexRecord::kDeletedFlagOffset] = plan.flag;

  made.inactiveDays = InactiveDaysBetween(calendar.todayText, made.lastCall);
  // The purge reads the day count from the two date texts: say so when they do not give back
  // the count that was meant.
  if (made.inactiveDays != std::min<int64_t>(ago, 32767)) {
    std::cerr << "dormcut-mkhost: warning: record " << k << " called " << ago
              << " days ago, but the date texts give " << made.inactiveDays << "\n";
  }
  made.decision = Decide(made.inactiveDays, static_cast<int16_t>(options.days), plan.flag);
  return made;
}

// The summary's counts, by decision, and the listing's lines with --list.
struct Summary {
  int32_t toDelete = 0, already = 0, kept = 0, guarded = 0;
  std::string listing;

  void Add(int32_t k, const UserPlan& plan, const MadeUser& made, bool list) {
    switch (made.decision) {
      case Decision::kDelete: ++toDelete; break;
      case Decision::kAlreadyDeleted: ++already; break;
      case Decision::kKept:
      case Decision::kKeptByOption: ++kept; break;  // the generator keeps no list
      case Decision::kProtected: ++guarded; break;
      case Decision::kLocked: break;  // a decision of the walk alone, never Decide's
    }
    if (!list) return;
    listing += std::to_string(k) + "\t" + std::to_string(plan.flag) + "\t" +
               made.lastCall.String() + "\t" + std::to_string(made.inactiveDays) + "\t" +
               DecisionWord(made.decision) + "\t" + ListName(made.name) + "\n";
  }
};

// The message for a record file that could not be made or written: users.dat's when its own
// stream failed, else users.idx's. Always false.
bool RecordFileFailed(const char* what, const std::ofstream& users, const HostPaths& paths) {
  std::cerr << "dormcut-mkhost: " << what << " " << (users ? paths.index : paths.users).string()
            << "\n";
  return false;
}

// users.dat and users.idx, a chunk of records at a time: random bytes, then each user's fields.
bool WriteUsers(const Options& options, const HostPaths& paths, const std::vector<UserPlan>& plans,
                const Calendar& calendar, Random& random, Summary& summary) {
  std::ofstream users(paths.users, std::ios::binary | std::ios::trunc);
  std::ofstream index(paths.index, std::ios::binary | std::ios::trunc);
  if (!users || !index) return RecordFileFailed("cannot create", users, paths);
  std::vector<uint8_t> userChunk(kChunkRecords * UserRecord::kSize);
  std::vector<uint8_t> indexChunk(kChunkRecords * UserIndexRecord::kSize);
  for (int32_t first = 0; first < options.users; first += static_cast<int32_t>(kChunkRecords)) {
    const std::size_t count =
        std::min<std::size_t>(kChunkRecords, static_cast<std::size_t>(options.users - first));
    random.Fill(userChunk.data(), count * UserRecord::kSize);
    random.Fill(indexChunk.data(), count * UserIndexRecord::kSize);
    for (std::size_t i = 0; i < count; ++i) {
      const int32_t k = first + static_cast<int32_t>(i);
      const UserPlan& plan = plans[static_cast<std::size_t>(k)];
      const MadeUser made =
          MakeUser(random, options, calendar, k, plan, userChunk.data() + i * UserRecord::kSize,
                   indexChunk.data() + i * UserIndexRecord::kSize);
      summary.Add(k, plan, made, options.list);
    }
    if (!WriteAll(users, userChunk, count * UserRecord::kSize) ||
        !WriteAll(index, indexChunk, count * UserIndexRecord::kSize)) {
      return RecordFileFailed("cannot write", users, paths);
    }
  }
  users.close();
  index.close();
  return (users && index) || RecordFileFailed("cannot write", users, paths);
}

// DIR and its data directory, made as needed.
bool MakeDirectories(const HostPaths& paths) {
  std::error_code error;
  fs::create_directories(paths.dataDir, error);
  if (!error) return true;
  std::cerr << "dormcut-mkhost: cannot create " << paths.dataDir.string() << ": "
            << error.message() << "\n";
  return false;
}

// The data path that tarnwick.dat names: --data-path's text, or else the data directory's
// absolute path.
bool ChooseDataPath(const Options& options, const HostPaths& paths, std::string& dataPath) {
  dataPath = options.dataPath;
  if (options.dataPathGiven || DefaultDataPath(paths, dataPath)) return true;
  std::cerr << "dormcut-mkhost: the absolute path of " << paths.defaultDataDir.string()
            << " does not fit in 255 characters\n";
  return false;
}

// tarnwick.dat: random bytes with the data path in its field, so that nothing can rely on the
// bytes around it.
bool WriteConfig(const HostPaths& paths, const std::string& dataPath, Random& random) {
  std::vector<uint8_t> configBytes(ConfigRecord::kSize);
  random.Fill(configBytes.data(), configBytes.size());
  SetTextField(configBytes.data() + ConfigRecord::kDataPathOffset,
               ConfigRecord::kSize - ConfigRecord::kDataPathOffset, ShortText(dataPath));
  std::ofstream config(paths.config, std::ios::binary | std::ios::trunc);
  const bool written = config && WriteAll(config, configBytes, configBytes.size());
  config.close();
  if (written && config) return true;
  std::cerr << "dormcut-mkhost: cannot write " << paths.config.string() << "\n";
  return false;
}

// A lower-case name left by an earlier run would be found before the upper-case one.
void WarnLowerCaseNames(const Options& options, const HostPaths& paths) {
  WarnOtherCase(paths.config, fs::path(options.dir) / "tarnwick.dat");
  WarnOtherCase(paths.dataDir, fs::path(options.dir) / "data");
}

// The listing with --list, else the summary line; 1 when standard output does not take it.
int ShowSummary(const Options& options, const Summary& summary, const Calendar& calendar,
                const std::string& dataPath) {
  if (options.list) {
    std::cout.write(summary.listing.data(), static_cast<std::streamsize>(summary.listing.size()));
  } else {
    std::cout << options.users << " users, " << summary.toDelete << " to delete at "
              << options.days << " days, " << summary.already << " already deleted, "
              << summary.guarded << " protected, " << summary.kept << " kept (today "
              << calendar.todayText.String() << ", data path " << dataPath << ")\n";
  }
  std::cout.flush();
  return std::cout ? 0 : kExitFailure;
}

// The host, from one stream of random numbers: tarnwick.dat, the users' plan, then their records.
// The order of the steps is part of what a seed gives.
int MakeHost(const Options& options) {
  const HostPaths paths = PathsFor(options);
  std::string dataPath;
  if (!MakeDirectories(paths) || !ChooseDataPath(options, paths, dataPath)) return kExitFailure;
  Random random(options.seed);
  if (!WriteConfig(paths, dataPath, random)) return kExitFailure;
  const std::vector<UserPlan> plans = PlanUsers(random, options);
  Calendar calendar;
  Summary summary;
  if (!ReadCalendar(options, calendar) ||
      !WriteUsers(options, paths, plans, calendar, random, summary)) {
    return kExitFailure;
  }
  if (options.upper) WarnLowerCaseNames(options, paths);
  return ShowSummary(options, summary, calendar, dataPath);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!ParseCommandLine(argc, argv, options, help)) {
    std::cerr << Usage(false);
    return kExitUsage;
  }
  // Help and version have to be dealt with before the directory is looked at: ParseCommandLine
  // accepts them without one, so `dir` may be empty here.
  if (help) {
    std::cout << Usage(true);
    return 0;
  }
  if (options.version) {
    std::cout << "dormcut-mkhost " << kDormcutVersion << "\n";
    return std::cout.flush() ? 0 : kExitFailure;
  }
  std::string why;
  // Comes before MakeHost creates or truncates anything. With --force the directory is not
  // examined at all.
  if (!options.force && HoldsSomething(fs::path(options.dir), why)) {
    std::cerr << "dormcut-mkhost: " << options.dir << ": " << why
              << "; nothing was written (--force writes a host there all the same)\n";
    return kExitUsage;
  }
  return MakeHost(options);
}
