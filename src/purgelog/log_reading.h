// The purge log read back: the number of its last run, from which the next run takes its own,
// and every line, for the undo. A log is read exactly as it is written: a line that is not one of
// its lines, or a last line without its line feed, is a problem named by its line number, never
// guessed at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostfiles/text_file.h"
#include "purgelog/log_format.h"

// The run number of the log's last line (0 for an empty log). Answers the read's status; when
// the read went well but the last line cannot be read, `problem` says why.
int LastLogRun(TextFile& file, int32_t* run, std::string* problem);

// Every line of the log, in order. Answers the read's status; `problem` names the first line
// that cannot be read, and then `entries` holds the lines before it.
int ReadLog(TextFile& file, std::vector<LogEntry>* entries, std::string* problem);
