#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace {

// The answers of the system's record files to a negative seek and to a record size of 0.
constexpr int kNegativeSeek = 131;
constexpr int kInvalidParameter = 87;

}  // namespace

class MemoryFileSystem::File : public RecordFile {
 public:
  explicit File(MemoryFileSystem& system) : system_(system) {}

  int Open(const ShortText& name, uint32_t recordSize, FileAccess access) override {
    open_ = false;
    const std::string wanted = name.String();
    if (int injected = system_.Begin(Operation::kOpen, wanted, 0)) return system_.Finish(injected);
    if (recordSize == 0) return system_.Finish(kInvalidParameter);
    StoredFile* file = system_.Find(wanted);
    if (name.WasCut() || file == nullptr) return system_.Finish(file_error::kFileNotFound);
    if (file->readOnly && access == FileAccess::kReadWrite) {
      return system_.Finish(file_error::kAccessDenied);
    }
    name_ = wanted;
    recordSize_ = recordSize;
    access_ = access;
    position_ = 0;
    open_ = true;
    return system_.Finish(file_error::kNone);
  }

  int Read(uint8_t* buffer) override {
    StoredFile* file = Opened();
    if (int injected = Begin(Operation::kRead)) return system_.Finish(injected);
    if (file == nullptr) return system_.Finish(file_error::kNotOpen);
    const uint64_t length = file->bytes.size();
    const uint64_t available = position_ < length ? length - position_ : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(available, recordSize_));
    if (n > 0) std::memcpy(buffer, file->bytes.data() + position_, n);
    position_ += n;
    return system_.Finish(n < recordSize_ ? file_error::kReadPastEnd : file_error::kNone);
  }

  int ReadInPlace(const uint8_t** record) override {
    inPlace_.assign(recordSize_, 0);
    const int error = Read(inPlace_.data());
    *record = inPlace_.data();
    return error;
  }

  int Write(const uint8_t* buffer) override {
    StoredFile* file = Opened();
    if (int injected = Begin(Operation::kWrite)) return system_.Finish(injected);
    if (file == nullptr) return system_.Finish(file_error::kNotOpen);
    if (access_ == FileAccess::kReadOnly) return system_.Finish(file_error::kAccessDenied);
    // Host files never grow: a record that would not lie wholly inside the file is not written.
    if (position_ + recordSize_ > file->bytes.size()) return system_.Finish(file_error::kDiskWrite);
    std::memcpy(file->bytes.data() + position_, buffer, recordSize_);
    position_ += recordSize_;
    return system_.Finish(file_error::kNone);
  }

  int Seek(int32_t recordNumber) override {
    StoredFile* file = Opened();
    if (int injected = system_.Begin(Operation::kSeek, LoggedName(), recordNumber)) {
      return system_.Finish(injected);
    }
    if (file == nullptr) return system_.Finish(file_error::kNotOpen);
    if (recordNumber < 0) return system_.Finish(kNegativeSeek);
    position_ = static_cast<uint64_t>(recordNumber) * recordSize_;
    return system_.Finish(file_error::kNone);
  }

  int Position(int32_t* recordNumber) override {
    StoredFile* file = Opened();
    if (int injected = Begin(Operation::kPosition)) return system_.Finish(injected);
    if (file == nullptr) return system_.Finish(file_error::kNotOpen);
    *recordNumber = CurrentRecord();
    return system_.Finish(file_error::kNone);
  }

  int AtEnd(bool* atEnd) override {
    StoredFile* file = Opened();
    if (int injected = Begin(Operation::kAtEnd)) return system_.Finish(injected);
    if (file == nullptr) return system_.Finish(file_error::kNotOpen);
    *atEnd = position_ >= file->bytes.size();
    return system_.Finish(file_error::kNone);
  }

  int Close() override {
    StoredFile* file = Opened();
    if (int injected = Begin(Operation::kClose)) return system_.Finish(injected);
    if (file == nullptr) return system_.Finish(file_error::kNotOpen);
    open_ = false;
    return system_.Finish(file_error::kNone);
  }

 private:
  StoredFile* Opened() { return open_ ? system_.Find(name_) : nullptr; }
  std::string LoggedName() const { return open_ ? name_ : std::string(); }
  int32_t CurrentRecord() const { return static_cast<int32_t>(position_ / recordSize_); }
  int Begin(Operation operation) {
    return system_.Begin(operation, LoggedName(), open_ ? CurrentRecord() : 0);
  }

  MemoryFileSystem& system_;
  bool open_ = false;
  std::string name_;
  uint32_t recordSize_ = 0;
  FileAccess access_ = FileAccess::kReadWrite;
  uint64_t position_ = 0;
  std::vector<uint8_t> inPlace_;  // the record last read in place
};

void MemoryFileSystem::AddFile(const std::string& name, std::vector<uint8_t> bytes,
                               bool readOnly) {
  files_[name] = StoredFile{std::move(bytes), readOnly};
}

void MemoryFileSystem::RemoveFile(const std::string& name) { files_.erase(name); }

bool MemoryFileSystem::HasFile(const std::string& name) const { return files_.count(name) > 0; }

const std::vector<uint8_t>& MemoryFileSystem::Bytes(const std::string& name) const {
  return files_.at(name).bytes;
}

void MemoryFileSystem::FailNth(Operation operation, int n, int error,
                               const std::string& onlyName) {
  failures_.push_back(Failure{operation, n, error, onlyName});
}

void MemoryFileSystem::BeforeNth(int n, std::function<void(MemoryFileSystem&)> change) {
  changes_[static_cast<std::size_t>(n)] = std::move(change);
}

void MemoryFileSystem::Shorten(const std::string& name, std::size_t length) {
  std::vector<uint8_t>& bytes = files_.at(name).bytes;
  if (bytes.size() > length) bytes.resize(length);
}

int MemoryFileSystem::Count(Operation operation) const {
  auto found = kindCounts_.find(operation);
  return found == kindCounts_.end() ? 0 : found->second;
}

int MemoryFileSystem::Count(Operation operation, const std::string& name) const {
  auto found = nameCounts_.find({operation, name});
  return found == nameCounts_.end() ? 0 : found->second;
}

std::unique_ptr<RecordFile> MemoryFileSystem::NewRecordFile() {
  return std::make_unique<File>(*this);
}

MemoryFileSystem::StoredFile* MemoryFileSystem::Find(const std::string& name) {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : &found->second;
}

int MemoryFileSystem::Begin(Operation operation, const std::string& name, int32_t record) {
  auto change = changes_.find(log_.size() + 1);
  if (change != changes_.end()) change->second(*this);
  log_.push_back(LoggedOperation{operation, name, record, 0});
  const int ofKind = ++kindCounts_[operation];
  const int ofKindAndName = ++nameCounts_[{operation, name}];
  for (const Failure& failure : failures_) {
    if (failure.operation != operation) continue;
    const bool anyFile = failure.onlyName.empty();
    if (!anyFile && failure.onlyName != name) continue;
    if ((anyFile ? ofKind : ofKindAndName) == failure.n) return failure.error;
  }
  return 0;
}

int MemoryFileSystem::Finish(int status) {
  log_.back().status = status;
  return status;
}

const char* OperationName(MemoryFileSystem::Operation operation) {
  switch (operation) {
    case MemoryFileSystem::Operation::kOpen: return "open";
    case MemoryFileSystem::Operation::kRead: return "read";
    case MemoryFileSystem::Operation::kWrite: return "write";
    case MemoryFileSystem::Operation::kSeek: return "seek";
    case MemoryFileSystem::Operation::kPosition: return "position";
    case MemoryFileSystem::Operation::kAtEnd: return "at end";
    case MemoryFileSystem::Operation::kClose: return "close";
  }
  return "?";
}
