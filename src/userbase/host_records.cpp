/*
 * Reads and writes single fields inside the raw record bytes, each at its fixed offset. A text
 * field is one length byte followed by its characters.
 */
#include "userbase/host_records.h"

#include <algorithm>
#include <cstring>

ShortText DataPath(const ConfigRecord& config) {
  constexpr std::size_t at = ConfigRecord::kDataPathOffset;
  // The bound is what remains of the record, here 10000 - 404 = 9596 bytes.
  return ShortText::FromField(config.bytes.data() + at, ConfigRecord::kSize - at);
}

void SetStatusWord(UserRecord& user, uint16_t value) {
  constexpr std::size_t at = UserRecord::kStatusWordOffset;
  // Low byte first: 0x1234 is stored as 34 12, which StatusWordAt joins again.
  user.bytes[at] = static_cast<uint8_t>(value & 0xFF);
  user.bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

ShortText LastCallDate(const UserRecord& user) {
  constexpr std::size_t at = UserRecord::kLastCallDateOffset;
  return ShortText::FromField(user.bytes.data() + at, UserRecord::kSize - at);
}

std::string_view UserNameAt(const uint8_t* userBytes) {
  constexpr std::size_t at = UserRecord::kUserNameOffset;
  return ShortText::FieldView(userBytes + at, UserRecord::kSize - at);
}

std::string_view LastCallDateAt(const uint8_t* userBytes) {
  constexpr std::size_t at = UserRecord::kLastCallDateOffset;
  return ShortText::FieldView(userBytes + at, UserRecord::kSize - at);
}

void SetTextField(uint8_t* field, std::size_t available, const ShortText& text) {
  // Without this, available - 1 would wrap round to a huge size.
  if (available == 0) return;
  // The length byte takes one place, so a field of 5 bytes holds at most 4 characters; longer text
  // is cut.
  std::size_t n = std::min(text.Length(), available - 1);
  field[0] = static_cast<uint8_t>(n);
  std::memcpy(field + 1, text.Data(), n);
}
