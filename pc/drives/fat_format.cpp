#include "pc/drives/fat_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "pc/drives/dos_name.h"
#include "pc/drives/unique_fd.h"

namespace pc {

namespace {

constexpr uint32_t kSectorBytes = 512;
// FAT16 numbers clusters from 2 to FFF6h; below 4085 clusters a FAT is 12 bits wide.
constexpr uint32_t kMinFat16Clusters = 4085;
constexpr uint32_t kMaxFat16Clusters = 65524;
constexpr uint64_t kMaxHardDiskBytes = uint64_t{1} << 31;
// FDISK starts the first partition one track in; the disk's geometry is what a BIOS reports
// for an IDE disk: 16 heads up to 504 MB, 255 from there on, 63 sectors a track.
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kCylinderLimit = 1024;
constexpr uint8_t kHardDiskMedia = 0xF8;

struct FloppyEntry {
  FloppyFormat format;
  std::string_view name;
  uint32_t total_sectors;
  uint8_t sectors_per_cluster;
  uint16_t root_entries;
  uint8_t media;
  uint16_t sectors_per_fat;
  uint16_t sectors_per_track;
  uint16_t heads;
};

// The formats of PC-DOS and MS-DOS FORMAT, 512-byte sectors, one reserved sector, two FATs.
constexpr FloppyEntry kFloppies[] = {
    {FloppyFormat::k160K, "160K", 320, 1, 64, 0xFE, 1, 8, 1},
    {FloppyFormat::k180K, "180K", 360, 1, 64, 0xFC, 2, 9, 1},
    {FloppyFormat::k320K, "320K", 640, 2, 112, 0xFF, 1, 8, 2},
    {FloppyFormat::k360K, "360K", 720, 2, 112, 0xFD, 2, 9, 2},
    {FloppyFormat::k720K, "720K", 1440, 2, 112, 0xF9, 3, 9, 2},
    {FloppyFormat::k1200K, "1.2M", 2400, 1, 224, 0xF9, 7, 15, 2},
    {FloppyFormat::k1440K, "1.44M", 2880, 1, 224, 0xF0, 9, 18, 2},
    {FloppyFormat::k2880K, "2.88M", 5760, 2, 240, 0xF0, 9, 36, 2},
};

const FloppyEntry& Floppy(FloppyFormat format) {
  return *std::find_if(std::begin(kFloppies), std::end(kFloppies),
                       [&](const FloppyEntry& e) { return e.format == format; });
}

// The cluster size FORMAT gives a FAT16 partition of this many sectors.
uint8_t HardDiskSectorsPerCluster(uint64_t sectors) {
  if (sectors < 8400) return 1;
  if (sectors <= 32680) return 2;     // 16 MB
  if (sectors <= 262144) return 4;    // 128 MB
  if (sectors <= 524288) return 8;    // 256 MB
  if (sectors <= 1048576) return 16;  // 512 MB
  if (sectors <= 2097152) return 32;  // 1 GB
  return 64;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

void PutText(std::vector<uint8_t>& b, size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Code for a boot sector or master boot record loaded at 0000:7C00 that is not a system disk:
// it prints the message after it through INT 10h 0Eh, waits for a key and asks the BIOS to
// boot again (INT 19h). Written at `at` of the sector that starts at `sector`.
void PutNoSystemCode(std::vector<uint8_t>& b, size_t sector, size_t at) {
  constexpr size_t kCodeBytes = 28;
  const auto message = static_cast<uint16_t>(0x7C00 + at + kCodeBytes);
  const std::array<uint8_t, kCodeBytes> code = {
      0x31,
      0xC0,  // xor ax, ax
      0x8E,
      0xD8,  // mov ds, ax
      0xBE,
      static_cast<uint8_t>(message),       // mov si, message
      static_cast<uint8_t>(message >> 8),  //
      0xFC,                                // cld
      0xAC,                                // next: lodsb
      0x84,
      0xC0,  // test al, al
      0x74,
      0x09,  // jz wait
      0xB4,
      0x0E,  // mov ah, 0Eh
      0xBB,
      0x07,
      0x00,  // mov bx, 0007h
      0xCD,
      0x10,  // int 10h
      0xEB,
      0xF2,  // jmp next
      0x31,
      0xC0,  // wait: xor ax, ax
      0xCD,
      0x16,  // int 16h
      0xCD,
      0x19,  // int 19h
  };
  std::copy(code.begin(), code.end(), b.begin() + static_cast<std::ptrdiff_t>(sector + at));
  // The message ends with a 0 byte, which the sector already holds.
  PutText(b, sector + at + kCodeBytes,
          "\r\nThis is not a system disk.\r\nReplace it and press any key to start again.\r\n");
}

// A cylinder-head-sector address as a partition entry holds it; past the 1024th cylinder the
// largest address stands for "use the sector number".
void PutChs(std::vector<uint8_t>& b, size_t at, uint32_t lba, const FatLayout& layout) {
  const uint32_t per_cylinder = uint32_t{layout.heads} * layout.sectors_per_track;
  uint32_t cylinder = lba / per_cylinder;
  uint32_t head = lba / layout.sectors_per_track % layout.heads;
  uint32_t sector = lba % layout.sectors_per_track + 1;
  if (cylinder >= kCylinderLimit) {
    cylinder = kCylinderLimit - 1;
    head = 254;
    sector = 63;
  }
  b[at] = static_cast<uint8_t>(head);
  b[at + 1] = static_cast<uint8_t>(sector | (cylinder >> 8) << 6);
  b[at + 2] = static_cast<uint8_t>(cylinder);
}

}  // namespace

uint32_t VolumeIdFromStamp(DosStamp stamp) {
  const uint32_t year = 1980u + (stamp.date >> 9);
  const uint32_t month = (stamp.date >> 5) & 0x0F;
  const uint32_t day = stamp.date & 0x1F;
  const uint32_t hour = stamp.time >> 11;
  const uint32_t minute = (stamp.time >> 5) & 0x3F;
  const uint32_t second = (stamp.time & 0x1F) * 2;
  const uint32_t high = ((month << 8 | day) + (second << 8)) & 0xFFFF;
  const uint32_t low = ((hour << 8 | minute) + year) & 0xFFFF;
  return high << 16 | low;
}

std::string_view FloppyFormatName(FloppyFormat format) {
  return Floppy(format).name;
}

FatLayout FloppyLayout(FloppyFormat format) {
  const FloppyEntry& e = Floppy(format);
  FatLayout layout;
  layout.bytes_per_sector = kSectorBytes;
  layout.sectors_per_cluster = e.sectors_per_cluster;
  layout.root_entries = e.root_entries;
  layout.total_sectors = e.total_sectors;
  layout.media = e.media;
  layout.sectors_per_fat = e.sectors_per_fat;
  layout.sectors_per_track = e.sectors_per_track;
  layout.heads = e.heads;
  return layout;
}

std::optional<FatLayout> HardDiskLayout(uint64_t size_bytes, std::string& error) {
  if (size_bytes > kMaxHardDiskBytes) {
    error = "a FAT16 hard disk holds at most 2 GB (2147483648 bytes)";
    return std::nullopt;
  }
  const uint64_t disk_sectors = size_bytes / kSectorBytes;
  FatLayout layout;
  layout.bytes_per_sector = kSectorBytes;
  layout.root_entries = 512;
  layout.media = kHardDiskMedia;
  layout.sectors_per_track = kSectorsPerTrack;
  layout.heads = disk_sectors <= uint64_t{kCylinderLimit} * 16 * kSectorsPerTrack ? 16 : 255;
  layout.hidden_sectors = kSectorsPerTrack;
  layout.fat16 = true;
  if (disk_sectors <= layout.hidden_sectors) {
    error = "the disk is too small for a FAT16 partition";
    return std::nullopt;
  }
  uint64_t sectors = disk_sectors - layout.hidden_sectors;
  layout.sectors_per_cluster = HardDiskSectorsPerCluster(sectors);
  const uint32_t fixed = layout.reserved_sectors + layout.root_sectors();
  // The FAT maps the clusters that are left beside it: grow it until it covers them.
  uint64_t fat_sectors = 1;
  uint64_t clusters = 0;
  for (;;) {
    const uint64_t overhead = fixed + 2 * fat_sectors;
    clusters = sectors > overhead ? (sectors - overhead) / layout.sectors_per_cluster : 0;
    clusters = std::min<uint64_t>(clusters, kMaxFat16Clusters);
    const uint64_t needed = ((clusters + 2) * 2 + kSectorBytes - 1) / kSectorBytes;
    if (needed <= fat_sectors) break;
    fat_sectors = needed;
  }
  if (clusters < kMinFat16Clusters) {
    error = "the disk is too small for a FAT16 partition (it needs 4085 clusters, about 2.1 MB)";
    return std::nullopt;
  }
  layout.sectors_per_fat = static_cast<uint16_t>(fat_sectors);
  // At the very top of the range the clusters FAT16 can number do not fill the disk; the rest
  // stays outside the partition.
  sectors =
      std::min<uint64_t>(sectors, fixed + 2 * fat_sectors + clusters * layout.sectors_per_cluster +
                                      layout.sectors_per_cluster - 1);
  layout.total_sectors = static_cast<uint32_t>(sectors);
  return layout;
}

uint8_t PartitionType(const FatLayout& layout) {
  return layout.total_sectors < 65536 ? 0x04 : 0x06;
}

std::optional<std::string> VolumeLabel(std::string_view label) {
  if (label.size() > DosName::kBytes) return std::nullopt;
  std::string stored;
  for (char ch : label) {
    auto c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    if (c != ' ' && !IsDosNameChar(c)) return std::nullopt;
    stored.push_back(static_cast<char>(c));
  }
  stored.resize(DosName::kBytes, ' ');
  return stored;
}

std::vector<uint8_t> FormattedHead(const FatLayout& layout, const FormatOptions& options) {
  const size_t bps = layout.bytes_per_sector;
  const size_t fs = size_t{layout.hidden_sectors} * bps;
  std::vector<uint8_t> b(fs + size_t{layout.first_data_sector()} * bps, 0);
  // A label of blanks is no label.
  std::string label = VolumeLabel(options.label).value_or("");
  if (label.find_first_not_of(' ') == std::string::npos) label.clear();
  const bool hard_disk = layout.hidden_sectors != 0;

  if (hard_disk) {
    PutNoSystemCode(b, 0, 0);
    const size_t entry = 0x1BE;
    b[entry] = 0x80;  // the active partition
    PutChs(b, entry + 1, layout.hidden_sectors, layout);
    b[entry + 4] = PartitionType(layout);
    PutChs(b, entry + 5, layout.hidden_sectors + layout.total_sectors - 1, layout);
    Put32(b, entry + 8, layout.hidden_sectors);
    Put32(b, entry + 12, layout.total_sectors);
    b[510] = 0x55;
    b[511] = 0xAA;
  }

  // The boot sector: a jump over the BPB, the BPB with DOS 4's extension, the code, 55AAh.
  b[fs] = 0xEB;
  b[fs + 1] = 0x3C;
  b[fs + 2] = 0x90;
  PutText(b, fs + 3, "QVPC1.0 ");
  Put16(b, fs + 0x0B, layout.bytes_per_sector);
  b[fs + 0x0D] = layout.sectors_per_cluster;
  Put16(b, fs + 0x0E, layout.reserved_sectors);
  b[fs + 0x10] = layout.fat_copies;
  Put16(b, fs + 0x11, layout.root_entries);
  const bool small = layout.total_sectors < 65536;
  Put16(b, fs + 0x13, small ? static_cast<uint16_t>(layout.total_sectors) : 0);
  b[fs + 0x15] = layout.media;
  Put16(b, fs + 0x16, layout.sectors_per_fat);
  Put16(b, fs + 0x18, layout.sectors_per_track);
  Put16(b, fs + 0x1A, layout.heads);
  Put32(b, fs + 0x1C, layout.hidden_sectors);
  Put32(b, fs + 0x20, small ? 0 : layout.total_sectors);
  b[fs + 0x24] = hard_disk ? 0x80 : 0x00;
  b[fs + 0x26] = 0x29;
  Put32(b, fs + 0x27,
        options.volume_id != 0 ? options.volume_id : VolumeIdFromStamp(options.label_stamp));
  PutText(b, fs + 0x2B, label.empty() ? "NO NAME    " : label);
  PutText(b, fs + 0x36, layout.fat16 ? "FAT16   " : "FAT12   ");
  PutNoSystemCode(b, fs, 0x3E);
  b[fs + 510] = 0x55;
  b[fs + 511] = 0xAA;

  // Each FAT starts with the media byte and an end-of-chain entry for cluster 1.
  for (uint32_t copy = 0; copy < layout.fat_copies; ++copy) {
    const size_t fat =
        fs + (size_t{layout.reserved_sectors} + size_t{copy} * layout.sectors_per_fat) * bps;
    b[fat] = layout.media;
    b[fat + 1] = 0xFF;
    b[fat + 2] = 0xFF;
    if (layout.fat16) b[fat + 3] = 0xFF;
  }

  if (!label.empty()) {
    const size_t root = fs + (size_t{layout.reserved_sectors} +
                              size_t{layout.fat_copies} * layout.sectors_per_fat) *
                                 bps;
    PutText(b, root, label);
    b[root + 11] = 0x08;
    Put16(b, root + 22, options.label_stamp.time);
    Put16(b, root + 24, options.label_stamp.date);
  }
  return b;
}

std::string WriteBlankImage(const std::filesystem::path& image, const FatLayout& layout,
                            const FormatOptions& options) {
  if (!options.label.empty() && !VolumeLabel(options.label)) {
    return "bad volume label \"" + options.label +
           "\" (up to 11 characters DOS takes in a name, blanks too)";
  }
  const std::vector<uint8_t> head = FormattedHead(layout, options);
  std::random_device random;
  std::filesystem::path partial;
  UniqueFd fd;
  for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
    partial = image;
    partial += ".partial-" + std::to_string(random() & 0xFFFFFF);
    fd = UniqueFd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid() && errno != EEXIST) break;
  }
  if (!fd.valid())
    return "cannot write " + image.string() + ": " + std::generic_category().message(errno);

  auto fail = [&](int err) {
    fd.Reset();
    ::unlink(partial.c_str());
    return "cannot write " + image.string() + ": " + std::generic_category().message(err);
  };
  size_t done = 0;
  while (done < head.size()) {
    ssize_t n = ::write(fd.get(), head.data() + done, head.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  if (::ftruncate(fd.get(), static_cast<off_t>(layout.image_bytes())) != 0) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(partial.c_str(), image.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace pc
