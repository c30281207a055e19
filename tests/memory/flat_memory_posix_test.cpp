// The memory the programs take stays flat whatever the log holds: the night after a purge of many
// users, a log made to be large (one long line, a sparse gigabyte with no line feed, a long run
// cut short, many runs), each counted on the heap against the same run with a log of one night.
// The files are real ones in a scratch directory, so that nothing the test keeps is counted; an
// undo's heap grows with the run it takes back alone, and one that cannot get its memory has
// changed nothing.
#include <gtest/gtest.h>

#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "hostfiles/record_file_system.h"
#include "memory/heap_peak.h"
#include "process/process_user.h"
#include "purge/run.h"
#include "report/report.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/step_clock.h"
#include "undo/undo.h"

namespace {

namespace fs = std::filesystem;

const CalendarDate kToday{2026, 12, 22};
const UndoStart kUndoStart{{2026, 12, 23}, {9, 30, 0}};
// What the heap may grow by beside a run with a log of one night: the pieces a log is read in.
constexpr std::size_t kLeeway = 384 * 1024;

// An output that keeps its first 4 KiB and drops the rest, as a program's reader may: what a
// test keeps of a long listing is not counted with the program's memory.
class FirstBytes final : public std::streambuf {
 public:
  std::string Kept() const { return kept_; }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof() && kept_.size() < 4096) kept_ += static_cast<char>(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    const auto room = static_cast<std::streamsize>(4096 - std::min<std::size_t>(kept_.size(), 4096));
    kept_.append(bytes, static_cast<std::size_t>(std::min(room, count)));
    return count;
  }

 private:
  std::string kept_;
};

class FlatMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dormcut-memory-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    host_.hostPath = dir_ + "/host/";
    host_.dataPath = dir_ + "/host/data/";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // `users` users, the first `inactive` of them (all, by default) inactive, written to the
  // scratch directory.
  void Build(int users, int inactive = -1) {
    host_.users.clear();
    for (int k = 0; k < users; ++k) {
      const bool away = inactive < 0 || k < inactive;
      host_.users.push_back({"USER " + std::to_string(k), away ? "06-15-98" : "12-20-26", 0});
    }
    MemoryFileSystem built;
    BuildHost(built, host_);
    fs::create_directories(host_.dataPath);
    for (const std::string& name : {host_.ConfigName(), host_.UsersName(), host_.IndexName()}) {
      const std::vector<uint8_t>& bytes = built.Bytes(name);
      std::ofstream(name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  void WriteLog(const std::string& text) {
    std::ofstream(host_.LogName(), std::ios::binary) << text;
  }
  static std::string Contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Log() const { return Contents(host_.LogName()); }
  std::string Start(int run) const {
    return std::to_string(run) + "\tpurge\tdormcut-log-1\t2026-12-21 04:00:00\t0.30\t" +
           host_.hostPath + "\t" + host_.dataPath + "\t90\n";
  }
  static std::string Delete(int run, int record) {
    return std::to_string(run) + "\tdelete\t" + std::to_string(record) + "\tUSER " +
           std::to_string(record) + "\t06-15-98\t10417\t33089\t0\n";
  }

  // Each program once, and the peak of its heap.
  struct Ran {
    int status = -1;
    std::string said;
    std::size_t peak = 0;
  };
  Ran Purge() {
    const std::vector<std::string> all = {host_.hostPath, "90"};
    std::unique_ptr<FileSystem> files = NewSystemFileSystem();
    std::unique_ptr<ProcessUser> user = NewSystemProcessUser();
    Console console;
    console.Initialise(7);
    StepClock clock;
    Ran ran;
    {
      HeapPeak heap;
      RunLog log(ClockTime{4, 0, 0});
      const RunEnd end = RunPurge(console, *files, *user, all, kToday, log, clock);
      log.Finish(false);
      ran.peak = heap.Peak();
      ran.status = end.exitStatus;
      ran.said = end.why;
    }
    return ran;
  }
  Ran Report() {
    std::unique_ptr<FileSystem> files = NewSystemFileSystem();
    std::unique_ptr<ProcessUser> user = NewSystemProcessUser();
    FirstBytes outBytes;
    FirstBytes errBytes;
    std::ostream out(&outBytes);
    std::ostream err(&errBytes);
    Ran ran;
    {
      HeapPeak heap;
      ran.status =
          RunReport(*files, *user, {host_.hostPath, "90", "--only", "delete"}, kToday, out, err);
      ran.peak = heap.Peak();
    }
    ran.said = errBytes.Kept();
    return ran;
  }
  Ran Undo(const std::vector<std::string>& words, std::size_t limit = 0) {
    std::vector<std::string> all = words;
    all.push_back(host_.hostPath);
    std::unique_ptr<FileSystem> files = NewSystemFileSystem();
    std::unique_ptr<ProcessUser> user = NewSystemProcessUser();
    FirstBytes outBytes;
    FirstBytes errBytes;
    std::ostream out(&outBytes);
    std::ostream err(&errBytes);
    StepClock clock;
    Ran ran;
    {
      HeapPeak heap(limit);
      ran.status = RunUndo(*files, *user, all, kUndoStart, out, err, nullptr, clock);
      ran.peak = heap.Peak();
    }
    ran.said = outBytes.Kept() + errBytes.Kept();
    return ran;
  }

  std::string dir_;
  HostFixture host_;
};

// The same runs with a log of one night, then with each log made large: the heap grows by no
// more than the pieces a log is read in (and, for an undo, by a few bytes for each user of the
// run it would take back), and a log no line of which can be long reads as one. Every user is
// deleted already: the runs measured delete nobody.
TEST_F(FlatMemory, NoProgramsHeapGrowsWithTheLog) {
  Build(200);
  ASSERT_EQ(Purge().status, 0);
  const std::string oneNight = Start(1) + Delete(1, 0) + "1\tend\t200\t1\t0\tcomplete\n";
  WriteLog(oneNight);
  const Ran purge = Purge();
  ASSERT_EQ(purge.status, 0) << purge.said;
  WriteLog(oneNight);
  const Ran report = Report();
  const Ran list = Undo({"--list"});
  const Ran dry = Undo({"--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.said;
  const Ran users = Undo({"--list-users"});
  ASSERT_EQ(users.status, 0) << users.said;
  const Ran cut = Undo({"--prune-before", "2", "--dry-run"});
  ASSERT_EQ(cut.status, 0) << cut.said;

  std::string afterBigPurge = Start(1);
  for (int record = 0; record < 200000; ++record) afterBigPurge += Delete(1, record % 200);
  afterBigPurge += "1\tend\t200000\t200000\t0\tcomplete\n";
  std::string manyRuns;
  for (int run = 1; run <= 100000; ++run) {
    manyRuns += Start(run) + std::to_string(run) + "\tend\t200\t0\t0\tcomplete\n";
  }
  const std::string longLine = oneNight + std::string(4 * 1024 * 1024, 'x') + "\n";
  const struct {
    const char* what;
    std::string log;
    std::size_t sparse;    // the log made this long with no byte written beyond its text
    int status;            // of the purge and the undo's listing
    std::size_t runUsers;  // the deletions of the run a dry run would take back
    bool rotated = false;  // the text is dormcut.log.1's, beside a log with no line
  } cases[] = {
      {"the night after a purge of 200,000 users", afterBigPurge, 0, 0, 200000},
      {"100,000 runs", manyRuns, 0, 0, 0},
      {"a line of 4 MiB", longLine, 0, 1, 0},
      {"a sparse gigabyte with no line feed", oneNight, std::size_t{1} << 30, 1, 0},
      {"the night after a purge of 200,000 users, rotated", afterBigPurge, 0, 0, 200000, true},
      {"100,000 runs, rotated", manyRuns, 0, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLog(c.rotated ? "" : c.log);
    fs::remove(host_.LogName() + ".1");
    if (c.rotated) std::ofstream(host_.LogName() + ".1", std::ios::binary) << c.log;
    if (c.sparse != 0) fs::resize_file(host_.LogName(), c.sparse);
    const Ran big = Purge();
    EXPECT_EQ(big.status, c.status) << big.said;
    EXPECT_LE(big.peak, purge.peak + kLeeway);
    if (c.status != 0) {
      EXPECT_TRUE(big.said.find("longer than the longest line of the log") != std::string::npos ||
                  big.said.find("hold no line feed") != std::string::npos)
          << big.said;
    }
    EXPECT_LE(Report().peak, report.peak + kLeeway);
    const Ran listed = Undo({"--list"});
    EXPECT_EQ(listed.status, c.status) << listed.said.substr(0, 300);
    EXPECT_LE(listed.peak, list.peak + kLeeway);
    EXPECT_LE(Undo({"--dry-run"}).peak, dry.peak + kLeeway + c.runUsers * 32);
    // The users of a run are streamed, none kept; the cut keeps a few bytes a record.
    const Ran listedUsers = Undo({"--list-users"});
    EXPECT_EQ(listedUsers.status, c.status) << listedUsers.said.substr(0, 300);
    EXPECT_LE(listedUsers.peak, users.peak + kLeeway);
    const Ran cutTried = Undo({"--prune-before", "2", "--dry-run"});
    EXPECT_EQ(cutTried.status, c.status) << cutTried.said.substr(0, 300);
    EXPECT_LE(cutTried.peak, cut.peak + kLeeway);
  }
}

// A run cut short of 100,000 deletions is recovered line by line, none of them kept: the purge
// that recovers it takes no more heap than after a run of one.
TEST_F(FlatMemory, ARunCutShortIsRecoveredInTheMemoryOfOneLine) {
  Build(200);
  const auto cutShort = [&](int deletions) {
    std::string log = Start(1);
    for (int record = 0; record < deletions; ++record) log += Delete(1, 1000 + record);
    return log;
  };
  ASSERT_EQ(Purge().status, 0);
  WriteLog(cutShort(1));
  const Ran one = Purge();
  ASSERT_EQ(one.status, 0) << one.said;
  WriteLog(cutShort(100000));
  const Ran many = Purge();
  ASSERT_EQ(many.status, 0) << many.said;
  EXPECT_LE(many.peak, one.peak + kLeeway);
  // Every pair left unfinished (its record is gone), then the run's end line.
  EXPECT_NE(Log().find("1\tend\t100000\t0\t0\trecovered\t0\n"), std::string::npos);
}

// An undo keeps a few bytes for each user of the run it takes back, not its lines: beside an undo
// of 600 users (a few full batches), the undo of 20,000 takes less than 40 bytes more for each of
// the others. One that cannot have that memory ends before it changed anything.
TEST_F(FlatMemory, AnUndoKeepsAFewBytesForEachUserOfTheRunItTakesBack) {
  Build(20000, 600);
  ASSERT_EQ(Purge().status, 0);
  const Ran some = Undo({"--quiet"});
  ASSERT_EQ(some.said, "restored 600 of the 600 users run 1 deleted, 0 left\n");
  Build(20000);
  fs::remove(host_.LogName());
  ASSERT_EQ(Purge().status, 0);
  const Ran all = Undo({"--quiet"});
  ASSERT_EQ(all.status, 0) << all.said;
  EXPECT_EQ(all.said, "restored 20000 of the 20000 users run 1 deleted, 0 left\n");
  EXPECT_LE(all.peak, some.peak + (20000 - 600) * 40) << some.peak << " " << all.peak;

  ASSERT_EQ(Purge().status, 0);
  const std::string twice = Log();
  const std::string users = Contents(host_.UsersName());
  EXPECT_THROW(Undo({"--quiet"}, 20000 * 8), std::bad_alloc);
  EXPECT_EQ(Log(), twice);
  EXPECT_EQ(Contents(host_.UsersName()), users);
}

}  // namespace
