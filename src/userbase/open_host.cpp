#include "userbase/open_host.h"

#include "userbase/host_records.h"

OpenOutcome OpenHostFiles(FileSystem& files, const ShortText& hostPath, FileAccess access,
                          UserBase& base) {
  OpenOutcome outcome;
  outcome.name = hostPath + "tarnwick.dat";
  std::unique_ptr<RecordFile> configFile = files.NewRecordFile();
  if ((outcome.error = configFile->Open(outcome.name, ConfigRecord::kSize, access)) != 0) {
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
  if ((outcome.error = base.index->Open(outcome.name, UserIndexRecord::kSize, access)) != 0) {
    outcome.step = OpenStep::kIndexNotOpened;
    return outcome;
  }
  outcome.name = ShortText();
  return outcome;
}
