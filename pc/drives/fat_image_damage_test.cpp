// Damaged images: refused when the drive is set up, or answered with device errors when the
// damage is met; never a crash, a hang or a byte written outside the file system. And a run
// stopped after any write leaves an image the checker accepts or only reclaims clusters of.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "pc/drives/fat_format.h"
#include "pc/drives/fat_image.h"
#include "pc/drives/fat_volume.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using harness::Bytes;
using harness::MediumPath;
using harness::ReadHostFile;
using harness::RunTool;
using harness::TempDir;
using harness::ToolRun;
using harness::WriteHostFile;

// Builds small FAT12 floppy images, harms them byte by byte or cuts a run of writes short, and
// checks how the medium opened on them answers. BaseImage gives the whole image as a string; the
// Put and SetFat helpers edit that string, and the result goes back to the host file before each
// open. Results are looked at on the host file once the medium is closed, by its length or through
// fsck.fat. The helpers' offsets and cluster numbers hold only for the layout and the order of
// creation in BaseImage, so a change there must be carried through to them.
constexpr DosStamp kStamp = MakeDosStamp(1994, 3, 15, 9, 30, 0);

// A 1.44 MB image: FILE.TXT of 1500 bytes (clusters 2-4), SUB (cluster 5) holding INNER.TXT
// (cluster 6). Root slots: 0 FILE.TXT, 1 SUB; SUB's slot 2 is INNER.TXT.
std::string BaseImage(const fs::path& image) {
  // The checks are EXPECT, not ASSERT, since gtest's fatal checks return without a value and this
  // function returns a string.
  EXPECT_EQ(WriteBlankImage(image, FloppyLayout(FloppyFormat::k1440K), {}), "");
  FatImageOpen opened = OpenFatImage(image, {});
  EXPECT_TRUE(opened.medium) << opened.error;
  Medium& m = *opened.medium;
  // The order of creation fixes the cluster numbers the damage cases use: 1500 bytes take three
  // clusters of 512, then SUB and INNER.TXT take one each.
  auto file = m.CreateFile(MediumPath({"FILE.TXT"}), dos_attr::kArchive, kStamp);
  EXPECT_EQ(file.value->Write(0, Bytes(std::string(1500, 'f'))), MediumStatus::kOk);
  EXPECT_EQ(m.MakeDirectory(MediumPath({"SUB"}), kStamp), MediumStatus::kOk);
  auto inner = m.CreateFile(MediumPath({"SUB", "INNER.TXT"}), dos_attr::kArchive, kStamp);
  EXPECT_EQ(inner.value->Write(0, Bytes("inner")), MediumStatus::kOk);
  // The files and then the medium are let go before the host file is read, so the string is taken
  // from an image nothing holds open.
  file.value.reset();
  inner.value.reset();
  opened.medium.reset();
  return ReadHostFile(image);
}

// Byte offsets in a 1.44 MB disk of 512-byte sectors: one boot sector, two FATs of 9 sectors (from
// sectors 1 and 10), then 224 root entries of 32 bytes in 14 sectors (19 to 32). A cluster is one
// sector, so cluster n starts at kData + (n - 2) * 512.
constexpr size_t kFat1 = 512;
constexpr size_t kFat2 = 512 * 10;
constexpr size_t kRoot = 512 * 19;
constexpr size_t kData = 512 * 33;  // cluster 2

// Stores the low byte first, as FAT structures do on every host. The string must already reach
// past at + 1.
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
// A FAT12 entry, in both copies.
void SetFat(std::string& b, uint32_t cluster, uint16_t value) {
  // Two 12-bit entries share three bytes, so an entry starts at byte cluster * 3 / 2 and its
  // 16-bit pair also holds four bits of a neighbour, which must survive. Cluster 3 gives byte 4
  // and, being odd, takes the upper 12 bits; cluster 4 gives byte 6 and takes the lower 12. Both
  // copies get the same value, so the damage is not a mere difference between them.
  for (size_t fat : {kFat1, kFat2}) {
    const size_t at = fat + cluster * 3 / 2;
    // The bytes go through uint8_t because char may be signed: F0h would otherwise widen to a
    // negative number and set all the upper bits of the pair.
    uint16_t pair =
        static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    pair = (cluster & 1) ? static_cast<uint16_t>((pair & 0x000F) | value << 4)
                         : static_cast<uint16_t>((pair & 0xF000) | (value & 0x0FFF));
    Put16(b, at, pair);
  }
}

// One way to harm the base image. apply may also change the string's length, as the cut-short
// cases do.
struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
  const char* refusal;  // part of the set-up error; null: the image opens
};

TEST(FatImageDamage, RefusedAtSetUpOrAnsweredWithErrors) {
  TempDir dir;
  const fs::path image = dir.path() / "d.img";
  const std::string base = BaseImage(image);
  // Offsets below 512 are boot sector fields: 11 sector size, 13 sectors per cluster, 14 reserved
  // sectors, 16 FAT copies, 17 root entries, 19 total sectors, 21 media byte, 22 sectors per FAT.
  // In a 32-byte directory entry, 11 is the attribute byte, 26 the first cluster and 28 the size;
  // kRoot + 32 is therefore SUB's entry.
  const Damage damages[] = {
      {"sector size 0", [](std::string& b) { Put16(b, 11, 0); }, "bad BPB: sector size 0"},
      {"sector size 700", [](std::string& b) { Put16(b, 11, 700); }, "bad BPB: sector size 700"},
      {"3 sectors a cluster", [](std::string& b) { b[13] = 3; }, "3 sectors per cluster"},
      {"128 sectors a cluster", [](std::string& b) { b[13] = char(128); }, "clusters of 65536"},
      {"no reserved sector", [](std::string& b) { Put16(b, 14, 0); }, "no reserved sector"},
      {"no FATs", [](std::string& b) { b[16] = 0; }, "no FAT copies"},
      {"no root entries", [](std::string& b) { Put16(b, 17, 0); }, "FAT32"},
      {"no sectors", [](std::string& b) { Put16(b, 19, 0); }, "a total of 0 sectors"},
      {"media byte 12h", [](std::string& b) { b[21] = 0x12; }, "media byte"},
      {"FAT too small", [](std::string& b) { Put16(b, 22, 1); }, "too small for"},
      {"metadata fills the disk", [](std::string& b) { Put16(b, 17, 0xFFF0); }, "fill all"},
      {"more sectors than the file", [](std::string& b) { Put16(b, 19, 2881); },
       "truncated image: the file system needs 1475072 bytes, the file holds 1474560"},
      {"file cut short", [](std::string& b) { b.resize(100000); }, "truncated image"},
      {"file shorter than a sector", [](std::string& b) { b.resize(100); }, "less than one sector"},
      {"a blank file", [](std::string& b) { b.assign(b.size(), '\0'); },
       "not a FAT disk image (no boot sector)"},
      {"FAT32 cluster count",
       [](std::string& b) {
         // A zero 16-bit total sends the reader to the 32-bit one at offset 32. With one sector
         // per cluster, 560000 sectors give far more clusters than the 65524 that FAT16 can have.
         Put16(b, 19, 0);
         Put32(b, 32, 70000 * 8);
         b[13] = 1;
       },
       "FAT32"},
      {"FAT's media byte differs", [](std::string& b) { b[kFat1] = char(0xF8); }, "inconsistent"},
      // Damage met later: the image opens.
      {"chain loops", [](std::string& b) { SetFat(b, 4, 2); }, nullptr},
      {"chain leaves the disk", [](std::string& b) { SetFat(b, 3, 0xFF0); }, nullptr},
      {"chain runs into a free cluster", [](std::string& b) { SetFat(b, 3, 0); }, nullptr},
      {"chain to a bad cluster", [](std::string& b) { SetFat(b, 2, 0xFF7); }, nullptr},
      {"size past the chain", [](std::string& b) { Put32(b, kRoot + 28, 100000); }, nullptr},
      {"first cluster off the disk", [](std::string& b) { Put16(b, kRoot + 26, 4000); }, nullptr},
      {"a file without clusters has bytes", [](std::string& b) { Put16(b, kRoot + 26, 0); },
       nullptr},
      {"subdirectory at cluster 0", [](std::string& b) { Put16(b, kRoot + 32 + 26, 0); }, nullptr},
      {"subdirectory chain loops", [](std::string& b) { SetFat(b, 5, 5); }, nullptr},
      {"subdirectory holds its own parent",
       [](std::string& b) {
         // INNER.TXT becomes a directory at SUB's own cluster: SUB\INNER.TXT\INNER.TXT\...
         b[kData + 3 * 512 + 64 + 11] = 0x10;
         // Cluster 5 is SUB's own, at kData + 3 * 512, and its slot 2 lies 64 bytes in, behind "."
         // and "..". The entry now leads back to the directory it stands in.
         Put16(b, kData + 3 * 512 + 64 + 26, 5);
       },
       nullptr},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each case starts from a fresh copy of the base, so damage does not add up.
    std::string bytes = base;
    d.apply(bytes);
    WriteHostFile(image, bytes);
    {
      FatImageOpen opened = OpenFatImage(image, {});
      if (d.refusal != nullptr) {
        EXPECT_FALSE(opened.medium);
        EXPECT_NE(opened.error.find(d.refusal), std::string::npos) << opened.error;
        EXPECT_EQ(opened.error.find('\n'), std::string::npos);
        // A refused image must be left byte for byte as it was. The length check after the block
        // is skipped for these cases, as some of them are shorter than the base.
        EXPECT_EQ(ReadHostFile(image), bytes);
        continue;
      }
      ASSERT_TRUE(opened.medium) << opened.error;
      Medium& m = *opened.medium;
      // Every call on the damage answers; none may hang or write outside the file system.
      m.List({});
      m.List(MediumPath({"SUB"}));
      m.List(MediumPath({"SUB", "INNER.TXT"}));
      m.Stat(MediumPath({"SUB", "INNER.TXT", "INNER.TXT"}));
      if (auto f = m.OpenFile(MediumPath({"FILE.TXT"}), true); f.ok()) {
        std::vector<uint8_t> out(4000);
        MediumResult<uint32_t> read = f.value->Read(0, out);
        // A read that succeeds must give the file's true 1500 bytes. With the size field set to
        // 100000, a full buffer of 4000 would fail here, since the chain holds only 1536 bytes.
        EXPECT_TRUE(!read.ok() || read.value == 1500);
        // The write runs from 1400 to 4400, past the three clusters the file has, so it needs new
        // ones; the cut to 10 bytes then gives clusters back. Statuses are ignored, as success and
        // error are both valid answers on a damaged chain.
        f.value->Write(1400, Bytes(std::string(3000, 'w')));
        f.value->Resize(10);
      }
      m.CreateFile(MediumPath({"SUB", "NEW.TXT"}), dos_attr::kArchive, kStamp);
      // Deletions come last because they take away the entries the calls above need.
      m.DeleteFile(MediumPath({"FILE.TXT"}));
      m.DeleteFile(MediumPath({"SUB", "INNER.TXT"}));
      m.RemoveDirectory(MediumPath({"SUB"}));
      m.FreeClusters();
    }
    // The file system fills the whole image, so a changed length would mean a write beyond its
    // end.
    EXPECT_EQ(fs::file_size(image), base.size());
  }
}

// A read of a damaged chain comes back as a device error, not as bytes from elsewhere.
TEST(FatImageDamage, DamagedChainsGiveDeviceErrors) {
  TempDir dir;
  const fs::path image = dir.path() / "d.img";
  std::string bytes = BaseImage(image);
  // Cluster 4 should end the chain but now points back to 2. The entry itself is whole, so opening
  // works; reading 100 bytes fails although they all lie in cluster 2, so the fault is reported
  // even when it sits further along the chain.
  SetFat(bytes, 4, 2);
  WriteHostFile(image, bytes);
  FatImageOpen opened = OpenFatImage(image, {});
  ASSERT_TRUE(opened.medium) << opened.error;
  auto f = opened.medium->OpenFile(MediumPath({"FILE.TXT"}), true);
  ASSERT_TRUE(f.ok());
  std::vector<uint8_t> out(100);
  EXPECT_EQ(f.value->Read(0, out).status, MediumStatus::kIoError);
  EXPECT_EQ(f.value->Write(0, Bytes("x")), MediumStatus::kIoError);
  // Damage to one file's chain must not spoil a directory elsewhere on the disk.
  EXPECT_EQ(opened.medium->List(MediumPath({"SUB"})).status, MediumStatus::kOk);
  bytes = BaseImage(image);
  // SUB's only cluster now follows itself. INNER.TXT stands in that cluster, yet looking it up
  // must fail too, rather than succeed on a directory that has no end.
  SetFat(bytes, 5, 5);
  WriteHostFile(image, bytes);
  opened = OpenFatImage(image, {});
  ASSERT_TRUE(opened.medium) << opened.error;
  EXPECT_EQ(opened.medium->List(MediumPath({"SUB"})).status, MediumStatus::kIoError);
  EXPECT_EQ(opened.medium->Stat(MediumPath({"SUB", "INNER.TXT"})).status, MediumStatus::kIoError);
}

// Reads everything a medium shows, as a program walking the disk would.
void Walk(Medium& m, const DosPath& dir, int depth) {
  // The status is not checked: an error is an accepted answer here, and the walk goes on with
  // whatever entries came back.
  MediumResult<std::vector<DirEntry>> list = m.List(dir);
  for (const DirEntry& e : list.value) {
    // Following "." or ".." would walk the same directories again, and a volume label is not
    // reachable by a path.
    if (e.name.bytes[0] == '.' || (e.attributes & dos_attr::kVolume)) continue;
    DosPath path = dir;
    path.push_back(e.name);
    if (e.is_directory()) {
      // A damaged directory can contain itself, so the depth is bounded: from 0, at most five
      // levels are listed.
      if (depth < 4) Walk(m, path, depth + 1);
      continue;
    }
    if (auto f = m.OpenFile(path, false); f.ok()) {
      // A damaged size field can claim up to 4 GB, so the buffer stops at 64 KB.
      std::vector<uint8_t> out(std::min<uint32_t>(f.value->Size(), 1 << 16));
      f.value->Read(0, out);
    }
  }
}

// Random bytes in the boot sector, the FATs, the root and the first clusters of a 160K disk
// (fixed seed): every image is refused with a message or answers every call.
TEST(FatImageDamage, RandomDamageIsAnsweredNeverACrash) {
  TempDir dir;
  const fs::path image = dir.path() / "r.img";
  ASSERT_EQ(WriteBlankImage(image, FloppyLayout(FloppyFormat::k160K), {"RANDOM", kStamp}), "");
  {
    FatImageOpen opened = OpenFatImage(image, {});
    ASSERT_TRUE(opened.medium);
    Medium& m = *opened.medium;
    ASSERT_EQ(m.MakeDirectory(MediumPath({"SUB"}), kStamp), MediumStatus::kOk);
    for (const DosPath& path : {MediumPath({"A.TXT"}), MediumPath({"SUB", "B.TXT"})}) {
      auto f = m.CreateFile(path, dos_attr::kArchive, kStamp);
      ASSERT_TRUE(f.ok());
      ASSERT_EQ(f.value->Write(0, Bytes(std::string(1300, 'r'))), MediumStatus::kOk);
    }
  }
  const std::string base = ReadHostFile(image);
  std::mt19937 random(16);
  // The first 14 sectors are the boot sector, two one-sector FATs, four root sectors and seven
  // clusters, which is what SUB (one) and the two 1300-byte files (three each) occupy. Damage thus
  // lands on bytes that matter.
  std::uniform_int_distribution<size_t> where(0, 14 * 512 - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> count(1, 12);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = base;
    // Up to 12 bytes change; a place may be drawn twice or get the value it already had.
    for (int n = count(random); n > 0; --n) bytes[where(random)] = static_cast<char>(byte(random));
    WriteHostFile(image, bytes);
    {
      FatImageOpen opened = OpenFatImage(image, {});
      if (!opened.medium) {
        EXPECT_FALSE(opened.error.empty());
        ++refused;
        continue;
      }
      Medium& m = *opened.medium;
      Walk(m, {}, 0);
      if (auto f = m.CreateFile(MediumPath({"NEW.TXT"}), dos_attr::kArchive, kStamp); f.ok()) {
        f.value->Write(0, Bytes(std::string(3000, 'n')));
      }
      m.DeleteFile(MediumPath({"A.TXT"}));
      m.MakeDirectory(MediumPath({"SUB", "DEEPER"}), kStamp);
      // The second walk reads the disk after the changes, which were themselves made on top of the
      // damage.
      Walk(m, {}, 0);
    }
    ASSERT_EQ(fs::file_size(image), base.size());
  }
  // Both outcomes must occur, or the rounds would have tried only the refusal or only the calls on
  // an opened image.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 300);
}

// fsck.fat -n on the image: clean, or nothing worse than clusters no entry reaches (lost
// chains, a chain longer than its file's size), or FAT copies that differ where the first is
// whole (a stop between the two copies' writes).
std::string CheckerComplaint(const fs::path& fsck, const fs::path& image) {
  // With -n the checker only reports and leaves the image alone, so the same image can be checked
  // again afterwards.
  ToolRun run = RunTool(fsck, {"-n", image.string()});
  if (run.exit_code == 0) return {};
  if (run.exit_code != 1) return run.output;
  std::istringstream lines(run.output);
  std::string line;
  std::getline(lines, line);  // the version
  while (std::getline(lines, line)) {
    // Only known harmless lines are passed over; a single other line returns the whole report as
    // the complaint. A line starting with '/' just names a file, and the detail line after it
    // decides.
    if (line.empty() || line[0] == '/' || line.rfind("Reclaimed ", 0) == 0 ||
        line.rfind("  File size is ", 0) == 0 || line.rfind("  Truncating file to ", 0) == 0 ||
        line.rfind("FATs differ but appear to be intact", 0) == 0 || line == "  Using first FAT." ||
        line == "Leaving filesystem unchanged." || line.rfind(image.string() + ":", 0) == 0) {
      continue;
    }
    return run.output;
  }
  return {};
}

TEST(FatImageStop, AStopAfterAnyWriteLeavesOnlyLostClusters) {
  QV_NEED_TOOL(fsck, "fsck.fat");
  TempDir dir;
  const fs::path image = dir.path() / "s.img";
  ASSERT_EQ(WriteBlankImage(image, FloppyLayout(FloppyFormat::k1440K), {}), "");
  {
    FatImageOpen opened = OpenFatImage(image, {});
    ASSERT_TRUE(opened.medium);
    auto old = opened.medium->CreateFile(MediumPath({"OLD.DAT"}), dos_attr::kArchive, kStamp);
    ASSERT_EQ(old.value->Write(0, Bytes(std::string(3000, 'o'))), MediumStatus::kOk);
  }
  const std::string base = ReadHostFile(image);
  // What an installation does: a directory that outgrows its first cluster (16 slots), files
  // written in pieces, one grown past its clusters, one cut, one moved, one replaced, one deleted.
  auto scenario = [](Medium& m) {
    // all_ok stays false once a step fails, and the && then skips the writes, the rename and the
    // delete that follow. It is true only if the whole scenario ran.
    bool all_ok = m.MakeDirectory(MediumPath({"QV"}), kStamp) == MediumStatus::kOk;
    // Sixteen files with "." and ".." make 18 entries, two more than a 512-byte cluster holds, so
    // QV must grow on the way.
    for (int i = 0; i < 16; ++i) {
      const std::string name = "F" + std::to_string(i) + ".TXT";
      auto f = m.CreateFile(MediumPath({"QV", name}), dos_attr::kArchive, kStamp);
      all_ok = all_ok && f.ok();
      if (!f.ok()) continue;
      const std::string bytes(i % 5 == 0 ? 2100 : 300, static_cast<char>('a' + i % 26));
      // Files 0, 5, 10 and 15 have 2100 bytes and are written as 1000 and then 1100, so their
      // chains grow from two clusters to five.
      const size_t first = std::min<size_t>(bytes.size(), 1000);
      all_ok = all_ok && f.value->Write(0, Bytes(bytes).first(first)) == MediumStatus::kOk;
      if (bytes.size() > 1000) {
        all_ok = all_ok && f.value->Write(1000, Bytes(bytes).subspan(1000)) == MediumStatus::kOk;
      }
    }
    // OLD.DAT goes from 3000 to 4990 bytes, six clusters to ten, with the first 10 bytes
    // overwriting its old end. The cut to 1200 then leaves three.
    auto grow = m.OpenFile(MediumPath({"OLD.DAT"}), true);
    all_ok = all_ok && grow.ok() &&
             grow.value->Write(2990, Bytes(std::string(2000, 'g'))) == MediumStatus::kOk;
    if (grow.ok()) all_ok = all_ok && grow.value->Resize(1200) == MediumStatus::kOk;
    all_ok = all_ok &&
             m.Rename(MediumPath({"QV", "F1.TXT"}), MediumPath({"MOVED.TXT"})) == MediumStatus::kOk;
    all_ok = all_ok && m.CreateFile(MediumPath({"QV", "F5.TXT"}), dos_attr::kArchive, kStamp).ok();
    all_ok = all_ok && m.DeleteFile(MediumPath({"QV", "F10.TXT"})) == MediumStatus::kOk;
    return all_ok;
  };
  // Each round allows one write more than the last and starts again from the same base, so every
  // point between two writes is tried until the scenario gets through.
  for (uint64_t writes = 0;; ++writes) {
    SCOPED_TRACE(writes);
    WriteHostFile(image, base);
    bool finished = false;
    {
      // The volume is opened directly because the write limit is set on it, before the medium is
      // built on top.
      FatVolumeOpen opened = OpenFatVolume(image, false, 0);
      ASSERT_TRUE(opened.volume) << opened.error;
      opened.volume->StopWritesAfter(writes);
      std::shared_ptr<Medium> m = MakeFatImageMedium(opened.volume);
      finished = scenario(*m);
    }
    const std::string complaint = CheckerComplaint(fsck, image);
    ASSERT_EQ(complaint, "");
    if (finished) {
      // A run that was not stopped has no excuse for lost clusters, so here the checker must exit
      // with 0.
      EXPECT_EQ(RunTool(fsck, {"-n", image.string()}).exit_code, 0);
      break;
    }
    // Ends the test if the scenario keeps failing for some reason other than the limit; otherwise
    // the loop would not stop.
    ASSERT_LT(writes, 2000u);
  }
}

}  // namespace
}  // namespace pc
