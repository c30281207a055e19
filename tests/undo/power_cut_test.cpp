// A power cut at any moment of a purge, the way a crash test of a database goes: the files as the
// disk holds them then (what was synced, and of the writes since, none, all, or a random choice,
// a write to the log perhaps torn), and dormcut-undo run on what is left. The host comes back
// byte for byte as it was before the purge, and the log reads. The same after a second power cut
// (or a kill) during the purge that recovers the first, with the undos that follow at once.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "purge/run.h"
#include "purgelog/log_format.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"
#include "undo/undo.h"
#include "userbase/pair_locks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;
using PowerCut = MemoryFileSystem::PowerCut;

const CalendarDate kToday{2026, 12, 22};
const UndoStart kUndoStart{{2026, 12, 23}, {9, 30, 0}};

// A clock that moves on 7 ms each time it is asked: a batch is due after three looks, so a purge
// of a few users writes several batches, each with its own sync of the log.
class TickingClock final : public WaitClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_ += std::chrono::milliseconds(7); }
  void Sleep(std::chrono::milliseconds pause) override { now_ += pause; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

// Deletions in a row and between users kept, already deleted or protected.
HostFixture CutHost(int users = 14) {
  HostFixture host;
  for (int k = 0; k < users; ++k) {
    const bool kept = k % 5 == 2;
    host.users.push_back({"USER " + std::to_string(k), kept ? "12-15-26" : "06-15-98",
                          static_cast<uint8_t>(k == 6 ? 1 : k == 9 ? 2 : 0)});
  }
  return host;
}

void Purge(MemoryFileSystem& files) {
  Console console;
  console.Initialise(7);
  RunLog log(ClockTime{4, 0, 0});
  TickingClock clock;
  MemoryProcessUser user(files);
  RunPurge(console, files, user, {"C:\\BBS", "90"}, kToday, log, clock);
  log.Finish(false);
}

void Load(MemoryFileSystem& files, const Files& bytes) {
  for (const auto& [name, content] : bytes) files.AddFile(name, content);
}

// The log's lines that do not read, one a line, and the purges that ran to their end without
// scanning every record: a run after a recovery scans every user.
std::string LinesThatDoNotRead(const Bytes& log, std::size_t records) {
  const std::string text(log.begin(), log.end());
  std::string problems;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    LogEntry entry;
    std::string problem;
    const std::string line = text.substr(from, end - from);
    if (!ParseLogLine(line, &entry, &problem)) {
      problems += line + ": " + problem + "\n";
    } else if (entry.event == LogEvent::kEnd && entry.how == "complete" &&
               entry.scanned != static_cast<int32_t>(records)) {
      problems += line + ": a complete run that did not scan every record\n";
    }
  }
  if (from != text.size()) problems += "a last line without its line feed\n";
  return problems;
}

// The files as a power cut just before the `n`th operation of a purge left them (after its last,
// for an `n` past them), for each cut in `cuts`: what it keeps of the writes since the last sync,
// with the seed of a random choice.
using Cut = std::pair<PowerCut, uint32_t>;
std::vector<Files> CutsBefore(const Files& start, int n, const std::vector<Cut>& cuts) {
  MemoryFileSystem files;
  Load(files, start);
  std::vector<Files> left;
  const auto cut = [&](MemoryFileSystem& now) {
    for (const auto& [kind, seed] : cuts) left.push_back(now.AfterPowerCut(kind, seed));
  };
  files.BeforeNth(n, cut);
  Purge(files);
  if (left.empty()) cut(files);
  return left;
}

int Operations(const Files& start) {
  MemoryFileSystem files;
  Load(files, start);
  Purge(files);
  return static_cast<int>(files.Log().size());
}

// Undos at once, one after another until one says there is nothing to undo; false when one
// said what the one before said, or there were more than `most`.
bool UndoAll(MemoryFileSystem& files, int most, std::string* said) {
  std::string before;
  for (int k = 0; k < most; ++k) {
    std::ostringstream out;
    std::ostringstream err;
    TickingClock clock;
    MemoryProcessUser user(files);
    const int status = RunUndo(files, user, {"C:\\BBS"}, kUndoStart, out, err, nullptr, clock);
    *said += out.str() + err.str();
    if (status != undo_exit::kDone && status != undo_exit::kNotDone) return false;
    if (out.str().find("nothing to undo") != std::string::npos ||
        out.str().find("no purge of this host") != std::string::npos) {
      return true;
    }
    if (out.str() + err.str() == before) return false;
    before = out.str() + err.str();
  }
  return false;
}

TEST(PowerCut, AtAnyMomentOfAPurgeTheUndoBringsTheHostBackAsItWas) {
  const HostFixture host = CutHost();
  MemoryFileSystem clean;
  BuildHost(clean, host);
  Purge(clean);
  ASSERT_EQ(clean.Bytes(host.UsersName()),
            UsersFileAfterPurge(host, {0, 1, 3, 4, 5, 8, 10, 11, 13}));
  MemoryFileSystem built;
  BuildHost(built, host);
  const Files pristine = built.AfterPowerCut(PowerCut::kKeepAll, 0);
  const int operations = static_cast<int>(clean.Log().size());
  int cutsWithLines = 0;  // cuts that left delete lines behind for the undo

  for (int at = 1; at <= operations + 1; ++at) {
    std::vector<Cut> kinds = {{PowerCut::kKeepNone, 0}, {PowerCut::kKeepAll, 0}};
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      kinds.emplace_back(PowerCut::kKeepSome, static_cast<uint32_t>(at) * 7 + seed);
    }
    const std::vector<Files> cuts = CutsBefore(pristine, at, kinds);
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      SCOPED_TRACE("power cut before operation " + std::to_string(at) + ", choice " +
                   std::to_string(k));
      MemoryFileSystem left;
      Load(left, cuts[k]);
      // A torn last line of the log is the undo's recovery's to cut off.
      if (left.HasFile(host.LogName())) {
        const Bytes& log = left.Bytes(host.LogName());
        if (std::string(log.begin(), log.end()).find("\tdelete\t") != std::string::npos) {
          ++cutsWithLines;
        }
      }
      std::ostringstream out;
      std::ostringstream err;
      TickingClock clock;
      MemoryProcessUser user(left);
      const int status = RunUndo(left, user, {"C:\\BBS"}, kUndoStart, out, err, nullptr, clock);
      EXPECT_TRUE(status == undo_exit::kDone || status == undo_exit::kNotDone) << status;
      EXPECT_EQ(left.Bytes(host.UsersName()), UsersFileBytes(host)) << out.str() << err.str();
      EXPECT_EQ(left.Bytes(host.IndexName()), IndexFileBytes(host)) << out.str() << err.str();
      if (left.HasFile(host.LogName())) {
        EXPECT_EQ(LinesThatDoNotRead(left.Bytes(host.LogName()), host.users.size()), "");
      }
      // And the purge after it scans every record.
      Purge(left);
      EXPECT_EQ(LinesThatDoNotRead(left.Bytes(host.LogName()), host.users.size()), "");
    }
  }
  // Most cuts came once the purge had logged deletions, with its writes partly on the disk.
  EXPECT_GT(cutsWithLines, operations);
}

// A second cut (a power cut, or a kill) at any moment of the purge that recovers the first: in
// its recovery, its scan or its end. The undos that follow at once, each taking back the latest
// purge left, bring the host back byte for byte, and none of them sticks at a run whose
// deletions never reached the files.
TEST(PowerCut, DuringTheRunThatRecoversAnEarlierOneTheUndosBringTheHostBackAsItWas) {
  const HostFixture host = CutHost(8);
  MemoryFileSystem built;
  BuildHost(built, host);
  const Files pristine = built.AfterPowerCut(PowerCut::kKeepAll, 0);
  const int first = Operations(pristine);
  int recovered = 0;  // second runs that found a first to recover
  for (int n = 1; n <= first; ++n) {
    // Each pair of moments gets one kind of cut for each run, the kinds taking turns. The first
    // cut is a kill (every write kept) or a power cut that keeps a random choice of the writes;
    // the second is a power cut that keeps none, a kill, or a random choice.
    const Cut firstCut = n % 2 == 0 ? Cut{PowerCut::kKeepAll, 0}
                                    : Cut{PowerCut::kKeepSome, static_cast<uint32_t>(n) * 17};
    for (const Files& once : CutsBefore(pristine, n, {firstCut})) {
      const int second = Operations(once);
      for (int m = 1; m <= second + 1; ++m) {
        const Cut kinds[] = {{PowerCut::kKeepNone, 0},
                             {PowerCut::kKeepAll, 0},
                             {PowerCut::kKeepSome, static_cast<uint32_t>(n * 131 + m)}};
        for (const Files& twice : CutsBefore(once, m, {kinds[(n + m) % 3]})) {
          SCOPED_TRACE("first cut before operation " + std::to_string(n) + ", second before " +
                       std::to_string(m));
          MemoryFileSystem left;
          Load(left, twice);
          if (left.HasFile(host.LogName())) {
            const Bytes& log = left.Bytes(host.LogName());
            if (std::string(log.begin(), log.end()).find("recovered") != std::string::npos) {
              ++recovered;
            }
          }
          std::string said;
          EXPECT_TRUE(UndoAll(left, 4, &said)) << said;
          EXPECT_EQ(left.Bytes(host.UsersName()), UsersFileBytes(host)) << said;
          EXPECT_EQ(left.Bytes(host.IndexName()), IndexFileBytes(host)) << said;
          if (left.HasFile(host.LogName())) {
            EXPECT_EQ(LinesThatDoNotRead(left.Bytes(host.LogName()), host.users.size()), "");
          }
        }
      }
    }
  }
  EXPECT_GT(recovered, first);
}

}  // namespace
