#include <cstring>
#include <string_view>

#include "hostfiles/record_file.h"
#include "hostfiles/windows_errors.h"
#include "hostfiles/windows_files.h"
#include "text/cp437.h"

int LastError() { return FileErrorFromSystemError(GetLastError()); }

int SystemName(const ShortText& name, std::wstring* path) {
  const std::string_view text = name.View();
  if (text.empty() || name.WasCut() || text.find('\0') != std::string_view::npos) {
    return file_error::kFileNotFound;
  }
  path->clear();
  path->reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    *path += static_cast<wchar_t>(byte < 0x80 ? char16_t{byte} : Cp437CodePoint(byte));
  }
  return file_error::kNone;
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED where;
  std::memset(&where, 0, sizeof where);
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

int CheckDiskFile(HANDLE handle, bool writable) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return file_error::kAccessDenied;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  if (writable && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return file_error::kAccessDenied;
  }
  return file_error::kNone;
}
