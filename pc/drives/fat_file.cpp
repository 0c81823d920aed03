/*
 * Maps byte ranges of an open file onto the clusters of its volume. Calls that touch the disk
 * start with Entry for the current slot, take the cluster list from ChainOf and move bytes with
 * Transfer. Write and an enlarging Resize both end in Grow, a smaller size goes to Shrink. The
 * cached chain_ is valid only together with chain_first_ and chain_generation_, so the three
 * change together.
 */
#include "pc/drives/fat_file.h"

#include <algorithm>

namespace pc {

namespace {

// Rounds up: with 2048-byte clusters, 0 bytes take 0 clusters, 1 takes 1 and 2049 take 2. The
// 64-bit sum does not wrap for sizes near 4 GB.
uint64_t ClustersFor(uint64_t bytes, uint32_t cluster_bytes) {
  return (bytes + cluster_bytes - 1) / cluster_bytes;
}

}  // namespace

// A slot that is now free, a long-name piece or a directory no longer describes this file, so it
// is an I/O error even though the read itself worked.
MediumResult<FatDirSlot> FatFile::Entry() {
  if (node_->gone) return {MediumStatus::kAccessDenied, {}};
  MediumResult<FatDirSlot> slot = volume_->ReadSlotAt(node_->slot_offset);
  if (slot.ok() && (!slot.value.visible() || slot.value.directory())) {
    slot.status = MediumStatus::kIoError;
  }
  return slot;
}

// The result points at chain_ itself, so it holds only until the next reload or the end of a Grow
// that adds clusters. The chain may be longer than the size needs.
MediumResult<const std::vector<uint32_t>*> FatFile::ChainOf(const FatDirSlot& entry) {
  const uint16_t first = entry.first_cluster();
  const uint64_t cluster_bytes = volume_->layout().cluster_bytes();
  // Read again when the FAT changed under it, or when the file grew past it (through another
  // handle).
  if (first != chain_first_ || chain_generation_ != volume_->fat_generation() ||
      uint64_t{chain_.size()} * cluster_bytes < entry.size()) {
    MediumResult<std::vector<uint32_t>> chain = volume_->FileChain(first, 0);
    if (!chain.ok()) return {chain.status, nullptr};
    chain_ = std::move(chain.value);
    chain_first_ = first;
    chain_generation_ = volume_->fat_generation();
  }
  if (uint64_t{chain_.size()} * cluster_bytes < entry.size()) {
    return {MediumStatus::kIoError, nullptr};
  }
  return {MediumStatus::kOk, &chain_};
}

uint32_t FatFile::Size() {
  MediumResult<FatDirSlot> entry = Entry();
  return entry.ok() ? entry.value.size() : 0;
}

// `in` set means read, `out` set means write, and both null means fill with zeros. Runs finished
// before an error stay done.
MediumStatus FatFile::Transfer(const std::vector<uint32_t>& chain, uint64_t offset, uint8_t* in,
                               const uint8_t* out, uint64_t n) {
  const FatRegions& layout = volume_->layout();
  const uint32_t cb = layout.cluster_bytes();
  uint64_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    size_t index = static_cast<size_t>(at / cb);
    if (index >= chain.size()) return MediumStatus::kIoError;
    const uint64_t within = at % cb;
    // Adjacent clusters make one run.
    size_t last = index;
    // With 2048-byte clusters, chain 10, 11, 12, 20, offset 3000 and n 5000, the start is 952
    // bytes into cluster 11. Cluster 12 joins the run, 20 does not, so 3144 bytes go first and
    // 1856 from cluster 20 follow.
    while (last + 1 < chain.size() && chain[last + 1] == chain[last] + 1 &&
           (uint64_t{last + 1 - index}) * cb - within < n - done) {
      ++last;
    }
    const uint64_t run = std::min<uint64_t>(uint64_t{last + 1 - index} * cb - within, n - done);
    const uint64_t image_at = layout.cluster_offset(chain[index]) + within;
    MediumStatus s =
        in != nullptr ? volume_->ReadAt(image_at, std::span(in + done, static_cast<size_t>(run)))
        : out != nullptr
            ? volume_->WriteAt(image_at, std::span(out + done, static_cast<size_t>(run)))
            : volume_->WriteZeros(image_at, run);
    if (s != MediumStatus::kOk) return s;
    done += run;
  }
  return MediumStatus::kOk;
}

MediumResult<uint32_t> FatFile::Read(uint32_t offset, std::span<uint8_t> out) {
  MediumResult<FatDirSlot> entry = Entry();
  if (!entry.ok()) return {entry.status, 0};
  const uint32_t size = entry.value.size();
  // Reading at or past the end is a success of 0 bytes; it also keeps size - offset below from
  // wrapping.
  if (offset >= size || out.empty()) return {MediumStatus::kOk, 0};
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(out.size(), size - offset));
  MediumResult<const std::vector<uint32_t>*> chain = ChainOf(entry.value);
  if (!chain.ok()) return {chain.status, 0};
  if (MediumStatus s = Transfer(*chain.value, offset, out.data(), nullptr, n);
      s != MediumStatus::kOk) {
    return {s, 0};
  }
  return {MediumStatus::kOk, n};
}

MediumStatus FatFile::Write(uint32_t offset, std::span<const uint8_t> data) {
  if (data.empty()) return MediumStatus::kOk;
  // The entry's size field has 32 bits, so no file can end past FFFFFFFFh.
  if (uint64_t{offset} + data.size() > 0xFFFFFFFF) return MediumStatus::kDiskFull;
  return Grow(offset, data);
}

MediumStatus FatFile::Resize(uint32_t size_bytes) {
  MediumResult<FatDirSlot> entry = Entry();
  if (!entry.ok()) return entry.status;
  if (size_bytes == entry.value.size()) return MediumStatus::kOk;
  // With no data, the offset is the new end, and Grow fills everything from the old size up to it
  // with zeros.
  if (size_bytes > entry.value.size()) return Grow(size_bytes, {});
  return Shrink(entry.value, size_bytes);
}

// The offset may lie past the end; the gap is zeroed so old disk contents never show up in the
// file. With 2048-byte clusters, size 1000 and 100 bytes written at 5000, bytes 1000 to 4999
// become zeros, the new size is 5100 and 3 clusters are needed.
MediumStatus FatFile::Grow(uint32_t offset, std::span<const uint8_t> data) {
  if (!volume_->writable()) return MediumStatus::kWriteProtected;
  MediumResult<FatDirSlot> entry = Entry();
  if (!entry.ok()) return entry.status;
  FatDirSlot slot = entry.value;
  const uint32_t size = slot.size();
  const uint64_t end = uint64_t{offset} + data.size();
  const uint64_t new_size = std::max<uint64_t>(size, end);
  const uint32_t cb = volume_->layout().cluster_bytes();
  MediumResult<const std::vector<uint32_t>*> chain = ChainOf(slot);
  if (!chain.ok()) return chain.status;
  const uint64_t needed = ClustersFor(new_size, cb);
  if (needed <= chain.value->size()) {
    // Within the clusters the file has: no FAT change, the entry only when the size grows.
    MediumStatus s = MediumStatus::kOk;
    if (offset > size) s = Transfer(*chain.value, size, nullptr, nullptr, offset - size);
    if (s == MediumStatus::kOk && !data.empty()) {
      s = Transfer(*chain.value, offset, nullptr, data.data(), data.size());
    }
    if (s != MediumStatus::kOk || new_size == size) return s;
    slot.set_size(static_cast<uint32_t>(new_size));
    return volume_->WriteSlotAt(node_->slot_offset, slot);
  }
  const std::vector<uint32_t> clusters = *chain.value;
  // More clusters are needed than the file has, so the subtraction cannot wrap. A full disk is
  // refused before any data is written.
  if (needed - clusters.size() > volume_->fat().free_count()) return MediumStatus::kDiskFull;
  std::optional<std::vector<uint32_t>> got =
      volume_->Allocate(static_cast<uint32_t>(needed - clusters.size()));
  if (!got) return MediumStatus::kDiskFull;
  const std::vector<uint32_t> fresh = std::move(*got);
  std::vector<uint32_t> all = clusters;
  all.insert(all.end(), fresh.begin(), fresh.end());

  MediumStatus s = MediumStatus::kOk;
  if (offset > size) s = Transfer(all, size, nullptr, nullptr, offset - size);
  if (s == MediumStatus::kOk && !data.empty()) {
    s = Transfer(all, offset, nullptr, data.data(), data.size());
  }
  // Neither the entry nor the old chain refers to the fresh clusters yet, so giving them back is
  // enough to keep the file's old size and chain.
  if (s != MediumStatus::kOk) {
    volume_->Unallocate(fresh);
    return s;
  }
  // The new clusters are marked in use before anything points at them.
  if (MediumStatus f = volume_->FlushFat(); f != MediumStatus::kOk) return f;
  // Stopping between the two flushes leaves clusters in use that no file reaches, rather than a
  // file that runs into free ones. An empty file has no last cluster to link from, so its entry
  // takes the first fresh one.
  if (!clusters.empty()) {
    volume_->Link(clusters.back(), fresh.front());
    if (MediumStatus f = volume_->FlushFat(); f != MediumStatus::kOk) return f;
  } else {
    slot.set_first_cluster(static_cast<uint16_t>(fresh.front()));
  }
  slot.set_size(static_cast<uint32_t>(new_size));
  if (MediumStatus f = volume_->WriteSlotAt(node_->slot_offset, slot); f != MediumStatus::kOk) {
    return f;
  }
  // The chain the FAT now holds.
  chain_ = std::move(all);
  // Taken from the updated slot, as a file that was empty has only now got a first cluster.
  chain_first_ = slot.first_cluster();
  chain_generation_ = volume_->fat_generation();
  return MediumStatus::kOk;
}

// With 2048-byte clusters, cutting 5000 bytes to 2048 keeps 1 cluster of 3. At size 0 none is
// kept, and the entry must drop its first cluster before that cluster is freed.
MediumStatus FatFile::Shrink(FatDirSlot slot, uint32_t size_bytes) {
  if (!volume_->writable()) return MediumStatus::kWriteProtected;
  MediumResult<const std::vector<uint32_t>*> got = ChainOf(slot);
  if (!got.ok()) return got.status;
  const std::vector<uint32_t> chain = *got.value;
  const uint64_t keep = ClustersFor(size_bytes, volume_->layout().cluster_bytes());
  slot.set_size(size_bytes);
  if (keep == 0) slot.set_first_cluster(0);
  if (MediumStatus s = volume_->WriteSlotAt(node_->slot_offset, slot); s != MediumStatus::kOk) {
    return s;
  }
  if (keep >= chain.size()) return MediumStatus::kOk;
  // The last kept cluster becomes the end of the chain, so it does not lead on into clusters that
  // are about to be free.
  if (keep > 0) volume_->EndChainAt(chain[keep - 1]);
  volume_->Unallocate(
      std::vector<uint32_t>(chain.begin() + static_cast<ptrdiff_t>(keep), chain.end()));
  return volume_->FlushFat();
}

MediumStatus FatFile::SetStamp(DosStamp stamp) {
  MediumResult<FatDirSlot> entry = Entry();
  if (!entry.ok()) return entry.status;
  // Tested before writable(), so setting the stamp a file already has succeeds on a
  // write-protected volume.
  if (entry.value.stamp() == stamp) return MediumStatus::kOk;
  if (!volume_->writable()) return MediumStatus::kWriteProtected;
  entry.value.set_stamp(stamp);
  return volume_->WriteSlotAt(node_->slot_offset, entry.value);
}

MediumStatus FatFile::MarkArchive() {
  MediumResult<FatDirSlot> entry = Entry();
  if (!entry.ok()) return entry.status;
  // An archive bit that is already set needs no write, so repeated calls leave the slot alone.
  if (entry.value.attributes() & dos_attr::kArchive) return MediumStatus::kOk;
  if (!volume_->writable()) return MediumStatus::kWriteProtected;
  entry.value.set_attributes(entry.value.attributes() | dos_attr::kArchive);
  return volume_->WriteSlotAt(node_->slot_offset, entry.value);
}

}  // namespace pc
