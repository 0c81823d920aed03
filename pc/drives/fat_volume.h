#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/drives/fat_boot_sector.h"
#include "pc/drives/fat_dir_entry.h"
#include "pc/drives/fat_image_memory.h"
#include "pc/drives/fat_table.h"
#include "pc/drives/medium.h"
#include "pc/drives/unique_fd.h"

namespace pc {

// A directory of the image: the root's fixed slots, or a subdirectory's chain. Its slots are
// read in the volume's memory of the image, as they are now; it is valid for one call.
struct FatDirectory {
  uint16_t first_cluster = 0;      // 0 for the root
  std::vector<uint32_t> chain;     // empty for the root
  std::vector<uint64_t> offsets;   // the image offset of each cluster (one entry for the root)
  uint32_t run_bytes = 0;          // bytes at each offset: a cluster, or the whole root
  const uint8_t* image = nullptr;  // the image's bytes, from offset 0

  bool root() const { return first_cluster == 0; }
  size_t slots() const { return offsets.size() * (run_bytes / FatDirSlot::kBytes); }
  FatDirSlot Slot(size_t index) const {
    return FatDirSlot::From(std::span(image + SlotOffset(index), FatDirSlot::kBytes));
  }
  uint64_t SlotOffset(size_t index) const {
    const uint64_t at = uint64_t{index} * FatDirSlot::kBytes;
    return offsets[at / run_bytes] + at % run_bytes;
  }
};

// The state an open file shares with the volume: where its directory entry lies. The entry of
// a file never moves while the file exists, except by a rename into another directory.
struct FatNode {
  uint64_t slot_offset = 0;
  bool gone = false;  // the entry was deleted while the file was open
};

// A FAT file system open in an image file. The image is held in memory (ImageMemory): each
// sector comes from the host once, and directory walks and FAT lookups make no host call.
// The FAT has a copy of its own, and every change goes straight to the image (no write is
// held back): callers write data clusters first, then the FAT copies, then the directory
// entry, and on the way back the entry first, then the FAT, so that a stop between any two
// writes leaves at worst lost clusters. Every offset is checked against the file system's own
// extent before anything is read or written.
//
// Another program may write to the image while it is open (mtools takes no lock): MediaCheck,
// which the DOS layer calls before each call that reaches the disk, notices that the file
// changed and reads the boot sector and the FAT afresh, as DOS does after a disk change, so
// that nothing is written from a stale FAT.
class FatVolume {
 public:
  FatVolume(UniqueFd fd, ImageMemory memory, FatRegions layout, FatTable fat, bool writable,
            std::string identity);
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;
  ~FatVolume();

  const FatRegions& layout() const { return layout_; }
  const FatTable& fat() const { return fat_; }
  // Goes up whenever a chain read before may no longer hold: a cluster freed or linked
  // elsewhere, or the FAT read afresh. A chain that only grew at its end does not count.
  uint64_t fat_generation() const { return fat_generation_; }
  bool writable() const { return writable_; }
  const std::string& identity() const { return identity_; }
  // Goes up with every write to a directory entry: what listings and Stat show.
  uint64_t changes() const { return changes_; }

  // A program stopped part-way, for tests: after `writes` more writes nothing more reaches the
  // image (each later write fails as a device error).
  void StopWritesAfter(uint64_t writes) { writes_left_ = writes; }

  // Looks at the image file: when another program changed it since the last look, the boot
  // sector and the FAT are read afresh (and listings kept for find next are made anew). Before a
  // call that `changes` the disk it always looks; before one that reads, not again within
  // kTrustedLook of the last look. Returns what happened in words when it mattered (the FAT or
  // boot sector were not what the volume held, or the image can no longer be read), else empty.
  std::string MediaCheck(bool changes);
  static constexpr std::chrono::milliseconds kTrustedLook{20};

  MediumStatus ReadAt(uint64_t offset, std::span<uint8_t> out);
  MediumStatus WriteAt(uint64_t offset, std::span<const uint8_t> data);
  MediumStatus WriteZeros(uint64_t offset, uint64_t count);

  // Clusters for a file or a directory, linked to each other and ended, in memory only: first
  // fit from the next-free hint, which then moves past the last one. nullopt when there are
  // not that many free.
  std::optional<std::vector<uint32_t>> Allocate(uint32_t count);
  // Gives back clusters Allocate handed out that were never written out.
  void Unallocate(const std::vector<uint32_t>& clusters);
  void Link(uint32_t from, uint32_t to) { SetFat(from, to); }
  void EndChainAt(uint32_t cluster) { SetFat(cluster, fat_.end_of_chain()); }
  // Frees a chain in memory as far as it is sound.
  void FreeChain(uint32_t first);
  // Writes the changed FAT sectors to the first copy, then to each further copy.
  MediumStatus FlushFat();

  // The chain of a file of `size` bytes starting at `first`: kIoError when it is broken or
  // shorter than the size.
  MediumResult<std::vector<uint32_t>> FileChain(uint16_t first, uint32_t size) const;

  MediumResult<FatDirectory> ReadDirectory(uint16_t first_cluster);
  // The directory a path names from the root, its first `count` components.
  MediumResult<FatDirectory> OpenDirectory(const DosPath& path, size_t count);
  // The slot of a visible entry with this name; labels only when asked.
  static std::optional<size_t> FindSlot(const FatDirectory& dir, const DosName& name,
                                        bool with_label);
  // The first deleted or never-used slot. A full subdirectory grows by a zeroed cluster; a
  // full root gives kDirectoryFull.
  MediumResult<size_t> FreeSlot(FatDirectory& dir);
  static bool HasFreeSlot(const FatDirectory& dir);
  MediumStatus WriteSlot(FatDirectory& dir, size_t index, const FatDirSlot& slot);
  // Marks a slot deleted, and the long-name pieces of later systems in front of it first.
  MediumStatus DeleteSlot(FatDirectory& dir, size_t index);

  MediumResult<FatDirSlot> ReadSlotAt(uint64_t offset);
  MediumStatus WriteSlotAt(uint64_t offset, const FatDirSlot& slot);

  // The node of the entry at this offset, shared by the files open on it.
  std::shared_ptr<FatNode> NodeAt(uint64_t slot_offset);
  void EntryGone(uint64_t slot_offset);
  void EntryMoved(uint64_t from, uint64_t to);

 private:
  void SetFat(uint32_t cluster, uint16_t value) {
    const uint16_t old = fat_.Get(cluster);
    fat_.Set(cluster, value);
    // A free cluster taken, or a chain's end linked on, leaves every chain read before as far
    // as it went: a file whose chain grew has grown past it, which its size tells.
    if (old != 0 && !(fat_.IsEnd(old) && fat_.InRange(value))) ++fat_generation_;
  }
  // Whether a write of `count` bytes at `offset` may go ahead (writable, inside the file
  // system, not stopped); counts it against a stop set for tests.
  MediumStatus MayWrite(uint64_t offset, uint64_t count);
  // After a write of the volume's own.
  MediumStatus Wrote(MediumStatus status);
  // Offsets and sizes inside the file system, while the image can be read.
  bool Reachable(uint64_t offset, uint64_t count) const;
  // Reads the boot sector and the FAT from the image's memory again; empty, or what is wrong.
  std::string Reload();
  void Found(DosPath path, const std::vector<uint16_t>& clusters);

  // Directories OpenDirectory found lately, kept while no entry and no FAT entry changed: a
  // walk down a path starts from the deepest of them on it.
  struct FoundDirectory {
    DosPath path;
    std::vector<uint16_t> clusters;  // the first cluster of each directory on the path
  };
  static constexpr size_t kFoundDirectories = 16;

  UniqueFd fd_;
  ImageMemory memory_;
  FatRegions layout_;
  FatTable fat_;
  bool writable_;
  std::string identity_;
  std::array<uint8_t, 512> boot_sector_{};        // as the volume last read it
  ImageFileState seen_;                           // the image file as it was at the last look
  std::chrono::steady_clock::time_point looked_;  // when the image file was last looked at
  std::string unreadable_;  // why the image cannot be read now (cut short, no file system)
  uint32_t next_free_ = 2;
  uint64_t changes_ = 0;
  uint64_t fat_generation_ = 0;
  bool unsynced_ = false;  // something was written since the image was opened
  std::optional<uint64_t> writes_left_;
  std::vector<std::weak_ptr<FatNode>> nodes_;
  std::vector<FoundDirectory> found_;
  uint64_t found_changes_ = 0;
  uint64_t found_generation_ = 0;
};

struct FatVolumeOpen {
  std::shared_ptr<FatVolume> volume;  // null on failure
  std::string error;
};

// The volume OpenFatImage puts behind its medium.
FatVolumeOpen OpenFatVolume(const std::filesystem::path& image, bool read_only, int partition,
                            ImageHold hold = ImageHold::kMapped);
// The FAT of a file system held in memory, its first copy: only the entries the clusters use
// are read (at most 128 KB whatever the BPB says). Empty and `error` set when its media byte is
// not the BPB's.
std::optional<FatTable> LoadFat(const FatRegions& layout, std::span<const uint8_t> image,
                                std::string& error);
std::shared_ptr<Medium> MakeFatImageMedium(std::shared_ptr<FatVolume> volume);

}  // namespace pc
