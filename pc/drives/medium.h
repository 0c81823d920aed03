#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/drives/dos_name.h"
#include "pc/drives/dos_stamp.h"

namespace pc {

// Directory-entry attribute bits.
namespace dos_attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
constexpr uint8_t kDevice = 0x40;  // only in find results for character devices
// The bits a program may change with 4301h.
constexpr uint8_t kChangeable = kReadOnly | kHidden | kSystem | kArchive;
}  // namespace dos_attr

// What INT 21h 36h reports, plus the fixed size of the root directory.
struct DiskGeometry {
  uint16_t bytes_per_sector = 512;
  uint16_t sectors_per_cluster = 1;
  uint16_t total_clusters = 2847;
  uint16_t root_entries = 224;

  uint32_t cluster_bytes() const { return uint32_t{bytes_per_sector} * sectors_per_cluster; }
  // The clusters `bytes` of a file take.
  uint64_t ClustersFor(uint64_t bytes) const {
    const uint64_t cluster = cluster_bytes();
    return (bytes + cluster - 1) / cluster;
  }
  friend bool operator==(const DiskGeometry&, const DiskGeometry&) = default;
};

struct DirEntry {
  DosName name;
  uint8_t attributes = 0;
  DosStamp stamp;
  uint32_t size_bytes = 0;  // 0 for directories

  bool is_directory() const { return (attributes & dos_attr::kDirectory) != 0; }
};

// Outcomes of medium operations, in the medium's terms; the DOS layer turns them into DOS
// errors and critical errors.
enum class MediumStatus : uint8_t {
  kOk,
  kNotFound,        // the last component does not exist
  kPathNotFound,    // a directory of the path is missing or is a file
  kExists,          // the target name is taken
  kNotEmpty,        // a directory to remove still holds entries
  kDirectoryFull,   // no free slot in a directory that cannot grow (the root)
  kDiskFull,        // not enough free clusters
  kWriteProtected,  // the medium refused a write
  kAccessDenied,    // the host refused the operation
  kIoError,         // the host reported a device error
};

template <typename T>
struct MediumResult {
  MediumStatus status = MediumStatus::kOk;
  T value{};

  bool ok() const { return status == MediumStatus::kOk; }
};

// An open file's bytes. Offsets are DOS's 32-bit file positions.
class MediumFile {
 public:
  virtual ~MediumFile() = default;

  virtual uint32_t Size() = 0;
  // Bytes read at offset; fewer than asked at the end of the file.
  virtual MediumResult<uint32_t> Read(uint32_t offset, std::span<uint8_t> out) = 0;
  // All or nothing: when the clusters the write needs are not free, nothing is written and the
  // result is kDiskFull.
  virtual MediumStatus Write(uint32_t offset, std::span<const uint8_t> data) = 0;
  // Cuts or extends the file (extension with zeros); kDiskFull as for Write.
  virtual MediumStatus Resize(uint32_t size_bytes) = 0;
  virtual MediumStatus SetStamp(DosStamp stamp) = 0;
  // Sets the archive bit of the file's entry.
  virtual MediumStatus MarkArchive() = 0;
};

// A formatted medium as DOS sees it: a root directory of fixed size, subdirectories, files
// with 8.3 names, attributes and stamps, and a count of clusters. Paths name an entry from the
// root; the empty path is the root directory itself.
//
// Listings come in a stable order that stays the same between calls as long as the directory
// does not change; subdirectories list "." and ".." first. Nothing is cached across calls, so
// a listing made right after a write shows the write.
//
// ChangeCount lets a caller keep a listing (find next walks the one find first took): it goes
// up with every change made through the medium or its open files to what a listing or Stat
// shows (an entry made, removed or renamed; attributes, a stamp or a size changed). Changes made
// on the host behind the medium's back do not count. A medium that does not count gives nullopt,
// and then find next lists the directory again at every step.
class Medium {
 public:
  virtual ~Medium() = default;

  // Added for kept listings; a medium without it keeps working, its listings are made anew.
  virtual std::optional<uint64_t> ChangeCount() const { return std::nullopt; }

  // DOS's media check, made before each call that reaches the disk: a medium that holds what it
  // read (a FAT image) looks whether another program changed the disk behind its back and, if
  // so, reads it afresh, as after a disk change. Before a call that `changes` the disk it
  // always looks; before one that only reads, it may trust a look made a moment ago, as DOS's
  // floppy driver trusts a disk it touched within the last two seconds. Returns what happened in
  // words when it mattered, else empty.
  virtual std::string MediaCheck(bool /*changes*/) { return {}; }

  virtual DiskGeometry Geometry() const = 0;
  virtual uint32_t FreeClusters() = 0;
  // Two media with the same identity are the same disk (a floppy taken out and put back).
  virtual std::string Identity() const = 0;

  // The root gives an entry with the directory attribute and a blank name.
  virtual MediumResult<DirEntry> Stat(const DosPath& path) = 0;
  virtual MediumResult<std::vector<DirEntry>> List(const DosPath& directory) = 0;

  // Creates the file, or empties an existing one; either way it gets these attributes and
  // this stamp. The file is open for reading and writing.
  virtual MediumResult<std::unique_ptr<MediumFile>> CreateFile(const DosPath& path,
                                                               uint8_t attributes,
                                                               DosStamp stamp) = 0;
  virtual MediumResult<std::unique_ptr<MediumFile>> OpenFile(const DosPath& path,
                                                             bool writable) = 0;
  virtual MediumStatus MakeDirectory(const DosPath& path, DosStamp stamp) = 0;
  virtual MediumStatus RemoveDirectory(const DosPath& path) = 0;
  virtual MediumStatus DeleteFile(const DosPath& path) = 0;
  // Never replaces an existing entry.
  virtual MediumStatus Rename(const DosPath& from, const DosPath& to) = 0;
  // The directory bit is the medium's own and is not changed.
  virtual MediumStatus SetAttributes(const DosPath& path, uint8_t attributes) = 0;
  virtual MediumStatus SetStamp(const DosPath& path, DosStamp stamp) = 0;
};

}  // namespace pc
