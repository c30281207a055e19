// node_sim: a board node for the end-to-end tests, a second process that writes users.dat while a
// purge runs.
//
//   node_sim update USERS_DAT [--locks] [--seed S] [--rate N]
//     Updates random user records until its standard input ends: each update reads the whole
//     record, sets the last-call date to today (MM-DD-YY, a length-prefixed text at offset 287)
//     and a marker (a 32-bit count at offset 1280, a byte no purge looks at), and writes the whole
//     record back, as a node does when a caller logs off. With --locks each update holds a
//     classic fcntl write lock on the record's bytes (waiting for it), as a careful node does.
//     --rate: at most N updates a second. Writes "ready" once the first update is done; at the
//     end, one line for each record it updated: "RECORD LAST_MARKER UPDATES FIRST_SAW_STATUS",
//     the status word as the first update read it (16: the purge had deleted the user already).
//
//   node_sim hold FILE OFFSET LENGTH
//     Holds a classic fcntl write lock on LENGTH bytes from OFFSET of FILE (LENGTH 0: to the end
//     and beyond), waiting for it, writes "held", and lets go when its standard input ends.
//
//   node_sim wait FILE OFFSET LENGTH
//     Takes the same lock, waiting for it as a node waits for a record, writes "waited SECONDS"
//     (how long it waited, by its own clock), and ends, letting go.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

constexpr off_t kUserSize = 1294;
constexpr std::size_t kStatusOffset = 252;
constexpr std::size_t kDateOffset = 287;
constexpr std::size_t kMarkerOffset = 1280;

struct Updates {
  uint32_t lastMarker = 0;
  uint32_t count = 0;
  unsigned firstSawStatus = 0;
};

bool Lock(int fd, short type, off_t offset, off_t length, bool wait) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  int result;
  do {
    result = fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// True once standard input has ended (the test closed it), without waiting.
bool InputEnded() {
  struct pollfd in = {0, POLLIN, 0};
  if (poll(&in, 1, 0) <= 0) return false;
  char byte;
  return read(0, &byte, 1) <= 0;
}

void WaitForInputToEnd() {
  char byte;
  while (read(0, &byte, 1) > 0) {
  }
}

std::string Today() {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100);
  return text;
}

double Seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int Update(int argc, char** argv) {
  if (argc < 3) return 2;
  bool locks = false;
  unsigned seed = 1;
  double rate = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--locks") {
      locks = true;
    } else if (word == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (word == "--rate" && i + 1 < argc) {
      rate = std::strtod(argv[++i], nullptr);
    } else {
      std::fprintf(stderr, "node_sim: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  const int fd = open(argv[2], O_RDWR);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < kUserSize) {
    std::perror("node_sim: users.dat");
    return 1;
  }
  const off_t records = info.st_size / kUserSize;
  const std::string today = Today();
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<off_t> pick(0, records - 1);
  std::map<off_t, Updates> updates;
  uint8_t record[kUserSize];
  uint32_t marker = 0;
  const double start = Seconds();
  for (;;) {
    const off_t k = pick(random);
    const off_t at = k * kUserSize;
    if (locks && !Lock(fd, F_WRLCK, at, kUserSize, true)) {
      std::perror("node_sim: lock");
      return 1;
    }
    if (pread(fd, record, kUserSize, at) != kUserSize) {
      std::perror("node_sim: read");
      return 1;
    }
    ++marker;
    record[kDateOffset] = static_cast<uint8_t>(today.size());
    std::memcpy(record + kDateOffset + 1, today.data(), today.size());
    std::memcpy(record + kMarkerOffset, &marker, sizeof marker);
    if (pwrite(fd, record, kUserSize, at) != kUserSize) {
      std::perror("node_sim: write");
      return 1;
    }
    if (locks) Lock(fd, F_UNLCK, at, kUserSize, false);

    Updates& of = updates[k];
    if (of.count++ == 0) of.firstSawStatus = record[kStatusOffset] | record[kStatusOffset + 1] << 8;
    of.lastMarker = marker;
    if (marker == 1) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
    if (marker % 64 == 0 && InputEnded()) break;
    if (rate > 0) {
      const double due = start + marker / rate;
      const double ahead = due - Seconds();
      if (ahead > 0.001) usleep(static_cast<useconds_t>(ahead * 1e6));
    }
  }
  for (const auto& [k, of] : updates) {
    std::printf("%lld %u %u %u\n", static_cast<long long>(k), of.lastMarker, of.count,
                of.firstSawStatus);
  }
  return 0;
}

int Hold(int argc, char** argv) {
  if (argc != 5) return 2;
  const int fd = open(argv[2], O_RDWR);
  const off_t offset = static_cast<off_t>(std::strtoll(argv[3], nullptr, 10));
  const off_t length = static_cast<off_t>(std::strtoll(argv[4], nullptr, 10));
  if (fd < 0 || !Lock(fd, F_WRLCK, offset, length, true)) {
    std::perror("node_sim: hold");
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  WaitForInputToEnd();
  return 0;
}

}  // namespace

int Wait(int argc, char** argv) {
  if (argc != 5) return 2;
  const int fd = open(argv[2], O_RDWR);
  const off_t offset = static_cast<off_t>(std::strtoll(argv[3], nullptr, 10));
  const off_t length = static_cast<off_t>(std::strtoll(argv[4], nullptr, 10));
  const double start = Seconds();
  if (fd < 0 || !Lock(fd, F_WRLCK, offset, length, true)) {
    std::perror("node_sim: wait");
    return 1;
  }
  std::printf("waited %.3f\n", Seconds() - start);
  return 0;
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "update") return Update(argc, argv);
  if (mode == "hold") return Hold(argc, argv);
  if (mode == "wait") return Wait(argc, argv);
  std::fprintf(stderr,
               "usage: node_sim update USERS_DAT [--locks] [--seed S] [--rate N]\n"
               "       node_sim hold FILE OFFSET LENGTH\n"
               "       node_sim wait FILE OFFSET LENGTH\n");
  return 2;
}
