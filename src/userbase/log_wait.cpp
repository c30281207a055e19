/*
 * Wraps an opened text file so that a read refused by a lock is tried again until it gets through
 * or the wait runs out. OpenLogWaiting opens the file and hands back the wrapper, which owns it
 * but only refers to the clock and the wait, so both must outlive the log.
 */
#include "userbase/log_wait.h"

namespace {

// A text file whose reads that a lock refuses are waited for; everything else passes through.
class WaitingLog final : public TextFile {
 public:
  WaitingLog(std::unique_ptr<TextFile> file, WaitClock& clock, LockWait& wait)
      : file_(std::move(file)), clock_(clock), wait_(wait) {}

  int Length(int64_t* length) override { return file_->Length(length); }
  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    // Made anew for each call, so every read starts a wait of its own, while wait_ is shared by
    // them all.
    RecordWait waiting(clock_, wait_);
    for (;;) {
      const int error = file_->ReadAt(offset, bytes, count, got);
      // Success leaves here too, as does any other error, at once and unchanged.
      if (error != file_error::kLockViolation) return error;
      if (!waiting.Again()) return file_error::kInUseByPurge;
    }
  }
  int Append(std::string_view bytes) override { return file_->Append(bytes); }
  int Truncate(int64_t length) override { return file_->Truncate(length); }
  int Sync() override { return file_->Sync(); }
  int TryLock(bool* taken) override { return file_->TryLock(taken); }
  int Close() override { return file_->Close(); }
  FileIdentity Identity() const override { return file_->Identity(); }

 private:
  std::unique_ptr<TextFile> file_;
  WaitClock& clock_;
  LockWait& wait_;
};

}  // namespace

int OpenLogWaiting(FileSystem& files, const ShortText& name, TextAccess access,
                   const ShortText& permissionsOf, WaitClock& clock, LockWait& wait,
                   std::unique_ptr<TextFile>* log) {
  std::unique_ptr<TextFile> opened;
  // A failed open returns before *log is touched.
  if (const int error = files.OpenTextFile(name, access, permissionsOf, &opened)) return error;
  *log = std::make_unique<WaitingLog>(std::move(opened), clock, wait);
  return file_error::kNone;
}
