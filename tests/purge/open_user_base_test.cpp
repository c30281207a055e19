/*
 * Runs the opening of the host's files against an in-memory file system and checks what each
 * outcome leaves in the file log, on the console and in the returned result. Most tests describe a
 * host, let a callback spoil it once its files are built, and then run OpenUserBase, whose screen
 * line and RunEnd they compare. The last two call OpenHostFiles directly, without a console, and
 * look at the step, error and name it returns. The order of opening matters throughout:
 * tarnwick.dat comes first and supplies the path of users.dat and users.idx, so a failure there
 * must leave both unopened.
 */
#include "purge/open_user_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "hostfiles/file_error_text.h"
#include "purge/call_sites.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"
#include "support/screen_text.h"

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

// One byte, so one cell on the screen; the attribute checks below count their columns on that.
const std::string kBullet = "\xFE";

HostFixture TwoUsers() {
  HostFixture host;
  host.users = {{"FIRST", "01-01-20", 0}, {"SECOND", "12-22-26", 0}};
  return host;
}

void Replace(MemoryFileSystem& files, const std::string& name, std::size_t length) {
  Bytes bytes = files.Bytes(name);
  bytes.resize(length, 0x5C);
  files.AddFile(name, bytes);
}

void MakeReadOnly(MemoryFileSystem& files, const std::string& name) {
  files.AddFile(name, files.Bytes(name), true);
}

// OpenUserBase run on `host` after `spoil`, as the start-up leaves the console and the state; as
// root when `asRoot`.
struct Opening {
  // Declared first because `user` is built from it, and destroyed last, after the record files
  // that `base` holds.
  MemoryFileSystem files;
  MemoryProcessUser user{files};
  Console console;
  UserBase base;
  RunEnd end;
};

std::unique_ptr<Opening> OpenSpoiled(const HostFixture& host,
                                     const std::function<void(MemoryFileSystem&)>& spoil,
                                     bool asRoot = false) {
  auto opening = std::make_unique<Opening>();
  BuildHost(opening->files, host);
  opening->user.RunAsRoot(asRoot);
  // Runs after BuildHost, as it changes files that must already be there, and before OpenUserBase,
  // so that the failures it sets up meet the opening itself.
  spoil(opening->files);
  opening->console.Initialise(7);
  RunState state;
  state.hostPath = host.hostPath;
  opening->end =
      OpenUserBase(opening->console, opening->files, opening->user, state, opening->base);
  return opening;
}

// tarnwick.dat is only read: one that is read-only opens all the same.
TEST(OpenUserBase, OpensBothUserFilesAndWritesNothing) {
  // 10,000 bytes is the shortest configuration accepted (9,999 is fatal in a later test); anything
  // beyond that length is ignored.
  for (std::size_t configLength : {10000u, 10001u, 20000u}) {
    SCOPED_TRACE(configLength);
    const HostFixture host = TwoUsers();
    auto opening = OpenSpoiled(host, [&](MemoryFileSystem& f) {
      Replace(f, host.ConfigName(), configLength);
      if (configLength == 10000u) MakeReadOnly(f, host.ConfigName());
    });
    const MemoryFileSystem& files = opening->files;
    const Console& console = opening->console;
    UserBase& base = opening->base;
    const RunEnd& end = opening->end;
    EXPECT_TRUE(end.goesOn);
    ASSERT_TRUE(base.users && base.index);
    // Both stand at their first record, open for writing.
    int32_t record = -1;
    EXPECT_EQ(base.index->Position(&record), 0);
    EXPECT_EQ(record, 0);
    bool atEnd = true;
    EXPECT_EQ(base.users->AtEnd(&atEnd), 0);
    EXPECT_FALSE(atEnd);
    // The configuration is closed again by the time of return, while the two user files stay open
    // in `base`.
    EXPECT_EQ(files.Count(Op::kClose, host.ConfigName()), 1);
    EXPECT_EQ(files.Count(Op::kWrite), 0);
    for (int row = 1; row <= kScreenRows; ++row) EXPECT_FALSE(console.RowWritten(row));
  }
}

// These failures are not fatal: the run ends with status 1 and one line on the screen. The wording
// differs by file, "error open" for tarnwick.dat and "error opening" for the two user files, and
// gives no reason, so a missing file and a refused one read the same.
TEST(OpenUserBase, AFileThatWillNotOpenIsNamedAsItsNameWasBuilt) {
  const HostFixture host = TwoUsers();
  const std::string errorOpen = "  " + kBullet + " error open ";
  const std::string errorOpening = "  " + kBullet + " error opening ";
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> spoil;
    std::string line;
  } cases[] = {
      {"no tarnwick.dat", [&](MemoryFileSystem& f) { f.RemoveFile(host.ConfigName()); },
       errorOpen + "C:\\BBS\\tarnwick.dat"},
      {"tarnwick.dat open denied",
       [&](MemoryFileSystem& f) { f.FailNth(Op::kOpen, 1, 5, host.ConfigName()); },
       errorOpen + "C:\\BBS\\tarnwick.dat"},
      {"data path without its separator",
       [&](MemoryFileSystem& f) {
         // Only the path stored in tarnwick.dat changes; users.dat stays in C:\BBS\DATA\. Path and
         // name are joined as they stand, so C:\BBS\DATAusers.dat is looked for and not found.
         HostFixture unseparated = host;
         unseparated.dataPath = "C:\\BBS\\DATA";
         f.AddFile(host.ConfigName(), ConfigFileBytes(unseparated));
       },
       errorOpening + "C:\\BBS\\DATAusers.dat"},
      {"no users.dat", [&](MemoryFileSystem& f) { f.RemoveFile(host.UsersName()); },
       errorOpening + "C:\\BBS\\DATA\\users.dat"},
      {"read-only users.dat", [&](MemoryFileSystem& f) { MakeReadOnly(f, host.UsersName()); },
       errorOpening + "C:\\BBS\\DATA\\users.dat"},
      {"no users.idx", [&](MemoryFileSystem& f) { f.RemoveFile(host.IndexName()); },
       errorOpening + "C:\\BBS\\DATA\\users.idx"},
      {"read-only users.idx", [&](MemoryFileSystem& f) { MakeReadOnly(f, host.IndexName()); },
       errorOpening + "C:\\BBS\\DATA\\users.idx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto opening = OpenSpoiled(host, c.spoil);
    const MemoryFileSystem& files = opening->files;
    const Console& console = opening->console;
    const RunEnd& end = opening->end;
    EXPECT_FALSE(end.goesOn);
    EXPECT_FALSE(end.fatal);
    EXPECT_EQ(end.exitStatus, 1);
    EXPECT_EQ(RowText(console, 1), c.line);
    // The five cells are two blanks, the bullet, a blank and the first letter of the text, where
    // the colour changes from 3 to 7.
    EXPECT_EQ(CellAttributes(console, 1, 1, 5), Bytes({3, 3, 3, 3, 7}));
    EXPECT_EQ(console.CursorRow(), 2);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(files.Count(Op::kWrite), 0);
  }
}

// Run as root, a switch to the host's owner that the system refuses ends the run there with a
// line naming whose owner it was (as it is: no code in the name acts) and why, exit status 1:
// the host directory's, before anything is opened, or users.dat's (where root owns the host and
// tarnwick.dat), before users.dat is.
TEST(OpenUserBase, ASwitchToTheOwnerThatFailsEndsTheRunWithALineNamingWhose) {
  const FileOwner board{true, 1001, 1001};
  for (const char* dataPath : {"C:\\BBS\\DATA\\", "C:\\BBS\\@X0101@015\\"}) {
    for (bool boardsDirectory : {true, false}) {
      SCOPED_TRACE(std::string(dataPath) + (boardsDirectory ? ", the board's directory" : ""));
      HostFixture host = TwoUsers();
      host.dataPath = dataPath;
      const std::string whose = boardsDirectory ? host.hostPath : host.UsersName();
      auto refused = OpenSpoiled(
          host,
          [&](MemoryFileSystem& f) {
            f.SetOwner(whose, board);
            // No file name is given, so the first switch of owner fails wherever it comes. Only
            // `whose` has been given the owner `board`, which decides whether that is before the
            // first open or after tarnwick.dat.
            f.FailNth(Op::kOwner, 1, 5);
          },
          true);
      const Console& console = refused->console;
      EXPECT_FALSE(refused->end.goesOn);
      EXPECT_FALSE(refused->end.fatal);
      EXPECT_EQ(refused->end.exitStatus, 1);
      const std::string lead = "  " + kBullet + " could not work as the owner of ";
      const std::string reason = ": the user could not be taken, access denied (error 5)";
      EXPECT_EQ(CellsText(console, 1, 1, kScreenColumns) + RowText(console, 2),
                lead + whose + reason)
          << ScreenText(console);
      // The column, counted from 1, of the colon after the name: 35 + 7 + 1 = 43 for C:\BBS\. The
      // colon and blank have attribute 8, the reason 15. The check reads row 1, so a longer path
      // here must still leave these three cells on it.
      const int reasonAt = static_cast<int>((lead + whose).size()) + 1;
      EXPECT_EQ(CellAttributes(console, 1, 1, 5), Bytes({3, 3, 3, 3, 7}));
      EXPECT_EQ(CellAttributes(console, reasonAt, 1, 3), Bytes({8, 8, 15}));
      EXPECT_EQ(console.CursorRow(), 3);
      EXPECT_EQ(console.CursorColumn(), 1);
      // Nothing touches the files after the refused switch.
      EXPECT_EQ(refused->files.Log().back().operation, Op::kOwner);
      EXPECT_EQ(refused->files.Count(Op::kOpen), boardsDirectory ? 0 : 1);
      EXPECT_EQ(refused->files.Count(Op::kWrite), 0);
    }
  }
}

// Unlike a file that will not open, these end the run as fatal: the exit status is the error
// itself, `where` is the call site of the failed step, and row 1 stays empty.
TEST(OpenUserBase, AConfigurationThatCannotBeReadOrClosedIsFatal) {
  const HostFixture host = TwoUsers();
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> spoil;
    int error;
    CodeLocation where;
  } cases[] = {
      {"9,999 bytes", [&](MemoryFileSystem& f) { Replace(f, host.ConfigName(), 9999); }, 100,
       CallSite(FileStep::kReadConfig)},
      {"empty", [&](MemoryFileSystem& f) { Replace(f, host.ConfigName(), 0); }, 100,
       CallSite(FileStep::kReadConfig)},
      {"close fails", [](MemoryFileSystem& f) { f.FailNth(Op::kClose, 1, 6); }, 6,
       CallSite(FileStep::kCloseConfig)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto opening = OpenSpoiled(host, c.spoil);
    const MemoryFileSystem& files = opening->files;
    const Console& console = opening->console;
    const RunEnd& end = opening->end;
    EXPECT_FALSE(end.goesOn);
    EXPECT_TRUE(end.fatal);
    EXPECT_EQ(end.exitStatus, c.error);
    EXPECT_EQ(end.where.segment, c.where.segment);
    EXPECT_EQ(end.where.offset, c.where.offset);
    EXPECT_EQ(RowText(console, 1), "");
    // The one open is tarnwick.dat's; neither user file is tried.
    EXPECT_EQ(files.Count(Op::kOpen), 1);
  }
}

TEST(OpenHostFiles, ANameThatDidNotFitIsNotOpenedEvenWhenItsCutFormExists) {
  HostFixture host = TwoUsers();
  // The path is 251 characters and tarnwick.dat adds 12, making 263. Cut to 255, the name ends in
  // "tarn".
  host.hostPath = std::string(250, 'h') + "\\";
  MemoryFileSystem files;
  MemoryProcessUser user(files);
  BuildHost(files, host);
  const std::string cut = host.ConfigName().substr(0, 255);
  // A file really exists under the cut name, so an opening that used it would succeed and the test
  // would notice.
  files.AddFile(cut, files.Bytes(host.ConfigName()));
  UserBase base;
  const HostOpening outcome =
      OpenHostFiles(files, user, host.hostPath, FileAccess::kReadWrite, base);
  EXPECT_EQ(outcome.step, OpenStep::kConfigNotOpened);
  EXPECT_EQ(outcome.error, 206);
  EXPECT_EQ(FileErrorReason(outcome.error), "name too long (error 206)");
  EXPECT_EQ(outcome.name.String(), cut);
}

TEST(OpenHostFiles, ReadingOnlyOpensReadOnlyFiles) {
  const HostFixture host = TwoUsers();
  MemoryFileSystem files;
  MemoryProcessUser user(files);
  BuildHost(files, host);
  for (const std::string& name : {host.ConfigName(), host.UsersName(), host.IndexName()}) {
    MakeReadOnly(files, name);
  }
  UserBase base;
  const HostOpening outcome =
      OpenHostFiles(files, user, host.hostPath, FileAccess::kReadOnly, base);
  EXPECT_EQ(outcome.step, OpenStep::kOpened);
  EXPECT_EQ(outcome.error, 0);
  ASSERT_TRUE(base.users && base.index);
  std::vector<uint8_t> record(1294);
  EXPECT_EQ(base.users->Read(record.data()), 0);
  // Error 5 is access denied. The bytes at 252 and 253 are the two that a deletion changes in a
  // user's record; what is written here does not matter, since the write must be refused.
  EXPECT_EQ(base.users->WriteInRecord(0, 252, record.data(), 2), 5);
}

}  // namespace
