/*
 * Serves a FAT file system inside an image file: byte reads and writes, cluster allocation,
 * directory lookup and the shared nodes of directory entries. Directories are read straight from
 * the image memory, while the FAT is a separate copy in fat_, so changes to chains reach the image
 * when FlushFat writes the dirty sectors to the FAT copies. MediaCheck notices changes made to the
 * file from outside and reloads the layout and FAT. Two counters, changes_ and fat_generation_,
 * tell OpenDirectory when the directories it remembers are stale.
 */
#include "pc/drives/fat_volume.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr uint32_t kMaxDirectorySlots = 65536;

std::string ByteHex(uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value >> 4], kDigits[value & 0xF], 'h'};
}

}  // namespace

// Loads the first FAT copy, but no more sectors than the clusters need. For 2847 clusters of
// FAT12, 2849 entries take 4273 whole bytes, one more covers the half byte, and rounding up to
// 512-byte sectors gives 4608. The result is capped at the size the layout gives a FAT.
std::optional<FatTable> LoadFat(const FatRegions& layout, std::span<const uint8_t> image,
                                std::string& error) {
  const uint64_t used = (uint64_t{layout.clusters} + 2) * (layout.fat16 ? 16 : 12) / 8 + 1;
  const uint64_t bps = layout.bytes_per_sector;
  const uint64_t table_bytes = std::min<uint64_t>(layout.fat_bytes(), (used + bps - 1) / bps * bps);
  const uint64_t at = layout.fat_offset(0);
  if (at + table_bytes > image.size()) {
    error = "cannot read the FAT";
    return std::nullopt;
  }
  std::span<const uint8_t> bytes = image.subspan(static_cast<size_t>(at), table_bytes);
  // The low byte of entry 0 repeats the media byte, so a mismatch means that the layout and the
  // table do not belong together.
  if (bytes[0] != layout.media) {
    error = "inconsistent: the FAT starts with media byte " + ByteHex(bytes[0]) +
            ", the BPB says " + ByteHex(layout.media);
    return std::nullopt;
  }
  return FatTable(std::vector<uint8_t>(bytes.begin(), bytes.end()), layout.fat16, layout.clusters,
                  layout.bytes_per_sector);
}

FatVolume::FatVolume(UniqueFd fd, ImageMemory memory, FatRegions layout, FatTable fat,
                     bool writable, std::string identity)
    : fd_(std::move(fd)),
      memory_(std::move(memory)),
      layout_(layout),
      fat_(std::move(fat)),
      writable_(writable),
      identity_(std::move(identity)) {
  // The file's state and the boot sector as they are now form the baseline that MediaCheck
  // compares with later.
  struct stat st {};
  if (fstat(fd_.get(), &st) == 0) seen_ = ImageFileState::Of(st);
  looked_ = std::chrono::steady_clock::now();
  const std::span<const uint8_t> sector =
      memory_.bytes().subspan(static_cast<size_t>(layout_.base), boot_sector_.size());
  std::copy(sector.begin(), sector.end(), boot_sector_.begin());
}

FatVolume::~FatVolume() {
  // An image only read (the floppies, an image opened read-only) costs no sync.
  if (unsynced_) memory_.Sync();
}

// Returns a message when the caller has news to report, and an empty string otherwise, which does
// not by itself mean that the volume is readable. With `changes` set the file is looked at even if
// the last look was a moment ago.
std::string FatVolume::MediaCheck(bool changes) {
  const auto now_time = std::chrono::steady_clock::now();
  if (!changes && now_time - looked_ < kTrustedLook) return {};
  looked_ = now_time;
  struct stat st {};
  if (fstat(fd_.get(), &st) != 0) return {};
  const ImageFileState now = ImageFileState::Of(st);
  if (now == seen_) return {};
  // Recorded before the checks below, so the same file state is not examined twice. A volume found
  // unreadable stays so until the file changes again.
  seen_ = now;
  // Directories are read where they lie, but find next keeps listings: they are made anew.
  ++changes_;
  // Lets the next two failures be reported once, when the volume stops being readable, and not
  // again at each further change of the file.
  const bool was_readable = unreadable_.empty();
  if (now.size_bytes < memory_.length()) {
    unreadable_ = "the image file is now " + std::to_string(now.size_bytes) +
                  " bytes, shorter than its file system";
    return was_readable ? unreadable_ : std::string();
  }
  // A private copy does not follow the file by itself, so it is refreshed before the FAT and boot
  // sector are compared.
  if (!memory_.mapped() && memory_.Refresh() != MediumStatus::kOk) {
    unreadable_ = "the image cannot be read";
    return was_readable ? unreadable_ : std::string();
  }
  const std::span<const uint8_t> image = memory_.bytes();
  const std::span<const uint8_t> fat =
      image.subspan(static_cast<size_t>(layout_.fat_offset(0)), fat_.bytes().size());
  // A volume that was unreadable is reloaded even if its FAT and boot sector match, since
  // unreadable_ is cleared only after a reload.
  const bool same = was_readable && std::equal(fat.begin(), fat.end(), fat_.bytes().begin()) &&
                    std::equal(boot_sector_.begin(), boot_sector_.end(),
                               image.begin() + static_cast<ptrdiff_t>(layout_.base));
  // The volume's own writes move the change time too: only a FAT or boot sector that is not
  // what the volume holds means another program wrote to the image.
  if (same) return {};
  if (std::string wrong = Reload(); !wrong.empty()) {
    unreadable_ = std::move(wrong);
    return unreadable_;
  }
  unreadable_.clear();
  return "the image was changed by another program: its boot sector, FAT and directories are "
         "read afresh";
}

// Takes layout, FAT and boot sector from the image again and returns an empty string on success,
// or else the reason for the failure. The caller must have checked that the file is not shorter
// than the memory.
std::string FatVolume::Reload() {
  const std::span<const uint8_t> image = memory_.bytes();
  const std::span<const uint8_t> sector = image.subspan(static_cast<size_t>(layout_.base), 512);
  FatRegionsParse parsed = ParseBootSector(sector, layout_.base, memory_.length());
  // A disk without a BPB (DOS 1) keeps the layout its size and media byte gave.
  if (parsed.layout) {
    if (parsed.layout->end() > memory_.length()) return "its file system no longer fits the image";
    layout_ = *parsed.layout;
  }
  std::string error;
  std::optional<FatTable> fat = LoadFat(layout_, image, error);
  if (!fat) return error;
  fat_ = std::move(*fat);
  // Makes OpenDirectory forget its remembered paths. The allocation hint restarts at 2 because the
  // old one belonged to the previous table.
  ++fat_generation_;
  next_free_ = 2;
  std::copy(sector.begin(), sector.end(), boot_sector_.begin());
  return {};
}

// The bound is tested by subtraction because offset + count could overflow. The earlier test of
// `offset` keeps the subtraction from going below zero. With an end of 1000, offset 900 allows a
// count of 100 but not 101.
bool FatVolume::Reachable(uint64_t offset, uint64_t count) const {
  return unreadable_.empty() && offset >= layout_.base && offset <= layout_.end() &&
         count <= layout_.end() - offset;
}

MediumStatus FatVolume::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (!Reachable(offset, out.size())) return MediumStatus::kIoError;
  std::memcpy(out.data(), memory_.bytes().data() + offset, out.size());
  return MediumStatus::kOk;
}

// Gate that WriteAt and WriteZeros pass before they touch the memory. When writes_left_ is set, it
// is the number of further attempts allowed: one that then fails the range check still uses one
// up, while a write-protected volume uses none. Success sets unsynced_, which makes the destructor
// sync.
MediumStatus FatVolume::MayWrite(uint64_t offset, uint64_t count) {
  if (!writable_) return MediumStatus::kWriteProtected;
  if (writes_left_) {
    if (*writes_left_ == 0) return MediumStatus::kIoError;
    --*writes_left_;
  }
  if (!Reachable(offset, count)) return MediumStatus::kIoError;
  unsynced_ = true;
  return MediumStatus::kOk;
}

MediumStatus FatVolume::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  if (MediumStatus s = MayWrite(offset, data.size()); s != MediumStatus::kOk) return s;
  return Wrote(memory_.Write(offset, data));
}

MediumStatus FatVolume::WriteZeros(uint64_t offset, uint64_t count) {
  if (MediumStatus s = MayWrite(offset, count); s != MediumStatus::kOk) return s;
  return Wrote(memory_.Fill(offset, count, 0));
}

MediumStatus FatVolume::Wrote(MediumStatus status) {
  // A copy's writes reach the file through the descriptor and move its change time at once: the
  // file as it is now is the volume's own (a mapping's own writes are told apart by the FAT).
  if (!memory_.mapped()) {
    struct stat st {};
    if (fstat(fd_.get(), &st) == 0) seen_ = ImageFileState::Of(st);
  }
  return status;
}

// Links the clusters found into a chain in the order found: 5, 6, 9 becomes 5 to 6, 6 to 9, and 9
// marked as the end, with the next search starting at 10. This changes the FAT in memory, so the
// caller still has to call FlushFat. A count of 0 gives an empty list and leaves the FAT alone.
std::optional<std::vector<uint32_t>> FatVolume::Allocate(uint32_t count) {
  std::optional<std::vector<uint32_t>> found = fat_.FindFree(count, next_free_);
  if (!found || found->empty()) return found;
  for (size_t i = 0; i + 1 < found->size(); ++i) SetFat((*found)[i], (*found)[i + 1]);
  SetFat(found->back(), fat_.end_of_chain());
  const uint32_t last = found->back();
  next_free_ = last + 1 > fat_.max_cluster() ? 2 : last + 1;
  return found;
}

// Frees exactly the clusters listed without following links, which suits a list from Allocate that
// nothing points to yet.
void FatVolume::Unallocate(const std::vector<uint32_t>& clusters) {
  for (uint32_t c : clusters) SetFat(c, 0);
}

// Frees as much of a chain as can be followed and reports no error for a damaged one. The link is
// read before its entry is cleared. A loop ends when it comes back to a cluster already freed,
// whose entry now reads 0.
void FatVolume::FreeChain(uint32_t first) {
  uint32_t cluster = first;
  for (uint32_t steps = 0; steps < layout_.clusters && fat_.InRange(cluster); ++steps) {
    const uint16_t next = fat_.Get(cluster);
    if (next == 0) break;
    SetFat(cluster, 0);
    if (fat_.IsEnd(next)) break;
    cluster = next;
  }
}

MediumStatus FatVolume::FlushFat() {
  const std::vector<uint32_t> sectors = fat_.TakeDirtySectors();
  if (sectors.empty()) return MediumStatus::kOk;
  const std::vector<uint8_t>& bytes = fat_.bytes();
  const uint32_t bps = layout_.bytes_per_sector;
  // The sector numbers count from the start of a table, so one list serves all copies. The first
  // copy is written completely before the next is begun.
  for (uint32_t copy = 0; copy < layout_.fat_count; ++copy) {
    for (uint32_t s : sectors) {
      const size_t at = size_t{s} * bps;
      const size_t n = std::min<size_t>(bps, bytes.size() - at);
      if (MediumStatus st = WriteAt(layout_.fat_offset(copy) + at, std::span(bytes).subspan(at, n));
          st != MediumStatus::kOk) {
        return st;
      }
    }
  }
  return MediumStatus::kOk;
}

// Checks a file's chain against its size. No first cluster is valid only for an empty file. A
// chain may be longer than the size needs but not shorter: two clusters of 1024 bytes hold 2048,
// so a size of 2049 is an error.
MediumResult<std::vector<uint32_t>> FatVolume::FileChain(uint16_t first, uint32_t size) const {
  if (first == 0) {
    if (size != 0) return {MediumStatus::kIoError, {}};
    return {MediumStatus::kOk, {}};
  }
  std::optional<std::vector<uint32_t>> chain = fat_.Chain(first);
  if (!chain) return {MediumStatus::kIoError, {}};
  if (uint64_t{chain->size()} * layout_.cluster_bytes() < size) return {MediumStatus::kIoError, {}};
  return {MediumStatus::kOk, std::move(*chain)};
}

// Builds a view of a directory, with cluster 0 standing for the root. No slots are copied: `image`
// points into the volume's memory and `offsets` says where each run starts. The root is a single
// run of fixed size, a subdirectory has one run per cluster.
MediumResult<FatDirectory> FatVolume::ReadDirectory(uint16_t first_cluster) {
  if (!unreadable_.empty()) return {MediumStatus::kIoError, {}};
  FatDirectory dir;
  dir.first_cluster = first_cluster;
  dir.image = memory_.bytes().data();
  if (first_cluster == 0) {
    dir.run_bytes = layout_.root_entries * FatDirSlot::kBytes;
    dir.offsets.push_back(layout_.root_offset());
    if (!Reachable(dir.offsets[0], dir.run_bytes)) return {MediumStatus::kIoError, {}};
    return {MediumStatus::kOk, std::move(dir)};
  }
  // DOS counts a directory's slots in 16 bits: a longer chain is damage, and is not read.
  const uint32_t max_clusters = kMaxDirectorySlots * FatDirSlot::kBytes / layout_.cluster_bytes();
  // Chain stops silently at its limit, so one cluster more than allowed is asked for to tell a
  // chain that is too long from one that just fits. With 32-byte slots and 2048-byte clusters the
  // maximum is 1024.
  std::optional<std::vector<uint32_t>> chain = fat_.Chain(first_cluster, max_clusters + 1);
  if (!chain || chain->size() > max_clusters) return {MediumStatus::kIoError, {}};
  dir.chain = std::move(*chain);
  dir.run_bytes = layout_.cluster_bytes();
  dir.offsets.reserve(dir.chain.size());
  for (const uint32_t cluster : dir.chain) {
    dir.offsets.push_back(layout_.cluster_offset(cluster));
    if (!Reachable(dir.offsets.back(), dir.run_bytes)) return {MediumStatus::kIoError, {}};
  }
  return {MediumStatus::kOk, std::move(dir)};
}

// Opens the directory named by the first `count` names of `path`, with 0 meaning the root. `seen`
// holds the first cluster of each level below the root, so its size is also the index of the next
// name to look up.
MediumResult<FatDirectory> FatVolume::OpenDirectory(const DosPath& path, size_t count) {
  // WriteSlotAt raises changes_, so any slot written, even in another directory, empties the list.
  if (found_changes_ != changes_ || found_generation_ != fat_generation_) {
    found_.clear();
    found_changes_ = changes_;
    found_generation_ = fat_generation_;
  }
  // From the deepest directory of the path found before.
  const FoundDirectory* from = nullptr;
  for (const FoundDirectory& f : found_) {
    // Backwards: paths found one after the other differ in their last names.
    if (f.path.size() <= count && (from == nullptr || f.path.size() > from->path.size()) &&
        std::equal(f.path.rbegin(), f.path.rend(),
                   path.rbegin() + static_cast<ptrdiff_t>(path.size() - f.path.size()))) {
      from = &f;
    }
  }
  std::vector<uint16_t> seen;
  // Copied, because Found may erase from or grow found_ in the loop below and leave `from`
  // dangling.
  if (from != nullptr) seen = from->clusters;
  MediumResult<FatDirectory> dir = ReadDirectory(seen.empty() ? 0 : seen.back());
  for (size_t i = seen.size(); i < count && dir.ok(); ++i) {
    std::optional<size_t> index = FindSlot(dir.value, path[i], false);
    if (!index) return {MediumStatus::kPathNotFound, {}};
    const FatDirSlot slot = dir.value.Slot(*index);
    if (!slot.directory()) return {MediumStatus::kPathNotFound, {}};
    const uint16_t cluster = slot.first_cluster();
    // A subdirectory outside the data area, or one that leads back to a directory above it,
    // is a damaged disk.
    if (!fat_.InRange(cluster) || std::find(seen.begin(), seen.end(), cluster) != seen.end()) {
      return {MediumStatus::kIoError, {}};
    }
    seen.push_back(cluster);
    dir = ReadDirectory(cluster);
    if (dir.ok()) Found(DosPath(path.begin(), path.begin() + static_cast<ptrdiff_t>(i + 1)), seen);
  }
  return dir;
}

// Remembers an opened directory, dropping the oldest one when the list is full.
void FatVolume::Found(DosPath path, const std::vector<uint16_t>& clusters) {
  if (found_.size() >= kFoundDirectories) found_.erase(found_.begin());
  found_.push_back({std::move(path), clusters});
}

// Returns the index of the slot with this name, or nullopt. Volume labels are passed over unless
// `with_label` is set.
std::optional<size_t> FatVolume::FindSlot(const FatDirectory& dir, const DosName& name,
                                          bool with_label) {
  // The stored form of the name: a first byte E5h is kept as 05h.
  std::array<uint8_t, DosName::kBytes> stored = name.bytes;
  if (stored[0] == FatDirSlot::kDeleted) stored[0] = FatDirSlot::kStoredE5;
  const size_t slots = dir.slots();
  for (size_t i = 0; i < slots; ++i) {
    const uint8_t* raw = dir.image + dir.SlotOffset(i);
    // A never used slot marks the end of the directory, and whatever lies behind it is not looked
    // at.
    if (raw[0] == FatDirSlot::kNeverUsed) break;
    if (!std::equal(stored.begin(), stored.end(), raw)) continue;
    const FatDirSlot slot = FatDirSlot::From(std::span(raw, FatDirSlot::kBytes));
    if (!slot.visible() || (slot.volume_label() && !with_label)) continue;
    return i;
  }
  return std::nullopt;
}

bool FatVolume::HasFreeSlot(const FatDirectory& dir) {
  for (size_t i = 0; i < dir.slots(); ++i) {
    if (dir.Slot(i).free()) return true;
  }
  return false;
}

// Finds a free slot, growing a subdirectory by one cluster if it has none. The root cannot grow.
// The slot is not reserved: it counts as free until the caller writes it.
MediumResult<size_t> FatVolume::FreeSlot(FatDirectory& dir) {
  for (size_t i = 0; i < dir.slots(); ++i) {
    if (dir.Slot(i).free()) return {MediumStatus::kOk, i};
  }
  if (dir.root()) return {MediumStatus::kDirectoryFull, 0};
  if (!writable_) return {MediumStatus::kWriteProtected, 0};
  std::optional<std::vector<uint32_t>> fresh = Allocate(1);
  if (!fresh) return {MediumStatus::kDiskFull, 0};
  const uint32_t cluster = fresh->front();
  const uint64_t offset = layout_.cluster_offset(cluster);
  // Zeroed before it is linked, since old data in the cluster would otherwise be read as directory
  // entries.
  if (MediumStatus s = WriteZeros(offset, layout_.cluster_bytes()); s != MediumStatus::kOk) {
    Unallocate(*fresh);
    return {s, 0};
  }
  // The zeroed cluster is marked used before the directory's chain reaches it.
  if (MediumStatus s = FlushFat(); s != MediumStatus::kOk) return {s, 0};
  Link(dir.chain.back(), cluster);
  if (MediumStatus s = FlushFat(); s != MediumStatus::kOk) return {s, 0};
  // Taken before the new cluster is added, so it is the index of that cluster's first slot: 64
  // when the directory had 64 slots.
  const size_t index = dir.slots();
  dir.chain.push_back(cluster);
  dir.offsets.push_back(offset);
  return {MediumStatus::kOk, index};
}

MediumStatus FatVolume::WriteSlot(FatDirectory& dir, size_t index, const FatDirSlot& slot) {
  return WriteSlotAt(dir.SlotOffset(index), slot);
}

// Marks an entry and its long name as deleted, but leaves its clusters allocated. The long name's
// pieces lie just before the short entry and carry the checksum of the short name in byte 13, so
// the walk goes backwards until one does not match. The short entry goes last: if writing a piece
// fails, the file keeps its entry.
MediumStatus FatVolume::DeleteSlot(FatDirectory& dir, size_t index) {
  FatDirSlot slot = dir.Slot(index);
  // Computed before the first byte of the name is overwritten, which would change the sum.
  const uint8_t checksum = ShortNameChecksum(std::span<const uint8_t, 11>(slot.raw.data(), 11));
  for (size_t i = index; i-- > 0;) {
    FatDirSlot piece = dir.Slot(i);
    if (piece.free() || !piece.long_name() || piece.raw[13] != checksum) break;
    piece.raw[0] = FatDirSlot::kDeleted;
    if (MediumStatus s = WriteSlot(dir, i, piece); s != MediumStatus::kOk) return s;
  }
  slot.raw[0] = FatDirSlot::kDeleted;
  return WriteSlot(dir, index, slot);
}

MediumResult<FatDirSlot> FatVolume::ReadSlotAt(uint64_t offset) {
  FatDirSlot slot;
  MediumStatus s = ReadAt(offset, slot.raw);
  return {s, slot};
}

// The counter is raised before the write, so remembered directories are dropped even if it fails.
MediumStatus FatVolume::WriteSlotAt(uint64_t offset, const FatDirSlot& slot) {
  ++changes_;
  return WriteAt(offset, slot.raw);
}

// Gives all users of one directory entry the same node, found by the offset of its slot. nodes_
// holds weak pointers, so a node lives as long as some caller keeps it. One marked gone is passed
// over, so a new file that reuses the slot gets a node of its own.
std::shared_ptr<FatNode> FatVolume::NodeAt(uint64_t slot_offset) {
  std::erase_if(nodes_, [](const std::weak_ptr<FatNode>& n) { return n.expired(); });
  for (const std::weak_ptr<FatNode>& weak : nodes_) {
    std::shared_ptr<FatNode> node = weak.lock();
    if (node && !node->gone && node->slot_offset == slot_offset) return node;
  }
  auto node = std::make_shared<FatNode>();
  node->slot_offset = slot_offset;
  nodes_.push_back(node);
  return node;
}

// The node is marked and not removed, so that those who still hold it can see that its entry no
// longer exists.
void FatVolume::EntryGone(uint64_t slot_offset) {
  for (const std::weak_ptr<FatNode>& weak : nodes_) {
    std::shared_ptr<FatNode> node = weak.lock();
    if (node && node->slot_offset == slot_offset) node->gone = true;
  }
}

void FatVolume::EntryMoved(uint64_t from, uint64_t to) {
  for (const std::weak_ptr<FatNode>& weak : nodes_) {
    std::shared_ptr<FatNode> node = weak.lock();
    // A node marked gone keeps its old offset, which may by now belong to a newer entry, and must
    // not move with it.
    if (node && !node->gone && node->slot_offset == from) node->slot_offset = to;
  }
}

}  // namespace pc
