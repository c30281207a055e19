// The lines of the purge log: one event a line, ended by a line feed, its fields separated by
// tabs, in UTF-8. Every line starts with the number of the run that wrote it and the event's
// word; a run's first line names the format, so that a reader knows what it reads.
//
//   RUN purge   FORMAT STARTED VERSION HOST DATA DAYS [KEEP]
//   RUN delete  RECORD NAME LASTCALL DAYS STATUS FLAG
//   RUN locked  RECORD NAME
//   RUN changed RECORD NAME
//   RUN end     SCANNED DELETED ALREADY HOW LOCKED [AFTER]
//   RUN undo    FORMAT STARTED VERSION HOST DATA UNDONE
//   RUN restore RECORD NAME STATUS FLAG
//   RUN leave   RECORD NAME REASON
//   RUN undone  RESTORED LEFT HOW LOCKED
//   RUN torn       BYTES
//   RUN unfinished RECORD NAME REASON
//
// LOCKED, the users left because another program kept a record locked, and AFTER, the users
// whose last call lies more than a day after the run's today (a clock that may be wrong), came
// later than the other fields: a line without them reads as one with 0 there. AFTER is written
// only when there are such users. The torn and unfinished lines are written by the next purge or
// undo when it recovers a run that was cut short (log_recovery.h): torn gives the number of bytes
// of an incomplete last line that was cut off, unfinished a pair of the run that was not
// completed, with the reason. Either kind of run may have them.
//
// Texts from the host (HOST, DATA, NAME, LASTCALL) are code page 437 bytes written as their
// glyphs, with the backslash, the tab, the line feed, the carriage return and the NUL (whose
// glyph is a blank, as the blank's is) written as \\ \t \n \r \x00: no text can split a line or a
// field, and each reads back to the very bytes it came from. The other fields are decimal numbers
// and plain ASCII words. KEEP, the users a purge was told to keep (--keep), is a text: the words
// as given, in code page 437, joined by tabs (escaped as \t); a run given none writes no KEEP
// field, and a purge line without it reads as a run that kept nobody. A purge with a brake
// (--max-delete) ends that field with one word more, "#max-delete LIMIT ALLOWED": the limit as
// given (a number of users, or a share such as 10%) and the most users it let the run delete (the
// field is written for it alone when nobody was kept). No keep word has that form (a keep word
// that starts with "#" is a record number), so the brake is read apart from the keep list, and a
// reader that knows nothing of it reads the line all the same, as one more word kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The format every run of this version writes.
constexpr std::string_view kLogFormat = "dormcut-log-1";

// The longest line, without its line feed, that the programs write and read. A text from the host
// is at most 255 bytes, each at most four in a field, so every line but a purge's start line is
// under 3 KiB; a start line's keep list is held to what fits (the purge refuses a longer one).
// A longer line is no line of the log: reading it stops there, and it is named.
constexpr std::size_t kLongestLogLine = 64 * 1024;
// The most bytes one write of the log appends (a batch's held lines, under 64 KiB, plus one more
// line). A power cut during a write can leave at most this many bytes after the last line feed
// (all zeros where the system saved only the new length).
constexpr std::size_t kLongestAppend = 2 * kLongestLogLine;
// The most bytes a start line's keep list may take in its field, chosen so that the rest of the
// line still fits within kLongestLogLine.
constexpr std::size_t kLongestKeepField = kLongestLogLine - 4 * 1024;

enum class LogEvent {
  kPurge,
  kDelete,
  kLocked,   // a user to be deleted, left: another program kept its records locked
  kChanged,  // a user to be deleted, left: its records as read again no longer called for it
  kEnd,
  kUndo,
  kRestore,
  kLeave,
  kUndone,
  kTorn,        // a last line without its line feed, cut off by a recovery
  kUnfinished,  // a pair of a run cut short that its recovery did not complete
};

// One line of the log. Each event uses the fields its line holds (see above); texts hold the
// host's raw bytes. ParseLogLine clears every field before it reads a line (a field added here
// must be cleared there too) but keeps the texts' capacity, so that reusing one entry for many
// lines allocates nothing new.
struct LogEntry {
  int32_t run = 0;
  LogEvent event = LogEvent::kPurge;
  // purge and undo: the run's start.
  std::string format;
  std::string started;  // local date and time, YYYY-MM-DD HH:MM:SS
  std::string version;
  std::string hostPath;  // as given on the command line
  std::string dataPath;  // as tarnwick.dat names it
  int32_t daysThreshold = 0;  // purge
  std::string keep;           // purge: the keep list's words joined by tabs, or empty
  std::string maxDelete;      // purge: the brake's limit as given ("500", "10%"), or empty
  int32_t maxDeleteAllowed = 0;  // and the most users it let the run delete
  int32_t undoneRun = 0;      // undo: the purge it takes back
  // delete, locked, changed, restore, leave: one user.
  int32_t record = 0;
  std::string name;
  std::string lastCall;     // delete
  int32_t inactiveDays = 0;  // delete
  int32_t statusWord = 0;    // delete: the word it held; restore: the word put back
  int32_t deletedFlag = 0;   // the same for the index record's flag
  std::string reason;        // leave, unfinished
  int32_t tornBytes = 0;     // torn
  // end and undone: the counts and how the run ended.
  int32_t scanned = 0;
  int32_t deleted = 0;
  int32_t alreadyDeleted = 0;
  int32_t restored = 0;
  int32_t left = 0;
  std::string how;
  int32_t leftLocked = 0;  // of the users left, those another program kept locked
  int32_t calledAfterToday = 0;  // end: users whose last call is more than a day after today
};

// The event's word in the log.
const char* LogEventWord(LogEvent event);

// Kinds of line: a run's first line (purge, undo), its last (end, undone), a line of an undo
// (undo, restore, leave, undone), or a line a recovery adds to either kind of run (torn,
// unfinished).
bool IsRunStart(LogEvent event);
bool IsRunEnd(LogEvent event);
bool IsUndoLine(LogEvent event);
bool IsRecoveryLine(LogEvent event);

// The line of `entry`, with its line feed.
std::string LogLine(const LogEntry& entry);

// Appends one user's delete line to `line`, exactly as LogLine would write it, straight from the
// record's texts: the purge writes one per deleted user and so skips the copies into a LogEntry.
void AppendDeleteLine(int32_t run, int32_t record, std::string_view name,
                      std::string_view lastCall, int32_t inactiveDays, int32_t statusWord,
                      int32_t deletedFlag, std::string* line);

// Parses one line (without its line feed) into `entry`. False, with `problem` saying what is
// wrong, unless the line matches one of the forms above exactly and completely.
bool ParseLogLine(std::string_view line, LogEntry* entry, std::string* problem);

// A host's text encoded for a field, and decoded back; decoding fails for a field that no text
// encodes to.
std::string EscapedText(std::string_view bytes);
void AppendEscapedText(std::string_view bytes, std::string* field);
bool UnescapedText(std::string_view field, std::string* bytes);

// Whether `how` is a valid ending for a purge ("complete", "read-failure", "runtime-error NNN",
// "break", "output-error") or for an undo ("complete", "break", "error NNN", "output-error").
// Either kind of run that was cut short and then recovered ends "recovered".
bool IsPurgeEnd(std::string_view how);
bool IsUndoEnd(std::string_view how);

// How a run ended, from the last field of its end line: complete; a purge that could not read
// the whole user base; a break; stopped by a file error (a purge's "runtime-error NNN", an undo's
// "error NNN"); its output could not be written; or cut short and recovered by the next run.
enum class LoggedEnd { kComplete, kReadFailure, kBreak, kFileError, kOutputError, kRecovered };

// Reads the last field of an end line (`event` kEnd) or an undone line (kUndone); false when it
// is not a valid ending for that kind of run.
bool ReadLoggedEnd(LogEvent event, std::string_view how, LoggedEnd* end);
