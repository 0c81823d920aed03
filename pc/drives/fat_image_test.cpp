#include "pc/drives/fat_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <thread>

#include "harness/fat_tools.h"
#include "harness/medium_read.h"
#include "harness/test_pc.h"
#include "pc/dosfs/dos_file.h"
#include "pc/dosfs/dos_file_system.h"
#include "pc/drives/fat_volume.h"
#include "pc/drives/host_folder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using harness::Bytes;
using harness::FindTool;
using harness::MediumPath;
using harness::ReadHostFile;
using harness::ReadMediumFile;
using harness::RunTool;
using harness::TempDir;
using harness::ToolRun;
using harness::WriteHostFile;

// The tests' tools: dosfstools and mtools.
#define REQUIRE_TOOLS(...)                                                   \
  for (const char* tool : {__VA_ARGS__}) {                                   \
    if (FindTool(tool).empty()) GTEST_SKIP() << tool << " is not installed"; \
  }

ToolRun Tool(std::string_view name, std::vector<std::string> args) {
  return RunTool(FindTool(name), args);
}

// Sets a host file's modification time, which mcopy -m keeps.
void SetHostTime(const fs::path& path, int64_t unix_seconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unix_seconds), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string ReadAll(MediumFile& file) {
  return ReadMediumFile(file, 0, file.Size());
}

constexpr DosStamp kMorning = MakeDosStamp(1994, 3, 15, 9, 30, 10);

class FatImageTest : public ::testing::Test {
 protected:
  fs::path Image(const std::string& name) const { return dir_.path() / name; }
  // A fresh bare file system made by mkfs.fat: `kb` kilobytes with these options.
  fs::path Mkfs(const std::string& name, uint32_t kb, std::vector<std::string> options = {}) {
    const fs::path image = Image(name);
    options.insert(options.begin(), "-C");
    options.push_back(image.string());
    options.push_back(std::to_string(kb));
    ToolRun r = Tool("mkfs.fat", options);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return image;
  }
  std::shared_ptr<Medium> OpenHeld(const fs::path& image, ImageHold hold) {
    FatVolumeOpen opened = OpenFatVolume(image, false, 0, hold);
    EXPECT_TRUE(opened.volume) << opened.error;
    return opened.volume ? MakeFatImageMedium(opened.volume) : nullptr;
  }
  std::shared_ptr<Medium> Open(const fs::path& image, FatImageOptions options = {}) {
    FatImageOpen opened = OpenFatImage(image, options);
    EXPECT_TRUE(opened.medium) << opened.error;
    return opened.medium;
  }
  ToolRun Mtools(std::string_view tool, const fs::path& image, std::vector<std::string> args) {
    args.insert(args.begin(), {"-i", image.string()});
    return Tool(tool, args);
  }
  // fsck.fat -n: nothing to repair.
  void ExpectClean(const fs::path& image) {
    ToolRun r = Tool("fsck.fat", {"-n", image.string()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find('\n', r.output.find('\n') + 1), r.output.rfind('\n'))
        << "fsck.fat reported more than its summary:\n"
        << r.output;
  }

  TempDir dir_;
};

// The DOS formats of every floppy size (mkfs.fat is told the ones it does not know itself) and
// a FAT16 superfloppy: geometry and free space as INT 21h 36h reports them.
TEST_F(FatImageTest, FloppyFormatsGiveDosGeometry) {
  REQUIRE_TOOLS("mkfs.fat");
  struct Case {
    uint32_t kb;
    std::vector<std::string> options;
    DiskGeometry geometry;
  };
  const Case cases[] = {
      {160, {"-s", "1", "-r", "64", "-M", "0xFE"}, {512, 1, 313, 64}},
      {180, {"-s", "1", "-r", "64", "-M", "0xFC"}, {512, 1, 351, 64}},
      {320, {"-s", "2", "-r", "112", "-M", "0xFF"}, {512, 2, 315, 112}},
      {360, {}, {512, 2, 354, 112}},
      {720, {}, {512, 2, 713, 112}},
      {1200, {}, {512, 1, 2371, 224}},
      {1440, {}, {512, 1, 2847, 224}},
      {2880, {"-r", "240"}, {512, 2, 2863, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kb);
    std::vector<std::string> options = c.options;
    options.insert(options.begin(), "-a");  // no alignment: the sizes DOS's FORMAT gives
    std::shared_ptr<Medium> m = Open(Mkfs(std::to_string(c.kb) + ".img", c.kb, options));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Geometry(), c.geometry);
    EXPECT_EQ(m->FreeClusters(), c.geometry.total_clusters);
    m.reset();
    if (c.kb > 360) continue;
    // A DOS 1 disk has no BPB: its size and the FAT's media byte tell its format.
    const fs::path image = Image(std::to_string(c.kb) + ".img");
    std::string bytes = ReadHostFile(image);
    std::fill(bytes.begin() + 3, bytes.begin() + 62, '\0');
    WriteHostFile(image, bytes);
    m = Open(image);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Geometry(), c.geometry);
  }
}

// What mtools wrote reads back exactly: names in slot order (a deleted slot reused), bytes,
// attributes, stamps, the label only in listings, subdirectories with "." and "..".
TEST_F(FatImageTest, ReadsWhatMtoolsWrote) {
  REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "mattrib", "mdel", "mlabel");
  const fs::path image = Mkfs("a.img", 1440);
  const fs::path host = dir_.path() / "host";
  WriteHostFile(host / "ZETA.TXT", "zeta bytes\r\n");
  std::string big;
  for (int i = 0; i < 3000; ++i) big += static_cast<char>('A' + i % 26);
  WriteHostFile(host / "BIG.DAT", big);
  WriteHostFile(host / "GONE.TMP", "x");
  SetHostTime(host / "ZETA.TXT", DosStampToUnixSeconds(kMorning));
  ASSERT_EQ(Mtools("mlabel", image, {"::QUORVANE"}).exit_code, 0);
  for (const char* name : {"ZETA.TXT", "GONE.TMP", "BIG.DAT"}) {
    ASSERT_EQ(
        Mtools("mcopy", image, {"-m", (host / name).string(), std::string("::") + name}).exit_code,
        0);
  }
  ASSERT_EQ(Mtools("mdel", image, {"::GONE.TMP"}).exit_code, 0);
  ASSERT_EQ(Mtools("mmd", image, {"::SUB"}).exit_code, 0);
  ASSERT_EQ(
      Mtools("mcopy", image, {"-m", (host / "ZETA.TXT").string(), "::SUB/INNER.TXT"}).exit_code, 0);
  ASSERT_EQ(Mtools("mattrib", image, {"+r", "+h", "::ZETA.TXT"}).exit_code, 0);
  ASSERT_EQ(Mtools("mattrib", image, {"-a", "+s", "::BIG.DAT"}).exit_code, 0);

  std::shared_ptr<Medium> m = Open(image);
  ASSERT_TRUE(m);
  MediumResult<std::vector<DirEntry>> root = m->List({});
  ASSERT_TRUE(root.ok());
  std::vector<std::string> names;
  for (const DirEntry& e : root.value) names.push_back(e.name.ToString());
  // mdel left GONE.TMP's slot deleted; mmd took it.
  EXPECT_EQ(names, (std::vector<std::string>{"QUORVANE", "ZETA.TXT", "SUB", "BIG.DAT"}));
  EXPECT_EQ(root.value[0].attributes, dos_attr::kVolume);
  EXPECT_EQ(root.value[1].attributes, dos_attr::kReadOnly | dos_attr::kHidden | dos_attr::kArchive);
  EXPECT_EQ(root.value[1].stamp, kMorning);
  EXPECT_EQ(root.value[1].size_bytes, 12u);
  EXPECT_EQ(root.value[2].attributes, dos_attr::kDirectory);
  EXPECT_EQ(root.value[3].attributes, dos_attr::kSystem);
  EXPECT_EQ(m->Stat(MediumPath({"QUORVANE"})).status, MediumStatus::kNotFound);

  MediumResult<std::unique_ptr<MediumFile>> f = m->OpenFile(MediumPath({"BIG.DAT"}), false);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(ReadAll(*f.value), big);
  MediumResult<std::vector<DirEntry>> sub = m->List(MediumPath({"SUB"}));
  ASSERT_TRUE(sub.ok());
  ASSERT_EQ(sub.value.size(), 3u);
  EXPECT_EQ(sub.value[0].name.ToString(), ".");
  EXPECT_EQ(sub.value[1].name.ToString(), "..");
  EXPECT_EQ(sub.value[2].name.ToString(), "INNER.TXT");
  f = m->OpenFile(MediumPath({"SUB", "INNER.TXT"}), false);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(ReadAll(*f.value), "zeta bytes\r\n");
  // 12 bytes, 3000 bytes (6 clusters) and the subdirectory's cluster are in use.
  EXPECT_EQ(m->FreeClusters(), 2847u - 1 - 6 - 1 - 1);
}

// Changes made through the medium are what fsck.fat, mdir, mtype and mattrib see.
// Both ways of holding the image write the same.
TEST_F(FatImageTest, WritesThatToolsRead) {
  REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mdir", "mtype", "mattrib");
  for (const ImageHold hold : {ImageHold::kMapped, ImageHold::kCopied}) {
    SCOPED_TRACE(hold == ImageHold::kMapped ? "mapped" : "copied");
    const fs::path image = Mkfs(hold == ImageHold::kMapped ? "mapped.img" : "copied.img", 1440);
    {
      std::shared_ptr<Medium> m = OpenHeld(image, hold);
      ASSERT_TRUE(m);
      ASSERT_EQ(m->MakeDirectory(MediumPath({"QV"}), kMorning), MediumStatus::kOk);
      MediumResult<std::unique_ptr<MediumFile>> f =
          m->CreateFile(MediumPath({"QV", "README.TXT"}), dos_attr::kArchive, kMorning);
      ASSERT_TRUE(f.ok());
      ASSERT_EQ(f.value->Write(0, Bytes("hello ")), MediumStatus::kOk);
      ASSERT_EQ(f.value->Write(6, Bytes("world\r\n")), MediumStatus::kOk);
      MediumResult<std::unique_ptr<MediumFile>> g =
          m->CreateFile(MediumPath({"KEEP.BIN"}), dos_attr::kArchive, kMorning);
      ASSERT_TRUE(g.ok());
      std::string big(5000, 'k');
      ASSERT_EQ(g.value->Write(0, Bytes(big)), MediumStatus::kOk);
      ASSERT_EQ(g.value->Resize(1500), MediumStatus::kOk);
      ASSERT_EQ(m->SetAttributes(MediumPath({"KEEP.BIN"}), dos_attr::kReadOnly | dos_attr::kHidden),
                MediumStatus::kOk);
      ASSERT_EQ(m->Rename(MediumPath({"QV", "README.TXT"}), MediumPath({"QV", "READ.ME"})),
                MediumStatus::kOk);
      EXPECT_EQ(m->FreeClusters(), 2847u - 1 - 1 - 3);
      // A deleted slot is the next entry's.
      for (const char* name : {"B1.TXT", "B2.TXT"}) {
        ASSERT_TRUE(m->CreateFile(MediumPath({name}), dos_attr::kArchive, kMorning).ok());
      }
      ASSERT_EQ(m->DeleteFile(MediumPath({"B1.TXT"})), MediumStatus::kOk);
      ASSERT_TRUE(m->CreateFile(MediumPath({"B3.TXT"}), dos_attr::kArchive, kMorning).ok());
    }
    ExpectClean(image);
    ToolRun dir = Mtools("mdir", image, {"-a", "::QV"});
    EXPECT_NE(dir.output.find("READ     ME         13 1994-03-15   9:30"), std::string::npos)
        << dir.output;
    EXPECT_EQ(Mtools("mtype", image, {"::QV/READ.ME"}).output, "hello world\r\n");
    EXPECT_EQ(Mtools("mtype", image, {"::KEEP.BIN"}).output, std::string(1500, 'k'));
    ToolRun attr = Mtools("mattrib", image, {"::KEEP.BIN"});
    EXPECT_NE(attr.output.find("      HR     ::/KEEP.BIN"), std::string::npos) << attr.output;
    // mdir lists in slot order, as DOS does.
    ToolRun root = Mtools("mdir", image, {"-a", "-b", "::"});
    EXPECT_EQ(root.output, "::/QV/\n::/KEEP.BIN\n::/B3.TXT\n::/B2.TXT\n");
  }
}

// mtools writes to an image the medium holds open: the media check before the next change
// notices it and reads the FAT afresh, whether the image is mapped or copied, so the medium
// allocates around the new file.
TEST_F(FatImageTest, AChangeByAnotherProgramIsSeenBeforeTheNextChange) {
  REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mtype");
  for (const ImageHold hold : {ImageHold::kMapped, ImageHold::kCopied}) {
    SCOPED_TRACE(hold == ImageHold::kMapped ? "mapped" : "copied");
    const fs::path image = Mkfs(hold == ImageHold::kMapped ? "mapped.img" : "copied.img", 1440);
    const std::string note(3000, 'n');
    WriteHostFile(dir_.path() / "note.txt", note);
    {
      std::shared_ptr<Medium> m = OpenHeld(image, hold);
      ASSERT_TRUE(m);
      ASSERT_EQ(m->MakeDirectory(MediumPath({"QV"}), kMorning), MediumStatus::kOk);
      EXPECT_EQ(m->MediaCheck(true), "");  // its own writes are no change by another program
      // Past a coarse step of the host's change times.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ToolRun r = Mtools("mcopy", image, {(dir_.path() / "note.txt").string(), "::/G1.TXT"});
      ASSERT_EQ(r.exit_code, 0) << r.output;
      EXPECT_NE(m->MediaCheck(true), "");
      MediumResult<std::unique_ptr<MediumFile>> f =
          m->CreateFile(MediumPath({"QV", "MAIN.EXE"}), dos_attr::kArchive, kMorning);
      ASSERT_TRUE(f.ok());
      ASSERT_EQ(f.value->Write(0, Bytes(std::string(4000, 'm'))), MediumStatus::kOk);
      EXPECT_EQ(m->FreeClusters(), 2847u - 1 - 6 - 8);
      EXPECT_EQ(m->MediaCheck(true), "");
    }
    ExpectClean(image);
    EXPECT_EQ(Mtools("mtype", image, {"::G1.TXT"}).output, note);
  }
}

// Two files open on one entry share it: what one writes, grows, cuts and grows again the other
// reads at once, while a third file grows beside them (each keeps the chain it read only while
// it still holds).
TEST_F(FatImageTest, FilesOpenOnOneEntryReadWhatTheOtherWrote) {
  REQUIRE_TOOLS("mkfs.fat", "fsck.fat");
  const fs::path image = Mkfs("c.img", 1440);
  {
    std::shared_ptr<Medium> m = Open(image);
    ASSERT_TRUE(m);
    MediumResult<std::unique_ptr<MediumFile>> writer =
        m->CreateFile(MediumPath({"LOG"}), dos_attr::kArchive, kMorning);
    MediumResult<std::unique_ptr<MediumFile>> other =
        m->CreateFile(MediumPath({"OTHER"}), dos_attr::kArchive, kMorning);
    ASSERT_TRUE(writer.ok() && other.ok());
    MediumResult<std::unique_ptr<MediumFile>> reader = m->OpenFile(MediumPath({"LOG"}), false);
    ASSERT_TRUE(reader.ok());
    auto read = [&](uint32_t offset, size_t n) { return ReadMediumFile(*reader.value, offset, n); };
    ASSERT_EQ(writer.value->Write(0, Bytes(std::string(600, 'a'))), MediumStatus::kOk);
    EXPECT_EQ(read(0, 600), std::string(600, 'a'));
    for (uint32_t at = 600; at < 3000; at += 300) {
      ASSERT_EQ(other.value->Write(at - 600, Bytes(std::string(300, 'o'))), MediumStatus::kOk);
      ASSERT_EQ(writer.value->Write(at, Bytes(std::string(300, 'b'))), MediumStatus::kOk);
      EXPECT_EQ(read(at - 10, 310), std::string(10, at == 600 ? 'a' : 'b') + std::string(300, 'b'));
    }
    ASSERT_EQ(writer.value->Resize(100), MediumStatus::kOk);
    ASSERT_EQ(other.value->Write(2400, Bytes(std::string(2000, 'o'))), MediumStatus::kOk);
    ASSERT_EQ(writer.value->Write(100, Bytes(std::string(1500, 'c'))), MediumStatus::kOk);
    EXPECT_EQ(read(0, 2000), std::string(100, 'a') + std::string(1500, 'c'));
  }
  ExpectClean(image);
}

// A partition table entry written by hand: what sfdisk would write for a primary partition.
void WritePartitionEntry(const fs::path& image, int number, uint8_t type, uint32_t first_sector,
                         uint32_t sectors) {
  std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
  uint8_t entry[16] = {};
  entry[4] = type;
  for (int i = 0; i < 4; ++i) {
    entry[8 + i] = static_cast<uint8_t>(first_sector >> (8 * i));
    entry[12 + i] = static_cast<uint8_t>(sectors >> (8 * i));
  }
  f.seekp(0x1BE + 16 * (number - 1));
  f.write(reinterpret_cast<const char*>(entry), sizeof entry);
  f.seekp(510);
  f.write("\x55\xAA", 2);
}

// fsck.fat -n -v's count of used and total clusters ("N files, USED/TOTAL clusters").
std::pair<uint32_t, uint32_t> CheckerClusters(const fs::path& image) {
  ToolRun run = Tool("fsck.fat", {"-n", image.string()});
  const size_t slash = run.output.rfind('/');
  const size_t start = run.output.rfind(' ', slash) + 1;
  return {static_cast<uint32_t>(std::stoul(run.output.substr(start, slash - start))),
          static_cast<uint32_t>(std::stoul(run.output.substr(slash + 1)))};
}

// FAT16 hard disks: bare ("superfloppies", 16- and 32-bit sector counts, up to 2 GB) and behind
// a master boot record, the first FAT partition or the one asked for.
TEST_F(FatImageTest, HardDiskImagesBareAndBehindAnMbr) {
  REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mdir", "mtype");
  const fs::path host = dir_.path() / "host";
  WriteHostFile(host / "DATA.BIN", std::string(70000, 'd'));
  // Bare: 20 MB (40,960 sectors in the 16-bit field) and 2,000,000 KB (32 KB clusters).
  for (uint32_t kb : {20480u, 2000000u}) {
    SCOPED_TRACE(kb);
    const fs::path image = Mkfs("bare.img", kb, {"-F", "16"});
    ASSERT_EQ(Mtools("mcopy", image, {(host / "DATA.BIN").string(), "::DATA.BIN"}).exit_code, 0);
    {
      std::shared_ptr<Medium> m = Open(image);
      ASSERT_TRUE(m);
      const auto [used, total] = CheckerClusters(image);
      EXPECT_EQ(m->Geometry().total_clusters, total);
      EXPECT_GT(total, 4084u);
      EXPECT_EQ(m->FreeClusters(), total - used);
      auto f = m->OpenFile(MediumPath({"DATA.BIN"}), true);
      ASSERT_TRUE(f.ok());
      EXPECT_EQ(ReadAll(*f.value), std::string(70000, 'd'));
      ASSERT_EQ(f.value->Write(70000, Bytes("end")), MediumStatus::kOk);
    }
    ExpectClean(image);
    EXPECT_EQ(Mtools("mtype", image, {"::DATA.BIN"}).output, std::string(70000, 'd') + "end");
    fs::remove(image);
  }

  // Behind an MBR: a Linux partition first, the FAT16 one second, from sector 2111.
  const fs::path disk = Image("disk.img");
  constexpr uint32_t kFirst = 2111, kSectors = 80000;
  const uint64_t offset = uint64_t{kFirst} * 512;
  { std::ofstream create(disk); }
  fs::resize_file(disk, (kFirst + kSectors) * uint64_t{512});
  ASSERT_EQ(Tool("mkfs.fat", {"-F", "16", "--offset=" + std::to_string(kFirst), disk.string(),
                              std::to_string(kSectors / 2)})
                .exit_code,
            0);
  WritePartitionEntry(disk, 1, 0x83, 63, 2048);
  WritePartitionEntry(disk, 2, 0x06, kFirst, kSectors);
  const std::string mimage = harness::MtoolsImage(disk, offset);
  ASSERT_EQ(Tool("mcopy", {"-i", mimage, (host / "DATA.BIN").string(), "::DATA.BIN"}).exit_code, 0);
  const std::string head = ReadHostFile(disk).substr(0, offset);
  {
    FatImageOpen first = OpenFatImage(disk, {});
    ASSERT_TRUE(first.medium) << first.error;
    auto f = first.medium->OpenFile(MediumPath({"DATA.BIN"}), false);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(ReadAll(*f.value), std::string(70000, 'd'));
    ASSERT_EQ(first.medium->MakeDirectory(MediumPath({"QV"}), kMorning), MediumStatus::kOk);
    auto g = first.medium->CreateFile(MediumPath({"QV", "NEW.TXT"}), dos_attr::kArchive, kMorning);
    ASSERT_TRUE(g.ok());
    ASSERT_EQ(g.value->Write(0, Bytes("written by qvpc")), MediumStatus::kOk);
  }
  EXPECT_EQ(ReadHostFile(disk).substr(0, offset), head);  // nothing outside the partition
  harness::CopyImageRange(disk, offset, uint64_t{kSectors} * 512, Image("part.img"));
  ExpectClean(Image("part.img"));
  EXPECT_EQ(Tool("mtype", {"-i", mimage, "::QV/NEW.TXT"}).output, "written by qvpc");
  EXPECT_TRUE(OpenFatImage(disk, {false, 2}).medium);
  EXPECT_NE(OpenFatImage(disk, {false, 1}).error.find("partition 1 has type 83h, not FAT12/FAT16"),
            std::string::npos);
  EXPECT_NE(OpenFatImage(disk, {false, 3}).error.find("partition 3 is empty"), std::string::npos);
  EXPECT_NE(OpenFatImage(disk, {false, 5}).error.find("entries 1-4"), std::string::npos);
}

// A drive on an image: the BPB's geometry, INT 21h 36h from the FAT, the same image refused
// for a second drive.
TEST_F(FatImageTest, DriveOnAnImage) {
  REQUIRE_TOOLS("mkfs.fat");
  const fs::path image = Mkfs("a.img", 720);
  harness::PcBuilder b;
  DriveConfig a;
  a.kind = DriveKind::kFloppy;
  a.path = image;
  b.Configure('A', a);
  std::unique_ptr<Machine> m = b.Build('A');
  Regs r = harness::Dos(*m, Regs{.ax = 0x3600, .dx = 1});
  EXPECT_EQ(r.ax, 2);
  EXPECT_EQ(r.bx, 713);
  EXPECT_EQ(r.cx, 512);
  EXPECT_EQ(r.dx, 713);
  // Another program (here another machine) has the image.
  DriveTable other(HostFolders());
  EXPECT_NE(other.Configure('A', a).find("in use by another program"), std::string::npos);
  m.reset();

  DriveTable drives(HostFolders());
  EXPECT_EQ(drives.Configure('A', a), "");
  EXPECT_EQ(drives.Find(0)->geometry(), (DiskGeometry{512, 2, 713, 112}));
  DriveConfig c = a;
  c.kind = DriveKind::kHard;
  EXPECT_NE(drives.Configure('C', c).find("overlaps drive A:"), std::string::npos);
  c.size_bytes = 1 << 20;
  EXPECT_NE(drives.Configure('D', c).find("takes its format from the image"), std::string::npos);
}

}  // namespace
}  // namespace pc
