#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives/fault.h"
#include "pc/drives/medium.h"

namespace pc {

enum class DriveKind : uint8_t { kAbsent, kFloppy, kHard };

// How one drive letter is set up for a run.
struct DriveConfig {
  DriveKind kind = DriveKind::kHard;
  // The medium: a host folder, or an image file holding a FAT file system (its BPB gives the
  // format, so the four numbers below stay unset). Empty: a floppy drive with no disk.
  std::filesystem::path path;
  int partition = 0;  // an image's MBR entry (1-4); 0: a bare file system or the first FAT one
  bool write_protected = false;
  std::optional<uint64_t> size_bytes;
  std::optional<uint32_t> bytes_per_sector;
  std::optional<uint32_t> sectors_per_cluster;
  std::optional<uint32_t> root_entries;
};

// One drive letter: its kind, its format, the medium in it (a floppy drive may be empty), the
// medium's write-protect tab and the drive's fault rules.
class Drive {
 public:
  DriveKind kind() const { return kind_; }
  bool present() const { return kind_ != DriveKind::kAbsent; }
  bool removable() const { return kind_ == DriveKind::kFloppy; }

  // Null while a floppy drive is empty.
  const std::shared_ptr<Medium>& medium() const { return medium_; }
  // The host folder or image file of the medium in the drive.
  const std::filesystem::path& path() const { return path_; }
  bool write_protected() const { return write_protected_; }
  void set_write_protected(bool on) { write_protected_ = on; }
  // The format of the media this drive takes.
  const DiskGeometry& geometry() const { return geometry_; }
  // Goes up by one at every insertion and removal of a medium.
  uint32_t media_changes() const { return media_changes_; }

  DriveFaults& faults() { return faults_; }

 private:
  friend class DriveTable;

  DriveKind kind_ = DriveKind::kAbsent;
  DiskGeometry geometry_;
  std::shared_ptr<Medium> medium_;
  std::filesystem::path path_;
  bool write_protected_ = false;
  uint32_t media_changes_ = 0;
  // Media that were in the drive and are still in use by open files: putting the same disk
  // back gives those files their medium again.
  std::vector<std::weak_ptr<Medium>> former_media_;
  DriveFaults faults_;
};

// The medium of a host folder, or why there is none.
struct FolderMount {
  std::shared_ptr<Medium> medium;
  std::string error;
};
// Makes the media of host folders, for a drive table that takes folders as well as images.
using FolderMedia =
    std::function<FolderMount(const std::filesystem::path& folder, const DiskGeometry& geometry)>;

// Drives A: to Z:. Configuration calls return an empty string on success, otherwise a message
// for the user.
//
// Image files are media everywhere. Host folders are media only when the table is given a
// FolderMedia (the native front end gives pc::HostFolders()); without one, a folder is refused.
class DriveTable {
 public:
  static constexpr uint8_t kDriveCount = 26;

  DriveTable() = default;
  explicit DriveTable(FolderMedia folders) : folders_(std::move(folders)) {}

  std::string Configure(char letter, const DriveConfig& config);
  // Media changes of a floppy drive while programs run; `path` may be a folder or an image file.
  std::string Insert(char letter, const std::filesystem::path& path, bool write_protected,
                     int partition = 0);
  std::string Eject(char letter);
  // Takes the medium out of any drive, a hard disk too (an eject-at fault rule).
  void TakeOut(uint8_t index);
  // A --fault rule (syntax in fault.h).
  std::string AddFault(std::string_view text);

  // The drive with this number (0 = A), or null when there is none.
  Drive* Find(uint8_t index);
  const Drive* Find(uint8_t index) const;
  // The number of drive letters DOS reports from 0Eh: at least five (LASTDRIVE=E).
  uint8_t LetterCount() const;

 private:
  std::string Mount(uint8_t index, const std::filesystem::path& path, bool write_protected,
                    int partition);

  std::array<Drive, kDriveCount> drives_;
  FolderMedia folders_;
};

// 'C' or 'c' gives 2; nullopt for anything that is not a letter.
std::optional<uint8_t> DriveIndex(char letter);

}  // namespace pc
