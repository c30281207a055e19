#include "hostfiles/file_error_text.h"

#include "hostfiles/record_file.h"

const char* FileErrorMeaning(int error) {
  switch (error) {
    case file_error::kFileNotFound: return "file not found";
    case file_error::kPathNotFound: return "path not found";
    case file_error::kTooManyOpenFiles: return "too many open files";
    case file_error::kAccessDenied: return "access denied";
    case file_error::kOutOfMemory: return "not enough memory";
    case file_error::kFileExists: return "file exists";
    case file_error::kInvalidParameter: return "invalid parameter";
    case file_error::kReadPastEnd: return "a record could not be read whole";
    case file_error::kDiskWrite: return "a record could not be written whole";
    case file_error::kNotOpen: return "file not open";
    case file_error::kNegativeSeek: return "negative seek";
    case file_error::kDriveNotReady: return "drive not ready";
    case file_error::kDataError: return "data error";
    case file_error::kDeviceWriteFault: return "device write fault";
    case file_error::kDeviceReadFault: return "device read fault";
    case file_error::kHardwareFailure: return "hardware failure";
    case file_error::kSymbolicLink: return "is a symbolic link";
    case file_error::kMoreThanOneLink: return "has more than one link";
    case file_error::kSameAsUsers: return "is the same file as users.dat";
    case file_error::kSameAsIndex: return "is the same file as users.idx";
    case file_error::kReplaced: return "was replaced by another file";
    default: return "system error";
  }
}

std::string FileErrorText(int error) {
  return "error " + std::to_string(error) + ": " + FileErrorMeaning(error);
}

std::string FileErrorReason(int error) {
  return std::string(FileErrorMeaning(error)) + " (error " + std::to_string(error) + ")";
}
