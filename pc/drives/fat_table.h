#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pc {

// One copy of a file allocation table held in memory: packed 12-bit entries (two in three
// bytes, so an entry may straddle a sector boundary) or 16-bit ones, both little-endian. Keeps
// the count of free clusters and which sectors changed since they were last written out.
class FatTable {
 public:
  // `bytes`: the whole table as read from the image; `clusters`: data clusters 2 .. clusters+1.
  FatTable(std::vector<uint8_t> bytes, bool fat16, uint32_t clusters, uint32_t bytes_per_sector);

  bool fat16() const { return fat16_; }
  uint32_t max_cluster() const { return clusters_ + 1; }
  uint32_t free_count() const { return free_count_; }

  uint16_t Get(uint32_t cluster) const;
  void Set(uint32_t cluster, uint16_t value);

  // The value that ends a chain when written, and whether a value read ends one.
  uint16_t end_of_chain() const { return fat16_ ? 0xFFFF : 0x0FFF; }
  bool IsEnd(uint16_t value) const { return value >= (fat16_ ? 0xFFF8 : 0x0FF8); }
  bool InRange(uint32_t cluster) const { return cluster >= 2 && cluster <= max_cluster(); }

  // The clusters of the chain that starts at `first`, at most `limit` of them. nullopt when the
  // chain is broken: a link to a free, reserved, bad or out-of-range cluster, or a loop (a
  // chain longer than the disk has clusters).
  std::optional<std::vector<uint32_t>> Chain(uint32_t first, uint32_t limit = UINT32_MAX) const;

  // `count` free clusters, first fit from `hint` on, wrapping round once; nullopt when there are
  // not that many free.
  std::optional<std::vector<uint32_t>> FindFree(uint32_t count, uint32_t hint) const;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Sectors (of the table) changed since the last call, in order; the list is emptied.
  std::vector<uint32_t> TakeDirtySectors();

 private:
  void MarkDirty(size_t byte);

  std::vector<uint8_t> bytes_;
  bool fat16_;
  uint32_t clusters_;
  uint32_t bytes_per_sector_;
  uint32_t free_count_ = 0;
  std::vector<bool> dirty_;
};

}  // namespace pc
