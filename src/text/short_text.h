// A length-prefixed text of at most 255 single-byte (code page 437) characters, the form the
// host's files and all of the program's messages use. Joining keeps at most 255 characters and
// remembers that something was cut, so a name that did not fit can be refused instead of opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ShortText {
 public:
  static constexpr std::size_t kMaxLength = 255;

  ShortText() = default;
  ShortText(const char* text) : ShortText(std::string_view(text)) {}  // NOLINT: texts read as literals
  ShortText(std::string_view text);                                   // NOLINT
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}  // NOLINT

  // The text stored at `field`: a length byte and then that many characters, of which at most
  // `available - 1` lie in the buffer (the rest are taken as missing).
  static ShortText FromField(const uint8_t* field, std::size_t available);
  // The same characters seen in place, without a copy.
  static std::string_view FieldView(const uint8_t* field, std::size_t available) {
    if (available == 0) return std::string_view();
    const std::size_t n = field[0] < available - 1 ? field[0] : available - 1;
    return std::string_view(reinterpret_cast<const char*>(field + 1), n);
  }

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // Character at a 1-based position, as the host's texts count; 0 outside the text.
  uint8_t At(std::size_t position) const {
    return position >= 1 && position <= length_ ? static_cast<uint8_t>(chars_[position - 1]) : 0;
  }
  const char* Data() const { return chars_; }
  std::string_view View() const { return std::string_view(chars_, length_); }
  std::string String() const { return std::string(chars_, length_); }

  // True when a join or construction had to drop characters beyond the 255th.
  bool WasCut() const { return cut_; }

  // Up to `count` characters from the 1-based position `from` (fewer at the end of the text).
  ShortText Sub(std::size_t from, std::size_t count) const;

  ShortText& operator+=(const ShortText& other);
  friend ShortText operator+(ShortText left, const ShortText& right) { return left += right; }
  friend bool operator==(const ShortText& a, const ShortText& b) { return a.View() == b.View(); }
  friend bool operator!=(const ShortText& a, const ShortText& b) { return !(a == b); }

 private:
  uint8_t length_ = 0;
  bool cut_ = false;
  char chars_[kMaxLength];  // only the first length_ are used
};
