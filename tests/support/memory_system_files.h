// The system's files kept in memory, for tests: the lowest seam of the file layer, below the
// record file, so that every record rule above it is the program's own code. A file here does
// what a file of the system does: a read at or past its end gets nothing, a write past its end
// makes it longer, and an open file keeps its bytes when its name is removed. Locks belong to
// the open file that took them, as the system's do, and a test can hold locks in the name of
// another program; in the mandatory mode they bind reads and writes, as on Windows. Text files
// are kept the same way; one can be made only in a directory that holds a file already (the
// name up to its last "\\" or "/" is a prefix of another file's name).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostfiles/buffered_record_file.h"

class MemorySystemFiles final : public SystemFileOpener {
 public:
  struct Lock {
    int64_t offset;
    int64_t length;
    const void* holder;  // the open file that took it; null for another program
  };
  struct Stored {
    std::vector<uint8_t> bytes;
    bool readOnly = false;  // the read-only attribute: the file opens only for reading
    std::vector<Lock> locks;
  };

  // Gives the file of that name these bytes, making it when there is none.
  void Put(const std::string& name, std::vector<uint8_t> bytes, bool readOnly = false);
  void Remove(const std::string& name);
  // The file of that name (names are exact), or null.
  Stored* Find(const std::string& name);
  const Stored* Find(const std::string& name) const;

  // Another program's lock on bytes of a file that exists, until it lets go of them all.
  void HoldLock(const std::string& name, int64_t offset, int64_t length);
  void ReleaseHeldLocks(const std::string& name);
  // The locks that open files hold, over all files, of those that begin before `below`.
  int LocksOfOpenFiles(int64_t below) const;

  // Locks that bind reads and writes, as Windows keeps them: while this is on, a read or a write
  // whose bytes (as asked for, also beyond the file's end) meet a lock of another holder (another
  // program's, or another open file's) is refused whole with 33. Off, as at the start, locks are
  // advisory, as on POSIX and under wine. It holds for the files open already too.
  void SetMandatoryLocks(bool on) { *mandatoryLocks_ = on; }

  // A name cut when it was built is never found.
  int OpenSystemFile(const ShortText& name, FileAccess access,
                     std::unique_ptr<SystemFile>* file) override;
  int OpenTextFile(const ShortText& name, TextAccess access, std::unique_ptr<TextFile>* file);

 private:
  Stored& Existing(const std::string& name);

  std::map<std::string, std::shared_ptr<Stored>> files_;
  // Shared with every file opened here, which may outlive this.
  std::shared_ptr<bool> mandatoryLocks_ = std::make_shared<bool>(false);
};
