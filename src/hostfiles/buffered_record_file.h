// A record file over the system's own file: records read through a read-ahead buffer, and the
// bytes changed within a record written straight to the system at their offset. The system's
// side is a small interface that each platform's file layer supplies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hostfiles/record_file.h"

// An open file of the system, read and written at byte offsets.
class SystemFile {
 public:
  virtual ~SystemFile() = default;
  // Up to `count` bytes at `offset` into `bytes`; `*got` is 0 only at the end of the file.
  virtual int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) = 0;
  // Some of the `count` bytes at `offset`; `*put` is 0 only when nothing more can be written.
  virtual int WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count,
                      std::size_t* put) = 0;
  // What was written so far on the disk itself.
  virtual int Sync() = 0;
  // The file's length now, as the system knows it (another program may have changed it).
  virtual int Length(int64_t* length) = 0;
  // A write lock on the bytes from `offset` on, never waiting; `*taken` is false when another
  // holder's lock conflicts. It belongs to this open file: other open files of the same process
  // conflict with it too, and its close ends it.
  virtual int TryLock(int64_t offset, int64_t length, bool* taken) = 0;
  // Ends the lock on exactly those bytes; where UnlocksStretches, every lock of this open file
  // that lies within them.
  virtual int Unlock(int64_t offset, int64_t length) = 0;
  // Whether one Unlock of a stretch of bytes ends every lock this open file holds within it, as
  // POSIX record locks are let go of, rather than only a lock on exactly those bytes (Windows).
  virtual bool UnlocksStretches() const = 0;
  // RecordFile::Owner: the user and group that own this open file.
  virtual int Owner(FileOwner* owner) = 0;
  // Called once; the file is gone afterwards whatever the answer.
  virtual int Close() = 0;
  // Which file is open, as the system named it when it was opened.
  virtual FileIdentity Identity() const = 0;
};

// Opens an existing file of the system by its DOS-style name, never creating one.
class SystemFileOpener {
 public:
  virtual ~SystemFileOpener() = default;
  virtual int OpenSystemFile(const ShortText& name, FileAccess access, LastLink lastLink,
                             std::unique_ptr<SystemFile>* file) = 0;
};

class BufferedRecordFile final : public RecordFile {
 public:
  explicit BufferedRecordFile(SystemFileOpener& opener) : opener_(opener) {}
  ~BufferedRecordFile() override;
  BufferedRecordFile(const BufferedRecordFile&) = delete;
  BufferedRecordFile& operator=(const BufferedRecordFile&) = delete;

  int Open(const ShortText& name, uint32_t recordSize, FileAccess access,
           LastLink lastLink) override;
  int Identity(FileIdentity* identity) override;
  int Read(uint8_t* buffer) override;
  int ReadInPlace(const uint8_t** record) override;
  int ReadFreshRecords(int32_t first, int32_t count, uint8_t* buffer) override;
  int SeeAhead(int32_t* first, const uint8_t** records, int32_t* count) override;
  int WriteInRecord(int32_t recordNumber, uint32_t offset, const uint8_t* bytes,
                    uint32_t count) override;
  int Holds(int32_t recordNumber, bool* whole) override;
  int Sync() override;
  int TryLock(int64_t offset, int64_t length, bool* taken) override;
  int Unlock(int64_t offset, int64_t length) override;
  bool UnlocksStretches() const override { return file_ && file_->UnlocksStretches(); }
  int Seek(int32_t recordNumber) override;
  void ForgetReadAhead() override {
    bufferLength_ = 0;
    freshAt_ = -1;
  }
  int Position(int32_t* recordNumber) override;
  // When bytes at the position are already read ahead, the file cannot be at its end and the
  // system need not be asked.
  int AtEnd(bool* atEnd) override {
    if (file_ && Buffered(position_, 1)) {
      *atEnd = false;
      return file_error::kNone;
    }
    return AtEndBeyondReadAhead(atEnd);
  }
  int Owner(FileOwner* owner) override;
  int Close() override;

 private:
  // True when the `count` bytes at `offset` are in the read-ahead buffer.
  bool Buffered(int64_t offset, std::size_t count) const {
    const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(bufferLength_);
    return offset >= keptFrom_ && offset + static_cast<int64_t>(count) <= bufferEnd;
  }
  // Fills the read-ahead buffer from the position on, up to a page boundary of the file; fewer
  // bytes only at the end of the file.
  // Where locks bind reads (Windows), another program's lock on bytes of the stretch refuses the
  // whole read with 33: the stretch is then read again record by record, up to the first record
  // refused, and 33 is the answer only when that is the record at the position.
  int ReadAhead();
  // AtEnd when nothing at the position is read ahead yet.
  int AtEndBeyondReadAhead(bool* atEnd);
  // Reads on into the read-ahead buffer until it holds `upTo` bytes or the file ends.
  int FillReadAhead(std::size_t upTo);
  // After ReadAhead was refused by a lock: reads the stretch again record by record, keeping
  // the whole records before the locked one.
  int ReadAheadUpToLock();
  // Copies bytes just written or read at `offset` into the read-ahead buffer, so that it matches
  // the file.
  void KeepReadAheadInStep(int64_t offset, const uint8_t* bytes, std::size_t count);
  // The same after a fresh read. A record behind the position will not be read again (reads go
  // forward), so instead of copying it the buffer drops it and everything before it.
  void KeepReadAheadInStepAfterFreshRead(int64_t offset, const uint8_t* bytes, std::size_t count);

  SystemFileOpener& opener_;
  std::unique_ptr<SystemFile> file_;
  bool writable_ = false;
  std::size_t recordSize_ = 0;
  int64_t position_ = 0;
  // The record number of the position last asked for, and that position.
  int64_t knownPosition_ = 0;
  int64_t knownRecord_ = 0;
  std::vector<uint8_t> buffer_;
  // The part of buffer_ that starts on a page and takes each read, `capacity_` bytes; before it
  // `slack_` bytes for the part of a record that a read ended in. What was read ahead, the byte
  // at bufferStart_ first, starts at data_.
  uint8_t* readRegion_ = nullptr;
  uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t slack_ = 0;
  int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  // Where the valid part of the buffer starts (bufferStart_ or later). Bytes before it were
  // dropped rather than kept up to date with a fresh read behind the position.
  int64_t keptFrom_ = 0;
  // The offset of a record that a fresh read (its last record) or Holds has just seen whole in
  // the file, so that a write right after needs no length check; any other call resets it to -1.
  int64_t freshAt_ = -1;
};
