// Writing the purge log, for the purge and the undo alike: a run's lines from plain values (see
// log_format.h), appended whole with one write or not at all, under the number after the log's
// last run. A run's start line is written at once. The lines of its users are held and go out
// together, in one write: when the log is synced (before the pairs they tell of are written),
// with the run's end line, when the log is closed, or once kHeldBytes are held. A write that
// fails closes the log: a run writes nothing more to it, and its readers find the lines before,
// each whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dates/clock.h"
#include "hostfiles/record_file.h"
#include "hostfiles/text_file.h"
#include "purgelog/log_format.h"
#include "text/short_text.h"

// The local date and time a run started, as its first line holds them: YYYY-MM-DD HH:MM:SS.
std::string StartedText(const CalendarDate& date, const ClockTime& time);

// How a run that an error of its files stopped ended, as its end line says: a purge's
// "runtime-error NNN", an undo's "error NNN", with the error's last three digits.
std::string RuntimeErrorEnd(int error);
std::string UndoErrorEnd(int error);

// 0 when the open log is a file of its own, else why not: it is users.dat (172) or users.idx
// (173) by another name (a link to their directory), whose records its lines would be appended
// to; or the status of asking a record file which file it is.
int LogIsFileOfItsOwn(const TextFile& log, RecordFile& users, RecordFile& index);

// Where opening the log for a run stopped.
enum class LogOpenStep {
  kOpened,
  kOpening,  // the log could not be opened or made, or is users.dat or users.idx (`error`)
  kInUse,    // another program holds the log's lock: another purge or undo appends to it
  kReading,  // its last line could not be read (`error`), or is not whole or not a log line
             // (`problem`), or its run number is the last there is
};

struct LogOpening {
  LogOpenStep step = LogOpenStep::kOpened;
  int error = file_error::kNone;
  std::string problem;
};

class LogWriter {
 public:
  LogWriter() = default;
  // An open log is closed.
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Opens the log `name` for a new run's lines, made when it is missing with the permissions of
  // `permissionsOf` at most; makes sure it is neither of the user base's open files `users` and
  // `index` (LogIsFileOfItsOwn); takes its lock, so that no other run appends to it until it is
  // closed, on the file the name leads to then (OpenLockedLog, log_rotation.h); and reads the
  // number of its last run, from the rotated log when it holds no line (LastRunOfHost).
  LogOpening Open(FileSystem& files, const ShortText& name, const ShortText& permissionsOf,
                  RecordFile& users, RecordFile& index);
  // The same for a log the caller opened for appending and read, whose last line is of run
  // `lastRun` (0 for an empty log). False, with the file closed, when no run number is left.
  bool Continue(std::unique_ptr<TextFile> file, int32_t lastRun);

  // After a run's end line, the lines that follow are another run's, under the number after this
  // one's (an undo that takes back the users of several purges writes a run for each); false when
  // no log is open or no number is left.
  bool NextRun();

  bool IsOpen() const { return file_ != nullptr; }
  // The log's open file, to read back the lines it holds while it is written (where locks bind
  // reads, no other open file may read a log this run holds locked); null before it was opened.
  // After a failed write closed it, it stays there to be asked, and every read fails.
  TextFile* File() const { return file_ ? file_.get() : closed_.get(); }
  // This run's number.
  int32_t Run() const { return run_; }

  // The run's lines, each answering the status of its write (0 for a line held, unless the
  // lines held went out with it). With no log open a line goes nowhere and answers 0.
  // `keep` is the keep list's text (empty: none, and no such field); `maxDelete`, the brake's
  // limit as given (empty: none), and `allowed`, the most users it let the run delete.
  int PurgeStarted(std::string_view started, std::string_view hostPath, std::string_view dataPath,
                   int32_t daysThreshold, std::string_view keep = {},
                   std::string_view maxDelete = {}, int32_t allowed = 0);
  int UndoStarted(std::string_view started, std::string_view hostPath, std::string_view dataPath,
                  int32_t undoneRun);
  // A user about to be deleted, with the status word and the deletion flag its pair holds.
  int Deleting(int32_t record, std::string_view name, std::string_view lastCall,
               int32_t inactiveDays, int32_t statusWord, int32_t deletedFlag);
  // A user to be deleted, left as it was: its records stayed locked, or they changed.
  int LeftLocked(int32_t record, std::string_view name);
  int LeftChanged(int32_t record, std::string_view name);
  // A user about to be put back, with the status word and the flag written back.
  int Restoring(int32_t record, std::string_view name, int32_t statusWord, int32_t deletedFlag);
  int Leaving(int32_t record, std::string_view name, std::string_view reason);
  // The end lines, with the users left because another program kept a record locked, and (a
  // purge's) the users whose last call lies more than a day after today.
  int PurgeEnded(int32_t scanned, int32_t deleted, int32_t alreadyDeleted, std::string_view how,
                 int32_t leftLocked, int32_t calledAfterToday = 0);
  int UndoEnded(int32_t restored, int32_t left, std::string_view how, int32_t leftLocked);

  // Every line so far on the disk itself, the lines held written first: the status of that
  // write or of the sync, 0 with no log kept, 103 (not open) once a write failed and closed the
  // log.
  int Sync();

  // Closes the log, the lines held written first: the status of that write or of the close, 0
  // with none open.
  int Close();

 private:
  static constexpr std::size_t kHeldBytes = 64 * 1024;
  static_assert(kHeldBytes + kLongestLogLine <= kLongestAppend, "a write may be torn whole");

  int Append(std::string_view line);
  // Closes the file, writing nothing more: the close's status, 0 with none open.
  int CloseFile();
  // The lines held, written: 0 when there are none.
  int Flush();
  // `entry` as this run's line, written at once after the lines held.
  int AppendEntry(LogEntry& entry);
  // `entry` as this run's line, held.
  int HoldEntry(LogEntry& entry);

  std::unique_ptr<TextFile> file_;
  std::unique_ptr<TextFile> closed_;  // the file last closed, kept for a reader that holds it
  int32_t run_ = 0;
  bool lost_ = false;  // an append failed
  std::string held_;  // the user lines not yet written, their room kept from one batch to the next
};
