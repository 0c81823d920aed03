#include "pc/dos_fs.h"

#include <algorithm>
#include <cstring>

#include "pc/dos_file.h"
#include "pc/share_modes.h"

namespace pc {

namespace {

// INT 24h areas (AH bits 2-1).
constexpr uint8_t kAreaFat = 1;
constexpr uint8_t kAreaRoot = 2;
constexpr uint8_t kAreaData = 3;

constexpr uint16_t kNoMoreEntries = 0xFFFF;

CriticalError DiskError(uint8_t drive, bool write, uint8_t area, bool allow_ignore) {
  CriticalError e;
  e.drive = drive;
  e.write = write;
  e.area = area;
  e.allow_ignore = allow_ignore;
  e.allow_retry = true;
  e.allow_fail = true;
  return e;
}

uint8_t DirectoryArea(const DosPath& directory) {
  return directory.empty() ? kAreaRoot : kAreaData;
}

DosStatus Error(uint16_t code) {
  return DosStatus::Error(code);
}

// The DOS error for a medium's answer that is not a device problem.
DosStatus FromMedium(MediumStatus status) {
  switch (status) {
    case MediumStatus::kOk:
      return DosStatus::Ok();
    case MediumStatus::kNotFound:
      return Error(dos_error::kFileNotFound);
    case MediumStatus::kPathNotFound:
      return Error(dos_error::kPathNotFound);
    case MediumStatus::kDirectoryFull:
    case MediumStatus::kDiskFull:
      return Error(dos_error::kCannotMake);
    default:
      return Error(dos_error::kAccessDenied);
  }
}

bool IsDotEntry(const DirEntry& entry) {
  return entry.name.bytes[0] == '.';
}

bool Qualifies(const DirEntry& entry, uint8_t mask, bool volume_only) {
  if (volume_only) return (entry.attributes & dos_attr::kVolume) != 0;
  if (entry.attributes & dos_attr::kVolume) return (mask & dos_attr::kVolume) != 0;
  const uint8_t special = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory;
  return (entry.attributes & special & ~mask) == 0;
}

bool VolumeOnly(uint8_t mask) {
  const uint8_t counted =
      dos_attr::kHidden | dos_attr::kSystem | dos_attr::kVolume | dos_attr::kDirectory;
  return (mask & counted) == dos_attr::kVolume;
}

void FillFound(FindRecord& record, std::string_view name, uint8_t attributes, DosStamp stamp,
               uint32_t size_bytes) {
  record.attributes = attributes;
  record.time = stamp.time;
  record.date = stamp.date;
  record.size_bytes = size_bytes;
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
}

bool StartsWith(const DosPath& path, const DosPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The order of a sorted listing: "." and ".." first, then by name.
bool ListsBefore(const DosName& a, const DosName& b) {
  const bool a_dots = a.bytes[0] == '.';
  const bool b_dots = b.bytes[0] == '.';
  if (a_dots != b_dots) return a_dots;
  return a < b;
}

// The name a find record shows ("NAME.EXT", ".", ".."), or nullopt for anything else.
std::optional<DosName> FoundName(const char (&field)[13]) {
  const std::string_view text(field, strnlen(field, sizeof field));
  if (text == "." || text == "..") {
    DosName dots;
    dots.bytes.fill(' ');
    std::copy(text.begin(), text.end(), dots.bytes.begin());
    return dots;
  }
  return ParseHostName(text);
}

// Where a search goes on in a listing that changed since its last step: behind the entry it
// found last, wherever that entry stands now; if it is gone, behind where it stood in a sorted
// listing. Without a name to go by, at the entry index.
size_t ResumeBehind(const std::vector<DirEntry>& entries, const char (&found)[13], size_t index) {
  const std::optional<DosName> last = FoundName(found);
  if (!last) return index;
  auto at = std::find_if(entries.begin(), entries.end(),
                         [&](const DirEntry& e) { return e.name == *last; });
  if (at != entries.end()) return static_cast<size_t>(at - entries.begin()) + 1;
  auto order = [](const DirEntry& a, const DirEntry& b) { return ListsBefore(a.name, b.name); };
  if (!std::is_sorted(entries.begin(), entries.end(), order)) return index;
  at = std::upper_bound(
      entries.begin(), entries.end(), *last,
      [](const DosName& name, const DirEntry& e) { return ListsBefore(name, e.name); });
  return static_cast<size_t>(at - entries.begin());
}

}  // namespace

DosFileSystem::DosFileSystem(DriveTable& drives, CriticalErrorRaiser& raiser, Clock clock,
                             Notice notice)
    : drives_(drives), raiser_(raiser), clock_(std::move(clock)), notice_(std::move(notice)) {
  for (uint8_t d = 0; d < DriveTable::kDriveCount; ++d) {
    if (const Drive* drive = drives_.Find(d)) cds_media_changes_[d] = drive->media_changes();
  }
  for (uint8_t d = 0; d < DriveTable::kDriveCount; ++d) {
    if (drives_.Find(d)) {
      current_drive_ = d;
      break;
    }
  }
}

DosFileSystem::~DosFileSystem() {
  // Files still open keep their descriptors but can no longer reach this object.
  for (DosFile* file : open_files_) file->Orphan();
}

void DosFileSystem::Register(DosFile* file) {
  open_files_.push_back(file);
}

void DosFileSystem::Unregister(DosFile* file) {
  std::erase(open_files_, file);
}

std::optional<DosStatus> DosFileSystem::Answer(CriticalError& error, uint8_t code,
                                               uint16_t step_error, bool* ignored) {
  // Codes above general failure reach the handler as general failure, the true reason
  // (sharing, lock, disk change) only through 59h, as MS-DOS 4 passes them.
  error.extended = 0;
  error.code = code;
  if (code > device_error::kGeneralFailure) {
    error.extended = static_cast<uint16_t>(dos_error::kFirstDeviceError + code);
    error.code = device_error::kGeneralFailure;
  }
  const CriticalAnswer answer = raiser_.Raise(error);
  if (answer == CriticalAnswer::kRetry && error.allow_retry) return std::nullopt;
  if (answer == CriticalAnswer::kIgnore && error.allow_ignore) {
    if (ignored != nullptr) *ignored = true;
    return DosStatus::Ok();
  }
  return DosStatus::CriticalFail(step_error);
}

DosResult<std::shared_ptr<Medium>> DosFileSystem::MediumFor(uint8_t drive, uint16_t step_error,
                                                            bool changes) {
  Drive* d = drives_.Find(drive);
  if (d == nullptr) return {Error(dos_error::kInvalidDrive), nullptr};
  DosStatus status = Critical(DiskError(drive, false, kAreaFat, false), step_error,
                              [d](int) -> std::optional<uint8_t> {
                                if (d->medium()) return std::nullopt;
                                return device_error::kNotReady;
                              });
  if (!status.ok()) return {status, nullptr};
  MediaCheck(drive, changes);
  return {DosStatus::Ok(), d->medium()};
}

void DosFileSystem::MediaCheck(uint8_t drive, bool changes) {
  Drive* d = drives_.Find(drive);
  if (d == nullptr || !d->medium()) return;
  const std::string found = d->medium()->MediaCheck(changes);
  if (!found.empty() && notice_)
    notice_(std::string("media ") + static_cast<char>('A' + drive) + ": " + found);
}

const DosPath* DosFileSystem::CurrentDirectoryOf(uint8_t drive) {
  Drive* d = drives_.Find(drive);
  if (d == nullptr) return nullptr;
  if (cds_media_changes_[drive] != d->media_changes()) {
    // Another disk: its current directory holds only if the new disk has that directory.
    cds_media_changes_[drive] = d->media_changes();
    if (d->medium() && !cds_[drive].empty()) {
      MediumResult<DirEntry> entry = d->medium()->Stat(cds_[drive]);
      if (!entry.ok() || !entry.value.is_directory()) cds_[drive].clear();
    }
  }
  return &cds_[drive];
}

PathParse DosFileSystem::Canonicalise(std::string_view text) {
  return CanonicalisePath(text, current_drive_,
                          [this](uint8_t drive) { return CurrentDirectoryOf(drive); });
}

DosResult<DosFileSystem::Located> DosFileSystem::Locate(
    std::string_view text, FaultCall call, PathRules rules,
    const std::function<DosStatus(const CanonicalPath&)>& check) {
  PathParse parsed = Canonicalise(text);
  if (parsed.error) return {Error(rules.bad_path != 0 ? rules.bad_path : parsed.error), {}};
  Located located{std::move(parsed.path), nullptr};
  const CanonicalPath& path = located.path;
  if (path.wildcards && rules.wildcards != 0) return {Error(rules.wildcards), {}};
  if (path.device) {
    if (rules.device != 0) return {Error(rules.device), {}};
    return {DosStatus::Ok(), std::move(located)};
  }
  if (check) {
    if (DosStatus s = check(path); !s.ok()) return {s, {}};
  }
  CountCall(path.drive, call);
  DosResult<std::shared_ptr<Medium>> medium =
      MediumFor(path.drive, dos_error::kPathNotFound, rules.changes);
  if (!medium.ok()) return {medium.status, {}};
  located.medium = std::move(medium.value);
  return {DosStatus::Ok(), std::move(located)};
}

uint8_t DosFileSystem::DriveOf(uint8_t drive_number) const {
  return drive_number == 0 ? current_drive_ : static_cast<uint8_t>(drive_number - 1);
}

uint8_t DosFileSystem::SelectDisk(uint8_t drive) {
  if (drives_.Find(drive)) current_drive_ = drive;
  return drives_.LetterCount();
}

DosResult<std::string> DosFileSystem::CurrentDirectory(uint8_t drive_number) {
  const uint8_t drive = DriveOf(drive_number);
  if (drives_.Find(drive) == nullptr) return {Error(dos_error::kInvalidDrive), {}};
  DosResult<std::shared_ptr<Medium>> medium = MediumFor(drive, dos_error::kInvalidDrive);
  if (!medium.ok()) return {medium.status, {}};
  return {DosStatus::Ok(), DosPathToString(*CurrentDirectoryOf(drive))};
}

std::optional<std::string> DosFileSystem::CurrentDirectoryText(uint8_t drive) const {
  if (drives_.Find(drive) == nullptr) return std::nullopt;
  return DosPathToString(cds_[drive]);
}

DosResult<DiskSpace> DosFileSystem::FreeSpace(uint8_t drive_number) {
  const uint8_t drive = DriveOf(drive_number);
  Drive* d = drives_.Find(drive);
  if (d == nullptr) return {Error(dos_error::kInvalidDrive), {}};
  DosResult<std::shared_ptr<Medium>> medium = MediumFor(drive, dos_error::kInvalidDrive);
  if (!medium.ok()) return {medium.status, {}};
  const DiskGeometry geometry = medium.value->Geometry();
  uint32_t free_clusters = medium.value->FreeClusters();
  if (std::optional<uint64_t> left = d->faults().bytes_left()) {
    free_clusters =
        static_cast<uint32_t>(std::min<uint64_t>(free_clusters, *left / geometry.cluster_bytes()));
  }
  DiskSpace space;
  space.sectors_per_cluster = geometry.sectors_per_cluster;
  space.free_clusters = static_cast<uint16_t>(std::min<uint32_t>(free_clusters, 0xFFFF));
  space.bytes_per_sector = geometry.bytes_per_sector;
  space.total_clusters = geometry.total_clusters;
  return {DosStatus::Ok(), space};
}

DosStatus DosFileSystem::CheckWritable(uint8_t drive, uint8_t area, uint16_t step_error) {
  Drive* d = drives_.Find(drive);
  return Critical(DiskError(drive, true, area, false), step_error,
                  [d](int) -> std::optional<uint8_t> {
                    if (!d->medium()) return device_error::kNotReady;
                    if (d->write_protected()) return device_error::kWriteProtect;
                    return std::nullopt;
                  });
}

DosStatus DosFileSystem::NamedFault(uint8_t drive, FaultCall call, const DosName& name,
                                    const FaultRule** sharing) {
  Drive* d = drives_.Find(drive);
  const FaultRule* rule = d->faults().ForCall(call, name);
  if (rule == nullptr) return DosStatus::Ok();
  switch (rule->effect) {
    case FaultEffect::kDosError:
      return Error(rule->code);
    case FaultEffect::kDeviceError: {
      const bool write = call != FaultCall::kOpen && call != FaultCall::kFind &&
                         call != FaultCall::kChdir && call != FaultCall::kAttr;
      // Reading the directory fails: the call reports its path as not found. A rule for one
      // call number hits its first attempt only, so a retry goes through.
      const uint8_t code = rule->code;
      const bool once = rule->nth != 0 && !rule->and_later;
      return Critical(DiskError(drive, write, kAreaRoot, false), dos_error::kPathNotFound,
                      [code, once](int attempt) -> std::optional<uint8_t> {
                        if (once && attempt > 0) return std::nullopt;
                        return code;
                      });
    }
    case FaultEffect::kSharing:
    case FaultEffect::kLock:
      if (sharing != nullptr) *sharing = rule;
      return DosStatus::Ok();
    case FaultEffect::kDiskFull:
    case FaultEffect::kEject:
      break;
  }
  return DosStatus::Ok();
}

uint32_t DosFileSystem::CountCall(uint8_t drive, FaultCall call) {
  Drive* d = drives_.Find(drive);
  if (d == nullptr) return 0;
  const uint32_t number = d->faults().Count(call);
  if (d->faults().EjectDue()) drives_.TakeOut(drive);
  return number;
}

DosStatus DosFileSystem::CheckShared(const CanonicalPath& path, uint8_t mode, bool read_only,
                                     const FaultRule* injected) {
  const uint8_t access = open_mode::Access(mode);
  const uint8_t sharing = open_mode::Sharing(mode);
  auto verdict = [&]() {
    if (injected != nullptr) {
      return sharing == open_mode::kCompatibility ? ShareVerdict::kCritical : ShareVerdict::kDeny;
    }
    for (const DosFile* file : open_files_) {
      if (file->detached() || file->path().drive != path.drive || file->path().path != path.path) {
        continue;
      }
      ShareVerdict v = CheckSharing(open_mode::Sharing(file->mode()),
                                    open_mode::Access(file->mode()), sharing, access, read_only);
      if (v != ShareVerdict::kAllow) return v;
    }
    return ShareVerdict::kAllow;
  };
  const bool lock = injected != nullptr && injected->effect == FaultEffect::kLock;
  const uint16_t code = lock ? dos_error::kLockViolation : dos_error::kSharingViolation;
  const uint8_t device = lock ? device_error::kLockViolation : device_error::kSharingViolation;
  const ShareVerdict first = verdict();
  if (first == ShareVerdict::kAllow) return DosStatus::Ok();
  if (first == ShareVerdict::kDeny) return Error(code);
  // Compatibility-mode opens learn of the conflict through INT 24h, with retry and fail.
  return Critical(DiskError(path.drive, access != open_mode::kRead, kAreaData, false), code,
                  [&](int) -> std::optional<uint8_t> {
                    if (verdict() == ShareVerdict::kAllow) return std::nullopt;
                    return device;
                  });
}

bool DosFileSystem::HoldsCurrentDirectory(const CanonicalPath& path) {
  const DosPath* cds = CurrentDirectoryOf(path.drive);
  return cds != nullptr && StartsWith(*cds, path.path);
}

void DosFileSystem::DetachOpenFiles(const CanonicalPath& path) {
  for (DosFile* file : open_files_) {
    if (file->path().drive == path.drive && StartsWith(file->path().path, path.path)) {
      file->Detach();
    }
  }
}

DosStatus DosFileSystem::MediumFailure(uint8_t drive, MediumStatus status, uint8_t area) {
  if (status != MediumStatus::kWriteProtected && status != MediumStatus::kIoError) {
    return FromMedium(status);
  }
  // The host refused the write after the checks passed: no retry can help.
  CriticalError error = DiskError(drive, true, area, false);
  error.allow_retry = false;
  const uint8_t code = status == MediumStatus::kWriteProtected ? device_error::kWriteProtect
                                                               : device_error::kGeneralFailure;
  return Critical(error, dos_error::kAccessDenied,
                  [code](int) -> std::optional<uint8_t> { return code; });
}

DosStatus DosFileSystem::MakeDirectory(std::string_view text) {
  DosResult<Located> located = Locate(
      text, FaultCall::kMkdir,
      {.wildcards = dos_error::kPathNotFound, .device = dos_error::kAccessDenied, .changes = true});
  if (!located.ok()) return located.status;
  const CanonicalPath& path = located.value.path;
  const std::shared_ptr<Medium>& medium = located.value.medium;
  if (path.is_root()) return Error(dos_error::kAccessDenied);
  if (DosStatus s = NamedFault(path.drive, FaultCall::kMkdir, path.name()); !s.ok()) return s;
  MediumResult<DirEntry> existing = medium->Stat(path.path);
  if (existing.ok()) return Error(dos_error::kAccessDenied);
  if (existing.status == MediumStatus::kPathNotFound) return Error(dos_error::kPathNotFound);

  Drive* d = drives_.Find(path.drive);
  const uint32_t cluster_bytes = medium->Geometry().cluster_bytes();
  if (std::optional<uint64_t> left = d->faults().bytes_left(); left && *left < cluster_bytes) {
    return Error(dos_error::kCannotMake);
  }
  if (DosStatus s =
          CheckWritable(path.drive, DirectoryArea(path.parent()), dos_error::kAccessDenied);
      !s.ok()) {
    return s;
  }
  const MediumStatus made = d->medium()->MakeDirectory(path.path, Now());
  if (made != MediumStatus::kOk)
    return MediumFailure(path.drive, made, DirectoryArea(path.parent()));
  d->faults().TakeBytes(cluster_bytes);
  return DosStatus::Ok();
}

DosStatus DosFileSystem::RemoveDirectory(std::string_view text) {
  // Exactly the drive's current directory: checked before the disk is read.
  auto not_current = [this](const CanonicalPath& path) {
    const DosPath* cds = CurrentDirectoryOf(path.drive);
    return cds != nullptr && *cds == path.path ? Error(dos_error::kCurrentDirectory)
                                               : DosStatus::Ok();
  };
  DosResult<Located> located = Locate(
      text, FaultCall::kRmdir,
      {.wildcards = dos_error::kPathNotFound, .device = dos_error::kPathNotFound, .changes = true},
      not_current);
  if (!located.ok()) return located.status;
  const CanonicalPath& path = located.value.path;
  const std::shared_ptr<Medium>& medium = located.value.medium;
  if (path.is_root()) return Error(dos_error::kAccessDenied);
  if (DosStatus s = NamedFault(path.drive, FaultCall::kRmdir, path.name()); !s.ok()) return s;
  MediumResult<DirEntry> entry = medium->Stat(path.path);
  if (!entry.ok()) return Error(dos_error::kPathNotFound);
  if (!entry.value.is_directory()) return Error(dos_error::kAccessDenied);
  MediumResult<std::vector<DirEntry>> listing = medium->List(path.path);
  if (!listing.ok()) return Error(dos_error::kPathNotFound);
  if (std::any_of(listing.value.begin(), listing.value.end(),
                  [](const DirEntry& e) { return !IsDotEntry(e); })) {
    return Error(dos_error::kAccessDenied);
  }
  if (DosStatus s =
          CheckWritable(path.drive, DirectoryArea(path.parent()), dos_error::kAccessDenied);
      !s.ok()) {
    return s;
  }
  Drive* d = drives_.Find(path.drive);
  DosStatus removed = MediumFailure(path.drive, d->medium()->RemoveDirectory(path.path),
                                    DirectoryArea(path.parent()));
  if (removed.ok()) {
    d->faults().GiveBackBytes(medium->Geometry().cluster_bytes());
    searches_.Removed(path.drive, path.path);
  }
  return removed;
}

DosStatus DosFileSystem::ChangeDirectory(std::string_view text) {
  // Every failure of CHDIR reads as "path not found".
  DosResult<Located> located = Locate(text, FaultCall::kChdir,
                                      {.bad_path = dos_error::kPathNotFound,
                                       .wildcards = dos_error::kPathNotFound,
                                       .device = dos_error::kPathNotFound});
  if (!located.ok()) return located.status;
  const CanonicalPath& path = located.value.path;
  if (!path.is_root()) {
    if (DosStatus s = NamedFault(path.drive, FaultCall::kChdir, path.name()); !s.ok()) return s;
    MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
    if (!entry.ok() || !entry.value.is_directory()) return Error(dos_error::kPathNotFound);
  }
  if (path.TextLength() + 1 > kMaxCurrentDirectoryBytes) {
    return Error(dos_error::kPathNotFound);
  }
  CurrentDirectoryOf(path.drive);
  cds_[path.drive] = path.path;
  return DosStatus::Ok();
}

DosResult<OpenTarget> DosFileSystem::OpenOnMedium(const CanonicalPath& path,
                                                  std::shared_ptr<Medium> medium,
                                                  std::unique_ptr<MediumFile> file, uint8_t mode,
                                                  DosStamp stamp, bool read_only) {
  OpenTarget target;
  target.file = std::make_shared<DosFile>(*this, path, std::move(medium), std::move(file), mode,
                                          stamp, read_only);
  return {DosStatus::Ok(), std::move(target)};
}

DosResult<OpenTarget> DosFileSystem::Create(std::string_view text, uint16_t attributes) {
  // Only read-only, hidden, system and archive; volume labels are not made here.
  const uint8_t attr = static_cast<uint8_t>(attributes);
  auto changeable = [attr](const CanonicalPath&) {
    return attr & ~dos_attr::kChangeable ? Error(dos_error::kAccessDenied) : DosStatus::Ok();
  };
  DosResult<Located> located =
      Locate(text, FaultCall::kCreate, {.wildcards = dos_error::kFileNotFound, .changes = true},
             changeable);
  if (!located.ok()) return {located.status, {}};
  const CanonicalPath& path = located.value.path;
  if (path.device) return {DosStatus::Ok(), OpenTarget{nullptr, path.device}};
  if (path.is_root()) return {Error(dos_error::kAccessDenied), {}};
  const FaultRule* sharing = nullptr;
  if (DosStatus s = NamedFault(path.drive, FaultCall::kCreate, path.name(), &sharing); !s.ok()) {
    return {s, {}};
  }
  MediumResult<DirEntry> existing = located.value.medium->Stat(path.path);
  if (existing.ok()) {
    const DirEntry& e = existing.value;
    const uint8_t hidden_system = dos_attr::kHidden | dos_attr::kSystem;
    if (e.is_directory() || (e.attributes & dos_attr::kReadOnly) ||
        (e.attributes & hidden_system & ~attr)) {
      return {Error(dos_error::kAccessDenied), {}};
    }
  } else if (existing.status == MediumStatus::kPathNotFound) {
    return {Error(dos_error::kPathNotFound), {}};
  }
  if (DosStatus s = CheckShared(path, open_mode::kReadWrite, false, sharing); !s.ok()) {
    return {s, {}};
  }
  if (DosStatus s =
          CheckWritable(path.drive, DirectoryArea(path.parent()), dos_error::kAccessDenied);
      !s.ok()) {
    return {s, {}};
  }
  std::shared_ptr<Medium> now_in_drive = drives_.Find(path.drive)->medium();
  const DosStamp stamp = Now();
  MediumResult<std::unique_ptr<MediumFile>> file =
      now_in_drive->CreateFile(path.path, attr | dos_attr::kArchive, stamp);
  if (!file.ok()) return {MediumFailure(path.drive, file.status, DirectoryArea(path.parent())), {}};
  // A file that is made anew over an old one gives back the old one's room.
  if (existing.ok()) drives_.Find(path.drive)->faults().GiveBackBytes(existing.value.size_bytes);
  return OpenOnMedium(path, now_in_drive, std::move(file.value), open_mode::kReadWrite, stamp,
                      (attr & dos_attr::kReadOnly) != 0);
}

DosResult<OpenTarget> DosFileSystem::Open(std::string_view text, uint8_t mode) {
  if ((mode & 0x0F) > open_mode::kReadWrite || open_mode::Sharing(mode) > open_mode::kDenyNone) {
    return {Error(dos_error::kInvalidAccess), {}};
  }
  DosResult<Located> located =
      Locate(text, FaultCall::kOpen, {.wildcards = dos_error::kFileNotFound});
  if (!located.ok()) return {located.status, {}};
  const CanonicalPath& path = located.value.path;
  if (path.device) return {DosStatus::Ok(), OpenTarget{nullptr, path.device}};
  if (path.is_root()) return {Error(dos_error::kAccessDenied), {}};
  const FaultRule* sharing = nullptr;
  if (DosStatus s = NamedFault(path.drive, FaultCall::kOpen, path.name(), &sharing); !s.ok()) {
    return {s, {}};
  }
  MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
  if (!entry.ok()) return {FromMedium(entry.status), {}};
  const uint8_t access = open_mode::Access(mode);
  const bool read_only = (entry.value.attributes & dos_attr::kReadOnly) != 0;
  if (entry.value.is_directory() || (entry.value.attributes & dos_attr::kVolume) ||
      (read_only && access != open_mode::kRead)) {
    return {Error(dos_error::kAccessDenied), {}};
  }
  if (DosStatus s = CheckShared(path, mode, read_only, sharing); !s.ok()) return {s, {}};
  std::shared_ptr<Medium> now_in_drive = drives_.Find(path.drive)->medium();
  if (!now_in_drive) return {DosStatus::CriticalFail(dos_error::kPathNotFound), {}};
  MediumResult<std::unique_ptr<MediumFile>> file =
      now_in_drive->OpenFile(path.path, access != open_mode::kRead);
  if (!file.ok()) return {FromMedium(file.status), {}};
  return OpenOnMedium(path, now_in_drive, std::move(file.value), mode, entry.value.stamp,
                      read_only);
}

DosStatus DosFileSystem::Delete(std::string_view text) {
  DosResult<Located> located = Locate(
      text, FaultCall::kDelete,
      {.wildcards = dos_error::kPathNotFound, .device = dos_error::kAccessDenied, .changes = true});
  if (!located.ok()) return located.status;
  const CanonicalPath& path = located.value.path;
  // A directory, the root included, does not match the search for a file to delete.
  if (path.is_root()) return Error(dos_error::kFileNotFound);
  if (DosStatus s = NamedFault(path.drive, FaultCall::kDelete, path.name()); !s.ok()) return s;
  MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
  if (!entry.ok()) return FromMedium(entry.status);
  if (entry.value.is_directory()) return Error(dos_error::kFileNotFound);
  const bool read_only = (entry.value.attributes & dos_attr::kReadOnly) != 0;
  if (read_only) return Error(dos_error::kAccessDenied);
  if (DosStatus s = CheckShared(path, open_mode::kReadWrite, read_only, nullptr); !s.ok()) {
    return s;
  }
  if (DosStatus s =
          CheckWritable(path.drive, DirectoryArea(path.parent()), dos_error::kAccessDenied);
      !s.ok()) {
    return s;
  }
  DosStatus deleted =
      MediumFailure(path.drive, drives_.Find(path.drive)->medium()->DeleteFile(path.path),
                    DirectoryArea(path.parent()));
  if (deleted.ok()) {
    DetachOpenFiles(path);
    drives_.Find(path.drive)->faults().GiveBackBytes(entry.value.size_bytes);
  }
  return deleted;
}

DosStatus DosFileSystem::Rename(std::string_view from_text, std::string_view to_text) {
  PathParse from_parsed = Canonicalise(from_text);
  if (from_parsed.error) return Error(from_parsed.error);
  PathParse to_parsed = Canonicalise(to_text);
  if (to_parsed.error) return Error(dos_error::kPathNotFound);
  const CanonicalPath& from = from_parsed.path;
  const CanonicalPath& to = to_parsed.path;
  if (from.wildcards || to.wildcards) return Error(dos_error::kPathNotFound);
  if (from.drive != to.drive) return Error(dos_error::kNotSameDevice);
  if (from.device || to.device) return Error(dos_error::kAccessDenied);
  // A current directory, or a directory above one, keeps its name: renaming it would leave
  // that drive's current directory naming nothing.
  if (HoldsCurrentDirectory(from)) return Error(dos_error::kCurrentDirectory);
  CountCall(from.drive, FaultCall::kRename);
  DosResult<std::shared_ptr<Medium>> medium =
      MediumFor(from.drive, dos_error::kPathNotFound, /*changes=*/true);
  if (!medium.ok()) return medium.status;
  if (DosStatus s = NamedFault(from.drive, FaultCall::kRename, from.name()); !s.ok()) return s;
  MediumResult<DirEntry> source = medium.value->Stat(from.path);
  if (!source.ok()) return FromMedium(source.status);
  if (to.is_root()) return Error(dos_error::kAccessDenied);
  if (DosStatus s = NamedFault(to.drive, FaultCall::kRename, to.name()); !s.ok()) return s;
  if (to.path.size() > 1) {
    MediumResult<DirEntry> parent = medium.value->Stat(to.parent());
    if (!parent.ok() || !parent.value.is_directory()) return Error(dos_error::kPathNotFound);
  }
  MediumResult<DirEntry> target = medium.value->Stat(to.path);
  if (target.ok()) return Error(dos_error::kAccessDenied);
  if (target.status == MediumStatus::kPathNotFound) return Error(dos_error::kPathNotFound);
  if (source.value.is_directory()) {
    // A directory keeps its parent: its ".." entry would point at the old one.
    if (from.parent() != to.parent()) return Error(dos_error::kAccessDenied);
    if (to.TextLength() + 1 > kMaxCurrentDirectoryBytes) {
      return Error(dos_error::kAccessDenied);
    }
  } else {
    const bool read_only = (source.value.attributes & dos_attr::kReadOnly) != 0;
    if (DosStatus s = CheckShared(from, open_mode::kReadWrite, read_only, nullptr); !s.ok()) {
      return s;
    }
  }
  if (DosStatus s = CheckWritable(from.drive, DirectoryArea(to.parent()), dos_error::kAccessDenied);
      !s.ok()) {
    return s;
  }
  DosStatus renamed =
      MediumFailure(from.drive, drives_.Find(from.drive)->medium()->Rename(from.path, to.path),
                    DirectoryArea(to.parent()));
  if (renamed.ok()) {
    DetachOpenFiles(from);
    if (source.value.is_directory()) searches_.Renamed(from.drive, from.path, to.path);
  }
  return renamed;
}

DosResult<uint16_t> DosFileSystem::GetAttributes(std::string_view text) {
  DosResult<Located> located =
      Locate(text, FaultCall::kAttr,
             {.wildcards = dos_error::kPathNotFound, .device = dos_error::kFileNotFound});
  if (!located.ok()) return {located.status, 0};
  const CanonicalPath& path = located.value.path;
  if (path.is_root()) return {DosStatus::Ok(), dos_attr::kDirectory};
  if (DosStatus s = NamedFault(path.drive, FaultCall::kAttr, path.name()); !s.ok()) return {s, 0};
  MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
  if (!entry.ok()) return {FromMedium(entry.status), 0};
  return {DosStatus::Ok(), entry.value.attributes};
}

DosStatus DosFileSystem::SetAttributes(std::string_view text, uint16_t attributes) {
  auto changeable = [attributes](const CanonicalPath&) {
    return attributes & ~uint16_t{dos_attr::kChangeable} ? Error(dos_error::kAccessDenied)
                                                         : DosStatus::Ok();
  };
  DosResult<Located> located = Locate(
      text, FaultCall::kAttr,
      {.wildcards = dos_error::kPathNotFound, .device = dos_error::kAccessDenied, .changes = true},
      changeable);
  if (!located.ok()) return located.status;
  const CanonicalPath& path = located.value.path;
  if (path.is_root()) return Error(dos_error::kAccessDenied);
  if (DosStatus s = NamedFault(path.drive, FaultCall::kAttr, path.name()); !s.ok()) return s;
  MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
  if (!entry.ok()) return FromMedium(entry.status);
  if (DosStatus s =
          CheckWritable(path.drive, DirectoryArea(path.parent()), dos_error::kAccessDenied);
      !s.ok()) {
    return s;
  }
  const uint8_t kept = entry.value.attributes & dos_attr::kDirectory;
  return MediumFailure(path.drive,
                       drives_.Find(path.drive)
                           ->medium()
                           ->SetAttributes(path.path, static_cast<uint8_t>(attributes) | kept),
                       DirectoryArea(path.parent()));
}

DosStatus DosFileSystem::FindFirst(std::string_view text, uint8_t mask, std::span<uint8_t> dta) {
  if (dta.size() < kFindRecordBytes) return Error(dos_error::kNoMoreFiles);
  DosResult<Located> located = Locate(text, FaultCall::kFind, {});
  if (!located.ok()) return located.status;
  const CanonicalPath& path = located.value.path;
  FindRecord record{};
  record.drive = static_cast<uint8_t>(path.drive + 1);
  record.search_attributes = mask;
  record.entry_index = kNoMoreEntries;
  const bool volume_only = VolumeOnly(mask);

  if (path.device && !(mask & dos_attr::kVolume)) {
    // A character device answers for itself, whatever the directory in front of it.
    std::memcpy(record.pattern, path.name().bytes.data(), sizeof record.pattern);
    FillFound(record, DeviceName(*path.device), dos_attr::kDevice, Now(), 0);
    std::memcpy(dta.data(), &record, sizeof record);
    return DosStatus::Ok();
  }
  std::shared_ptr<Medium> medium = located.value.medium;
  if (!medium) {
    CountCall(path.drive, FaultCall::kFind);
    DosResult<std::shared_ptr<Medium>> in_drive = MediumFor(path.drive, dos_error::kPathNotFound);
    if (!in_drive.ok()) return in_drive.status;
    medium = std::move(in_drive.value);
  }
  if (path.is_root()) return Error(dos_error::kNoMoreFiles);
  if (DosStatus s = NamedFault(path.drive, FaultCall::kFind, path.name()); !s.ok()) return s;
  std::memcpy(record.pattern, path.name().bytes.data(), sizeof record.pattern);

  if (!path.wildcards && !(mask & dos_attr::kVolume)) {
    // One name can match one entry only: it is looked up instead of searched for, and find
    // next has nothing more to give.
    MediumResult<DirEntry> entry = medium->Stat(path.path);
    if (!entry.ok() && entry.status != MediumStatus::kNotFound) {
      return Error(dos_error::kPathNotFound);
    }
    record.directory_id = searches_.IdOf(path.drive, path.parent());
    const bool found = entry.ok() && Qualifies(entry.value, mask, false);
    if (found) {
      FillFound(record, entry.value.name.ToString(), entry.value.attributes, entry.value.stamp,
                entry.value.is_directory() ? 0 : entry.value.size_bytes);
    }
    std::memcpy(dta.data(), &record, sizeof record);
    return found ? DosStatus::Ok() : Error(dos_error::kNoMoreFiles);
  }

  // A volume-label search looks in the root whatever the path says.
  const DosPath directory = volume_only ? DosPath{} : path.parent();
  MediumResult<std::vector<DirEntry>> listing = medium->List(directory);
  if (!listing.ok()) return Error(dos_error::kPathNotFound);
  record.directory_id = searches_.IdOf(path.drive, directory);
  const DirectorySearches::Listing kept =
      searches_.Keep(record.directory_id, medium, std::move(listing.value));
  record.listing_version = kept.version;
  return WalkListing(record, *kept.entries, 0, dta);
}

DosStatus DosFileSystem::FindNext(std::span<uint8_t> dta) {
  if (dta.size() < kFindRecordBytes) return Error(dos_error::kNoMoreFiles);
  FindRecord record;
  std::memcpy(&record, dta.data(), sizeof record);
  const DirectorySearches::Directory* directory = searches_.Find(record.directory_id);
  if (record.drive == 0 || record.drive > DriveTable::kDriveCount ||
      record.entry_index == kNoMoreEntries || directory == nullptr ||
      directory->drive != record.drive - 1) {
    return Error(dos_error::kNoMoreFiles);
  }
  const uint8_t drive = static_cast<uint8_t>(record.drive - 1);
  DosResult<std::shared_ptr<Medium>> medium = MediumFor(drive, dos_error::kNoMoreFiles);
  if (!medium.ok()) return medium.status;
  MediumResult<DirectorySearches::Listing> listing =
      searches_.Current(record.directory_id, medium.value);
  if (!listing.ok()) return Error(dos_error::kNoMoreFiles);
  const std::vector<DirEntry>& entries = *listing.value.entries;
  size_t start = std::min<size_t>(record.entry_index, entries.size());
  if (listing.value.version != record.listing_version) {
    // The directory changed since the search's last step: go on behind the entry found last,
    // which the record still names.
    start = ResumeBehind(entries, record.name, start);
    record.listing_version = listing.value.version;
  }
  return WalkListing(record, entries, start, dta);
}

DosStatus DosFileSystem::WalkListing(FindRecord& record, const std::vector<DirEntry>& entries,
                                     size_t start, std::span<uint8_t> dta) {
  DosName pattern;
  std::memcpy(pattern.bytes.data(), record.pattern, pattern.bytes.size());
  const bool volume_only = VolumeOnly(record.search_attributes);
  // A DOS directory holds fewer entries than the index can count; a host folder may not.
  const size_t end = std::min<size_t>(entries.size(), kNoMoreEntries - 1);
  for (size_t i = start; i < end; ++i) {
    const DirEntry& entry = entries[i];
    if (!MatchesPattern(pattern, entry.name) ||
        !Qualifies(entry, record.search_attributes, volume_only)) {
      continue;
    }
    record.entry_index = static_cast<uint16_t>(i + 1);
    FillFound(record, entry.name.ToString(), entry.attributes, entry.stamp,
              entry.is_directory() ? 0 : entry.size_bytes);
    std::memcpy(dta.data(), &record, sizeof record);
    return DosStatus::Ok();
  }
  record.entry_index = kNoMoreEntries;
  std::memcpy(dta.data(), &record, sizeof record);
  return Error(dos_error::kNoMoreFiles);
}

}  // namespace pc
