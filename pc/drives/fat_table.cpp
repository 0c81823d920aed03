/*
 * Decodes and encodes the entries of a FAT held in bytes_, and follows or finds clusters through
 * them. After construction an entry changes through Set, which keeps free_count_ and the dirty_
 * flags in step with the bytes, so FindFree can refuse early and TakeDirtySectors can name what to
 * write out. Chain and FindFree only read: claiming the clusters found is left to the caller.
 */
#include "pc/drives/fat_table.h"

#include <algorithm>

namespace pc {

FatTable::FatTable(std::vector<uint8_t> bytes, bool fat16, uint32_t clusters,
                   uint32_t bytes_per_sector)
    : bytes_(std::move(bytes)),
      fat16_(fat16),
      clusters_(clusters),
      bytes_per_sector_(bytes_per_sector),
      dirty_((bytes_.size() + bytes_per_sector - 1) / bytes_per_sector, false) {
  for (uint32_t c = 2; c <= max_cluster(); ++c) {
    if (Get(c) == 0) ++free_count_;
  }
}

uint16_t FatTable::Get(uint32_t cluster) const {
  if (fat16_) {
    const size_t at = size_t{cluster} * 2;
    return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  // Two 12-bit entries share three bytes: cluster 4 starts at byte 6 and takes the low 12 bits of
  // the pair, cluster 5 starts at byte 7 and takes the high 12.
  const size_t at = size_t{cluster} * 3 / 2;
  const uint16_t pair = static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
}

void FatTable::Set(uint32_t cluster, uint16_t value) {
  const uint16_t old = Get(cluster);
  if (InRange(cluster)) {
    if (old == 0 && value != 0) --free_count_;
    if (old != 0 && value == 0) ++free_count_;
  }
  if (fat16_) {
    const size_t at = size_t{cluster} * 2;
    bytes_[at] = static_cast<uint8_t>(value);
    bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
    MarkDirty(at);
    MarkDirty(at + 1);
    return;
  }
  const size_t at = size_t{cluster} * 3 / 2;
  value &= 0x0FFF;
  if (cluster & 1) {
    bytes_[at] = static_cast<uint8_t>((bytes_[at] & 0x0F) | (value << 4));
    bytes_[at + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    bytes_[at] = static_cast<uint8_t>(value);
    bytes_[at + 1] = static_cast<uint8_t>((bytes_[at + 1] & 0xF0) | (value >> 8));
  }
  MarkDirty(at);
  // With 512-byte sectors, the entry of cluster 341 lies in bytes 511 and 512, so sectors 0 and 1
  // must both be marked.
  MarkDirty(at + 1);
}

void FatTable::MarkDirty(size_t byte) {
  dirty_[byte / bytes_per_sector_] = true;
}

std::vector<uint32_t> FatTable::TakeDirtySectors() {
  std::vector<uint32_t> sectors;
  for (size_t i = 0; i < dirty_.size(); ++i) {
    if (dirty_[i]) sectors.push_back(static_cast<uint32_t>(i));
    dirty_[i] = false;
  }
  return sectors;
}

std::optional<std::vector<uint32_t>> FatTable::Chain(uint32_t first, uint32_t limit) const {
  std::vector<uint32_t> chain;
  uint32_t cluster = first;
  // Reaching `limit` ends the walk without an error, so a chain cut short looks like a whole one.
  while (chain.size() < limit) {
    if (!InRange(cluster) || chain.size() >= clusters_) return std::nullopt;
    chain.push_back(cluster);
    const uint16_t next = Get(cluster);
    if (IsEnd(next)) break;
    cluster = next;
  }
  return chain;
}

std::optional<std::vector<uint32_t>> FatTable::FindFree(uint32_t count, uint32_t hint) const {
  if (count > free_count_) return std::nullopt;
  std::vector<uint32_t> found;
  found.reserve(count);
  const uint32_t start = InRange(hint) ? hint : 2;
  for (uint32_t i = 0; i < clusters_ && found.size() < count; ++i) {
    // With 10 clusters and a start of 9 this visits 9, 10, 11 and then 2 to 8.
    const uint32_t c = 2 + (start - 2 + i) % clusters_;
    if (Get(c) == 0) found.push_back(c);
  }
  if (found.size() < count) return std::nullopt;
  return found;
}

}  // namespace pc
