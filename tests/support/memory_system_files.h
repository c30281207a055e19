// The system's files kept in memory, for tests: the lowest seam of the file layer, below the
// record file, so that every record rule above it is the program's own code. A file here does
// what a file of the system does: a read at or past its end gets nothing, a write past its end
// makes it longer, and an open file keeps its bytes when its name is removed. Locks belong to
// the open file that took them, as the system's do, and a test can hold locks in the name of
// another program; in the mandatory mode they bind reads and writes, as on Windows (the mode the
// Windows build's tests start in; elsewhere they start advisory, as on POSIX). Text files
// are kept the same way; one can be made only in a directory that holds a file already (the
// name up to its last "\\" or "/" is a prefix of another file's name). A name may also be a
// symbolic link to another name (which need not exist), or a hard link: one more name of a file;
// or a path through a link to a file's directory, which is no name of the file's own.
// Each file has an identity of its own, the same by any of its names.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hostfiles/buffered_record_file.h"

class MemorySystemFiles final : public SystemFileOpener {
 public:
  struct Lock {
    int64_t offset;
    int64_t length;
    const void* holder;  // the open file that took it; null for another program
    bool ofTextFile = false;  // taken by a text file of the program's
  };
  struct Stored {
    std::vector<uint8_t> bytes;
    bool readOnly = false;  // the read-only attribute: the file opens only for reading
    std::vector<Lock> locks;
    uint64_t serial = 0;  // the file's identity
    FileOwner owner{true, 0, 0};
    // The power-cut model: the bytes on the disk as of the last sync, and the writes since, in
    // order (an append is a write at the end of a text file).
    struct Pending {
      int64_t offset;
      std::vector<uint8_t> bytes;
      bool append;
    };
    std::vector<uint8_t> durable;
    std::vector<Pending> pending;
  };

  // What a power cut leaves of the writes since a file's last sync: none, all, or a random choice
  // of them (each record write kept or lost on its own; the appends kept from the first on, and
  // the first one lost perhaps torn, a part of it on the disk).
  enum class PowerCut { kKeepNone, kKeepAll, kKeepSome };
  // Every file's bytes as a power cut now would leave them, by name; the files stay as they are.
  std::map<std::string, std::vector<uint8_t>> AfterPowerCut(PowerCut cut, uint32_t seed) const;

  // Gives the file of that name these bytes, making it when there is none (in place of a link
  // of that name).
  void Put(const std::string& name, std::vector<uint8_t> bytes, bool readOnly = false);
  // `name` as a symbolic link to `target`, in place of any file of that name.
  void PutSymbolicLink(const std::string& name, const std::string& target);
  // `name` as one more name of the file `existing`.
  void PutHardLink(const std::string& name, const std::string& existing);
  // `name` as the way to the file `existing` through a link to its directory: the same file,
  // found by a path of its own, but no other name of it.
  void PutThroughDirectoryLink(const std::string& name, const std::string& existing);
  // The owner of a file, or of a directory (its name ending in a separator) or a symbolic link.
  void SetOwner(const std::string& name, const FileOwner& owner);
  // Who decides what `name` is, as FileSystem::OwnerOf gives it: the first directory on the way
  // (each part of the name up to a separator) or link whose owner is set and is not root, else
  // the owner of what it leads to: a file's, a directory's as set, or root's for a directory
  // where a file lies; kFileNotFound for nothing there.
  int OwnerOf(const std::string& name, FileOwner* owner) const;
  // Removes the file or the link of that name.
  void Remove(const std::string& name);
  // The file `from` named `to`, in place of the file there (which its open files keep). A link at
  // either name, which the system would rename or replace itself, is not kept here: refused (5).
  int Rename(const std::string& from, const std::string& to);
  // The identity of the file of that name, as its open files give it; a link is one of its own.
  int IdentityOf(const std::string& name, FileIdentity* identity) const;
  // The file of that name (names are exact; a symbolic link is not followed), or null.
  Stored* Find(const std::string& name);
  const Stored* Find(const std::string& name) const;
  bool IsSymbolicLink(const std::string& name) const { return links_.count(name) > 0; }

  // Another program's lock on bytes of a file that exists, until it lets go of them all.
  void HoldLock(const std::string& name, int64_t offset, int64_t length);
  void ReleaseHeldLocks(const std::string& name);
  // The locks that open files hold, over all files, of those that begin before `below`: those
  // of the record files, or of the text files.
  int LocksOfOpenFiles(int64_t below, bool ofTextFiles = false) const;

  // Locks that bind reads and writes, as Windows keeps them: while this is on, a read or a write
  // whose bytes (as asked for, also beyond the file's end) meet a lock of another holder (another
  // program's, or another open file's) is refused whole with 33. Off, as at the start, locks are
  // advisory, as on POSIX and under wine. It holds for the files open already too.
  void SetMandatoryLocks(bool on) { *mandatoryLocks_ = on; }
  bool MandatoryLocks() const { return *mandatoryLocks_; }

  // A name cut when it was built is never looked for: it is too long (206). A symbolic link is
  // followed only where `lastLink` says so; else it is refused (170), as it is for every text
  // file, and so is a file with more than one name (171), as every text file with more than one
  // name is.
  int OpenSystemFile(const ShortText& name, FileAccess access, LastLink lastLink,
                     std::unique_ptr<SystemFile>* file) override;
  int OpenSystemFile(const ShortText& name, FileAccess access, std::unique_ptr<SystemFile>* file) {
    return OpenSystemFile(name, access, LastLink::kRefused, file);
  }
  int OpenTextFile(const ShortText& name, TextAccess access, std::unique_ptr<TextFile>* file);

 private:
  Stored& Existing(const std::string& name);
  bool DirectoryOwner(const std::string& name, FileOwner* owner) const;
  std::shared_ptr<Stored> Made();
  // The number of names the file has.
  int Names(const Stored& stored) const;

  std::map<std::string, std::shared_ptr<Stored>> files_;
  // Shared with every file opened here, which may outlive this.
#ifdef _WIN32
  std::shared_ptr<bool> mandatoryLocks_ = std::make_shared<bool>(true);
#else
  std::shared_ptr<bool> mandatoryLocks_ = std::make_shared<bool>(false);
#endif
  std::map<std::string, std::string> links_;  // symbolic links: name to target
  std::map<std::string, FileOwner> owners_;   // of directories and symbolic links
  std::set<std::string> throughDirectoryLinks_;  // names of files_ that are no names of their own
  uint64_t lastSerial_ = 0;
};
