#include "hostfiles/text_file.h"

#include <gtest/gtest.h>

#include <stdlib.h>      // mkdtemp
#include <sys/stat.h>    // umask

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "hostfiles/record_file_system.h"

namespace {

namespace fs = std::filesystem;

class SystemTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dormcut-textfiles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    savedMask_ = umask(022);
    Write("data/USERS.DAT", "records");
  }
  void TearDown() override {
    umask(savedMask_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  ShortText Name(const std::string& relative) const { return ShortText(Path(relative)); }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << text;
  }
  std::string Contents(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int Open(const std::string& relative, TextAccess access, std::unique_ptr<TextFile>* file) {
    return files_->OpenTextFile(Name(relative), access, Name("data/users.dat"), file);
  }

  std::unique_ptr<FileSystem> files_ = NewSystemFileSystem();
  std::string dir_;
  mode_t savedMask_ = 0;
};

// The umask (022 here) takes nothing away: a group that may write users.dat may append to the log.
TEST_F(SystemTextFileTest, AMissingFileIsMadeOnlyWhenAskedWithTheModelsPermissionsButExecute) {
  constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write;
  const struct {
    fs::perms model;
    fs::perms made;
  } cases[] = {
      {kReadWrite, kReadWrite},
      {kReadWrite | fs::perms::group_read | fs::perms::group_write | fs::perms::owner_exec,
       kReadWrite | fs::perms::group_read | fs::perms::group_write},
      {fs::perms::all | fs::perms::set_gid, fs::perms::all & ~(fs::perms::owner_exec |
                                                              fs::perms::group_exec |
                                                              fs::perms::others_exec)},
  };
  for (const auto& c : cases) {
    fs::permissions(Path("data/USERS.DAT"), c.model);
    fs::remove(Path("data/dormcut.log"));
    std::unique_ptr<TextFile> file;
    EXPECT_EQ(Open("data/dormcut.log", TextAccess::kRead, &file), file_error::kFileNotFound);
    EXPECT_EQ(Open("data/dormcut.log", TextAccess::kAppend, &file), file_error::kFileNotFound);
    EXPECT_FALSE(fs::exists(Path("data/dormcut.log")));
    ASSERT_EQ(Open("data/dormcut.log", TextAccess::kCreateOrAppend, &file), 0);
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(fs::status(Path("data/dormcut.log")).permissions(), c.made);
  }
}

TEST_F(SystemTextFileTest, AppendsWholeLinesAtTheEndAndReadsThemBack) {
  Write("data/DORMCUT.LOG", "1\tfirst\n");
  std::unique_ptr<TextFile> file;
  // The existing file, found without regard to case, is kept and appended to.
  ASSERT_EQ(Open("DATA/dormcut.log", TextAccess::kCreateOrAppend, &file), 0);
  EXPECT_EQ(file->Append("2\tsecond\n"), 0);
  // Another writer's line in between stays whole: every append goes to the end as it is then.
  std::ofstream(Path("data/DORMCUT.LOG"), std::ios::app) << "3\tother\n";
  EXPECT_EQ(file->Append("4\tlast\n"), 0);
  EXPECT_EQ(file->Sync(), 0);
  std::string text;
  EXPECT_EQ(ReadWholeTextFile(*file, &text), 0);
  EXPECT_EQ(text, "1\tfirst\n2\tsecond\n3\tother\n4\tlast\n");
  std::string range;
  EXPECT_EQ(ReadTextRange(*file, 8, 10, &range), 0);
  EXPECT_EQ(range, "2\tsecond\n3");
  int64_t length = 0;
  EXPECT_EQ(file->Length(&length), 0);
  EXPECT_EQ(length, static_cast<int64_t>(text.size()));
  EXPECT_EQ(file->Close(), 0);
  EXPECT_FALSE(fs::exists(Path("data/dormcut.log")));

  ASSERT_EQ(Open("data/dormcut.log", TextAccess::kRead, &file), 0);
  EXPECT_EQ(ReadWholeTextFile(*file, &text), 0);
  EXPECT_EQ(text, Contents("data/DORMCUT.LOG"));
  EXPECT_NE(file->Append("5\tnot\n"), 0);
  EXPECT_EQ(file->Close(), 0);
}

// A torn last line is cut off: the file ends where asked, appends follow there, and a length at
// or past the end changes nothing. A file open only for reading is not cut.
TEST_F(SystemTextFileTest, IsCutBackToAGivenLength) {
  Write("data/dormcut.log", "1\tfirst\n2\tto");
  std::unique_ptr<TextFile> file;
  ASSERT_EQ(Open("data/dormcut.log", TextAccess::kRead, &file), 0);
  EXPECT_NE(file->Truncate(8), 0);
  EXPECT_EQ(file->Close(), 0);
  ASSERT_EQ(Open("data/dormcut.log", TextAccess::kAppend, &file), 0);
  EXPECT_EQ(file->Truncate(100), 0);
  EXPECT_EQ(file->Truncate(12), 0);
  EXPECT_EQ(Contents("data/dormcut.log"), "1\tfirst\n2\tto");
  EXPECT_EQ(file->Truncate(8), 0);
  EXPECT_EQ(file->Append("2\tsecond\n"), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(Contents("data/dormcut.log"), "1\tfirst\n2\tsecond\n");
}

TEST_F(SystemTextFileTest, WhatCannotBeALogIsRefused) {
  Write("data/readonly.log", "1\tkept\n");
  fs::permissions(Path("data/readonly.log"), fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(Path("data/folder"));
  const struct {
    std::string name;
    int error;
  } cases[] = {
      {Path("nodir/x.log"), file_error::kPathNotFound},
      {Path("data/USERS.DAT/x.log"), file_error::kPathNotFound},
      {Path("data/readonly.log"), file_error::kAccessDenied},  // even for root
      {Path("data/folder"), file_error::kAccessDenied},
      {"/dev/null", file_error::kAccessDenied},
      {"", file_error::kFileNotFound},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TextFile> file;
    EXPECT_EQ(files_->OpenTextFile(ShortText(c.name), TextAccess::kCreateOrAppend,
                                   Name("data/users.dat"), &file),
              c.error)
        << c.name;
  }
  EXPECT_FALSE(fs::exists(Path("nodir")));
  EXPECT_EQ(Contents("data/readonly.log"), "1\tkept\n");
  // A model that is not there makes nothing, nor one that nobody may write (the log would be
  // read-only from the start).
  std::unique_ptr<TextFile> file;
  EXPECT_EQ(files_->OpenTextFile(Name("data/new.log"), TextAccess::kCreateOrAppend,
                                 Name("data/nosuch.dat"), &file),
            file_error::kFileNotFound);
  EXPECT_EQ(files_->OpenTextFile(Name("data/new.log"), TextAccess::kCreateOrAppend,
                                 Name("data/readonly.log"), &file),
            file_error::kAccessDenied);
  EXPECT_FALSE(fs::exists(Path("data/new.log")));
}

// What a board's user may plant at the log's name: a symbolic link, dangling or to a file (say
// /etc/ld.so.preload), found by its exact name or without regard to case, is refused for every
// access, and nothing is made or opened where it points; so is a file with a second name (a hard
// link, perhaps of users.dat).
TEST_F(SystemTextFileTest, ALinkAtTheNameIsRefusedAndWhatItPointsToIsLeftAlone) {
  Write("elsewhere/target", "kept\n");
  fs::permissions(Path("elsewhere/target"), fs::perms::owner_read | fs::perms::owner_write);
  const auto symbolic = [&](const std::string& target) {
    return [&, target](const std::string& at) { fs::create_symlink(target, Path(at)); };
  };
  const auto hard = [&](const std::string& existing) {
    return [&, existing](const std::string& at) { fs::create_hard_link(Path(existing), Path(at)); };
  };
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
    std::string at;
    int error;
  } cases[] = {
      {"a link to a file", symbolic(Path("elsewhere/target")), "data/dormcut.log",
       file_error::kSymbolicLink},
      {"a relative link", symbolic("../elsewhere/target"), "data/dormcut.log",
       file_error::kSymbolicLink},
      {"a dangling link", symbolic(Path("elsewhere/missing")), "data/dormcut.log",
       file_error::kSymbolicLink},
      {"a link of another case", symbolic(Path("elsewhere/target")), "data/DORMCUT.LOG",
       file_error::kSymbolicLink},
      {"a hard link", hard("elsewhere/target"), "data/dormcut.log", file_error::kMoreThanOneLink},
      {"a hard link of users.dat", hard("data/USERS.DAT"), "data/dormcut.log",
       file_error::kMoreThanOneLink},
  };
  for (const auto& c : cases) {
    for (TextAccess access :
         {TextAccess::kRead, TextAccess::kAppend, TextAccess::kCreateOrAppend}) {
      SCOPED_TRACE(std::string(c.what) + ", access " + std::to_string(static_cast<int>(access)));
      c.plant(c.at);
      std::unique_ptr<TextFile> file;
      EXPECT_EQ(Open("data/dormcut.log", access, &file), c.error);
      EXPECT_EQ(file, nullptr);
      fs::remove(Path(c.at));
    }
  }
  EXPECT_EQ(Contents("elsewhere/target"), "kept\n");
  EXPECT_EQ(fs::status(Path("elsewhere/target")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Contents("data/USERS.DAT"), "records");
  EXPECT_FALSE(fs::exists(Path("elsewhere/missing")));
  EXPECT_FALSE(fs::exists(Path("data/dormcut.log")));
}

// Which file a text file is, to be told apart from the user base's files: the same as a record
// file's of that file by any name, another file's differs.
TEST_F(SystemTextFileTest, ATextFileKnowsWhichFileItIs) {
  Write("data/dormcut.log", "1\tfirst\n");
  std::unique_ptr<TextFile> log;
  std::unique_ptr<TextFile> users;
  ASSERT_EQ(Open("data/dormcut.log", TextAccess::kAppend, &log), 0);
  ASSERT_EQ(Open("data/users.dat", TextAccess::kRead, &users), 0);
  std::unique_ptr<RecordFile> records = files_->NewRecordFile();
  ASSERT_EQ(records->Open(Name("DATA/USERS.DAT"), 7), 0);
  FileIdentity recordsIdentity;
  ASSERT_EQ(records->Identity(&recordsIdentity), 0);
  EXPECT_EQ(users->Identity(), recordsIdentity);
  EXPECT_NE(log->Identity(), recordsIdentity);
  EXPECT_EQ(records->Close(), 0);
  EXPECT_EQ(records->Identity(&recordsIdentity), file_error::kNotOpen);
  EXPECT_EQ(log->Close(), 0);
  EXPECT_EQ(users->Close(), 0);
}

// The lock of a text file covers the whole file, bytes appended later included, and belongs to
// the open file: a second open file of the log is kept out, also by the same process, while the
// holder appends and reads, until the holder's close.
TEST_F(SystemTextFileTest, OneOpenFileAtATimeHoldsTheLock) {
  Write("data/dormcut.log", "1\tfirst\n");
  std::unique_ptr<TextFile> first;
  std::unique_ptr<TextFile> second;
  ASSERT_EQ(Open("data/dormcut.log", TextAccess::kAppend, &first), 0);
  ASSERT_EQ(Open("data/dormcut.log", TextAccess::kAppend, &second), 0);
  bool taken = false;
  ASSERT_EQ(first->TryLock(&taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(first->Append("1\tsecond\n"), 0);
  std::string text;
  EXPECT_EQ(ReadWholeTextFile(*first, &text), 0);
  EXPECT_EQ(text, "1\tfirst\n1\tsecond\n");
  ASSERT_EQ(second->TryLock(&taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(first->Close(), 0);
  ASSERT_EQ(second->TryLock(&taken), 0);
  EXPECT_TRUE(taken);
  EXPECT_EQ(second->Close(), 0);
}

}  // namespace
