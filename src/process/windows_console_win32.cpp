#include "process/windows_console.h"

#include <algorithm>

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// In pieces the console takes at once; a piece never ends between the two halves of a
// surrogate pair.
bool ConsoleWindowText::Write(std::u16string_view text) {
  constexpr std::size_t kPiece = 8192;
  while (!text.empty()) {
    std::size_t count = std::min(text.size(), kPiece);
    if (count < text.size() && text[count - 1] >= 0xD800 && text[count - 1] < 0xDC00) --count;
    DWORD written = 0;
    if (!WriteConsoleW(console_, text.data(), static_cast<DWORD>(count), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(std::min<std::size_t>(written, text.size()));
  }
  return true;
}
