// A power cut at any moment of a purge, the way a crash test of a database goes: the files as the
// disk holds them then (what was synced, and of the writes since, none, all, or a random choice,
// a write to the log perhaps torn), and dormcut-undo run on what is left. The host comes back
// byte for byte as it was before the purge, and the log reads.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "purge/run.h"
#include "purgelog/log_format.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "undo/undo.h"
#include "userbase/pair_locks.h"

namespace {

using Bytes = std::vector<uint8_t>;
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
HostFixture CutHost() {
  HostFixture host;
  for (int k = 0; k < 14; ++k) {
    const bool kept = k % 5 == 2;
    host.users.push_back({"USER " + std::to_string(k), kept ? "12-15-26" : "06-15-98",
                          static_cast<uint8_t>(k == 6 ? 1 : k == 9 ? 2 : 0)});
  }
  return host;
}

void Purge(MemoryFileSystem& files) {
  Console console;
  console.Initialise(7);
  PurgeLog log(ClockTime{4, 0, 0});
  TickingClock clock;
  RunPurge(console, files, {"C:\\BBS", "90"}, kToday, log, clock);
  log.Finish(false);
}

// The log's lines that do not read, one a line.
std::string LinesThatDoNotRead(const Bytes& log) {
  const std::string text(log.begin(), log.end());
  std::string problems;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    LogEntry entry;
    std::string problem;
    if (!ParseLogLine(std::string_view(text).substr(from, end - from), &entry, &problem)) {
      problems += text.substr(from, end - from) + ": " + problem + "\n";
    }
  }
  if (from != text.size()) problems += "a last line without its line feed\n";
  return problems;
}

TEST(PowerCut, AtAnyMomentOfAPurgeTheUndoBringsTheHostBackAsItWas) {
  const HostFixture host = CutHost();
  MemoryFileSystem clean;
  BuildHost(clean, host);
  Purge(clean);
  ASSERT_EQ(clean.Bytes(host.UsersName()),
            UsersFileAfterPurge(host, {0, 1, 3, 4, 5, 8, 10, 11, 13}));
  const int operations = static_cast<int>(clean.Log().size());
  int cutsWithLines = 0;  // cuts that left delete lines behind for the undo

  for (int at = 1; at <= operations + 1; ++at) {
    MemoryFileSystem files;
    BuildHost(files, host);
    std::vector<std::map<std::string, Bytes>> cuts;
    const auto cut = [&](MemoryFileSystem& now) {
      cuts.push_back(now.AfterPowerCut(PowerCut::kKeepNone, 0));
      cuts.push_back(now.AfterPowerCut(PowerCut::kKeepAll, 0));
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        cuts.push_back(now.AfterPowerCut(PowerCut::kKeepSome, static_cast<uint32_t>(at) * 7 + seed));
      }
    };
    if (at <= operations) {
      files.BeforeNth(at, cut);
      Purge(files);
    } else {
      Purge(files);  // after the purge's last operation
      cut(files);
    }
    ASSERT_FALSE(cuts.empty()) << at;

    for (std::size_t k = 0; k < cuts.size(); ++k) {
      SCOPED_TRACE("power cut before operation " + std::to_string(at) + ", choice " +
                   std::to_string(k));
      MemoryFileSystem left;
      for (auto& [name, bytes] : cuts[k]) {
        // A torn last line of the log is the undo's recovery's to cut off.
        if (name == host.LogName() &&
            std::string(bytes.begin(), bytes.end()).find("\tdelete\t") != std::string::npos) {
          ++cutsWithLines;
        }
        left.AddFile(name, bytes);
      }
      std::ostringstream out;
      std::ostringstream err;
      TickingClock clock;
      const int status = RunUndo(left, {"C:\\BBS"}, kUndoStart, out, err, nullptr, clock);
      EXPECT_TRUE(status == undo_exit::kDone || status == undo_exit::kNotDone) << status;
      EXPECT_EQ(left.Bytes(host.UsersName()), UsersFileBytes(host)) << out.str() << err.str();
      EXPECT_EQ(left.Bytes(host.IndexName()), IndexFileBytes(host)) << out.str() << err.str();
      if (left.HasFile(host.LogName())) {
        EXPECT_EQ(LinesThatDoNotRead(left.Bytes(host.LogName())), "");
      }
    }
  }
  // Most cuts came once the purge had logged deletions, with its writes partly on the disk.
  EXPECT_GT(cutsWithLines, operations);
}

}  // namespace
