// The file seam: files of fixed-size records as the host keeps them, opened by DOS-style name.
// Every operation answers with a status: 0 for success, otherwise an error number of the DOS
// family, whatever the system: each platform's layer turns its own errors into these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostfiles/drive_map.h"
#include "hostfiles/file_identity.h"
#include "hostfiles/file_owner.h"
#include "hostfiles/text_file.h"
#include "text/short_text.h"

namespace file_error {
constexpr int kNone = 0;
constexpr int kInvalidFunction = 1;  // the system cannot do this on that file or drive
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kOutOfMemory = 8;
constexpr int kInvalidDrive = 15;
constexpr int kNotSameDevice = 17;
constexpr int kSharingViolation = 32;  // another program's open excludes this one (Windows)
// Another holder's lock refused a read or a write (Windows binds both to locks), or the system
// refused a lock call (not a conflict).
constexpr int kLockViolation = 33;
constexpr int kSharingBufferExceeded = 36;  // the system has no room for another lock
constexpr int kNotSupported = 50;
constexpr int kNetworkPathNotFound = 53;
constexpr int kNetworkBusy = 54;
constexpr int kUnexpectedNetworkError = 59;
constexpr int kNetworkNameDeleted = 64;
constexpr int kNetworkAccessDenied = 65;
constexpr int kNetworkNameNotFound = 67;
constexpr int kFileExists = 80;             // a file to be made is there already
constexpr int kInvalidParameter = 87;  // a record size of 0
// The numbers of Windows that DOS did not have, kept as Windows gives them: none of them is one
// of the numbers below.
constexpr int kInvalidName = 123;        // a character no name may hold ("?", "*", "<", ...)
constexpr int kNameTooLong = 206;        // also a name cut when it was built: never opened
constexpr int kDirectoryExpected = 267;  // a file where a directory was expected
constexpr int kReadPastEnd = 100;      // a record could not be read whole
constexpr int kDiskWrite = 101;        // a record could not be written whole (a full disk)
constexpr int kNotOpen = 103;
constexpr int kNegativeSeek = 131;
// The critical errors of the drive itself.
constexpr int kDriveNotReady = 152;
constexpr int kDataError = 154;
constexpr int kDeviceWriteFault = 160;
constexpr int kDeviceReadFault = 161;
constexpr int kHardwareFailure = 162;
// The refusals of a file that another user may have put in the data directory in place of the
// one the program means to open.
constexpr int kSymbolicLink = 170;     // the name's last part is a symbolic link (a reparse point)
constexpr int kMoreThanOneLink = 171;  // a text file that has other names too (hard links)
constexpr int kSameAsUsers = 172;      // users.dat opened again by another name
constexpr int kSameAsIndex = 173;      // users.idx opened again by another name
constexpr int kReplaced = 174;         // a name opened again leads to another file now
// A read of the purge log that a purge's lock (binding reads, as on Windows) refused all the
// while it was waited for.
constexpr int kInUseByPurge = 175;
}  // namespace file_error

enum class FileAccess { kReadWrite, kReadOnly };

// Whether an open goes through a symbolic link at the last part of the name (on Windows, a
// reparse point there) to the file it points to, or refuses it (170) without touching that file,
// and a file with more than one name (a hard link, 171) too: a file of the data directory, where
// another user may have put such a name in place of the one the program means to open.
enum class LastLink { kRefused, kFollowed };

// On Windows a lock binds reads and writes: while another program (or another open file of this
// one) holds a lock on a byte of a record, reading or writing that record answers 33
// (kLockViolation) and does nothing; on POSIX locks are advisory and never refuse a read or a
// write. Only the records that hold locked bytes are refused: the records around them read as
// usual, whatever was read ahead.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Opens an existing file (never creates one) at position 0. A name that was cut when it was
  // built is not opened: it is too long (206).
  virtual int Open(const ShortText& name, uint32_t recordSize,
                   FileAccess access = FileAccess::kReadWrite,
                   LastLink lastLink = LastLink::kRefused) = 0;
  // Which file is open, as the system named it when it was opened.
  virtual int Identity(FileIdentity* identity) = 0;
  // One record into `buffer` (record size bytes); the position moves past what was read. 100
  // when the file ends inside the record: what there is of it was read, and the position is past
  // it. Any other failure reads nothing and leaves the position at the record. So after 33 (a
  // record another program holds locked) the same call tries that record again, and Seek to the
  // next record number moves past it.
  virtual int Read(uint8_t* buffer) = 0;
  // Read without a copy: `*record` points at the record's bytes until the next operation on this
  // file. After a failure it points at no valid record. Fails and moves the position as Read
  // does.
  virtual int ReadInPlace(const uint8_t** record) = 0;
  // Reads record `recordNumber` from the file itself, never from the read-ahead buffer (another
  // program may have changed it since); the position does not move. 100 when the file no longer
  // holds the record whole; 33 when another program holds it locked, with the read-ahead buffer
  // left unchanged. After a failure `buffer` holds no valid record.
  int ReadFresh(int32_t recordNumber, uint8_t* buffer) {
    return ReadFreshRecords(recordNumber, 1, buffer);
  }
  // ReadFresh for `count` consecutive records from record `first`, in as few system reads as
  // possible; 100 when the file no longer holds all of them whole.
  virtual int ReadFreshRecords(int32_t first, int32_t count, uint8_t* buffer) = 0;
  // The whole records already in the read-ahead buffer from the position on, without a copy:
  // `*count` of them (possibly 0) at `*records`, starting with record `*first`. Nothing is asked of
  // the system and the position does not move; the bytes stay valid until the next operation on
  // this file, as with ReadInPlace. Only for looking ahead: another program may have changed
  // those records since they were read.
  virtual int SeeAhead(int32_t* first, const uint8_t** records, int32_t* count) = 0;
  // Writes `count` bytes at byte `offset` within record `recordNumber`, touching no byte around
  // them; they have reached the system when this returns, and the position does not move. The
  // file must still hold the whole record (another program may have shortened it): otherwise 101
  // and nothing is written, so a write never makes a file longer. 33, with nothing written, when
  // another program holds those bytes locked.
  virtual int WriteInRecord(int32_t recordNumber, uint32_t offset, const uint8_t* bytes,
                            uint32_t count) = 0;
  // Whether the file holds record `recordNumber` whole now, by its current length (another
  // program may have shortened it); the position does not move. A WriteInRecord of that record
  // right after skips its own length check.
  virtual int Holds(int32_t recordNumber, bool* whole) = 0;
  // Syncs every record written so far to the disk (fdatasync; FlushFileBuffers on Windows): once
  // it returns 0, those writes survive a power cut.
  virtual int Sync() = 0;
  // Takes a write lock on `length` bytes from byte `offset`, without waiting. `*taken` is false
  // when another program holds a lock on any of them; that is an answer, not an error. The lock
  // belongs to this open file and lasts until Unlock of exactly those bytes, or the close.
  virtual int TryLock(int64_t offset, int64_t length, bool* taken) = 0;
  virtual int Unlock(int64_t offset, int64_t length) = 0;
  // Whether one Unlock of a stretch releases every lock this open file holds within it (POSIX),
  // so that many locks can be released in one call. Where it does not (Windows), each lock must
  // be released exactly as it was taken.
  virtual bool UnlocksStretches() const = 0;
  virtual int Seek(int32_t recordNumber) = 0;
  // What was read ahead is given up: the next read asks the system, for records as the file holds
  // them now (a second walk over a file that another program may have changed since the first).
  virtual void ForgetReadAhead() = 0;
  virtual int Position(int32_t* recordNumber) = 0;
  // True when the byte position has reached the file's length; a lock on the bytes there (or
  // beyond the end) is no failure of this test.
  virtual int AtEnd(bool* atEnd) = 0;
  // The user and group that own the open file (not known where the system keeps no owners).
  virtual int Owner(FileOwner* owner) = 0;
  virtual int Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<RecordFile> NewRecordFile() = 0;
  // Opens the text file `name`. A file made here gets the permissions of the existing file
  // `permissionsOf` (where the system has them) without leave to execute it, and a device or a
  // directory is refused (5). A symbolic link at the name's last part is refused (170) for every
  // access, nothing made or opened where it points, and so is a file with more than one name
  // (171). A name that was cut when it was built is not opened: it is too long (206). kCreateNew
  // makes the file with the permissions of `permissionsOf` as kCreateOrAppend does.
  virtual int OpenTextFile(const ShortText& name, TextAccess access,
                           const ShortText& permissionsOf, std::unique_ptr<TextFile>* file) = 0;
  // Gives the file `from` the name `to` in one step, in place of the file there (whose open files
  // keep it), and puts the directory on the disk, so that a power cut leaves either the one file
  // or the other at `to`, each whole. Both names are in one directory; a link at either name is
  // the link itself, never followed.
  virtual int RenameTextFile(const ShortText& from, const ShortText& to) = 0;
  // Whether RenameTextFile may put a file in the place of one that is open (POSIX); where it may
  // not (Windows, whose open files keep their names), the caller closes that file first.
  virtual bool RenamesOverOpenFiles() const { return true; }
  // Removes the name `name` (a link is removed itself, never what it leads to); 2 when nothing is
  // there.
  virtual int RemoveTextFile(const ShortText& name) = 0;
  // Which file the name `name` leads to now, as an open file's Identity() tells it (a link at the
  // name's last part is the link itself, never what it leads to); 2 when nothing is there.
  virtual int IdentityOf(const ShortText& name, FileIdentity* identity) = 0;
  // The separator this file system adds to a directory's name written without "\\".
  virtual char Separator() const { return '\\'; }
  // Takes every name opened from here on that starts with a drive of `drives` from the directory
  // that drive is mapped to. False, and nothing mapped, where drive letters are the system's own
  // (Windows) and `drives` is not empty.
  virtual bool MapDrives(const DriveMap& drives) { return drives.Empty(); }
  // The user who controls what the existing file or directory `name` is: the first user other
  // than root who owns a directory or a symbolic link on the way to it (from the root directory
  // down, following links as the system does), since that user could redirect the rest of the
  // way; otherwise the owner of `name` itself. Unknown where the system keeps no owners (the
  // default).
  virtual int OwnerOf(const ShortText& name, FileOwner* owner) {
    (void)name;
    *owner = FileOwner{};
    return file_error::kNone;
  }
  // The system's own absolute name of the existing directory `name`, every symbolic link in it
  // followed, so that one directory reached by two names gives one text; kFileNotFound where the
  // system is not asked (the default).
  virtual int SystemPath(const ShortText& name, std::string* path) {
    (void)name;
    (void)path;
    return file_error::kFileNotFound;
  }
};
