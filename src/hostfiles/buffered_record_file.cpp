#include "hostfiles/buffered_record_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// This much is read ahead at a time, from the start of the page that holds the position: the
// system copies whole pages of its cache into a buffer that starts on a page fastest, and a
// quarter of a megabyte a read costs less than an eighth (a scan of 200,000 users reads 274 MB).
constexpr std::size_t kReadAheadBytes = 256 * 1024;
constexpr std::size_t kPageBytes = 4096;

}  // namespace

BufferedRecordFile::~BufferedRecordFile() {
  if (file_) file_->Close();
}

int BufferedRecordFile::Open(const ShortText& name, uint32_t recordSize, FileAccess access,
                             LastLink lastLink) {
  if (file_) Close();
  if (recordSize == 0) return file_error::kInvalidParameter;
  std::unique_ptr<SystemFile> file;
  if (const int error = opener_.OpenSystemFile(name, access, lastLink, &file)) return error;
  file_ = std::move(file);
  writable_ = access == FileAccess::kReadWrite;
  recordSize_ = recordSize;
  position_ = 0;
  knownPosition_ = 0;
  knownRecord_ = 0;
  freshAt_ = -1;
  // The reads fill whole pages from a page boundary of the file on, into a buffer that starts on a
  // page; before it, room for the part of a record that the last read ended in.
  slack_ = (recordSize_ + kPageBytes - 1) / kPageBytes * kPageBytes;
  capacity_ = std::max(kReadAheadBytes, slack_);
  buffer_.resize(kPageBytes + slack_ + capacity_);
  const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(buffer_.data()) % kPageBytes;
  readRegion_ = buffer_.data() + (misaligned == 0 ? 0 : kPageBytes - misaligned) + slack_;
  data_ = readRegion_;
  bufferStart_ = 0;
  bufferLength_ = 0;
  keptFrom_ = 0;
  return file_error::kNone;
}

int BufferedRecordFile::ReadAhead() {
  freshAt_ = -1;
  const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(bufferLength_);
  const int64_t page = static_cast<int64_t>(kPageBytes);
  const int64_t carried = bufferEnd - position_;
  std::size_t upTo = 0;
  if (bufferLength_ > 0 && position_ >= keptFrom_ && carried >= 0 &&
      carried <= static_cast<int64_t>(slack_) && bufferEnd % page == 0) {
    // Reading on where the last read ended: the part of the record it ended in is kept, moved
    // to just before the page-aligned part that the next read fills.
    uint8_t* const moved = readRegion_ - carried;
    std::memmove(moved, data_ + (position_ - bufferStart_), static_cast<std::size_t>(carried));
    data_ = moved;
    bufferLength_ = static_cast<std::size_t>(carried);
    upTo = bufferLength_ + capacity_;
  } else {
    // From the position on, up to a page boundary of the file, into the same place in a page.
    data_ = readRegion_ + position_ % page;
    bufferLength_ = 0;
    upTo = capacity_ - static_cast<std::size_t>(position_ % page);
  }
  bufferStart_ = position_;
  keptFrom_ = position_;
  int error = FillReadAhead(upTo);
  if (error == file_error::kLockViolation) {
    // Read again from the position on, record by record, up to the record that is locked.
    data_ = readRegion_;
    bufferLength_ = 0;
    error = ReadAheadUpToLock();
  }
  if (error != file_error::kNone) bufferLength_ = 0;
  return error;
}

int BufferedRecordFile::FillReadAhead(std::size_t upTo) {
  while (bufferLength_ < upTo) {
    std::size_t got = 0;
    const int error =
        file_->ReadAt(bufferStart_ + static_cast<int64_t>(bufferLength_),
                      data_ + bufferLength_, upTo - bufferLength_, &got);
    if (error != file_error::kNone) return error;
    if (got == 0) break;
    bufferLength_ += got;
  }
  return file_error::kNone;
}

int BufferedRecordFile::ReadAheadUpToLock() {
  bufferLength_ -= bufferLength_ % recordSize_;
  while (bufferLength_ + recordSize_ <= capacity_) {
    const std::size_t recordStart = bufferLength_;
    const int error = FillReadAhead(recordStart + recordSize_);
    if (error == file_error::kLockViolation && recordStart > 0) {
      // The records before the locked one are read ahead; the locked one is refused when the
      // position reaches it.
      bufferLength_ = recordStart;
      return file_error::kNone;
    }
    if (error != file_error::kNone) return error;
    if (bufferLength_ < recordStart + recordSize_) break;  // the end of the file
  }
  return file_error::kNone;
}

int BufferedRecordFile::ReadInPlace(const uint8_t** record) {
  if (!file_) return file_error::kNotOpen;
  if (!Buffered(position_, recordSize_)) {
    if (const int error = ReadAhead()) return error;
    if (bufferLength_ < recordSize_) {
      // What there is of the last record, read as far as the file goes (the read-ahead starts
      // at the position).
      *record = data_;
      position_ += static_cast<int64_t>(bufferLength_);
      return file_error::kReadPastEnd;
    }
  }
  *record = data_ + (position_ - bufferStart_);
  position_ += static_cast<int64_t>(recordSize_);
  return file_error::kNone;
}

int BufferedRecordFile::Read(uint8_t* buffer) {
  const int64_t from = position_;
  const uint8_t* record = nullptr;
  const int error = ReadInPlace(&record);
  if (record != nullptr) std::memcpy(buffer, record, static_cast<std::size_t>(position_ - from));
  return error;
}

int BufferedRecordFile::Sync() {
  if (!file_) return file_error::kNotOpen;
  return file_->Sync();
}

int BufferedRecordFile::WriteInRecord(int32_t recordNumber, uint32_t offset, const uint8_t* bytes,
                                      uint32_t count) {
  if (!file_) return file_error::kNotOpen;
  if (!writable_) return file_error::kAccessDenied;
  if (recordNumber < 0) return file_error::kNegativeSeek;
  if (count == 0 || offset + static_cast<std::size_t>(count) > recordSize_) {
    return file_error::kInvalidParameter;
  }
  const int64_t record = static_cast<int64_t>(recordNumber) * static_cast<int64_t>(recordSize_);
  // A write only replaces bytes of an existing record: it must never make the file longer, even
  // if another program has shortened it since the record was read. The length check is skipped
  // right after a fresh read or Holds of this record, which has just seen it whole.
  if (std::exchange(freshAt_, -1) != record) {
    int64_t length = 0;
    if (const int error = file_->Length(&length)) return error;
    // Drop what was read ahead beyond the file's new end, so that later reads see the file as it
    // is now.
    if (bufferStart_ + static_cast<int64_t>(bufferLength_) > length) {
      bufferLength_ = length > bufferStart_ ? static_cast<std::size_t>(length - bufferStart_) : 0;
    }
    if (record + static_cast<int64_t>(recordSize_) > length) return file_error::kDiskWrite;
  }
  const int64_t from = record + offset;
  std::size_t written = 0;
  while (written < count) {
    std::size_t put = 0;
    int error = file_->WriteAt(from + static_cast<int64_t>(written), bytes + written,
                               count - written, &put);
    if (error == file_error::kNone && put == 0) error = file_error::kDiskWrite;
    if (error != file_error::kNone) {
      bufferLength_ = 0;  // what the file now holds there is not known
      return error;
    }
    written += put;
  }
  KeepReadAheadInStep(from, bytes, count);
  return file_error::kNone;
}

int BufferedRecordFile::Holds(int32_t recordNumber, bool* whole) {
  freshAt_ = -1;
  *whole = false;
  if (!file_) return file_error::kNotOpen;
  if (recordNumber < 0) return file_error::kNegativeSeek;
  int64_t length = 0;
  if (const int error = file_->Length(&length)) return error;
  const int64_t from = static_cast<int64_t>(recordNumber) * static_cast<int64_t>(recordSize_);
  *whole = from + static_cast<int64_t>(recordSize_) <= length;
  if (*whole) freshAt_ = from;
  return file_error::kNone;
}

int BufferedRecordFile::ReadFreshRecords(int32_t first, int32_t count, uint8_t* buffer) {
  freshAt_ = -1;
  if (!file_) return file_error::kNotOpen;
  if (first < 0) return file_error::kNegativeSeek;
  if (count <= 0) return file_error::kInvalidParameter;
  const int64_t from = static_cast<int64_t>(first) * static_cast<int64_t>(recordSize_);
  const std::size_t bytes = static_cast<std::size_t>(count) * recordSize_;
  std::size_t read = 0;
  while (read < bytes) {
    std::size_t got = 0;
    const int64_t at = from + static_cast<int64_t>(read);
    if (const int error = file_->ReadAt(at, buffer + read, bytes - read, &got)) return error;
    if (got == 0) {
      // The file ends here now: whatever was read ahead beyond is gone.
      if (bufferStart_ + static_cast<int64_t>(bufferLength_) > at) {
        bufferLength_ = at > bufferStart_ ? static_cast<std::size_t>(at - bufferStart_) : 0;
      }
      return file_error::kReadPastEnd;
    }
    read += got;
  }
  KeepReadAheadInStepAfterFreshRead(from, buffer, bytes);
  freshAt_ = from + static_cast<int64_t>(bytes - recordSize_);
  return file_error::kNone;
}

int BufferedRecordFile::SeeAhead(int32_t* first, const uint8_t** records, int32_t* count) {
  *records = nullptr;
  *count = 0;
  if (const int error = Position(first)) return error;
  const int64_t size = static_cast<int64_t>(recordSize_);
  if (position_ % size != 0 || !Buffered(position_, recordSize_)) return file_error::kNone;
  const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(bufferLength_);
  *records = data_ + (position_ - bufferStart_);
  *count = static_cast<int32_t>((bufferEnd - position_) / size);
  return file_error::kNone;
}

void BufferedRecordFile::KeepReadAheadInStepAfterFreshRead(int64_t offset, const uint8_t* bytes,
                                                           std::size_t count) {
  const int64_t end = offset + static_cast<int64_t>(count);
  const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(bufferLength_);
  if (end <= position_ && end > keptFrom_ && end <= bufferEnd) {
    keptFrom_ = end;
    return;
  }
  KeepReadAheadInStep(offset, bytes, count);
}

void BufferedRecordFile::KeepReadAheadInStep(int64_t offset, const uint8_t* bytes,
                                             std::size_t count) {
  const int64_t from = std::max(offset, keptFrom_);
  const int64_t to = std::min(offset + static_cast<int64_t>(count),
                              bufferStart_ + static_cast<int64_t>(bufferLength_));
  if (from < to) {
    std::memcpy(data_ + (from - bufferStart_), bytes + (from - offset),
                static_cast<std::size_t>(to - from));
  }
}

int BufferedRecordFile::TryLock(int64_t offset, int64_t length, bool* taken) {
  freshAt_ = -1;
  if (!file_) return file_error::kNotOpen;
  // A write lock is for a file open for writing (the system refuses it on one open for reading).
  if (!writable_) return file_error::kAccessDenied;
  if (offset < 0 || length <= 0) return file_error::kInvalidParameter;
  return file_->TryLock(offset, length, taken);
}

int BufferedRecordFile::Unlock(int64_t offset, int64_t length) {
  freshAt_ = -1;
  if (!file_) return file_error::kNotOpen;
  if (offset < 0 || length <= 0) return file_error::kInvalidParameter;
  return file_->Unlock(offset, length);
}

int BufferedRecordFile::Seek(int32_t recordNumber) {
  if (!file_) return file_error::kNotOpen;
  if (recordNumber < 0) return file_error::kNegativeSeek;
  position_ = static_cast<int64_t>(recordNumber) * static_cast<int64_t>(recordSize_);
  return file_error::kNone;
}

int BufferedRecordFile::Position(int32_t* recordNumber) {
  if (!file_) return file_error::kNotOpen;
  // A scan asks after every record. When the position moved one record on, the number is one
  // more: this saves a division that would cost more than the rest of the scan's step.
  if (position_ == knownPosition_ + static_cast<int64_t>(recordSize_)) {
    knownPosition_ = position_;
    ++knownRecord_;
  } else if (position_ != knownPosition_) {
    knownPosition_ = position_;
    knownRecord_ = position_ / static_cast<int64_t>(recordSize_);
  }
  *recordNumber = static_cast<int32_t>(knownRecord_);
  return file_error::kNone;
}

int BufferedRecordFile::AtEndBeyondReadAhead(bool* atEnd) {
  if (!file_) return file_error::kNotOpen;
  const int error = ReadAhead();
  if (error == file_error::kLockViolation) {
    // Either the record at the position is locked or a lock lies beyond the file's end; the
    // length tells which.
    int64_t length = 0;
    if (const int lengthError = file_->Length(&length)) return lengthError;
    *atEnd = position_ >= length;
    return file_error::kNone;
  }
  if (error != file_error::kNone) return error;
  *atEnd = bufferLength_ == 0;
  return file_error::kNone;
}

int BufferedRecordFile::Owner(FileOwner* owner) {
  freshAt_ = -1;
  if (!file_) return file_error::kNotOpen;
  return file_->Owner(owner);
}

int BufferedRecordFile::Identity(FileIdentity* identity) {
  if (!file_) return file_error::kNotOpen;
  *identity = file_->Identity();
  return file_error::kNone;
}

int BufferedRecordFile::Close() {
  freshAt_ = -1;
  if (!file_) return file_error::kNotOpen;
  const int error = file_->Close();
  file_.reset();
  bufferLength_ = 0;
  return error;
}
