#include "support/memory_system_files.h"

#include <algorithm>
#include <cstring>

namespace {

class MemoryFile final : public SystemFile {
 public:
  MemoryFile(std::shared_ptr<MemorySystemFiles::Stored> stored, bool writable)
      : stored_(std::move(stored)), writable_(writable) {}

  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    if (!stored_) return file_error::kNotOpen;
    if (offset < 0) return file_error::kInvalidParameter;
    const std::vector<uint8_t>& held = stored_->bytes;
    const uint64_t from = static_cast<uint64_t>(offset);
    *got = from < held.size()
               ? static_cast<std::size_t>(std::min<uint64_t>(count, held.size() - from))
               : 0;
    if (*got > 0) std::memcpy(bytes, held.data() + from, *got);
    return file_error::kNone;
  }

  int WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count, std::size_t* put) override {
    if (!stored_) return file_error::kNotOpen;
    if (!writable_) return file_error::kAccessDenied;
    if (offset < 0) return file_error::kInvalidParameter;
    std::vector<uint8_t>& held = stored_->bytes;
    const std::size_t from = static_cast<std::size_t>(offset);
    if (held.size() < from + count) held.resize(from + count, 0);
    std::memcpy(held.data() + from, bytes, count);
    *put = count;
    return file_error::kNone;
  }

  int Length(int64_t* length) override {
    if (!stored_) return file_error::kNotOpen;
    *length = static_cast<int64_t>(stored_->bytes.size());
    return file_error::kNone;
  }

  int Close() override {
    if (!stored_) return file_error::kNotOpen;
    stored_.reset();
    return file_error::kNone;
  }

 private:
  std::shared_ptr<MemorySystemFiles::Stored> stored_;  // null once closed
  bool writable_;
};

}  // namespace

void MemorySystemFiles::Put(const std::string& name, std::vector<uint8_t> bytes, bool readOnly) {
  std::shared_ptr<Stored>& stored = files_[name];
  if (!stored) stored = std::make_shared<Stored>();
  stored->bytes = std::move(bytes);
  stored->readOnly = readOnly;
}

void MemorySystemFiles::Remove(const std::string& name) { files_.erase(name); }

MemorySystemFiles::Stored* MemorySystemFiles::Find(const std::string& name) {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : found->second.get();
}

const MemorySystemFiles::Stored* MemorySystemFiles::Find(const std::string& name) const {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : found->second.get();
}

int MemorySystemFiles::OpenSystemFile(const ShortText& name, FileAccess access,
                                      std::unique_ptr<SystemFile>* file) {
  auto found = files_.find(name.String());
  if (name.WasCut() || found == files_.end()) return file_error::kFileNotFound;
  const bool writable = access == FileAccess::kReadWrite;
  if (writable && found->second->readOnly) return file_error::kAccessDenied;
  *file = std::make_unique<MemoryFile>(found->second, writable);
  return file_error::kNone;
}
