// Blank formatted FAT disk images, as FORMAT and FDISK lay them out: the floppy formats of the
// PC with their standard boot parameter blocks, and FAT16 hard disks behind a master boot record
// with one partition.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives/dos_stamp.h"

namespace pc {

// The boot parameter block of a FAT12/FAT16 file system, and where the file system starts in
// its image (0 for a floppy, the partition's first sector behind a master boot record).
struct FatLayout {
  uint16_t bytes_per_sector = 512;
  uint8_t sectors_per_cluster = 1;
  uint16_t reserved_sectors = 1;
  uint8_t fat_copies = 2;
  uint16_t root_entries = 224;
  uint32_t total_sectors = 2880;  // of the file system, the hidden sectors not counted
  uint8_t media = 0xF0;
  uint16_t sectors_per_fat = 9;
  uint16_t sectors_per_track = 18;
  uint16_t heads = 2;
  uint32_t hidden_sectors = 0;  // the sectors before the file system: its offset in the image
  bool fat16 = false;

  uint32_t root_sectors() const {
    return (uint32_t{root_entries} * 32 + bytes_per_sector - 1) / bytes_per_sector;
  }
  uint32_t first_data_sector() const {
    return reserved_sectors + uint32_t{fat_copies} * sectors_per_fat + root_sectors();
  }
  uint32_t data_clusters() const {
    return (total_sectors - first_data_sector()) / sectors_per_cluster;
  }
  // The whole image: the sectors before the file system and the file system.
  uint64_t image_bytes() const {
    return (uint64_t{hidden_sectors} + total_sectors) * bytes_per_sector;
  }
};

enum class FloppyFormat : uint8_t { k160K, k180K, k320K, k360K, k720K, k1200K, k1440K, k2880K };

inline constexpr FloppyFormat kFloppyFormats[] = {
    FloppyFormat::k160K, FloppyFormat::k180K,  FloppyFormat::k320K,  FloppyFormat::k360K,
    FloppyFormat::k720K, FloppyFormat::k1200K, FloppyFormat::k1440K, FloppyFormat::k2880K,
};

// "1.44M" and the like.
std::string_view FloppyFormatName(FloppyFormat format);
FatLayout FloppyLayout(FloppyFormat format);

// A FAT16 partition that fills a hard disk of this many bytes (whole sectors; a rest is left
// out), starting one track in, on a disk of 63 sectors a track and 16 heads (255 heads from
// 504 MB on), with the cluster size MS-DOS's FORMAT gives such a partition. The disk must hold
// at least 4085 clusters of one sector and at most 2 GB. nullopt, with the reason in `error`,
// when it cannot.
std::optional<FatLayout> HardDiskLayout(uint64_t size_bytes, std::string& error);

// The partition type of a FAT16 partition: 04h below 65536 sectors, 06h from there on.
uint8_t PartitionType(const FatLayout& layout);

// The volume serial number FORMAT makes from the date and time: the words month:day plus
// seconds:hundredths, and hour:minute plus the year. A stamp has no hundredths: disks made in one
// second are told apart by adding theirs, n << 16.
uint32_t VolumeIdFromStamp(DosStamp stamp);

struct FormatOptions {
  std::string label;       // up to 11 characters; empty: no label
  DosStamp label_stamp;    // of the label's root entry
  uint32_t volume_id = 0;  // the serial number; 0: made from the stamp, as FORMAT makes it
};

// A label as DOS stores it: upper case, blank-padded to 11 bytes. nullopt for a label longer
// than 11 characters or with a character DOS does not take in one.
std::optional<std::string> VolumeLabel(std::string_view label);

// The image's sectors up to the first data cluster: the master boot record and the sectors
// before the partition (for a layout with hidden sectors), the boot sector, both FATs and the
// root directory with the label. The rest of a blank image is zeros.
std::vector<uint8_t> FormattedHead(const FatLayout& layout, const FormatOptions& options);

// Writes a blank image: the head, then zeros up to image_bytes() (a sparse file where the host
// allows). An existing file is replaced only once the new one is whole. Returns an empty
// string, or what went wrong.
std::string WriteBlankImage(const std::filesystem::path& image, const FatLayout& layout,
                            const FormatOptions& options);

}  // namespace pc
