#include "frontend/demo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pc/test_pc.h"

namespace frontend {
namespace {

TEST(Demo, SetsUpThePcOnceAndKeepsWhatIsThere) {
  pc::testing::TempDir dir;
  ASSERT_EQ(SetUpDemo(dir.path(), false), "");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "media" / "quorvane" / "INSTALL.EXE"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "media" / "bootmoat" / "BMOAT.EXE"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "c" / "AUTOEXEC.BAT"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "d"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "c" / "QVMAIN"));
  std::ofstream(dir.path() / "c" / "AUTOEXEC.BAT") << "MINE\r\n";
  ASSERT_EQ(SetUpDemo(dir.path(), true), "");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "c" / "QVMAIN" / "QVKEYS.DBF"));
  std::ifstream in(dir.path() / "c" / "AUTOEXEC.BAT");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "MINE\r");
}

TEST(Demo, DescribesChangesAndTheRun) {
  FolderSnapshot before = {{"\\AUTOEXEC.BAT", {10, 1}}, {"\\OLD.TXT", {3, 1}}};
  FolderSnapshot after = {{"\\AUTOEXEC.BAT", {40, 2}}, {"\\QVMAIN\\QV.EXE", {544, 2}}};
  EXPECT_EQ(
      DescribeChanges('C', before, after),
      (std::vector<std::string>{"changed C:\\AUTOEXEC.BAT (40 bytes)",
                                "added C:\\QVMAIN\\QV.EXE (544 bytes)", "removed C:\\OLD.TXT"}));
  EXPECT_EQ(DescribeRun({"load INSTALL.EXE tail \"\" ok", "tone 880 Hz 19.6 ms",
                         "end QVCOPY.EXE code 131"}),
            (std::vector<std::string>{"started INSTALL.EXE tail \"\" ok",
                                      "QVCOPY.EXE ended with return code 131"}));
}

}  // namespace
}  // namespace frontend

namespace frontend {
namespace {

TEST(Demo, OnImagesCIsAFat16HardDiskImageWithTheSameFiles) {
  pc::testing::TempDir dir;
  ASSERT_EQ(SetUpDemo(dir.path(), true, true), "");
  const DemoDisks disks = DemoDisksIn(dir.path(), true);
  for (const auto& disk : {disks.quorvane, disks.bootmoat, disks.c, disks.d})
    EXPECT_TRUE(std::filesystem::is_regular_file(disk)) << disk;
  EXPECT_EQ(std::filesystem::file_size(disks.c), kDemoHardDiskBytes);
  FolderSnapshot c = SnapshotImage(disks.c);
  ASSERT_TRUE(c.count("\\AUTOEXEC.BAT"));
  EXPECT_EQ(c["\\AUTOEXEC.BAT"].size_bytes, 41u);
  for (const auto& [path, state] : SnapshotFolder(dir.path() / "media" / "earlier")) {
    ASSERT_TRUE(c.count("\\QVMAIN" + path)) << path;
    EXPECT_EQ(c["\\QVMAIN" + path].size_bytes, state.size_bytes) << path;
  }
  EXPECT_TRUE(SnapshotImage(disks.d).empty());

  // Set up again, the disks are kept as they are.
  const std::string before = pc::testing::ReadHostFile(disks.c);
  ASSERT_EQ(SetUpDemo(dir.path(), true, true), "");
  EXPECT_EQ(pc::testing::ReadHostFile(disks.c), before);
}

}  // namespace
}  // namespace frontend
