/*
 * Keeps files in memory under their names and models how a system treats them: locks, links,
 * owners and what a power cut leaves. An open gives a MemoryFile, or a MemoryTextFile around one,
 * that shares the Stored with the name table, so handles see each other's writes at once and
 * outlive a rename or removal. Writes go to the live bytes and to a pending list; a sync makes
 * them durable, and AfterPowerCut rebuilds files from the durable copy and the pending writes. A
 * handle marks its locks with its own address and drops them when closed or destroyed.
 */
#include "support/memory_system_files.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>

namespace {

using Lock = MemorySystemFiles::Lock;

// The end of a stretch is not part of it: a lock of 10 bytes at 0 does not meet one at 10. Offset
// plus length must fit in int64_t, as INT64_MAX from offset 0 just does.
bool Overlap(const Lock& lock, int64_t offset, int64_t length) {
  return lock.offset < offset + length && offset < lock.offset + lock.length;
}

class MemoryFile final : public SystemFile {
 public:
  // stored_ is declared first, so serial_ can be read through it although the parameter has been
  // moved from.
  MemoryFile(std::shared_ptr<MemorySystemFiles::Stored> stored, bool writable,
             std::shared_ptr<const bool> mandatoryLocks, bool textFile = false)
      : stored_(std::move(stored)), writable_(writable),
        mandatoryLocks_(std::move(mandatoryLocks)), serial_(stored_->serial),
        textFile_(textFile) {}
  // Without this a lock would outlive its holder, and a later file at the same address would pass
  // for its owner.
  ~MemoryFile() override { ReleaseLocks(); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Reading past the end is no error: of a file of 10 bytes, 4 asked for at offset 8 give *got =
  // 2, and at offset 10 or beyond 0.
  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    if (!stored_) return file_error::kNotOpen;
    if (offset < 0) return file_error::kInvalidParameter;
    if (LockedByAnother(offset, count)) return file_error::kLockViolation;
    const std::vector<uint8_t>& held = stored_->bytes;
    const uint64_t from = static_cast<uint64_t>(offset);
    *got = from < held.size()
               ? static_cast<std::size_t>(std::min<uint64_t>(count, held.size() - from))
               : 0;
    if (*got > 0) std::memcpy(bytes, held.data() + from, *got);
    return file_error::kNone;
  }

  int WriteAt(int64_t offset, const uint8_t* bytes, std::size_t count, std::size_t* put) override {
    if (!stored_) return file_error::kNotOpen;
    if (!writable_) return file_error::kAccessDenied;
    if (offset < 0) return file_error::kInvalidParameter;
    if (LockedByAnother(offset, count)) return file_error::kLockViolation;
    std::vector<uint8_t>& held = stored_->bytes;
    const std::size_t from = static_cast<std::size_t>(offset);
    // A write beyond the end fills the gap with zeros: 2 bytes at offset 6 of a 4-byte file make
    // it 8 long, with bytes 4 and 5 zero.
    if (held.size() < from + count) held.resize(from + count, 0);
    std::memcpy(held.data() + from, bytes, count);
    // Kept one by one and in order, as AfterPowerCut decides for each write whether it reached the
    // disk.
    stored_->pending.push_back({offset, std::vector<uint8_t>(bytes, bytes + count), append_});
    *put = count;
    return file_error::kNone;
  }

  int Length(int64_t* length) override {
    if (!stored_) return file_error::kNotOpen;
    *length = static_cast<int64_t>(stored_->bytes.size());
    return file_error::kNone;
  }

  int Sync() override {
    if (!stored_) return file_error::kNotOpen;
    // Takes in the writes of other handles on the file too, since the bytes and the pending list
    // are shared.
    stored_->durable = stored_->bytes;
    stored_->pending.clear();
    return file_error::kNone;
  }

  // The file cut back to `length` bytes, the cut as a change of its own since the last sync: a
  // power cut keeps the bytes the disk held, less whatever lies past the cut.
  int Truncate(int64_t length) {
    if (!stored_) return file_error::kNotOpen;
    if (!writable_) return file_error::kAccessDenied;
    if (length < 0) return file_error::kInvalidParameter;
    const auto cut = static_cast<std::size_t>(length);
    if (cut >= stored_->bytes.size()) return file_error::kNone;
    stored_->bytes.resize(cut);
    // The durable copy shrinks at once, without a sync. The pending writes must be cut as well, or
    // AfterPowerCut would replay them and grow the file past the cut again.
    if (stored_->durable.size() > cut) stored_->durable.resize(cut);
    std::vector<MemorySystemFiles::Stored::Pending>& pending = stored_->pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const auto& write) { return write.offset >= length; }),
                  pending.end());
    for (auto& write : pending) {
      // A write of 6 bytes at 4 ends at 10; cut at 7, it keeps 6 - 3 = 3 bytes.
      const auto end = static_cast<std::size_t>(write.offset) + write.bytes.size();
      if (end > cut) write.bytes.resize(write.bytes.size() - (end - cut));
    }
    return file_error::kNone;
  }

  // The writes that follow are appends to a text file.
  void WritesAppend() { append_ = true; }

  // A lock conflicts with any other holder's on one of its bytes; this file's own locks on the
  // same bytes are simply held once more.
  int TryLock(int64_t offset, int64_t length, bool* taken) override {
    if (!stored_) return file_error::kNotOpen;
    if (!writable_) return file_error::kNotOpen;  // as the system answers for a read-only file
    std::vector<Lock>& locks = stored_->locks;
    *taken = std::none_of(locks.begin(), locks.end(), [&](const Lock& lock) {
      return lock.holder != this && Overlap(lock, offset, length);
    });
    // A lock refused still answers kNone, with *taken false. Each lock taken is an entry of its
    // own, so in the mandatory mode bytes locked twice need two unlocks.
    if (*taken) locks.push_back(Lock{offset, length, this, textFile_});
    return file_error::kNone;
  }

  // In the mandatory mode (as on Windows) only exactly the bytes of a lock this file holds. Else
  // (as on POSIX) every lock of this file within the bytes, but strictly: at least one, and none
  // that lies partly outside (the system would split it; the program never asks that).
  int Unlock(int64_t offset, int64_t length) override {
    if (!stored_) return file_error::kNotOpen;
    std::vector<Lock>& locks = stored_->locks;
    const auto own = [&](const Lock& lock) { return lock.holder == this; };
    if (*mandatoryLocks_) {
      auto held = std::find_if(locks.begin(), locks.end(), [&](const Lock& lock) {
        return own(lock) && lock.offset == offset && lock.length == length;
      });
      if (held == locks.end()) return file_error::kLockViolation;
      locks.erase(held);
      return file_error::kNone;
    }
    const auto within = [&](const Lock& lock) {
      return own(lock) && lock.offset >= offset && lock.offset + lock.length <= offset + length;
    };
    // With own locks of 1 byte at 100 and at 105, Unlock(100, 10) ends both. An own lock of 10
    // bytes at 95 would reach into that stretch from outside, so the call would be refused and
    // nothing let go of.
    const bool split = std::any_of(locks.begin(), locks.end(), [&](const Lock& lock) {
      return own(lock) && !within(lock) && Overlap(lock, offset, length);
    });
    if (split || std::none_of(locks.begin(), locks.end(), within)) {
      return file_error::kLockViolation;
    }
    locks.erase(std::remove_if(locks.begin(), locks.end(), within), locks.end());
    return file_error::kNone;
  }
  bool UnlocksStretches() const override { return !*mandatoryLocks_; }

  int Owner(FileOwner* owner) override {
    if (!stored_) return file_error::kNotOpen;
    *owner = stored_->owner;
    return file_error::kNone;
  }

  int Close() override {
    if (!stored_) return file_error::kNotOpen;
    // Before the reset, as ReleaseLocks finds the locks through stored_. After it, reads, writes,
    // locks and a second Close answer kNotOpen.
    ReleaseLocks();
    stored_.reset();
    return file_error::kNone;
  }

  // The serial was copied at the open, so this answers after Close too. The 1 agrees with
  // IdentityOf's answer for a file.
  FileIdentity Identity() const override { return FileIdentity{1, serial_}; }

 private:
  // In the mandatory mode: another holder's lock on one of the `count` bytes at `offset`.
  bool LockedByAnother(int64_t offset, std::size_t count) const {
    // The mode is read through the shared pointer at each call rather than fixed at the open.
    if (!*mandatoryLocks_ || count == 0) return false;
    const std::vector<Lock>& locks = stored_->locks;
    return std::any_of(locks.begin(), locks.end(), [&](const Lock& lock) {
      return lock.holder != this && Overlap(lock, offset, static_cast<int64_t>(count));
    });
  }

  void ReleaseLocks() {
    if (!stored_) return;
    std::vector<Lock>& locks = stored_->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [&](const Lock& lock) { return lock.holder == this; }),
                locks.end());
  }

  std::shared_ptr<MemorySystemFiles::Stored> stored_;  // null once closed
  bool writable_;
  std::shared_ptr<const bool> mandatoryLocks_;
  uint64_t serial_;
  bool append_ = false;
  bool textFile_;
};

class MemoryTextFile final : public TextFile {
 public:
  MemoryTextFile(std::shared_ptr<MemorySystemFiles::Stored> stored, bool writable,
                 std::shared_ptr<const bool> mandatoryLocks)
      : file_(stored, writable, std::move(mandatoryLocks), true) {
    file_.WritesAppend();
  }

  int Length(int64_t* length) override { return file_.Length(length); }
  int ReadAt(int64_t offset, uint8_t* bytes, std::size_t count, std::size_t* got) override {
    return file_.ReadAt(offset, bytes, count, got);
  }
  // The end is asked for anew at each append, so it follows what another handle has appended
  // since.
  int Append(std::string_view bytes) override {
    int64_t end = 0;
    if (const int error = file_.Length(&end)) return error;
    std::size_t put = 0;
    return file_.WriteAt(end, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &put);
  }
  int Truncate(int64_t length) override { return file_.Truncate(length); }
  int Sync() override { return file_.Sync(); }
  // Takes every byte from 0 on, so the locks of two handles conflict whatever the file's length,
  // even when it is empty.
  int TryLock(bool* taken) override { return file_.TryLock(0, INT64_MAX, taken); }
  int Close() override { return file_.Close(); }
  FileIdentity Identity() const override { return file_.Identity(); }

 private:
  MemoryFile file_;
};

// True when another file's name starts with the directory part of `name`, separator included.
bool DirectoryHoldsAFile(const std::map<std::string, std::shared_ptr<MemorySystemFiles::Stored>>& files,
                         const std::string& name) {
  const std::size_t separator = name.find_last_of("\\/");
  if (separator == std::string::npos) return true;
  const std::string directory = name.substr(0, separator + 1);
  // The names are sorted, so if any starts with the directory, the first one not less than it
  // does. For "logs/new.txt" the search is for "logs/", and finding "logs/old.txt" answers true.
  auto next = files.lower_bound(directory);
  return next != files.end() && next->first.compare(0, directory.size(), directory) == 0;
}

}  // namespace

std::shared_ptr<MemorySystemFiles::Stored> MemorySystemFiles::Made() {
  auto stored = std::make_shared<Stored>();
  stored->serial = ++lastSerial_;
  return stored;
}

void MemorySystemFiles::Put(const std::string& name, std::vector<uint8_t> bytes, bool readOnly) {
  links_.erase(name);
  std::shared_ptr<Stored>& stored = files_[name];
  // A file already there keeps its Stored, and with it its serial, owner and locks; open handles
  // see the new bytes. These count as synced, and durable has to be copied before `bytes` is moved
  // from.
  if (!stored) stored = Made();
  stored->durable = bytes;
  stored->pending.clear();
  stored->bytes = std::move(bytes);
  stored->readOnly = readOnly;
}

void MemorySystemFiles::PutSymbolicLink(const std::string& name, const std::string& target) {
  files_.erase(name);
  throughDirectoryLinks_.erase(name);
  links_[name] = target;
}

void MemorySystemFiles::PutHardLink(const std::string& name, const std::string& existing) {
  auto found = files_.find(existing);
  if (found == files_.end()) throw std::out_of_range("no file " + existing);
  links_.erase(name);
  throughDirectoryLinks_.erase(name);
  files_[name] = found->second;
}

void MemorySystemFiles::PutThroughDirectoryLink(const std::string& name,
                                                const std::string& existing) {
  // PutHardLink takes the name out of throughDirectoryLinks_, so the insert has to come after it.
  PutHardLink(name, existing);
  throughDirectoryLinks_.insert(name);
}

// A file's owner lies in its Stored and holds for all its names; owners_ is for directories and
// links. Set a file's owner after adding it, since OwnerOf answers for a file from the Stored.
void MemorySystemFiles::SetOwner(const std::string& name, const FileOwner& owner) {
  if (Stored* stored = Find(name)) {
    stored->owner = owner;
  } else {
    owners_[name] = owner;
  }
}

// The first directory on the way to `name` (each name up to a separator) whose owner is set and
// is not root.
bool MemorySystemFiles::DirectoryOwner(const std::string& name, FileOwner* owner) const {
  // For "/home/bbs/x" this looks up "/", "/home/" and "/home/bbs/"; a name ending in a separator
  // is itself among those looked up.
  for (std::size_t at = name.find_first_of("\\/"); at != std::string::npos;
       at = name.find_first_of("\\/", at + 1)) {
    auto set = owners_.find(name.substr(0, at + 1));
    if (set != owners_.end() && !set->second.IsRoot()) {
      *owner = set->second;
      return true;
    }
  }
  return false;
}

int MemorySystemFiles::OwnerOf(const std::string& name, FileOwner* owner) const {
  std::string key = name;
  // An owner other than root, of a directory on the way or of the link itself, is answered before
  // the file's own. Each target is then examined from its first directory again, for up to 8
  // links.
  for (int followed = 0; followed < 8; ++followed) {
    if (DirectoryOwner(key, owner)) return file_error::kNone;
    if (!IsSymbolicLink(key)) break;
    auto linkOwner = owners_.find(key);
    if (linkOwner != owners_.end() && !linkOwner->second.IsRoot()) {
      *owner = linkOwner->second;
      return file_error::kNone;
    }
    key = links_.at(key);
  }
  if (const Stored* stored = Find(key)) {
    *owner = stored->owner;
    return file_error::kNone;
  }
  auto set = owners_.find(key);
  if (set != owners_.end()) {
    *owner = set->second;
    return file_error::kNone;
  }
  // A directory exists only while some file's name begins with it; with no owner set, it is
  // root's.
  const bool directory = !key.empty() && (key.back() == '\\' || key.back() == '/');
  if (!directory || !DirectoryHoldsAFile(files_, key + "x")) return file_error::kFileNotFound;
  *owner = FileOwner{true, 0, 0};
  return file_error::kNone;
}

int MemorySystemFiles::Rename(const std::string& from, const std::string& to) {
  if (IsSymbolicLink(from) || IsSymbolicLink(to)) return file_error::kAccessDenied;
  const auto found = files_.find(from);
  if (found == files_.end()) return file_error::kFileNotFound;
  // Keeps the file alive while its old entry is erased. Its bytes, locks and serial move along; a
  // file that was called `to` loses that name and lives on only through other names and open
  // handles.
  std::shared_ptr<Stored> moved = found->second;
  files_.erase(found);
  throughDirectoryLinks_.erase(to);
  files_[to] = std::move(moved);
  return file_error::kNone;
}

int MemorySystemFiles::IdentityOf(const std::string& name, FileIdentity* identity) const {
  // The link itself is identified, not its target; the 2 keeps it apart from the files, whose
  // identities begin with 1.
  if (IsSymbolicLink(name)) {
    *identity = FileIdentity{2, std::hash<std::string>()(name)};
    return file_error::kNone;
  }
  const Stored* stored = Find(name);
  if (stored == nullptr) return file_error::kFileNotFound;
  *identity = FileIdentity{1, stored->serial};
  return file_error::kNone;
}

void MemorySystemFiles::Remove(const std::string& name) {
  files_.erase(name);
  links_.erase(name);
  throughDirectoryLinks_.erase(name);
}

// Compares the Stored's address: a file and its hard link give 2, while a file and its name
// through a directory link give 1, which the opens let pass.
int MemorySystemFiles::Names(const Stored& stored) const {
  return static_cast<int>(std::count_if(files_.begin(), files_.end(), [&](const auto& entry) {
    return entry.second.get() == &stored && throughDirectoryLinks_.count(entry.first) == 0;
  }));
}

MemorySystemFiles::Stored* MemorySystemFiles::Find(const std::string& name) {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : found->second.get();
}

const MemorySystemFiles::Stored* MemorySystemFiles::Find(const std::string& name) const {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : found->second.get();
}

MemorySystemFiles::Stored& MemorySystemFiles::Existing(const std::string& name) {
  Stored* stored = Find(name);
  if (stored == nullptr) throw std::out_of_range("no file " + name);
  return *stored;
}

void MemorySystemFiles::HoldLock(const std::string& name, int64_t offset, int64_t length) {
  // No open file is a null holder, so this lock stands against every handle and none can unlock
  // it.
  Existing(name).locks.push_back(Lock{offset, length, nullptr});
}

void MemorySystemFiles::ReleaseHeldLocks(const std::string& name) {
  std::vector<Lock>& locks = Existing(name).locks;
  locks.erase(std::remove_if(locks.begin(), locks.end(),
                             [](const Lock& lock) { return lock.holder == nullptr; }),
              locks.end());
}

int MemorySystemFiles::LocksOfOpenFiles(int64_t below, bool ofTextFiles) const {
  int count = 0;
  for (const auto& [name, stored] : files_) {
    for (const Lock& lock : stored->locks) {
      count += lock.holder != nullptr && lock.offset < below && lock.ofTextFile == ofTextFiles;
    }
  }
  return count;
}

int MemorySystemFiles::OpenSystemFile(const ShortText& name, FileAccess access, LastLink lastLink,
                                      std::unique_ptr<SystemFile>* file) {
  if (name.WasCut()) return file_error::kNameTooLong;
  std::string key = name.String();
  // A link to a link is followed as the system follows it, up to a limit.
  for (int followed = 0; IsSymbolicLink(key); ++followed) {
    if (lastLink == LastLink::kRefused) return file_error::kSymbolicLink;
    if (followed == 8) return file_error::kPathNotFound;
    key = links_.at(key);
  }
  auto found = files_.find(key);
  if (found == files_.end()) return file_error::kFileNotFound;
  const bool writable = access == FileAccess::kReadWrite;
  if (writable && found->second->readOnly) return file_error::kAccessDenied;
  // A hard link looks like any other name, so it shows only in the number of names the file has.
  if (lastLink == LastLink::kRefused && Names(*found->second) > 1) {
    return file_error::kMoreThanOneLink;
  }
  *file = std::make_unique<MemoryFile>(found->second, writable, mandatoryLocks_);
  return file_error::kNone;
}

int MemorySystemFiles::OpenTextFile(const ShortText& name, TextAccess access,
                                    std::unique_ptr<TextFile>* file) {
  const std::string key = name.String();
  if (name.WasCut()) return file_error::kNameTooLong;
  if (key.empty()) return file_error::kFileNotFound;
  if (IsSymbolicLink(key)) return file_error::kSymbolicLink;
  auto found = files_.find(key);
  if (access == TextAccess::kCreateNew && found != files_.end()) return file_error::kFileExists;
  if (found == files_.end()) {
    if (access != TextAccess::kCreateOrAppend && access != TextAccess::kCreateNew) {
      return file_error::kFileNotFound;
    }
    // Checked before the file is made, as its own name would make the directory seem to exist.
    if (!DirectoryHoldsAFile(files_, key)) return file_error::kPathNotFound;
    found = files_.emplace(key, Made()).first;
  }
  const bool writable = access != TextAccess::kRead;
  if (writable && found->second->readOnly) return file_error::kAccessDenied;
  if (Names(*found->second) > 1) return file_error::kMoreThanOneLink;
  *file = std::make_unique<MemoryTextFile>(found->second, writable, mandatoryLocks_);
  return file_error::kNone;
}

std::map<std::string, std::vector<uint8_t>> MemorySystemFiles::AfterPowerCut(PowerCut cut,
                                                                            uint32_t seed) const {
  // Only bytes can be lost: the names are taken as they stand, so renames and removals hold in
  // every mode. Numbers are drawn in the order of the names and their pending writes, so the same
  // seed over the same files gives the same result.
  std::mt19937 random(seed);
  const auto coin = [&] { return cut == PowerCut::kKeepAll ||
                                 (cut == PowerCut::kKeepSome && (random() & 1) != 0); };
  std::map<std::string, std::vector<uint8_t>> left;
  for (const auto& [name, stored] : files_) {
    std::vector<uint8_t> bytes = stored->durable;
    bool appendsGoOn = true;
    for (const Stored::Pending& write : stored->pending) {
      std::size_t count = write.bytes.size();
      // The first append lost keeps a random part of its start, from nothing to all of it, and
      // later appends are skipped, so the text has no hole. Of three appends of 10 bytes, with the
      // second lost and 4 drawn, 14 bytes are left. Other writes are kept or lost one by one, so a
      // later one may outlast an earlier one.
      if (write.append) {
        if (!appendsGoOn) continue;
        if (!coin()) {
          appendsGoOn = false;
          count = cut == PowerCut::kKeepSome ? random() % (count + 1) : 0;
        }
      } else if (!coin()) {
        continue;
      }
      const std::size_t from = static_cast<std::size_t>(write.offset);
      if (bytes.size() < from + count) bytes.resize(from + count, 0);
      std::copy(write.bytes.begin(), write.bytes.begin() + static_cast<std::ptrdiff_t>(count),
                bytes.begin() + static_cast<std::ptrdiff_t>(from));
    }
    left.emplace(name, std::move(bytes));
  }
  return left;
}
