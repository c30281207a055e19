#include "undo/undo_runs.h"

#include <gtest/gtest.h>

#include <string>

#include "userbase/host_records.h"

namespace {

// The decision on a pair as it is now: restored only when it holds what the purge wrote, or what
// a run that stopped between the pair's two writes (the user record first) can have left, and
// only the shape that run leaves.
TEST(LeaveReason, RestoresWhatThePurgeWroteAndOnlyTheHalfThatTheRunStoppedThereLeaves) {
  LogEntry deletion;
  deletion.event = LogEvent::kDelete;
  deletion.record = 4;
  deletion.name = "AWAY";
  deletion.statusWord = 0x4142;
  deletion.deletedFlag = 0;
  const HalfWritten none;
  const HalfWritten byPurge{true, false};
  const HalfWritten byUndo{false, true};
  const struct {
    const char* what;
    uint16_t status;
    uint8_t flag;
    HalfWritten half;
    std::string reason;
  } cases[] = {
      {"as the purge wrote it", 16, 1, none, ""},
      {"the purge's user record alone", 16, 0, byPurge, ""},
      {"the purge's user record alone, no purge stopped there", 16, 0, none, "deletion flag now 0"},
      {"the purge's user record alone, an undo stopped there", 16, 0, byUndo,
       "deletion flag now 0"},
      {"the undo's user record alone", 0x4142, 1, byUndo, ""},
      {"the undo's user record alone, a purge stopped there", 0x4142, 1, byPurge,
       "status word now 16706"},
      {"as before the purge, a purge stopped there", 0x4142, 0, byPurge, "as before the purge"},
      {"as before the purge, an undo stopped there", 0x4142, 0, byUndo, "as before the purge"},
      {"as before the purge, nothing stopped there", 0x4142, 0, none, "status word now 16706"},
      {"flagged again", 16, 2, byPurge, "deletion flag now 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserRecord user;
    SetTextField(user.bytes.data() + UserRecord::kUserNameOffset, 250, ShortText("AWAY"));
    SetStatusWord(user, c.status);
    UserIndexRecord index;
    SetDeletedFlag(index, c.flag);
    EXPECT_EQ(LeaveReason(deletion, c.half, user.bytes.data(), index.bytes.data()), c.reason);
  }
  UserRecord renamed;
  SetTextField(renamed.bytes.data() + UserRecord::kUserNameOffset, 250, ShortText("AWAX"));
  SetStatusWord(renamed, 16);
  UserIndexRecord index;
  SetDeletedFlag(index, 1);
  EXPECT_EQ(LeaveReason(deletion, byPurge, renamed.bytes.data(), index.bytes.data()), "renamed");
  EXPECT_EQ(LeaveReason(deletion, none, nullptr, index.bytes.data()), "record gone");
}

}  // namespace
