// The users a purge deleted, as dormcut-undo --list-users lists them the morning after: each
// user's record, name and last call as its delete line has them, the days it had been away then,
// and what its two records hold now: still the deletion, or what else. Read only: the host's
// files are read without locks, as a dry run reads them, and nothing is written. The purge's lines
// are read one at a time and each row is written as it comes, so a purge of any size is listed in
// the same little memory.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "hostfiles/record_file.h"
#include "undo/undo_options.h"
#include "undo/undo_runs.h"

// The latest purge of the user base in `dataPath` whose deletions reached the files, as its run
// reads when its last line was read.
class LatestPurgeThatDeleted final : public RunVisitor {
 public:
  explicit LatestPurgeThatDeleted(std::string dataPath) : dataPath_(std::move(dataPath)) {}
  bool Line(const LoggedRun&, const LogEntry&) override { return true; }
  void Ended(const LoggedRun& run) override;
  // Null when there is none.
  const LoggedRun* Run() const { return found_ ? &run_ : nullptr; }

 private:
  const std::string dataPath_;
  LoggedRun run_;
  bool found_ = false;
};

// Lists the users `purge` deleted, read from `log` (a deletion that its run's recovery left
// unfinished never reached the files and is not listed), each with its pair as `users` and
// `index` hold it now, in `format`. Answers the status of a file that could not be read: the
// log's, or, with `*record` set, that record's; `problem` names a line of the log that no longer
// reads. The rows before are written.
int ListRunUsers(TextFile& log, const LoggedRun& purge, RecordFile& users, RecordFile& index,
                 ListFormat format, std::ostream& out, std::string* problem, int32_t* record);
