/*
 * Builds the bytes of a host's three files from a HostFixture and puts them in an in-memory file
 * system. Each record is first filled with varied bytes and then has its named fields set, so the
 * fill must come first or it would overwrite them. The same fixture gives the same bytes on every
 * call, which lets the after-purge functions rebuild the files and patch just the bytes a purge
 * changes.
 */
#include "support/host_fixture.h"

#include "userbase/host_records.h"

void FillVaried(uint8_t* bytes, std::size_t size, uint32_t file, uint32_t record) {
  // The seed depends on file and record alone. The callers pass file 1 for the configuration, 2
  // for users and 3 for the index, so user k's two records start from different seeds.
  uint32_t state = 0x9E3779B9u ^ (file * 0x85EBCA6Bu) ^ (record * 0xC2B2AE35u);
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<uint8_t>(state >> 24);
  }
}

uint16_t FixtureStatusWord(int recordNumber) {
  // Low byte 0x41..0x80 and high byte 0x81..0xC0: never 16 and never 0.
  const uint16_t k = static_cast<uint16_t>(recordNumber % 64);
  // Record 0 gets 0x8141 and record 63 gets 0xC080; record 64 starts over at 0x8141.
  return static_cast<uint16_t>(((0x81 + k) << 8) | (0x41 + k));
}

std::vector<uint8_t> ConfigFileBytes(const HostFixture& host) {
  ConfigRecord config;
  FillVaried(config.bytes.data(), config.bytes.size(), 1, 0);
  SetTextField(config.bytes.data() + ConfigRecord::kDataPathOffset,
               ConfigRecord::kSize - ConfigRecord::kDataPathOffset, ShortText(host.dataPath));
  return std::vector<uint8_t>(config.bytes.begin(), config.bytes.end());
}

std::vector<uint8_t> UsersFileBytes(const HostFixture& host) {
  std::vector<uint8_t> bytes;
  for (std::size_t k = 0; k < host.users.size(); ++k) {
    UserRecord user;
    FillVaried(user.bytes.data(), user.bytes.size(), 2, static_cast<uint32_t>(k));
    SetTextField(user.bytes.data() + UserRecord::kUserNameOffset,
                 UserRecord::kStatusWordOffset - UserRecord::kUserNameOffset,
                 ShortText(host.users[k].name));
    SetStatusWord(user, FixtureStatusWord(static_cast<int>(k)));
    SetTextField(user.bytes.data() + UserRecord::kLastCallDateOffset,
                 UserRecord::kSize - UserRecord::kLastCallDateOffset,
                 ShortText(host.users[k].lastCallDate));
    bytes.insert(bytes.end(), user.bytes.begin(), user.bytes.end());
  }
  return bytes;
}

std::vector<uint8_t> IndexFileBytes(const HostFixture& host) {
  std::vector<uint8_t> bytes;
  for (std::size_t k = 0; k < host.users.size(); ++k) {
    UserIndexRecord index;
    FillVaried(index.bytes.data(), index.bytes.size(), 3, static_cast<uint32_t>(k));
    SetDeletedFlag(index, host.users[k].deletedFlag);
    bytes.insert(bytes.end(), index.bytes.begin(), index.bytes.end());
  }
  return bytes;
}

void BuildHost(MemoryFileSystem& files, const HostFixture& host) {
  files.AddFile(host.ConfigName(), ConfigFileBytes(host));
  files.AddFile(host.UsersName(), UsersFileBytes(host));
  files.AddFile(host.IndexName(), IndexFileBytes(host));
}

// The offsets are written out here from the record layouts, apart from the program's constants.
std::vector<uint8_t> UsersFileAfterPurge(const HostFixture& host,
                                         const std::vector<int>& deletedRecords) {
  std::vector<uint8_t> bytes = UsersFileBytes(host);
  for (int k : deletedRecords) {
    // The low byte comes first: for record 2 the word starts at 2 * 1294 + 252 = 2840, so 16 goes
    // there and 0 to 2841. A record past the last user makes at() throw.
    bytes.at(static_cast<std::size_t>(k) * 1294 + 252) = 16;
    bytes.at(static_cast<std::size_t>(k) * 1294 + 253) = 0;
  }
  return bytes;
}

std::vector<uint8_t> IndexFileAfterPurge(const HostFixture& host,
                                         const std::vector<int>& deletedRecords) {
  std::vector<uint8_t> bytes = IndexFileBytes(host);
  // The flag is the last byte of a 75-byte record, so record 1 has it at 149.
  for (int k : deletedRecords) bytes.at(static_cast<std::size_t>(k) * 75 + 74) = 1;
  return bytes;
}
