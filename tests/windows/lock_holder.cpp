// lock_holder FILE OFFSET LENGTH: a second Windows program for the tests run under wine. Opens FILE
// as the programs do (others may read and write it), takes an exclusive LockFileEx lock on LENGTH
// bytes from OFFSET (waiting for it), writes "held", and lets go when its standard input ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: lock_holder FILE OFFSET LENGTH\n", stderr);
    return 2;
  }
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "lock_holder: cannot open %s (%lu)\n", argv[1], GetLastError());
    return 1;
  }
  const unsigned long long offset = std::strtoull(argv[2], nullptr, 10);
  const unsigned long long length = std::strtoull(argv[3], nullptr, 10);
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                  static_cast<DWORD>(length >> 32), &where)) {
    std::fprintf(stderr, "lock_holder: cannot lock (%lu)\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
  }
  UnlockFileEx(file, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
               static_cast<DWORD>(length >> 32), &where);
  CloseHandle(file);
  return 0;
}
