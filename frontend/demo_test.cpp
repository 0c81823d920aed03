#include "frontend/demo.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "frontend/commands.h"
#include "harness/test_pc.h"

namespace frontend {
namespace {

TEST(Demo, SetsUpThePcOnceAndKeepsWhatIsThere) {
  harness::TempDir dir;
  DemoSetUp first = SetUpDemo(dir.path(), false);
  ASSERT_EQ(first.error, "");
  EXPECT_TRUE(first.notes.empty());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "media" / "quorvane" / "INSTALL.EXE"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "media" / "bootmoat" / "BMOAT.EXE"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "c" / "AUTOEXEC.BAT"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "d"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "c" / "QVMAIN"));
  std::ofstream(dir.path() / "c" / "AUTOEXEC.BAT") << "MINE\r\n";
  DemoSetUp earlier = SetUpDemo(dir.path(), true);
  ASSERT_EQ(earlier.error, "");
  EXPECT_EQ(earlier.notes, std::vector<std::string>{"put an earlier installation into C:\\QVMAIN"});
  // The earlier installation's files with the earlier release's stamps.
  const FolderSnapshot in_qvmain = SnapshotFolder(dir.path() / "c" / "QVMAIN");
  for (const auto& [path, state] : SnapshotFolder(dir.path() / "media" / "earlier")) {
    ASSERT_TRUE(in_qvmain.count(path)) << path;
    EXPECT_EQ(in_qvmain.at(path).digest, state.digest) << path;
    EXPECT_EQ(in_qvmain.at(path).mtime_ns, state.mtime_ns) << path;
  }
  std::ifstream in(dir.path() / "c" / "AUTOEXEC.BAT");
  std::string first_line;
  std::getline(in, first_line);
  EXPECT_EQ(first_line, "MINE\r");
  // --earlier on a C: that has an installation already says it leaves it alone.
  DemoSetUp again = SetUpDemo(dir.path(), true);
  ASSERT_EQ(again.notes.size(), 1u);
  EXPECT_NE(again.notes[0].find("C:\\QVMAIN is there already"), std::string::npos);
}

TEST(Demo, ReportsBytesAttributesAndStampsApart) {
  harness::TempDir dir;
  const auto root = dir.path();
  auto write = [&](const char* name, const char* text) { std::ofstream(root / name) << text; };
  write("SAME.TXT", "same");
  write("BYTES.TXT", "abcd");
  write("ATTR.TXT", "attr");
  write("GONE.TXT", "gone");
  FolderSnapshot before = SnapshotFolder(root);
  write("BYTES.TXT", "abce");  // same size, other bytes
  ASSERT_EQ(setxattr((root / "ATTR.TXT").c_str(), "user.dos.attr", "0x22", 4, 0), 0);
  std::filesystem::last_write_time(
      root / "SAME.TXT", std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  std::filesystem::remove(root / "GONE.TXT");
  std::filesystem::create_directory(root / "QVMAIN");
  write("QVMAIN/QV.EXE", "program");
  EXPECT_EQ(DescribeChanges('D', before, SnapshotFolder(root)),
            (std::vector<std::string>{
                "changed the attributes of D:\\ATTR.TXT",
                "changed D:\\BYTES.TXT (4 bytes)",
                "added directory D:\\QVMAIN",
                "added D:\\QVMAIN\\QV.EXE (7 bytes)",
                "stamp changed D:\\SAME.TXT (bytes and attributes as before)",
                "removed D:\\GONE.TXT",
            }));
}

TEST(Demo, DescribesEveryLineTheLogHolds) {
  EXPECT_EQ(DescribeRun({
                "load INSTALL.EXE tail \"\" ok",
                "tone 880 Hz 19.6 ms",
                "load QVCOPY.EXE tail \"/QV\" ok",
                "media A: inserted /m/bootmoat",
                "media A: ejected",
                "critical A: code 2 answer retry",
                "end QVCOPY.EXE code 131",
                "load NOSUCH tail \"\" error 2",
                "end TSR.EXE code 0 type 3",
                "vector 21h left pointing into HOOK.EXE; restored",
                "end INSTALL.EXE abandoned",
            }),
            (std::vector<std::string>{
                "started INSTALL.EXE",
                "started QVCOPY.EXE /QV",
                "put /m/bootmoat into A:",
                "took the disk out of A:",
                "critical error on A: drive not ready, answered retry",
                "QVCOPY.EXE ended with return code 131",
                "could not start NOSUCH: file not found (DOS error 2)",
                "TSR.EXE ended with return code 0 (staying resident)",
                "vector 21h left pointing into HOOK.EXE; restored",
                "INSTALL.EXE was still running when the run ended",
            }));
}

// Every cut and every mangled form of the log's lines is read without a fault.
TEST(Demo, AMangledLogNeverFaultsTheSummary) {
  const std::string lines[] = {
      "load INSTALL.EXE tail \"/QV\" ok",
      "load X tail \"\" error 2",
      "end QVCOPY.EXE code 131",
      "end TSR.EXE code 0 type 3",
      "end INSTALL.EXE abandoned",
      "media A: inserted /m/b",
      "media A: ejected",
      "critical A: code 2 answer fail (nested)",
  };
  std::mt19937 random(17);
  std::vector<std::string> log;
  for (const std::string& line : lines) {
    for (size_t cut = 0; cut <= line.size(); ++cut) log.push_back(line.substr(0, cut));
    for (int i = 0; i < 200; ++i) {
      std::string mangled = line;
      mangled[random() % mangled.size()] = static_cast<char>(random() % 256);
      mangled.erase(random() % mangled.size(), random() % 4);
      log.push_back(mangled);
    }
  }
  EXPECT_NO_THROW(DescribeRun(log));
}

}  // namespace
}  // namespace frontend

namespace frontend {
namespace {

TEST(Demo, OnImagesCIsAFat16HardDiskImageWithTheSameFiles) {
  harness::TempDir dir;
  DemoSetUp setup = SetUpDemo(dir.path(), true, true);
  ASSERT_EQ(setup.error, "");
  EXPECT_EQ(setup.notes, std::vector<std::string>{"put an earlier installation into C:\\QVMAIN"});
  for (const char* disk : {"quorvane", "bootmoat"})
    EXPECT_TRUE(std::filesystem::is_regular_file(DemoFloppyPath(dir.path(), disk, true))) << disk;
  const std::filesystem::path c = DemoDiskPath(dir.path(), kDemoDrives[0], true);
  const std::filesystem::path d = DemoDiskPath(dir.path(), kDemoDrives[1], true);
  EXPECT_EQ(std::filesystem::file_size(c), kDemoHardDiskBytes);
  EXPECT_EQ(std::filesystem::file_size(d), kDemoHardDiskBytes);
  FolderSnapshot on_c = SnapshotDisk(c);
  ASSERT_TRUE(on_c.count("\\AUTOEXEC.BAT"));
  EXPECT_EQ(on_c["\\AUTOEXEC.BAT"].size_bytes, 41u);
  EXPECT_TRUE(on_c["\\QVMAIN"].directory);
  // The earlier installation with its bytes, attributes and stamps, as the folder has it.
  for (const auto& [path, state] : SnapshotFolder(dir.path() / "media" / "earlier")) {
    ASSERT_TRUE(on_c.count("\\QVMAIN" + path)) << path;
    const FileState& copy = on_c["\\QVMAIN" + path];
    EXPECT_EQ(copy.size_bytes, state.size_bytes) << path;
    EXPECT_EQ(copy.digest, state.digest) << path;
    EXPECT_EQ(copy.attributes, state.attributes) << path;
    // The image's snapshot counts from 1970, the folder's from the file clock's epoch.
    const auto stamp = std::chrono::file_clock::to_sys(
        std::filesystem::last_write_time(dir.path() / "media" / "earlier" / path.substr(1)));
    EXPECT_EQ(copy.mtime_ns, std::chrono::nanoseconds(stamp.time_since_epoch()).count()) << path;
  }
  EXPECT_TRUE(SnapshotDisk(d).empty());
  // Each disk has a label and a serial number of its own, as mtools reads them in the partition.
  if (std::system("command -v mdir > /dev/null") == 0) {
    std::set<std::string> serials;
    for (const auto& [disk, label] : {std::pair{c, "DEMO-C"}, std::pair{d, "DEMO-D"}}) {
      const std::string bytes = harness::ReadHostFile(disk).substr(0, 512);
      const uint32_t start = static_cast<uint8_t>(bytes[0x1C6]) |
                             static_cast<uint8_t>(bytes[0x1C7]) << 8 |
                             static_cast<uint8_t>(bytes[0x1C8]) << 16;
      const std::string listing = "mdir -i '" + disk.string() + "@@" + std::to_string(start * 512) +
                                  "' :: > '" + disk.string() + ".dir' 2>&1";
      ASSERT_EQ(std::system(listing.c_str()), 0);
      const std::string listed = harness::ReadHostFile(disk.string() + ".dir");
      EXPECT_NE(listed.find(std::string(" Volume in drive : is ") + label), std::string::npos)
          << listed;
      const size_t serial = listed.find("Volume Serial Number is ");
      ASSERT_NE(serial, std::string::npos) << listed;
      serials.insert(listed.substr(serial + 24, 9));
    }
    EXPECT_EQ(serials.size(), 2u);
  }

  // Set up again, the disks are kept as they are.
  const std::string before = harness::ReadHostFile(c);
  DemoSetUp again = SetUpDemo(dir.path(), true, true);
  ASSERT_EQ(again.error, "");
  ASSERT_EQ(again.notes.size(), 1u);
  EXPECT_NE(again.notes[0].find("C:\\QVMAIN is there already"), std::string::npos);
  EXPECT_EQ(harness::ReadHostFile(c), before);
}

// The demo makes its own folder only: a DIR whose parent is not there is refused, and nothing
// is made on the way to it.
TEST(Demo, MakesOnlyItsOwnFolder) {
  harness::TempDir dir;
  const DemoSetUp refused = SetUpDemo(dir.path() / "no" / "such" / "pc", false);
  EXPECT_EQ(refused.error, "cannot set up the demo PC in " +
                               (dir.path() / "no" / "such" / "pc").string() + ": " +
                               (dir.path() / "no" / "such").string() +
                               " is not there (the demo makes its own folder only)");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
  EXPECT_EQ(SetUpDemo(dir.path() / "pc", false).error, "");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "pc" / "c" / "AUTOEXEC.BAT"));
}

// A PC with its disks as folders that is run on images (or the reverse) gets a second set of
// disks: said when it is made, and which set a run uses said every time both are there.
TEST(Demo, SaysWhichDisksARunUsesWhenThePcHasBothSets) {
  harness::TempDir dir;
  const std::string d = dir.path().string();
  ASSERT_EQ(SetUpDemo(dir.path(), false).notes, std::vector<std::string>{});
  EXPECT_EQ(SetUpDemo(dir.path(), false, true).notes,
            std::vector<std::string>{"this PC has its disks C: and D: as folders (" + d + "/c, " +
                                     d + "/d); --images makes a second set as images (" + d +
                                     "/c.img, " + d + "/d.img), which this run uses"});
  EXPECT_EQ(SetUpDemo(dir.path(), false, true).notes,
            std::vector<std::string>{"this PC has its disks as folders and as images: this run "
                                     "uses the images (" +
                                     d + "/c.img, " + d + "/d.img)"});
  EXPECT_EQ(SetUpDemo(dir.path(), false).notes,
            std::vector<std::string>{"this PC has its disks as folders and as images: this run "
                                     "uses the folders (" +
                                     d + "/c, " + d + "/d)"});
  harness::TempDir other;
  const std::string o = other.path().string();
  ASSERT_EQ(SetUpDemo(other.path(), false, true).notes, std::vector<std::string>{});
  EXPECT_EQ(
      SetUpDemo(other.path(), false).notes,
      std::vector<std::string>{"this PC has its disks C: and D: as images (" + o + "/c.img, " + o +
                               "/d.img); without --images the demo makes "
                               "a second set as folders (" +
                               o + "/c, " + o + "/d), which this run uses"});
}

// The demo's default folders stay out of git.
TEST(Demo, TheDefaultFoldersAreIgnoredByGit) {
  const std::string source = QV_SOURCE_DIR;
  if (std::system(("git -C '" + source + "' rev-parse --git-dir > /dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "not a git checkout";
  for (const char* folder : {"demo-pc", "demo-pc-earlier"}) {
    EXPECT_EQ(std::system(("git -C '" + source + "' check-ignore -q " + folder + "/c").c_str()), 0)
        << folder;
  }
}

// A hard-disk image that is no disk is refused, its path named once.
TEST(Demo, AHardDiskImageThatIsNoDiskIsNamedOnce) {
  harness::TempDir dir;
  ASSERT_EQ(SetUpDemo(dir.path(), false, true).error, "");
  const std::string c = DemoDiskPath(dir.path(), kDemoDrives[0], true).string();
  std::filesystem::resize_file(c, 0);
  std::filesystem::resize_file(c, 4096);
  const std::string error = SetUpDemo(dir.path(), false, true).error;
  ASSERT_NE(error.find(c), std::string::npos) << error;
  EXPECT_EQ(error.find(c), error.rfind(c)) << error;
}

}  // namespace
}  // namespace frontend

namespace frontend {
namespace {

// The installation on the demo PC, headless: what the summary says of its drives, on folders or
// on images.
std::vector<std::string> InstallOnTheDemo(const std::filesystem::path& dir, bool images) {
  DemoSetUp setup = SetUpDemo(dir, false, images);
  EXPECT_EQ(setup.error, "");
  RunOptions run = DemoRunOptions(dir, images);
  run.keys_path = (dir / "install.keys").string();
  run.quiet = true;
  std::ofstream(run.keys_path) << "I\nEnter\nEnter\nEnter\nSpace\nEnter\nEnter\nEnter\n!insert A: "
                               << DemoFloppyPath(dir, "bootmoat", images).string() << "\nSpace\n";
  const std::vector<FolderSnapshot> before = SnapshotDemoDrives(dir, images);
  std::ostringstream err;
  RunOutcome outcome;
  RunWithOptions(run, "qvpc demo", err, &outcome);
  EXPECT_TRUE(outcome.started) << err.str();
  return DescribeDemoDrives(before, SnapshotDemoDrives(dir, images));
}

// On images the summary reads the drives through the image and says what it says on folders.
TEST(Demo, TheSummaryOnImagesNamesWhatTheInstallationChanged) {
  harness::TempDir on_folders, on_images;
  const std::vector<std::string> summary = InstallOnTheDemo(on_images.path(), true);
  auto has = [&](const std::string& line) {
    return std::find(summary.begin(), summary.end(), line) != summary.end();
  };
  EXPECT_TRUE(has("On C:")) << ::testing::PrintToString(summary);
  EXPECT_TRUE(has("  changed C:\\AUTOEXEC.BAT (75 bytes)")) << ::testing::PrintToString(summary);
  EXPECT_TRUE(has("  added directory C:\\QVMAIN")) << ::testing::PrintToString(summary);
  EXPECT_TRUE(has("  added C:\\QVMAIN\\QV.EXE (544 bytes)")) << ::testing::PrintToString(summary);
  EXPECT_TRUE(has("Nothing changed on D:.")) << ::testing::PrintToString(summary);
  EXPECT_EQ(summary, InstallOnTheDemo(on_folders.path(), false));
}

}  // namespace
}  // namespace frontend
