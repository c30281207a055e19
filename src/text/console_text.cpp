/*
 * Written bytes gather in held_, Convert turns the complete characters among them into UTF-16 in
 * waiting_, and Flush hands that to the sink. Each write converts at once, but an undecided tail
 * stays in held_ until more bytes or Finish settle it. A refused sink write sets lost_, which
 * nothing here clears, so every later sync and Finish reports failure.
 */
#include "text/console_text.h"

#include <cstdint>

#include "text/cp437.h"

namespace {

constexpr std::size_t kFlushAt = 4096;

// True when `bytes` could be the start of a UTF-8 character whose last byte has not come yet.
bool CharacterCutShort(std::string_view bytes) {
  // Needs at least one byte. E2 80 is true, as a third byte may come; E2 41 is false, as 41 cannot
  // continue it.
  const auto lead = static_cast<uint8_t>(bytes[0]);
  if (lead < 0xC2 || lead > 0xF4) return false;
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (bytes.size() >= length) return false;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if ((static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

void AddCharacter(uint32_t code, std::u16string* text) {
  if (code < 0x10000) {
    *text += static_cast<char16_t>(code);
    return;
  }
  // U+1F600 leaves 0xF600, whose top bits 0x3D and low bits 0x200 give D83D DE00.
  code -= 0x10000;
  *text += static_cast<char16_t>(0xD800 + (code >> 10));
  *text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

}  // namespace

void ConsoleTextBuffer::Convert(bool last) {
  std::size_t at = 0;
  while (at < held_.size()) {
    const std::string_view rest = std::string_view(held_).substr(at);
    const auto byte = static_cast<uint8_t>(rest[0]);
    if (byte == '\r') {
      if (rest.size() == 1 && !last) break;  // an LF may follow
      // A CR before an LF is dropped because the LF branch writes both.
      if (rest.size() == 1 || rest[1] != '\n') waiting_ += u'\r';
      ++at;
    } else if (byte == '\n') {
      waiting_ += u"\r\n";
      ++at;
    } else if (byte < 0x80) {
      waiting_ += static_cast<char16_t>(byte);
      ++at;
    } else {
      uint32_t code = 0;
      const std::size_t length = Utf8Character(rest, &code);
      if (length == 0 && !last && CharacterCutShort(rest)) break;
      AddCharacter(length > 0 ? code : Cp437CodePoint(byte), &waiting_);
      // After a failed decode only one byte is consumed, so the next may still start a character.
      at += length > 0 ? length : 1;
    }
  }
  held_.erase(0, at);
}

void ConsoleTextBuffer::Flush() {
  if (waiting_.empty()) return;
  if (!sink_.Write(waiting_)) lost_ = true;
  waiting_.clear();
}

std::streamsize ConsoleTextBuffer::xsputn(const char* bytes, std::streamsize count) {
  if (count <= 0) return 0;
  held_.append(bytes, static_cast<std::size_t>(count));
  Convert(false);
  if (waiting_.size() >= kFlushAt) Flush();
  return count;
}

ConsoleTextBuffer::int_type ConsoleTextBuffer::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
  const char c = traits_type::to_char_type(byte);
  return xsputn(&c, 1) == 1 ? byte : traits_type::eof();
}

int ConsoleTextBuffer::sync() {
  Flush();
  return lost_ ? -1 : 0;
}

bool ConsoleTextBuffer::Finish() {
  Convert(true);
  Flush();
  return !lost_;
}
