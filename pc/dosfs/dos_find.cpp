// Find first and find next (4Eh, 4Fh) of DosFileSystem.
#include <algorithm>
#include <cstring>

#include "pc/dosfs/dos_file_system.h"

namespace pc {

namespace {

constexpr uint16_t kNoMoreEntries = 0xFFFF;

DosStatus Error(uint16_t code) {
  return DosStatus::Error(code);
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
    // A volume-label search with a device's name: the disk is searched all the same.
    CountCall(path.drive, FaultCall::kFind);
    DosResult<std::shared_ptr<Medium>> in_drive = MediumFor(path.drive, dos_error::kPathNotFound);
    if (!in_drive.ok()) return in_drive.status;
    medium = std::move(in_drive.value);
    if (DosStatus s = NamedFault(path.drive, FaultCall::kFind, path.name()); !s.ok()) return s;
  }
  if (path.is_root()) return Error(dos_error::kNoMoreFiles);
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
