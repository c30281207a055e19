#include "purge/scan.h"

#include <algorithm>
#include <cstring>

#include "dates/inactivity.h"
#include "hostfiles/host_records.h"
#include "purge/call_sites.h"
#include "purge/decision.h"
#include "screen/coded_writer.h"
#include "text/numbers.h"

namespace {

constexpr std::string_view kNameField = " @007";
constexpr std::size_t kNameWidth = 30;

void ShowProgress(Console& console, int column, int row, int32_t scannedCount,
                  const uint8_t* userBytes) {
  console.MoveCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
  console.SetForeground(15);
  console.PutNumber(scannedCount, 3);
  // A blank, grey, then the first 30 characters of the name filled up with blanks to 30.
  char line[kNameField.size() + kNameWidth];
  const std::string_view name = UserNameAt(userBytes);
  const std::size_t kept = std::min(name.size(), kNameWidth);
  std::memcpy(line, kNameField.data(), kNameField.size());
  std::memcpy(line + kNameField.size(), name.data(), kept);
  std::memset(line + kNameField.size() + kept, ' ', kNameWidth - kept);
  WriteCoded(console, std::string_view(line, sizeof line));
}

RunEnd ReadFailed(Console& console) {
  console.NewLine();
  WriteCodedLine(console,
                 "@003  \xFE @007something went wrong when the userbase was read, try again!");
  console.PutText("    maybe it was accessed by another program!");
  console.NewLine();
  ShowCursor(console);
  return RunEnd::Stop();
}

// Marks user and index record deleted and writes both back at `recordNumber`, the user first.
// The records are copied out of the files' own buffers first: the next file operation ends the
// life of those bytes.
RunEnd DeleteUser(RecordFile& usersFile, RecordFile& indexFile, int32_t recordNumber,
                  const uint8_t* userBytes, const uint8_t* indexBytes) {
  UserRecord user;
  UserIndexRecord index;
  std::memcpy(user.bytes.data(), userBytes, UserRecord::kSize);
  std::memcpy(index.bytes.data(), indexBytes, UserIndexRecord::kSize);
  SetDeletedFlag(index, 1);
  SetStatusWord(user, 16);
  if (int error = usersFile.Seek(recordNumber)) return RunEnd::Fatal(error, call_site::kSeekUser);
  if (int error = indexFile.Seek(recordNumber)) return RunEnd::Fatal(error, call_site::kSeekIndex);
  if (int error = usersFile.Write(user.bytes.data())) {
    return RunEnd::Fatal(error, call_site::kWriteUser);
  }
  if (int error = indexFile.Write(index.bytes.data())) {
    return RunEnd::Fatal(error, call_site::kWriteIndex);
  }
  return RunEnd::Proceed();
}

}  // namespace

RunEnd ScanUserBase(Console& console, RecordFile& usersFile, RecordFile& indexFile,
                    RunState& state) {
  const int progressColumn = console.CursorColumn();
  const int progressRow = console.CursorRow();
  int32_t scannedCount = 0;
  int32_t deletedCount = 0;
  const InactivityClock clock(state.todayText);
  for (;;) {
    bool atEnd = false;
    if (int error = usersFile.AtEnd(&atEnd)) return RunEnd::Fatal(error, call_site::kUsersAtEnd);
    if (atEnd) break;
    int32_t recordNumber = 0;
    if (int error = indexFile.Position(&recordNumber)) {
      return RunEnd::Fatal(error, call_site::kIndexPosition);
    }
    // Both records are seen where the file layer holds them, until the next operation on their
    // file.
    const uint8_t* indexBytes = nullptr;
    const uint8_t* userBytes = nullptr;
    const int indexRead = indexFile.ReadInPlace(&indexBytes);
    const int userRead = usersFile.ReadInPlace(&userBytes);
    if (indexRead != 0 || userRead != 0) return ReadFailed(console);

    ++scannedCount;
    ShowProgress(console, progressColumn, progressRow, scannedCount, userBytes);
    const int16_t inactiveDays = clock.DaysSince(LastCallDateAt(userBytes));
    const Decision decision = Decide(inactiveDays, state.daysThreshold, DeletedFlagAt(indexBytes));
    if (decision == Decision::kAlreadyDeleted) ++state.alreadyDeletedCount;
    if (decision != Decision::kDelete) continue;
    ++deletedCount;
    RunEnd written = DeleteUser(usersFile, indexFile, recordNumber, userBytes, indexBytes);
    if (!written.proceed) return written;
  }

  ShowCursor(console);
  if (int error = usersFile.Close()) return RunEnd::Fatal(error, call_site::kCloseUsers);
  if (int error = indexFile.Close()) return RunEnd::Fatal(error, call_site::kCloseIndex);
  WriteCoded(console, ShortText("@X0309@003  \xFE @007phew! ") + IntText(scannedCount) +
                          " users scanned, and " + IntText(deletedCount) + " deleted");
  if (state.alreadyDeletedCount > 0) {
    console.PutText(", but ");
    console.PutNumber(state.alreadyDeletedCount, 0);
    console.PutText(" was already deleted!");
  }
  console.MoveCursor(1, 18);
  return RunEnd::Stop();
}
