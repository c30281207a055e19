// Writing the purge log, for the purge and the undo alike: a run's lines from plain values (see
// log_format.h), each appended whole with one write or not at all, under the number after the
// log's last run. A line that cannot be appended closes the log: a run writes nothing more to
// it, and its readers find the lines before, each whole.
#pragma once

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

// Where opening the log for a run stopped.
enum class LogOpenStep {
  kOpened,
  kOpening,  // the log could not be opened or made (`error`)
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
  // `permissionsOf` at most, and reads the number of its last run.
  LogOpening Open(FileSystem& files, const ShortText& name, const ShortText& permissionsOf);
  // The same for a log the caller opened for appending and read, whose last line is of run
  // `lastRun` (0 for an empty log). False, with the file closed, when no run number is left.
  bool Continue(std::unique_ptr<TextFile> file, int32_t lastRun);

  bool IsOpen() const { return file_ != nullptr; }
  // This run's number.
  int32_t Run() const { return run_; }

  // The run's lines, each answering the append's status. With no log open a line goes nowhere
  // and answers 0.
  int PurgeStarted(std::string_view started, std::string_view hostPath, std::string_view dataPath,
                   int32_t daysThreshold);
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
  int PurgeEnded(int32_t scanned, int32_t deleted, int32_t alreadyDeleted, std::string_view how);
  int UndoEnded(int32_t restored, int32_t left, std::string_view how);

  // Every line appended so far on the disk itself: the sync's status, 0 with no log kept, 103
  // (not open) once an append failed and closed the log.
  int Sync();

  // Closes the log: the close's status, 0 with none open.
  int Close();

 private:
  int Append(std::string_view line);
  // `entry` as this run's line.
  int AppendEntry(LogEntry& entry);

  std::unique_ptr<TextFile> file_;
  int32_t run_ = 0;
  bool lost_ = false;  // an append failed
  std::string line_;  // a delete line, its room kept from one user to the next
};
