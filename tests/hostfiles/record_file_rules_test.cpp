// The rules of a record file on the system's own files, the same on every platform and on the
// in-memory files of the tests' double: the end tested in bytes, a partial record, records seen
// in place, writes that reach the file at once and never make it longer, fresh reads, locks of
// the open file, and a file that is not open; on the double also with locks that bind reads and
// writes as on Windows, and there the records around another program's locked record.
#include "hostfiles/record_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/memory_file_system.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUserSize = 1294;

// Record k of a test file: every byte depends on k and its offset, so a misplaced read shows.
std::vector<uint8_t> RecordBytes(int k, std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(k * 31 + i);
  return bytes;
}

// Where the record files keep their bytes, and a way to the files there beside them.
class FileSide {
 public:
  virtual ~FileSide() = default;
  virtual FileSystem& Files() = 0;
  virtual ShortText Name(const std::string& relative) const = 0;
  virtual void Put(const std::string& relative, const std::vector<uint8_t>& bytes) = 0;
  virtual std::vector<uint8_t> Contents(const std::string& relative) const = 0;
  // As another program would shorten the file.
  virtual void Shorten(const std::string& relative, std::size_t length) = 0;
};

// The system's own files, in a scratch directory.
class SystemSide final : public FileSide {
 public:
  SystemSide() {
    static int serial = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = (fs::temp_directory_path() /
            ("dormcut-records-" + std::to_string(stamp) + "-" + std::to_string(++serial)))
               .string();
    fs::create_directories(dir_);
  }
  ~SystemSide() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  FileSystem& Files() override { return *files_; }
  // "/" separates on every platform the file layer runs on.
  ShortText Name(const std::string& relative) const override { return ShortText(Path(relative)); }
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) override {
    std::ofstream out(Path(relative), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> Contents(const std::string& relative) const override {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void Shorten(const std::string& relative, std::size_t length) override {
    fs::resize_file(Path(relative), length);
  }

 private:
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }

  std::string dir_;
  std::unique_ptr<FileSystem> files_ = NewSystemFileSystem();
};

// The tests' double: the program's record files over the system's files kept in memory, with
// advisory locks or with locks that bind reads and writes.
class MemorySide final : public FileSide {
 public:
  explicit MemorySide(bool mandatoryLocks) { files_.SetMandatoryLocks(mandatoryLocks); }
  FileSystem& Files() override { return files_; }
  ShortText Name(const std::string& relative) const override { return ShortText("/" + relative); }
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) override {
    files_.AddFile("/" + relative, bytes);
  }
  std::vector<uint8_t> Contents(const std::string& relative) const override {
    return files_.Bytes("/" + relative);
  }
  void Shorten(const std::string& relative, std::size_t length) override {
    files_.Shorten("/" + relative, length);
  }

 private:
  MemoryFileSystem files_;
};

enum class Side { kSystem, kMemory, kMemoryMandatory };

const char* SideName(Side side) {
  switch (side) {
    case Side::kSystem: return "System";
    case Side::kMemory: return "Memory";
    case Side::kMemoryMandatory: return "MemoryMandatory";
  }
  return "?";
}
void PrintTo(Side side, std::ostream* out) { *out << SideName(side); }

class RecordFileRulesTest : public ::testing::TestWithParam<Side> {
 protected:
  void SetUp() override {
    if (GetParam() == Side::kSystem) {
      side_ = std::make_unique<SystemSide>();
    } else {
      side_ = std::make_unique<MemorySide>(GetParam() == Side::kMemoryMandatory);
    }
  }

  ShortText Name(const std::string& relative) const { return side_->Name(relative); }
  std::unique_ptr<RecordFile> NewRecordFile() { return side_->Files().NewRecordFile(); }
  std::vector<uint8_t> Contents(const std::string& relative) const {
    return side_->Contents(relative);
  }

  // A file of `count` records of `size` bytes and then `extra` more bytes.
  void MakeRecords(const std::string& relative, std::size_t size, int count,
                   std::size_t extra = 0) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < count; ++k) {
      const std::vector<uint8_t> record = RecordBytes(k, size);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.insert(bytes.end(), extra, 'x');
    side_->Put(relative, bytes);
  }

  std::unique_ptr<FileSide> side_;
};

INSTANTIATE_TEST_SUITE_P(EverySide, RecordFileRulesTest,
                         ::testing::Values(Side::kSystem, Side::kMemory,
                                           Side::kMemoryMandatory),
                         [](const ::testing::TestParamInfo<Side>& info) {
                           return std::string(SideName(info.param));
                         });

TEST_P(RecordFileRulesTest, EndIsTestedInBytesAndAPartialRecordFailsWith100) {
  const struct {
    int records;
    std::size_t extra;
    int32_t positionAfterFailedRead;
  } cases[] = {{0, 0, 0}, {2, 0, 2}, {2, 12, 2}, {0, 1293, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records * kUserSize + c.extra);
    MakeRecords("users.dat", kUserSize, c.records, c.extra);
    std::unique_ptr<RecordFile> file = NewRecordFile();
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
TEST_P(RecordFileRulesTest, ARecordSeenInPlaceIsTheRecordReadByCopy) {
  constexpr int kRecords = 600;  // several read-aheads of them, records across their ends
  MakeRecords("users.dat", kUserSize, kRecords, 100);
  std::unique_ptr<RecordFile> file = NewRecordFile();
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

// A write puts bytes within one record and nothing around them: a field, or a record whole.
TEST_P(RecordFileRulesTest, WritesReplaceBytesWithinARecordInPlaceAndReadsSeeThem) {
  MakeRecords("users.dat", kUserSize, 5);
  const std::vector<uint8_t> before = Contents("users.dat");
  std::unique_ptr<RecordFile> file = NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);  // the whole file is now read ahead

  const uint8_t field[2] = {0x10, 0x00};
  const std::vector<uint8_t> replaced(kUserSize, 0xA5);
  ASSERT_EQ(file->WriteInRecord(3, 252, field, 2), 0);
  ASSERT_EQ(file->WriteInRecord(4, 0, replaced.data(), kUserSize), 0);
  int32_t position = 0;
  ASSERT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 1);  // the position does not move

  // On disk at once, without a close, and nothing else changed.
  std::vector<uint8_t> expected = before;
  std::copy(field, field + 2, expected.begin() + 3 * kUserSize + 252);
  std::copy(replaced.begin(), replaced.end(), expected.begin() + 4 * kUserSize);
  EXPECT_EQ(Contents("users.dat"), expected);

  ASSERT_EQ(file->Seek(3), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, std::vector<uint8_t>(expected.begin() + 3 * kUserSize,
                                         expected.begin() + 4 * kUserSize));
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, replaced);

  // A write never makes the file longer, nor reaches past its record.
  EXPECT_EQ(file->WriteInRecord(5, 252, field, 2), file_error::kDiskWrite);
  EXPECT_EQ(file->WriteInRecord(2, kUserSize - 1, field, 2), file_error::kInvalidParameter);
  EXPECT_EQ(file->WriteInRecord(2, 0, field, 0), file_error::kInvalidParameter);
  EXPECT_EQ(file->WriteInRecord(-1, 0, field, 2), file_error::kNegativeSeek);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(Contents("users.dat"), expected);
}

TEST_P(RecordFileRulesTest, AWriteIsNotLostWhereTheReadAheadDoesOrDoesNotReach) {
  const int count = 600;  // several read-ahead buffers
  // Records 202 and 405 lie across the ends of the first two (a quarter of a megabyte each): the
  // part of each that a read-ahead ended in is kept for the next.
  const std::vector<int> written = {1, 50, 101, 202, 250, 405, count - 1};
  MakeRecords("users.dat", kUserSize, count);
  std::unique_ptr<RecordFile> file = NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);
  const std::vector<uint8_t> replaced(kUserSize, 0x5A);
  for (int k : written) {
    ASSERT_EQ(file->WriteInRecord(k, 0, replaced.data(), kUserSize), 0);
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
  EXPECT_EQ(Contents("users.dat").size(), count * kUserSize);
}

// Another program shortens the file after its records were read ahead: a write beyond the new
// end fails with 101 instead of making the file longer again, and the reads that follow it find
// the file as it is now.
TEST_P(RecordFileRulesTest, AFileShortenedAfterItsRecordsWereReadAheadIsNeverExtended) {
  MakeRecords("users.dat", kUserSize, 20);
  std::unique_ptr<RecordFile> file = NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);  // all 20 records are read ahead
  const uint64_t shortened = 5 * kUserSize + 100;
  side_->Shorten("users.dat", shortened);

  const std::vector<uint8_t> replaced(kUserSize, 0x5A);
  EXPECT_EQ(file->WriteInRecord(10, 252, replaced.data(), 2), 101);
  EXPECT_EQ(file->WriteInRecord(5, 0, replaced.data(), 1), 101);  // the partial record too
  EXPECT_EQ(Contents("users.dat").size(), shortened);
  EXPECT_EQ(file->WriteInRecord(3, 0, replaced.data(), kUserSize), 0);
  ASSERT_EQ(file->Seek(1), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, replaced);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, RecordBytes(4, kUserSize));
  bool atEnd = true;
  ASSERT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(file->Read(record.data()), 100);  // the partial record the cut left
  ASSERT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(Contents("users.dat").size(), shortened);
}

// Another program rewrites a record after it was read ahead: a fresh read finds it as the file
// holds it now, leaves the position, and the reads after see it too; a record the file no longer
// holds whole fails with 100.
TEST_P(RecordFileRulesTest, AFreshReadSeesTheFileAsItIsNowAndLeavesThePosition) {
  MakeRecords("users.dat", kUserSize, 5);
  std::unique_ptr<RecordFile> file = NewRecordFile();
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);  // the whole file is now read ahead

  std::vector<uint8_t> changed = Contents("users.dat");
  std::fill(changed.begin() + 3 * kUserSize, changed.begin() + 4 * kUserSize, 0x3C);
  side_->Put("users.dat", changed);
  ASSERT_EQ(file->ReadFresh(3, record.data()), 0);
  EXPECT_EQ(record, std::vector<uint8_t>(kUserSize, 0x3C));
  int32_t position = 0;
  ASSERT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 1);
  // Only a write of the record just read fresh may go without asking the file's length.
  EXPECT_EQ(file->WriteInRecord(5, 0, record.data(), 2), file_error::kDiskWrite);
  ASSERT_EQ(file->Seek(3), 0);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record, std::vector<uint8_t>(kUserSize, 0x3C));

  EXPECT_EQ(file->ReadFresh(5, record.data()), file_error::kReadPastEnd);
  EXPECT_EQ(file->ReadFresh(-1, record.data()), file_error::kNegativeSeek);
  side_->Shorten("users.dat", 4 * kUserSize + 10);
  EXPECT_EQ(file->ReadFresh(4, record.data()), file_error::kReadPastEnd);
  // What was read ahead beyond the cut is gone for the reads that follow.
  ASSERT_EQ(file->Seek(4), 0);
  EXPECT_EQ(file->Read(record.data()), file_error::kReadPastEnd);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(Contents("users.dat").size(), 4 * kUserSize + 10);
}

// A lock belongs to the open file that took it: another open file of the same file is kept out
// of its bytes (and only those) until it is let go or the file is closed. A lock may lie far
// beyond the file's end.
TEST_P(RecordFileRulesTest, ALockKeepsOtherOpenFilesOutOfItsBytesUntilItIsLetGo) {
  MakeRecords("users.dat", kUserSize, 3);
  std::unique_ptr<RecordFile> first = NewRecordFile();
  std::unique_ptr<RecordFile> second = NewRecordFile();
  ASSERT_EQ(first->Open(Name("users.dat"), kUserSize), 0);
  ASSERT_EQ(second->Open(Name("users.dat"), kUserSize), 0);
  constexpr int64_t kFar = int64_t{1} << 62;
  auto taken = [](RecordFile& file, int64_t offset, int64_t length) {
    bool got = false;
    EXPECT_EQ(file.TryLock(offset, length, &got), 0);
    return got;
  };
  EXPECT_TRUE(taken(*first, kUserSize, kUserSize));
  EXPECT_TRUE(taken(*first, kFar, 1));
  EXPECT_FALSE(taken(*second, kUserSize, kUserSize));
  EXPECT_FALSE(taken(*second, 2 * kUserSize - 1, 1));
  EXPECT_FALSE(taken(*second, kFar, 1));
  EXPECT_TRUE(taken(*second, 0, kUserSize));
  EXPECT_TRUE(taken(*second, 2 * kUserSize, kUserSize));
  EXPECT_TRUE(taken(*second, kFar + 1, 1));
  EXPECT_FALSE(taken(*first, 0, 1));

  EXPECT_EQ(first->Unlock(kUserSize, kUserSize), 0);
  EXPECT_TRUE(taken(*second, kUserSize, kUserSize));
  EXPECT_FALSE(taken(*second, kFar, 1));
  EXPECT_EQ(first->Close(), 0);
  EXPECT_TRUE(taken(*second, kFar, 1));

  // Letting go of one lock lets go of that one only, whether it was the file's only lock or one
  // of few or of many; another file's locks stay.
  ASSERT_EQ(first->Open(Name("users.dat"), kUserSize), 0);
  std::unique_ptr<RecordFile> third = NewRecordFile();
  ASSERT_EQ(third->Open(Name("users.dat"), kUserSize), 0);
  for (int count : {1, 2, 6}) {
    SCOPED_TRACE(count);
    for (int k = 0; k < count; ++k) EXPECT_TRUE(taken(*first, (3 + k) * kUserSize, kUserSize));
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(first->Unlock((3 + k) * kUserSize, kUserSize), 0);
      EXPECT_TRUE(taken(*third, (3 + k) * kUserSize, kUserSize)) << k;
      EXPECT_EQ(third->Unlock((3 + k) * kUserSize, kUserSize), 0);
      if (k + 1 < count) {
        EXPECT_FALSE(taken(*third, (4 + k) * kUserSize, kUserSize)) << k;
      }
      EXPECT_FALSE(taken(*third, 0, kUserSize)) << k;  // the second file's
      EXPECT_FALSE(taken(*third, kFar, 1)) << k;
    }
  }
  EXPECT_EQ(third->Close(), 0);
  EXPECT_EQ(first->Close(), 0);
  EXPECT_EQ(second->Close(), 0);

  // A lock asks for bytes, and for a file open for writing.
  std::unique_ptr<RecordFile> reader = NewRecordFile();
  ASSERT_EQ(reader->Open(Name("users.dat"), kUserSize, FileAccess::kReadOnly), 0);
  bool got = false;
  EXPECT_EQ(reader->TryLock(0, kUserSize, &got), file_error::kAccessDenied);
  ASSERT_EQ(reader->Close(), 0);
  ASSERT_EQ(first->Open(Name("users.dat"), kUserSize), 0);
  EXPECT_EQ(first->TryLock(0, 0, &got), file_error::kInvalidParameter);
  EXPECT_EQ(first->TryLock(-1, 1, &got), file_error::kInvalidParameter);
  EXPECT_EQ(first->Close(), 0);
}

TEST_P(RecordFileRulesTest, EveryOperationOnAFileThatIsNotOpenFailsWith103) {
  MakeRecords("users.dat", kUserSize, 1);
  auto expectNotOpen = [](RecordFile& file) {
    std::vector<uint8_t> record(kUserSize);
    int32_t position = 0;
    bool atEnd = false;
    EXPECT_EQ(file.Read(record.data()), file_error::kNotOpen);
    EXPECT_EQ(file.WriteInRecord(0, 0, record.data(), 2), file_error::kNotOpen);
    EXPECT_EQ(file.ReadFreshRecords(0, 2, record.data()), file_error::kNotOpen);
    const uint8_t* ahead = nullptr;
    EXPECT_EQ(file.SeeAhead(&position, &ahead, &position), file_error::kNotOpen);
    EXPECT_EQ(file.ReadFresh(0, record.data()), file_error::kNotOpen);
    EXPECT_EQ(file.TryLock(0, 1, &atEnd), file_error::kNotOpen);
    EXPECT_EQ(file.Unlock(0, 1), file_error::kNotOpen);
    EXPECT_EQ(file.Seek(0), file_error::kNotOpen);
    EXPECT_EQ(file.Position(&position), file_error::kNotOpen);
    EXPECT_EQ(file.AtEnd(&atEnd), file_error::kNotOpen);
    EXPECT_EQ(file.Close(), file_error::kNotOpen);
  };
  std::unique_ptr<RecordFile> file = NewRecordFile();
  expectNotOpen(*file);  // never opened
  EXPECT_EQ(file->Open(Name("nosuch.dat"), kUserSize), file_error::kFileNotFound);
  expectNotOpen(*file);  // failed to open
  EXPECT_EQ(file->Open(Name("users.dat"), 0), file_error::kInvalidParameter);
  expectNotOpen(*file);  // records of no bytes
  ASSERT_EQ(file->Open(Name("users.dat"), kUserSize), 0);
  ASSERT_EQ(file->Close(), 0);
  expectNotOpen(*file);  // closed
}


// Locks that bind reads and writes, as Windows keeps them, over the double (wine keeps them
// advisory, so the system's side cannot show them).

constexpr uint32_t kIndexSize = 75;

// Record k with its number in its first four bytes, so that a record read from the wrong place
// shows also where RecordBytes repeats.
std::vector<uint8_t> NumberedRecord(int k, std::size_t size) {
  std::vector<uint8_t> bytes = RecordBytes(k, size);
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(k >> (8 * i));
  return bytes;
}

std::vector<uint8_t> NumberedRecords(int count, std::size_t size) {
  std::vector<uint8_t> bytes;
  for (int k = 0; k < count; ++k) {
    const std::vector<uint8_t> record = NumberedRecord(k, size);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

// Another program's lock refuses the records it touches and no other, wherever it lies from the
// stretch that is read ahead at a time (from the position to the end of the file's first quarter
// megabyte after it; the record "the next stretch's first" lies across that end), in users.dat's
// records and in users.idx's; a refused record is refused again until the reader moves past it,
// the stretches after it are read ahead whole again, and once the lock is let go it reads.
TEST(MandatoryLocks, OnlyTheRecordsALockTouchesAreRefusedWhereverItLiesFromTheReadAhead) {
  for (const int64_t size : {int64_t{kUserSize}, int64_t{kIndexSize}}) {
    const int stretch = static_cast<int>(256 * 1024 / size);
    const int count = 2 * stretch + stretch / 2;
    const struct {
      const char* where;
      int from;          // the record the reads start at
      int lockRecord;    // the record the lock starts in,
      int64_t lockByte;  // at this byte of it
      int64_t lockLength;
    } cases[] = {
        {"the position's record", 0, 0, 0, size},
        {"the record after the position", 0, 1, 0, size},
        {"a record inside the stretch", 0, stretch / 2, 0, size},
        {"one byte inside a record", 0, stretch / 2, size / 2, 1},
        {"three records", 0, stretch / 2, 0, 3 * size},
        {"the stretch's last record", 0, stretch - 1, 0, size},
        {"the stretch's edge", 0, stretch - 1, size - 1, 2},
        {"the next stretch's first record", 0, stretch, 0, size},
        {"a record after the stretch", 0, stretch + 3, 0, size},
        {"the file's last record", 0, count - 1, 0, size},
        {"bytes beyond the file's end", 0, count, 10, 100},
        {"the record before the position", 7, 6, 0, size},
        {"the last record of a stretch from record 7", 7, 7 + stretch - 1, 0, size},
        {"the record just after a stretch from record 7", 7, 7 + stretch, 0, size},
    };
    for (const auto& c : cases) {
      const std::string name = size == kUserSize ? "users.dat" : "users.idx";
      SCOPED_TRACE(name + ", a lock on " + c.where);
      MemoryFileSystem files;
      files.SetMandatoryLocks(true);
      files.AddFile(name, NumberedRecords(count, static_cast<std::size_t>(size)));
      const int64_t lockFrom = c.lockRecord * size + c.lockByte;
      files.HoldLock(name, lockFrom, c.lockLength);
      auto locked = [&](int k) {
        return k * size < lockFrom + c.lockLength && lockFrom < (k + 1) * size;
      };

      std::unique_ptr<RecordFile> file = files.NewRecordFile();
      ASSERT_EQ(file->Open(name, static_cast<uint32_t>(size)), 0);
      ASSERT_EQ(file->Seek(c.from), 0);
      std::vector<uint8_t> copied(static_cast<std::size_t>(size));
      int read = 0;
      int firstRefused = -1;
      bool atEnd = false;
      for (;;) {
        ASSERT_EQ(file->AtEnd(&atEnd), 0);
        if (atEnd) break;
        int32_t k = 0;
        ASSERT_EQ(file->Position(&k), 0);
        const uint8_t* record = nullptr;
        const int status = k % 2 == 0 ? file->ReadInPlace(&record) : file->Read(copied.data());
        if (locked(k)) {
          ASSERT_EQ(status, file_error::kLockViolation) << "record " << k;
          EXPECT_EQ(file->ReadInPlace(&record), file_error::kLockViolation) << "record " << k;
          int32_t position = -1;
          ASSERT_EQ(file->Position(&position), 0);
          EXPECT_EQ(position, k);
          if (firstRefused < 0) firstRefused = k;
          ASSERT_EQ(file->Seek(k + 1), 0);
          continue;
        }
        ASSERT_EQ(status, 0) << "record " << k;
        const std::vector<uint8_t> got =
            record != nullptr ? std::vector<uint8_t>(record, record + size) : copied;
        EXPECT_EQ(got, NumberedRecord(k, static_cast<std::size_t>(size))) << "record " << k;
        ++read;
      }
      int refused = 0;
      for (int k = c.from; k < count; ++k) refused += locked(k) ? 1 : 0;
      EXPECT_EQ(read, count - c.from - refused);
      // One stretch at most is read record by record.
      EXPECT_LE(files.Count(MemoryFileSystem::Operation::kRead), stretch + 32);

      files.ReleaseHeldLocks(name);
      if (firstRefused >= 0) {
        ASSERT_EQ(file->Seek(firstRefused), 0);
        for (int k = firstRefused; k < count && locked(k); ++k) {
          ASSERT_EQ(file->Read(copied.data()), 0) << "record " << k;
          EXPECT_EQ(copied, NumberedRecord(k, static_cast<std::size_t>(size))) << "record " << k;
        }
      }
      EXPECT_EQ(file->Close(), 0);
    }
  }
}

// A fresh read and a write of a record another program holds locked are refused and change
// nothing, and the same call succeeds once the lock is let go; the same for the partial last
// record, which then fails as it always does. Another open file's lock binds as another
// program's does, and a file's own locks never bind it.
TEST(MandatoryLocks, ARefusedFreshReadOrWriteChangesNothingAndTheSameCallSucceedsOnceLetGo) {
  constexpr int kCount = 6;
  MemoryFileSystem files;
  files.SetMandatoryLocks(true);
  std::vector<uint8_t> bytes = NumberedRecords(kCount, kUserSize);
  bytes.insert(bytes.end(), 100, 'x');
  files.AddFile("users", bytes);
  files.HoldLock("users", 3 * kUserSize + 7, 1);
  std::unique_ptr<RecordFile> file = files.NewRecordFile();
  std::unique_ptr<RecordFile> other = files.NewRecordFile();
  ASSERT_EQ(file->Open("users", kUserSize), 0);
  ASSERT_EQ(other->Open("users", kUserSize), 0);
  bool taken = false;
  ASSERT_EQ(other->TryLock(kCount * kUserSize, 1, &taken), 0);
  ASSERT_TRUE(taken);

  std::vector<uint8_t> record(kUserSize);
  ASSERT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(file->ReadFresh(3, record.data()), file_error::kLockViolation);
  ASSERT_EQ(file->ReadFresh(4, record.data()), 0);
  EXPECT_EQ(record, NumberedRecord(4, kUserSize));
  const std::vector<uint8_t> replaced(kUserSize, 0x5A);
  EXPECT_EQ(file->WriteInRecord(3, 0, replaced.data(), kUserSize), file_error::kLockViolation);
  // Bytes beside the locked one are not refused (written here as they are).
  ASSERT_EQ(file->WriteInRecord(3, 8, NumberedRecord(3, kUserSize).data() + 8, 2), 0);
  int32_t position = 0;
  ASSERT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(files.Bytes("users"), bytes);
  ASSERT_EQ(file->Seek(1), 0);
  for (int k : {1, 2}) {
    ASSERT_EQ(file->Read(record.data()), 0);
    EXPECT_EQ(record, NumberedRecord(k, kUserSize));
  }
  EXPECT_EQ(file->Read(record.data()), file_error::kLockViolation);

  files.ReleaseHeldLocks("users");
  for (int k : {3, 4, 5}) {
    ASSERT_EQ(file->Read(record.data()), 0);
    EXPECT_EQ(record, NumberedRecord(k, kUserSize));
  }
  bool atEnd = true;
  ASSERT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(file->Read(record.data()), file_error::kLockViolation);
  ASSERT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, kCount);
  ASSERT_EQ(other->Unlock(kCount * kUserSize, 1), 0);
  EXPECT_EQ(file->Read(record.data()), file_error::kReadPastEnd);
  ASSERT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_TRUE(atEnd);

  ASSERT_EQ(file->TryLock(3 * kUserSize, kUserSize, &taken), 0);
  ASSERT_TRUE(taken);
  ASSERT_EQ(file->WriteInRecord(3, 0, replaced.data(), kUserSize), 0);
  ASSERT_EQ(file->ReadFresh(3, record.data()), 0);
  EXPECT_EQ(record, replaced);
  EXPECT_EQ(other->ReadFresh(3, record.data()), file_error::kLockViolation);
  EXPECT_EQ(other->WriteInRecord(3, 252, NumberedRecord(3, kUserSize).data(), 2),
            file_error::kLockViolation);
  EXPECT_EQ(file->Close(), 0);  // and its lock with it
  ASSERT_EQ(other->ReadFresh(3, record.data()), 0);
  EXPECT_EQ(record, replaced);
  EXPECT_EQ(other->Close(), 0);
}

}  // namespace
