/*
 * Checks the one line that a brief run prints, first through whole purges of a small host held in
 * memory, then through BriefLine alone. RunBrief builds the host, lets a case spoil the files or
 * plan a break, runs the purge and makes the output from its end, log, console and notes. The last
 * two tests fill a BriefRun by hand to see what control bytes become.
 */
#include "purge/brief_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "purge/call_sites.h"
#include "purge/run.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"
#include "support/step_clock.h"
#include "text/version.h"

namespace {

using Op = MemoryFileSystem::Operation;

const CalendarDate kToday{2026, 12, 22};

// A break source that a test can raise in the middle of a run. Flag returns a reference, so
// whoever holds it sees the change without asking again.
class BreakFlag final : public BreakSource {
 public:
  const volatile std::sig_atomic_t& Flag() const override { return requested; }
  void Clear() override { requested = 0; }
  void DiscardWaitingInput() override {}
  volatile std::sig_atomic_t requested = 0;
};

// Against kToday and a day count of 90, records 0 and 1 are old enough to delete, record 2 called
// 7 days ago and record 3 is deleted already. With 20000 days nobody is old enough.
HostFixture FourUsers() {
  HostFixture host;
  host.users = {{"GONE SINCE 1998", "06-15-98", 0},
                {"GONE SINCE 1999", "06-15-99", 0},
                {"CALLED LAST WEEK", "12-15-26", 0},
                {"DELETED BEFORE", "01-01-20", 1}};
  return host;
}

struct BriefRunResult {
  std::string output;
  int exitStatus = 0;
  std::vector<MemoryFileSystem::LoggedOperation> operations;
};

BriefRunResult RunBrief(const std::vector<std::string>& words,
                        const std::function<void(MemoryFileSystem&, BreakFlag&)>& spoil) {
  const HostFixture host = FourUsers();
  MemoryFileSystem files;
  MemoryProcessUser user(files);
  BuildHost(files, host);
  // Declared before the console, which is given its address, so that it is destroyed after the
  // console.
  BreakFlag breaks;
  // This has to follow BuildHost, since a case may remove or shorten a file that it made.
  if (spoil) spoil(files, breaks);
  Console console;
  console.SetBreakSource(&breaks);
  console.Initialise(7);
  RunLog log;
  StepClock clock;
  RunNotes notes;
  const RunEnd end =
      RunPurge(console, files, user, words, kToday, log, clock, CalendarDate{}, &notes);
  BriefRunResult result{BriefOutput(ReadCommandLine(words), end, log, console, notes),
                        end.exitStatus, files.Log()};
  log.Finish(false);
  return result;
}

TEST(BriefOutput, OneLineForEachEndOfARun) {
  // Used only for its file names; RunBrief builds its own host from the same function, so the
  // names agree.
  const HostFixture host = FourUsers();
  const std::string prefix = "dormcut: C:\\BBS 90: ";
  // Expected only where a run was logged: the cases with --no-log, a file that will not open or a
  // day count of 0 end without it.
  const std::string runOne = "; run 1 in C:\\BBS\\DATA\\dormcut.log\n";
  const std::vector<std::string> purge = {"--brief", "C:\\BBS", "90"};
  // The break comes during the first deletion (at its first record lock), and is taken at the
  // next user's line.
  int firstLock = 0;
  // An unspoiled run shows which operation to interrupt; the count starts at 1 for the first. The
  // loop walks a member of a temporary, which the range-for keeps alive until it ends.
  for (const auto& operation : RunBrief(purge, nullptr).operations) {
    ++firstLock;
    if (operation.operation == Op::kLock && operation.name == host.UsersName() &&
        operation.record >= 0) {
      break;
    }
  }
  std::string fatal = RuntimeErrorText(29, CallSite(FileStep::kWriteUser));
  // The brief line goes on after the message and ends itself, so the message's own line ending
  // must go.
  fatal.resize(fatal.size() - 2);  // CR LF
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::function<void(MemoryFileSystem&, BreakFlag&)> spoil;
    std::string output;
    int exitStatus;
  } cases[] = {
      {"complete", purge, nullptr,
       prefix + "4 scanned, 2 deleted, 1 already deleted, 0 left" + runOne, 0},
      {"nothing to delete, no log", {"C:\\BBS", "--no-log", "--brief", "20000"}, nullptr,
       "dormcut: C:\\BBS 20000: 4 scanned, 0 deleted, 1 already deleted, 0 left\n", 0},
      {"a user kept by --keep, and a word that matches no user",
       {"--brief", "--keep", "#0", "--keep", "Nobody\x07", "C:\\BBS", "90"}, nullptr,
       prefix + "4 scanned, 1 deleted, 1 already deleted, 0 left, 1 kept by --keep; " +
           "no user matches --keep Nobody\xE2\x80\xA2" + runOne,
       0},
      {"a record locked all the while is left",
       purge,
       [&](MemoryFileSystem& f, BreakFlag&) { f.HoldLock(host.UsersName(), 0, 1294); },
       prefix + "4 scanned, 1 deleted, 1 already deleted, 1 left" + runOne, 0},
      {"users.dat will not open", purge,
       [&](MemoryFileSystem& f, BreakFlag&) { f.FailNth(Op::kOpen, 1, 5, host.UsersName()); },
       prefix + "error opening C:\\BBS\\DATA\\users.dat: access denied (error 5)\n", 1},
      {"tarnwick.dat missing", purge,
       [&](MemoryFileSystem& f, BreakFlag&) { f.RemoveFile(host.ConfigName()); },
       prefix + "error open C:\\BBS\\tarnwick.dat: file not found (error 2)\n", 1},
      {"the log refused", purge,
       [&](MemoryFileSystem& f, BreakFlag&) { f.FailNth(Op::kOpen, 1, 5, host.LogName()); },
       prefix + "error opening C:\\BBS\\DATA\\dormcut.log: access denied (error 5)\n", 1},
      {"the read failure",
       purge,
       [&](MemoryFileSystem& f, BreakFlag&) { f.Shorten(host.IndexName(), 3 * 75); },
       prefix + "something went wrong when the userbase was read at record 3, after 3 scanned, "
                "2 deleted" + runOne,
       1},
      {"a runtime error", purge,
       [&](MemoryFileSystem& f, BreakFlag&) { f.FailNth(Op::kWrite, 1, 29, host.UsersName()); },
       prefix + fatal + runOne, 29},
      {"a break", purge,
       [&](MemoryFileSystem& f, BreakFlag& breaks) {
         // The user being deleted is still finished and the next one scanned before the stop,
         // hence 2 scanned and 1 deleted.
         f.BeforeNth(firstLock, [&breaks](MemoryFileSystem&) { breaks.requested = 1; });
       },
       prefix + "stopped by a break after 2 scanned, 1 deleted" + runOne, 255},
      {"a day count out of range: the screen as plain lines", {"--brief", "C:\\BBS", "0"},
       nullptr,
       "  \xE2\x96\xA0 dormcut v" + std::string(kDormcutVersion) +
           " fired up\n  \xE2\x96\xA0 error in number-of-days (must be atleast one (1)): 0\n",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BriefRunResult result = RunBrief(c.words, c.spoil);
    // In the read failure three index records of 75 bytes remain, 0 to 2, so the walk fails at
    // record 3 with both old users already deleted.
    EXPECT_EQ(result.output, c.output);
    // A runtime error ends the run with its own number: the write made to fail with 29 gives exit
    // status 29.
    EXPECT_EQ(result.exitStatus, c.exitStatus);
  }
}

TEST(BriefLine, ControlBytesInANameCannotSplitTheLine) {
  BriefRun run;
  run.hostPath = "/srv/bbs";
  run.days = "90";
  // The line feed and the carriage return turn into their code page 437 glyphs, U+25D9 and U+266A,
  // so the only line feed left is the one that ends the line.
  const std::string line =
      BriefLine(RunEnd::Stop(1, "error opening /srv/bbs/da\nta\r/users.dat: file not found"), run);
  EXPECT_EQ(line, "dormcut: /srv/bbs 90: error opening /srv/bbs/da\xE2\x97\x99ta\xE2\x99\xAA"
                  "/users.dat: file not found\n");
}

// The C1 controls of a path, as raw bytes or as UTF-8, and its ESC reach the line as glyphs, in
// the host path, the data directory that tarnwick.dat names and the log's name alike; UTF-8 that
// shows stays.
TEST(BriefLine, NoControlOfAPathReachesTheLine) {
  BriefRun run;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // 2 would become part of it.
  run.hostPath = "/srv/b\x9B" "2Jbs\xC2\x9B";
  run.days = "90";
  run.userBase = "user base in /d\x1B[31m";
  run.run = 3;
  run.logName = "/srv/caf\xC3\xA9/\x85.log";
  // A raw 0x9B becomes its code page 437 glyph, the cent sign. The same control in UTF-8 is shown
  // byte by byte, so 0xC2 and 0x9B give two glyphs, while the two bytes of the accented e stay as
  // they are.
  EXPECT_EQ(BriefLine(RunEnd::Stop(0), run),
            "dormcut: /srv/b\xC2\xA2" "2Jbs\xE2\x94\xAC\xC2\xA2 90: 0 scanned, 0 deleted, 0 already "
            "deleted, 0 left; user base in /d\xE2\x86\x90[31m; run 3 in /srv/caf\xC3\xA9/\xC3\xA0.log\n");
}

}  // namespace
