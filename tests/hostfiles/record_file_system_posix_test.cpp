#include "hostfiles/record_file_system.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>  // mkdtemp
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostfiles/posix_files.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUserSize = 1294;

// Record k of a test file: every byte depends on k and its offset, so a misplaced read shows.
std::vector<uint8_t> RecordBytes(int k, std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(k * 31 + i);
  return bytes;
}

class SystemRecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dormcut-posixfiles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  ShortText Name(const std::string& relative) const { return ShortText(Path(relative)); }

  // A file of `count` records of `size` bytes and then `extra` more bytes.
  void MakeRecords(const std::string& relative, std::size_t size, int count, std::size_t extra = 0) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream out(Path(relative), std::ios::binary);
    for (int k = 0; k < count; ++k) {
      const std::vector<uint8_t> bytes = RecordBytes(k, size);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    }
    out << std::string(extra, 'x');
  }

  std::vector<uint8_t> Contents(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  int OpenError(const ShortText& name, FileAccess access = FileAccess::kReadWrite) {
    return files_->NewRecordFile()->Open(name, kUserSize, access);
  }

  std::unique_ptr<FileSystem> files_ = NewSystemFileSystem();
  std::string dir_;
};

TEST_F(SystemRecordFileTest, MissingFilesAndDirectoriesAreNeverCreated) {
  MakeRecords("bbs/users.dat", kUserSize, 1);
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {Path("bbs/nosuch.dat"), file_error::kFileNotFound},
      {Path("nodir/users.dat"), file_error::kPathNotFound},
      {Path("nodir\\deeper\\users.dat"), file_error::kPathNotFound},
      {Path("bbs/users.dat/users.idx"), file_error::kPathNotFound},
      {Path("bbs"), file_error::kAccessDenied},
      {Path("bbs\\"), file_error::kAccessDenied},
      {"/dev/null", file_error::kAccessDenied},
      {"", file_error::kFileNotFound},
      {Path("bbs/users.dat") + std::string(1, '\0'), file_error::kFileNotFound},
  };
  for (const auto& c : cases) {
    for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kReadOnly}) {
      EXPECT_EQ(OpenError(ShortText(c.name), access), c.error) << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(Path("bbs/nosuch.dat")));
  EXPECT_FALSE(fs::exists(Path("nodir")));
}

TEST_F(SystemRecordFileTest, NamesAreOpenedWholeButACutNameIsNotOpened) {
  // A name whose first 255 characters name an existing file, and a name far over 79 characters.
  const std::string longName = std::string(255 - dir_.size() - 1, 'a');
  MakeRecords(longName, kUserSize, 1);
  ASSERT_EQ(Path(longName).size(), 255u);
  EXPECT_EQ(OpenError(ShortText(Path(longName)) + "/users.dat"), file_error::kNameTooLong);
  EXPECT_EQ(OpenError(ShortText(Path(longName) + std::string(45, 'b'))), file_error::kNameTooLong);
  EXPECT_EQ(OpenError(Name(longName)), 0);
}

TEST_F(SystemRecordFileTest, NamesMatchWithoutRegardToCaseWhenNoExactOneExists) {
  MakeRecords("Data/USERS.DAT", kUserSize, 1);
  MakeRecords("Data/users.idx", kUserSize, 2);
  MakeRecords("Data/USERS.IDX", kUserSize, 3);
  MakeRecords("Data/Users.Idx", kUserSize, 4);
  std::string backslashed = Path("");
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

  const struct {
    std::string name;
    int records;  // tells the files apart
  } cases[] = {
      {Path("data/users.dat"), 1},
      {Path("DATA/Users.Dat"), 1},
      {backslashed + "DATA\\users.dat", 1},
      {Path("Data/users.idx"), 2},  // the exact name wins
      {Path("Data/Users.Idx"), 4},
      {Path("data/uSERS.idx"), 3},  // else the first in byte order: USERS.IDX
  };
  for (const auto& c : cases) {
    std::unique_ptr<RecordFile> file = files_->NewRecordFile();
    ASSERT_EQ(file->Open(ShortText(c.name), kUserSize), 0) << c.name;
    ASSERT_EQ(file->Seek(c.records - 1), 0);
    std::vector<uint8_t> record(kUserSize);
    EXPECT_EQ(file->Read(record.data()), 0) << c.name;
    bool atEnd = false;
    ASSERT_EQ(file->AtEnd(&atEnd), 0);
    EXPECT_TRUE(atEnd) << c.name;
  }
}

TEST_F(SystemRecordFileTest, ADriveIsADirectoryOfThatNameInTheCurrentDirectory) {
  MakeRecords("c:/BBS/tarnwick.dat", kUserSize, 1);
  MakeRecords("elsewhere/users.dat", kUserSize, 1);
  fs::create_directory_symlink(Path("elsewhere"), Path("D:"));
  struct InDirectory {  // back to where the runner was, however the test ends
    explicit InDirectory(const std::string& dir) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(saved); }
    fs::path saved = fs::current_path();
  } inDirectory(dir_);
  const char* names[] = {"C:\\BBS\\TARNWICK.DAT", "c:\\bbs\\tarnwick.dat", "C:BBS\\tarnwick.dat",
                         "c:/BBS/tarnwick.dat", "d:\\USERS.DAT", "D:users.dat"};
  for (const char* name : names) EXPECT_EQ(OpenError(name), 0) << name;
  EXPECT_EQ(OpenError("E:\\users.dat"), file_error::kPathNotFound);
}

TEST_F(SystemRecordFileTest, AMappedDriveIsItsDirectoryFromAnyCurrentDirectory) {
  MakeRecords("dosbox/c/BBS/DATA/USERS.DAT", kUserSize, 1);
  MakeRecords("dosbox/d/users.idx", kUserSize, 2);
  MakeRecords("C Drive/BBS/users.dat", kUserSize, 3);
  MakeRecords("c:/BBS/DATA/users.dat", kUserSize, 4);  // an unmapped drive's directory
  MakeRecords("e:/users.dat", kUserSize, 5);
  struct InDirectory {  // back to where the runner was, however the test ends
    explicit InDirectory(const std::string& dir) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(saved); }
    fs::path saved = fs::current_path();
  } inDirectory(dir_);
  const struct {
    std::vector<std::string> mappings;
    std::string name;
    int records;  // tells the files apart; 0: not found
  } cases[] = {
      // A letter: the rest of the name matched as ever, in any case and with either separator.
      {{"C:=" + Path("dosbox/c")}, "C:\\BBS\\DATA\\users.dat", 1},
      {{"c:=" + Path("dosbox/c") + "/"}, "C:bbs/data\\Users.Dat", 1},
      {{"C:=dosbox/c"}, "c:\\BBS\\DATA\\USERS.DAT", 1},  // a directory of the current one
      {{"C:=" + Path("C Drive")}, "C:\\BBS\\USERS.DAT", 3},
      // Two letters, each its own.
      {{"C:=" + Path("dosbox/c"), "D:=" + Path("dosbox/d")}, "D:\\USERS.IDX", 2},
      {{"C:=" + Path("dosbox/c"), "D:=" + Path("dosbox/d")}, "C:\\BBS\\DATA\\users.dat", 1},
      // A letter not mapped is a directory of that name, as without a map.
      {{"D:=" + Path("dosbox/d")}, "C:\\BBS\\DATA\\users.dat", 4},
      {{"C:=" + Path("dosbox/c")}, "E:\\users.dat", 5},
      {{}, "C:\\BBS\\DATA\\users.dat", 4},
      // The mapped directory is taken as written, and only it: no fall-back to "c:".
      {{"C:=" + Path("DOSBOX/C")}, "C:\\BBS\\DATA\\users.dat", 0},
      {{"C:=" + Path("dosbox/c")}, "C:\\BBS\\users.dat", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mappings) + " " + c.name);
    DriveMap drives;
    for (const std::string& mapping : c.mappings) {
      ASSERT_EQ(drives.Add(mapping), DriveMap::Added::kAdded);
    }
    std::unique_ptr<FileSystem> files = NewSystemFileSystem();
    ASSERT_TRUE(files->MapDrives(drives));
    std::unique_ptr<RecordFile> file = files->NewRecordFile();
    const int error = file->Open(ShortText(c.name), kUserSize);
    if (c.records == 0) {
      EXPECT_NE(error, 0);
      continue;
    }
    ASSERT_EQ(error, 0);
    ASSERT_EQ(file->Seek(c.records - 1), 0);
    std::vector<uint8_t> record(kUserSize);
    EXPECT_EQ(file->Read(record.data()), 0);
    bool atEnd = false;
    ASSERT_EQ(file->AtEnd(&atEnd), 0);
    EXPECT_TRUE(atEnd);
  }
  // Text files (the purge log) are found and made through the same map.
  DriveMap drives;
  ASSERT_EQ(drives.Add("C:=" + Path("dosbox/c")), DriveMap::Added::kAdded);
  ASSERT_TRUE(files_->MapDrives(drives));
  std::unique_ptr<TextFile> log;
  ASSERT_EQ(files_->OpenTextFile("C:\\BBS\\DATA\\dormcut.log", TextAccess::kCreateOrAppend,
                                 "C:\\BBS\\DATA\\users.dat", &log),
            0);
  ASSERT_EQ(log->Close(), 0);
  EXPECT_TRUE(fs::is_regular_file(Path("dosbox/c/BBS/DATA/dormcut.log")));
  EXPECT_FALSE(fs::exists(Path("c:/BBS/DATA/dormcut.log")));
}

TEST_F(SystemRecordFileTest, AFileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  MakeRecords("users.dat", kUserSize, 1);
  fs::permissions(Path("users.dat"), fs::perms::owner_read | fs::perms::group_read |
                                         fs::perms::others_read);
  EXPECT_EQ(OpenError(Name("users.dat")), file_error::kAccessDenied);

  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize, FileAccess::kReadOnly), 0);
  std::vector<uint8_t> record(kUserSize);
  EXPECT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(file->WriteInRecord(0, 252, record.data(), 2), file_error::kAccessDenied);
  EXPECT_EQ(file->Close(), 0);
}

// A symbolic link at the name's last part, dangling or to a file, to a directory or found
// without regard to case, is refused as such unless the open follows it (tarnwick.dat in the
// host directory); what it points to is neither opened nor changed. A link on the way, to the
// directory, is followed.
TEST_F(SystemRecordFileTest, ALinkAtTheNamesEndIsRefusedUnlessFollowed) {
  MakeRecords("root/shadow", kUserSize, 2);
  fs::create_directories(Path("data"));
  fs::create_directory_symlink(Path("root"), Path("linked"));
  const std::vector<uint8_t> before = Contents("root/shadow");
  const struct {
    const char* what;
    std::string target;  // what the link points to
    std::string at;      // where it is planted, found by the name data/users.dat
    int followed;        // the open's status when it follows the link
  } cases[] = {
      {"a link to a file", Path("root/shadow"), "data/users.dat", 0},
      {"a relative link", "../root/shadow", "data/users.dat", 0},
      {"a link of another case", Path("root/shadow"), "data/USERS.DAT", 0},
      {"a dangling link", Path("root/missing"), "data/users.dat", file_error::kFileNotFound},
      {"a link to a directory", Path("root"), "data/users.dat", file_error::kAccessDenied},
      {"a link to itself", Path("data/users.dat"), "data/users.dat", file_error::kPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.target, Path(c.at));
    for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kReadOnly}) {
      std::unique_ptr<RecordFile> file = files_->NewRecordFile();
      EXPECT_EQ(file->Open(Name("data/users.dat"), kUserSize, access), file_error::kSymbolicLink);
      std::vector<uint8_t> record(kUserSize, 0x10);
      EXPECT_EQ(file->WriteInRecord(0, 0, record.data(), kUserSize), file_error::kNotOpen);
      EXPECT_EQ(file->Open(Name("data/users.dat"), kUserSize, access, LastLink::kFollowed),
                c.followed);
    }
    fs::remove(Path(c.at));
  }
  EXPECT_EQ(Contents("root/shadow"), before);
  EXPECT_FALSE(fs::exists(Path("root/missing")));
  EXPECT_EQ(OpenError(Name("linked/shadow")), 0);
}

// Which file an open record file is: the same by every name of it (a hard link, a name of
// another case, a followed link), another file's differs. A file of more than one name is opened
// only where links are followed: where they are refused, a hard link is refused too, by either
// name.
TEST_F(SystemRecordFileTest, AnOpenFileKnowsWhichFileItIs) {
  MakeRecords("data/users.dat", kUserSize, 1);
  MakeRecords("data/users.idx", 75, 1);
  fs::create_hard_link(Path("data/users.dat"), Path("data/other.idx"));
  fs::create_symlink(Path("data/users.dat"), Path("data/pointer"));
  const auto identity = [&](const std::string& relative, LastLink lastLink) {
    std::unique_ptr<RecordFile> file = files_->NewRecordFile();
    FileIdentity found;
    EXPECT_EQ(file->Open(Name(relative), 1, FileAccess::kReadOnly, lastLink), 0) << relative;
    EXPECT_EQ(file->Identity(&found), 0) << relative;
    return found;
  };
  const FileIdentity users = identity("data/users.dat", LastLink::kFollowed);
  EXPECT_EQ(identity("DATA/USERS.DAT", LastLink::kFollowed), users);
  EXPECT_EQ(identity("data/other.idx", LastLink::kFollowed), users);
  EXPECT_EQ(identity("data/pointer", LastLink::kFollowed), users);
  EXPECT_NE(identity("data/users.idx", LastLink::kRefused), users);
  for (const char* name : {"data/users.dat", "data/other.idx"}) {
    for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kReadOnly}) {
      std::unique_ptr<RecordFile> file = files_->NewRecordFile();
      EXPECT_EQ(file->Open(Name(name), 1, access), file_error::kMoreThanOneLink) << name;
    }
  }
}

// Another process holding a classic fcntl write lock (as a board node does) on `length` bytes
// from `offset` of `path` (0: to the end of the file and beyond), until this object is gone.
class OtherProcessLock {
 public:
  OtherProcessLock(const std::string& path, off_t offset, off_t length) {
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(done[1]);
      const int fd = open(path.c_str(), O_RDWR);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = offset;
      lock.l_len = length;
      const char answer = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1) _exit(1);
      char ignored;
      while (read(done[0], &ignored, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    done_ = done[1];
    char answer = 'n';
    held_ = child_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~OtherProcessLock() {
    if (done_ >= 0) close(done_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  OtherProcessLock(const OtherProcessLock&) = delete;
  OtherProcessLock& operator=(const OtherProcessLock&) = delete;
  bool Held() const { return held_; }

 private:
  pid_t child_ = -1;
  int done_ = -1;
  bool held_ = false;
};

// The record files' locks meet a board's classic record locks held by another process: its
// bytes are refused, the bytes beside them and the byte far beyond every record are not, except
// under a lock of the whole file; once it lets go, they are free.
TEST_F(SystemRecordFileTest, ABoardsRecordLockInAnotherProcessKeepsTheFileOutOfItsBytes) {
  MakeRecords("users.dat", kUserSize, 3);
  constexpr int64_t kFar = int64_t{1} << 62;
  const struct {
    off_t heldOffset, heldLength;
    int64_t offset, length;
    bool taken;
  } cases[] = {
      {kUserSize, kUserSize, kUserSize, kUserSize, false},
      {kUserSize, kUserSize, 2 * kUserSize - 1, 1, false},
      {kUserSize, kUserSize, 0, kUserSize, true},
      {kUserSize, kUserSize, 2 * kUserSize, kUserSize, true},
      {kUserSize, kUserSize, kFar, 1, true},
      {0, 0, kFar, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.heldOffset) + "+" + std::to_string(c.heldLength) +
                 " held, asking for " + std::to_string(c.offset));
    std::unique_ptr<RecordFile> file = files_->NewRecordFile();
    ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
    bool taken = false;
    {
      OtherProcessLock board(Path("users.dat"), c.heldOffset, c.heldLength);
      ASSERT_TRUE(board.Held());
      ASSERT_EQ(file->TryLock(c.offset, c.length, &taken), 0);
      EXPECT_EQ(taken, c.taken);
      if (taken) {
        ASSERT_EQ(file->Unlock(c.offset, c.length), 0);
      }
    }
    ASSERT_EQ(file->TryLock(c.offset, c.length, &taken), 0);
    EXPECT_TRUE(taken);
    EXPECT_EQ(file->Close(), 0);
  }
}

TEST(FileErrorFromErrno, GivesEverySystemErrorADosNumberOfTheSameMeaning) {
  const struct {
    int error;
    SystemCall call;
    int expected;
  } cases[] = {
      {ENOENT, SystemCall::kOther, 2},   {ENOTDIR, SystemCall::kOther, 3},
      {EMFILE, SystemCall::kOther, 4},   {EACCES, SystemCall::kWrite, 5},
      {EROFS, SystemCall::kOther, 5},    {ENOMEM, SystemCall::kRead, 8},
      {EINVAL, SystemCall::kRead, 87},   {ENOSPC, SystemCall::kWrite, 101},
      {EFBIG, SystemCall::kWrite, 101},  {EBADF, SystemCall::kRead, 103},
      {ENXIO, SystemCall::kRead, 152},   {ENODEV, SystemCall::kOther, 152},
      {EIO, SystemCall::kRead, 161},     {EIO, SystemCall::kWrite, 160},
      {EIO, SystemCall::kOther, 162},    {EBADMSG, SystemCall::kRead, 154},
      {EAGAIN, SystemCall::kRead, 162},  {ENETDOWN, SystemCall::kOther, 162},
      {ENOEXEC, SystemCall::kOther, 162}, {ENOLCK, SystemCall::kOther, 36},
      {EDEADLK, SystemCall::kOther, 33}, {EEXIST, SystemCall::kOther, 80},
      {ENAMETOOLONG, SystemCall::kOther, 206},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileErrorFromErrno(c.error, c.call), c.expected) << "errno " << c.error;
  }
  // No errno comes back as itself, whatever the call: its number means something else in DOS
  // (5 is "access denied", 100 "read past end", 103 "file not open").
  for (int error = 1; error < 134; ++error) {
    for (SystemCall call : {SystemCall::kRead, SystemCall::kWrite, SystemCall::kOther}) {
      const int dos = FileErrorFromErrno(error, call);
      EXPECT_TRUE(dos == 2 || dos == 3 || dos == 4 || dos == 5 || dos == 8 || dos == 33 ||
                  dos == 36 || dos == 80 || dos == 87 || dos == 101 || dos == 103 ||
                  (dos >= 150 && dos <= 162) || dos == 206)
          << "errno " << error << " gives " << dos;
    }
  }
}

}  // namespace

namespace {

// A record written and synced is in the file; a file not open cannot be synced.
TEST_F(SystemRecordFileTest, ARecordWrittenIsSyncedToTheDisk) {
  MakeRecords("data/users.dat", kUserSize, 2);
  auto file = files_->NewRecordFile();
  EXPECT_EQ(file->Sync(), file_error::kNotOpen);
  ASSERT_EQ(file->Open(Name("data/users.dat"), kUserSize), 0);
  const std::vector<uint8_t> record(kUserSize, 0x5A);
  ASSERT_EQ(file->WriteInRecord(1, 0, record.data(), kUserSize), 0);
  EXPECT_EQ(file->Sync(), 0);
  const std::vector<uint8_t> bytes = Contents("data/users.dat");
  EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin() + kUserSize));
  EXPECT_EQ(file->Close(), 0);
}

}  // namespace

namespace {

// Who decides what a name is: the first user other than root who owns a directory or a link on
// the way to it, every link followed, else the owner of what it leads to. Needs root, who alone
// can give a file to another user.
TEST_F(SystemRecordFileTest, TheOwnerOfANameIsWhoeverCouldChangeWhereItLeads) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kBoard = 54321;
  MakeRecords("root/host/tarnwick.dat", 10, 1);
  MakeRecords("board/host/tarnwick.dat", 10, 1);
  MakeRecords("board/own.dat", 10, 1);
  ASSERT_EQ(chown(Path("board").c_str(), kBoard, kBoard), 0);
  ASSERT_EQ(chown(Path("board/own.dat").c_str(), kBoard, kBoard), 0);
  fs::create_symlink(Path("board/host"), Path("root/into-board"));
  fs::create_symlink(Path("root/host"), Path("root/boards-link"));
  ASSERT_EQ(lchown(Path("root/boards-link").c_str(), kBoard, kBoard), 0);
  fs::create_symlink("host/tarnwick.dat", Path("root/relative"));
  const struct {
    const char* name;
    int error;
    uint32_t user;
  } cases[] = {
      {"root/host/", 0, 0},
      {"root/host/tarnwick.dat", 0, 0},
      {"root/host/../host/tarnwick.dat", 0, 0},
      {"root/relative", 0, 0},
      {"board/host/tarnwick.dat", 0, kBoard},   // a directory of the board's on the way
      {"board/own.dat", 0, kBoard},
      {"root/into-board/tarnwick.dat", 0, kBoard},  // root's link into the board's directory
      {"root/boards-link/tarnwick.dat", 0, kBoard},  // the board's link into root's directory
      {"root/host/missing", file_error::kFileNotFound, 0},
  };
  for (const auto& c : cases) {
    FileOwner owner;
    EXPECT_EQ(files_->OwnerOf(Name(c.name), &owner), c.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(owner.user, c.user) << c.name;
    }
  }
  // A relative name is on the way from the current directory's own.
  const fs::path here = fs::current_path();
  fs::current_path(Path("board"));
  FileOwner owner;
  EXPECT_EQ(files_->OwnerOf(ShortText("host/tarnwick.dat"), &owner), 0);
  EXPECT_EQ(owner.user, kBoard);
  fs::current_path(here);
}

}  // namespace
