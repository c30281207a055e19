// Fuzz target of a whole purge, through the program's record files, over random host files kept
// in memory: random user names, last-call dates, status words, deletion flags and file lengths, a
// random day count and date, now and then one operation of the system's files that fails, and
// now and then one record that another program holds locked for the whole run, with locks that
// are advisory (as on POSIX) or bind reads and writes (as on Windows).
// The run never crashes, changes no byte but the status word and the deletion flag of users it
// deletes (each deleted user is one whose flag was 0 and who was away for at least the day
// count), writes both fields of every user it deletes (only a fatal error may leave the last
// pair half written), never changes a file's length, never touches a record held locked, and
// when it ends with its summary it has deleted every other user it should have.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "dates/inactivity.h"
#include "fuzz/fuzz_check.h"
#include "userbase/host_records.h"
#include "purge/run.h"
#include "screen/console.h"
#include "support/host_fixture.h"
#include "support/memory_file_system.h"
#include "support/memory_process_user.h"
#include "support/screen_text.h"
#include "support/step_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kConfigName = "C:\\BBS\\tarnwick.dat";
const std::string kDataPath = "C:\\BBS\\DATA\\";
const std::string kUsersName = kDataPath + "users.dat";
const std::string kIndexName = kDataPath + "users.idx";

// The input read front to back; past its end every byte is 0.
class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Text(std::size_t most) {
    std::string text;
    const std::size_t length = Byte() % (most + 1);
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(Byte());
    return text;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A date text: mostly MM-DD-YY with digits drawn from the input, sometimes anything.
std::string DateText(Input& in) {
  const uint8_t kind = in.Byte();
  if (kind >= 0xE0) return in.Text(12);
  std::string text = "00-00-00";
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) text[i] = static_cast<char>('0' + in.Byte() % 10);
  return text.substr(0, 8 - kind % 3 / 2);  // now and then a digit short
}

struct Host {
  Bytes config;
  Bytes users;
  Bytes index;
};

Host MakeHost(Input& in) {
  Host host;
  const uint8_t shape = in.Byte();
  ConfigRecord config;
  FillVaried(config.bytes.data(), config.bytes.size(), 1, 0);
  const std::string dataPath = shape % 16 == 15 ? in.Text(20) : kDataPath;
  SetTextField(config.bytes.data() + ConfigRecord::kDataPathOffset,
               ConfigRecord::kSize - ConfigRecord::kDataPathOffset, ShortText(dataPath));
  host.config.assign(config.bytes.begin(), config.bytes.end());
  if (shape % 16 == 14) host.config.resize(in.Byte() * 39u);  // shorter than one record

  const int users = in.Byte() % 12;
  for (int k = 0; k < users; ++k) {
    UserRecord user;
    FillVaried(user.bytes.data(), user.bytes.size(), 2, static_cast<uint32_t>(k));
    SetTextField(user.bytes.data() + UserRecord::kUserNameOffset, 40, ShortText(in.Text(40)));
    SetStatusWord(user, static_cast<uint16_t>(in.Byte() | (in.Byte() << 8)));
    SetTextField(user.bytes.data() + UserRecord::kLastCallDateOffset, 20,
                 ShortText(DateText(in)));
    host.users.insert(host.users.end(), user.bytes.begin(), user.bytes.end());

    UserIndexRecord index;
    FillVaried(index.bytes.data(), index.bytes.size(), 3, static_cast<uint32_t>(k));
    const uint8_t flag = in.Byte();
    SetDeletedFlag(index, flag < 0xA0 ? 0 : flag < 0xF0 ? 1 : flag);
    host.index.insert(host.index.end(), index.bytes.begin(), index.bytes.end());
  }
  // Now and then a file a little shorter or longer than its whole records.
  const uint8_t lengths = in.Byte();
  if (lengths % 4 == 1) host.users.resize(host.users.size() - std::min<std::size_t>(host.users.size(), in.Byte() * 7u));
  if (lengths % 4 == 2) host.users.resize(host.users.size() + in.Byte() % 100, 0x20);
  if (lengths / 4 % 4 == 1) host.index.resize(host.index.size() - std::min<std::size_t>(host.index.size(), in.Byte() % 150));
  if (lengths / 4 % 4 == 2) host.index.resize(host.index.size() + in.Byte() % 80, 0x20);
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const CalendarDate today{static_cast<uint16_t>(1990 + in.Byte() % 100),
                           static_cast<uint16_t>(1 + in.Byte() % 12),
                           static_cast<uint16_t>(1 + in.Byte() % 28)};
  const int16_t days = static_cast<int16_t>(1 + in.Byte() * 41);
  const uint8_t failure = in.Byte();
  const uint8_t failAt = in.Byte();
  const Host host = MakeHost(in);
  // From 1 to 48, another program holds one record locked for the whole run: in users.dat when
  // `held` is odd, in users.idx when it is even, record ((held - 1) % 24) / 2. From 25 on the
  // locks bind reads and writes, as on Windows.
  const uint8_t held = in.Byte();
  const bool holdsRecord = held >= 1 && held <= 48;
  const bool mandatoryLocks = held > 24;
  const std::size_t heldRecord = holdsRecord ? (held - 1u) % 24u / 2u : SIZE_MAX;

  MemoryFileSystem files;
  MemoryProcessUser user(files);
  files.SetMandatoryLocks(mandatoryLocks);
  files.AddFile(kConfigName, host.config);
  files.AddFile(kUsersName, host.users);
  files.AddFile(kIndexName, host.index);
  // Seven in sixteen runs fail one operation: its kind, which of that kind, and the error.
  static const int kErrors[] = {5, 29, 100, 101, 103};
  constexpr std::size_t kKinds = std::size(kOperationKinds);
  if (failure < 7 * 16) {
    files.FailNth(kOperationKinds[failure % kKinds].operation, 1 + failAt % 24,
                  kErrors[failure / 16 % 5]);
  }
  if (holdsRecord) {
    const bool users = held % 2 == 1;
    const std::size_t size = users ? UserRecord::kSize : UserIndexRecord::kSize;
    files.HoldLock(users ? kUsersName : kIndexName, static_cast<int64_t>(heldRecord * size),
                   static_cast<int64_t>(size));
  }
  Console console;
  console.Initialise(7);
  StepClock clock;
  RunLog log;
  const RunEnd end =
      RunPurge(console, files, user, {"C:\\BBS", std::to_string(days)}, today, log, clock);
  log.Finish(false);
  FUZZ_CHECK(!end.goesOn);
  FUZZ_CHECK(console.CursorColumn() >= 1 && console.CursorColumn() <= kScreenColumns);
  FUZZ_CHECK(console.CursorRow() >= 1 && console.CursorRow() <= kScreenRows);

  FUZZ_CHECK(files.Bytes(kConfigName) == host.config);
  const Bytes& usersAfter = files.Bytes(kUsersName);
  const Bytes& indexAfter = files.Bytes(kIndexName);
  FUZZ_CHECK(usersAfter.size() == host.users.size());
  FUZZ_CHECK(indexAfter.size() == host.index.size());
  // The bytes of the partial records at the ends are never written.
  const std::size_t userRecords = host.users.size() / UserRecord::kSize;
  const std::size_t indexRecords = host.index.size() / UserIndexRecord::kSize;
  FUZZ_CHECK(std::equal(usersAfter.begin() + userRecords * UserRecord::kSize, usersAfter.end(),
                        host.users.begin() + userRecords * UserRecord::kSize));
  FUZZ_CHECK(std::equal(indexAfter.begin() + indexRecords * UserIndexRecord::kSize,
                        indexAfter.end(), host.index.begin() + indexRecords * UserIndexRecord::kSize));

  const ShortText todayText = TodayText(today);
  const bool summary = CellsText(console, 7, 9, 5) == "phew!";
  // 0 only with the summary, 1 when the run stopped itself without it, the error number after a
  // fatal one.
  FUZZ_CHECK(end.fatal ? end.exitStatus > 2 : end.exitStatus == (summary ? 0 : 1));
  // With the summary, the scan read every user record and its index record.
  // A binding lock of a node on users.idx's last record while it is short (as when the node
  // appends it) leaves that pair as locked, and the scan goes on to its summary.
  const bool indexTailHeld = holdsRecord && mandatoryLocks && held % 2 == 0 &&
                             heldRecord == indexRecords && userRecords == indexRecords + 1;
  FUZZ_CHECK(!summary || userRecords <= indexRecords || indexTailHeld);
  auto flagBefore = [&](std::size_t k) {
    return host.index[k * UserIndexRecord::kSize + UserIndexRecord::kDeletedFlagOffset];
  };
  bool halfWritten = false;
  for (std::size_t k = 0; k < userRecords; ++k) {
    const std::size_t at = k * UserRecord::kSize;
    bool userChanged = false;
    for (std::size_t i = 0; i < UserRecord::kSize; ++i) {
      if (usersAfter[at + i] == host.users[at + i]) continue;
      FUZZ_CHECK(i == UserRecord::kStatusWordOffset || i == UserRecord::kStatusWordOffset + 1);
      userChanged = true;
    }
    bool indexChanged = false;
    if (k < indexRecords) {
      const std::size_t indexAt = k * UserIndexRecord::kSize;
      for (std::size_t i = 0; i < UserIndexRecord::kSize; ++i) {
        if (indexAfter[indexAt + i] == host.index[indexAt + i]) continue;
        FUZZ_CHECK(i == UserIndexRecord::kDeletedFlagOffset && indexAfter[indexAt + i] == 1);
        indexChanged = true;
      }
    }
    if (userChanged) {
      FUZZ_CHECK(usersAfter[at + UserRecord::kStatusWordOffset] == 16);
      FUZZ_CHECK(usersAfter[at + UserRecord::kStatusWordOffset + 1] == 0);
    }
    UserRecord before;
    std::copy(host.users.begin() + at, host.users.begin() + at + UserRecord::kSize,
              before.bytes.begin());
    const bool deletable = k < indexRecords && flagBefore(k) == 0 &&
                           InactiveDaysBetween(todayText, LastCallDate(before)) >= days;
    if (userChanged || indexChanged) {
      FUZZ_CHECK(deletable && k != heldRecord);
      // Each deletion follows the ones before it, and only a fatal error may stop between a
      // pair's status word and its flag, as the last thing the run did: no pair after it is
      // written at all. (A user record that held status word 16 before looks unchanged.)
      FUZZ_CHECK(!halfWritten);
      if (!indexChanged) {
        FUZZ_CHECK(end.fatal);
        halfWritten = true;
      }
    }
    if (summary && deletable && k != heldRecord) FUZZ_CHECK(indexChanged);
  }
  for (std::size_t k = userRecords; k < indexRecords; ++k) {
    const std::size_t indexAt = k * UserIndexRecord::kSize;
    FUZZ_CHECK(std::equal(indexAfter.begin() + indexAt,
                          indexAfter.begin() + indexAt + UserIndexRecord::kSize,
                          host.index.begin() + indexAt));
  }
  return 0;
}
