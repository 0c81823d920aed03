/*
 * Carries out the DOS calls that work on drives and names: current drive and directory, free
 * space, and making, opening, deleting and renaming files and directories. Most path calls start
 * in Locate, which parses the text, refuses what the call cannot take, counts the call, gets the
 * medium and applies faults tied to the name. The call then judges the directory entry itself, and
 * changes go through ChangeOnMedium. Create and Open end in OpenOnMedium, whose DosFile refers
 * back to this object. Calls share the current drive, a current directory per drive, the open file
 * list and the searches, so a successful removal or rename has to update what it affects.
 */
#include "pc/dosfs/dos_file_system.h"

#include <algorithm>
#include <cstring>

#include "pc/dosfs/dos_checks.h"
#include "pc/dosfs/dos_file.h"
#include "pc/dosfs/share_modes.h"

namespace pc {

namespace {

DosStatus Error(uint16_t code) {
  return DosStatus::Error(code);
}

// Looking at the first byte covers both "." and "..", so RemoveDirectory can treat a directory
// holding just these two as empty.
bool IsDotEntry(const DirEntry& entry) {
  return entry.name.bytes[0] == '.';
}

// Compares element by element, so {A, B, C} starts with {A, B}. A path also starts with itself,
// and an empty prefix matches any path.
bool StartsWith(const DosPath& path, const DosPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

DosFileSystem::DosFileSystem(DriveTable& drives, CriticalErrorRaiser& raiser, Clock clock,
                             Notice notice)
    : drives_(drives), raiser_(raiser), clock_(std::move(clock)), notice_(std::move(notice)) {
  // Takes the present change counts as the baseline. Otherwise the first use of a drive could look
  // like a change of disk.
  for (uint8_t d = 0; d < DriveTable::kDriveCount; ++d) {
    if (const Drive* drive = drives_.Find(d)) cds_media_changes_[d] = drive->media_changes();
  }
  // The lowest drive that exists becomes the current one. If there is none, current_drive_ keeps
  // its earlier value.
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

// The list holds plain pointers and owns nothing. While this object lives, a DosFile must be
// unregistered before it is destroyed, or DetachOpenFiles and the destructor would follow a dead
// pointer.
void DosFileSystem::Register(DosFile* file) {
  open_files_.push_back(file);
}

void DosFileSystem::Unregister(DosFile* file) {
  std::erase(open_files_, file);
}

// Gives the medium in a drive, or a status when there is none. A drive that does not exist fails
// with kInvalidDrive whatever step_error says. The result is a shared pointer, so the medium stays
// alive for the caller even if the drive lets go of it.
DosResult<std::shared_ptr<Medium>> DosFileSystem::MediumFor(uint8_t drive, uint16_t step_error,
                                                            bool changes) {
  Drive* d = drives_.Find(drive);
  if (d == nullptr) return {Error(dos_error::kInvalidDrive), nullptr};
  // The attempt reports kNotReady for an empty drive and nothing when a medium is present. It asks
  // the drive each time it runs, so a disk put in between two attempts is seen.
  DosStatus status = Critical(DiskError(drive, false, kAreaFat, false), step_error,
                              [d](int) -> std::optional<uint8_t> {
                                if (d->medium()) return std::nullopt;
                                return device_error::kNotReady;
                              });
  if (!status.ok()) return {status, nullptr};
  MediaCheck(drive, changes);
  return {DosStatus::Ok(), d->medium()};
}

// Does nothing for a missing drive or an empty one. A finding is passed on only if a notice
// callback was given; for drive 2 the text begins "media C: ".
void DosFileSystem::MediaCheck(uint8_t drive, bool changes) {
  Drive* d = drives_.Find(drive);
  if (d == nullptr || !d->medium()) return;
  const std::string found = d->medium()->MediaCheck(changes);
  if (!found.empty() && notice_)
    notice_(std::string("media ") + static_cast<char>('A' + drive) + ": " + found);
}

// Returns a pointer into cds_, or null if the drive does not exist. This is more than a lookup: it
// may clear the stored directory after a disk change, so callers that need a current answer come
// here instead of reading cds_.
const DosPath* DosFileSystem::CurrentDirectoryOf(uint8_t drive) {
  Drive* d = drives_.Find(drive);
  if (d == nullptr) return nullptr;
  if (cds_media_changes_[drive] != d->media_changes()) {
    // Another disk: its current directory holds only if the new disk has that directory.
    cds_media_changes_[drive] = d->media_changes();
    // An empty path is the root and needs no check. With no medium in the drive the stored
    // directory stays as it is.
    if (d->medium() && !cds_[drive].empty()) {
      // Asks the medium directly, not through MediumFor, so this check is neither counted as a
      // call nor run through Critical.
      MediumResult<DirEntry> entry = d->medium()->Stat(cds_[drive]);
      if (!entry.ok() || !entry.value.is_directory()) cds_[drive].clear();
    }
  }
  return &cds_[drive];
}

// The parser gets current directories through a callback, so a drive's directory is checked
// against a changed disk when the parser asks for it.
PathParse DosFileSystem::Canonicalise(std::string_view text) {
  return CanonicalisePath(text, current_drive_,
                          [this](uint8_t drive) { return CurrentDirectoryOf(drive); });
}

// Common first half of the path calls. In rules, a zero for wildcards or device means that the
// call does not refuse them here, and a zero bad_path keeps the parser's own error. On success the
// medium is set, except for a device.
DosResult<DosFileSystem::Located> DosFileSystem::Locate(
    std::string_view text, FaultCall call, PathRules rules,
    const std::function<DosStatus(const CanonicalPath&)>& check) {
  PathParse parsed = Canonicalise(text);
  if (parsed.error) return {Error(rules.bad_path != 0 ? rules.bad_path : parsed.error), {}};
  Located located{std::move(parsed.path), nullptr};
  const CanonicalPath& path = located.path;
  if (path.wildcards && rules.wildcards != 0) return {Error(rules.wildcards), {}};
  // A device leaves with a null medium, before the check, the count and the faults. Callers that
  // allow devices must therefore test path.device before they touch the medium.
  if (path.device) {
    if (rules.device != 0) return {Error(rules.device), {}};
    return {DosStatus::Ok(), std::move(located)};
  }
  // Runs before the count and before the medium is fetched, so a call refused here is not counted
  // and does not reach the disk.
  if (check) {
    if (DosStatus s = check(path); !s.ok()) return {s, {}};
  }
  // Counted before the drive is tried, so a call that fails for want of a medium still counts.
  CountCall(path.drive, call);
  DosResult<std::shared_ptr<Medium>> medium =
      MediumFor(path.drive, dos_error::kPathNotFound, rules.changes);
  if (!medium.ok()) return {medium.status, {}};
  located.medium = std::move(medium.value);
  // The root has no name for a fault to match. For other paths NamedFault may also fill in
  // located.sharing, which Create and Open hand on to CheckShared.
  if (!path.is_root()) {
    if (DosStatus s = NamedFault(path.drive, call, path.name(), &located.sharing); !s.ok()) {
      return {s, {}};
    }
  }
  return {DosStatus::Ok(), std::move(located)};
}

// Maps DOS drive numbers to indexes: 0 is the current drive, 1 is index 0 (A:), 3 is index 2 (C:).
// Whether the drive exists is left to the caller.
uint8_t DosFileSystem::DriveOf(uint8_t drive_number) const {
  return drive_number == 0 ? current_drive_ : static_cast<uint8_t>(drive_number - 1);
}

// A drive that does not exist is ignored without an error. The return value is the letter count
// either way, so it does not tell whether the switch took place.
uint8_t DosFileSystem::SelectDisk(uint8_t drive) {
  if (drives_.Find(drive)) current_drive_ = drive;
  return drives_.LetterCount();
}

DosResult<std::string> DosFileSystem::CurrentDirectory(uint8_t drive_number) {
  const uint8_t drive = DriveOf(drive_number);
  if (drives_.Find(drive) == nullptr) return {Error(dos_error::kInvalidDrive), {}};
  DosResult<std::shared_ptr<Medium>> medium = MediumFor(drive, dos_error::kInvalidDrive);
  if (!medium.ok()) return {medium.status, {}};
  // Comes after MediumFor on purpose: with a medium present, a directory remembered from an
  // earlier disk can be checked before it is reported. The pointer is not null because the drive
  // was found above.
  return {DosStatus::Ok(), DosPathToString(*CurrentDirectoryOf(drive))};
}

// Reads the stored text without touching the medium or raising an error. After a disk change it
// can still name the old directory until CurrentDirectoryOf next runs for that drive.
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
  // A byte limit set in the drive's faults can lower the free space, never raise it. The division
  // rounds down: with 2500 bytes left and clusters of 1024 bytes, at most 2 clusters are free.
  if (std::optional<uint64_t> left = d->faults().bytes_left()) {
    free_clusters =
        static_cast<uint32_t>(std::min<uint64_t>(free_clusters, *left / geometry.cluster_bytes()));
  }
  DiskSpace space;
  space.sectors_per_cluster = geometry.sectors_per_cluster;
  // The result field has 16 bits, so the count is capped. 70000 clusters read as 65535, where a
  // bare cast would give 4464.
  space.free_clusters = static_cast<uint16_t>(std::min<uint32_t>(free_clusters, 0xFFFF));
  space.bytes_per_sector = geometry.bytes_per_sector;
  space.total_clusters = geometry.total_clusters;
  return {DosStatus::Ok(), space};
}

// True if the path is the drive's current directory or lies above it. With \A\B current, \A and
// \A\B give true and \A\B\C gives false.
bool DosFileSystem::HoldsCurrentDirectory(const CanonicalPath& path) {
  const DosPath* cds = CurrentDirectoryOf(path.drive);
  return cds != nullptr && StartsWith(*cds, path.path);
}

// Covers the path itself and everything below it, so renaming a directory also reaches files open
// inside it. Detach must leave open_files_ unchanged, because the loop is walking that list.
void DosFileSystem::DetachOpenFiles(const CanonicalPath& path) {
  for (DosFile* file : open_files_) {
    if (file->path().drive == path.drive && StartsWith(file->path().path, path.path)) {
      file->Detach();
    }
  }
}

DosStatus DosFileSystem::MakeDirectory(std::string_view text) {
  DosResult<Located> located = Locate(
      text, FaultCall::kMkdir,
      {.wildcards = dos_error::kPathNotFound, .device = dos_error::kAccessDenied, .changes = true});
  if (!located.ok()) return located.status;
  const CanonicalPath& path = located.value.path;
  const std::shared_ptr<Medium>& medium = located.value.medium;
  if (path.is_root()) return Error(dos_error::kAccessDenied);
  MediumResult<DirEntry> existing = medium->Stat(path.path);
  if (existing.ok()) return Error(dos_error::kAccessDenied);
  // Here part of the way to the new name is missing. Other failures of Stat go on, since a name
  // that does not exist yet is the normal case.
  if (existing.status == MediumStatus::kPathNotFound) return Error(dos_error::kPathNotFound);

  Drive* d = drives_.Find(path.drive);
  const uint32_t cluster_bytes = medium->Geometry().cluster_bytes();
  // A new directory costs one cluster. The limit is tested before anything is written, exactly one
  // cluster left is enough, and a drive without a limit skips the test.
  if (std::optional<uint64_t> left = d->faults().bytes_left(); left && *left < cluster_bytes) {
    return Error(dos_error::kCannotMake);
  }
  // The change is made on the medium passed to the action, which need not be the one Locate found.
  DosStatus made = ChangeOnMedium(path.drive, path.parent(), [&](Medium& now_in_drive) {
    return now_in_drive.MakeDirectory(path.path, Now());
  });
  // Charged only after success, so a failed attempt costs nothing.
  if (made.ok()) d->faults().TakeBytes(cluster_bytes);
  return made;
}

DosStatus DosFileSystem::RemoveDirectory(std::string_view text) {
  // Exactly the drive's current directory: checked before the disk is read.
  auto not_current = [this](const CanonicalPath& path) {
    // Only an exact match is refused here. A directory above the current one is not empty, so the
    // listing below turns it down with kAccessDenied instead.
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
  MediumResult<DirEntry> entry = medium->Stat(path.path);
  if (!entry.ok()) return Error(dos_error::kPathNotFound);
  if (!entry.value.is_directory()) return Error(dos_error::kAccessDenied);
  MediumResult<std::vector<DirEntry>> listing = medium->List(path.path);
  if (!listing.ok()) return Error(dos_error::kPathNotFound);
  if (std::any_of(listing.value.begin(), listing.value.end(),
                  [](const DirEntry& e) { return !IsDotEntry(e); })) {
    return Error(dos_error::kAccessDenied);
  }
  DosStatus removed = ChangeOnMedium(path.drive, path.parent(), [&](Medium& now_in_drive) {
    return now_in_drive.RemoveDirectory(path.path);
  });
  // One cluster goes back, matching what MakeDirectory took, and searches_ is told that the
  // directory is gone.
  if (removed.ok()) {
    drives_.Find(path.drive)->faults().GiveBackBytes(medium->Geometry().cluster_bytes());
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
  // The root has no entry to look up, so having a medium is enough.
  if (!path.is_root()) {
    MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
    if (!entry.ok() || !entry.value.is_directory()) return Error(dos_error::kPathNotFound);
  }
  // One more than the text length has to fit, so a path exactly as long as the limit is refused.
  if (path.TextLength() + 1 > kMaxCurrentDirectoryBytes) {
    return Error(dos_error::kPathNotFound);
  }
  // Called for its side effect: it records the present media change count first, so the directory
  // stored next is not taken for one left from an earlier disk.
  CurrentDirectoryOf(path.drive);
  // Only the directory of the path's own drive changes; current_drive_ stays as it is.
  cds_[path.drive] = path.path;
  return DosStatus::Ok();
}

// Wraps an opened medium file in a DosFile. The file shares ownership of its medium and takes over
// the MediumFile, but holds this object only by reference, which is why the destructor orphans
// files still open.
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
  // A device gives a target with no file. Locate returned before running the attribute check, so
  // the attributes have no effect on it.
  if (path.device) return {DosStatus::Ok(), OpenTarget{nullptr, path.device}};
  if (path.is_root()) return {Error(dos_error::kAccessDenied), {}};
  const FaultRule* sharing = located.value.sharing;
  MediumResult<DirEntry> existing = located.value.medium->Stat(path.path);
  if (existing.ok()) {
    // An existing file may be replaced only if it is not read-only and the caller also asks for
    // each hidden or system bit it has. A hidden file (0x02) created with attributes 0 leaves 0x02
    // after the mask and is denied; with 0x02 requested nothing is left and it passes.
    const DirEntry& e = existing.value;
    const uint8_t hidden_system = dos_attr::kHidden | dos_attr::kSystem;
    if (e.is_directory() || (e.attributes & dos_attr::kReadOnly) ||
        (e.attributes & hidden_system & ~attr)) {
      return {Error(dos_error::kAccessDenied), {}};
    }
  } else if (existing.status == MediumStatus::kPathNotFound) {
    return {Error(dos_error::kPathNotFound), {}};
  }
  // Checked as a read/write open, before the medium is changed, so a sharing conflict leaves the
  // old file's contents alone.
  if (DosStatus s = CheckShared(path, open_mode::kReadWrite, false, sharing); !s.ok()) {
    return {s, {}};
  }
  // Both are declared outside the action because it fills them in. The time is taken when the
  // action runs, so the DosFile gets the same stamp as the directory entry.
  DosStamp stamp;
  MediumResult<std::unique_ptr<MediumFile>> file;
  DosStatus made = ChangeOnMedium(path.drive, path.parent(), [&](Medium& now_in_drive) {
    stamp = Now();
    file = now_in_drive.CreateFile(path.path, attr | dos_attr::kArchive, stamp);
    return file.status;
  });
  if (!made.ok()) return {made, {}};
  // Read again after the change, so that the DosFile is tied to the medium now in the drive and
  // not to the one looked up earlier.
  std::shared_ptr<Medium> now_in_drive = drives_.Find(path.drive)->medium();
  // A file that is made anew over an old one gives back the old one's room.
  if (existing.ok()) drives_.Find(path.drive)->faults().GiveBackBytes(existing.value.size_bytes);
  // The handle is read/write even if the new file is marked read-only; the attribute is passed
  // along separately.
  return OpenOnMedium(path, now_in_drive, std::move(file.value), open_mode::kReadWrite, stamp,
                      (attr & dos_attr::kReadOnly) != 0);
}

DosResult<OpenTarget> DosFileSystem::Open(std::string_view text, uint8_t mode) {
  // Tested before the name is parsed, so a bad mode wins over a bad path. The low four bits are
  // compared as a whole: access 3 fails, and so does any mode with bit 3 set.
  if ((mode & 0x0F) > open_mode::kReadWrite || open_mode::Sharing(mode) > open_mode::kDenyNone) {
    return {Error(dos_error::kInvalidAccess), {}};
  }
  DosResult<Located> located =
      Locate(text, FaultCall::kOpen, {.wildcards = dos_error::kFileNotFound});
  if (!located.ok()) return {located.status, {}};
  const CanonicalPath& path = located.value.path;
  if (path.device) return {DosStatus::Ok(), OpenTarget{nullptr, path.device}};
  if (path.is_root()) return {Error(dos_error::kAccessDenied), {}};
  const FaultRule* sharing = located.value.sharing;
  MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
  if (!entry.ok()) return {FromMedium(entry.status), {}};
  const uint8_t access = open_mode::Access(mode);
  const bool read_only = (entry.value.attributes & dos_attr::kReadOnly) != 0;
  // Directories and volume labels cannot be opened at all, and a read-only file only for reading.
  if (entry.value.is_directory() || (entry.value.attributes & dos_attr::kVolume) ||
      (read_only && access != open_mode::kRead)) {
    return {Error(dos_error::kAccessDenied), {}};
  }
  if (DosStatus s = CheckShared(path, mode, read_only, sharing); !s.ok()) return {s, {}};
  // The drive is asked again after the sharing check instead of relying on the medium from Locate.
  // It may be empty by now, which ends the call as a failed critical error.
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
  MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
  if (!entry.ok()) return FromMedium(entry.status);
  if (entry.value.is_directory()) return Error(dos_error::kFileNotFound);
  const bool read_only = (entry.value.attributes & dos_attr::kReadOnly) != 0;
  if (read_only) return Error(dos_error::kAccessDenied);
  // No sharing rule is passed: the one Locate may have found is used by Create and Open alone.
  if (DosStatus s = CheckShared(path, open_mode::kReadWrite, read_only, nullptr); !s.ok()) {
    return s;
  }
  DosStatus deleted = ChangeOnMedium(path.drive, path.parent(), [&](Medium& now_in_drive) {
    return now_in_drive.DeleteFile(path.path);
  });
  // Open files are detached and the space is given back only once the entry is really gone. The
  // size comes from the entry read before the deletion.
  if (deleted.ok()) {
    DetachOpenFiles(path);
    drives_.Find(path.drive)->faults().GiveBackBytes(entry.value.size_bytes);
  }
  return deleted;
}

// Does the steps of Locate by hand, because two names share one medium and one count. The order of
// the tests decides which error wins when several apply; for example, different drives are
// reported before a device name.
DosStatus DosFileSystem::Rename(std::string_view from_text, std::string_view to_text) {
  PathParse from_parsed = Canonicalise(from_text);
  if (from_parsed.error) return Error(from_parsed.error);
  PathParse to_parsed = Canonicalise(to_text);
  // An unusable target name reads as "path not found", while an error in the source name is passed
  // on unchanged.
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
  // Either name can trigger a fault. The target's turn comes after the source is known to exist
  // and after the root, which has no name, is ruled out.
  if (DosStatus s = NamedFault(from.drive, FaultCall::kRename, from.name()); !s.ok()) return s;
  MediumResult<DirEntry> source = medium.value->Stat(from.path);
  if (!source.ok()) return FromMedium(source.status);
  if (to.is_root()) return Error(dos_error::kAccessDenied);
  if (DosStatus s = NamedFault(to.drive, FaultCall::kRename, to.name()); !s.ok()) return s;
  // A target directly below the root has the root as parent, which always exists, so only deeper
  // targets need this look.
  if (to.path.size() > 1) {
    MediumResult<DirEntry> parent = medium.value->Stat(to.parent());
    if (!parent.ok() || !parent.value.is_directory()) return Error(dos_error::kPathNotFound);
  }
  MediumResult<DirEntry> target = medium.value->Stat(to.path);
  // Nothing is overwritten. Renaming a file to its own name ends here too, because the target is
  // then the source itself.
  if (target.ok()) return Error(dos_error::kAccessDenied);
  if (target.status == MediumStatus::kPathNotFound) return Error(dos_error::kPathNotFound);
  if (source.value.is_directory()) {
    // A directory keeps its parent: its ".." entry would point at the old one.
    if (from.parent() != to.parent()) return Error(dos_error::kAccessDenied);
    // The same limit as in ChangeDirectory: under a longer name the directory could no longer be
    // made current.
    if (to.TextLength() + 1 > kMaxCurrentDirectoryBytes) {
      return Error(dos_error::kAccessDenied);
    }
  } else {
    const bool read_only = (source.value.attributes & dos_attr::kReadOnly) != 0;
    if (DosStatus s = CheckShared(from, open_mode::kReadWrite, read_only, nullptr); !s.ok()) {
      return s;
    }
  }
  DosStatus renamed = ChangeOnMedium(from.drive, to.parent(), [&](Medium& now_in_drive) {
    return now_in_drive.Rename(from.path, to.path);
  });
  if (renamed.ok()) {
    // For a directory this detaches the files open anywhere below it, since their stored paths
    // begin with the old name. Searches are told only about directories.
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
  // The root has no directory entry to read, so its answer is fixed. A medium still had to be
  // present, as Locate has already asked for it.
  if (path.is_root()) return {DosStatus::Ok(), dos_attr::kDirectory};
  MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
  if (!entry.ok()) return {FromMedium(entry.status), 0};
  return {DosStatus::Ok(), entry.value.attributes};
}

DosStatus DosFileSystem::SetAttributes(std::string_view text, uint16_t attributes) {
  // Tests the full 16 bits, so a stray high bit is refused, and so is the directory bit.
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
  MediumResult<DirEntry> entry = located.value.medium->Stat(path.path);
  if (!entry.ok()) return FromMedium(entry.status);
  // The caller cannot pass the directory bit, so it is carried over from the entry. Making a
  // directory (0x10) hidden (0x02) writes 0x12; without this the entry would stop being marked as
  // a directory.
  const uint8_t kept = entry.value.attributes & dos_attr::kDirectory;
  return ChangeOnMedium(path.drive, path.parent(), [&](Medium& now_in_drive) {
    return now_in_drive.SetAttributes(path.path, static_cast<uint8_t>(attributes) | kept);
  });
}

}  // namespace pc
