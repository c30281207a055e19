// The log read with its rotated part before it. logrotate moves the log aside as NAME.1 (or copies
// it there and cuts the log back to nothing) at any hour, also the morning after a purge that went
// wrong; the run numbers go on from that file's last (log_rotation.h). So the undo reads NAME.1
// and the log as one log, the rotated runs first: a purge in NAME.1 is chosen, listed and taken
// back as any other, and everything the undo writes goes to the log itself, never to NAME.1.
//
// NAME.1 is the board's user's to write, as the log is: it is read only when it opens as the log
// does (no link followed), reads whole as a log, from its first line to a last line with its line
// feed, and its runs come before those of the log (a copy of the log kept there by hand, whose
// runs come again in the log, does not). Else it is left out, and the caller says why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostfiles/record_file.h"
#include "hostfiles/text_file.h"
#include "text/short_text.h"

// Two text files read as one: the first whole, then the second, whose bytes come after the
// first's `olderLength`. Only read: nothing can be appended, cut or locked through it. Its close
// closes the first; the second (which may be null, an empty file) is the caller's.
class JoinedLog final : public TextFile {
 public:
  JoinedLog(std::unique_ptr<TextFile> older, int64_t olderLength, TextFile* newer)
      : older_(std::move(older)), olderLength_(olderLength), newer_(newer) {}
  ~JoinedLog() override;

  int Length(int64_t* length) override;
  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override;
  int Append(std::string_view bytes) override;
  int Truncate(int64_t length) override;
  int Sync() override { return file_error::kNone; }
  int TryLock(bool* taken) override;
  int Close() override;
  FileIdentity Identity() const override {
    return newer_ != nullptr ? newer_->Identity() : older_->Identity();
  }

 private:
  std::unique_ptr<TextFile> older_;
  int64_t olderLength_;
  TextFile* newer_;
};

// The rotated log joined before `log` (null: there is no log), or nothing.
struct RotatedJoin {
  std::unique_ptr<TextFile> joined;  // null when NAME.1 is not read
  int64_t olderLines = 0;            // the lines of NAME.1
  std::string leftOut;               // why a NAME.1 that is there is left out, or ""
};

// NAME.1 of the log `logName` joined before the open log `log`, when it is there and may be read
// (see above). The log's lines keep their numbers when they are read from the joined file's
// start as the lines after place {0, 1 - olderLines}: NAME.1's are numbered 0 and down.
RotatedJoin JoinRotatedLog(FileSystem& files, const ShortText& logName, TextFile* log);
