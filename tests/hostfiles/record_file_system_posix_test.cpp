#include "hostfiles/record_file_system.h"

#include <gtest/gtest.h>

#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUserSize = 1294;
constexpr int kNegativeSeek = 131;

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

TEST_F(SystemRecordFileTest, EndIsTestedInBytesAndAPartialRecordFailsWith100) {
  const struct {
    int records;
    std::size_t extra;
    int32_t positionAfterFailedRead;
  } cases[] = {{0, 0, 0}, {2, 0, 2}, {2, 12, 2}, {0, 1293, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records * kUserSize + c.extra);
    MakeRecords("users.dat", kUserSize, c.records, c.extra);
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

// Records seen in place are the records read by copy, across the read-ahead's refills, and the
// partial last record fails as it does when copied.
TEST_F(SystemRecordFileTest, ARecordSeenInPlaceIsTheRecordReadByCopy) {
  constexpr int kRecords = 250;  // more than one read-ahead of them
  MakeRecords("users.dat", kUserSize, kRecords, 100);
  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> copied(kUserSize);
  for (int k = 0; k < kRecords; ++k) {
    SCOPED_TRACE(k);
    if (k % 3 == 0) {
      ASSERT_EQ(file->Read(copied.data()), 0);
      EXPECT_EQ(copied, RecordBytes(k, kUserSize));
    } else {
      const uint8_t* record = nullptr;
      ASSERT_EQ(file->ReadInPlace(&record), 0);
      EXPECT_EQ(std::vector<uint8_t>(record, record + kUserSize), RecordBytes(k, kUserSize));
    }
  }
  const uint8_t* partial = nullptr;
  EXPECT_EQ(file->ReadInPlace(&partial), file_error::kReadPastEnd);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(partial), 100), std::string(100, 'x'));
  EXPECT_EQ(file->Close(), 0);
}

TEST_F(SystemRecordFileTest, WritesReplaceRecordsInPlaceAndReadsSeeThem) {
  MakeRecords("users.dat", kUserSize, 5);
  const std::vector<uint8_t> before = Contents("users.dat");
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

  // On disk at once, without a close, and nothing else changed.
  std::vector<uint8_t> expected = before;
  std::copy(replaced.begin(), replaced.end(), expected.begin() + 3 * kUserSize);
  EXPECT_EQ(Contents("users.dat"), expected);

  ASSERT_EQ(file->Seek(3), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, replaced);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, RecordBytes(4, kUserSize));

  // A write never makes the file longer, nor does a negative seek move anything.
  ASSERT_EQ(file->Seek(5), 0);
  EXPECT_EQ(file->Write(replaced.data()), file_error::kDiskWrite);
  EXPECT_EQ(file->Seek(-1), kNegativeSeek);
  ASSERT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(Contents("users.dat"), expected);
}

TEST_F(SystemRecordFileTest, AWriteIsNotLostWhereTheReadAheadDoesOrDoesNotReach) {
  const int count = 300;  // several read-ahead buffers
  MakeRecords("users.dat", kUserSize, count);
  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);
  const std::vector<uint8_t> replaced(kUserSize, 0x5A);
  for (int k : {1, 50, 101, 250, count - 1}) {
    ASSERT_EQ(file->Seek(k), 0);
    ASSERT_EQ(file->Write(replaced.data()), 0);
  }
  ASSERT_EQ(file->Seek(0), 0);
  bool atEnd = false;
  int k = 0;
  for (; file->AtEnd(&atEnd) == 0 && !atEnd; ++k) {
    ASSERT_EQ(file->Read(record.data()), 0);
    const bool wasReplaced = k == 1 || k == 50 || k == 101 || k == 250 || k == count - 1;
    EXPECT_EQ(record, wasReplaced ? replaced : RecordBytes(k, kUserSize)) << "record " << k;
  }
  EXPECT_EQ(k, count);
  EXPECT_EQ(fs::file_size(Path("users.dat")), count * kUserSize);
}

// Another program shortens the file after its records were read ahead: a write beyond the new
// end fails with 101 instead of making the file longer again, and the reads that follow it find
// the file as it is now.
TEST_F(SystemRecordFileTest, AFileShortenedAfterItsRecordsWereReadAheadIsNeverExtended) {
  MakeRecords("users.dat", kUserSize, 20);
  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);  // all 20 records are read ahead
  const uint64_t shortened = 5 * kUserSize + 100;
  fs::resize_file(Path("users.dat"), shortened);

  const std::vector<uint8_t> replaced(kUserSize, 0x5A);
  ASSERT_EQ(file->Seek(10), 0);
  EXPECT_EQ(file->Write(replaced.data()), 101);
  EXPECT_EQ(fs::file_size(Path("users.dat")), shortened);
  ASSERT_EQ(file->Seek(3), 0);
  EXPECT_EQ(file->Write(replaced.data()), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, RecordBytes(4, kUserSize));
  bool atEnd = true;
  ASSERT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(file->Read(record.data()), 100);  // the partial record the cut left
  ASSERT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(fs::file_size(Path("users.dat")), shortened);
}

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
  EXPECT_EQ(OpenError(ShortText(Path(longName)) + "/users.dat"), file_error::kFileNotFound);
  EXPECT_EQ(OpenError(ShortText(Path(longName) + std::string(45, 'b'))), file_error::kFileNotFound);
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

TEST_F(SystemRecordFileTest, AFileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  MakeRecords("users.dat", kUserSize, 1);
  fs::permissions(Path("users.dat"), fs::perms::owner_read | fs::perms::group_read |
                                         fs::perms::others_read);
  EXPECT_EQ(OpenError(Name("users.dat")), file_error::kAccessDenied);

  std::unique_ptr<RecordFile> file = files_->NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize, FileAccess::kReadOnly), 0);
  std::vector<uint8_t> record(kUserSize);
  EXPECT_EQ(file->Read(record.data()), 0);
  ASSERT_EQ(file->Seek(0), 0);
  EXPECT_EQ(file->Write(record.data()), file_error::kAccessDenied);
  EXPECT_EQ(file->Close(), 0);
}

TEST_F(SystemRecordFileTest, EveryOperationOnAFileThatIsNotOpenFailsWith103) {
  MakeRecords("users.dat", kUserSize, 1);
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
