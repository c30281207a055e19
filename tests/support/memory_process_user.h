// Whom the process runs as, for tests: not root unless a test says so. Run as root, its switch to
// another user is an operation of the in-memory files' log (kOwner, named "user N"), counted and
// failed with the files' own operations, so that a test sees where root takes on the host's owner
// among the opens and the reads.
#pragma once

#include "process/process_user.h"
#include "support/memory_file_system.h"

class MemoryProcessUser final : public ProcessUser {
 public:
  explicit MemoryProcessUser(MemoryFileSystem& files) : files_(files) {}
  MemoryProcessUser(const MemoryProcessUser&) = delete;
  MemoryProcessUser& operator=(const MemoryProcessUser&) = delete;

  // Whether the process runs as root; it does not unless a test says so, and stops once WorkAs
  // took another user (WorkingAs).
  void RunAsRoot(bool root) { root_ = root; }
  const FileOwner& WorkingAs() const { return workingAs_; }

  bool IsRoot() const override { return root_; }
  // A failure asked for stands for the user being refused, the last call that can refuse.
  int WorkAs(const FileOwner& owner, OwnerStep* failed) override;

 private:
  MemoryFileSystem& files_;
  bool root_ = false;
  FileOwner workingAs_;
};
