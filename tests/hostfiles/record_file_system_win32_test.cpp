#include "hostfiles/file_error_text.h"
#include "hostfiles/record_file_system.h"
#include "hostfiles/windows_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("dormcut-win32files-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++serial));
    fs::remove_all(dir_);
    ASSERT_TRUE(fs::create_directories(dir_));
    dirName_ = dir_.string();
    // The names below are given in code page 437; the directory's own must be plain ASCII.
    ASSERT_TRUE(std::all_of(dirName_.begin(), dirName_.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_, ignored);
  }

  // The DOS name of a file in the test directory, "\" between the components.
  ShortText Name(const std::string& relative) const { return ShortText(dirName_ + "\\" + relative); }
  fs::path Path(const std::wstring& relative) const { return dir_ / relative; }
  fs::path Path(const std::string& relative) const { return dir_ / relative; }

  // A file of `count` records of `size` bytes and then `extra` more bytes.
  void MakeRecords(const fs::path& path, std::size_t size, int count, std::size_t extra = 0) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (int k = 0; k < count; ++k) {
      const std::vector<uint8_t> bytes = RecordBytes(k, size);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    }
    out << std::string(extra, 'x');
  }

  std::vector<uint8_t> Contents(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  int OpenError(const ShortText& name, FileAccess access = FileAccess::kReadWrite) {
    return files_->NewRecordFile()->Open(name, kUserSize, access);
  }

  std::unique_ptr<FileSystem> files_ = NewSystemFileSystem();
  fs::path dir_;
  std::string dirName_;
};

TEST_F(SystemRecordFileTest, TheSystemsErrorNumbersComeBackAndNothingIsCreated) {
  MakeRecords(Path("bbs/users.dat"), kUserSize, 1);
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {dirName_ + "\\bbs\\nosuch.dat", ERROR_FILE_NOT_FOUND},
      {dirName_ + "\\nodir\\users.dat", ERROR_PATH_NOT_FOUND},
      {dirName_ + "/nodir/deeper/users.dat", ERROR_PATH_NOT_FOUND},
      {dirName_ + "\\bbs", ERROR_ACCESS_DENIED},  // a directory
      {"NUL", ERROR_ACCESS_DENIED},                // a device
      {"", ERROR_FILE_NOT_FOUND},
      {dirName_ + "\\bbs\\users.dat" + std::string(1, '\0'), ERROR_FILE_NOT_FOUND},
      {dirName_ + "\\BB?S\\tarnwick.dat", ERROR_INVALID_NAME},
      {dirName_ + "\\bbs\\users.dat\\users.idx", ERROR_PATH_NOT_FOUND},  // a file on the way
  };
  for (const auto& c : cases) {
    for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kReadOnly}) {
      EXPECT_EQ(OpenError(ShortText(c.name), access), c.error) << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(Path("bbs/nosuch.dat")));
  EXPECT_FALSE(fs::exists(Path("nodir")));
}

TEST_F(SystemRecordFileTest, NamesAreTheSystemsOwnInCodePage437) {
  MakeRecords(Path("Data/USERS.DAT"), kUserSize, 1);
  MakeRecords(Path(L"Data/B\u00e9n\u00e9dicte \u00c7\u00e5\u00df.dat"), kUserSize, 2);
  const struct {
    std::string name;
    int records;  // tells the files apart
  } cases[] = {
      {dirName_ + "\\Data\\USERS.DAT", 1},
      {dirName_ + "\\data\\users.dat", 1},  // the system takes names without regard to case
      {dirName_ + "/DATA/Users.Dat", 1},
      {dirName_ + "\\Data\\B\x82n\x82" "dicte \x80\x86\xE1.dat", 2},
      // A name typed on the command line, in UTF-8.
      {dirName_ + "\\Data\\B\xC3\xA9n\xC3\xA9" "dicte \xC3\x87\xC3\xA5\xC3\x9F.dat", 2},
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

TEST_F(SystemRecordFileTest, NamesAreOpenedWholeButACutNameIsNotOpened) {
  const std::string longName = std::string(255 - dirName_.size() - 1, 'a');
  MakeRecords(Path(longName), kUserSize, 1);
  ASSERT_EQ(Name(longName).Length(), 255u);
  EXPECT_FALSE(Name(longName).WasCut());
  EXPECT_EQ(OpenError(Name(longName)), 0);
  EXPECT_EQ(OpenError(Name(longName) + "\\users.dat"), file_error::kNameTooLong);
}

TEST_F(SystemRecordFileTest, TheReadOnlyAttributeRefusesReadingAndWriting) {
  MakeRecords(Path("users.dat"), kUserSize, 1);
  ASSERT_TRUE(SetFileAttributesW(Path("users.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(OpenError(Name("users.dat")), ERROR_ACCESS_DENIED);

  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize, FileAccess::kReadOnly), 0);
  std::vector<uint8_t> record(kUserSize);
  EXPECT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(file->WriteInRecord(0, 252, record.data(), 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(file->Close(), 0);
}

TEST_F(SystemRecordFileTest, OthersMayReadAndWriteTheFileButNotLockItAway) {
  MakeRecords(Path("users.dat"), kUserSize, 2);
  const auto openWith = [&](DWORD sharing) {
    return CreateFileW(Path("users.dat").c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };

  HANDLE host = openWith(FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(host, INVALID_HANDLE_VALUE);
  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  EXPECT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  // And once open, the file does not keep others out.
  HANDLE another = openWith(FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(another, INVALID_HANDLE_VALUE);
  if (another != INVALID_HANDLE_VALUE) CloseHandle(another);
  EXPECT_EQ(file->Close(), 0);
  CloseHandle(host);

  HANDLE exclusive = openWith(0);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenError(Name("users.dat")), ERROR_SHARING_VIOLATION);
  CloseHandle(exclusive);
}

// The purge log's text files: made only when asked, beside an existing model, appended to at the
// end, and refused where a record file would be.
TEST_F(SystemRecordFileTest, TextFilesAreMadeWhenAskedAndAppendedToAtTheirEnd) {
  MakeRecords(Path("data/users.dat"), kUserSize, 1);
  const ShortText model(dirName_ + "\\data\\users.dat");
  const ShortText log(dirName_ + "\\DATA\\dormcut.log");
  std::unique_ptr<TextFile> file;
  EXPECT_EQ(files_->OpenTextFile(log, TextAccess::kRead, model, &file), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(files_->OpenTextFile(log, TextAccess::kAppend, model, &file), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(files_->OpenTextFile(ShortText(dirName_ + "\\nodir\\x.log"),
                                 TextAccess::kCreateOrAppend, model, &file),
            ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(files_->OpenTextFile("NUL", TextAccess::kCreateOrAppend, model, &file),
            ERROR_ACCESS_DENIED);
  EXPECT_FALSE(fs::exists(Path("data/dormcut.log")));

  ASSERT_EQ(files_->OpenTextFile(log, TextAccess::kCreateOrAppend, model, &file), 0);
  EXPECT_EQ(file->Append("1\tfirst\n"), 0);
  {
    std::ofstream other(Path("data/dormcut.log"), std::ios::binary | std::ios::app);
    other << "2\tother\n";
  }
  EXPECT_EQ(file->Append("3\tlast\n"), 0);
  std::string text;
  EXPECT_EQ(ReadWholeTextFile(*file, &text), 0);
  EXPECT_EQ(text, "1\tfirst\n2\tother\n3\tlast\n");
  EXPECT_EQ(file->Close(), 0);

  ASSERT_EQ(files_->OpenTextFile(log, TextAccess::kAppend, model, &file), 0);
  EXPECT_EQ(file->Append("4\tmore\n5\tto"), 0);
  // A torn last line cut off; a length at or past the end changes nothing.
  EXPECT_EQ(file->Truncate(1000), 0);
  EXPECT_EQ(file->Truncate(static_cast<int64_t>(text.size()) + 6), 0);
  EXPECT_EQ(file->Append("\n"), 0);
  EXPECT_EQ(file->Close(), 0);
  const std::vector<uint8_t> bytes = Contents(Path("data/dormcut.log"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text + "4\tmore\n");

  ASSERT_TRUE(SetFileAttributesW(Path("data/dormcut.log").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(files_->OpenTextFile(log, TextAccess::kAppend, model, &file), ERROR_ACCESS_DENIED);
  ASSERT_EQ(files_->OpenTextFile(log, TextAccess::kRead, model, &file), 0);
  EXPECT_EQ(ReadWholeTextFile(*file, &text), 0);
  EXPECT_EQ(file->Close(), 0);
}

// A text file's lock covers the whole file, bytes appended later included: a second handle of
// the log is kept out while the holder appends and reads, until the holder's close.
TEST_F(SystemRecordFileTest, OneHandleAtATimeHoldsATextFilesLock) {
  MakeRecords(Path("data/users.dat"), kUserSize, 1);
  const ShortText model(dirName_ + "\\data\\users.dat");
  const ShortText log(dirName_ + "\\data\\dormcut.log");
  std::unique_ptr<TextFile> first;
  std::unique_ptr<TextFile> second;
  ASSERT_EQ(files_->OpenTextFile(log, TextAccess::kCreateOrAppend, model, &first), 0);
  ASSERT_EQ(files_->OpenTextFile(log, TextAccess::kAppend, model, &second), 0);
  bool taken = false;
  ASSERT_EQ(first->TryLock(&taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(first->Append("1\tfirst\n"), 0);
  std::string text;
  EXPECT_EQ(ReadWholeTextFile(*first, &text), 0);
  EXPECT_EQ(text, "1\tfirst\n");
  ASSERT_EQ(second->TryLock(&taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(first->Close(), 0);
  ASSERT_EQ(second->TryLock(&taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(second->Close(), 0);
}

// Which file an open file is: the same by every name of it (a hard link, a name of another
// case), another file's differs; a record file of more than one name is opened only where links
// are followed, and a log with a second name is refused.
TEST_F(SystemRecordFileTest, AnOpenFileKnowsWhichFileItIsByAnyName) {
  MakeRecords(Path("data/users.dat"), kUserSize, 1);
  MakeRecords(Path("data/users.idx"), 75, 1);
  ASSERT_TRUE(CreateHardLinkW(Path("data/other.idx").c_str(), Path("data/users.dat").c_str(),
                              nullptr));
  const auto identity = [&](const std::string& relative) {
    std::unique_ptr<RecordFile> file = files_->NewRecordFile();
    FileIdentity found;
    EXPECT_EQ(file->Open(Name(relative), 1, FileAccess::kReadOnly, LastLink::kFollowed), 0)
        << relative;
    EXPECT_EQ(file->Identity(&found), 0) << relative;
    return found;
  };
  const FileIdentity users = identity("data\\users.dat");
  EXPECT_EQ(identity("DATA\\USERS.DAT"), users);
  EXPECT_EQ(identity("data\\other.idx"), users);
  EXPECT_NE(identity("data\\users.idx"), users);
  for (const char* name : {"data\\users.dat", "data\\other.idx"}) {
    EXPECT_EQ(OpenError(Name(name), FileAccess::kReadOnly), file_error::kMoreThanOneLink) << name;
  }

  std::unique_ptr<TextFile> log;
  ASSERT_EQ(files_->OpenTextFile(Name("data\\dormcut.log"), TextAccess::kCreateOrAppend,
                                 Name("data\\users.dat"), &log),
            0);
  EXPECT_NE(log->Identity(), users);
  EXPECT_EQ(log->Close(), 0);
  for (TextAccess access : {TextAccess::kRead, TextAccess::kAppend, TextAccess::kCreateOrAppend}) {
    EXPECT_EQ(files_->OpenTextFile(Name("data\\other.idx"), access, Name("data\\users.dat"), &log),
              file_error::kMoreThanOneLink);
  }
}

// A symbolic link at the name's last part, dangling or to a file, is opened as the reparse point
// it is and refused, unless the open follows it; what it points to is neither opened, made nor
// changed. (Where the system makes no such links, as for an account without the privilege, there
// is nothing to refuse.)
TEST_F(SystemRecordFileTest, AReparsePointAtTheNamesEndIsRefusedUnlessFollowed) {
  MakeRecords(Path("root/shadow"), kUserSize, 2);
  fs::create_directories(Path("data"));
  const std::vector<uint8_t> before = Contents(Path("root/shadow"));
  const auto plant = [&](const std::string& at, const std::string& target) {
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!CreateSymbolicLinkW(Path(at).c_str(), Path(target).c_str(), kUnprivileged)) return false;
    const DWORD attributes = GetFileAttributesW(Path(at).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  };
  if (!plant("data/users.dat", "root/shadow") || !plant("data/dormcut.log", "root/missing") ||
      !plant("data/users.idx", "root/missing")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  for (FileAccess access : {FileAccess::kReadWrite, FileAccess::kReadOnly}) {
    EXPECT_EQ(OpenError(Name("data\\users.dat"), access), file_error::kSymbolicLink);
    EXPECT_EQ(OpenError(Name("data\\users.idx"), access), file_error::kSymbolicLink);
    std::unique_ptr<RecordFile> file = files_->NewRecordFile();
    EXPECT_EQ(file->Open(Name("data\\users.dat"), kUserSize, access, LastLink::kFollowed), 0);
  }
  for (TextAccess access : {TextAccess::kRead, TextAccess::kAppend, TextAccess::kCreateOrAppend}) {
    std::unique_ptr<TextFile> log;
    EXPECT_EQ(files_->OpenTextFile(Name("data\\users.dat"), access, Name("root\\shadow"), &log),
              file_error::kSymbolicLink);
    EXPECT_EQ(files_->OpenTextFile(Name("data\\dormcut.log"), access, Name("root\\shadow"), &log),
              file_error::kSymbolicLink);
  }
  EXPECT_EQ(Contents(Path("root/shadow")), before);
  EXPECT_FALSE(fs::exists(Path("root/missing")));
}

// A board's lock on another handle (LockFileEx) keeps the record file out of its bytes, but not
// out of the bytes beside them nor of the byte far beyond every record; once let go, they are
// free.
TEST_F(SystemRecordFileTest, ABoardsLockOnAnotherHandleKeepsTheFileOutOfItsBytes) {
  MakeRecords(Path("users.dat"), kUserSize, 3);
  HANDLE board = CreateFileW(Path("users.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  OVERLAPPED record1 = {};
  record1.Offset = kUserSize;
  ASSERT_TRUE(LockFileEx(board, LOCKFILE_EXCLUSIVE_LOCK, 0, kUserSize, 0, &record1));

  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  constexpr int64_t kFar = int64_t{1} << 62;
  bool taken = true;
  EXPECT_EQ(file->TryLock(kUserSize, kUserSize, &taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(file->TryLock(2 * kUserSize - 1, 1, &taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(file->TryLock(0, kUserSize, &taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(file->TryLock(kFar, 1, &taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(file->Unlock(kUserSize, kUserSize), file_error::kLockViolation);  // never taken

  ASSERT_TRUE(UnlockFileEx(board, 0, kUserSize, 0, &record1));
  EXPECT_EQ(file->TryLock(kUserSize, kUserSize, &taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(file->Close(), 0);
  CloseHandle(board);
}

TEST(FileErrorFromSystemError, KeepsTheDosNumbersAndGivesTheRestADosMeaning) {
  const struct {
    unsigned long error;
    int expected;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},        {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 32},    {ERROR_LOCK_VIOLATION, 33},
      {ERROR_INVALID_PARAMETER, 87},    {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},           {ERROR_CRC, 154},
      {ERROR_WRITE_FAULT, 160},         {ERROR_READ_FAULT, 161},
      {ERROR_GEN_FAILURE, 162},         {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101},    {ERROR_NOT_ENOUGH_MEMORY, 8},
      {ERROR_DEVICE_NOT_CONNECTED, 152}, {100, 162},
      {101, 162},                       {103, 162},
      {ERROR_IO_DEVICE, 162},           {ERROR_NO_SYSTEM_RESOURCES, 8},
      {ERROR_NOT_LOCKED, 33},           {ERROR_LOCK_FAILED, 33},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileErrorFromSystemError(c.error), c.expected) << "system error " << c.error;
  }
}

// The errors a user meets beyond DOS's numbers say what they are: the number of the same meaning
// where DOS had one, Windows' own where it did not, never a hardware failure.
TEST(FileErrorFromSystemError, TheCommonErrorsOfWindowsSayWhatTheyAre) {
  const struct {
    unsigned long error;
    const char* reason;
  } cases[] = {
      {ERROR_INVALID_NAME, "invalid name (error 123)"},
      {ERROR_BAD_PATHNAME, "invalid name (error 123)"},
      {ERROR_FILENAME_EXCED_RANGE, "name too long (error 206)"},
      {ERROR_DIRECTORY, "directory expected (error 267)"},
      {ERROR_SHARING_VIOLATION, "sharing violation (error 32)"},
      {ERROR_LOCK_VIOLATION, "lock violation (error 33)"},
      {ERROR_ALREADY_EXISTS, "file exists (error 80)"},
      {ERROR_INVALID_DRIVE, "invalid drive (error 15)"},
      {ERROR_BAD_NETPATH, "network path not found (error 53)"},
      {ERROR_NETWORK_ACCESS_DENIED, "network access denied (error 65)"},
      {ERROR_BAD_NET_NAME, "network name not found (error 67)"},
      {ERROR_SEM_TIMEOUT, "drive not ready (error 152)"},
      {ERROR_NETWORK_UNREACHABLE, "drive not ready (error 152)"},
      {ERROR_FILE_OFFLINE, "drive not ready (error 152)"},
      {ERROR_CANT_RESOLVE_FILENAME, "path not found (error 3)"},
      {ERROR_DELETE_PENDING, "access denied (error 5)"},
      {ERROR_PRIVILEGE_NOT_HELD, "access denied (error 5)"},
      {ERROR_NOT_SUPPORTED, "not supported (error 50)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileErrorReason(FileErrorFromSystemError(c.error)), c.reason) << c.error;
  }
}

// A reparse point is refused as a link by its tag: one that stands for another name. The files
// the system keeps as reparse points of other kinds are files like any.
TEST(ReparseTagIsLink, RefusesOnlyThePointsThatStandForAnotherName) {
  const struct {
    DWORD tag;
    bool link;
  } cases[] = {
      {IO_REPARSE_TAG_SYMLINK, true},
      {IO_REPARSE_TAG_MOUNT_POINT, true},  // a junction, a mounted volume
      {0xA000001D, true},                  // a symbolic link of the Linux subsystem
      {0x9000001A, false},                 // a cloud file's placeholder (OneDrive and others)
      {0x9000101A, false},
      {0x9000F01A, false},
      {IO_REPARSE_TAG_ONEDRIVE, false},
      {IO_REPARSE_TAG_DEDUP, false},       // a deduplicated volume's file
      {IO_REPARSE_TAG_WOF, false},         // a compressed file (compact.exe)
      {IO_REPARSE_TAG_HSM, false},         // a file a storage manager moved away
      {0x80000024, false},                 // a file whose data a storage manager holds
  };
  for (const auto& c : cases) EXPECT_EQ(ReparseTagIsLink(c.tag), c.link) << std::hex << c.tag;
}

}  // namespace
