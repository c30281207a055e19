// dormcut-undo --list-users: the users of a purge in a table, in CSV that a spreadsheet opens
// safely, and in exact JSON, each with what the files hold of it now.
#include "undo/run_users.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_fixture.h"
#include "support/undo_host.h"
#include "userbase/host_records.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deleted at 90 days: 0, 2, 3, 4 and 5; 1 called last week.
HostFixture Board() {
  HostFixture host;
  host.users = {{"=1+1", "06-15-98", 0},       {"CALLED LAST WEEK", "12-15-26", 0},
                {"Smith, \"Jo\"", "12-01-25", 0}, {"GOES BACK", "11-30-24", 0},
                {"RENAMED", "01-01-21", 0},    {"\x01\x1B[2J", "01-01-20", 0}};
  return host;
}

// The host after the purge: record 3 taken back by an undo, record 4 given to another user, and
// record 5's status word set by hand.
void AfterThePurge(MemoryFileSystem& files, const HostFixture& host) {
  ASSERT_EQ(PurgeHost(files, "90"), 0);
  ASSERT_EQ(UndoHost(files, {"--user", "#3"}).status, 0);
  Bytes users = files.Bytes(host.UsersName());
  users[4 * UserRecord::kSize + UserRecord::kUserNameOffset + 1] = 'Z';
  users[5 * UserRecord::kSize + UserRecord::kStatusWordOffset] = 3;
  files.AddFile(host.UsersName(), users);
}

TEST(ListUsers, ListsAPurgesUsersWithWhatTheFilesHoldNowInThreeForms) {
  const HostFixture host = Board();
  MemoryFileSystem files;
  BuildHost(files, host);
  AfterThePurge(files, host);
  const std::string log = FileText(files, host.LogName());

  const Undone table = UndoHost(files, {"--list-users"});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(table.out,
            "run 1, dormcut C:\\BBS 90 on 2026-12-22 04:00:00: 5 deleted\n\n"
            " record  last call    days  now                        name\n"
            "      0  06-15-98    10417  deleted                    =1+1\n"
            "      2  12-01-25      386  deleted                    Smith, \"Jo\"\n"
            "      3  11-30-24      752  as before the purge        GOES BACK\n"
            "      4  01-01-21     2181  renamed                    RENAMED\n"
            "      5  01-01-20     2547  status word now 3          \u263a\u2190[2J\n"
            "\n5 users run 1 deleted: 2 deleted still, 3 not\n");

  const Undone csv = UndoHost(files, {"--list-users", "--csv", "--run", "1"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "run,record,name,last_call,days_inactive,still_deleted,now\r\n"
            "1,0,'=1+1,06-15-98,10417,true,deleted\r\n"
            "1,2,\"Smith, \"\"Jo\"\"\",12-01-25,386,true,deleted\r\n"
            "1,3,GOES BACK,11-30-24,752,false,as before the purge\r\n"
            "1,4,RENAMED,01-01-21,2181,false,renamed\r\n"
            "1,5,\u263a\u2190[2J,01-01-20,2547,false,status word now 3\r\n");

  const Undone json = UndoHost(files, {"--json", "--list-users"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            "[\n"
            "{\"run\":1,\"record\":0,\"name\":\"=1+1\",\"last_call\":\"06-15-98\","
            "\"days_inactive\":10417,\"still_deleted\":true,\"now\":\"deleted\"},\n"
            "{\"run\":1,\"record\":2,\"name\":\"Smith, \\\"Jo\\\"\",\"last_call\":\"12-01-25\","
            "\"days_inactive\":386,\"still_deleted\":true,\"now\":\"deleted\"},\n"
            "{\"run\":1,\"record\":3,\"name\":\"GOES BACK\",\"last_call\":\"11-30-24\","
            "\"days_inactive\":752,\"still_deleted\":false,\"now\":\"as before the purge\"},\n"
            "{\"run\":1,\"record\":4,\"name\":\"RENAMED\",\"last_call\":\"01-01-21\","
            "\"days_inactive\":2181,\"still_deleted\":false,\"now\":\"renamed\"},\n"
            "{\"run\":1,\"record\":5,\"name\":\"\u263a\u2190[2J\",\"last_call\":\"01-01-20\","
            "\"days_inactive\":2547,\"still_deleted\":false,\"now\":\"status word now 3\"}\n"
            "]\n");
  // Read only: no line written, no lock taken.
  EXPECT_EQ(FileText(files, host.LogName()), log);
  EXPECT_EQ(files.TextFileLocksHeld(), 0);
}

// The default is the latest purge that deleted users: a later night that deleted nobody, and an
// undo, are passed over; --run names another, and must name a purge of this host.
TEST(ListUsers, ListsTheLatestPurgeThatDeletedUsersOrTheOneNamed) {
  const HostFixture host = Board();
  MemoryFileSystem files;
  BuildHost(files, host);
  const Undone none = UndoHost(files, {"--list-users"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "no purge of this host that deleted users is on record in "
                      "C:\\BBS\\DATA\\dormcut.log\n");
  const Undone noneAsJson = UndoHost(files, {"--list-users", "--json"});
  EXPECT_EQ(noneAsJson.out, "[\n]\n");

  ASSERT_EQ(PurgeHost(files, "90"), 0);               // run 1
  ASSERT_EQ(PurgeHost(files, "9000"), 0);             // run 2: nobody
  ASSERT_EQ(UndoHost(files, {"--user", "#0"}).status, 0);  // run 3
  const Undone latest = UndoHost(files, {"--list-users"});
  EXPECT_EQ(latest.out.substr(0, 7), "run 1, ") << latest.out;
  const Undone second = UndoHost(files, {"--list-users", "--run", "2"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("\n0 users run 2 deleted: 0 deleted still, 0 not\n"),
            std::string::npos)
      << second.out;
  const Undone undo = UndoHost(files, {"--list-users", "--run", "3"});
  EXPECT_EQ(undo.status, 1);
  EXPECT_EQ(undo.err, "dormcut-undo: run 3 is an undo, not a purge\n");
  EXPECT_EQ(UndoHost(files, {"--list-users", "--run", "9"}).err,
            "dormcut-undo: the log C:\\BBS\\DATA\\dormcut.log holds no run 9\n");
}

}  // namespace
