// The file seam's text files: a file of lines that grows only at its end (the purge log), opened
// by DOS-style name like the record files, created when it is missing if asked to, appended to one
// whole line at a time and read back. Every operation answers with a DOS-family status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "hostfiles/file_identity.h"
#include "text/short_text.h"

enum class TextAccess {
  kRead,            // an existing file, read only
  kAppend,          // an existing file, read and appended to
  kCreateOrAppend,  // the same, made first when it is missing
  kCreateNew,       // a new file, read and appended to, made where nothing is yet (not even a
                    // link): 80 (kFileExists) when something is there
};

class TextFile {
 public:
  virtual ~TextFile() = default;
  virtual int Length(int64_t* length) = 0;
  // Up to `count` bytes at `offset` into `bytes`; `*got` is 0 only at the end of the file.
  virtual int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) = 0;
  // Appends `bytes` with one write call: all of them, or none and an error (a partial write is
  // cut off again, so the file never ends in a torn line).
  virtual int Append(std::string_view bytes) = 0;
  // Cuts the file back to its first `length` bytes (a length at or past its end changes nothing).
  virtual int Truncate(int64_t length) = 0;
  // Syncs every line appended so far to the disk (fdatasync; FlushFileBuffers on Windows).
  virtual int Sync() = 0;
  // Takes a write lock on the whole file, however far it grows, without waiting. `*taken` is
  // false when another open file holds a lock on any of it; that is an answer, not an error. Only
  // a file opened for appending can be locked; the lock belongs to this open file and lasts until
  // it is closed. As with record files (record_file.h), on Windows the lock also keeps other open
  // files from reading or writing; on POSIX it only keeps out other locks.
  virtual int TryLock(bool* taken) = 0;
  // Called once; the file is gone afterwards whatever the answer.
  virtual int Close() = 0;
  // Which file is open, as the system named it when it was opened.
  virtual FileIdentity Identity() const = 0;
};

// Up to `count` bytes from `offset` into `bytes`, fewer only at the end of the file.
int ReadTextRange(TextFile& file, int64_t offset, std::size_t count, std::string* bytes);
// The whole file into `text`.
int ReadWholeTextFile(TextFile& file, std::string* text);
