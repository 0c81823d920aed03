/*
 * Turns a partly filled disk request into a FAT layout, or into an error text that often names a
 * value to use instead. ComputeGeometry settles the sector size, fills unset fields from the
 * floppy or hard disk defaults and checks their ranges. Only then does it ask DataClusters how
 * many clusters fit, because that function divides by the sector and cluster sizes without
 * checking them. The refusals for disks too small or too large call DataClusters again to search
 * for the value they suggest.
 */
#include "pc/drives/disk_geometry.h"

#include <string>

#include <bit>

namespace pc {

namespace {

constexpr uint32_t kReservedSectors = 1;
constexpr uint32_t kFatCopies = 2;
constexpr uint32_t kDirEntryBytes = 32;
// FAT16 numbers clusters 2 to FFF6h; FAT12 is used below 4085 clusters.
constexpr uint32_t kMaxClusters = 65524;
constexpr uint32_t kMaxFat12Clusters = 4084;
constexpr uint64_t kDefaultFloppyBytes = 1474560;
constexpr uint64_t kDefaultHardBytes = 65535ull * 512;

// A row applies only to a disk of exactly this size with 512-byte sectors.
struct FloppyFormat {
  uint64_t size_bytes;
  uint32_t sectors_per_cluster;
  uint32_t root_entries;
};

constexpr FloppyFormat kFloppyFormats[] = {
    {368640, 2, 112},   // 360K 5.25"
    {737280, 2, 112},   // 720K 3.5"
    {1228800, 1, 224},  // 1.2M 5.25"
    {1474560, 1, 224},  // 1.44M 3.5"
    {2949120, 2, 240},  // 2.88M 3.5"
};

// MS-DOS's cluster size for a hard disk partition.
uint32_t HardDiskSectorsPerCluster(uint64_t size_bytes) {
  // The fraction of a megabyte is dropped. Disks under 16 MB get larger clusters than the next
  // band, which keeps their number low: 10 MB in 4 KB clusters is at most 2560.
  const uint64_t mb = size_bytes >> 20;
  if (mb < 16) return 8;
  if (mb < 128) return 4;
  if (mb < 256) return 8;
  if (mb < 512) return 16;
  if (mb < 1024) return 32;
  return 64;
}

uint64_t FatBytes(uint64_t clusters) {
  // Cluster numbers start at 2, so the table has two extra entries. A FAT12 entry takes a byte and
  // a half, rounded up for an odd count: 2847 clusters give 2849 entries and 4274 bytes.
  const uint64_t entries = clusters + 2;
  return clusters <= kMaxFat12Clusters ? (entries * 3 + 1) / 2 : entries * 2;
}

}  // namespace

uint32_t DataClusters(uint64_t total_sectors, uint32_t bytes_per_sector,
                      uint32_t sectors_per_cluster, uint32_t root_entries) {
  const uint64_t root_sectors =
      (uint64_t{root_entries} * kDirEntryBytes + bytes_per_sector - 1) / bytes_per_sector;
  const uint64_t fixed = kReservedSectors + root_sectors;
  if (total_sectors <= fixed) return 0;
  // The FAT's size depends on the number of clusters it maps, which depends on the FAT's
  // size; grow the FAT until it covers what is left.
  uint64_t fat_sectors = 1;
  // For 2880 sectors, 224 root entries and one sector a cluster, the first pass finds 2863
  // clusters, which need 9 FAT sectors; the second finds 2847, which 9 sectors still cover. A
  // larger FAT leaves fewer clusters, so the need cannot rise again and the loop ends.
  for (;;) {
    const uint64_t overhead = fixed + kFatCopies * fat_sectors;
    if (total_sectors <= overhead) return 0;
    const uint64_t clusters = (total_sectors - overhead) / sectors_per_cluster;
    const uint64_t needed = (FatBytes(clusters) + bytes_per_sector - 1) / bytes_per_sector;
    if (needed <= fat_sectors)
      return static_cast<uint32_t>(std::min<uint64_t>(clusters, 0xFFFFFFFF));
    fat_sectors = needed;
  }
}

GeometryResult ComputeGeometry(const GeometryRequest& request) {
  const uint32_t bps = request.bytes_per_sector.value_or(512);
  if (bps < 128 || bps > 4096 || !std::has_single_bit(bps)) {
    return {std::nullopt, "bytes per sector must be a power of two from 128 to 4096"};
  }
  const uint64_t size_bytes =
      request.size_bytes.value_or(request.hard_disk ? kDefaultHardBytes : kDefaultFloppyBytes);

  uint32_t spc = 0;
  uint32_t root = 0;
  if (request.hard_disk) {
    spc = HardDiskSectorsPerCluster(size_bytes);
    root = 512;
  } else {
    spc = 1;
    root = 224;
    for (const FloppyFormat& format : kFloppyFormats) {
      if (format.size_bytes == size_bytes && bps == 512) {
        spc = format.sectors_per_cluster;
        root = format.root_entries;
      }
    }
  }
  // Given values replace the defaults before the checks, so both meet the same limits.
  spc = request.sectors_per_cluster.value_or(spc);
  root = request.root_entries.value_or(root);
  if (spc < 1 || spc > 128 || !std::has_single_bit(spc)) {
    return {std::nullopt, "sectors per cluster must be a power of two from 1 to 128"};
  }
  const uint32_t max_spc = std::min<uint32_t>(128, 65536 / bps);
  if (spc > max_spc) {
    return {std::nullopt,
            "clusters cannot exceed 64 KB: give spc=" + std::to_string(max_spc) + " or less"};
  }
  if (root < 1 || root > 32768) {
    return {std::nullopt, "root directory entries must be from 1 to 32768"};
  }
  // A partial sector at the end of the size is not counted.
  const uint32_t clusters = DataClusters(size_bytes / bps, bps, spc, root);
  if (clusters < 1) {
    // The smallest disk of this format that holds one cluster of data.
    uint64_t sectors = size_bytes / bps;
    while (DataClusters(sectors, bps, spc, root) < 1) ++sectors;
    return {std::nullopt, "the disk is too small to hold any data: give size=" +
                              std::to_string(sectors * bps) + " or more"};
  }
  if (clusters > kMaxClusters) {
    for (uint32_t larger = spc * 2; larger <= max_spc; larger *= 2) {
      if (DataClusters(size_bytes / bps, bps, larger, root) <= kMaxClusters) {
        return {std::nullopt, "the disk needs more than 65524 clusters: give spc=" +
                                  std::to_string(larger) + " or more"};
      }
    }
    uint64_t largest = 0;
    // Adds halving steps and keeps each one that stays within the limit, so the size reported has
    // itself been tried and is a multiple of the sector size.
    for (uint64_t step = uint64_t{1} << 40; step >= bps; step /= 2) {
      if (DataClusters((largest + step) / bps, bps, max_spc, root) <= kMaxClusters) largest += step;
    }
    return {std::nullopt,
            "the disk needs more than 65524 clusters even with spc=" + std::to_string(max_spc) +
                ": give size=" + std::to_string(largest) + " or less"};
  }
  DiskGeometry geometry;
  // The checks above keep all four values within 16 bits.
  geometry.bytes_per_sector = static_cast<uint16_t>(bps);
  geometry.sectors_per_cluster = static_cast<uint16_t>(spc);
  geometry.total_clusters = static_cast<uint16_t>(clusters);
  geometry.root_entries = static_cast<uint16_t>(root);
  return {geometry, {}};
}

}  // namespace pc
