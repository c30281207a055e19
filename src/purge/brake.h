// The brake of --max-delete: a run that would delete more users than the brake allows deletes
// nobody. Whether it would is decided over the whole user base before anything is written: a walk
// that writes nothing counts the users in use (neither deleted nor protected) and notes each user
// it would delete; only the users it noted are deleted then, each decided again as ever.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "purge/progress_line.h"
#include "userbase/keep_list.h"
#include "userbase/walk.h"

// The limit as given: a number of users ("500") or a share of the users in use ("10%").
struct MaxDelete {
  bool given = false;
  bool share = false;  // `value` is a share in per cent, 0 to 100
  int32_t value = 0;
  // The limit as the lines say it: "500", "10%".
  std::string Word() const { return std::to_string(value) + (share ? "%" : ""); }
  // The most users a run may delete when `inUse` users are neither deleted nor protected: the
  // number, or the share of `inUse` rounded down.
  int32_t Allowed(int32_t inUse) const;
};

// Reads the value of --max-delete: decimal digits, and a "%" after them for a share of at most
// 100. False, with `why` saying what it takes, for anything else.
bool ReadMaxDelete(const std::string& text, MaxDelete* limit, std::string* why);

// The records of a user base that a walk noted, one bit each.
class RecordSet {
 public:
  void Add(int32_t record);
  bool Holds(int32_t record) const {
    const auto at = static_cast<std::size_t>(record) / 64;
    return record >= 0 && at < words_.size() && ((words_[at] >> (record % 64)) & 1) != 0;
  }

 private:
  std::vector<uint64_t> words_;
};

// The watcher of the walk that decides: the users in use are counted, each that the walk would
// delete noted, and it is told whether any user that could be deleted (in use and not kept by
// `keep`) has called within the day count, and when the last of those the walk would delete
// called; then each user goes on to `shown`, the progress line.
class BrakeCount final : public WalkWatcher {
 public:
  BrakeCount(ProgressLine& shown, KeepList keep) : shown_(shown), keep_(std::move(keep)) {}
  void Seen(const WalkedUser& user) override;
  void NothingLocked() override { shown_.NothingLocked(); }
  void Waiting(const WalkedUser& user) override { shown_.Waiting(user); }
  void ReachedEnd() override { shown_.ReachedEnd(); }

  const RecordSet& Chosen() const { return chosen_; }
  int32_t InUse() const { return inUse_; }
  // Whether a user that could be deleted called within the day count.
  bool SomeoneCalled() const { return someoneCalled_; }
  // Of the users the walk would delete, the fewest days since a call, and that call as stored.
  int16_t FewestDays() const { return fewestDays_; }
  const std::string& NewestLastCall() const { return newestLastCall_; }

 private:
  // A user in use that the walk would delete, or the first that called within the day count.
  void Note(const WalkedUser& user);

  ProgressLine& shown_;
  KeepList keep_;  // a copy: matching it here notes nothing for the run
  RecordSet chosen_;
  int32_t inUse_ = 0;
  bool someoneCalled_ = false;
  int16_t fewestDays_ = 32767;
  std::string newestLastCall_;
};

// What is likely wrong when nobody that could be deleted has called within the day count: a
// clock far ahead or a day count far too short.
enum class BrakeSuspect { kNone, kClock, kDayCount };

struct BrakeVerdict {
  int32_t wouldDelete = 0;
  int32_t inUse = 0;
  int32_t allowed = 0;
  bool refuses = false;
  BrakeSuspect suspect = BrakeSuspect::kNone;  // only where the brake refuses
  std::string newestLastCall;                   // the newest last call it would delete, as stored
  int16_t fewestDays = 0;                       // and the days since that call
  std::string todayText;                        // the date the clock gives, MM-DD-YY
};

// The brake's answer for a run that would delete `wouldDelete` of the users `count` saw, at the
// day count `days`, today being `todayText`. The clock is suspected where the newest last call of
// the users it would delete lies a year or more back and at least twice the day count; the day
// count otherwise.
BrakeVerdict JudgeBrake(const MaxDelete& limit, const BrakeCount& count, int32_t wouldDelete,
                        int16_t days, const std::string& todayText);

// The texts of the brake, plain (the caller shows them as host texts: the last call is the
// host's). The refusal: "nobody deleted: 6718 would be, over --max-delete 10% (672)", with
// " of the 6720 in use" inside the brackets when `counts`. The suspect: "is the clock right? it
// says 01-19-38, the newest last call is 01-02-27", or "is the day count right? the last call is
// 12-20-26, 12 days ago"; empty for none. A dry run's answer: "--max-delete 10% lets it through:
// at most 672 of the 6720 in use", or "... would stop it: ...".
std::string BrakeRefusalText(const MaxDelete& limit, const BrakeVerdict& verdict, bool counts);
// `lastCall` is the newest last call as the text shows it (the host's bytes on the screen, their
// glyphs in a plain line).
std::string BrakeSuspectText(const BrakeVerdict& verdict, std::string_view lastCall);
std::string BrakeDryRunText(const MaxDelete& limit, const BrakeVerdict& verdict);
