/*
 * Follows the configuration file in the host directory to the data directory and opens the two
 * user files there. OpenHostFiles reports in an OpenOutcome how far it got and leaves the screen
 * alone. OpenUserBase calls it for reading and writing and turns that report into a RunEnd, with a
 * screen line when a file would not open. The opened files belong to the UserBase passed in.
 */
#include "purge/open_host.h"

#include "hostfiles/host_records.h"
#include "screen/coded_writer.h"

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

  // The file names are appended to this path as it is, with no separator put between.
  const ShortText dataPath = DataPath(config);
  base.dataPath = dataPath;
  outcome.name = dataPath + "users.dat";
  base.users = files.NewRecordFile();
  if ((outcome.error = base.users->Open(outcome.name, UserRecord::kSize, access)) != 0) {
    outcome.step = OpenStep::kUsersNotOpened;
    return outcome;
  }
  outcome.name = dataPath + "users.idx";
  base.index = files.NewRecordFile();
  // When this fails, users.dat stays open in `base`, which still owns it.
  if ((outcome.error = base.index->Open(outcome.name, UserIndexRecord::kSize, access)) != 0) {
    outcome.step = OpenStep::kIndexNotOpened;
    return outcome;
  }
  // The name is there for a file that would not open, so success clears it.
  outcome.name = ShortText();
  return outcome;
}

RunEnd OpenUserBase(Console& console, FileSystem& files, const RunState& state, UserBase& base) {
  const OpenOutcome outcome = OpenHostFiles(files, state.hostPath, FileAccess::kReadWrite, base);
  switch (outcome.step) {
    case OpenStep::kOpened:
      return RunEnd::Proceed();
    case OpenStep::kConfigNotOpened:
      WriteCodedLine(console, ShortText("@003  \xFE @007error open ") + outcome.name);
      return RunEnd::Stop(run_exit::kNotDone);
    case OpenStep::kUsersNotOpened:
    case OpenStep::kIndexNotOpened:
      WriteCodedLine(console, ShortText("@003  \xFE @007error opening ") + outcome.name);
      return RunEnd::Stop(run_exit::kNotDone);
    case OpenStep::kFatal:
      break;
  }
  // Only kFatal gets here, and both of its returns set `failed` to the step CallSite needs.
  return RunEnd::Fatal(outcome.error, CallSite(outcome.failed));
}
