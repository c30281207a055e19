/*
 * Opens the three host files in turn, each step depending on the one before: the configuration
 * record gives the data path, and the files of the user base are opened there. The first failure
 * ends the work, with the step and its error in the outcome. A separate test tells whether the
 * data path lies under the host directory, comparing the two as text once the system has named
 * them.
 */
#include "userbase/open_host.h"

#include "userbase/host_records.h"

namespace {

// 0 when users.idx is a file of its own, else why not: another name of users.dat (a hard link)
// would have the deletion flags written into user records.
int SameFileAsUsers(RecordFile& users, RecordFile& index) {
  FileIdentity usersIdentity;
  FileIdentity indexIdentity;
  if (const int error = users.Identity(&usersIdentity)) return error;
  if (const int error = index.Identity(&indexIdentity)) return error;
  // A shared identity is answered as an error code, so the caller reports it like a failed open.
  return usersIdentity == indexIdentity ? file_error::kSameAsUsers : file_error::kNone;
}

}  // namespace

OpenOutcome OpenHostFiles(FileSystem& files, const ShortText& hostPath, FileAccess access,
                          UserBase& base, ConfigAccess configAccess) {
  OpenOutcome outcome;
  outcome.name = hostPath + "tarnwick.dat";
  std::unique_ptr<RecordFile> configFile = files.NewRecordFile();
  const FileAccess configFileAccess =
      configAccess == ConfigAccess::kReadOnly ? FileAccess::kReadOnly : access;
  // The host directory is the operator's: tarnwick.dat may be a link to where it is kept.
  if ((outcome.error = configFile->Open(outcome.name, ConfigRecord::kSize, configFileAccess,
                                        LastLink::kFollowed)) != 0) {
    outcome.step = OpenStep::kConfigNotOpened;
    return outcome;
  }
  ConfigRecord config;
  if ((outcome.error = configFile->Read(config.bytes.data())) != 0) {
    outcome.step = OpenStep::kFatal;
    outcome.failed = FileStep::kReadConfig;
    return outcome;
  }
  if ((outcome.error = configFile->Close()) != 0) {
    outcome.step = OpenStep::kFatal;
    outcome.failed = FileStep::kCloseConfig;
    return outcome;
  }

  const ShortText dataPath = DataPath(config);
  // The user base is filled in as the steps go on. After a failure it may hold a file object that
  // is not open, or users.dat open without its index, so the caller goes by the outcome's step.
  base.dataPath = dataPath;
  outcome.name = dataPath + "users.dat";
  base.usersName = outcome.name;
  base.users = files.NewRecordFile();
  if ((outcome.error = base.users->Open(outcome.name, UserRecord::kSize, access)) != 0) {
    outcome.step = OpenStep::kUsersNotOpened;
    return outcome;
  }
  if ((outcome.error = base.users->WorkAsOwner(&outcome.ownerStep)) != 0) {
    outcome.step = OpenStep::kNotOwner;
    return outcome;
  }
  outcome.name = dataPath + "users.idx";
  base.index = files.NewRecordFile();
  // The identities are compared only once the open has succeeded; either failure ends in the same
  // step.
  if ((outcome.error = base.index->Open(outcome.name, UserIndexRecord::kSize, access)) != 0 ||
      (outcome.error = SameFileAsUsers(*base.users, *base.index)) != 0) {
    outcome.step = OpenStep::kIndexNotOpened;
    return outcome;
  }
  // A name left in the outcome belongs to the file that failed, so success clears it.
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
