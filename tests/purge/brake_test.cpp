/*
 * Checks how a limit on deletions is read from text and how it is judged against the users of a
 * walk. ReadMaxDelete gives the limit as a number or a share; Counted sends hand-made users
 * through a BrakeCount, which passes each on to a progress line, and JudgeBrake weighs the limit
 * against that count. No user base is read: the users are tables in the tests.
 */
#include "purge/brake.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_text.h"
#include "userbase/decision.h"

namespace {

TEST(ReadMaxDelete, ANumberOfUsersOrAShareOfThoseInUse) {
  const struct {
    std::string text;
    bool read;
    std::string word;
    int32_t allowedOf200;  // of 200 users in use
  } cases[] = {
      {"0", true, "0", 0},
      {"500", true, "500", 500},
      {"2147483647", true, "2147483647", 2147483647},
      {"007", true, "7", 7},
      {"10%", true, "10%", 20},
      {"0%", true, "0%", 0},
      {"100%", true, "100%", 200},
      {"33%", true, "33%", 66},  // rounded down
      {"2147483648", false, "", 0},
      {"101%", false, "", 0},
      {"-1", false, "", 0},
      {"%", false, "", 0},
      {"10 %", false, "", 0},
      {"1.5%", false, "", 0},
      {"ten", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MaxDelete limit;
    std::string why;
    EXPECT_EQ(ReadMaxDelete(c.text, &limit, &why), c.read);
    // A refused text must leave the limit not given and put a reason in why; an accepted one
    // leaves why empty.
    EXPECT_EQ(limit.given, c.read);
    EXPECT_EQ(why.empty(), c.read);
    if (!c.read) continue;
    EXPECT_EQ(limit.Word(), c.word);
    EXPECT_EQ(limit.Allowed(200), c.allowedOf200);
  }
  MaxDelete all;
  std::string why;
  ASSERT_TRUE(ReadMaxDelete("100%", &all, &why));
  // The product 100 * 2147483647 does not fit in 32 bits, so a share worked out in int32_t would
  // overflow here.
  EXPECT_EQ(all.Allowed(2147483647), 2147483647);
  EXPECT_EQ(all.Allowed(0), 0);
}


struct User {
  Decision decision;
  uint8_t flag;
  int16_t days;
  const char* lastCall;
  const char* name;
};

// Plays the part of the walk over the user base: it numbers the users in table order and hands
// each to the count.
BrakeCount Counted(const std::vector<User>& users, KeepList keep, ProgressLine* shown) {
  BrakeCount count(*shown, std::move(keep));
  int32_t record = 0;
  for (const User& u : users) {
    // The bytes last for one turn of the loop only, so Seen has to take what it needs from them
    // before it returns.
    uint8_t index[75] = {};
    index[74] = u.flag;
    WalkedUser walked;
    // Record numbers start at 0 and the scanned count at 1, so the first user is record 0 with a
    // count of 1.
    walked.recordNumber = record;
    walked.scannedCount = ++record;
    walked.decision = u.decision;
    walked.inactiveDays = u.days;
    walked.lastCall = u.lastCall;
    walked.name = u.name;
    // A locked user comes without index bytes, so the count must cope with a null pointer here.
    walked.indexBytes = u.decision == Decision::kLocked ? nullptr : index;
    count.Seen(walked);
  }
  return count;
}

// Who is in use, who would be deleted, and what is likely wrong when the brake refuses and
// nobody that could be deleted called within the day count: a clock years ahead, else the day
// count.
TEST(JudgeBrake, RefusesOverItsLimitAndNamesTheClockOrTheDayCountWhenNobodyCalled) {
  // Deleted, guarded and locked users are not in use: the first case walks five users and expects
  // 2, the sysop and the one away.
  const User sysop{Decision::kKept, 0, 1, "12-21-26", "SYSOP"};
  const User deleted{Decision::kAlreadyDeleted, 1, 900, "06-15-98", "GONE"};
  const User guarded{Decision::kProtected, 2, 900, "06-15-98", "GUARD"};
  const User locked{Decision::kLocked, 0, 0, "", ""};
  const auto away = [](int16_t days, const char* lastCall) {
    return User{Decision::kDelete, 0, days, lastCall, "AWAY"};
  };
  const struct {
    const char* what;
    std::vector<User> users;
    std::string keep;
    std::string limit;
    int16_t days;
    int32_t inUse;
    int32_t allowed;
    bool refuses;
    std::string suspect;
  } cases[] = {
      {"under", {sysop, away(100, "09-13-26"), deleted, guarded, locked}, "", "2", 90, 2, 2, false,
       ""},
      {"at", {sysop, away(100, "09-13-26"), away(90, "09-23-26")}, "", "2", 90, 3, 2, false, ""},
      {"over, someone called", {sysop, away(100, "09-13-26"), away(90, "09-23-26")}, "", "1", 90, 3,
       1, true, ""},
      {"a share, rounded down", {sysop, away(100, "09-13-26"), away(90, "09-23-26")}, "", "66%", 90,
       3, 1, true, ""},
      {"a share", {sysop, away(100, "09-13-26"), away(90, "09-23-26")}, "", "67%", 90, 3, 2, false,
       ""},
      {"a clock eleven years ahead", {away(4045, "01-02-27"), away(4100, "11-08-26"), deleted},
       "", "10%", 90, 2, 0, true,
       "is the clock right? it says 01-19-38, the newest last call is 01-02-27"},
      {"the kept sysop who called is no user that could be deleted",
       {sysop, away(12, "12-10-26"), away(14, "12-08-26")}, "#0", "1", 9, 3, 1, true,
       "is the day count right? the last call is 12-10-26, 12 days ago"},
      {"a day count of 900 that meant 90", {away(1000, "03-28-24"), away(1100, "12-19-23")}, "",
       "1", 900, 2, 1, true,
       "is the day count right? the last call is 03-28-24, 1000 days ago"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeepList keep;
    std::string why;
    if (!c.keep.empty()) {
      ASSERT_TRUE(keep.Add(c.keep, &why));
    }
    MaxDelete limit;
    ASSERT_TRUE(ReadMaxDelete(c.limit, &limit, &why));
    Console console;
    console.Initialise(7);
    ProgressLine shown(console);
    const BrakeCount count = Counted(c.users, keep, &shown);
    // Each user went on to the progress line.
    shown.Show();
    // The two spaces pad the count to three cells, which holds only while every case has fewer
    // than ten users.
    EXPECT_EQ(CellsText(console, 1, 1, 3), "  " + std::to_string(c.users.size()));
    int32_t wouldDelete = 0;
    for (const User& u : c.users) wouldDelete += u.decision == Decision::kDelete ? 1 : 0;
    for (std::size_t k = 0; k < c.users.size(); ++k) {
      // The place in the table serves as the record number, since Counted numbers the users from
      // 0.
      EXPECT_EQ(count.Chosen().Holds(static_cast<int32_t>(k)),
                c.users[k].decision == Decision::kDelete);
    }
    const BrakeVerdict verdict = JudgeBrake(limit, count, wouldDelete, c.days, "01-19-38");
    EXPECT_EQ(verdict.inUse, c.inUse);
    // Of three users in use, 66% is 1.98, so one deletion is allowed and two are refused; 67% is
    // 2.01 and lets both through.
    EXPECT_EQ(verdict.allowed, c.allowed);
    EXPECT_EQ(verdict.refuses, c.refuses);
    // Without a keep word the sysop, who called a day ago, counts as a user that could be deleted,
    // so a refusal names no suspect. Kept by #0, that user drops out, and the newest call left is
    // 12 days old, beyond the day count of 9.
    EXPECT_EQ(BrakeSuspectText(verdict, verdict.newestLastCall), c.suspect);
  }
}

}  // namespace
