/*
 * Lists a purge's users by reading its stretch of the log twice and comparing each delete line
 * with the user's two records. The first pass collects the deletions that recovery gave up, the
 * second writes one row for each remaining delete line as soon as its pair is read. NowOf judges
 * the pair, and the three writers give the same data as a table, CSV or JSON, so a column added to
 * one usually belongs in the others. The caller picks the run first, with LatestPurgeThatDeleted
 * when none was named.
 */
#include "undo/run_users.h"

#include <algorithm>
#include <vector>

#include "text/columns.h"
#include "text/csv_json.h"
#include "text/shown_text.h"
#include "userbase/host_records.h"
#include "userbase/pair_redo.h"
#include "userbase/pair_transaction.h"

namespace {

constexpr std::size_t kRecordWidth = 7;
constexpr std::size_t kLastCallWidth = 9;  // "last call"
constexpr std::size_t kDaysWidth = 6;
constexpr std::size_t kNowWidth = 25;      // "locked by another program"

// What the files hold now of a user the purge deleted: whether it is deleted still, or why not.
struct UserNow {
  bool known = true;   // false: another program kept a record locked, where locks bind reads
  bool deleted = false;
  std::string text;
};

// The checks run from the least comparable state to the most: records missing, another name in the
// slot, then the values themselves. The name is compared before the status because a slot now held
// under another name says nothing about the user who was deleted.
UserNow NowOf(const LogEntry& deletion, const PairRecords& pair) {
  const uint8_t* user = pair.userRead == file_error::kNone ? pair.user.bytes.data() : nullptr;
  const uint8_t* index = pair.indexRead == file_error::kNone ? pair.index.bytes.data() : nullptr;
  if (user == nullptr || index == nullptr) {
    return {true, false, ReasonText({LeaveWhy::kRecordGone})};
  }
  if (!HoldsUserName(user, deletion.name)) return {true, false, ReasonText({LeaveWhy::kRenamed})};
  const uint16_t status = StatusWordAt(user);
  const uint8_t flag = DeletedFlagAt(index);
  // Both halves must agree: status 16 with flag 0 is not counted as deleted.
  if (status == 16 && flag == 1) return {true, true, "deleted"};
  if (status == deletion.statusWord && flag == deletion.deletedFlag) {
    return {true, false, ReasonText({LeaveWhy::kAsBeforeThePurge})};
  }
  // The status word is named before the flag. If the delete line holds 0 and 0, a pair of status 4
  // and flag 1 is reported by its status, and one of status 16 and flag 0 by its flag.
  if (status != 16) return {true, false, ReasonText({LeaveWhy::kStatusWordNow, status})};
  return {true, false, ReasonText({LeaveWhy::kDeletionFlagNow, flag})};
}

void WriteStart(std::ostream& out, ListFormat format, const LoggedRun& purge) {
  switch (format) {
    case ListFormat::kTable:
      out << "run " << purge.number << ", dormcut " << ShownText(purge.hostPath) << ' '
          << purge.daysThreshold << " on " << purge.startedAt << ": " << purge.ChangesDone()
          << " deleted\n\n"
          << PadLeft("record", kRecordWidth) << "  " << PadRight("last call", kLastCallWidth)
          << "  " << PadLeft("days", kDaysWidth) << "  " << PadRight("now", kNowWidth)
          << "  name\n";
      break;
    case ListFormat::kCsv:
      out << "run,record,name,last_call,days_inactive,still_deleted,now\r\n";
      break;
    // No line feed after the bracket: each row writes its own before it, and so does the closing
    // bracket.
    case ListFormat::kJson: out << '['; break;
  }
}

// Only JSON uses `first`: the comma goes before each later row, so the array has no trailing comma
// wherever the listing stops.
void WriteRow(std::ostream& out, ListFormat format, int32_t run, const LogEntry& deletion,
              const UserNow& now, bool first) {
  const std::string name = ShownText(deletion.name, TextBytes::kCp437);
  const std::string lastCall = ShownText(deletion.lastCall, TextBytes::kCp437);
  switch (format) {
    case ListFormat::kTable:
      out << PadLeft(std::to_string(deletion.record), kRecordWidth) << "  "
          << PadRight(lastCall, kLastCallWidth) << "  "
          << PadLeft(std::to_string(deletion.inactiveDays), kDaysWidth) << "  "
          << PadRight(now.text, kNowWidth) << "  " << name << '\n';
      break;
    case ListFormat::kCsv:
      out << run << ',' << deletion.record << ',' << CsvField(name) << ',' << CsvField(lastCall)
          << ',' << deletion.inactiveDays << ','
          << (!now.known ? "" : now.deleted ? "true" : "false") << ',' << CsvField(now.text)
          << "\r\n";
      break;
    case ListFormat::kJson:
      out << (first ? "\n" : ",\n") << "{\"run\":" << run << ",\"record\":" << deletion.record
          << ",\"name\":" << JsonString(name) << ",\"last_call\":" << JsonString(lastCall)
          << ",\"days_inactive\":" << deletion.inactiveDays << ",\"still_deleted\":"
          << (!now.known ? "null" : now.deleted ? "true" : "false")
          << ",\"now\":" << JsonString(now.text) << '}';
      break;
  }
}

// Users whose records were locked count among the "not": 5 listed with 3 deleted still gives "2
// not", even if one of those 2 was only locked.
void WriteEnd(std::ostream& out, ListFormat format, const LoggedRun& purge, int64_t listed,
              int64_t deleted) {
  if (format == ListFormat::kJson) out << "\n]\n";
  if (format != ListFormat::kTable) return;
  out << '\n' << listed << (listed == 1 ? " user" : " users") << " run " << purge.number
      << " deleted: " << deleted << " deleted still, " << listed - deleted << " not\n";
}

// The records of the purge's unfinished lines: deletions its recovery found never reached the
// files. A run has them only when it was cut short, and only for the pairs it left so.
int DroppedRecords(TextFile& log, const LoggedRun& purge, std::vector<int32_t>* records,
                   std::string* problem) {
  LogReader reader(log, purge.first, purge.endOffset);
  LogEntry entry;
  for (;;) {
    bool more = false;
    if (const int error = reader.NextEntry(&entry, &more, problem)) return error;
    if (!more) break;
    if (entry.event == LogEvent::kUnfinished) records->push_back(entry.record);
  }
  // ListRunUsers looks records up with a binary search, which needs them in order.
  std::sort(records->begin(), records->end());
  return file_error::kNone;
}

}  // namespace

void LatestPurgeThatDeleted::Ended(const LoggedRun& run) {
  // Runs come in log order and each match replaces the one before, so the last one standing is the
  // latest.
  if (!run.IsPurge() || run.dataPath != dataPath_ || run.ChangesDone() == 0) return;
  run_ = run;
  found_ = true;
}

int ListRunUsers(TextFile& log, const LoggedRun& purge, RecordFile& users, RecordFile& index,
                 ListFormat format, std::ostream& out, std::string* problem, int32_t* record) {
  std::vector<int32_t> dropped;
  // This needs a pass of its own before any row: an unfinished line comes after the delete line it
  // cancels, and a row already written could not be taken back.
  if (const int error = DroppedRecords(log, purge, &dropped, problem)) return error;
  // Nothing has been written yet, so there is no JSON array to close.
  if (!problem->empty()) return file_error::kNone;
  WriteStart(out, format, purge);
  LogReader reader(log, purge.first, purge.endOffset);
  LogEntry entry;
  PairRecords pair;
  int64_t listed = 0;
  int64_t deleted = 0;
  // A JSON array is closed also when a file stops the listing.
  const auto stopped = [&](int error) {
    if (format == ListFormat::kJson) out << "\n]\n";
    return error;
  };
  // A reader that stops early (a pipe closed) ends the listing there.
  while (out) {
    bool more = false;
    if (const int error = reader.NextEntry(&entry, &more, problem)) return stopped(error);
    if (!more) break;
    if (entry.event != LogEvent::kDelete ||
        std::binary_search(dropped.begin(), dropped.end(), entry.record)) {
      continue;
    }
    FileStep failed = FileStep::kFreshReadIndex;
    const int read = ReadPairAgain(users, index, entry.record, &pair, &failed);
    // A lock costs only this user's state and the listing goes on; any other error ends it.
    // `record` is set only here, which is how the caller tells a user base failure from one of the
    // log.
    if (read != file_error::kNone && read != file_error::kLockViolation) {
      *record = entry.record;
      return stopped(read);
    }
    const UserNow now = read == file_error::kNone
                            ? NowOf(entry, pair)
                            : UserNow{false, false, ReasonText({LeaveWhy::kLocked})};
    // `listed` is still 0 for the first row, so it must be counted up after the call.
    WriteRow(out, format, purge.number, entry, now, listed == 0);
    ++listed;
    if (now.deleted) ++deleted;
  }
  // The summary is left out here, as its counts would cover only part of the purge; the caller
  // learns of the failure from `problem`, not from the status.
  if (!problem->empty()) return stopped(file_error::kNone);
  WriteEnd(out, format, purge, listed, deleted);
  return file_error::kNone;
}
