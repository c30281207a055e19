#include "hostfiles/file_error_text.h"

#include <gtest/gtest.h>

#include <string>

#include "hostfiles/record_file.h"

namespace {

// Every number the file seam answers with says what it is, in the programs' two forms; only a
// number it never answers is a "system error".
TEST(FileErrorText, EveryNumberOfTheSeamSaysWhatItIs) {
  const struct {
    int error;
    const char* meaning;
  } cases[] = {
      {file_error::kFileNotFound, "file not found"},
      {file_error::kPathNotFound, "path not found"},
      {file_error::kAccessDenied, "access denied"},
      {file_error::kInvalidDrive, "invalid drive"},
      {file_error::kSharingViolation, "sharing violation"},
      {file_error::kLockViolation, "lock violation"},
      {file_error::kSharingBufferExceeded, "sharing buffer exceeded"},
      {file_error::kNetworkPathNotFound, "network path not found"},
      {file_error::kNetworkAccessDenied, "network access denied"},
      {file_error::kInvalidParameter, "invalid parameter"},
      {file_error::kReadPastEnd, "a record could not be read whole"},
      {file_error::kInvalidName, "invalid name"},
      {file_error::kDriveNotReady, "drive not ready"},
      {file_error::kHardwareFailure, "hardware failure"},
      {file_error::kSymbolicLink, "is a symbolic link"},
      {file_error::kInUseByPurge, "in use by a purge, try again later"},
      {file_error::kNameTooLong, "name too long"},
      {file_error::kDirectoryExpected, "directory expected"},
      {99, "system error"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(FileErrorMeaning(c.error), c.meaning) << c.error;
  }
  EXPECT_EQ(FileErrorText(123), "error 123: invalid name");
  EXPECT_EQ(FileErrorReason(206), "name too long (error 206)");
  // No two numbers share a meaning, so that a message tells them apart.
  for (int a = 1; a < 300; ++a) {
    if (std::string(FileErrorMeaning(a)) == "system error") continue;
    for (int b = a + 1; b < 300; ++b) {
      EXPECT_STRNE(FileErrorMeaning(a), FileErrorMeaning(b)) << a << " and " << b;
    }
  }
}

}  // namespace
