/*
 * Keeps the table of 26 drives and puts media into them and takes them out. Configure sets up a
 * drive's kind and format and then mounts its first medium; Insert and Eject change disks later,
 * but only in floppy drives. Insertions all pass through Mount, which refuses overlapping host
 * paths and gives back a medium still in use when the same disk returns. Failures come back as
 * message text, and a drive has to be configured before a disk can be inserted or a fault rule
 * added.
 */
#include "pc/drives/drive.h"

#include <algorithm>
#include <system_error>

#include "pc/drives/disk_geometry.h"
#include "pc/drives/fat_image.h"

namespace pc {

namespace {

std::string DriveLabel(uint8_t index) {
  return std::string(1, static_cast<char>('A' + index)) + ":";
}

// True when one folder is the other or lies inside it.
bool Overlap(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Iterating a path yields whole components, so /a/b overlaps /a/b/c but not /a/bc. The shorter
  // path running out means it contains the other. Both paths must be canonical, or links and ".."
  // would hide an overlap.
  auto [ai, bi] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return ai == a.end() || bi == b.end();
}

}  // namespace

std::optional<uint8_t> DriveIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return static_cast<uint8_t>(letter - 'A');
  if (letter >= 'a' && letter <= 'z') return static_cast<uint8_t>(letter - 'a');
  return std::nullopt;
}

std::string DriveTable::Configure(char letter, const DriveConfig& config) {
  std::optional<uint8_t> index = DriveIndex(letter);
  if (!index) return "bad drive letter '" + std::string(1, letter) + "'";
  Drive& drive = drives_[*index];
  // Resetting the whole entry also drops its medium, fault rules and change counter.
  if (config.kind == DriveKind::kAbsent) {
    drive = Drive{};
    return {};
  }
  if (config.kind == DriveKind::kHard && config.path.empty()) {
    return "hard disk " + DriveLabel(*index) + " needs a folder";
  }
  std::error_code ec;
  // The error_code form does not throw: a missing path simply counts as no image here, and Mount
  // reports it later.
  const bool image = !config.path.empty() && std::filesystem::is_regular_file(config.path, ec);
  // These test whether a setting was given, not its value, so an explicit 0 is refused too.
  if (image && (config.size_bytes || config.bytes_per_sector || config.sectors_per_cluster ||
                config.root_entries)) {
    return "drive " + DriveLabel(*index) +
           " takes its format from the image's boot sector: no size, sector, cluster or root "
           "settings";
  }
  GeometryRequest request;
  request.hard_disk = config.kind == DriveKind::kHard;
  request.size_bytes = config.size_bytes;
  request.bytes_per_sector = config.bytes_per_sector;
  request.sectors_per_cluster = config.sectors_per_cluster;
  request.root_entries = config.root_entries;
  GeometryResult geometry = ComputeGeometry(request);
  if (!geometry.geometry) return "drive " + DriveLabel(*index) + " " + geometry.error;

  // The new drive is built aside, so the errors above leave the old one untouched. Fault rules
  // carry over; the change counter and the list of former media start again.
  Drive fresh;
  fresh.kind_ = config.kind;
  fresh.geometry_ = *geometry.geometry;
  fresh.faults_ = drive.faults_;
  Drive previous = std::move(drive);
  // The new state must be in the table before Mount runs, because Mount reads the format from
  // there and writes the medium there. The old state is kept to be put back if mounting fails.
  drive = std::move(fresh);
  if (!config.path.empty()) {
    if (std::string error = Mount(*index, config.path, config.write_protected, config.partition);
        !error.empty()) {
      drive = std::move(previous);
      return error;
    }
  }
  return {};
}

// The medium, path, tab and counter are changed only at the end, after the last check, so a failed
// insertion leaves the previous disk in the drive.
std::string DriveTable::Mount(uint8_t index, const std::filesystem::path& path,
                              bool write_protected, int partition) {
  Drive& drive = drives_[index];
  std::error_code ec;
  // Fails for a path that does not exist, and resolves links so that the overlap test compares
  // real locations.
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec)
    return "drive " + DriveLabel(index) + " cannot use " + path.string() + ": " + ec.message();
  for (uint8_t other = 0; other < kDriveCount; ++other) {
    const Drive& d = drives_[other];
    // A drive does not conflict with itself, so the same folder can be inserted again or replaced
    // by one inside it.
    if (other == index || !d.medium_) continue;
    if (Overlap(canonical, d.path_)) {
      return "drive " + DriveLabel(index) + " " + canonical.string() + " overlaps drive " +
             DriveLabel(other) + " (" + d.path_.string() + ")";
    }
  }
  std::erase_if(drive.former_media_, [](const std::weak_ptr<Medium>& m) { return m.expired(); });
  // Looks for a live medium with this identity, first in the drive and then among the former ones.
  // lock() gives null for a medium no longer held anywhere.
  auto former_with = [&drive](const std::string& identity) -> std::shared_ptr<Medium> {
    if (drive.medium_ && drive.medium_->Identity() == identity) return drive.medium_;
    for (const std::weak_ptr<Medium>& former : drive.former_media_) {
      std::shared_ptr<Medium> same = former.lock();
      if (same && same->Identity() == identity) return same;
    }
    return nullptr;
  };
  std::shared_ptr<Medium> medium;
  if (std::filesystem::is_regular_file(canonical, ec)) {
    // An image disk put back is the medium its open files still use: a second one on the same
    // file would keep a FAT of its own.
    if (std::optional<std::string> identity = FatImageIdentity(canonical, partition)) {
      medium = former_with(*identity);
    }
    if (!medium) {
      FatImageOpen opened = OpenFatImage(canonical, {write_protected, partition});
      if (!opened.medium) return "drive " + DriveLabel(index) + " " + opened.error;
      medium = std::move(opened.medium);
      write_protected = write_protected || opened.write_protected;
    }
    // An image brings its own format, which replaces the one computed for the drive.
    drive.geometry_ = medium->Geometry();
  } else {
    if (!folders_) {
      return "drive " + DriveLabel(index) + " cannot use " + canonical.string() +
             ": folders are not media here, only disk images";
    }
    FolderMount mounted = folders_(canonical, drive.geometry_);
    if (!mounted.medium) return "drive " + DriveLabel(index) + " " + mounted.error;
    // The folder's medium has to be made before its identity is known; if an earlier one is still
    // alive, the new one is discarded.
    medium = former_with(mounted.medium->Identity());
    if (!medium) medium = std::move(mounted.medium);
  }
  // Former media are held weakly, so this does not keep the old disk alive; something else, such
  // as an open file, has to.
  if (drive.medium_) drive.former_media_.push_back(drive.medium_);
  drive.medium_ = std::move(medium);
  drive.path_ = std::move(canonical);
  drive.write_protected_ = write_protected;
  // Counts even when the same medium object comes back.
  ++drive.media_changes_;
  return {};
}

std::string DriveTable::Insert(char letter, const std::filesystem::path& path, bool write_protected,
                               int partition) {
  std::optional<uint8_t> index = DriveIndex(letter);
  if (!index || drives_[*index].kind_ != DriveKind::kFloppy) {
    return "no floppy drive " + std::string(1, letter) + ":";
  }
  return Mount(*index, path, write_protected, partition);
}

std::string DriveTable::Eject(char letter) {
  std::optional<uint8_t> index = DriveIndex(letter);
  if (!index || drives_[*index].kind_ != DriveKind::kFloppy) {
    return "no floppy drive " + std::string(1, letter) + ":";
  }
  // Ejecting from an empty floppy drive succeeds and leaves the change counter alone.
  TakeOut(*index);
  return {};
}

void DriveTable::TakeOut(uint8_t index) {
  Drive& drive = drives_[index];
  if (!drive.medium_) return;
  drive.former_media_.push_back(drive.medium_);
  drive.medium_.reset();
  drive.path_.clear();
  ++drive.media_changes_;
}

std::string DriveTable::AddFault(std::string_view text) {
  FaultParse parsed = ParseFault(text);
  if (!parsed.rule) return parsed.error;
  Drive* drive = Find(parsed.rule->drive);
  if (drive == nullptr)
    return "--fault \"" + std::string(text) + "\" names a drive that is not there";
  drive->faults_.Add(*parsed.rule);
  return {};
}

// An index past the table and an absent drive both give null, so callers need no range check of
// their own.
Drive* DriveTable::Find(uint8_t index) {
  if (index >= kDriveCount || !drives_[index].present()) return nullptr;
  return &drives_[index];
}

const Drive* DriveTable::Find(uint8_t index) const {
  if (index >= kDriveCount || !drives_[index].present()) return nullptr;
  return &drives_[index];
}

uint8_t DriveTable::LetterCount() const {
  uint8_t count = 5;
  for (uint8_t i = 0; i < kDriveCount; ++i) {
    // The highest present letter counts, gaps included: with A, B, C and G the result is 7.
    if (drives_[i].present()) count = std::max<uint8_t>(count, static_cast<uint8_t>(i + 1));
  }
  return count;
}

}  // namespace pc
