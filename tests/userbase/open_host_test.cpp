#include "userbase/open_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/host_fixture.h"
#include "support/memory_file_system.h"

namespace {

using Op = MemoryFileSystem::Operation;

const std::string kShadow = "C:\\ROOT\\shadow";

// What a board's user may plant in the data directory in place of users.dat or users.idx: a
// symbolic link, dangling or to a file of someone else's (or to the other user-base file), or
// users.idx as another name of users.dat. Each is refused as the file that would not open, with
// its reason, for the purge and the preview alike; nothing is written, and what a link points to
// is left as it was. tarnwick.dat, in the operator's host directory, may be a link.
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
       OpenStep::kIndexNotOpened, host.IndexName(), file_error::kSameAsUsers},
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
      BuildHost(files, host);
      files.AddFile(kShadow, shadow);
      const std::vector<uint8_t> users = files.Bytes(host.UsersName());
      c.plant(files);
      UserBase base;
      const OpenOutcome outcome = OpenHostFiles(files, host.hostPath, access, base);
      EXPECT_EQ(outcome.step, c.step);
      EXPECT_EQ(outcome.name.String(), c.name);
      EXPECT_EQ(outcome.error, c.error);
      EXPECT_EQ(files.Count(Op::kWrite), 0);
      EXPECT_EQ(files.Bytes(kShadow), shadow);
      if (files.HasFile(host.UsersName())) {
        EXPECT_EQ(files.Bytes(host.UsersName()), users);
      }
      EXPECT_FALSE(files.HasFile("C:\\ROOT\\none"));
    }
  }
}

}  // namespace
