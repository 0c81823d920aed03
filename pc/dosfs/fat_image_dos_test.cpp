// The DOS layer on a FAT image: what DOS itself does on a FAT disk.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "pc/dosfs/dos_file.h"
#include "pc/dosfs/dos_file_system.h"
#include "pc/drives/fat_format.h"
#include "pc/drives/host_folder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using harness::FindTool;
using harness::ReadHostFile;
using harness::RunTool;
using harness::TempDir;

constexpr DosStamp kMorning = MakeDosStamp(1994, 3, 15, 9, 30, 0);
// 1.44 MB: FATs at sectors 1 and 10, the root at 19, cluster 2 at 33.
constexpr size_t kFat1 = 512;
constexpr size_t kFat2 = 512 * 10;
constexpr size_t kFatBytes = 512 * 9;
constexpr size_t kRoot = 512 * 19;
size_t ClusterAt(uint32_t cluster) {
  return 512 * 33 + size_t{cluster - 2} * 512;
}

uint16_t Word(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

class FailingRaiser : public CriticalErrorRaiser {
 public:
  CriticalAnswer Raise(const CriticalError& e) override {
    raised.push_back(e);
    return CriticalAnswer::kFail;
  }
  std::vector<CriticalError> raised;
};

// A: a 1.44 MB floppy image labelled QUORVANE, current.
class FatDosTest : public ::testing::Test {
 protected:
  FatDosTest() {
    EXPECT_EQ(WriteBlankImage(image_, FloppyLayout(FloppyFormat::k1440K), {"QUORVANE", kMorning}),
              "");
    Mount();
  }
  void Mount(bool write_protected = false) {
    fs_.reset();
    drives_ = DriveTable(HostFolders());
    DriveConfig a;
    a.kind = DriveKind::kFloppy;
    a.path = image_;
    a.write_protected = write_protected;
    EXPECT_EQ(drives_.Configure('A', a), "");
    fs_ = std::make_unique<DosFileSystem>(
        drives_, raiser_, [] { return kMorning; },
        [this](const std::string& line) { notices_.push_back(line); });
  }
  // Creates a file holding `bytes` and closes it.
  void MakeFile(std::string_view path, size_t bytes = 0) {
    DosResult<OpenTarget> r = fs_->Create(path, 0);
    ASSERT_TRUE(r.ok()) << path << ": " << r.status.code;
    std::vector<uint8_t> data(bytes, 'x');
    uint16_t done = 0;
    if (bytes > 0) {
      ASSERT_EQ(r.value.file->Write(data, done), 0);
    }
    ASSERT_EQ(r.value.file->Close(), 0);
  }
  std::vector<std::string> FindAll(std::string_view pattern, uint8_t mask) {
    std::vector<std::string> names;
    uint8_t dta[kFindRecordBytes] = {};
    for (DosStatus s = fs_->FindFirst(pattern, mask, dta); s.ok(); s = fs_->FindNext(dta)) {
      names.emplace_back(reinterpret_cast<const char*>(dta + 0x1E));
    }
    return names;
  }

  TempDir dir_;
  fs::path image_ = dir_.path() / "a.img";
  DriveTable drives_{HostFolders()};
  FailingRaiser raiser_;
  std::vector<std::string> notices_;
  std::unique_ptr<DosFileSystem> fs_;
};

using Names = std::vector<std::string>;

TEST_F(FatDosTest, TheLabelAnswersOnlyAVolumeSearch) {
  ASSERT_TRUE(fs_->MakeDirectory("A:\\SUB").ok());
  MakeFile("A:\\FILE.TXT");
  EXPECT_EQ(FindAll("A:\\*.*", 0x08), Names{"QUORVANE"});
  EXPECT_EQ(FindAll("A:\\SUB\\*.*", 0x08), Names{"QUORVANE"});  // always the root's
  EXPECT_EQ(FindAll("A:\\*.*", 0x16), (Names{"SUB", "FILE.TXT"}));
  EXPECT_EQ(FindAll("A:\\*.*", 0x3F), (Names{"QUORVANE", "SUB", "FILE.TXT"}));
  EXPECT_EQ(fs_->Open("A:\\QUORVANE", 0).status.code, dos_error::kFileNotFound);
  EXPECT_EQ(fs_->GetAttributes("A:\\QUORVANE").status.code, dos_error::kFileNotFound);
  EXPECT_FALSE(fs_->Create("A:\\QUORVANE", 0).ok());
}

TEST_F(FatDosTest, NewEntriesTakeTheFirstFreeSlotAndClustersComeFromTheHint) {
  MakeFile("A:\\ONE.TXT", 600);    // clusters 2-3
  MakeFile("A:\\TWO.TXT", 100);    // cluster 4
  MakeFile("A:\\THREE.TXT", 100);  // cluster 5
  ASSERT_TRUE(fs_->Delete("A:\\ONE.TXT").ok());
  MakeFile("A:\\FOUR.TXT", 100);
  EXPECT_EQ(FindAll("A:\\*.*", 0), (Names{"FOUR.TXT", "TWO.TXT", "THREE.TXT"}));
  fs_.reset();
  drives_ = DriveTable(HostFolders());
  const std::string bytes = ReadHostFile(image_);
  // FOUR.TXT is in ONE.TXT's old slot (1, after the label) but on cluster 6: DOS goes on from
  // where it last allocated and does not go back to the clusters freed behind it.
  EXPECT_EQ(bytes.substr(kRoot + 32, 11), "FOUR    TXT");
  EXPECT_EQ(Word(bytes, kRoot + 32 + 26), 6);
  EXPECT_EQ(bytes.substr(kFat1, kFatBytes), bytes.substr(kFat2, kFatBytes));
}

TEST_F(FatDosTest, TheRootHoldsItsSlotsAndSubdirectoriesGrow) {
  // 224 slots, one of them the label's.
  int made = 0;
  for (; made < 300; ++made) {
    DosResult<OpenTarget> r = fs_->Create("A:\\F" + std::to_string(made), 0);
    if (!r.ok()) {
      EXPECT_EQ(r.status.code, dos_error::kCannotMake);
      break;
    }
    r.value.file->Close();
  }
  EXPECT_EQ(made, 223);
  EXPECT_EQ(fs_->MakeDirectory("A:\\D").code, dos_error::kCannotMake);
  ASSERT_TRUE(fs_->Delete("A:\\F7").ok());
  ASSERT_TRUE(fs_->MakeDirectory("A:\\D").ok());
  // A cluster of 512 bytes holds 16 slots: "." and ".." and 14 files, then the directory grows.
  Names expected = {".", ".."};
  for (int i = 0; i < 40; ++i) {
    MakeFile("A:\\D\\G" + std::to_string(i));
    expected.push_back("G" + std::to_string(i));
  }
  EXPECT_EQ(FindAll("A:\\D\\*.*", 0x10), expected);
}

TEST_F(FatDosTest, DotEntriesNameTheirDirectories) {
  ASSERT_TRUE(fs_->MakeDirectory("A:\\P").ok());
  ASSERT_TRUE(fs_->MakeDirectory("A:\\P\\Q").ok());
  fs_.reset();
  drives_ = DriveTable(HostFolders());
  const std::string bytes = ReadHostFile(image_);
  const uint16_t p = Word(bytes, kRoot + 32 + 26);
  const uint16_t q = Word(bytes, ClusterAt(p) + 64 + 26);
  EXPECT_EQ(bytes.substr(ClusterAt(p), 11), ".          ");
  EXPECT_EQ(Word(bytes, ClusterAt(p) + 26), p);
  EXPECT_EQ(bytes.substr(ClusterAt(p) + 32, 11), "..         ");
  EXPECT_EQ(Word(bytes, ClusterAt(p) + 32 + 26), 0);  // the root
  EXPECT_EQ(Word(bytes, ClusterAt(q) + 26), q);
  EXPECT_EQ(Word(bytes, ClusterAt(q) + 32 + 26), p);
  EXPECT_EQ(static_cast<uint8_t>(bytes[ClusterAt(q) + 32 + 11]), dos_attr::kDirectory);
}

TEST_F(FatDosTest, FreeSpaceComesFromTheFat) {
  MakeFile("A:\\BIG.DAT", 200000);  // 391 clusters: its FAT12 chain crosses sector boundaries
  ASSERT_TRUE(fs_->MakeDirectory("A:\\D").ok());
  DosResult<DiskSpace> space = fs_->FreeSpace(1);
  ASSERT_TRUE(space.ok());
  EXPECT_EQ(space.value.sectors_per_cluster, 1);
  EXPECT_EQ(space.value.bytes_per_sector, 512);
  EXPECT_EQ(space.value.total_clusters, 2847);
  EXPECT_EQ(space.value.free_clusters, 2847 - 391 - 1);
  DosResult<OpenTarget> big = fs_->Open("A:\\BIG.DAT", 0);
  ASSERT_TRUE(big.ok());
  std::vector<uint8_t> back(200000);
  uint16_t done = 0;
  size_t total = 0;
  while (big.value.file->Read(
             std::span(back).subspan(total, std::min<size_t>(60000, 200000 - total)), done) == 0 &&
         done > 0) {
    total += done;
  }
  EXPECT_EQ(total, 200000u);
  EXPECT_EQ(back, std::vector<uint8_t>(200000, 'x'));
  big.value.file->Close();
  fs_.reset();
  drives_ = DriveTable(HostFolders());
  if (const fs::path fsck = FindTool("fsck.fat"); !fsck.empty()) {
    harness::ToolRun run = RunTool(fsck, {"-n", image_.string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
}

TEST_F(FatDosTest, WriteProtectedImagesRaiseTheCriticalError) {
  MakeFile("A:\\KEEP.TXT", 10);
  Mount(/*write_protected=*/true);
  const std::string before = ReadHostFile(image_);
  EXPECT_FALSE(fs_->Create("A:\\NEW.TXT", 0).ok());
  EXPECT_FALSE(fs_->Delete("A:\\KEEP.TXT").ok());
  // Opening for writing goes ahead; the write meets the tab.
  DosResult<OpenTarget> open = fs_->Open("A:\\KEEP.TXT", 2);
  ASSERT_TRUE(open.ok());
  uint16_t done = 0;
  const uint8_t more[] = {'!'};
  EXPECT_EQ(open.value.file->Write(more, done), dos_error::kFailOnInt24);
  open.value.file->Close();
  ASSERT_EQ(raiser_.raised.size(), 3u);
  for (const CriticalError& e : raiser_.raised) EXPECT_EQ(e.code, device_error::kWriteProtect);
  EXPECT_EQ(FindAll("A:\\*.*", 0), Names{"KEEP.TXT"});
  EXPECT_EQ(ReadHostFile(image_), before);
}

TEST_F(FatDosTest, TheSameImagePutBackIsTheSameDisk) {
  MakeFile("A:\\OPEN.TXT", 10);
  DosResult<OpenTarget> open = fs_->Open("A:\\OPEN.TXT", 2);
  ASSERT_TRUE(open.ok());
  const std::shared_ptr<Medium> first = drives_.Find(0)->medium();
  ASSERT_EQ(drives_.Eject('A'), "");
  ASSERT_EQ(drives_.Insert('A', image_, false), "");
  EXPECT_EQ(drives_.Find(0)->medium(), first);
  uint16_t done = 0;
  const uint8_t more[] = {'!'};
  EXPECT_EQ(open.value.file->Write(more, done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(open.value.file->Close(), 0);
}

// A damaged chain met by a read, and an injected device fault, both reach the program as INT 24h.
TEST_F(FatDosTest, DeviceErrorsOnAnImageGoThroughTheCriticalErrorPath) {
  MakeFile("A:\\DATA.BIN", 1500);  // clusters 2-4
  fs_.reset();
  drives_ = DriveTable(HostFolders());
  std::string bytes = ReadHostFile(image_);
  bytes[kFat1 + 4 * 3 / 2] = 0x20;  // cluster 4 (even) now links back to cluster 2
  bytes[kFat1 + 4 * 3 / 2 + 1] = static_cast<char>(bytes[kFat1 + 4 * 3 / 2 + 1] & 0xF0);
  harness::WriteHostFile(image_, bytes);
  Mount();
  DosResult<OpenTarget> f = fs_->Open("A:\\DATA.BIN", 0);
  ASSERT_TRUE(f.ok());
  std::vector<uint8_t> out(100);
  uint16_t done = 0;
  EXPECT_EQ(f.value.file->Read(out, done), dos_error::kFailOnInt24);
  ASSERT_EQ(raiser_.raised.size(), 1u);
  EXPECT_EQ(raiser_.raised[0].code, device_error::kReadFault);
  f.value.file->Close();

  MakeFile("A:\\OK.TXT", 10);
  ASSERT_EQ(drives_.AddFault("A:read:2:device=2"), "");  // the read above was the first
  DosResult<OpenTarget> g = fs_->Open("A:\\OK.TXT", 0);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g.value.file->Read(out, done), dos_error::kFailOnInt24);
  ASSERT_EQ(raiser_.raised.size(), 2u);
  EXPECT_EQ(raiser_.raised[1].code, device_error::kNotReady);
  g.value.file->Close();
}

// Long-name pieces of later systems are not DOS's entries: not listed, and deleted with the
// entry they belong to, so the checker finds no orphans.
TEST_F(FatDosTest, LongNamePiecesGoWithTheirEntry) {
  MakeFile("A:\\FIRST.TXT");         // slot 1, after the label: becomes the long-name piece
  MakeFile("A:\\LONGNA~1.TXT", 10);  // slot 2
  fs_.reset();
  drives_ = DriveTable(HostFolders());
  std::string bytes = ReadHostFile(image_);
  const std::string short_name = bytes.substr(kRoot + 64, 11);
  uint8_t sum = 0;
  for (char c : short_name)
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
  const std::u16string long_name = u"Long name.txt";  // 13 characters: one piece
  std::string piece(32, '\0');
  piece[0] = 0x41;  // the last (and first) piece
  piece[11] = 0x0F;
  piece[13] = static_cast<char>(sum);
  const size_t places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (size_t i = 0; i < 13; ++i) {
    piece[places[i]] = static_cast<char>(long_name[i]);
    piece[places[i] + 1] = static_cast<char>(long_name[i] >> 8);
  }
  bytes.replace(kRoot + 32, 32, piece);
  harness::WriteHostFile(image_, bytes);
  const fs::path fsck = FindTool("fsck.fat");
  if (!fsck.empty()) {
    EXPECT_EQ(RunTool(fsck, {"-n", image_.string()}).exit_code, 0);  // a piece that is whole
  }
  Mount();
  EXPECT_EQ(FindAll("A:\\*.*", 0x3F), (Names{"QUORVANE", "LONGNA~1.TXT"}));
  ASSERT_TRUE(fs_->Delete("A:\\LONGNA~1.TXT").ok());
  fs_.reset();
  drives_ = DriveTable(HostFolders());
  bytes = ReadHostFile(image_);
  EXPECT_EQ(static_cast<uint8_t>(bytes[kRoot + 32]), 0xE5);
  EXPECT_EQ(static_cast<uint8_t>(bytes[kRoot + 64]), 0xE5);
  if (!fsck.empty()) {
    harness::ToolRun run = RunTool(fsck, {"-n", image_.string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
}

// Another program (mtools takes no lock) writes to the image while the PC has it: the next call
// that writes reads the FAT afresh and allocates around what the other program wrote, and the
// run's log says so. Listings show the new file at once.
TEST_F(FatDosTest, AnImageChangedByAnotherProgramIsReadAfresh) {
  QV_NEED_TOOL(mcopy, "mcopy");
  QV_NEED_TOOL(mtype, "mtype");
  QV_NEED_TOOL(fsck, "fsck.fat");
  ASSERT_TRUE(fs_->MakeDirectory("A:\\QVMAIN").ok());
  MakeFile("A:\\QVMAIN\\FIRST.DAT", 1000);
  const fs::path note = dir_.path() / "note.txt";
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of a note\r\n";
  harness::WriteHostFile(note, text);
  // A host that stamps changes in coarse steps would give the other program's write the time of
  // the PC's last one.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const harness::ToolRun copied =
      RunTool(mcopy, {"-i", image_.string(), note.string(), "::/G1.TXT"});
  ASSERT_EQ(copied.exit_code, 0) << copied.output;

  MakeFile("A:\\QVMAIN\\QVMAIN.EXE", 5000);
  ASSERT_TRUE(fs_->MakeDirectory("A:\\QVMAIN\\SUB").ok());
  EXPECT_EQ(FindAll("A:\\*.*", 0x10), (Names{"QVMAIN", "G1.TXT"}));
  EXPECT_EQ(notices_, std::vector<std::string>{
                          "media A: the image was changed by another program: its boot sector, "
                          "FAT and directories are read afresh"});
  fs_.reset();
  drives_ = DriveTable{};
  const harness::ToolRun checked = RunTool(fsck, {"-n", image_.string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
  const harness::ToolRun typed = RunTool(mtype, {"-i", image_.string(), "::/G1.TXT"});
  EXPECT_EQ(typed.output, text);
}

// An image cut short under the PC is a disk that cannot be read (a device error, never a crash);
// put back whole, it is read afresh.
TEST_F(FatDosTest, AnImageCutShortUnderThePcFailsItsCallsUntilItIsWhole) {
  MakeFile("A:\\KEEP.TXT", 100);
  const std::string whole = ReadHostFile(image_);
  fs::resize_file(image_, 512 * 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(fs_->Create("A:\\NEW.TXT", 0).ok());
  EXPECT_TRUE(FindAll("A:\\*.*", 0).empty());
  EXPECT_FALSE(raiser_.raised.empty());
  ASSERT_FALSE(notices_.empty());
  EXPECT_NE(notices_[0].find("shorter than its file system"), std::string::npos) << notices_[0];
  harness::WriteHostFile(image_, whole);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  MakeFile("A:\\NEW.TXT", 10);
  EXPECT_EQ(FindAll("A:\\*.*", 0), (Names{"KEEP.TXT", "NEW.TXT"}));
}

}  // namespace
}  // namespace pc
