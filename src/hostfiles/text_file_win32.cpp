// Text files on Windows: opened by the system's own names as the record files are, made when
// asked with the access list of another file, appended to at the end of the file with each write.
#include <cstring>
#include <string>
#include <vector>

#include "hostfiles/record_file.h"
#include "hostfiles/windows_files.h"

namespace {

class Win32TextFile final : public TextFile {
 public:
  explicit Win32TextFile(HANDLE handle) : handle_(handle) {}
  ~Win32TextFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32TextFile(const Win32TextFile&) = delete;
  Win32TextFile& operator=(const Win32TextFile&) = delete;

  int Length(int64_t* length) override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) return LastError();
    *length = static_cast<int64_t>(size.QuadPart);
    return file_error::kNone;
  }

  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    OVERLAPPED where = At(offset);
    DWORD read = 0;
    *got = 0;
    if (!ReadFile(handle_, bytes, static_cast<DWORD>(count), &read, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return file_error::kNone;
      return LastError();
    }
    *got = read;
    return file_error::kNone;
  }

  int Append(std::string_view bytes) override {
    int64_t before = 0;
    if (const int error = Length(&before)) return error;
    // Both offsets all ones: the write goes to the end of the file, wherever that is by then.
    OVERLAPPED end;
    std::memset(&end, 0, sizeof end);
    end.Offset = 0xFFFFFFFFu;
    end.OffsetHigh = 0xFFFFFFFFu;
    DWORD written = 0;
    const BOOL wrote = WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()),
                                 &written, &end);
    if (wrote && written == bytes.size()) return file_error::kNone;
    const int error = wrote ? file_error::kDiskWrite : LastError();
    // Part of the line went out (a full disk): the file is cut back to the lines it held.
    if (written > 0) {
      FILE_END_OF_FILE_INFO cut;
      cut.EndOfFile.QuadPart = before;
      if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &cut, sizeof cut)) {
        return LastError();
      }
    }
    return error;
  }

  int Close() override {
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? file_error::kNone : LastError();
  }

 private:
  HANDLE handle_;
};

}  // namespace

int OpenWin32TextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                      std::unique_ptr<TextFile>* file) {
  std::wstring path;
  if (const int error = SystemName(name, &path)) return error;
  const bool writable = access != TextAccess::kRead;
  const bool create = access == TextAccess::kCreateOrAppend;
  // A file made here gets the access list of the model (the user base), so that no one may read
  // or write it who may not read or write the model.
  std::vector<uint8_t> security;
  SECURITY_ATTRIBUTES attributes;
  std::memset(&attributes, 0, sizeof attributes);
  attributes.nLength = sizeof attributes;
  if (create) {
    std::wstring modelPath;
    if (const int error = SystemName(permissionsOf, &modelPath)) return error;
    DWORD needed = 0;
    GetFileSecurityW(modelPath.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return LastError();
    security.resize(needed);
    if (!GetFileSecurityW(modelPath.c_str(), DACL_SECURITY_INFORMATION, security.data(), needed,
                          &needed)) {
      return LastError();
    }
    attributes.lpSecurityDescriptor = security.data();
  }
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                              FILE_SHARE_READ | FILE_SHARE_WRITE,
                              create ? &attributes : nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  if (const int error = CheckDiskFile(handle, writable)) {
    CloseHandle(handle);
    return error;
  }
  *file = std::make_unique<Win32TextFile>(handle);
  return file_error::kNone;
}
