/*
 * Opens FAT12/FAT16 disk images and serves them as a Medium. OpenFatVolume opens and locks the
 * file, has Locate find the file system, bare or in a partition, takes its bytes into an
 * ImageMemory, loads the FAT and gives all of it to a FatVolume. FatImage works on that volume: it
 * turns paths into directory slots and applies DOS's rules, while the volume reads and writes
 * slots, clusters and the FAT. Changes are ordered so that a stop halfway loses clusters rather
 * than leaving an entry on clusters it does not own.
 */
#include "pc/drives/fat_image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/drives/fat_file.h"
#include "pc/drives/fat_image_memory.h"
#include "pc/drives/fat_volume.h"

namespace pc {

namespace {

// At least two digits, so type 6 reads 06h.
std::string Hex(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text + "h";
}

// Device and inode name the file whatever path led to it, so hard links to one image give the same
// text. The partition number sets file systems in one image apart: "fat:2049:77:1" and
// "fat:2049:77:2".
std::string IdentityOf(const struct stat& st, int partition) {
  return "fat:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(partition);
}

// The volume is handed to the files opened here as well, so entry changes and open files work on
// one state. Methods that change the disk settle the empty path first, then write protection, and
// look names up after that.
class FatImage : public Medium {
 public:
  explicit FatImage(std::shared_ptr<FatVolume> volume) : volume_(std::move(volume)) {}

  // The casts lose nothing: FAT12 and FAT16 stay below 65525 clusters, and the boot sector holds
  // the other values in 16 bits or less.
  DiskGeometry Geometry() const override {
    const FatRegions& l = volume_->layout();
    DiskGeometry g;
    g.bytes_per_sector = static_cast<uint16_t>(l.bytes_per_sector);
    g.sectors_per_cluster = static_cast<uint16_t>(l.sectors_per_cluster);
    g.total_clusters = static_cast<uint16_t>(l.clusters);
    g.root_entries = static_cast<uint16_t>(l.root_entries);
    return g;
  }
  std::optional<uint64_t> ChangeCount() const override { return volume_->changes(); }
  std::string MediaCheck(bool changes) override { return volume_->MediaCheck(changes); }
  uint32_t FreeClusters() override { return volume_->fat().free_count(); }
  std::string Identity() const override { return volume_->identity(); }

  MediumResult<DirEntry> Stat(const DosPath& path) override {
    // The root has no entry of its own on the disk, so one is made up with a blank name.
    if (path.empty()) {
      DirEntry root;
      root.name.bytes.fill(' ');
      root.attributes = dos_attr::kDirectory;
      return {MediumStatus::kOk, root};
    }
    MediumResult<Found> found = Find(path);
    if (!found.ok()) return {found.status, {}};
    return {MediumStatus::kOk, found.value.slot.ToDirEntry()};
  }

  MediumResult<std::vector<DirEntry>> List(const DosPath& directory) override {
    MediumResult<FatDirectory> dir = volume_->OpenDirectory(directory, directory.size());
    if (!dir.ok()) return {dir.status, {}};
    std::vector<DirEntry> entries;
    for (size_t i = 0; i < dir.value.slots(); ++i) {
      const FatDirSlot slot = dir.value.Slot(i);
      // A slot that was never used ends the directory; what lies behind it is not part of it.
      // Slots that are merely not visible are passed over.
      if (slot.never_used()) break;
      if (slot.visible()) entries.push_back(slot.ToDirEntry());
    }
    return {MediumStatus::kOk, std::move(entries)};
  }

  MediumResult<std::unique_ptr<MediumFile>> CreateFile(const DosPath& path, uint8_t attributes,
                                                       DosStamp stamp) override {
    if (path.empty()) return {MediumStatus::kAccessDenied, {}};
    if (!volume_->writable()) return {MediumStatus::kWriteProtected, {}};
    MediumResult<FatDirectory> dir = volume_->OpenDirectory(path, path.size() - 1);
    if (!dir.ok()) return {dir.status, {}};
    FatDirSlot fresh = FatDirSlot::Make(path.back(), attributes, stamp);
    size_t index = 0;
    // With true the search can also turn up the volume label, which is refused below just like a
    // directory.
    if (std::optional<size_t> existing = FatVolume::FindSlot(dir.value, path.back(), true)) {
      const FatDirSlot old = dir.value.Slot(*existing);
      if (old.directory() || old.volume_label()) return {MediumStatus::kAccessDenied, {}};
      // Emptied: the entry lets go of the chain before the chain is freed.
      index = *existing;
      if (MediumStatus s = volume_->WriteSlot(dir.value, index, fresh); s != MediumStatus::kOk) {
        return {s, {}};
      }
      // First cluster 0 is an empty file: there is no chain to free and the FAT stays as it is.
      if (old.first_cluster() != 0) {
        volume_->FreeChain(old.first_cluster());
        if (MediumStatus s = volume_->FlushFat(); s != MediumStatus::kOk) return {s, {}};
      }
    } else {
      MediumResult<size_t> free_slot = volume_->FreeSlot(dir.value);
      if (!free_slot.ok()) return {free_slot.status, {}};
      index = free_slot.value;
      if (MediumStatus s = volume_->WriteSlot(dir.value, index, fresh); s != MediumStatus::kOk) {
        return {s, {}};
      }
    }
    return {MediumStatus::kOk, OpenAt(dir.value.SlotOffset(index))};
  }

  // As on a floppy with its tab set, an open for writing goes ahead on a read-only image; the
  // first write fails.
  MediumResult<std::unique_ptr<MediumFile>> OpenFile(const DosPath& path,
                                                     bool /*writable*/) override {
    if (path.empty()) return {MediumStatus::kAccessDenied, {}};
    MediumResult<Found> found = Find(path);
    if (!found.ok()) return {found.status, {}};
    if (found.value.slot.directory()) return {MediumStatus::kAccessDenied, {}};
    return {MediumStatus::kOk, OpenAt(found.value.offset())};
  }

  // Built from the inside out: the new cluster's contents, then the FAT, then the entry in the
  // parent that makes it reachable. With the entry written earlier, a stop could leave it pointing
  // at a cluster with old contents.
  MediumStatus MakeDirectory(const DosPath& path, DosStamp stamp) override {
    if (path.empty()) return MediumStatus::kExists;
    if (!volume_->writable()) return MediumStatus::kWriteProtected;
    MediumResult<FatDirectory> parent = volume_->OpenDirectory(path, path.size() - 1);
    if (!parent.ok()) return parent.status;
    if (FatVolume::FindSlot(parent.value, path.back(), true)) return MediumStatus::kExists;
    // A parent without a free slot has to grow by a cluster, so FreeSlot needs one and the new
    // directory another: two free clusters instead of one. Asking first keeps a nearly full disk
    // from growing the parent for nothing. The root has a fixed size and cannot grow.
    const bool grows = !FatVolume::HasFreeSlot(parent.value);
    if (grows && parent.value.root()) return MediumStatus::kDirectoryFull;
    if (volume_->fat().free_count() < (grows ? 2u : 1u)) return MediumStatus::kDiskFull;
    MediumResult<size_t> index = volume_->FreeSlot(parent.value);
    if (!index.ok()) return index.status;

    std::optional<std::vector<uint32_t>> got = volume_->Allocate(1);
    if (!got) return MediumStatus::kDiskFull;
    const uint32_t cluster = got->front();
    const FatRegions& layout = volume_->layout();
    // The zeros behind the two dot entries matter: they read as slots never used and so end the
    // new directory.
    std::vector<uint8_t> bytes(layout.cluster_bytes(), 0);
    DosName dot;
    dot.bytes.fill(' ');
    dot.bytes[0] = '.';
    FatDirSlot self = FatDirSlot::Make(dot, dos_attr::kDirectory, stamp);
    self.set_first_cluster(static_cast<uint16_t>(cluster));
    dot.bytes[1] = '.';
    FatDirSlot up = FatDirSlot::Make(dot, dos_attr::kDirectory, stamp);
    // By FAT's convention, 0 in a ".." entry stands for the root directory.
    up.set_first_cluster(parent.value.first_cluster);
    std::copy(self.raw.begin(), self.raw.end(), bytes.begin());
    std::copy(up.raw.begin(), up.raw.end(), bytes.begin() + FatDirSlot::kBytes);
    if (MediumStatus s = volume_->WriteAt(layout.cluster_offset(cluster), bytes);
        s != MediumStatus::kOk) {
      // No entry refers to the cluster yet, so it can simply go back.
      volume_->Unallocate(*got);
      return s;
    }
    if (MediumStatus s = volume_->FlushFat(); s != MediumStatus::kOk) return s;
    FatDirSlot entry = FatDirSlot::Make(path.back(), dos_attr::kDirectory, stamp);
    entry.set_first_cluster(static_cast<uint16_t>(cluster));
    return volume_->WriteSlot(parent.value, index.value, entry);
  }

  MediumStatus RemoveDirectory(const DosPath& path) override {
    if (path.empty()) return MediumStatus::kAccessDenied;
    if (!volume_->writable()) return MediumStatus::kWriteProtected;
    MediumResult<Found> found = Find(path);
    if (!found.ok()) return found.status;
    const FatDirSlot slot = found.value.slot;
    if (!slot.directory()) return MediumStatus::kAccessDenied;
    // Find gave the entry in the parent; this opens the directory itself to see whether it is
    // empty.
    MediumResult<FatDirectory> dir = volume_->OpenDirectory(path, path.size());
    if (!dir.ok()) return dir.status;
    for (size_t i = 0; i < dir.value.slots(); ++i) {
      const FatDirSlot inside = dir.value.Slot(i);
      if (inside.never_used()) break;
      if (inside.visible() && !inside.dot()) return MediumStatus::kNotEmpty;
    }
    if (MediumStatus s = volume_->DeleteSlot(found.value.dir, found.value.index);
        s != MediumStatus::kOk) {
      return s;
    }
    // slot is a copy from before the deletion, so the first cluster is still known. Freed before
    // the entry was gone, these clusters could go to another file while the old entry still named
    // them.
    volume_->FreeChain(slot.first_cluster());
    return volume_->FlushFat();
  }

  MediumStatus DeleteFile(const DosPath& path) override {
    if (path.empty()) return MediumStatus::kAccessDenied;
    if (!volume_->writable()) return MediumStatus::kWriteProtected;
    MediumResult<Found> found = Find(path);
    if (!found.ok()) return found.status;
    const FatDirSlot slot = found.value.slot;
    if (slot.directory()) return MediumStatus::kAccessDenied;
    if (MediumStatus s = volume_->DeleteSlot(found.value.dir, found.value.index);
        s != MediumStatus::kOk) {
      return s;
    }
    // Files are opened by the offset of their slot, and a later entry may take this slot over, so
    // the volume has to learn that the file is gone.
    volume_->EntryGone(found.value.offset());
    if (slot.first_cluster() == 0) return MediumStatus::kOk;
    volume_->FreeChain(slot.first_cluster());
    return volume_->FlushFat();
  }

  MediumStatus Rename(const DosPath& from, const DosPath& to) override {
    if (from.empty() || to.empty()) return MediumStatus::kAccessDenied;
    if (!volume_->writable()) return MediumStatus::kWriteProtected;
    MediumResult<FatDirectory> from_dir = volume_->OpenDirectory(from, from.size() - 1);
    if (!from_dir.ok()) return from_dir.status;
    std::optional<size_t> index = FatVolume::FindSlot(from_dir.value, from.back(), false);
    if (!index) return MediumStatus::kNotFound;
    MediumResult<FatDirectory> to_dir = volume_->OpenDirectory(to, to.size() - 1);
    if (!to_dir.ok()) return to_dir.status;
    // The search also finds the entry being renamed, so a rename to the name it already has gives
    // kExists.
    if (FatVolume::FindSlot(to_dir.value, to.back(), true)) return MediumStatus::kExists;
    FatDirSlot slot = from_dir.value.Slot(*index);
    const uint64_t old_offset = from_dir.value.SlotOffset(*index);
    if (to_dir.value.first_cluster == from_dir.value.first_cluster) {
      // In place: the entry keeps its slot. Long-name pieces would no longer match it.
      FatDirSlot renamed = slot;
      renamed.set_name(to.back());
      if (MediumStatus s = volume_->DeleteSlot(from_dir.value, *index); s != MediumStatus::kOk) {
        return s;
      }
      return volume_->WriteSlot(from_dir.value, *index, renamed);
    }
    // A directory's ".." names its parent: directories stay where they are.
    if (slot.directory()) return MediumStatus::kAccessDenied;
    // The new slot is secured before the old entry is touched, so a full directory or disk leaves
    // the file as it was.
    MediumResult<size_t> target = volume_->FreeSlot(to_dir.value);
    if (!target.ok()) return target.status;
    // The old entry goes first: a stop in between loses the chain (a checker finds it) rather
    // than leaving two entries on one chain.
    if (MediumStatus s = volume_->DeleteSlot(from_dir.value, *index); s != MediumStatus::kOk) {
      return s;
    }
    // slot was copied before the deletion and still carries the first cluster, size and
    // attributes; the name alone changes.
    slot.set_name(to.back());
    if (MediumStatus s = volume_->WriteSlot(to_dir.value, target.value, slot);
        s != MediumStatus::kOk) {
      return s;
    }
    // The entry has a new offset now, which open files need; a rename in place keeps the offset
    // and skips this.
    volume_->EntryMoved(old_offset, to_dir.value.SlotOffset(target.value));
    return MediumStatus::kOk;
  }

  MediumStatus SetAttributes(const DosPath& path, uint8_t attributes) override {
    return ChangeEntry(path, [attributes](FatDirSlot& slot) {
      // The directory bit comes from the disk and the label bit is dropped, so a caller cannot
      // turn a file into either. With DOS's values, 31h set on a file becomes 21h, and 01h set on
      // a directory becomes 11h.
      const uint8_t kept = slot.attributes() & dos_attr::kDirectory;
      slot.set_attributes(
          static_cast<uint8_t>((attributes & ~(dos_attr::kDirectory | dos_attr::kVolume)) | kept));
    });
  }

  MediumStatus SetStamp(const DosPath& path, DosStamp stamp) override {
    return ChangeEntry(path, [stamp](FatDirSlot& slot) { slot.set_stamp(stamp); });
  }

 private:
  // A visible entry with its directory (the label is not reached by paths).
  struct Found {
    FatDirectory dir;
    size_t index = 0;
    FatDirSlot slot;
    uint64_t offset() const { return dir.SlotOffset(index); }
  };
  // The path must not be empty: size() - 1 would wrap around to a huge count. Callers deal with
  // the root before they come here.
  MediumResult<Found> Find(const DosPath& path) {
    MediumResult<FatDirectory> dir = volume_->OpenDirectory(path, path.size() - 1);
    if (!dir.ok()) return {dir.status, {}};
    std::optional<size_t> index = FatVolume::FindSlot(dir.value, path.back(), false);
    if (!index) return {MediumStatus::kNotFound, {}};
    Found found{std::move(dir.value), *index, {}};
    // Read through found.dir, since dir has been moved from.
    found.slot = found.dir.Slot(*index);
    return {MediumStatus::kOk, std::move(found)};
  }

  std::unique_ptr<MediumFile> OpenAt(uint64_t slot_offset) {
    return std::make_unique<FatFile>(volume_, volume_->NodeAt(slot_offset));
  }

  // change edits a copy of the entry, which is written back when a byte differs. Setting what is
  // already there therefore succeeds without a write, though not on a write-protected image, which
  // is refused before the lookup.
  template <typename Change>
  MediumStatus ChangeEntry(const DosPath& path, Change change) {
    if (path.empty()) return MediumStatus::kAccessDenied;
    if (!volume_->writable()) return MediumStatus::kWriteProtected;
    MediumResult<Found> found = Find(path);
    if (!found.ok()) return found.status;
    FatDirSlot slot = found.value.slot;
    change(slot);
    if (slot.raw == found.value.slot.raw) return MediumStatus::kOk;
    return volume_->WriteSlot(found.value.dir, found.value.index, slot);
  }

  std::shared_ptr<FatVolume> volume_;
};

// Holds either a layout and an empty error, or no layout and the reason.
struct Located {
  std::optional<FatRegions> layout;
  std::string error;
};

MediumStatus ReadSector(int fd, uint64_t offset, std::vector<uint8_t>& sector) {
  sector.assign(512, 0);
  return ReadFully(fd, offset, sector);
}

// A table of partitions an MBR would have: boot flags 00h or 80h only, and at least one entry.
bool PlausibleTable(std::span<const uint8_t> sector, const std::array<MbrPartition, 4>& table) {
  // A boot sector can carry the same 55h AAh ending as a master boot record, with code or text
  // where the table would be. Odd boot flags or four empty entries give that away.
  bool any = false;
  for (size_t i = 0; i < table.size(); ++i) {
    const uint8_t flag = sector[0x1BE + 16 * i];
    if (flag != 0x00 && flag != 0x80) return false;
    any = any || table[i].type != 0;
  }
  return any;
}

Located InPartition(int fd, uint64_t image_bytes, const MbrPartition& entry, int number) {
  const std::string name = "partition " + std::to_string(number) + ": ";
  // Widened to 64 bits before multiplying, since sector numbers from 8388608 on pass 4 GB. A
  // partition of 8129 sectors at sector 63 has base 32256 and end 4194304, and just fits a 4 MB
  // image.
  const uint64_t base = uint64_t{entry.first_sector} * 512;
  const uint64_t end = base + uint64_t{entry.sectors} * 512;
  if (entry.first_sector == 0 || entry.sectors == 0) {
    return {std::nullopt, name + "bad partition entry (starts at sector " +
                              std::to_string(entry.first_sector) + ", " +
                              std::to_string(entry.sectors) + " sectors)"};
  }
  if (end > image_bytes) {
    return {std::nullopt, name + "truncated image: the partition ends at byte " +
                              std::to_string(end) + ", the file holds " +
                              std::to_string(image_bytes)};
  }
  std::vector<uint8_t> sector;
  if (ReadSector(fd, base, sector) != MediumStatus::kOk) {
    return {std::nullopt, name + "cannot read the boot sector"};
  }
  FatRegionsParse parsed = ParseBootSector(sector, base, image_bytes);
  if (!parsed.layout) return {std::nullopt, name + parsed.error};
  // ParseBootSector is given the size of the image, not of the partition, so a file system that
  // runs past its partition has to be caught here. A smaller one is accepted.
  if (parsed.layout->end() > end) {
    return {std::nullopt, name + "bad BPB: the file system (" +
                              std::to_string(parsed.layout->total_sectors) +
                              " sectors) is larger than its partition"};
  }
  return {parsed.layout, {}};
}

// Partition 0 lets the image decide: first a boot sector at byte 0, then a disk recognized by its
// FAT in the second sector, then the first FAT partition of a master boot record. 1 to 4 insist on
// that entry and fall back on nothing.
Located Locate(int fd, uint64_t image_bytes, int partition) {
  if (partition < 0 || partition > 4) {
    return {std::nullopt, "partition " + std::to_string(partition) + ": an MBR has entries 1-4"};
  }
  if (image_bytes < 512) {
    return {std::nullopt,
            "truncated image: " + std::to_string(image_bytes) + " bytes, less than one sector"};
  }
  std::vector<uint8_t> first;
  if (ReadSector(fd, 0, first) != MediumStatus::kOk) return {std::nullopt, "cannot read sector 0"};
  std::optional<std::array<MbrPartition, 4>> table = ReadPartitionTable(first);
  if (partition == 0) {
    FatRegionsParse bare = ParseBootSector(first, 0, image_bytes);
    if (bare.layout) return {bare.layout, {}};
    std::vector<uint8_t> fat_start;
    if (image_bytes >= 1024 && ReadSector(fd, 512, fat_start) == MediumStatus::kOk) {
      if (std::optional<FatRegions> old = FirstDosLayout(image_bytes, fat_start)) return {old, {}};
    }
    // If the table does not look like one, the error tells what is wrong with the boot sector
    // instead of speaking of partitions.
    if (!table || !PlausibleTable(first, *table)) return {std::nullopt, bare.error};
    for (size_t i = 0; i < table->size(); ++i) {
      // The first entry of a FAT type decides: if its file system is bad, that error is returned
      // and later entries are not tried.
      if (IsFatPartitionType((*table)[i].type)) {
        return InPartition(fd, image_bytes, (*table)[i], static_cast<int>(i + 1));
      }
    }
    return {std::nullopt, "no FAT12/FAT16 partition in the master boot record"};
  }
  if (!table)
    return {std::nullopt, "no master boot record for partition " + std::to_string(partition)};
  const MbrPartition& entry = (*table)[static_cast<size_t>(partition - 1)];
  if (entry.type == 0)
    return {std::nullopt, "partition " + std::to_string(partition) + " is empty"};
  if (!IsFatPartitionType(entry.type)) {
    return {std::nullopt, "partition " + std::to_string(partition) + " has type " +
                              Hex(entry.type) + ", not FAT12/FAT16"};
  }
  return InPartition(fd, image_bytes, entry, partition);
}

}  // namespace

// Neither opens nor locks the image. The text is the one a volume opened from the same file with
// the same partition number carries, so the two can be compared.
std::optional<std::string> FatImageIdentity(const std::filesystem::path& image, int partition) {
  struct stat st {};
  if (stat(image.c_str(), &st) != 0) return std::nullopt;
  return IdentityOf(st, partition);
}

FatVolumeOpen OpenFatVolume(const std::filesystem::path& image, bool read_only, int partition,
                            ImageHold hold) {
  FatVolumeOpen result;
  const std::string named = image.string() + ": ";
  bool writable = !read_only;
  UniqueFd fd;
  // O_NOFOLLOW refuses a path whose last part is a symbolic link. O_NONBLOCK keeps the open of a
  // FIFO from waiting for a writer before the check for a regular file can turn it down.
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (writable) {
    fd = UniqueFd(open(image.c_str(), O_RDWR | flags));
    // A file that may not be written becomes a write-protected disk rather than an error. writable
    // also picks the kind of lock below.
    if (!fd.valid() && (errno == EACCES || errno == EROFS || errno == EPERM)) writable = false;
  }
  if (!fd.valid()) fd = UniqueFd(open(image.c_str(), O_RDONLY | flags));
  if (!fd.valid()) {
    result.error = "cannot open image " + image.string() + ": " + std::strerror(errno);
    return result;
  }
  struct stat st {};
  // Asks the descriptor, not the path, so the answer is about the file that was opened.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = named + "not a regular file";
    return result;
  }
  // One writer or several readers, and LOCK_NB gives up at once instead of waiting. The lock binds
  // programs that use flock too. It lasts while the descriptor is open, which is why fd moves into
  // the volume at the end.
  if (flock(fd.get(), (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    result.error = named + "the image is in use by another program";
    return result;
  }
  const uint64_t image_bytes = static_cast<uint64_t>(st.st_size);
  Located located = Locate(fd.get(), image_bytes, partition);
  if (!located.layout) {
    result.error = named + located.error;
    return result;
  }
  const FatRegions& layout = *located.layout;
  std::string error;
  ImageMemory memory = ImageMemory::Hold(fd.get(), layout.end(), writable, hold, error);
  if (!memory.valid()) {
    result.error = named + error;
    return result;
  }
  std::optional<FatTable> fat = LoadFat(layout, memory.bytes(), error);
  if (!fat) {
    result.error = named + error;
    return result;
  }
  result.volume = std::make_shared<FatVolume>(std::move(fd), std::move(memory), layout,
                                              std::move(*fat), writable, IdentityOf(st, partition));
  return result;
}

// The volume must not be null: the medium's methods use it without asking.
std::shared_ptr<Medium> MakeFatImageMedium(std::shared_ptr<FatVolume> volume) {
  return std::make_shared<FatImage>(std::move(volume));
}

FatImageOpen OpenFatImage(const std::filesystem::path& image, const FatImageOptions& options) {
  FatImageOpen result;
  FatVolumeOpen opened = OpenFatVolume(image, options.read_only, options.partition);
  if (!opened.volume) {
    result.error = std::move(opened.error);
    return result;
  }
  // Also true when write access was asked for but the file did not allow it. Read before the
  // volume is moved away below.
  result.write_protected = !opened.volume->writable();
  result.medium = MakeFatImageMedium(std::move(opened.volume));
  return result;
}

}  // namespace pc
