#include "hostfiles/text_file.h"

#include "hostfiles/record_file.h"

int ReadTextRange(TextFile& file, int64_t offset, std::size_t count, std::string* bytes) {
  bytes->resize(count);
  std::size_t have = 0;
  while (have < count) {
    std::size_t got = 0;
    if (const int error = file.ReadAt(offset + static_cast<int64_t>(have),
                                      reinterpret_cast<uint8_t*>(&(*bytes)[have]), count - have,
                                      &got)) {
      bytes->clear();
      return error;
    }
    if (got == 0) break;
    have += got;
  }
  bytes->resize(have);
  return file_error::kNone;
}

int ReadWholeTextFile(TextFile& file, std::string* text) {
  int64_t length = 0;
  if (const int error = file.Length(&length)) return error;
  // One more byte than the length, so that the end of the file is seen: a file that grew since
  // its length was asked is read on to its end.
  if (const int error = ReadTextRange(file, 0, static_cast<std::size_t>(length) + 1, text)) {
    return error;
  }
  while (text->size() > static_cast<std::size_t>(length)) {
    length = static_cast<int64_t>(text->size());
    std::string more;
    if (const int error = ReadTextRange(file, length, 4096, &more)) return error;
    if (more.empty()) break;
    *text += more;
  }
  return file_error::kNone;
}
