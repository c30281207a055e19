// A TARNWICK host built in memory for tests: tarnwick.dat naming the data directory, and
// users.dat and users.idx with one record pair for each listed user. Every byte a test does not
// name is filled with bytes that differ from record to record, so a record written in the wrong
// place or a byte changed by mistake shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/memory_file_system.h"

struct FixtureUser {
  std::string name;
  std::string lastCallDate;  // MM-DD-YY, or any text
  uint8_t deletedFlag = 0;
};

struct HostFixture {
  std::string hostPath = "C:\\BBS\\";
  std::string dataPath = "C:\\BBS\\DATA\\";  // stored in tarnwick.dat as it is
  std::vector<FixtureUser> users;

  std::string ConfigName() const { return hostPath + "tarnwick.dat"; }
  std::string UsersName() const { return dataPath + "users.dat"; }
  std::string IndexName() const { return dataPath + "users.idx"; }
  // The purge log's default place.
  std::string LogName() const { return dataPath + "dormcut.log"; }
};

std::vector<uint8_t> ConfigFileBytes(const HostFixture& host);
std::vector<uint8_t> UsersFileBytes(const HostFixture& host);
std::vector<uint8_t> IndexFileBytes(const HostFixture& host);

// Fills `size` bytes with bytes that vary with the file, the record and the offset, the same on
// every build.
void FillVaried(uint8_t* bytes, std::size_t size, uint32_t file, uint32_t record);

// Adds the three files to `files`.
void BuildHost(MemoryFileSystem& files, const HostFixture& host);

// The statusWord the fixture gives user k: neither of its bytes matches the deleted word 16.
uint16_t FixtureStatusWord(int recordNumber);

// users.dat and users.idx as they must read once the users at `deletedRecords` are marked
// deleted: status word 16 (both bytes) and deletion flag 1, every other byte as built.
std::vector<uint8_t> UsersFileAfterPurge(const HostFixture& host,
                                         const std::vector<int>& deletedRecords);
std::vector<uint8_t> IndexFileAfterPurge(const HostFixture& host,
                                         const std::vector<int>& deletedRecords);
