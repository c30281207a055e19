// The Windows file system behind the file seam. DOS names are Windows names, so a name is only
// converted to UTF-16 (SystemName); drives, separators, case and the read-only attribute are left
// to the system. A new text file gets the access list of a model file. No text file, and no
// record file unless asked, is opened through a link (a symbolic link or junction) at the last
// part of its name; other reparse points (cloud placeholders, deduplicated or compressed files)
// open as ordinary files.
#include "hostfiles/record_file_system.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostfiles/windows_files.h"

namespace {

class Win32FileSystem final : public FileSystem, public SystemFileOpener {
 public:
  std::unique_ptr<RecordFile> NewRecordFile() override {
    return std::make_unique<BufferedRecordFile>(*this);
  }

  int OpenTextFile(const ShortText& name, TextAccess access, const ShortText& permissionsOf,
                   std::unique_ptr<TextFile>* file) override {
    std::wstring path;
    if (const int error = SystemName(name, &path)) return error;
    const bool writable = access != TextAccess::kRead;
    const bool create = access == TextAccess::kCreateOrAppend || access == TextAccess::kCreateNew;
    // A file made here gets the access list of the model (the user base), so that no one may
    // read or write it who may not read or write the model.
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
      if (!GetFileSecurityW(modelPath.c_str(), DACL_SECURITY_INFORMATION, security.data(),
                            needed, &needed)) {
        return LastError();
      }
      attributes.lpSecurityDescriptor = security.data();
    }
    // A link at the name is opened as itself, never made or opened where it points, and
    // refused.
    OpenedHandle opened;
    if (const int error = OpenDiskFile(path, GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                                       create ? &attributes : nullptr,
                                       access == TextAccess::kCreateNew ? CREATE_NEW
                                       : create                         ? OPEN_ALWAYS
                                                                        : OPEN_EXISTING,
                                       writable,
                                       LastLink::kRefused, &opened)) {
      return error;
    }
    if (opened.links > 1) {
      CloseHandle(opened.handle);
      return file_error::kMoreThanOneLink;
    }
    *file = std::make_unique<Win32File>(opened.handle, opened.identity);
    return file_error::kNone;
  }

  // MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
  int RenameTextFile(const ShortText& from, const ShortText& to) override {
    std::wstring fromPath;
    std::wstring toPath;
    if (const int error = SystemName(from, &fromPath)) return error;
    if (const int error = SystemName(to, &toPath)) return error;
    if (!MoveFileExW(fromPath.c_str(), toPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastError();
    }
    return file_error::kNone;
  }
  // A file that is open (without leave to delete it, as every open file here is) keeps its name.
  bool RenamesOverOpenFiles() const override { return false; }

  int RemoveTextFile(const ShortText& name) override {
    std::wstring path;
    if (const int error = SystemName(name, &path)) return error;
    return DeleteFileW(path.c_str()) ? file_error::kNone : LastError();
  }

  // The name opened as itself, with no access asked for: no other program's open refuses it.
  int IdentityOf(const ShortText& name, FileIdentity* identity) override {
    std::wstring path;
    if (const int error = SystemName(name, &path)) return error;
    HANDLE handle = CreateFileW(path.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION info;
    const int error = GetFileInformationByHandle(handle, &info) ? file_error::kNone : LastError();
    CloseHandle(handle);
    if (error != file_error::kNone) return error;
    identity->volume = info.dwVolumeSerialNumber;
    identity->file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return file_error::kNone;
  }

  // The directory's final name as the system gives it for an open handle (every link and
  // junction followed, letters in the case the disk holds them), in UTF-8.
  int SystemPath(const ShortText& name, std::string* path) override {
    std::wstring wide;
    if (const int error = SystemName(name, &wide)) return error;
    HANDLE handle = CreateFileW(wide.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    std::vector<wchar_t> final(32768);
    const DWORD length = GetFinalPathNameByHandleW(handle, final.data(),
                                                   static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED);
    const int error = length == 0 ? LastError() : file_error::kNone;
    CloseHandle(handle);
    if (error != file_error::kNone) return error;
    if (length >= final.size()) return file_error::kFileNotFound;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, final.data(), static_cast<int>(length),
                                          nullptr, 0, nullptr, nullptr);
    path->assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, final.data(), static_cast<int>(length), &(*path)[0], bytes,
                        nullptr, nullptr);
    return file_error::kNone;
  }

  int OpenSystemFile(const ShortText& name, FileAccess access, LastLink lastLink,
                     std::unique_ptr<SystemFile>* file) override {
    std::wstring path;
    if (const int error = SystemName(name, &path)) return error;

    const bool writable = access == FileAccess::kReadWrite;
    // Never created; others may read and write the file while it is open. A device (NUL, CON, a
    // pipe) is not a file of records, and one of more than one name is refused as a link is.
    OpenedHandle opened;
    if (const int error = OpenDiskFile(path, GENERIC_READ | (writable ? GENERIC_WRITE : 0), nullptr,
                                       OPEN_EXISTING, writable, lastLink, &opened)) {
      return error;
    }
    if (lastLink == LastLink::kRefused && opened.links > 1) {
      CloseHandle(opened.handle);
      return file_error::kMoreThanOneLink;
    }
    *file = std::make_unique<Win32File>(opened.handle, opened.identity);
    return file_error::kNone;
  }
};

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<Win32FileSystem>(); }
