#include "purge/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "purge/call_sites.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/screen_text.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

const CalendarDate kToday{2026, 12, 22};
const std::string kBullet = "\xFE";

struct Run {
  MemoryFileSystem files;
  std::map<std::string, Bytes> before;  // the host's files as the run found them
  Console console;
  RunEnd end;
};

HostFixture ThreeUsers() {
  HostFixture host;
  host.users = {{"GONE SINCE 1998", "06-15-98", 0},
                {"CALLED LAST WEEK", "12-15-26", 0},
                {"DELETED BEFORE", "01-01-20", 1}};
  return host;
}

std::unique_ptr<Run> RunOver(const HostFixture& host, const std::vector<std::string>& words,
                             const std::function<void(MemoryFileSystem&)>& spoil = nullptr) {
  auto run = std::make_unique<Run>();
  BuildHost(run->files, host);
  if (spoil) spoil(run->files);
  for (const std::string& name : {host.ConfigName(), host.UsersName(), host.IndexName()}) {
    if (run->files.HasFile(name)) run->before[name] = run->files.Bytes(name);
  }
  run->console.Initialise(7);
  run->end = RunPurge(run->console, run->files, words, kToday);
  return run;
}

// No operation of the run wrote to tarnwick.dat, and no file changed length.
void ExpectHostFilesKept(const Run& run, const HostFixture& host) {
  EXPECT_EQ(run.files.Count(Op::kWrite, host.ConfigName()), 0);
  for (const auto& [name, bytes] : run.before) {
    ASSERT_TRUE(run.files.HasFile(name)) << name;
    if (name == host.ConfigName()) {
      EXPECT_EQ(run.files.Bytes(name), bytes);
    } else {
      EXPECT_EQ(run.files.Bytes(name).size(), bytes.size()) << name;
    }
  }
}

TEST(RunPurge, PurgesTheHostAndEndsWithTheSummary) {
  const struct {
    std::vector<std::string> words;
    std::string hostPath;
    std::string dataPath;
  } cases[] = {
      {{"C:\\BBS", "90"}, "C:\\BBS\\", "C:\\BBS\\DATA\\"},
      {{"C:\\BBS\\", "$5A", "extra"}, "C:\\BBS\\", "D:\\USERS\\"},
      {{"/srv/bbs", "65626"}, "/srv/bbs/", "/srv/bbs/data/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    HostFixture host = ThreeUsers();
    host.hostPath = c.hostPath;
    host.dataPath = c.dataPath;
    auto run = RunOver(host, c.words);
    const Console& console = run->console;
    EXPECT_FALSE(run->end.fatal);
    EXPECT_EQ(run->end.exitStatus, 0);
    EXPECT_EQ(run->files.Bytes(host.UsersName()), UsersFileAfterPurge(host, {0}));
    EXPECT_EQ(run->files.Bytes(host.IndexName()), IndexFileAfterPurge(host, {0}));
    ExpectHostFilesKept(*run, host);
    EXPECT_EQ(run->files.Count(Op::kRead, host.ConfigName()), 1);
    EXPECT_EQ(run->files.Count(Op::kClose), 3);

    EXPECT_EQ(CellsText(console, 3, 8, 64), "  " + kBullet + " scanning for lazy users..   3 " +
                                                "DELETED BEFORE" + std::string(16, ' '));
    const std::string summary =
        "  " + kBullet + " phew! 3 users scanned, and 1 deleted, but 1 was already deleted!";
    EXPECT_EQ(CellsText(console, 3, 9, static_cast<int>(summary.size())), summary);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.CursorRow(), 18);
    EXPECT_TRUE(console.CursorVisible());
  }
}

TEST(RunPurge, EndsBeforeTheTitleScreenWithOneLineAfterTheBanner) {
  const HostFixture host = ThreeUsers();
  const std::string bullet = "  " + kBullet + " ";
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::function<void(MemoryFileSystem&)> spoil;
    std::string line;  // row 3; "" for a fatal end, whose message is not the console's
    int exitStatus;
    CodeLocation where;
  } cases[] = {
      {"no arguments", {}, nullptr, bullet + "Usage: dormcut [path] [daysOld]", 0, {}},
      {"path only", {"C:\\BBS"}, nullptr, bullet + "Usage: dormcut [path] [daysOld]", 0, {}},
      {"day count abc",
       {"C:\\BBS", "abc"},
       nullptr,
       bullet + "error in number-of-days (must be atleast one (1)): 0",
       0,
       {}},
      {"day count 40000",
       {"C:\\BBS", "40000"},
       nullptr,
       bullet + "error in number-of-days (must be atleast one (1)): -25536",
       0,
       {}},
      {"no tarnwick.dat",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.RemoveFile(host.ConfigName()); },
       bullet + "error open C:\\BBS\\tarnwick.dat",
       0,
       {}},
      {"tarnwick.dat of 9,999 bytes",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) {
         Bytes bytes = f.Bytes(host.ConfigName());
         bytes.resize(9999);
         f.AddFile(host.ConfigName(), bytes);
       },
       "",
       100,
       call_site::kReadConfig},
      {"data path without separator",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) {
         HostFixture unseparated = host;
         unseparated.dataPath = "C:\\BBS\\DATA";
         f.AddFile(host.ConfigName(), ConfigFileBytes(unseparated));
       },
       bullet + "error opening C:\\BBS\\DATAusers.dat",
       0,
       {}},
      {"no users.dat",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.RemoveFile(host.UsersName()); },
       bullet + "error opening C:\\BBS\\DATA\\users.dat",
       0,
       {}},
      {"no users.idx",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.RemoveFile(host.IndexName()); },
       bullet + "error opening C:\\BBS\\DATA\\users.idx",
       0,
       {}},
      {"read-only users.dat",
       {"C:\\BBS", "90"},
       [&](MemoryFileSystem& f) { f.AddFile(host.UsersName(), f.Bytes(host.UsersName()), true); },
       bullet + "error opening C:\\BBS\\DATA\\users.dat",
       0,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunOver(host, c.words, c.spoil);
    const Console& console = run->console;
    EXPECT_EQ(run->end.exitStatus, c.exitStatus);
    EXPECT_EQ(run->end.fatal, c.exitStatus != 0);
    EXPECT_EQ(run->end.where.segment, c.where.segment);
    EXPECT_EQ(run->end.where.offset, c.where.offset);
    EXPECT_EQ(RowText(console, 1), "");
    EXPECT_EQ(RowText(console, 2), bullet + "dormcut v0.30 fired up");
    EXPECT_EQ(RowText(console, 3), c.line);
    EXPECT_EQ(run->files.Count(Op::kWrite), 0);
    if (c.words.size() < 2 || c.words[1] == "abc" || c.words[1] == "40000") {
      EXPECT_TRUE(run->files.Log().empty());
    }
    ExpectHostFilesKept(*run, host);
  }
}

TEST(RunPurge, EndsAfterTheScanWithTheSummaryTheWarningOrAFatalWrite) {
  HostFixture host = ThreeUsers();
  const std::string warning =
      "  " + kBullet + " something went wrong when the userbase was read, try again!";
  const struct {
    const char* what;
    std::function<void(HostFixture&)> reshape;
    std::function<void(MemoryFileSystem&)> spoil;
    int row9Column;
    std::string row9;
    std::string row10;
    int exitStatus;
    CodeLocation where;
    std::vector<int> usersWritten;
  } cases[] = {
      {"empty users.dat", [](HostFixture& h) { h.users.clear(); }, nullptr, 3,
       "  " + kBullet + " phew! 0 users scanned, and 0 deleted", "", 0, {}, {}},
      {"a partial user record at the end", nullptr,
       [&](MemoryFileSystem& f) {
         Bytes bytes = f.Bytes(host.UsersName());
         bytes.resize(bytes.size() + 100, 0x20);
         f.AddFile(host.UsersName(), bytes);
       },
       1, warning, "    maybe it was accessed by another program!", 0, {}, {0}},
      {"users.idx shorter than users.dat", nullptr,
       [&](MemoryFileSystem& f) {
         Bytes bytes = f.Bytes(host.IndexName());
         bytes.resize(2 * 75);
         f.AddFile(host.IndexName(), bytes);
       },
       1, warning, "    maybe it was accessed by another program!", 0, {}, {0}},
      {"the first write fails", nullptr,
       [](MemoryFileSystem& f) { f.FailNth(Op::kWrite, 1, 101); }, 1, "", "", 101,
       call_site::kWriteUser, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostFixture shaped = host;
    if (c.reshape) c.reshape(shaped);
    auto run = RunOver(shaped, {"C:\\BBS", "90"}, c.spoil);
    const Console& console = run->console;
    EXPECT_EQ(run->end.exitStatus, c.exitStatus);
    EXPECT_EQ(run->end.fatal, c.exitStatus != 0);
    EXPECT_EQ(run->end.where.offset, c.where.offset);
    EXPECT_EQ(CellsText(console, 3, 8, 30), "  " + kBullet + " scanning for lazy users.. ");
    // Rows 9 and 10 keep the title picture beyond what was written over it.
    EXPECT_EQ(CellsText(console, c.row9Column, 9, static_cast<int>(c.row9.size())), c.row9);
    EXPECT_EQ(CellsText(console, 1, 10, static_cast<int>(c.row10.size())), c.row10);
    const Bytes& users = run->files.Bytes(shaped.UsersName());
    for (int k = 0; k < static_cast<int>(shaped.users.size()); ++k) {
      const bool written = std::find(c.usersWritten.begin(), c.usersWritten.end(), k) !=
                           c.usersWritten.end();
      EXPECT_EQ(users[k * 1294 + 252] == 16 && users[k * 1294 + 253] == 0, written) << k;
    }
    ExpectHostFilesKept(*run, shaped);
  }
}

// Every file operation of a purge, failed in turn: the opens and the scan's reads end the run
// with their own message, every other one is fatal with the system's error number, and the host's
// files keep their lengths whichever fails.
TEST(RunPurge, EveryFileOperationCanFailWithoutHarmingTheHost) {
  const HostFixture host = ThreeUsers();
  const std::vector<std::string> words = {"C:\\BBS", "90"};
  auto clean = RunOver(host, words);
  ASSERT_EQ(clean->end.exitStatus, 0);
  constexpr int kError = 29;
  for (Op op : {Op::kOpen, Op::kRead, Op::kWrite, Op::kSeek, Op::kPosition, Op::kAtEnd,
                Op::kClose}) {
    const int count = clean->files.Count(op);
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(OperationName(op)) + " " + std::to_string(n));
      auto run = RunOver(host, words, [&](MemoryFileSystem& f) { f.FailNth(op, n, kError); });
      const bool configRead = op == Op::kRead && n == 1;
      if (op == Op::kOpen) {
        EXPECT_FALSE(run->end.fatal);
        EXPECT_EQ(run->end.exitStatus, 0);
        EXPECT_NE(RowText(run->console, 3).find(" error open"), std::string::npos);
      } else if (op == Op::kRead && !configRead) {
        EXPECT_FALSE(run->end.fatal);
        EXPECT_EQ(run->end.exitStatus, 0);
        EXPECT_EQ(CellsText(run->console, 5, 9, 20), "something went wrong");
      } else {
        EXPECT_TRUE(run->end.fatal);
        EXPECT_EQ(run->end.exitStatus, kError);
      }
      ExpectHostFilesKept(*run, host);
    }
  }
}

}  // namespace
