// The in-memory double: its system files act as the system's do, and the layer above them logs,
// fails and spoils as the tests rely on, with advisory locks and with locks that bind reads and
// writes alike; what binding locks refuse is tested here too. The record rules over it are tested
// with the system's own files in record_file_rules_test.cpp.
#include "support/memory_file_system.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Op = MemoryFileSystem::Operation;
using Bytes = std::vector<uint8_t>;

Bytes Counting(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}

// Each test with advisory locks (false) and with mandatory ones (true).
class MemorySystemFilesTest : public ::testing::TestWithParam<bool> {};
class MemoryFileSystemTest : public ::testing::TestWithParam<bool> {};

std::string LockModeName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "MandatoryLocks" : "AdvisoryLocks";
}
INSTANTIATE_TEST_SUITE_P(EveryLockMode, MemorySystemFilesTest, ::testing::Bool(), LockModeName);
INSTANTIATE_TEST_SUITE_P(EveryLockMode, MemoryFileSystemTest, ::testing::Bool(), LockModeName);

TEST_P(MemorySystemFilesTest, OpensOnlyWhatExistsAndAsItMayBeOpened) {
  MemorySystemFiles files;
  files.SetMandatoryLocks(GetParam());
  files.Put("C:\\RW", Counting(20));
  files.Put("C:\\RO", Counting(20), true);
  files.Put(std::string("C:\\") + std::string(252, 'x'), Counting(20));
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
      // Cut to the name of a file that exists, and still not opened: too long.
      {ShortText("C:\\") + ShortText(std::string(260, 'x')), FileAccess::kReadOnly, 206},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.String().substr(0, 12));
    std::unique_ptr<SystemFile> file;
    EXPECT_EQ(files.OpenSystemFile(c.name, c.access, &file), c.status);
    EXPECT_EQ(file != nullptr, c.status == 0);
  }
  std::unique_ptr<SystemFile> readOnly;
  ASSERT_EQ(files.OpenSystemFile("C:\\RO", FileAccess::kReadOnly, &readOnly), 0);
  std::size_t put = 0;
  EXPECT_EQ(readOnly->WriteAt(0, Counting(4).data(), 4, &put), 5);
  EXPECT_EQ(files.Find("C:\\RO")->bytes, Counting(20));
}

// What the record file above must take care of itself: reads that get less than asked, writes
// that make a file longer, a file removed while it is open.
TEST_P(MemorySystemFilesTest, ReadsAndWritesAtOffsetsAsTheSystemDoes) {
  MemorySystemFiles files;
  files.SetMandatoryLocks(GetParam());
  files.Put("F", Counting(10));
  std::unique_ptr<SystemFile> file;
  ASSERT_EQ(files.OpenSystemFile("F", FileAccess::kReadWrite, &file), 0);
  Bytes bytes(8, 0);
  std::size_t got = 99;
  EXPECT_EQ(file->ReadAt(6, bytes.data(), 8, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Bytes({7, 8, 9, 10}));
  EXPECT_EQ(file->ReadAt(10, bytes.data(), 8, &got), 0);
  EXPECT_EQ(got, 0u);

  std::size_t put = 0;
  EXPECT_EQ(file->WriteAt(12, Bytes(2, 0xEE).data(), 2, &put), 0);
  EXPECT_EQ(put, 2u);
  Bytes expected = Counting(10);
  expected.insert(expected.end(), {0, 0, 0xEE, 0xEE});
  EXPECT_EQ(files.Find("F")->bytes, expected);

  files.Remove("F");
  int64_t length = 0;
  EXPECT_EQ(file->Length(&length), 0);
  EXPECT_EQ(length, 14);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(file->Length(&length), 103);
  EXPECT_EQ(files.Find("F"), nullptr);
}

TEST_P(MemoryFileSystemTest, FailsTheNthOperationOfAKindOnceAndLogsEveryOperation) {
  MemoryFileSystem files;
  files.SetMandatoryLocks(GetParam());
  files.AddFile("A", Counting(30));
  files.AddFile("B", Counting(30));
  files.FailNth(Op::kRead, 3, 29);         // the third read of any file
  files.FailNth(Op::kWrite, 2, 101, "B");  // the second write to B
  std::size_t loggedBeforeChange = 0;
  files.BeforeNth(4, [&](MemoryFileSystem& f) { loggedBeforeChange = f.Log().size(); });
  auto a = files.NewRecordFile();
  auto b = files.NewRecordFile();
  ASSERT_EQ(a->Open("A", 10), 0);
  ASSERT_EQ(b->Open("B", 10), 0);
  Bytes record(10, 0xEE);
  EXPECT_EQ(a->Read(record.data()), 0);   // A is read ahead whole: two reads
  EXPECT_EQ(b->Read(record.data()), 29);  // B's first read
  EXPECT_EQ(b->Read(record.data()), 0);   // the failed read did not move: record 0
  EXPECT_EQ(record[0], 1);
  std::fill(record.begin(), record.end(), 0xEE);
  EXPECT_EQ(a->WriteInRecord(1, 0, record.data(), 10), 0);  // A's write does not count for B
  EXPECT_EQ(b->WriteInRecord(1, 0, record.data(), 10), 0);
  EXPECT_EQ(b->WriteInRecord(2, 0, record.data(), 10), 101);
  EXPECT_EQ(b->WriteInRecord(2, 0, record.data(), 10), 0);  // fired once
  Bytes expectedB = Counting(30);
  std::fill(expectedB.begin() + 10, expectedB.end(), 0xEE);
  EXPECT_EQ(files.Bytes("B"), expectedB);
  EXPECT_EQ(loggedBeforeChange, 3u);

  EXPECT_EQ(files.Count(Op::kRead), 5);
  EXPECT_EQ(files.Count(Op::kWrite), 4);
  EXPECT_EQ(files.Count(Op::kWrite, "B"), 3);
  EXPECT_EQ(files.Count(Op::kLength), 4);
  const auto& log = files.Log();
  ASSERT_EQ(log.size(), 15u);
  EXPECT_EQ(log[0].operation, Op::kOpen);
  EXPECT_EQ(log[0].name, "A");
  EXPECT_EQ(log[0].record, -1);
  EXPECT_EQ(log[3].operation, Op::kRead);
  EXPECT_EQ(log[3].offset, 30);
  EXPECT_EQ(log[3].record, 3);
  EXPECT_EQ(log[4].name, "B");
  EXPECT_EQ(log[4].status, 29);
  EXPECT_EQ(log[12].operation, Op::kWrite);
  EXPECT_EQ(log[12].name, "B");
  EXPECT_EQ(log[12].record, 2);
  EXPECT_EQ(log[12].status, 101);
}

// A record seen in place lives until the next operation on its file; a use after that finds
// other bytes, so the test that makes it fails.
TEST_P(MemoryFileSystemTest, ARecordSeenInPlaceIsSpoiledByTheNextOperationOnItsFile) {
  MemoryFileSystem files;
  files.SetMandatoryLocks(GetParam());
  files.AddFile("A", Counting(30));
  files.AddFile("B", Counting(30));
  auto a = files.NewRecordFile();
  auto b = files.NewRecordFile();
  ASSERT_EQ(a->Open("A", 10), 0);
  ASSERT_EQ(b->Open("B", 10), 0);
  const uint8_t* record = nullptr;
  ASSERT_EQ(a->ReadInPlace(&record), 0);
  Bytes other(10);
  ASSERT_EQ(b->Read(other.data()), 0);  // another file's operation leaves it alone
  EXPECT_EQ(Bytes(record, record + 10), Counting(10));
  int32_t position = 0;
  ASSERT_EQ(a->Position(&position), 0);  // not even asking the system
  EXPECT_EQ(Bytes(record, record + 10), Bytes(10, MemoryFileSystem::kSpoiled));

  // The partial last record too.
  ASSERT_EQ(a->Seek(2), 0);
  files.Shorten("A", 25);
  ASSERT_EQ(a->WriteInRecord(2, 0, Counting(10).data(), 10), 101);  // sees the cut, as reads do
  ASSERT_EQ(a->ReadInPlace(&record), 100);
  EXPECT_EQ(Bytes(record, record + 5), Bytes({21, 22, 23, 24, 25}));
  ASSERT_EQ(a->Close(), 0);
  EXPECT_EQ(Bytes(record, record + 5), Bytes(5, MemoryFileSystem::kSpoiled));
}

// Locks in the double: another program's held locks keep the record files out of their bytes
// until let go, a lock fails as the Nth operation of its kind, and letting go of bytes this file
// does not hold locked is refused, as the stricter of the systems does.
TEST_P(MemoryFileSystemTest, HoldsLocksForAnotherProgramAndFailsTheNthLock) {
  MemoryFileSystem files;
  files.SetMandatoryLocks(GetParam());
  files.AddFile("A", Counting(30));
  files.HoldLock("A", 10, 10);
  files.FailNth(Op::kLock, 3, 33);
  files.FailNth(Op::kUnlock, 2, 29);
  auto a = files.NewRecordFile();
  ASSERT_EQ(a->Open("A", 10), 0);
  bool taken = true;
  EXPECT_EQ(a->TryLock(19, 5, &taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(a->TryLock(20, 10, &taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(a->TryLock(0, 10, &taken), 33);  // the third lock
  EXPECT_EQ(files.LocksHeld(), 1);
  EXPECT_EQ(a->Unlock(0, 10), file_error::kLockViolation);  // never taken
  EXPECT_EQ(a->Unlock(20, 10), 29);                         // the second unlock
  EXPECT_EQ(a->Unlock(20, 5), file_error::kLockViolation);  // not exactly what is held
  EXPECT_EQ(files.LocksHeld(), 1);
  files.ReleaseHeldLocks("A");
  EXPECT_EQ(a->TryLock(10, 10, &taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(files.LocksHeld(), 2);
  ASSERT_EQ(a->Close(), 0);  // lets go of them all
  EXPECT_EQ(files.LocksHeld(), 0);
  EXPECT_EQ(files.Count(Op::kLock), 4);
  EXPECT_EQ(files.Count(Op::kUnlock), 3);
}

// Locks that bind: a read or a write whose bytes, as asked for, meet another holder's lock is
// refused whole with 33 and does nothing, while a file's own locks never refuse it; the mode
// switches for files open already, and holds for text files too.
TEST(MemorySystemFilesMandatoryLocks, AReadOrWriteOverAnotherHoldersLockIsRefusedWhole) {
  MemorySystemFiles files;
  files.Put("F", Counting(30));
  files.HoldLock("F", 10, 5);  // another program's
  std::unique_ptr<SystemFile> mine;
  std::unique_ptr<SystemFile> other;
  ASSERT_EQ(files.OpenSystemFile("F", FileAccess::kReadWrite, &mine), 0);
  ASSERT_EQ(files.OpenSystemFile("F", FileAccess::kReadWrite, &other), 0);
  bool taken = false;
  ASSERT_EQ(mine->TryLock(20, 2, &taken), 0);
  ASSERT_TRUE(taken);
  ASSERT_EQ(other->TryLock(40, 2, &taken), 0);  // beyond the end
  ASSERT_TRUE(taken);
  std::unique_ptr<TextFile> text;
  ASSERT_EQ(files.OpenTextFile("F", TextAccess::kRead, &text), 0);
  const struct {
    SystemFile* file;
    int64_t offset;
    std::size_t count;
    bool refused;
  } cases[] = {
      {mine.get(), 0, 10, false},    // up to the held bytes
      {mine.get(), 15, 5, false},    // from just after them
      {mine.get(), 9, 2, true},      // over their first byte
      {mine.get(), 14, 1, true},     // their last byte
      {mine.get(), 0, 30, true},     // all of them and more
      {mine.get(), 20, 2, false},    // its own lock
      {other.get(), 20, 2, true},    // another open file's lock
      {other.get(), 40, 2, false},   // and that one's own
      {mine.get(), 30, 10, false},   // at the end, short of the lock beyond it
      {mine.get(), 30, 11, true},    // asked for over it, though nothing is there
      {mine.get(), 12, 0, false},    // no byte asked for
  };
  for (const bool mandatory : {false, true}) {
    files.SetMandatoryLocks(mandatory);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count) +
                   (mandatory ? " mandatory" : " advisory"));
      const int expected = mandatory && c.refused ? file_error::kLockViolation : 0;
      const Bytes before = files.Find("F")->bytes;
      Bytes bytes(c.count + 1, 0xEE);  // never empty: no null buffer
      std::size_t got = 0;
      EXPECT_EQ(c.file->ReadAt(c.offset, bytes.data(), c.count, &got), expected);
      if (expected != 0) {
        EXPECT_EQ(bytes, Bytes(c.count + 1, 0xEE));
      }
      std::size_t put = 0;
      const Bytes written(c.count + 1, 0x77);
      EXPECT_EQ(c.file->WriteAt(c.offset, written.data(), c.count, &put), expected);
      if (expected != 0) {
        EXPECT_EQ(files.Find("F")->bytes, before);
      }
      files.Put("F", before);
    }
    Bytes bytes(2);
    std::size_t got = 0;
    EXPECT_EQ(text->ReadAt(9, bytes.data(), 2, &got),
              mandatory ? file_error::kLockViolation : 0);
  }
  EXPECT_EQ(text->Close(), 0);
  EXPECT_EQ(other->Close(), 0);
  EXPECT_EQ(mine->Close(), 0);
}

}  // namespace

namespace {

// Text files in memory: made only where the system could make them, appended to at their end,
// and every operation logged and failed like a record file's (an append is a write).
TEST_P(MemoryFileSystemTest, TextFilesAreMadeAppendedToAndFailedLikeTheSystemsFiles) {
  MemoryFileSystem files;
  files.SetMandatoryLocks(GetParam());
  files.AddFile("C:\\DATA\\users.dat", Counting(5));
  files.AddFile("C:\\DATA\\ro.log", Counting(3), true);
  const struct {
    ShortText name;
    TextAccess access;
    ShortText model;
    int status;
  } cases[] = {
      {"C:\\DATA\\new.log", TextAccess::kRead, "C:\\DATA\\users.dat", 2},
      {"C:\\DATA\\new.log", TextAccess::kAppend, "C:\\DATA\\users.dat", 2},
      {"C:\\NONE\\new.log", TextAccess::kCreateOrAppend, "C:\\DATA\\users.dat", 3},
      {"C:\\DATA\\new.log", TextAccess::kCreateOrAppend, "C:\\DATA\\gone.dat", 2},
      {"C:\\DATA\\ro.log", TextAccess::kAppend, "", 5},
      {"C:\\DATA\\ro.log", TextAccess::kRead, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.String());
    std::unique_ptr<TextFile> file;
    EXPECT_EQ(files.OpenTextFile(c.name, c.access, c.model, &file), c.status);
  }
  EXPECT_FALSE(files.HasFile("C:\\DATA\\new.log"));
  EXPECT_FALSE(files.HasFile("C:\\NONE\\new.log"));

  std::unique_ptr<TextFile> log;
  ASSERT_EQ(files.OpenTextFile("C:\\DATA\\new.log", TextAccess::kCreateOrAppend,
                               "C:\\DATA\\users.dat", &log),
            0);
  files.FailNth(Op::kWrite, 2, 101, "C:\\DATA\\new.log");
  EXPECT_EQ(log->Append("one\n"), 0);
  EXPECT_EQ(log->Append("two\n"), 101);
  EXPECT_EQ(log->Append("three\n"), 0);
  std::string text;
  EXPECT_EQ(ReadWholeTextFile(*log, &text), 0);
  EXPECT_EQ(text, "one\nthree\n");
  EXPECT_EQ(log->Close(), 0);
  const auto& logged = files.Log();
  ASSERT_GE(logged.size(), 4u);
  EXPECT_EQ(logged[logged.size() - 1].operation, Op::kClose);
  const auto& third = logged[logged.size() - 5];  // open, three appends, length, two reads, close
  EXPECT_EQ(third.operation, Op::kWrite);
  EXPECT_EQ(third.offset, 4);
  EXPECT_EQ(third.record, -1);
  EXPECT_EQ(files.Count(Op::kWrite, "C:\\DATA\\new.log"), 3);
}

}  // namespace

namespace {

// Links planted as a board's user plants them: a symbolic link is refused unless the open
// follows it, and a text file never follows one nor is made where a dangling one points; a hard
// link is one more name of the same file, refused where a symbolic link is (the file then has
// two names, by either of them) and for a text file. Each file is one identity by all of its
// names.
TEST(MemoryFileSystem, SymbolicAndHardLinksActAsTheSystemsDo) {
  MemoryFileSystem files;
  files.AddFile("C:\\DATA\\users.dat", Counting(20));
  files.AddFile("C:\\ROOT\\shadow", Counting(30));
  files.AddSymbolicLink("C:\\DATA\\link", "C:\\ROOT\\shadow");
  files.AddSymbolicLink("C:\\DATA\\dangling", "C:\\ROOT\\none");
  files.AddSymbolicLink("C:\\DATA\\chain", "C:\\DATA\\link");
  files.AddHardLink("C:\\DATA\\users.idx", "C:\\DATA\\users.dat");
  const auto identity = [&](const std::string& name) {
    auto file = files.NewRecordFile();
    FileIdentity found;
    EXPECT_EQ(file->Open(name, 10, FileAccess::kReadOnly, LastLink::kFollowed), 0) << name;
    EXPECT_EQ(file->Identity(&found), 0);
    return found;
  };
  const struct {
    const char* name;
    int refused;
    int followed;
    const char* sameAs;  // the file a followed open finds
  } cases[] = {
      {"C:\\DATA\\link", 170, 0, "C:\\ROOT\\shadow"},
      {"C:\\DATA\\chain", 170, 0, "C:\\ROOT\\shadow"},
      {"C:\\DATA\\dangling", 170, 2, nullptr},
      {"C:\\DATA\\users.idx", 171, 0, "C:\\DATA\\users.dat"},
      {"C:\\DATA\\users.dat", 171, 0, "C:\\DATA\\users.dat"},
      {"C:\\ROOT\\shadow", 0, 0, "C:\\ROOT\\shadow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = files.NewRecordFile();
    EXPECT_EQ(file->Open(c.name, 10), c.refused);
    EXPECT_EQ(file->Open(c.name, 10, FileAccess::kReadWrite, LastLink::kFollowed), c.followed);
    if (c.sameAs != nullptr) {
      EXPECT_EQ(identity(c.name), identity(c.sameAs));
    }
  }
  EXPECT_NE(identity("C:\\ROOT\\shadow"), identity("C:\\DATA\\users.dat"));

  for (TextAccess access : {TextAccess::kRead, TextAccess::kAppend, TextAccess::kCreateOrAppend}) {
    std::unique_ptr<TextFile> text;
    EXPECT_EQ(files.OpenTextFile("C:\\DATA\\link", access, "C:\\DATA\\users.dat", &text), 170);
    EXPECT_EQ(files.OpenTextFile("C:\\DATA\\dangling", access, "C:\\DATA\\users.dat", &text),
              170);
    EXPECT_EQ(files.OpenTextFile("C:\\DATA\\users.idx", access, "C:\\DATA\\users.dat", &text),
              171);
  }
  EXPECT_FALSE(files.HasFile("C:\\ROOT\\none"));
  EXPECT_EQ(files.Bytes("C:\\ROOT\\shadow"), Counting(30));
  EXPECT_EQ(files.Count(Op::kWrite), 0);

  // A link removed, or a file put in its place, is gone as a link.
  files.RemoveFile("C:\\DATA\\link");
  files.AddFile("C:\\DATA\\dangling", Counting(3));
  files.RemoveFile("C:\\DATA\\users.idx");
  std::unique_ptr<TextFile> text;
  EXPECT_EQ(files.OpenTextFile("C:\\DATA\\link", TextAccess::kRead, "", &text), 2);
  EXPECT_EQ(files.OpenTextFile("C:\\DATA\\dangling", TextAccess::kRead, "", &text), 0);
  EXPECT_EQ(files.OpenTextFile("C:\\DATA\\users.dat", TextAccess::kRead, "", &text), 0);
  EXPECT_EQ(text->Identity(), identity("C:\\DATA\\users.dat"));
}

}  // namespace

namespace {

// Two records of four bytes on the disk, then rewritten in turn with a sync between; a log with a
// line on the disk and two lines after it.
struct PowerCutHost {
  MemoryFileSystem files;
  PowerCutHost() {
    files.AddFile("D/USERS.DAT", {1, 1, 1, 1, 2, 2, 2, 2});
    files.AddFile("D/LOG", {});
    auto users = files.NewRecordFile();
    EXPECT_EQ(users->Open(ShortText("D/USERS.DAT"), 4), 0);
    std::unique_ptr<TextFile> log;
    EXPECT_EQ(files.OpenTextFile(ShortText("D/LOG"), TextAccess::kAppend, ShortText("D/USERS.DAT"),
                                 &log), 0);
    const uint8_t first[4] = {7, 7, 7, 7};
    const uint8_t second[4] = {8, 8, 8, 8};
    EXPECT_EQ(log->Append("one\n"), 0);
    EXPECT_EQ(users->WriteInRecord(0, 0, first, 4), 0);
    EXPECT_EQ(log->Sync(), 0);
    EXPECT_EQ(users->Sync(), 0);
    EXPECT_EQ(log->Append("two\n"), 0);
    EXPECT_EQ(log->Append("three\n"), 0);
    EXPECT_EQ(users->WriteInRecord(1, 0, second, 4), 0);
    EXPECT_EQ(log->Close(), 0);
    EXPECT_EQ(users->Close(), 0);
  }
};

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// A power cut keeps what was synced; of the writes since, none, all, or a choice that is the
// same for the same seed, with the log's appends kept in order and the first one lost perhaps
// torn. The files themselves are not touched, and each sync is an operation of its own.
TEST(MemoryFileSystemPowerCut, KeepsWhatWasSyncedAndAChoiceOfTheWritesSince) {
  PowerCutHost host;
  using Cut = MemoryFileSystem::PowerCut;
  EXPECT_EQ(host.files.Count(Op::kSync), 2);
  const auto none = host.files.AfterPowerCut(Cut::kKeepNone, 1);
  EXPECT_EQ(none.at("D/USERS.DAT"), (Bytes{7, 7, 7, 7, 2, 2, 2, 2}));
  EXPECT_EQ(Text(none.at("D/LOG")), "one\n");
  const auto all = host.files.AfterPowerCut(Cut::kKeepAll, 1);
  EXPECT_EQ(all.at("D/USERS.DAT"), host.files.Bytes("D/USERS.DAT"));
  EXPECT_EQ(all.at("D/LOG"), host.files.Bytes("D/LOG"));
  EXPECT_EQ(Text(all.at("D/LOG")), "one\ntwo\nthree\n");

  std::set<std::string> logs;
  std::set<Bytes> users;
  for (uint32_t seed = 0; seed < 64; ++seed) {
    const auto some = host.files.AfterPowerCut(Cut::kKeepSome, seed);
    EXPECT_EQ(some, host.files.AfterPowerCut(Cut::kKeepSome, seed)) << seed;
    const std::string log = Text(some.at("D/LOG"));
    EXPECT_EQ(std::string("one\ntwo\nthree\n").compare(0, log.size(), log), 0) << log;
    EXPECT_GE(log.size(), 4u);
    logs.insert(log);
    users.insert(some.at("D/USERS.DAT"));
  }
  EXPECT_EQ(users, (std::set<Bytes>{{7, 7, 7, 7, 2, 2, 2, 2}, {7, 7, 7, 7, 8, 8, 8, 8}}));
  EXPECT_GT(logs.size(), 4u);  // torn lines among them
}
