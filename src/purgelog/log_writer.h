// Writing the purge log, for both the purge and the undo. Each run's lines (see log_format.h)
// carry the number after the log's last run, and each write appends whole lines or nothing. The
// start line is written at once. Users' lines are held and written together in one write: when
// the log is synced (before the pairs they describe are written), with the end line, at close,
// or once kHeldBytes are held. A failed write closes the log, so the run writes nothing more and
// readers find only whole lines.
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

  // Opens the log `name` for a new run. Steps: create it if missing, with at most the
  // permissions of `permissionsOf`; check that it is neither `users` nor `index` by another name
  // (LogIsFileOfItsOwn); lock it, so that no other run appends until it is closed (OpenLockedLog,
  // log_rotation.h); read its last run number, from the rotated log if it is empty
  // (LastRunOfHost).
  LogOpening Open(FileSystem& files, const ShortText& name, const ShortText& permissionsOf,
                  RecordFile& users, RecordFile& index);
  // Takes over a log that the caller has already opened for appending and read, whose last line
  // is of run `lastRun` (0 for an empty log). False, with the file closed, when no run number is
  // left.
  bool Continue(std::unique_ptr<TextFile> file, int32_t lastRun);

  // Starts another run after this one's end line, numbered one higher (an undo that takes back
  // several purges writes one run for each). False when no log is open or no number is left.
  bool NextRun();

  bool IsOpen() const { return file_ != nullptr; }
  // The log's open file, for reading back its lines while writing: where locks bind reads, no
  // other open file can read a log this run has locked. Null before the log is opened. After a
  // failed write has closed it, the file is still returned, but every read fails.
  TextFile* File() const { return file_ ? file_.get() : closed_.get(); }
  // This run's number.
  int32_t Run() const { return run_; }

  // The run's lines. Each returns the status of its write (0 for a line that is only held, unless
  // the held lines were written with it). With no log open a line is dropped and returns 0.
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

  // Writes the held lines, then syncs every line to the disk. Returns the status of the write or
  // the sync: 0 when no log is kept, 103 (not open) after a failed write closed the log.
  int Sync();

  // Writes the held lines, then closes the log; returns the status of the write or the close (0
  // when none is open).
  int Close();

 private:
  static constexpr std::size_t kHeldBytes = 64 * 1024;
  static_assert(kHeldBytes + kLongestLogLine <= kLongestAppend, "a write may be torn whole");

  int Append(std::string_view line);
  // Closes the file, writing nothing more: the close's status, 0 with none open.
  int CloseFile();
  // Writes the held lines (0 when there are none).
  int Flush();
  // Writes `entry` as this run's line at once, after the held lines.
  int AppendEntry(LogEntry& entry);
  // Holds `entry` as this run's line, to be written with the next batch.
  int HoldEntry(LogEntry& entry);

  std::unique_ptr<TextFile> file_;
  std::unique_ptr<TextFile> closed_;  // the file last closed, kept for a reader that holds it
  int32_t run_ = 0;
  bool lost_ = false;  // an append failed
  std::string held_;  // the user lines not yet written, their room kept from one batch to the next
};
