#include "report/report.h"

#include "hostfiles/host_records.h"
#include "purge/call_sites.h"
#include "purge/open_host.h"
#include "report/report_format.h"
#include "report/report_row.h"
#include "text/cp437.h"

namespace {

const char kProgram[] = "dormcut-report: ";
const char kReadFailureLine[] = "something went wrong when the userbase was read, try again!";

// A file name as built, fit for a terminal: control bytes are shown as their glyphs, every other
// byte as it is (the name is the one the file system is asked for).
std::string ShownName(const ShortText& name) {
  std::string shown;
  for (std::size_t i = 1; i <= name.Length(); ++i) {
    const uint8_t c = name.At(i);
    if (c < 0x20 || c == 0x7F) {
      shown += Cp437Glyph(c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string ErrorText(int error) {
  const char* meaning = "system error";
  switch (error) {
    case file_error::kFileNotFound: meaning = "file not found"; break;
    case file_error::kPathNotFound: meaning = "path not found"; break;
    case file_error::kTooManyOpenFiles: meaning = "too many open files"; break;
    case file_error::kAccessDenied: meaning = "access denied"; break;
    case file_error::kOutOfMemory: meaning = "not enough memory"; break;
    case file_error::kInvalidParameter: meaning = "invalid parameter"; break;
    case file_error::kReadPastEnd: meaning = "a record could not be read whole"; break;
    case file_error::kDiskWrite: meaning = "a record could not be written whole"; break;
    case file_error::kNotOpen: meaning = "file not open"; break;
    case file_error::kNegativeSeek: meaning = "negative seek"; break;
    case file_error::kDriveNotReady: meaning = "drive not ready"; break;
    case file_error::kDataError: meaning = "data error"; break;
    case file_error::kDeviceWriteFault: meaning = "device write fault"; break;
    case file_error::kDeviceReadFault: meaning = "device read fault"; break;
    case file_error::kHardwareFailure: meaning = "hardware failure"; break;
    default: break;
  }
  return "error " + std::to_string(error) + ": " + meaning;
}

int OpenFailed(const OpenOutcome& outcome, std::ostream& err) {
  if (outcome.step == OpenStep::kFatal) {
    const bool closing = outcome.where.segment == call_site::kCloseConfig.segment &&
                         outcome.where.offset == call_site::kCloseConfig.offset;
    err << kProgram << ShownName(outcome.name)
        << (closing ? " could not be closed (" : " could not be read (") << ErrorText(outcome.error)
        << "); dormcut would end with runtime error " << outcome.error << '\n';
  } else {
    err << kProgram << "cannot open " << ShownName(outcome.name) << " ("
        << ErrorText(outcome.error) << ")\n";
  }
  return report_exit::kUnreadable;
}

// A file operation that dormcut does not test failed: it would end with a runtime error.
int UntestedFailed(const char* what, int error, std::ostream& err) {
  err << kProgram << what << " failed (" << ErrorText(error)
      << "); dormcut would end with runtime error " << error << '\n';
  return report_exit::kUnreadable;
}

int ReadFailed(int32_t record, int indexRead, int userRead, int32_t deletedBefore,
               std::ostream& err) {
  const std::string number = std::to_string(record);
  err << kProgram;
  if (indexRead == file_error::kReadPastEnd && userRead == 0) {
    err << "users.idx has no whole record " << number << ": it is shorter than users.dat";
  } else if (userRead == file_error::kReadPastEnd && indexRead == 0) {
    err << "users.dat ends in a partial record " << number;
  } else {
    err << "record " << number << " could not be read (users.idx: "
        << (indexRead == 0 ? std::string("read") : ErrorText(indexRead))
        << ", users.dat: " << (userRead == 0 ? std::string("read") : ErrorText(userRead)) << ")";
  }
  err << ".\n"
      << kProgram << "dormcut would stop at this user with \"" << kReadFailureLine
      << "\" and no summary, having deleted the " << deletedBefore
      << " users marked delete before it.\n";
  return report_exit::kUnreadable;
}

}  // namespace

int WriteReport(FileSystem& files, const ReportOptions& options, const CalendarDate& today,
                std::ostream& out, std::ostream& err) {
  UserBase base;
  const OpenOutcome opened = OpenHostFiles(files, options.hostPath, FileAccess::kReadOnly, base);
  if (opened.step != OpenStep::kOpened) return OpenFailed(opened, err);

  const ShortText todayText = TodayText(today);
  WriteListingStart(out, options.format,
                    ReportHeading{ShownName(options.hostPath), options.daysThreshold,
                                  todayText.String()});
  ReportTotals totals;
  bool first = true;
  UserRecord user;
  UserIndexRecord index;
  for (;;) {
    bool atEnd = false;
    if (int error = base.users->AtEnd(&atEnd)) {
      WriteListingEnd(out, options.format, nullptr);
      return UntestedFailed("looking for the end of users.dat", error, err);
    }
    if (atEnd) break;
    int32_t record = 0;
    if (int error = base.index->Position(&record)) {
      WriteListingEnd(out, options.format, nullptr);
      return UntestedFailed("asking for the record number of users.idx", error, err);
    }
    // In dormcut's order: the index record first, then the user record.
    const int indexRead = base.index->Read(index.bytes.data());
    const int userRead = base.users->Read(user.bytes.data());
    if (indexRead != 0 || userRead != 0) {
      WriteListingEnd(out, options.format, nullptr);
      return ReadFailed(record, indexRead, userRead, totals.deleted, err);
    }

    const ReportRow row = MakeReportRow(record, user, index, todayText, options.daysThreshold);
    ++totals.scanned;
    if (row.decision == Decision::kDelete) ++totals.deleted;
    if (row.decision == Decision::kAlreadyDeleted) ++totals.alreadyDeleted;
    if (row.decision == Decision::kProtected) ++totals.protectedCount;
    if (!options.only || *options.only == row.decision) {
      WriteListingRow(out, options.format, row, first);
      first = false;
    }
  }
  WriteListingEnd(out, options.format, &totals);
  if (int error = base.users->Close()) return UntestedFailed("closing users.dat", error, err);
  if (int error = base.index->Close()) return UntestedFailed("closing users.idx", error, err);
  return report_exit::kListed;
}

int RunReport(FileSystem& files, const std::vector<std::string>& words, const CalendarDate& today,
              std::ostream& out, std::ostream& err) {
  const ParsedCommandLine parsed = ParseReportCommandLine(words, files.Separator());
  switch (parsed.command) {
    case ReportCommand::kHelp:
      out << ReportUsage();
      return report_exit::kListed;
    case ReportCommand::kVersion:
      out << ReportVersion();
      return report_exit::kListed;
    case ReportCommand::kBadCommandLine:
      err << kProgram << parsed.error << '\n'
          << "usage: dormcut-report [--csv | --json] [--only WHAT] PATH DAYS  (--help for more)\n";
      return report_exit::kBadCommandLine;
    case ReportCommand::kRun:
      break;
  }
  return WriteReport(files, parsed.options, today, out, err);
}
