#include "support/memory_file_system.h"

#include <gtest/gtest.h>

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

Bytes Counting(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}

TEST(MemoryFileSystem, ReadsWholeRecordsAndMovesPastAPartialOne) {
  MemoryFileSystem files;
  files.AddFile("F", Counting(25));
  auto file = files.NewRecordFile();
  ASSERT_EQ(file->Open("F", 10), 0);
  Bytes record(10, 0);
  bool atEnd = true;
  int32_t position = -1;
  EXPECT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(file->Read(record.data()), 0);
  EXPECT_EQ(record[9], 20);
  EXPECT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_FALSE(atEnd);  // five bytes are left: not a record, but not the end
  EXPECT_EQ(file->Read(record.data()), 100);
  EXPECT_EQ(record[4], 25);
  EXPECT_EQ(file->AtEnd(&atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(file->Read(record.data()), 100);
  ASSERT_EQ(file->Seek(7), 0);
  EXPECT_EQ(file->Read(record.data()), 100);
  EXPECT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 7);
}

TEST(MemoryFileSystem, WritesReplaceRecordsAndNeverGrowTheFile) {
  MemoryFileSystem files;
  files.AddFile("F", Counting(25));
  auto file = files.NewRecordFile();
  ASSERT_EQ(file->Open("F", 10), 0);
  const Bytes record(10, 0xEE);
  ASSERT_EQ(file->Seek(1), 0);
  EXPECT_EQ(file->Write(record.data()), 0);
  int32_t position = -1;
  EXPECT_EQ(file->Position(&position), 0);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(file->Write(record.data()), 101);  // only five bytes of a record are there
  ASSERT_EQ(file->Seek(9), 0);
  EXPECT_EQ(file->Write(record.data()), 101);
  Bytes expected = Counting(25);
  std::fill(expected.begin() + 10, expected.begin() + 20, 0xEE);
  EXPECT_EQ(files.Bytes("F"), expected);
  EXPECT_EQ(file->Seek(-1), 131);
}

TEST(MemoryFileSystem, OpensOnlyWhatExistsAndAsItMayBeOpened) {
  MemoryFileSystem files;
  files.AddFile("C:\\RW", Counting(20));
  files.AddFile("C:\\RO", Counting(20), true);
  const struct {
    ShortText name;
    FileAccess access;
    int status;
  } cases[] = {
      {"C:\\RW", FileAccess::kReadWrite, 0},
      {"C:\\rw", FileAccess::kReadWrite, 2},  // names are exact here
      {"C:\\NONE", FileAccess::kReadOnly, 2},
      {"C:\\RO", FileAccess::kReadWrite, 5},
      {"C:\\RO", FileAccess::kReadOnly, 0},
      // Cut to the name of a file that exists, and still not opened.
      {ShortText("C:\\") + ShortText(std::string(260, 'x')), FileAccess::kReadOnly, 2},
  };
  files.AddFile(std::string("C:\\") + std::string(252, 'x'), Counting(20));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.String().substr(0, 12));
    auto file = files.NewRecordFile();
    EXPECT_EQ(file->Open(c.name, 10, c.access), c.status);
    Bytes record(10);
    EXPECT_EQ(file->Read(record.data()), c.status == 0 ? 0 : 103);
  }
  auto readOnly = files.NewRecordFile();
  ASSERT_EQ(readOnly->Open("C:\\RO", 10, FileAccess::kReadOnly), 0);
  EXPECT_EQ(readOnly->Write(Counting(10).data()), 5);
  EXPECT_EQ(files.Bytes("C:\\RO"), Counting(20));
}

TEST(MemoryFileSystem, EveryOperationOfAFileThatIsNotOpenAnswers103) {
  MemoryFileSystem files;
  files.AddFile("F", Counting(20));
  auto file = files.NewRecordFile();
  for (int closedOnce = 0; closedOnce < 2; ++closedOnce) {
    Bytes record(10);
    bool atEnd = false;
    int32_t position = 0;
    EXPECT_EQ(file->Read(record.data()), 103);
    EXPECT_EQ(file->Write(record.data()), 103);
    EXPECT_EQ(file->Seek(0), 103);
    EXPECT_EQ(file->Position(&position), 103);
    EXPECT_EQ(file->AtEnd(&atEnd), 103);
    EXPECT_EQ(file->Close(), 103);
    ASSERT_EQ(file->Open("F", 10), 0);
    ASSERT_EQ(file->Close(), 0);
  }
  EXPECT_EQ(files.Bytes("F"), Counting(20));
}

TEST(MemoryFileSystem, FailsTheNthOperationOfAKindOnceAndLogsEveryOperation) {
  MemoryFileSystem files;
  files.AddFile("A", Counting(30));
  files.AddFile("B", Counting(30));
  files.FailNth(Op::kRead, 3, 29);       // the third read of any file
  files.FailNth(Op::kWrite, 2, 101, "B");  // the second write to B
  auto a = files.NewRecordFile();
  auto b = files.NewRecordFile();
  ASSERT_EQ(a->Open("A", 10), 0);
  ASSERT_EQ(b->Open("B", 10), 0);
  Bytes record(10, 0xEE);
  EXPECT_EQ(a->Read(record.data()), 0);
  EXPECT_EQ(b->Read(record.data()), 0);
  EXPECT_EQ(a->Read(record.data()), 29);
  EXPECT_EQ(a->Read(record.data()), 0);   // the failed read did not move: record 1 again
  EXPECT_EQ(record[0], 11);
  std::fill(record.begin(), record.end(), 0xEE);
  EXPECT_EQ(a->Write(record.data()), 0);  // A's write does not count for B
  EXPECT_EQ(b->Write(record.data()), 0);
  EXPECT_EQ(b->Write(record.data()), 101);
  EXPECT_EQ(b->Write(record.data()), 0);  // fired once
  Bytes expectedB = Counting(30);
  std::fill(expectedB.begin() + 10, expectedB.end(), 0xEE);
  EXPECT_EQ(files.Bytes("B"), expectedB);

  EXPECT_EQ(files.Count(Op::kRead), 4);
  EXPECT_EQ(files.Count(Op::kWrite), 4);
  EXPECT_EQ(files.Count(Op::kWrite, "B"), 3);
  const auto& log = files.Log();
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[0].operation, Op::kOpen);
  EXPECT_EQ(log[0].name, "A");
  EXPECT_EQ(log[4].operation, Op::kRead);
  EXPECT_EQ(log[4].record, 1);
  EXPECT_EQ(log[4].status, 29);
  EXPECT_EQ(log[8].name, "B");
  EXPECT_EQ(log[8].record, 2);
  EXPECT_EQ(log[8].status, 101);
}

}  // namespace
