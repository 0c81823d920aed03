/*
 * Turns raw sectors into FatRegions and partition entries, working only on bytes the caller has
 * already read. ParseBootSector copies the BPB fields into a FatRegions and then checks them in a
 * fixed order, since later checks divide by and compute with values that earlier ones have passed.
 * The cluster count and the FAT width are derived there, not read. FirstDosLayout makes up a BPB
 * for a disk without one and sends it through the same parser.
 */
#include "pc/drives/fat_boot_sector.h"

#include <algorithm>
#include <bit>

namespace pc {

namespace {

// Little-endian. There is no bounds check here, so callers compare the sector size with 512 first.
uint16_t Word(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t Dword(std::span<const uint8_t> b, size_t at) {
  // Both halves are widened before the shift, so a high word of 8000h or more does not shift into
  // the sign bit of an int.
  return uint32_t{Word(b, at)} | uint32_t{Word(b, at + 2)} << 16;
}

FatRegionsParse Bad(std::string why) {
  return {std::nullopt, "bad BPB: " + std::move(why)};
}

}  // namespace

FatRegionsParse ParseBootSector(std::span<const uint8_t> sector, uint64_t base,
                                uint64_t image_bytes) {
  if (sector.size() < 512) return Bad("the boot sector is cut short");
  // A file of zeros (made by truncate or dd, never formatted) has no BPB to be bad.
  if (std::all_of(sector.begin(), sector.begin() + 512, [](uint8_t b) { return b == 0; }))
    return {std::nullopt, "not a FAT disk image (no boot sector)"};
  FatRegions l;
  l.base = base;
  l.bytes_per_sector = Word(sector, 0x0B);
  l.sectors_per_cluster = sector[0x0D];
  l.reserved_sectors = Word(sector, 0x0E);
  l.fat_count = sector[0x10];
  l.root_entries = Word(sector, 0x11);
  const uint16_t small_total = Word(sector, 0x13);
  l.media = sector[0x15];
  l.sectors_per_fat = Word(sector, 0x16);
  // The 32-bit total at 20h counts only when the 16-bit one at 13h is zero.
  l.total_sectors = small_total != 0 ? small_total : Dword(sector, 0x20);

  // Has to come before root_sectors(), which divides by the sector size.
  if (l.bytes_per_sector < 512 || l.bytes_per_sector > 4096 ||
      !std::has_single_bit(l.bytes_per_sector)) {
    return Bad("sector size " + std::to_string(l.bytes_per_sector) + " (512, 1024, 2048 or 4096)");
  }
  if (l.sectors_per_cluster == 0 || !std::has_single_bit(l.sectors_per_cluster)) {
    return Bad(std::to_string(l.sectors_per_cluster) + " sectors per cluster (a power of two)");
  }
  if (l.cluster_bytes() > 32768) {
    return Bad("clusters of " + std::to_string(l.cluster_bytes()) + " bytes (DOS takes 32768)");
  }
  if (l.reserved_sectors == 0) return Bad("no reserved sector for the boot sector");
  if (l.fat_count == 0) return Bad("no FAT copies");
  if (l.media < 0xF0 || (l.media > 0xF0 && l.media < 0xF8)) {
    return Bad("media byte " + std::to_string(l.media) + " (F0h or F8h-FFh)");
  }
  if (l.sectors_per_fat == 0 || l.root_entries == 0) {
    return Bad("no FAT12/FAT16 fields (a FAT32 file system?)");
  }
  if (l.total_sectors == 0) return Bad("a total of 0 sectors");
  // Sectors ahead of the data area. A 1.44 MB floppy has 1 + 2 * 9 + 14 = 33, as 224 root entries
  // of 32 bytes fill 14 sectors.
  const uint64_t meta =
      uint64_t{l.reserved_sectors} + uint64_t{l.fat_count} * l.sectors_per_fat + l.root_sectors();
  // Also keeps the subtraction below from wrapping.
  if (meta >= l.total_sectors) {
    return Bad("the FATs and the root directory fill all " + std::to_string(l.total_sectors) +
               " sectors");
  }
  // Rounds down, so a partial cluster at the end is left out. The floppy above gets (2880 - 33) /
  // 1 = 2847 clusters.
  l.clusters = static_cast<uint32_t>((l.total_sectors - meta) / l.sectors_per_cluster);
  if (l.clusters == 0) return Bad("no room for a data cluster");
  if (l.clusters > kMaxFat16Clusters) {
    return Bad(std::to_string(l.clusters) + " clusters: a FAT32 file system, not FAT12/FAT16");
  }
  l.fat16 = l.clusters > kMaxFat12Clusters;
  // Numbering starts at 2, so the FAT needs two entries more than there are clusters. Nine sectors
  // of 12-bit entries hold 4608 * 8 / 12 = 3072, enough for 2847 + 2.
  const uint64_t entries_held = l.fat_bytes() * 8 / (l.fat16 ? 16 : 12);
  if (entries_held < uint64_t{l.clusters} + 2) {
    return Bad("a FAT of " + std::to_string(l.sectors_per_fat) + " sectors is too small for " +
               std::to_string(l.clusters) + " clusters");
  }
  if (l.end() > image_bytes) {
    return {std::nullopt, "truncated image: the file system needs " + std::to_string(l.end()) +
                              " bytes, the file holds " + std::to_string(image_bytes)};
  }
  return {l, {}};
}

std::optional<FatRegions> FirstDosLayout(uint64_t image_bytes, std::span<const uint8_t> fat_start) {
  struct Format {
    uint8_t media;
    uint16_t sectors;
    uint8_t sectors_per_cluster;
    uint16_t root_entries;
    uint16_t sectors_per_fat;
  };
  static constexpr Format kFormats[] = {
      {0xFE, 320, 1, 64, 1}, {0xFC, 360, 1, 64, 2}, {0xFF, 640, 2, 112, 1}, {0xFD, 720, 2, 112, 2}};
  if (fat_start.size() < 3 || fat_start[1] != 0xFF || fat_start[2] != 0xFF) return std::nullopt;
  for (const Format& f : kFormats) {
    if (f.media != fat_start[0] || image_bytes != uint64_t{f.sectors} * 512) continue;
    // The BPB DOS 2 would have written, checked as any other.
    std::array<uint8_t, 512> sector{};
    sector[0x0B] = 0x00;
    sector[0x0C] = 0x02;
    sector[0x0D] = f.sectors_per_cluster;
    sector[0x0E] = 1;
    sector[0x10] = 2;
    // One byte is enough for the root entries and the FAT size of these four formats; a row with a
    // value above 255 would need the high byte stored too, as the sector total does.
    sector[0x11] = static_cast<uint8_t>(f.root_entries);
    sector[0x13] = static_cast<uint8_t>(f.sectors);
    sector[0x14] = static_cast<uint8_t>(f.sectors >> 8);
    sector[0x15] = f.media;
    sector[0x16] = static_cast<uint8_t>(f.sectors_per_fat);
    return ParseBootSector(sector, 0, image_bytes).layout;
  }
  return std::nullopt;
}

std::optional<std::array<MbrPartition, 4>> ReadPartitionTable(std::span<const uint8_t> sector) {
  if (sector.size() < 512 || sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
  std::array<MbrPartition, 4> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    // The fourth entry ends at 1BEh + 64 = 510, right where the signature starts.
    const size_t at = 0x1BE + 16 * i;
    table[i].type = sector[at + 4];
    table[i].first_sector = Dword(sector, at + 8);
    table[i].sectors = Dword(sector, at + 12);
  }
  return table;
}

bool IsFatPartitionType(uint8_t type) {
  // FAT12; FAT16 under 32 MB; FAT16 over 32 MB; FAT16 addressed by LBA.
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E;
}

}  // namespace pc
