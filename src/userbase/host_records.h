// The records of the host's three files, kept as their raw bytes so that every byte the program
// does not own is written back exactly as it was read. Numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/short_text.h"

// One record of tarnwick.dat; only record 0 is read.
struct ConfigRecord {
  static constexpr std::size_t kSize = 10000;
  static constexpr std::size_t kDataPathOffset = 404;
  std::array<uint8_t, kSize> bytes{};
};

// One record of users.dat; record k is user k.
struct UserRecord {
  static constexpr std::size_t kSize = 1294;
  static constexpr std::size_t kUserNameOffset = 2;
  static constexpr std::size_t kStatusWordOffset = 252;
  static constexpr std::size_t kLastCallDateOffset = 287;
  std::array<uint8_t, kSize> bytes{};
};

// One record of users.idx; record k belongs to user k.
struct UserIndexRecord {
  static constexpr std::size_t kSize = 75;
  static constexpr std::size_t kDeletedFlagOffset = 74;
  std::array<uint8_t, kSize> bytes{};
};

// The data directory, as stored: the file names are joined to it unchanged.
ShortText DataPath(const ConfigRecord& config);

void SetStatusWord(UserRecord& user, uint16_t value);
ShortText LastCallDate(const UserRecord& user);
// The same texts and flag seen in the bytes of a record as the file layer holds them, for the
// scan that reads them for every user.
std::string_view UserNameAt(const uint8_t* userBytes);
std::string_view LastCallDateAt(const uint8_t* userBytes);
inline uint16_t StatusWordAt(const uint8_t* userBytes) {
  return static_cast<uint16_t>(userBytes[UserRecord::kStatusWordOffset] |
                               (userBytes[UserRecord::kStatusWordOffset + 1] << 8));
}
// 0 = not deleted, 1 = deleted; any other value also counts as deleted and blocks a purge.
inline uint8_t DeletedFlagAt(const uint8_t* indexBytes) {
  return indexBytes[UserIndexRecord::kDeletedFlagOffset];
}
inline void SetDeletedFlag(UserIndexRecord& index, uint8_t value) {
  index.bytes[UserIndexRecord::kDeletedFlagOffset] = value;
}

// Writers of the same fields, for the tools that build host files.
void SetTextField(uint8_t* field, std::size_t available, const ShortText& text);
