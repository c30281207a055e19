#include "purge/rewrite.h"

#include <cstring>

#include "hostfiles/host_records.h"

Rewritten MarkPairDeleted::Rewrite(RecordFile& usersFile, RecordFile& indexFile,
                                   const WalkedUser& user) {
  // The records are copied out of the files' own buffers first: the next file operation ends the
  // life of those bytes.
  UserRecord userRecord;
  UserIndexRecord indexRecord;
  std::memcpy(userRecord.bytes.data(), user.userBytes, UserRecord::kSize);
  std::memcpy(indexRecord.bytes.data(), user.indexBytes, UserIndexRecord::kSize);
  SetDeletedFlag(indexRecord, 1);
  SetStatusWord(userRecord, 16);
  const int32_t at = user.recordNumber;
  if (int error = usersFile.Seek(at)) return Rewritten::Fatal(FileStep::kSeekUser, error);
  if (int error = indexFile.Seek(at)) return Rewritten::Fatal(FileStep::kSeekIndex, error);
  if (int error = usersFile.Write(userRecord.bytes.data())) {
    return Rewritten::Fatal(FileStep::kWriteUser, error);
  }
  if (int error = indexFile.Write(indexRecord.bytes.data())) {
    return Rewritten::Fatal(FileStep::kWriteIndex, error);
  }
  return Rewritten::Done();
}
