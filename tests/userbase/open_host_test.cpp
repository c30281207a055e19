#include "userbase/open_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"

namespace {

using Op = MemoryFileSystem::Operation;

const std::string kShadow = "C:\\ROOT\\shadow";

// What a board's user may plant in the data directory in place of users.dat or users.idx:
// - a symbolic link, dangling, to someone else's file, or to the other user-base file;
// - a hard link: users.idx as another name of users.dat, or either as another name of someone
//   else's file.
// Each is refused as the file that would not open, with its reason, for the purge and the preview
// alike; nothing is written, and what a link points to is left as it was. tarnwick.dat lies in
// the operator's host directory: it may be a link, and it is only ever read.
TEST(OpenHostFiles, ALinkPlantedInTheDataDirectoryIsRefusedAndWhatItPointsToIsLeftAlone) {
  HostFixture host;
  host.users = {{"FIRST", "01-01-20", 0}, {"SECOND", "12-22-26", 0}};
  const std::vector<uint8_t> shadow(3 * 1294, 0x5C);
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> plant;
    OpenStep step;
    std::string name;
    int error;
  } cases[] = {
      {"users.dat a link to a file",
       [&](MemoryFileSystem& f) { f.AddSymbolicLink(host.UsersName(), kShadow); },
       OpenStep::kUsersNotOpened, host.UsersName(), file_error::kSymbolicLink},
      {"users.dat a dangling link",
       [&](MemoryFileSystem& f) { f.AddSymbolicLink(host.UsersName(), "C:\\ROOT\\none"); },
       OpenStep::kUsersNotOpened, host.UsersName(), file_error::kSymbolicLink},
      {"users.idx a link to a file",
       [&](MemoryFileSystem& f) { f.AddSymbolicLink(host.IndexName(), kShadow); },
       OpenStep::kIndexNotOpened, host.IndexName(), file_error::kSymbolicLink},
      {"users.idx a dangling link",
       [&](MemoryFileSystem& f) { f.AddSymbolicLink(host.IndexName(), "C:\\ROOT\\none"); },
       OpenStep::kIndexNotOpened, host.IndexName(), file_error::kSymbolicLink},
      {"users.idx a link to users.dat",
       [&](MemoryFileSystem& f) { f.AddSymbolicLink(host.IndexName(), host.UsersName()); },
       OpenStep::kIndexNotOpened, host.IndexName(), file_error::kSymbolicLink},
      {"users.idx a hard link of users.dat",
       [&](MemoryFileSystem& f) { f.AddHardLink(host.IndexName(), host.UsersName()); },
       OpenStep::kUsersNotOpened, host.UsersName(), file_error::kMoreThanOneLink},
      {"users.dat a hard link of a file",
       [&](MemoryFileSystem& f) { f.AddHardLink(host.UsersName(), kShadow); },
       OpenStep::kUsersNotOpened, host.UsersName(), file_error::kMoreThanOneLink},
      {"users.idx a hard link of a file",
       [&](MemoryFileSystem& f) { f.AddHardLink(host.IndexName(), kShadow); },
       OpenStep::kIndexNotOpened, host.IndexName(), file_error::kMoreThanOneLink},
      {"users.idx users.dat by a link to its directory",
       [&](MemoryFileSystem& f) { f.AddThroughDirectoryLink(host.IndexName(), host.UsersName()); },
       OpenStep::kIndexNotOpened, host.IndexName(), file_error::kSameAsUsers},
      {"tarnwick.dat read-only", [&](MemoryFileSystem& f) {
         f.AddFile(host.ConfigName(), f.Bytes(host.ConfigName()), true);
       },
       OpenStep::kOpened, "", 0},
      {"tarnwick.dat a link to a file",
       [&](MemoryFileSystem& f) {
         f.AddFile("C:\\CONF\\tarnwick.dat", f.Bytes(host.ConfigName()));
         f.AddSymbolicLink(host.ConfigName(), "C:\\CONF\\tarnwick.dat");
       },
       OpenStep::kOpened, "", 0},
  };
  for (const auto& c : cases) {
    for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kReadOnly}) {
      SCOPED_TRACE(std::string(c.what) + (access == FileAccess::kReadOnly ? ", reading" : ""));
      MemoryFileSystem files;
      MemoryProcessUser user(files);
      BuildHost(files, host);
      files.AddFile(kShadow, shadow);
      c.plant(files);
      const bool usersThere = files.HasFile(host.UsersName());
      const std::vector<uint8_t> users = usersThere ? files.Bytes(host.UsersName()) : shadow;
      UserBase base;
      const HostOpening outcome = OpenHostFiles(files, user, host.hostPath, access, base);
      EXPECT_EQ(outcome.step, c.step);
      EXPECT_EQ(outcome.name.String(), c.name);
      EXPECT_EQ(outcome.error, c.error);
      EXPECT_EQ(files.Count(Op::kWrite), 0);
      EXPECT_EQ(files.Bytes(kShadow), shadow);
      if (usersThere) {
        EXPECT_EQ(files.Bytes(host.UsersName()), users);
      }
      EXPECT_FALSE(files.HasFile("C:\\ROOT\\none"));
    }
  }
}

// How a host is owned, and what opening it as root does then.
struct OwnerCase {
  const char* what;
  bool root;
  std::function<void(MemoryFileSystem&)> own;
  std::vector<std::string> steps;  // the operations, reads left out
  OpenStep step;
  std::string why;
};

// The operation number (from 1) of the users.dat open when the host opens.
int UsersOpenOperation(const HostFixture& host) {
  MemoryFileSystem files;
  MemoryProcessUser user(files);
  BuildHost(files, host);
  UserBase base;
  OpenHostFiles(files, user, host.hostPath, FileAccess::kReadWrite, base);
  int at = 0;
  while (files.Log()[at].name != host.UsersName()) ++at;
  return at + 1;
}

std::vector<OwnerCase> OwnerCases(const HostFixture& host) {
  const FileOwner board{true, 1001, 1001};
  const FileOwner other{true, 1002, 1002};
  const std::string config = host.ConfigName();
  const std::string users = host.UsersName();
  const std::string take = "owner user 1001";
  const std::vector<std::string> opened = {"open " + config, "close " + config, "open " + users,
                                           "open " + host.IndexName()};
  const auto with = [&](std::size_t at) {
    std::vector<std::string> steps = opened;
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at), take);
    return steps;
  };
  const auto owning = [](std::vector<std::string> names, FileOwner owner) {
    return [=](MemoryFileSystem& f) {
      for (const std::string& name : names) f.SetOwner(name, owner);
    };
  };
  const int usersOpen = UsersOpenOperation(host);
  return {
      {"the board's host", true, owning({host.hostPath, config, users}, board), with(0),
       OpenStep::kOpened, ""},
      {"root's tarnwick.dat in the board's directory", true, owning({host.hostPath}, board),
       with(0), OpenStep::kOpened, ""},
      {"the board's tarnwick.dat in root's directory", true, owning({config}, board), with(0),
       OpenStep::kOpened, ""},
      {"a link the board made in root's directory", true,
       [=](MemoryFileSystem& f) {
         f.AddFile("C:\\ROOT\\tarnwick.dat", f.Bytes(config));
         f.AddSymbolicLink(config, "C:\\ROOT\\tarnwick.dat");
         f.SetOwner(config, board);
       },
       with(0), OpenStep::kOpened, ""},
      {"root's tarnwick.dat in a directory within the board's", true, owning({"C:\\"}, board),
       with(0), OpenStep::kOpened, ""},
      {"root's host naming the board's user base", true, owning({users}, board), with(2),
       OpenStep::kOpened, ""},
      {"root's host naming a user base in the board's directory", true,
       owning({host.dataPath}, board), with(2), OpenStep::kOpened, ""},
      {"root's host and user base", true, owning({}, board), opened, OpenStep::kOpened, ""},
      {"tarnwick.dat made the board's once root had looked", true,
       [=](MemoryFileSystem& f) { f.BeforeNth(1, owning({config}, board)); }, with(1),
       OpenStep::kOpened, ""},
      {"users.dat made the board's once root had looked", true,
       [=](MemoryFileSystem& f) { f.BeforeNth(usersOpen, owning({users}, board)); }, with(3),
       OpenStep::kOpened, ""},
      {"a third user's tarnwick.dat in the board's directory", true,
       [=](MemoryFileSystem& f) {
         f.SetOwner(host.hostPath, board);
         f.SetOwner(config, other);
       },
       {take, "open " + config, "close " + config}, OpenStep::kNotOwner,
       "it belongs to user 1002, the host to user 1001"},
      {"a switch the system refuses", true,
       [=](MemoryFileSystem& f) {
         f.SetOwner(host.hostPath, board);
         f.FailNth(Op::kOwner, 1, 5);
       },
       {take}, OpenStep::kNotOwner, "the user could not be taken, access denied (error 5)"},
      {"not root", false, owning({host.hostPath, config, users}, other), opened,
       OpenStep::kOpened, ""},
  };
}

// Run as root, the process takes on the host's owner before it opens tarnwick.dat. The owner is
// that of the host directory, or of tarnwick.dat where root owns the directory; a directory on
// the way that another user owns makes that user the owner. Where all of that is root's, the
// owner of users.dat (or of a directory on the way to it) is taken on before users.dat is opened.
// A tarnwick.dat of a third user in a board's directory is refused before a byte of it is read,
// and so is a switch that the system refuses. Run by anyone else, no other user is taken on.
TEST(OpenHostFiles, RootWorksAsTheHostsOwnerBeforeItReadsAnythingOfTheHost) {
  HostFixture host;
  host.users = {{"FIRST", "01-01-20", 0}};
  for (const OwnerCase& c : OwnerCases(host)) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    MemoryProcessUser user(files);
    BuildHost(files, host);
    user.RunAsRoot(c.root);
    c.own(files);
    UserBase base;
    const HostOpening outcome =
        OpenHostFiles(files, user, host.hostPath, FileAccess::kReadWrite, base);
    std::vector<std::string> steps;
    for (const MemoryFileSystem::LoggedOperation& done : files.Log()) {
      if (done.operation != Op::kRead) {
        steps.push_back(OperationName(done.operation) + (" " + done.name));
      }
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(outcome.step, c.step);
    EXPECT_EQ(outcome.ownerWhy, c.why);
    if (c.step == OpenStep::kNotOwner) {
      EXPECT_EQ(files.Count(Op::kRead), 0);
      EXPECT_EQ(outcome.name.String(), c.steps.size() == 1 ? host.hostPath : host.ConfigName());
    }
  }
}

}  // namespace
