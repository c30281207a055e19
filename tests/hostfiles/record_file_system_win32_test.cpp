#include "hostfiles/record_file_system.h"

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

TEST_F(SystemRecordFileTest, EndIsTestedInBytesAndAPartialRecordFailsWith100) {
  const struct {
    int records;
    std::size_t extra;
    int32_t positionAfterFailedRead;
  } cases[] = {{0, 0, 0}, {2, 0, 2}, {2, 12, 2}, {0, 1293, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records * kUserSize + c.extra);
    MakeRecords(Path("users.dat"), kUserSize, c.records, c.extra);
    std::unique_ptr<RecordFile> file = files_->NewRecordFile();
    ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
    std::vector<uint8_t> record(kUserSize);
    bool atEnd = false;
    int read = 0;
    for (; file->AtEnd(&atEnd) == 0 && !atEnd; ++read) {
      if (read == c.records) break;  // a partial record is not the end
      ASSERT_EQ(file->Read(record.data()), 0);
      EXPECT_EQ(record, RecordBytes(read, kUserSize));
    }
    EXPECT_EQ(read, c.records);
    EXPECT_EQ(atEnd, c.extra == 0);
    EXPECT_EQ(file->Read(record.data()), file_error::kReadPastEnd);
    int32_t position = -1;
    EXPECT_EQ(file->Position(&position), 0);
    EXPECT_EQ(position, c.positionAfterFailedRead);
    ASSERT_EQ(file->AtEnd(&atEnd), 0);
    EXPECT_TRUE(atEnd);  // the failed read moved past the partial record
    EXPECT_EQ(file->Close(), 0);
  }
}

TEST_F(SystemRecordFileTest, WritesReachTheFileAtOnceInPlaceAndNeverExtendIt) {
  MakeRecords(Path("users.dat"), kUserSize, 5);
  const std::vector<uint8_t> before = Contents(Path("users.dat"));
  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);  // the whole file is now read ahead

  const std::vector<uint8_t> replaced(kUserSize, 0xA5);
  ASSERT_EQ(file->Seek(3), 0);
  ASSERT_EQ(file->Write(replaced.data()), 0);
  int32_t position = 0;
  ASSERT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 4);

  // Seen by another reader at once, without a close, and nothing else changed.
  std::vector<uint8_t> expected = before;
  std::copy(replaced.begin(), replaced.end(), expected.begin() + 3 * kUserSize);
  EXPECT_EQ(Contents(Path("users.dat")), expected);

  ASSERT_EQ(file->Seek(3), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, replaced);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, RecordBytes(4, kUserSize));

  ASSERT_EQ(file->Seek(5), 0);
  EXPECT_EQ(file->Write(replaced.data()), file_error::kDiskWrite);
  EXPECT_EQ(file->Seek(-1), ERROR_NEGATIVE_SEEK);
  ASSERT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(Contents(Path("users.dat")), expected);
}

TEST_F(SystemRecordFileTest, AWriteIsNotLostWhereTheReadAheadDoesOrDoesNotReach) {
  const int count = 300;  // several read-ahead buffers
  MakeRecords(Path("users.dat"), kUserSize, count);
  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);
  const std::vector<uint8_t> replaced(kUserSize, 0x5A);
  const std::vector<int> written = {1, 50, 101, 250, count - 1};
  for (int k : written) {
    ASSERT_EQ(file->Seek(k), 0);
    ASSERT_EQ(file->Write(replaced.data()), 0);
  }
  ASSERT_EQ(file->Seek(0), 0);
  bool atEnd = false;
  int k = 0;
  for (; file->AtEnd(&atEnd) == 0 && !atEnd; ++k) {
    ASSERT_EQ(file->Read(record.data()), 0);
    const bool wasReplaced = std::find(written.begin(), written.end(), k) != written.end();
    EXPECT_EQ(record, wasReplaced ? replaced : RecordBytes(k, kUserSize)) << "record " << k;
  }
  EXPECT_EQ(k, count);
  EXPECT_EQ(fs::file_size(Path("users.dat")), count * kUserSize);
}

// Another program shortens the file after its records were read ahead: a write beyond the new
// end fails with 101 instead of making the file longer again, and the reads that follow it find
// the file as it is now.
TEST_F(SystemRecordFileTest, AFileShortenedAfterItsRecordsWereReadAheadIsNeverExtended) {
  MakeRecords(Path("users.dat"), kUserSize, 20);
  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);  // all 20 records are read ahead
  const uint64_t shortened = 5 * kUserSize + 100;
  fs::resize_file(Path("users.dat"), shortened);

  const std::vector<uint8_t> replaced(kUserSize, 0x5A);
  ASSERT_EQ(file->Seek(10), 0);
  EXPECT_EQ(file->Write(replaced.data()), file_error::kDiskWrite);
  EXPECT_EQ(fs::file_size(Path("users.dat")), shortened);
  ASSERT_EQ(file->Seek(3), 0);
  EXPECT_EQ(file->Write(replaced.data()), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, RecordBytes(4, kUserSize));
  bool atEnd = true;
  ASSERT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(file->Read(record.data()), file_error::kReadPastEnd);  // the partial record the cut left
  ASSERT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(fs::file_size(Path("users.dat")), shortened);
}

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
  EXPECT_EQ(OpenError(Name(longName) + "\\users.dat"), ERROR_FILE_NOT_FOUND);
}

TEST_F(SystemRecordFileTest, TheReadOnlyAttributeRefusesReadingAndWriting) {
  MakeRecords(Path("users.dat"), kUserSize, 1);
  ASSERT_TRUE(SetFileAttributesW(Path("users.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(OpenError(Name("users.dat")), ERROR_ACCESS_DENIED);

  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize, FileAccess::kReadOnly), 0);
  std::vector<uint8_t> record(kUserSize);
  EXPECT_EQ(file->Read(record.data()), 0);
  ASSERT_EQ(file->Seek(0), 0);
  EXPECT_EQ(file->Write(record.data()), ERROR_ACCESS_DENIED);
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

TEST_F(SystemRecordFileTest, EveryOperationOnAFileThatIsNotOpenFailsWith103) {
  MakeRecords(Path("users.dat"), kUserSize, 1);
  auto expectNotOpen = [](RecordFile& file) {
    std::vector<uint8_t> record(kUserSize);
    int32_t position = 0;
    bool atEnd = false;
    EXPECT_EQ(file.Read(record.data()), file_error::kNotOpen);
    EXPECT_EQ(file.Write(record.data()), file_error::kNotOpen);
    EXPECT_EQ(file.Seek(0), file_error::kNotOpen);
    EXPECT_EQ(file.Position(&position), file_error::kNotOpen);
    EXPECT_EQ(file.AtEnd(&atEnd), file_error::kNotOpen);
    EXPECT_EQ(file.Close(), file_error::kNotOpen);
  };
  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  expectNotOpen(*file);  // never opened
  EXPECT_EQ(file->Open(Name("nosuch.dat"), kUserSize), file_error::kFileNotFound);
  expectNotOpen(*file);  // failed to open
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  ASSERT_EQ(file->Close(), 0);
  expectNotOpen(*file);  // closed
}

}  // namespace
