/*
 * Puts a layer between the program's record and text files and the stored bytes, in which
 * operations are logged, counted and made to fail. A record file made here runs the program's
 * BufferedRecordFile, which opens its system file through Opener and gets a LoggedFile back; text
 * files are wrapped likewise when opened. The wrappers pass such operations as lambdas to
 * MemoryFileSystem::Perform, which decides whether they run at all. The wrappers refer back to the
 * file system, so they must be gone before it is.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "hostfiles/buffered_record_file.h"

// A file of the system as the record file sees it, each operation logged and perhaps failed.
class MemoryFileSystem::LoggedFile final : public SystemFile {
 public:
  LoggedFile(MemoryFileSystem& files, std::string name, uint32_t recordSize,
             std::unique_ptr<SystemFile> file)
      : files_(files), name_(std::move(name)), recordSize_(recordSize), file_(std::move(file)) {}

  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    return Perform(
        Operation::kRead, offset, [&] { return file_->ReadAt(offset, bytes, count, got); },
        static_cast<int64_t>(count));
  }
  int WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count, std::size_t* put) override {
    return Perform(
        Operation::kWrite, offset, [&] { return file_->WriteAt(offset, bytes, count, put); },
        static_cast<int64_t>(count));
  }
  int Sync() override { return Perform(Operation::kSync, -1, [&] { return file_->Sync(); }); }
  int Length(int64_t* length) override {
    return Perform(Operation::kLength, -1, [&] { return file_->Length(length); });
  }
  int TryLock(int64_t offset, int64_t length, bool* taken) override {
    return Perform(
        Operation::kLock, offset, [&] { return file_->TryLock(offset, length, taken); }, length);
  }
  int Unlock(int64_t offset, int64_t length) override {
    return Perform(
        Operation::kUnlock, offset, [&] { return file_->Unlock(offset, length); }, length);
  }
  // Answered without Perform, as Owner and Identity are: a question here does not shift the n of a
  // FailNth or a BeforeNth.
  bool UnlocksStretches() const override { return file_->UnlocksStretches(); }
  int Owner(FileOwner* owner) override { return file_->Owner(owner); }
  // An injected failure skips the inner Close, so the file beneath stays open and keeps its locks
  // until it is closed again or destroyed.
  int Close() override {
    return Perform(Operation::kClose, -1, [&] { return file_->Close(); });
  }
  FileIdentity Identity() const override { return file_->Identity(); }

 private:
  int Perform(Operation operation, int64_t offset, const std::function<int()>& perform,
              int64_t length = 0) {
    return files_.Perform(operation, name_, offset, recordSize_, perform, length);
  }

  MemoryFileSystem& files_;
  const std::string name_;
  const uint32_t recordSize_;
  std::unique_ptr<SystemFile> file_;
};

// A text file of the system, each operation logged and perhaps failed; an append is a write at
// the file's end.
class MemoryFileSystem::LoggedTextFile final : public TextFile {
 public:
  LoggedTextFile(MemoryFileSystem& files, std::string name, std::unique_ptr<TextFile> file)
      : files_(files), name_(std::move(name)), file_(std::move(file)) {}

  int Length(int64_t* length) override {
    return Perform(Operation::kLength, -1, [&] { return file_->Length(length); });
  }
  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    return Perform(
        Operation::kRead, offset, [&] { return file_->ReadAt(offset, bytes, count, got); },
        static_cast<int64_t>(count));
  }
  int Append(std::string_view bytes) override {
    // The end is looked up only for the log, as the inner Append finds it for itself. It is -1
    // when the name no longer leads to a file, as after a removal while this one is open.
    const MemorySystemFiles::Stored* stored = files_.stored_.Find(name_);
    const int64_t end = stored != nullptr ? static_cast<int64_t>(stored->bytes.size()) : -1;
    return Perform(Operation::kWrite, end, [&] { return file_->Append(bytes); });
  }
  // Logged as a write at the new length, so a FailNth on writes counts truncations among the
  // appends.
  int Truncate(int64_t length) override {
    return Perform(Operation::kWrite, length, [&] { return file_->Truncate(length); });
  }
  int Sync() override { return Perform(Operation::kSync, -1, [&] { return file_->Sync(); }); }
  int TryLock(bool* taken) override {
    return Perform(Operation::kLock, 0, [&] { return file_->TryLock(taken); });
  }
  int Close() override {
    return Perform(Operation::kClose, -1, [&] { return file_->Close(); });
  }
  FileIdentity Identity() const override { return file_->Identity(); }

 private:
  int Perform(Operation operation, int64_t offset, const std::function<int()>& perform,
              int64_t length = 0) {
    // The record size 0 tells Perform that there are no records: it logs record -1 and 0 whole
    // records.
    return files_.Perform(operation, name_, offset, 0, perform, length);
  }

  MemoryFileSystem& files_;
  const std::string name_;
  std::unique_ptr<TextFile> file_;
};

// The record file's way to the logged files, knowing the record size it opens with.
class MemoryFileSystem::Opener final : public SystemFileOpener {
 public:
  explicit Opener(MemoryFileSystem& files) : files_(files) {}
  int OpenSystemFile(const ShortText& name, FileAccess access, LastLink lastLink,
                     std::unique_ptr<SystemFile>* file) override {
    return files_.OpenLogged(name, access, lastLink, recordSize, file);
  }
  // Set by CheckedRecordFile::Open before each open: OpenSystemFile has no parameter for it, yet
  // the log needs it to turn offsets into record numbers.
  uint32_t recordSize = 0;

 private:
  MemoryFileSystem& files_;
};

// The program's record file, with each record seen in place handed out from a copy that the next
// operation on this file spoils: the program may use such a record only until then.
class MemoryFileSystem::CheckedRecordFile final : public RecordFile {
 public:
  explicit CheckedRecordFile(MemoryFileSystem& files) : opener_(files), file_(opener_) {}

  int Open(const ShortText& name, uint32_t recordSize, FileAccess access,
           LastLink lastLink) override {
    Spoil();
    opener_.recordSize = recordSize;
    recordSize_ = recordSize;
    return file_.Open(name, recordSize, access, lastLink);
  }
  int Identity(FileIdentity* identity) override {
    Spoil();
    return file_.Identity(identity);
  }
  int Read(uint8_t* buffer) override {
    Spoil();
    return file_.Read(buffer);
  }
  int ReadInPlace(const uint8_t** record) override {
    Spoil();
    // A local takes the pointer, so that the caller never gets file_'s own buffer, whose bytes
    // could not be spoiled from here.
    const uint8_t* inPlace = nullptr;
    const int status = file_.ReadInPlace(&inPlace);
    if (inPlace != nullptr) {
      copy_.assign(inPlace, inPlace + recordSize_);
      *record = copy_.data();
      handedOut_ = true;
    }
    return status;
  }
  int ReadFreshRecords(int32_t first, int32_t count, uint8_t* buffer) override {
    Spoil();
    return file_.ReadFreshRecords(first, count, buffer);
  }
  // The records read ahead are handed out as a copy too, spoiled at the next operation.
  int SeeAhead(int32_t* first, const uint8_t** records, int32_t* count) override {
    Spoil();
    const uint8_t* inPlace = nullptr;
    const int status = file_.SeeAhead(first, &inPlace, count);
    *records = nullptr;
    if (inPlace != nullptr) {
      copy_.assign(inPlace, inPlace + static_cast<std::size_t>(*count) * recordSize_);
      *records = copy_.data();
      handedOut_ = true;
    }
    return status;
  }
  int WriteInRecord(int32_t recordNumber, uint32_t offset, const uint8_t* bytes,
                    uint32_t count) override {
    Spoil();
    return file_.WriteInRecord(recordNumber, offset, bytes, count);
  }
  int Sync() override {
    Spoil();
    return file_.Sync();
  }
  int Holds(int32_t recordNumber, bool* whole) override {
    Spoil();
    return file_.Holds(recordNumber, whole);
  }
  int TryLock(int64_t offset, int64_t length, bool* taken) override {
    Spoil();
    return file_.TryLock(offset, length, taken);
  }
  int Unlock(int64_t offset, int64_t length) override {
    Spoil();
    return file_.Unlock(offset, length);
  }
  bool UnlocksStretches() const override { return file_.UnlocksStretches(); }
  int Seek(int32_t recordNumber) override {
    Spoil();
    return file_.Seek(recordNumber);
  }
  void ForgetReadAhead() override {
    Spoil();
    file_.ForgetReadAhead();
  }
  int Position(int32_t* recordNumber) override {
    Spoil();
    return file_.Position(recordNumber);
  }
  int AtEnd(bool* atEnd) override {
    Spoil();
    return file_.AtEnd(atEnd);
  }
  int Owner(FileOwner* owner) override {
    Spoil();
    return file_.Owner(owner);
  }
  int Close() override {
    Spoil();
    return file_.Close();
  }

 private:
  // Fills the copy where it lies rather than freeing it, so a pointer kept too long reads kSpoiled
  // bytes, at least until another record is copied in. handedOut_ spares the fill when nothing was
  // handed out since the last one.
  void Spoil() {
    if (!handedOut_) return;
    std::fill(copy_.begin(), copy_.end(), kSpoiled);
    handedOut_ = false;
  }

  // Declared before file_, which is built on it: members are constructed in this order.
  Opener opener_;
  BufferedRecordFile file_;
  uint32_t recordSize_ = 0;
  std::vector<uint8_t> copy_;  // the record last seen in place
  bool handedOut_ = false;
};

void MemoryFileSystem::AddFile(const std::string& name, std::vector<uint8_t> bytes,
                               bool readOnly) {
  stored_.Put(name, std::move(bytes), readOnly);
}

void MemoryFileSystem::RemoveFile(const std::string& name) { stored_.Remove(name); }

bool MemoryFileSystem::HasFile(const std::string& name) const {
  // Links are not followed: a symbolic link's name answers false even when its target exists.
  return stored_.Find(name) != nullptr;
}

// The reference is to the live bytes: later writes show through it, and it must not be kept past
// the file's removal.
const std::vector<uint8_t>& MemoryFileSystem::Bytes(const std::string& name) const {
  const MemorySystemFiles::Stored* file = stored_.Find(name);
  if (file == nullptr) throw std::out_of_range("no file " + name);
  return file->bytes;
}

// `n` counts from the first operation of this file system, not from this call: after two syncs,
// the next sync is n = 3. A count reaches n just once, so the entry can stay in the list.
void MemoryFileSystem::FailNth(Operation operation, int n, int error,
                               const std::string& onlyName) {
  failures_.push_back(Failure{operation, n, error, onlyName});
}

// Keyed by n, so a second change for the same n replaces the first. A change must keep to calls
// that are not logged, such as AddFile or Shorten: a logged one would find the log still at n - 1
// entries and start the change again.
void MemoryFileSystem::BeforeNth(int n, std::function<void(MemoryFileSystem&)> change) {
  changes_[static_cast<std::size_t>(n)] = std::move(change);
}

void MemoryFileSystem::Shorten(const std::string& name, std::size_t length) {
  MemorySystemFiles::Stored* file = stored_.Find(name);
  if (file == nullptr) throw std::out_of_range("no file " + name);
  if (file->bytes.size() > length) file->bytes.resize(length);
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
  return std::make_unique<CheckedRecordFile>(*this);
}

int MemoryFileSystem::OpenLogged(const ShortText& name, FileAccess access, LastLink lastLink,
                                 uint32_t recordSize, std::unique_ptr<SystemFile>* file) {
  // The open fills a local, so *file is left alone when the open fails. A status of kNone means
  // that the lambda ran and `opened` is set.
  std::unique_ptr<SystemFile> opened;
  const int status = Perform(Operation::kOpen, name.String(), -1, recordSize, [&] {
    return stored_.OpenSystemFile(name, access, lastLink, &opened);
  });
  if (status == file_error::kNone) {
    *file = std::make_unique<LoggedFile>(*this, name.String(), recordSize, std::move(opened));
  }
  return status;
}

int MemoryFileSystem::OpenTextFile(const ShortText& name, TextAccess access,
                                   const ShortText& permissionsOf,
                                   std::unique_ptr<TextFile>* file) {
  std::unique_ptr<TextFile> opened;
  const int status = Perform(Operation::kOpen, name.String(), -1, 0, [&] {
    // Worked out inside the lambda, so that what a BeforeNth change did to the files counts. A
    // file already there, or a link, is not `made` and needs no model.
    const bool made = (access == TextAccess::kCreateOrAppend || access == TextAccess::kCreateNew) &&
                      !HasFile(name.String()) && !stored_.IsSymbolicLink(name.String());
    // As on the system, the model's permissions are asked for first.
    if (made && !HasFile(permissionsOf.String())) return file_error::kFileNotFound;
    return stored_.OpenTextFile(name, access, &opened);
  });
  if (status == file_error::kNone) {
    *file = std::make_unique<LoggedTextFile>(*this, name.String(), std::move(opened));
  }
  return status;
}

int MemoryFileSystem::RenameTextFile(const ShortText& from, const ShortText& to) {
  // Refused before Perform, so a cut name is neither logged nor counted here; an open with a cut
  // name is logged first and then refused by the storage.
  if (from.WasCut() || to.WasCut()) return file_error::kNameTooLong;
  return Perform(Operation::kRename, to.String(), -1, 0,
                 [&] { return stored_.Rename(from.String(), to.String()); });
}

int MemoryFileSystem::RemoveTextFile(const ShortText& name) {
  return Perform(Operation::kRemove, name.String(), -1, 0, [&] {
    if (!HasFile(name.String()) && !stored_.IsSymbolicLink(name.String())) {
      return file_error::kFileNotFound;
    }
    stored_.Remove(name.String());
    return file_error::kNone;
  });
}

int MemoryFileSystem::Perform(Operation operation, const std::string& name, int64_t offset,
                              uint32_t recordSize, const std::function<int()>& perform,
                              int64_t length) {
  // The log's size is the number of operations so far: with 4 logged, a change for n = 5 runs now.
  // It runs before the action looks at the files, so the action meets them changed.
  auto change = changes_.find(log_.size() + 1);
  if (change != changes_.end()) change->second(*this);
  // With records of 128 bytes, offset 300 falls in record 2.
  const int64_t inRecords = offset >= 0 && recordSize > 0 ? offset / recordSize : -1;
  const int32_t record = inRecords <= INT32_MAX ? static_cast<int32_t>(inRecords) : -1;
  // An index stays good if the log's storage moves before the status is filled in, where a
  // reference would not.
  const std::size_t at = log_.size();
  const auto records = static_cast<int32_t>(recordSize > 0 ? length / recordSize : 0);
  log_.push_back(LoggedOperation{operation, name, record, 0, offset, length, records});
  // Counted before the failures are looked through, so an operation that is made to fail uses up
  // its number too.
  const int ofKind = ++kindCounts_[operation];
  const int ofKindAndName = ++nameCounts_[{operation, name}];
  int status = file_error::kNone;
  // The first match in the order of the FailNth calls wins. Without a name, n is held against the
  // count over all files, with one against that file's own: after syncs of a, b and b, the last is
  // n = 3 for any file but n = 2 for b.
  for (const Failure& failure : failures_) {
    if (failure.operation != operation) continue;
    const bool anyFile = failure.onlyName.empty();
    if (!anyFile && failure.onlyName != name) continue;
    if ((anyFile ? ofKind : ofKindAndName) == failure.n) {
      status = failure.error;
      break;
    }
  }
  // An operation with an injected error is not performed at all: the bytes, locks and names stay
  // as they were.
  if (status == file_error::kNone) status = perform();
  log_[at].status = status;
  return status;
}

const char* OperationName(MemoryFileSystem::Operation operation) {
  for (const OperationKind& kind : kOperationKinds) {
    if (kind.operation == operation) return kind.name;
  }
  return "?";
}
