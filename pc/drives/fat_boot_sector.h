#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pc {

// Where the parts of a FAT12/FAT16 file system lie in an image file, from its boot sector's
// BIOS parameter block. Offsets are bytes from the start of the image file.
struct FatRegions {
  uint64_t base = 0;  // the boot sector: 0 for a bare file system, the partition's start else
  uint32_t bytes_per_sector = 512;
  uint32_t sectors_per_cluster = 1;
  uint32_t reserved_sectors = 1;
  uint32_t fat_count = 2;
  uint32_t root_entries = 224;
  uint32_t total_sectors = 2880;
  uint32_t sectors_per_fat = 9;
  uint8_t media = 0xF0;
  bool fat16 = false;     // from the cluster count, as DOS decides
  uint32_t clusters = 0;  // data clusters, numbered 2 .. clusters + 1

  uint32_t cluster_bytes() const { return bytes_per_sector * sectors_per_cluster; }
  uint32_t root_sectors() const {
    return (root_entries * 32 + bytes_per_sector - 1) / bytes_per_sector;
  }
  uint32_t max_cluster() const { return clusters + 1; }
  uint64_t fat_offset(uint32_t copy) const {
    return base + uint64_t{bytes_per_sector} * (reserved_sectors + copy * sectors_per_fat);
  }
  uint64_t fat_bytes() const { return uint64_t{bytes_per_sector} * sectors_per_fat; }
  uint64_t root_offset() const { return fat_offset(fat_count); }
  uint64_t data_offset() const {
    return root_offset() + uint64_t{bytes_per_sector} * root_sectors();
  }
  uint64_t cluster_offset(uint32_t cluster) const {
    return data_offset() + uint64_t{cluster - 2} * cluster_bytes();
  }
  // One past the last byte of the file system.
  uint64_t end() const { return base + uint64_t{bytes_per_sector} * total_sectors; }
};

struct FatRegionsParse {
  std::optional<FatRegions> layout;
  std::string error;  // what is wrong with the boot sector, e.g. "bad BPB: no FAT copies"
};

// FAT12 up to 4084 data clusters, FAT16 from 4085 up to 65524; more is FAT32, which DOS before
// 7.1 does not read.
inline constexpr uint32_t kMaxFat12Clusters = 4084;
inline constexpr uint32_t kMaxFat16Clusters = 65524;

// Reads the BPB of the boot sector at `base` (the first 512 bytes of `sector`) and checks it
// against itself and against the size of the image file.
FatRegionsParse ParseBootSector(std::span<const uint8_t> sector, uint64_t base,
                                uint64_t image_bytes);

// The layout of a disk formatted by DOS 1 (no BPB in its boot sector), from the size of the
// image and the media byte that starts its FAT: 160K (FEh), 180K (FCh), 320K (FFh), 360K (FDh).
// nullopt when the image is not one of those.
std::optional<FatRegions> FirstDosLayout(uint64_t image_bytes, std::span<const uint8_t> fat_start);

// A master boot record's partition entry.
struct MbrPartition {
  uint8_t type = 0;
  uint32_t first_sector = 0;  // in 512-byte sectors from the start of the disk
  uint32_t sectors = 0;
};

// The four primary entries of a master boot record, or nullopt when the sector does not end in
// 55h AAh.
std::optional<std::array<MbrPartition, 4>> ReadPartitionTable(std::span<const uint8_t> sector);

// The partition types that hold FAT12 or FAT16.
bool IsFatPartitionType(uint8_t type);

}  // namespace pc
