/*
 * Tests blank disk images against independent readers: an image is written with WriteBlankImage,
 * then judged by fsck.fat and by minfo and mdir of mtools, or read back as raw bytes. Two tables
 * of expected values drive the floppy and hard disk cases, and Field and FreeBytes pull single
 * values out of the tools' text. Size limits and label rules are tested without tools.
 */
#include "pc/drives/fat_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"

namespace pc {
namespace {

using harness::RunTool;
using harness::TempDir;
using harness::ToolRun;

// The line of a tool's output that starts with `key`, what follows the key.
std::string Field(const std::string& output, std::string_view key) {
  // The first occurrence counts, even in the middle of a line, so keys carry their punctuation to
  // stay distinct.
  size_t at = output.find(key);
  if (at == std::string::npos) return "<no " + std::string(key) + ">";
  size_t end = output.find('\n', at);
  // On a last line without a newline, end is npos; the count is then huge and substr cuts it at
  // the end of the output.
  return output.substr(at + key.size(), end - at - key.size());
}

// mdir's "1 457 664 bytes free" as a number.
uint64_t FreeBytes(const std::string& mdir) {
  size_t at = mdir.find(" bytes free");
  if (at == std::string::npos) return 0;
  // Without a newline before it, rfind gives npos and the + 1 wraps to 0, the start of the text.
  size_t start = mdir.rfind('\n', at) + 1;
  std::string digits;
  for (char c : mdir.substr(start, at - start))
    if (c >= '0' && c <= '9') digits.push_back(c);
  return digits.empty() ? 0 : std::stoull(digits);
}

constexpr DosStamp kStamp = MakeDosStamp(1994, 3, 15, 9, 30, 0);

// free_bytes is what the boot sector, the FATs and the root leave. 360K: 1 + 2 * 2 + 112 * 32 /
// 512 = 12 sectors of 720 are taken, which leaves 708 sectors or 354 clusters of 1024 bytes.
struct FloppyCase {
  FloppyFormat format;
  uint32_t sectors;
  uint32_t sectors_per_cluster;
  uint32_t root_entries;
  std::string_view media;
  uint32_t sectors_per_fat;
  uint64_t free_bytes;
};

// The formats of DOS's FORMAT: sizes, clusters, root slots and media bytes as DOS gives them.
constexpr FloppyCase kFloppyCases[] = {
    {FloppyFormat::k160K, 320, 1, 64, "fe", 1, 313 * 512},
    {FloppyFormat::k180K, 360, 1, 64, "fc", 2, 351 * 512},
    {FloppyFormat::k320K, 640, 2, 112, "ff", 1, 315 * 1024},
    {FloppyFormat::k360K, 720, 2, 112, "fd", 2, 354 * 1024},
    {FloppyFormat::k720K, 1440, 2, 112, "f9", 3, 713 * 1024},
    {FloppyFormat::k1200K, 2400, 1, 224, "f9", 7, 2371 * 512},
    {FloppyFormat::k1440K, 2880, 1, 224, "f0", 9, 2847 * 512},
    {FloppyFormat::k2880K, 5760, 2, 240, "f0", 9, 2863 * 1024},
};

TEST(FatFormat, EveryFloppyFormatIsWhatTheStandardToolsExpect) {
  QV_NEED_TOOL(fsck, "fsck.fat");
  QV_NEED_TOOL(minfo, "minfo");
  QV_NEED_TOOL(mdir, "mdir");
  TempDir dir;
  for (const FloppyCase& c : kFloppyCases) {
    SCOPED_TRACE(std::string(FloppyFormatName(c.format)));
    const FatLayout layout = FloppyLayout(c.format);
    EXPECT_EQ(layout.image_bytes(), uint64_t{c.sectors} * 512);
    auto image = dir.path() / "floppy.img";
    // A nonzero volume id is stored as given. The label goes in with small letters and is expected
    // back in capitals, padded to 11 characters.
    ASSERT_EQ(WriteBlankImage(image, layout, {"Quorvane", kStamp, 0x12345678}), "");
    EXPECT_EQ(std::filesystem::file_size(image), uint64_t{c.sectors} * 512);

    ToolRun checked = RunTool(fsck, {"-n", image.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
    // fsck.fat reports used/total clusters. For 1.44M the text is " 0/2847 clusters"; the leading
    // blank keeps a count such as 10/2847 from matching.
    EXPECT_NE(checked.output.find(
                  " 0/" + std::to_string(c.free_bytes / 512 / c.sectors_per_cluster) + " clusters"),
              std::string::npos)
        << checked.output;

    ToolRun info = RunTool(minfo, {"-i", image.string(), "::"});
    ASSERT_EQ(info.exit_code, 0) << info.output;
    EXPECT_EQ(Field(info.output, "small size: "), std::to_string(c.sectors) + " sectors");
    EXPECT_EQ(Field(info.output, "cluster size: "),
              std::to_string(c.sectors_per_cluster) + " sectors");
    EXPECT_EQ(Field(info.output, "max available root directory slots: "),
              std::to_string(c.root_entries));
    EXPECT_EQ(Field(info.output, "media descriptor byte: 0x"), c.media);
    EXPECT_EQ(Field(info.output, "sectors per fat: "), std::to_string(c.sectors_per_fat));
    EXPECT_EQ(Field(info.output, "serial number: "), "12345678");
    EXPECT_EQ(Field(info.output, "disk label="), "\"QUORVANE   \"");
    EXPECT_EQ(Field(info.output, "disk type="), "\"FAT12   \"");

    ToolRun listed = RunTool(mdir, {"-i", image.string(), "::"});
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_EQ(Field(listed.output, " Volume in drive : is "), "QUORVANE   ");
    EXPECT_NE(listed.output.find("No files"), std::string::npos) << listed.output;
    EXPECT_EQ(FreeBytes(listed.output), c.free_bytes) << listed.output;
  }
}

TEST(FatFormat, ABlankDiskWithoutALabelHasNoLabelEntry) {
  QV_NEED_TOOL(mdir, "mdir");
  TempDir dir;
  auto image = dir.path() / "blank.img";
  ASSERT_EQ(WriteBlankImage(image, FloppyLayout(FloppyFormat::k720K), {}), "");
  ToolRun listed = RunTool(mdir, {"-i", image.string(), "::"});
  EXPECT_NE(listed.output.find(" Volume in drive : has no label"), std::string::npos)
      << listed.output;
  // With no label, the boot sector still has a text in its 11-byte label field at 2Bh.
  std::string bytes = harness::ReadHostFile(image);
  EXPECT_EQ(bytes.substr(0x2B, 11), "NO NAME    ");
  // One boot sector and two FATs of 3 sectors put the root directory at sector 7, byte 3584. A
  // first byte of 0 marks a slot as never used, so no label entry was written.
  const size_t root = (1 + 2 * 3) * 512;
  EXPECT_EQ(bytes[root], '\0');
}

// The type follows the sectors of the partition, not of the disk: 40 MB is 81920 sectors, less 63
// leaves 81857, so 06h; 20 MB leaves 40897, so 04h.
struct HardDiskCase {
  uint64_t size_bytes;
  uint32_t sectors_per_cluster;
  uint8_t partition_type;
};

// FORMAT's cluster sizes for FAT16; type 04h below 65536 sectors (32 MB), 06h from there.
constexpr HardDiskCase kHardDiskCases[] = {
    {4u << 20, 1, 0x04},
    {20u << 20, 4, 0x04},
    {40u << 20, 4, 0x06},
};

TEST(FatFormat, HardDiskImagesHaveOneFat16PartitionBehindAMasterBootRecord) {
  QV_NEED_TOOL(fsck, "fsck.fat");
  QV_NEED_TOOL(minfo, "minfo");
  QV_NEED_TOOL(mdir, "mdir");
  TempDir dir;
  for (const HardDiskCase& c : kHardDiskCases) {
    SCOPED_TRACE(c.size_bytes);
    std::string error;
    std::optional<FatLayout> layout = HardDiskLayout(c.size_bytes, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->image_bytes(), c.size_bytes);
    EXPECT_EQ(layout->sectors_per_cluster, c.sectors_per_cluster);
    EXPECT_EQ(PartitionType(*layout), c.partition_type);
    auto image = dir.path() / "hard.img";
    ASSERT_EQ(WriteBlankImage(image, *layout, {"DISK C", kStamp}), "");

    std::string bytes = harness::ReadHostFile(image);
    ASSERT_EQ(bytes.size(), c.size_bytes);
    // char may be signed; without the cast AAh would read as a negative number and compare
    // unequal.
    auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    auto word32 = [&](size_t at) {
      return uint32_t{byte(at)} | uint32_t{byte(at + 1)} << 8 | uint32_t{byte(at + 2)} << 16 |
             uint32_t{byte(at + 3)} << 24;
    };
    // The first of the four 16-byte entries is at 1BEh: boot flag at +0, type at +4, first sector
    // at +8 and sector count at +12, both little-endian.
    EXPECT_EQ(byte(0x1BE), 0x80);
    EXPECT_EQ(byte(0x1BE + 4), c.partition_type);
    EXPECT_EQ(word32(0x1BE + 8), 63u);
    EXPECT_EQ(word32(0x1BE + 12), c.size_bytes / 512 - 63);
    EXPECT_EQ(byte(0x1CE + 4), 0);  // no second partition
    EXPECT_EQ(byte(510), 0x55);
    EXPECT_EQ(byte(511), 0xAA);

    // The file system starts behind one track of 63 sectors, at byte 32256.
    const std::string fs = harness::MtoolsImage(image, 63 * 512);
    ToolRun info = RunTool(minfo, {"-i", fs, "::"});
    ASSERT_EQ(info.exit_code, 0) << info.output;
    EXPECT_EQ(Field(info.output, "hidden sectors: "), "63");
    EXPECT_EQ(Field(info.output, "media descriptor byte: 0x"), "f8");
    EXPECT_EQ(Field(info.output, "max available root directory slots: "), "512");
    EXPECT_EQ(Field(info.output, "disk type="), "\"FAT16   \"");
    EXPECT_EQ(Field(info.output, "physical drive id: 0x"), "80");

    ToolRun listed = RunTool(mdir, {"-i", fs, "::"});
    EXPECT_EQ(Field(listed.output, " Volume in drive : is "), "DISK C     ");
    EXPECT_EQ(FreeBytes(listed.output),
              uint64_t{layout->data_clusters()} * c.sectors_per_cluster * 512);

    // fsck.fat expects the file system at byte 0, so it gets the partition in a file of its own.
    auto partition = dir.path() / "partition.img";
    harness::CopyImageRange(image, 63 * 512, c.size_bytes - 63 * 512, partition);
    ToolRun checked = RunTool(fsck, {"-n", partition.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
  }
}

TEST(FatFormat, HardDiskSizesAtTheEndsOfFat16) {
  std::string error;
  std::optional<FatLayout> largest = HardDiskLayout(uint64_t{1} << 31, error);
  ASSERT_TRUE(largest) << error;
  EXPECT_EQ(largest->sectors_per_cluster, 64);
  // 65524 is the most clusters a FAT16 can have. The lower bound shows that hardly any of the disk
  // is given up to stay within it.
  EXPECT_LE(largest->data_clusters(), 65524u);
  EXPECT_GE(largest->data_clusters(), 65500u);
  EXPECT_LE(largest->image_bytes(), uint64_t{1} << 31);
  EXPECT_EQ(PartitionType(*largest), 0x06);
  EXPECT_EQ(largest->heads, 255);

  // One sector past the limit is refused. So is 1 MB: its 2048 sectors cannot make 4085 clusters.
  EXPECT_FALSE(HardDiskLayout((uint64_t{1} << 31) + 512, error));
  EXPECT_NE(error.find("at most 2 GB"), std::string::npos) << error;
  EXPECT_FALSE(HardDiskLayout(1u << 20, error));
  EXPECT_NE(error.find("too small"), std::string::npos) << error;

  std::optional<FatLayout> smallest = HardDiskLayout(3u << 20, error);
  ASSERT_TRUE(smallest) << error;
  EXPECT_GE(smallest->data_clusters(), 4085u);
}

TEST(FatFormat, VolumeLabelsAreStoredAsDosStoresThem) {
  EXPECT_EQ(VolumeLabel("my disk"), "MY DISK    ");
  EXPECT_EQ(VolumeLabel("BOOTMOAT"), "BOOTMOAT   ");
  EXPECT_EQ(VolumeLabel("ELEVENCHARS"), "ELEVENCHARS");
  EXPECT_EQ(VolumeLabel("TWELVE CHARS"), std::nullopt);
  EXPECT_EQ(VolumeLabel("A.B"), std::nullopt);
  EXPECT_EQ(VolumeLabel("A*B"), std::nullopt);

  TempDir dir;
  auto image = dir.path() / "bad.img";
  std::string error = WriteBlankImage(image, FloppyLayout(FloppyFormat::k1440K), {"A:B", kStamp});
  EXPECT_NE(error.find("bad volume label"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(image));
}

TEST(FatFormat, AnExistingImageIsReplacedWhole) {
  TempDir dir;
  auto image = dir.path() / "disk.img";
  // The old file is longer than the new 368640 bytes and full of x, so writing over it in place
  // would show as a wrong size or as x among the zeros.
  harness::WriteHostFile(image, std::string(5000000, 'x'));
  ASSERT_EQ(WriteBlankImage(image, FloppyLayout(FloppyFormat::k360K), {}), "");
  std::string bytes = harness::ReadHostFile(image);
  ASSERT_EQ(bytes.size(), 368640u);
  const size_t data = FloppyLayout(FloppyFormat::k360K).first_data_sector() * 512;
  EXPECT_EQ(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(data), bytes.end(), '\0'),
            static_cast<std::ptrdiff_t>(bytes.size() - data));
  // One entry in the directory: no temporary file is left beside the image.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  EXPECT_NE(WriteBlankImage(dir.path() / "no" / "such.img", FloppyLayout(FloppyFormat::k360K), {}),
            "");
}

}  // namespace
}  // namespace pc
