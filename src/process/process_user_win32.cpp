// Whom the process works as, on Windows: the file seam knows no owners there (FileOwner is not
// known), so the process never takes on the host's owner and goes on as the user who started it.
#include <memory>

#include "hostfiles/record_file.h"
#include "process/process_user.h"

namespace {

class WindowsProcessUser final : public ProcessUser {
 public:
  bool IsRoot() const override { return false; }
  int WorkAs(const FileOwner& owner, OwnerStep* failed) override {
    (void)owner;
    (void)failed;
    return file_error::kNone;
  }
};

}  // namespace

std::unique_ptr<ProcessUser> NewSystemProcessUser() {
  return std::make_unique<WindowsProcessUser>();
}
