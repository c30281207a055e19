/*
 * Builds, slices and joins texts in a fixed 255-byte buffer, clamping each count before copying so
 * that length_ fits its one byte.
 */
#include "text/short_text.h"

#include <algorithm>
#include <cstring>

ShortText::ShortText(std::string_view text) {
  std::size_t n = std::min(text.size(), kMaxLength);
  std::memcpy(chars_, text.data(), n);
  length_ = static_cast<uint8_t>(n);
  cut_ = text.size() > kMaxLength;
}

ShortText ShortText::FromField(const uint8_t* field, std::size_t available) {
  const std::string_view chars = FieldView(field, available);
  ShortText text;
  if (!chars.empty()) std::memcpy(text.chars_, chars.data(), chars.size());
  text.length_ = static_cast<uint8_t>(chars.size());
  return text;
}

ShortText ShortText::Sub(std::size_t from, std::size_t count) const {
  ShortText part;
  // A `from` of 0 would wrap around in `from - 1`.
  if (from < 1 || from > length_) return part;
  // Length 10, from 8, count 5: min(5, 10 - 7) copies 3.
  std::size_t n = std::min<std::size_t>(count, length_ - (from - 1));
  std::memcpy(part.chars_, chars_ + (from - 1), n);
  part.length_ = static_cast<uint8_t>(n);
  return part;
}

ShortText& ShortText::operator+=(const ShortText& other) {
  std::size_t room = kMaxLength - length_;
  std::size_t n = std::min<std::size_t>(other.length_, room);
  std::memcpy(chars_ + length_, other.chars_, n);
  length_ = static_cast<uint8_t>(length_ + n);
  // Once set, the mark stays through later joins; 250 + 10 characters keep 5 of the 10 and set it.
  cut_ = cut_ || other.cut_ || n < other.length_;
  return *this;
}
