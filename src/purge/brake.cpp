/*
 * Decides whether a run would delete more users than its limit allows, and words the answer.
 * ReadMaxDelete parses the limit. During a walk, BrakeCount counts the users in use, collects the
 * records chosen for deletion and tracks the newest last call among them. JudgeBrake needs that
 * count complete, since a share is taken of its total; the text functions then work from its
 * verdict.
 */
#include "purge/brake.h"

#include <algorithm>

#include "userbase/decision.h"
#include "userbase/host_records.h"

int32_t MaxDelete::Allowed(int32_t inUse) const {
  if (!share) return value;
  // Multiplied in 64 bits, as the product can exceed 32; the division rounds down, so 10% of 6725
  // is 67250 / 100 = 672.
  return static_cast<int32_t>(static_cast<int64_t>(std::max(inUse, 0)) * value / 100);
}

bool ReadMaxDelete(const std::string& text, MaxDelete* limit, std::string* why) {
  const bool share = !text.empty() && text.back() == '%';
  const std::string digits = share ? text.substr(0, text.size() - 1) : text;
  int64_t value = 0;
  bool read = !digits.empty();
  for (char c : digits) {
    // Testing the value before each further digit lets it pass INT32_MAX by one digit at most, so
    // 64 bits cannot overflow; the range test below rejects it.
    read = read && c >= '0' && c <= '9' && value <= INT32_MAX;
    if (read) value = value * 10 + (c - '0');
  }
  if (!read || value > (share ? 100 : INT32_MAX)) {
    *why = share ? "a share to delete at most is 0% to 100%"
                 : "a limit to delete at most is a number of users, or a share such as 10%";
    return false;
  }
  limit->given = true;
  limit->share = share;
  limit->value = static_cast<int32_t>(value);
  return true;
}

void RecordSet::Add(int32_t record) {
  if (record < 0) return;
  // Record 70 becomes bit 6 of word 1.
  const auto at = static_cast<std::size_t>(record) / 64;
  if (at >= words_.size()) words_.resize(at + 1, 0);
  words_[at] |= uint64_t{1} << (record % 64);
}

void BrakeCount::Seen(const WalkedUser& user) {
  // A pair that could not be read for another program's lock is no user in use that is known.
  // Most users are in use and called, or deleted already: they are counted and shown alone.
  if (user.decision != Decision::kLocked && DeletedFlagAt(user.indexBytes) == 0) {
    ++inUse_;
    // Once someone is known to have called, kept users skip Note, and the keep list is searched no
    // more.
    if (user.decision == Decision::kDelete ||
        (user.decision == Decision::kKept && !someoneCalled_)) {
      Note(user);
    }
  }
  shown_.Seen(user);
}

void BrakeCount::Note(const WalkedUser& user) {
  if (user.decision == Decision::kKept) {
    // Called within the day count: a user that could be deleted unless the keep list keeps it.
    someoneCalled_ = keep_.Empty() || !keep_.Keeps(user.recordNumber, user.name);
    return;
  }
  chosen_.Add(user.recordNumber);
  // Strictly fewer: among users equally many days away, the first one seen supplies the date.
  if (user.inactiveDays < fewestDays_) {
    fewestDays_ = user.inactiveDays;
    newestLastCall_.assign(user.lastCall.data(), user.lastCall.size());
  }
}

BrakeVerdict JudgeBrake(const MaxDelete& limit, const BrakeCount& count, int32_t wouldDelete,
                        int16_t days, const std::string& todayText) {
  BrakeVerdict verdict;
  verdict.wouldDelete = wouldDelete;
  verdict.inUse = count.InUse();
  verdict.allowed = limit.Allowed(verdict.inUse);
  // Reaching the limit exactly still passes; a limit of 0 refuses any deletion.
  verdict.refuses = wouldDelete > verdict.allowed;
  verdict.newestLastCall = count.NewestLastCall();
  verdict.fewestDays = count.FewestDays();
  verdict.todayText = todayText;
  if (verdict.refuses && !count.SomeoneCalled()) {
    const int32_t away = count.FewestDays();
    // With a day count of 60, 400 days away passes both tests and points to the clock; with 300,
    // twice is 600, so the day count is suspected.
    verdict.suspect = away >= 365 && away >= 2 * int32_t{days} ? BrakeSuspect::kClock
                                                               : BrakeSuspect::kDayCount;
  }
  return verdict;
}

std::string BrakeRefusalText(const MaxDelete& limit, const BrakeVerdict& verdict, bool counts) {
  std::string text = "nobody deleted: " + std::to_string(verdict.wouldDelete) +
                     " would be, over --max-delete " + limit.Word();
  // A plain number already stands in the limit's word, so brackets would only repeat it.
  if (!limit.share && !counts) return text;
  text += " (" + std::to_string(verdict.allowed);
  if (counts) text += " of the " + std::to_string(verdict.inUse) + " in use";
  return text + ")";
}

std::string BrakeSuspectText(const BrakeVerdict& verdict, std::string_view lastCall) {
  switch (verdict.suspect) {
    case BrakeSuspect::kNone: return "";
    case BrakeSuspect::kClock:
      return "is the clock right? it says " + verdict.todayText + ", the newest last call is " +
             std::string(lastCall);
    case BrakeSuspect::kDayCount:
      return "is the day count right? the last call is " + std::string(lastCall) + ", " +
             std::to_string(verdict.fewestDays) + " days ago";
  }
  return "";
}

std::string BrakeDryRunText(const MaxDelete& limit, const BrakeVerdict& verdict) {
  return "--max-delete " + limit.Word() +
         (verdict.refuses ? " would stop it: at most " : " lets it through: at most ") +
         std::to_string(verdict.allowed) + " of the " + std::to_string(verdict.inUse) + " in use";
}
