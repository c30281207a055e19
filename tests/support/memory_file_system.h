// Files kept in memory behind the file seam, for tests: record files that behave as the
// operating system's do, a switch that fails the Nth operation of a kind with a chosen error
// number, and a log of every operation so a test can check the access pattern.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostfiles/record_file.h"

class MemoryFileSystem : public FileSystem {
 public:
  enum class Operation { kOpen, kRead, kWrite, kSeek, kPosition, kAtEnd, kClose };

  // One operation as it was asked for. `name` is the file's name ("" for a file that was not
  // open); `record` is the record number it acted at: the target of a seek, otherwise the
  // position before the operation (0 for an open). `status` is what it answered.
  struct LoggedOperation {
    Operation operation;
    std::string name;
    int32_t record;
    int status;
  };

  // Files are found by their exact name. A read-only file opens only with FileAccess::kReadOnly.
  void AddFile(const std::string& name, std::vector<uint8_t> bytes, bool readOnly = false);
  void RemoveFile(const std::string& name);
  bool HasFile(const std::string& name) const;
  // The bytes of a file that exists.
  const std::vector<uint8_t>& Bytes(const std::string& name) const;

  // The `n`th operation of kind `operation` (counted from 1 over all files, or over the file
  // `onlyName` alone when one is given) does nothing and answers `error`. Each call adds one such
  // failure; each fires once.
  void FailNth(Operation operation, int n, int error, const std::string& onlyName = "");

  // Just before the `n`th operation of any kind (counted from 1), `change` runs on the files, as
  // another program would change them between two operations of the run. It may change the
  // files' bytes but must not remove a file.
  void BeforeNth(int n, std::function<void(MemoryFileSystem&)> change);
  // Cuts a file that exists to `length` bytes; a shorter file stays as it is.
  void Shorten(const std::string& name, std::size_t length);

  // Operations asked for so far, failed ones included.
  int Count(Operation operation) const;
  int Count(Operation operation, const std::string& name) const;
  const std::vector<LoggedOperation>& Log() const { return log_; }

  std::unique_ptr<RecordFile> NewRecordFile() override;
  // As on POSIX: a host path written without "\\" gets "/".
  char Separator() const override { return '/'; }

 private:
  class File;
  struct StoredFile {
    std::vector<uint8_t> bytes;
    bool readOnly = false;
  };
  struct Failure {
    Operation operation;
    int n;
    int error;
    std::string onlyName;
  };

  StoredFile* Find(const std::string& name);
  // Counts and logs the operation; answers the injected error, or 0 when it is to go ahead.
  int Begin(Operation operation, const std::string& name, int32_t record);
  int Finish(int status);

  std::map<std::string, StoredFile> files_;
  std::vector<Failure> failures_;
  std::map<std::size_t, std::function<void(MemoryFileSystem&)>> changes_;
  std::vector<LoggedOperation> log_;
  std::map<Operation, int> kindCounts_;
  std::map<std::pair<Operation, std::string>, int> nameCounts_;
};

const char* OperationName(MemoryFileSystem::Operation operation);
