// Files kept in memory behind the file seam, for tests. The record files are the program's own
// (BufferedRecordFile) over the system's files kept in memory (MemorySystemFiles); between the
// two sits a layer that logs every operation of the system's files, fails the Nth operation of a
// kind with a chosen error number, and lets a test change the files just before the Nth
// operation, as another program would. A record seen in place is handed out as a copy that is
// spoiled at the next operation on its file, so a use of it beyond its life fails a test. Text
// files pass the same layer: their opens, reads, appends (as writes), lengths, locks (of the
// whole file, at offset 0) and closes are logged, counted and failed with the others.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostfiles/record_file.h"
#include "support/memory_system_files.h"

class MemoryFileSystem : public FileSystem {
 public:
  // The operations of the system's files: an open, ReadAt, WriteAt, Sync, Length, TryLock,
  // Unlock, Close; the process's switch to another user (MemoryProcessUser::WorkAs, root
  // becoming another user, logged with the name "user N"), so that a test sees it among the
  // files' operations; and of the text files' names a rename (logged with the name it gives) and
  // a removal. A new kind is a value here, a row of kOperationKinds below and the method that
  // performs it.
  enum class Operation {
    kOpen, kRead, kWrite, kSync, kLength, kLock, kUnlock, kClose, kOwner, kRename, kRemove
  };

  // One operation as it was asked for. `name` is the file's name as it was opened; `offset` the
  // byte it acted at (-1 for an operation that acts at none) and `record` the record of the open
  // file's record size that the offset falls in (-1 likewise, and for an offset beyond every
  // record number). `status` is what it answered; a lock that another holder's lock kept out
  // answered 0 all the same.
  struct LoggedOperation {
    Operation operation;
    std::string name;
    int32_t record;
    int status;
    int64_t offset;
    int64_t length = 0;  // a lock's, an unlock's, a record file's write's or a read's bytes
    int32_t records = 0;  // of a record file: the whole records those bytes span

    // Whether the bytes of this lock, unlock or write take in byte `at` (an unlock may let go of
    // a stretch of records, a write put several in a row).
    bool Covers(int64_t at) const { return offset <= at && at < offset + length; }
    // The last record of a record file's write: `record` itself for one record.
    int32_t LastRecord() const { return record + std::max(records, 1) - 1; }
  };

  // The byte a record seen in place turns into at the next operation on its file.
  static constexpr uint8_t kSpoiled = 0xDD;

  MemoryFileSystem() = default;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // Files are found by their exact name. A read-only file opens only with FileAccess::kReadOnly.
  // Adding a file that exists gives it the new bytes.
  void AddFile(const std::string& name, std::vector<uint8_t> bytes, bool readOnly = false);
  void RemoveFile(const std::string& name);
  // A symbolic link `name` to `target` (which need not exist), and one more name of an existing
  // file, as a board's user could plant them. RemoveFile removes a link too.
  void AddSymbolicLink(const std::string& name, const std::string& target) {
    stored_.PutSymbolicLink(name, target);
  }
  void AddHardLink(const std::string& name, const std::string& existing) {
    stored_.PutHardLink(name, existing);
  }
  // The file `existing` found by the path `name` too, through a link to its directory.
  void AddThroughDirectoryLink(const std::string& name, const std::string& existing) {
    stored_.PutThroughDirectoryLink(name, existing);
  }
  bool HasFile(const std::string& name) const;
  // The owner of a file, or of a directory (its name ending in "\\" or "/", as a host path
  // does) or of a symbolic link: as root made them unless a test says otherwise.
  void SetOwner(const std::string& name, const FileOwner& owner) { stored_.SetOwner(name, owner); }
  // The bytes of a file that exists.
  const std::vector<uint8_t>& Bytes(const std::string& name) const;

  // The `n`th operation of kind `operation` (counted from 1 over all files, or over the file
  // `onlyName` alone when one is given) does nothing and answers `error`. Each call adds one such
  // failure; each fires once.
  void FailNth(Operation operation, int n, int error, const std::string& onlyName = "");

  // Just before the `n`th operation of any kind (counted from 1), `change` runs on the files, as
  // another program would change them between two operations of the run.
  void BeforeNth(int n, std::function<void(MemoryFileSystem&)> change);
  // Cuts a file that exists to `length` bytes; a shorter file stays as it is.
  void Shorten(const std::string& name, std::size_t length);
  // Another program's lock on bytes of a file that exists, kept until ReleaseHeldLocks.
  void HoldLock(const std::string& name, int64_t offset, int64_t length) {
    stored_.HoldLock(name, offset, length);
  }
  void ReleaseHeldLocks(const std::string& name) { stored_.ReleaseHeldLocks(name); }
  // The locks that the record files made here hold now, of those that begin before `below`.
  int LocksHeld(int64_t below = INT64_MAX) const { return stored_.LocksOfOpenFiles(below); }
  // The locks that the text files opened here hold now.
  int TextFileLocksHeld() const { return stored_.LocksOfOpenFiles(INT64_MAX, true); }
  // Locks that bind reads and writes as on Windows (33 for a read or a write over another
  // holder's locked bytes), or advisory ones as on POSIX, the default. See MemorySystemFiles.
  void SetMandatoryLocks(bool on) { stored_.SetMandatoryLocks(on); }
  // Whether locks bind reads and writes (as on Windows, where each lock is let go of as it was
  // taken) rather than only other locks (as on POSIX, where one unlock ends every lock of a
  // stretch: a batch lets go of all its pairs' locks at once).
  bool MandatoryLocks() const { return stored_.MandatoryLocks(); }

  // The files as a power cut now would leave them (MemorySystemFiles::AfterPowerCut), by name.
  using PowerCut = MemorySystemFiles::PowerCut;
  std::map<std::string, std::vector<uint8_t>> AfterPowerCut(PowerCut cut, uint32_t seed) const {
    return stored_.AfterPowerCut(cut, seed);
  }

  // Operations asked for so far, failed ones included.
  int Count(Operation operation) const;
  int Count(Operation operation, const std::string& name) const;
  const std::vector<LoggedOperation>& Log() const { return log_; }

  // Every record file must be gone before the file system that made it.
  std::unique_ptr<RecordFile> NewRecordFile() override;
  // As on POSIX: a host path written without "\\" gets "/". Drives are part of the names, as
  // on Windows: MapDrives refuses a drive mapping (FileSystem's own answer).
  char Separator() const override { return '/'; }
  // A text file is made only while its model `permissionsOf` exists (else 2), in a directory
  // that holds a file (else 3).
  int OpenTextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                   std::unique_ptr<TextFile>* file) override;
  int RenameTextFile(const ShortText& from, const ShortText& to) override;
  int RemoveTextFile(const ShortText& name) override;
  // Asked of the files as they are, neither logged nor failed.
  int IdentityOf(const ShortText& name, FileIdentity* identity) override {
    return stored_.IdentityOf(name.String(), identity);
  }
  // As on POSIX, unless a test says otherwise (as Windows has it).
  bool RenamesOverOpenFiles() const override { return renamesOverOpenFiles_; }
  void SetRenamesOverOpenFiles(bool on) { renamesOverOpenFiles_ = on; }
  int OwnerOf(const ShortText& name, FileOwner* owner) override {
    return stored_.OwnerOf(name.String(), owner);
  }

  // An operation that is not the files' own (the process's switch to another user), logged,
  // counted and failed as theirs are: the error asked for by FailNth, or else what `perform`
  // answers.
  int PerformOther(Operation operation, const std::string& name,
                   const std::function<int()>& perform) {
    return Perform(operation, name, -1, 0, perform);
  }

 private:
  class LoggedFile;
  class LoggedTextFile;
  class Opener;
  class CheckedRecordFile;
  struct Failure {
    Operation operation;
    int n;
    int error;
    std::string onlyName;
  };

  int OpenLogged(const ShortText& name, FileAccess access, LastLink lastLink, uint32_t recordSize,
                 std::unique_ptr<SystemFile>* file);
  // Runs what was asked to happen before this operation, logs and counts it, and answers the
  // injected error or else what `perform` answers.
  int Perform(Operation operation, const std::string& name, int64_t offset, uint32_t recordSize,
              const std::function<int()>& perform, int64_t length = 0);

  MemorySystemFiles stored_;
  bool renamesOverOpenFiles_ = true;
  std::vector<Failure> failures_;
  std::map<std::size_t, std::function<void(MemoryFileSystem&)>> changes_;
  std::vector<LoggedOperation> log_;
  std::map<Operation, int> kindCounts_;
  std::map<std::pair<Operation, std::string>, int> nameCounts_;
};

struct OperationKind {
  MemoryFileSystem::Operation operation;
  const char* name;
};

inline constexpr OperationKind kOperationKinds[] = {
    {MemoryFileSystem::Operation::kOpen, "open"},
    {MemoryFileSystem::Operation::kRead, "read"},
    {MemoryFileSystem::Operation::kWrite, "write"},
    {MemoryFileSystem::Operation::kSync, "sync"},
    {MemoryFileSystem::Operation::kLength, "length"},
    {MemoryFileSystem::Operation::kLock, "lock"},
    {MemoryFileSystem::Operation::kUnlock, "unlock"},
    {MemoryFileSystem::Operation::kClose, "close"},
    {MemoryFileSystem::Operation::kOwner, "owner"},
    {MemoryFileSystem::Operation::kRename, "rename"},
    {MemoryFileSystem::Operation::kRemove, "remove"},
};

const char* OperationName(MemoryFileSystem::Operation operation);
