#include "userbase/open_host.h"

#include "userbase/host_records.h"

namespace {

// 0 when users.idx is a file of its own, else why not: the same file as users.dat by another
// path would have the deletion flags written into user records.
int SameFileAsUsers(RecordFile& users, RecordFile& index) {
  FileIdentity usersIdentity;
  FileIdentity indexIdentity;
  if (const int error = users.Identity(&usersIdentity)) return error;
  if (const int error = index.Identity(&indexIdentity)) return error;
  // A shared identity is answered as an error code, so the caller reports it like a failed open.
  return usersIdentity == indexIdentity ? file_error::kSameAsUsers : file_error::kNone;
}

constexpr FileOwner kRoot{true, 0, 0};

// Whom a run started by root works as on the host.
struct HostOwner {
  explicit HostOwner(ProcessUser& user) : user(user) {}
  ProcessUser& user;
  bool root = false;  // the run was started by root
  FileOwner workingAs;
};

bool NotOwner(const ShortText& name, OwnerStep step, int error, std::string why,
              HostOpening* outcome) {
  outcome->step = OpenStep::kNotOwner;
  outcome->name = name;
  outcome->error = error;
  outcome->ownerStep = step;
  outcome->ownerWhy = std::move(why);
  return false;
}

// Takes on `found`, the owner of `name`, unless it is root or not known.
bool TakeOn(const FileOwner& found, const ShortText& name, HostOwner* owner, HostOpening* outcome) {
  if (!found.known || found.IsRoot()) return true;
  OwnerStep step = OwnerStep::kNone;
  if (const int error = owner->user.WorkAs(found, &step)) {
    return NotOwner(name, step, error, OwnerStepText(step, error), outcome);
  }
  owner->workingAs = found;
  return true;
}

// The owner of what `name` leads to; not known where nothing is there, or where the name was cut
// (an open then says so).
bool AskOwner(FileSystem& files, const ShortText& name, FileOwner* found, HostOpening* outcome) {
  const int error = files.OwnerOf(name, found);
  if (error == file_error::kFileNotFound || error == file_error::kPathNotFound ||
      error == file_error::kNameTooLong) {
    *found = FileOwner{};
    return true;
  }
  if (error == file_error::kNone) return true;
  return NotOwner(name, OwnerStep::kReadOwner, error,
                  OwnerStepText(OwnerStep::kReadOwner, error), outcome);
}

// Before anything of the host is read: run as root, the owner of the host directory is taken,
// or that of tarnwick.dat where root owns the directory (or it cannot be told).
bool TakeHostOwner(FileSystem& files, const ShortText& hostPath, const ShortText& configName,
                   HostOwner* owner, HostOpening* outcome) {
  if (!owner->user.IsRoot()) return true;
  owner->root = true;
  owner->workingAs = kRoot;
  FileOwner found;
  if (!AskOwner(files, hostPath, &found, outcome)) return false;
  if (found.known && !found.IsRoot()) return TakeOn(found, hostPath, owner, outcome);
  if (!AskOwner(files, configName, &found, outcome)) return false;
  return TakeOn(found, configName, owner, outcome);
}

// tarnwick.dat open, nothing read: it belongs to the user the run works as, or to root. Root that
// found it root's before it was opened takes on whoever it belongs to now.
bool CheckConfigOwner(RecordFile& config, const ShortText& name, HostOwner* owner,
                      HostOpening* outcome) {
  if (!owner->root) return true;
  FileOwner found;
  if (const int error = config.Owner(&found)) {
    return NotOwner(name, OwnerStep::kReadOwner, error,
                    OwnerStepText(OwnerStep::kReadOwner, error), outcome);
  }
  if (!found.known || found.IsRoot() || found.user == owner->workingAs.user) return true;
  if (owner->workingAs.IsRoot()) return TakeOn(found, name, owner, outcome);
  return NotOwner(name, OwnerStep::kNone, file_error::kAccessDenied,
                  "it belongs to " + OwnerText(found) + ", the host to " +
                      OwnerText(owner->workingAs),
                  outcome);
}

// Root that owns the host as well as tarnwick.dat takes on whoever decides what users.dat is,
// before it opens it: the owner of a directory or a link on the way to it, or of the file (so
// that the purge log it makes there is that user's); and once it is open, the owner of the open
// file, should that be another user now.
bool TakeUserBaseOwner(FileSystem& files, const ShortText& name, HostOwner* owner,
                       HostOpening* outcome) {
  if (!owner->root || !owner->workingAs.IsRoot()) return true;
  FileOwner found;
  if (!AskOwner(files, name, &found, outcome)) return false;
  return TakeOn(found, name, owner, outcome);
}

bool TakeOpenUserBaseOwner(RecordFile& users, const ShortText& name, HostOwner* owner,
                           HostOpening* outcome) {
  if (!owner->root || !owner->workingAs.IsRoot()) return true;
  FileOwner found;
  if (const int error = users.Owner(&found)) {
    return NotOwner(name, OwnerStep::kReadOwner, error,
                    OwnerStepText(OwnerStep::kReadOwner, error), outcome);
  }
  return TakeOn(found, name, owner, outcome);
}

// Reads tarnwick.dat's record (only ever read: the host directory is the operator's, and
// tarnwick.dat may be a link to where it is kept) and gives its data directory.
bool ReadConfig(FileSystem& files, const ShortText& configName, HostOwner* owner,
                ShortText* dataPath, HostOpening* outcome) {
  outcome->name = configName;
  std::unique_ptr<RecordFile> configFile = files.NewRecordFile();
  if ((outcome->error = configFile->Open(configName, ConfigRecord::kSize, FileAccess::kReadOnly,
                                         LastLink::kFollowed)) != 0) {
    outcome->step = OpenStep::kConfigNotOpened;
    return false;
  }
  if (!CheckConfigOwner(*configFile, configName, owner, outcome)) return false;
  ConfigRecord config;
  StepOutcome& fatal = outcome->fatal;
  if (const int error = configFile->Read(config.bytes.data())) {
    fatal = StepOutcome::Failed(FileStep::kReadConfig, error);
  } else if (const int closed = configFile->Close()) {
    fatal = StepOutcome::Failed(FileStep::kCloseConfig, closed);
  }
  if (fatal.Failure()) {
    outcome->step = OpenStep::kFatal;
    return false;
  }
  *dataPath = DataPath(config);
  return true;
}

}  // namespace

HostOpening OpenHostFiles(FileSystem& files, ProcessUser& user, const ShortText& hostPath,
                          FileAccess access, UserBase& base) {
  HostOpening outcome;
  const ShortText configName = hostPath + "tarnwick.dat";
  HostOwner owner(user);
  if (!TakeHostOwner(files, hostPath, configName, &owner, &outcome)) return outcome;
  if (!ReadConfig(files, configName, &owner, &base.dataPath, &outcome)) return outcome;

  outcome.name = base.dataPath + "users.dat";
  base.usersName = outcome.name;
  if (!TakeUserBaseOwner(files, outcome.name, &owner, &outcome)) return outcome;
  base.users = files.NewRecordFile();
  if ((outcome.error = base.users->Open(outcome.name, UserRecord::kSize, access)) != 0) {
    outcome.step = OpenStep::kUsersNotOpened;
    return outcome;
  }
  if (!TakeOpenUserBaseOwner(*base.users, outcome.name, &owner, &outcome)) return outcome;
  outcome.name = base.dataPath + "users.idx";
  base.index = files.NewRecordFile();
  if ((outcome.error = base.index->Open(outcome.name, UserIndexRecord::kSize, access)) != 0 ||
      (outcome.error = SameFileAsUsers(*base.users, *base.index)) != 0) {
    outcome.step = OpenStep::kIndexNotOpened;
    return outcome;
  }
  outcome.name = ShortText();
  return outcome;
}

bool DataInsideHost(FileSystem& files, const ShortText& hostPath, const ShortText& dataPath) {
  std::string host;
  std::string data;
  if (files.SystemPath(hostPath, &host) != 0 || files.SystemPath(dataPath, &data) != 0) {
    return true;
  }
  // Both paths end in a separator before they are compared: otherwise "/bbs" would seem to contain
  // "/bbs2/data". The host directory itself counts as inside.
  if (host.empty() || host.back() != files.Separator()) host += files.Separator();
  if (data.empty() || data.back() != files.Separator()) data += files.Separator();
  return data.compare(0, host.size(), host) == 0;
}
