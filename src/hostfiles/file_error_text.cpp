/*
 * Turns the error numbers that the file calls return into words for messages. A constant table
 * pairs each known number with a phrase, and one linear search of it serves both formatters, which
 * differ in where they put the number. Nothing here changes after start-up, so calls may come in
 * any order.
 */
#include "hostfiles/file_error_text.h"

#include "hostfiles/record_file.h"

namespace {

// What each number of the file seam means: those of DOS, those of Windows that DOS did not have,
// the record files' own and the refusals of a file another user may have planted.
const struct {
  // The search stops at the first row that matches, so a second row with the same number would
  // never be reached.
  int error;
  // In lower case and without a full stop, because the formatters join text on before or after it.
  const char* meaning;
} kMeanings[] = {
    {file_error::kInvalidFunction, "invalid function"},
    {file_error::kFileNotFound, "file not found"},
    {file_error::kPathNotFound, "path not found"},
    {file_error::kTooManyOpenFiles, "too many open files"},
    {file_error::kAccessDenied, "access denied"},
    {file_error::kInvalidHandle, "invalid handle"},
    {file_error::kOutOfMemory, "not enough memory"},
    {file_error::kInvalidDrive, "invalid drive"},
    {file_error::kNotSameDevice, "not the same device"},
    {file_error::kSharingViolation, "sharing violation"},
    {file_error::kLockViolation, "lock violation"},
    {file_error::kSharingBufferExceeded, "sharing buffer exceeded"},
    {file_error::kNotSupported, "not supported"},
    {file_error::kNetworkPathNotFound, "network path not found"},
    {file_error::kNetworkBusy, "network busy"},
    {file_error::kUnexpectedNetworkError, "unexpected network error"},
    {file_error::kNetworkNameDeleted, "network name deleted"},
    {file_error::kNetworkAccessDenied, "network access denied"},
    {file_error::kNetworkNameNotFound, "network name not found"},
    {file_error::kFileExists, "file exists"},
    {file_error::kInvalidParameter, "invalid parameter"},
    {file_error::kReadPastEnd, "a record could not be read whole"},
    {file_error::kDiskWrite, "a record could not be written whole"},
    {file_error::kNotOpen, "file not open"},
    {file_error::kInvalidName, "invalid name"},
    {file_error::kNegativeSeek, "negative seek"},
    {file_error::kDriveNotReady, "drive not ready"},
    {file_error::kDataError, "data error"},
    {file_error::kDeviceWriteFault, "device write fault"},
    {file_error::kDeviceReadFault, "device read fault"},
    {file_error::kHardwareFailure, "hardware failure"},
    {file_error::kSymbolicLink, "is a symbolic link"},
    {file_error::kMoreThanOneLink, "has more than one link"},
    {file_error::kSameAsUsers, "is the same file as users.dat"},
    {file_error::kSameAsIndex, "is the same file as users.idx"},
    {file_error::kReplaced, "was replaced by another file"},
    {file_error::kInUseByPurge, "in use by a purge, try again later"},
    {file_error::kNameTooLong, "name too long"},
    {file_error::kDirectoryExpected, "directory expected"},
};

}  // namespace

// The answer is never null and points to a string literal, so it stays valid for the whole run and
// must not be freed. kNone has no row: ask only about a failure, since success would come out as
// "system error" too.
const char* FileErrorMeaning(int error) {
  for (const auto& known : kMeanings) {
    if (known.error == error) return known.meaning;
  }
  // A number without a row still reaches the reader, because both formatters print it beside this
  // phrase.
  return "system error";
}

// Number first: 33, a lock violation, gives "error 33: lock violation".
std::string FileErrorText(int error) {
  return "error " + std::to_string(error) + ": " + FileErrorMeaning(error);
}

// Phrase first, to read on within a sentence: 33 gives "lock violation (error 33)".
std::string FileErrorReason(int error) {
  // The phrase is made a std::string first because + cannot join a plain char pointer to a
  // literal.
  return std::string(FileErrorMeaning(error)) + " (error " + std::to_string(error) + ")";
}
