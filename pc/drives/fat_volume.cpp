#include "pc/drives/fat_volume.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pc {

namespace {

constexpr size_t kZeroChunk = 32768;
constexpr uint32_t kMaxDirectorySlots = 65536;

}  // namespace

FatVolume::FatVolume(UniqueFd fd, FatRegions layout, FatTable fat, bool writable,
                     std::string identity)
    : fd_(std::move(fd)),
      layout_(layout),
      fat_(std::move(fat)),
      writable_(writable),
      identity_(std::move(identity)) {}

FatVolume::~FatVolume() {
  // An image only read (the floppies, an image opened read-only) costs no sync.
  if (unsynced_) fsync(fd_.get());
}

MediumStatus FatVolume::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset < layout_.base || offset > layout_.end() || out.size() > layout_.end() - offset) {
    return MediumStatus::kIoError;
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n =
        pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // The image was cut short under us: what is not there cannot be read.
    if (n <= 0) return MediumStatus::kIoError;
    done += static_cast<size_t>(n);
  }
  return MediumStatus::kOk;
}

MediumStatus FatVolume::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  if (!writable_) return MediumStatus::kWriteProtected;
  if (writes_left_) {
    if (*writes_left_ == 0) return MediumStatus::kIoError;
    --*writes_left_;
  }
  if (offset < layout_.base || offset > layout_.end() || data.size() > layout_.end() - offset) {
    return MediumStatus::kIoError;
  }
  unsynced_ = true;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd_.get(), data.data() + done, data.size() - done,
                       static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EROFS) return MediumStatus::kWriteProtected;
    if (n <= 0) return MediumStatus::kIoError;
    done += static_cast<size_t>(n);
  }
  return MediumStatus::kOk;
}

MediumStatus FatVolume::WriteZeros(uint64_t offset, uint64_t count) {
  const std::vector<uint8_t> zeros(std::min<uint64_t>(count, kZeroChunk), 0);
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, zeros.size()));
    if (MediumStatus s = WriteAt(offset, std::span(zeros).first(n)); s != MediumStatus::kOk) {
      return s;
    }
    offset += n;
    count -= n;
  }
  return MediumStatus::kOk;
}

std::optional<std::vector<uint32_t>> FatVolume::Allocate(uint32_t count) {
  std::optional<std::vector<uint32_t>> found = fat_.FindFree(count, next_free_);
  if (!found || found->empty()) return found;
  for (size_t i = 0; i + 1 < found->size(); ++i) fat_.Set((*found)[i], (*found)[i + 1]);
  fat_.Set(found->back(), fat_.end_of_chain());
  const uint32_t last = found->back();
  next_free_ = last + 1 > fat_.max_cluster() ? 2 : last + 1;
  return found;
}

void FatVolume::Unallocate(const std::vector<uint32_t>& clusters) {
  for (uint32_t c : clusters) fat_.Set(c, 0);
}

void FatVolume::FreeChain(uint32_t first) {
  uint32_t cluster = first;
  for (uint32_t steps = 0; steps < layout_.clusters && fat_.InRange(cluster); ++steps) {
    const uint16_t next = fat_.Get(cluster);
    if (next == 0) break;
    fat_.Set(cluster, 0);
    if (fat_.IsEnd(next)) break;
    cluster = next;
  }
}

MediumStatus FatVolume::FlushFat() {
  const std::vector<uint32_t> sectors = fat_.TakeDirtySectors();
  if (sectors.empty()) return MediumStatus::kOk;
  const std::vector<uint8_t>& bytes = fat_.bytes();
  const uint32_t bps = layout_.bytes_per_sector;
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

MediumResult<FatDirectory> FatVolume::ReadDirectory(uint16_t first_cluster) {
  FatDirectory dir;
  dir.first_cluster = first_cluster;
  if (first_cluster == 0) {
    dir.run_bytes = layout_.root_entries * FatDirSlot::kBytes;
    dir.offsets.push_back(layout_.root_offset());
    dir.bytes.resize(dir.run_bytes);
    if (MediumStatus s = ReadAt(dir.offsets[0], dir.bytes); s != MediumStatus::kOk) {
      return {s, {}};
    }
    return {MediumStatus::kOk, std::move(dir)};
  }
  // DOS counts a directory's slots in 16 bits: a longer chain is damage, and is not read.
  const uint32_t max_clusters = kMaxDirectorySlots * FatDirSlot::kBytes / layout_.cluster_bytes();
  std::optional<std::vector<uint32_t>> chain = fat_.Chain(first_cluster, max_clusters + 1);
  if (!chain || chain->size() > max_clusters) return {MediumStatus::kIoError, {}};
  dir.chain = std::move(*chain);
  dir.run_bytes = layout_.cluster_bytes();
  dir.bytes.resize(size_t{dir.run_bytes} * dir.chain.size());
  for (size_t i = 0; i < dir.chain.size(); ++i) {
    dir.offsets.push_back(layout_.cluster_offset(dir.chain[i]));
    std::span<uint8_t> part = std::span(dir.bytes).subspan(i * dir.run_bytes, dir.run_bytes);
    if (MediumStatus s = ReadAt(dir.offsets[i], part); s != MediumStatus::kOk) return {s, {}};
  }
  return {MediumStatus::kOk, std::move(dir)};
}

MediumResult<FatDirectory> FatVolume::OpenDirectory(const DosPath& path, size_t count) {
  MediumResult<FatDirectory> dir = ReadDirectory(0);
  std::vector<uint16_t> seen;
  for (size_t i = 0; i < count && dir.ok(); ++i) {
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
  }
  return dir;
}

std::optional<size_t> FatVolume::FindSlot(const FatDirectory& dir, const DosName& name,
                                          bool with_label) {
  for (size_t i = 0; i < dir.slots(); ++i) {
    const FatDirSlot slot = dir.Slot(i);
    if (slot.never_used()) break;
    if (!slot.visible() || (slot.volume_label() && !with_label)) continue;
    if (slot.name() == name) return i;
  }
  return std::nullopt;
}

bool FatVolume::HasFreeSlot(const FatDirectory& dir) {
  for (size_t i = 0; i < dir.slots(); ++i) {
    if (dir.Slot(i).free()) return true;
  }
  return false;
}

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
  if (MediumStatus s = WriteZeros(offset, layout_.cluster_bytes()); s != MediumStatus::kOk) {
    Unallocate(*fresh);
    return {s, 0};
  }
  // The zeroed cluster is marked used before the directory's chain reaches it.
  if (MediumStatus s = FlushFat(); s != MediumStatus::kOk) return {s, 0};
  Link(dir.chain.back(), cluster);
  if (MediumStatus s = FlushFat(); s != MediumStatus::kOk) return {s, 0};
  const size_t index = dir.slots();
  dir.chain.push_back(cluster);
  dir.offsets.push_back(offset);
  dir.bytes.resize(dir.bytes.size() + dir.run_bytes, 0);
  return {MediumStatus::kOk, index};
}

MediumStatus FatVolume::WriteSlot(FatDirectory& dir, size_t index, const FatDirSlot& slot) {
  if (MediumStatus s = WriteSlotAt(dir.SlotOffset(index), slot); s != MediumStatus::kOk) return s;
  std::copy(slot.raw.begin(), slot.raw.end(), dir.bytes.begin() + index * FatDirSlot::kBytes);
  return MediumStatus::kOk;
}

MediumStatus FatVolume::DeleteSlot(FatDirectory& dir, size_t index) {
  FatDirSlot slot = dir.Slot(index);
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

MediumStatus FatVolume::WriteSlotAt(uint64_t offset, const FatDirSlot& slot) {
  ++changes_;
  return WriteAt(offset, slot.raw);
}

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

void FatVolume::EntryGone(uint64_t slot_offset) {
  for (const std::weak_ptr<FatNode>& weak : nodes_) {
    std::shared_ptr<FatNode> node = weak.lock();
    if (node && node->slot_offset == slot_offset) node->gone = true;
  }
}

void FatVolume::EntryMoved(uint64_t from, uint64_t to) {
  for (const std::weak_ptr<FatNode>& weak : nodes_) {
    std::shared_ptr<FatNode> node = weak.lock();
    if (node && !node->gone && node->slot_offset == from) node->slot_offset = to;
  }
}

}  // namespace pc
