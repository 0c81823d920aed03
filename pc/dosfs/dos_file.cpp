/*
 * Serves reads, writes, seeks and stamp changes on one open disk file, and puts each transfer
 * through the same gates: count the call, check that the drive holds the file's own medium, ask
 * for an injected fault, then touch the data. Device problems go to the file system's Critical,
 * which runs a small check and can run it again on a retry. A write leaves the directory entry
 * pending; close, Orphan or the destructor passes it on through WriteEntry. Once Orphan has
 * cleared fs_, reads and writes are refused, while seek and stamp calls still answer.
 */
#include "pc/dosfs/dos_file.h"

#include <algorithm>

#include "pc/dosfs/dos_checks.h"
#include "pc/dosfs/dos_file_system.h"
#include "pc/dosfs/share_modes.h"

namespace pc {

namespace {

// IOCTL device information of a disk file: bit 6 set while the file has not been written.
constexpr uint16_t kNotWritten = 0x40;

CriticalError DataError(uint8_t drive, bool write, bool allow_ignore) {
  return DiskError(drive, write, kAreaData, allow_ignore);
}

}  // namespace

DosFile::DosFile(DosFileSystem& fs, CanonicalPath path, std::shared_ptr<Medium> medium,
                 std::unique_ptr<MediumFile> file, uint8_t mode, DosStamp stamp,
                 bool read_only_file)
    : fs_(&fs),
      path_(std::move(path)),
      medium_(std::move(medium)),
      file_(std::move(file)),
      mode_(mode),
      read_only_file_(read_only_file),
      stamp_(stamp) {
  // Paired with the Unregister in DoClose and in the destructor; an orphaned file skips both
  // because its fs_ is null.
  fs_->Register(this);
}

DosFile::~DosFile() {
  if (closed_) return;
  // Dropped without a close (the machine went away): keep what was written, quietly.
  if (fs_ != nullptr) fs_->Unregister(this);
  // Goes straight to the medium file without DoClose's drive checks, so destruction raises no INT
  // 24h.
  WriteEntry();
}

void DosFile::Orphan() {
  // The file system goes away with the machine: the entry is written as a close would.
  WriteEntry();
  // From here Read, Write and ReadAll answer "invalid handle", and Close releases the file without
  // asking for the disk.
  fs_ = nullptr;
}

void DosFile::WriteEntry() {
  // file_ is null after a close. The pending flag is cleared before the work, so Orphan followed
  // by the destructor writes the entry once.
  if (!file_ || !entry_pending_) return;
  entry_pending_ = false;
  // A stamp set by 5701h alone leaves the archive bit as it was; it takes a write to set it.
  if (modified_) file_->MarkArchive();
  file_->SetStamp(stamp_);
}

uint16_t DosFile::DeviceInfo() const {
  // Bits 0-5 hold the drive, 0 for A:. A file on C: (2) gives 42h until it is written and 02h
  // afterwards.
  return static_cast<uint16_t>((path_.drive & 0x3F) | (modified_ ? 0 : kNotWritten));
}

// Must succeed before file_ is used for a transfer. Ignore is not allowed here, unlike in the
// transfer steps that follow it.
DosStatus DosFile::CheckMedium(bool write) {
  const uint8_t drive = path_.drive;
  DosStatus status = fs_->Critical(DataError(drive, write, false), dos_error::kAccessDenied,
                                   [this, drive](int) -> std::optional<uint8_t> {
                                     // Looked up afresh on each attempt, so a disk put back while
                                     // INT 24h is being answered is seen by the retry.
                                     const Drive* d = fs_->drives().Find(drive);
                                     if (d == nullptr || !d->medium())
                                       return device_error::kNotReady;
                                     // Compares identity, not contents. medium_ shares ownership
                                     // of the original, so a new medium cannot turn up at the same
                                     // address and pass for it.
                                     if (d->medium() != medium_) {
                                       return device_error::kInvalidDiskChange;
                                     }
                                     return std::nullopt;
                                   });
  if (status.ok()) fs_->MediaCheck(drive, write);
  return status;
}

// number stays the same over all retries of one call while attempt changes, so a fault can tell a
// new call from a repeated one.
DosStatus DosFile::TransferFault(bool write, uint32_t number) {
  Drive* d = fs_->drives().Find(path_.drive);
  if (d == nullptr) return DosStatus::Ok();
  const FaultCall call = write ? FaultCall::kWrite : FaultCall::kRead;
  // An ignored device error lets the transfer go ahead.
  bool ignored = false;
  return fs_->Critical(
      DataError(path_.drive, write, true), dos_error::kAccessDenied,
      [d, call, number](int attempt) { return d->faults().TransferFault(call, number, attempt); },
      &ignored);
}

void DosFile::Touch() {
  modified_ = true;
  entry_pending_ = true;
  if (!stamp_set_) stamp_ = fs_->Now();
}

uint16_t DosFile::Read(std::span<uint8_t> buf, uint16_t& done) {
  done = 0;
  if (closed_ || fs_ == nullptr) return dos_error::kInvalidHandle;
  if (open_mode::Access(mode_) == open_mode::kWrite) return dos_error::kAccessDenied;
  return DoRead(buf, done).code;
}

DosStatus DosFile::DoRead(std::span<uint8_t> buf, uint16_t& done) {
  // Counted before the checks and outside the retry loop: a call that fails still uses its number,
  // and a retry takes no new one.
  const uint32_t number = fs_->CountCall(path_.drive, FaultCall::kRead);
  if (DosStatus s = CheckMedium(false); !s.ok()) return s;
  if (DosStatus s = TransferFault(false, number); !s.ok()) return s;
  const uint32_t size = file_->Size();
  // With size 10, position 8 and a 16-byte buffer this is 2. At or past the end it is 0, which
  // ends as a successful read of nothing.
  const size_t wanted = position_ < size ? std::min<size_t>(buf.size(), size - position_) : 0;
  MediumResult<uint32_t> read;
  bool ignored = false;
  DosStatus status = fs_->Critical(
      DataError(path_.drive, false, true), dos_error::kAccessDenied,
      [&](int) -> std::optional<uint8_t> {
        read = file_->Read(position_, buf.first(wanted));
        if (read.ok()) return std::nullopt;
        return device_error::kReadFault;
      },
      &ignored);
  if (!status.ok()) return status;
  // After Ignore the last result was a failure and its value means nothing, so the full wanted
  // count is reported and the position moves past it.
  const uint32_t count = ignored ? static_cast<uint32_t>(wanted) : read.value;
  position_ += count;
  done = static_cast<uint16_t>(count);
  return DosStatus::Ok();
}

uint16_t DosFile::Write(std::span<const uint8_t> buf, uint16_t& done) {
  done = 0;
  if (closed_ || fs_ == nullptr) return dos_error::kInvalidHandle;
  if (open_mode::Access(mode_) == open_mode::kRead) return dos_error::kAccessDenied;
  return DoWrite(buf, done).code;
}

DosStatus DosFile::DoWrite(std::span<const uint8_t> buf, uint16_t& done) {
  const uint32_t number = fs_->CountCall(path_.drive, FaultCall::kWrite);
  if (DosStatus s = CheckMedium(true); !s.ok()) return s;
  if (DosStatus s = TransferFault(true, number); !s.ok()) return s;
  Drive* d = fs_->drives().Find(path_.drive);
  bool ignored = false;
  // Comes before the empty-write branch, so cutting or extending the file needs a writable disk
  // too. Protection is read again on each attempt.
  DosStatus writable = fs_->Critical(
      DataError(path_.drive, true, true), dos_error::kAccessDenied,
      [d](int) -> std::optional<uint8_t> {
        if (d->write_protected()) return device_error::kWriteProtect;
        return std::nullopt;
      },
      &ignored);
  if (!writable.ok()) return writable;
  if (ignored) {
    // The handler told DOS to carry on as if the sectors had been written.
    position_ += static_cast<uint32_t>(buf.size());
    done = static_cast<uint16_t>(buf.size());
    return DosStatus::Ok();
  }

  const uint32_t size = file_->Size();
  MediumStatus result = MediumStatus::kOk;
  // Turns just these two results into device errors. Others, such as a full disk, pass as "no
  // device problem" and are judged from result after Critical returns.
  auto host_problem = [&result]() -> std::optional<uint8_t> {
    if (result == MediumStatus::kWriteProtected) return device_error::kWriteProtect;
    if (result == MediumStatus::kIoError) return device_error::kWriteFault;
    return std::nullopt;
  };

  if (buf.empty()) {
    // A write of nothing sets the file's length to the position.
    const uint64_t growth = position_ > size ? position_ - size : 0;
    std::optional<uint64_t> left = d->faults().bytes_left();
    // An extension that does not fit is an error here, whereas a data write that does not fit
    // succeeds with a count of 0.
    if (left && growth > *left) return DosStatus::Error(dos_error::kAccessDenied);
    DosStatus s =
        fs_->Critical(DataError(path_.drive, true, false), dos_error::kAccessDenied, [&](int) {
          result = file_->Resize(position_);
          return host_problem();
        });
    if (!s.ok()) return s;
    if (result != MediumStatus::kOk) return DosStatus::Error(dos_error::kAccessDenied);
    d->faults().TakeBytes(growth);
    // Size 100 and position 40 give 60 bytes back; position 150 would instead have taken a growth
    // of 50 above.
    if (position_ < size) d->faults().GiveBackBytes(size - position_);
    Touch();
    return DosStatus::Ok();
  }

  // A disk that cannot take the whole write takes none of it: AX = 0, no error.
  const uint64_t end = uint64_t{position_} + buf.size();
  // The 64-bit sum keeps an end past 4 GB from wrapping to a small number: FFFFFFF0h plus 20h is
  // 100000010h, and nothing is written.
  if (end > 0xFFFFFFFF) return DosStatus::Ok();
  const uint64_t growth = end > size ? end - size : 0;
  std::optional<uint64_t> left = d->faults().bytes_left();
  // Only bytes past the old end count. Size 100, position 90 and 30 bytes end at 120, a growth of
  // 20; no value in left means no limit.
  if (left && growth > *left) return DosStatus::Ok();
  bool host_ignored = false;
  DosStatus s = fs_->Critical(
      DataError(path_.drive, true, true), dos_error::kAccessDenied,
      [&](int) {
        result = file_->Write(position_, buf);
        return host_problem();
      },
      &host_ignored);
  if (!s.ok()) return s;
  // An ignored host error still moves the position and reports the full count, but takes no space
  // and leaves the stamp alone.
  if (!host_ignored) {
    if (result == MediumStatus::kDiskFull) return DosStatus::Ok();
    if (result != MediumStatus::kOk) return DosStatus::Error(dos_error::kAccessDenied);
    d->faults().TakeBytes(growth);
    Touch();
  }
  position_ += static_cast<uint32_t>(buf.size());
  done = static_cast<uint16_t>(buf.size());
  return DosStatus::Ok();
}

uint16_t DosFile::Seek(uint8_t origin, int32_t offset, uint32_t& pos) {
  pos = position_;
  if (closed_ || !file_) return dos_error::kInvalidHandle;
  if (origin > 2) return dos_error::kInvalidFunction;
  // Origin 0 is the start, 1 the current position, 2 the end. No medium check is made, so seeking
  // works with the disk out.
  const uint32_t base = origin == 0 ? 0 : origin == 1 ? position_ : file_->Size();
  // Positions wrap at 4 GB; one before the start is allowed and makes later transfers fail.
  position_ = base + static_cast<uint32_t>(offset);
  pos = position_;
  return 0;
}

uint16_t DosFile::GetStamp(uint16_t& time, uint16_t& date) {
  if (closed_) return dos_error::kInvalidHandle;
  time = stamp_.time;
  date = stamp_.date;
  return 0;
}

uint16_t DosFile::SetStamp(uint16_t time, uint16_t date) {
  if (closed_) return dos_error::kInvalidHandle;
  stamp_ = {date, time};
  stamp_set_ = true;
  entry_pending_ = true;
  return 0;
}

uint16_t DosFile::Close() {
  if (closed_) return dos_error::kInvalidHandle;
  if (fs_ == nullptr) {
    closed_ = true;
    file_.reset();
    return 0;
  }
  return DoClose().code;
}

DosStatus DosFile::DoClose() {
  // Set before the disk check: even when the close fails, the handle is finished and the
  // destructor will not try the entry again.
  closed_ = true;
  fs_->Unregister(this);
  DosStatus status;
  // A file that was neither written nor stamped closes without needing its disk.
  if (modified_ || stamp_set_) {
    // Closing writes the directory entry: the disk must be the file's and writable.
    const uint8_t drive = path_.drive;
    const uint8_t area = path_.path.size() <= 1 ? kAreaRoot : kAreaData;
    status = fs_->Critical(DiskError(drive, true, area, false), dos_error::kAccessDenied,
                           [this, drive](int) -> std::optional<uint8_t> {
                             const Drive* d = fs_->drives().Find(drive);
                             if (d == nullptr || !d->medium()) return device_error::kNotReady;
                             if (d->medium() != medium_) return device_error::kInvalidDiskChange;
                             if (d->write_protected()) return device_error::kWriteProtect;
                             return std::nullopt;
                           });
    if (status.ok()) {
      fs_->MediaCheck(drive, true);
      WriteEntry();
    }
  }
  // Released on failure as well, which drops an entry that could not be written.
  file_.reset();
  return status;
}

// Leaves position_ alone and takes no call number. A failed read comes back as "access denied"
// without INT 24h; the second resize trims the buffer to what was read.
DosStatus DosFile::ReadAll(std::vector<uint8_t>& bytes) {
  if (closed_ || fs_ == nullptr) return DosStatus::Error(dos_error::kInvalidHandle);
  if (DosStatus s = CheckMedium(false); !s.ok()) return s;
  bytes.resize(file_->Size());
  MediumResult<uint32_t> read = file_->Read(0, bytes);
  if (!read.ok()) return DosStatus::Error(dos_error::kAccessDenied);
  bytes.resize(read.value);
  return DosStatus::Ok();
}

}  // namespace pc
