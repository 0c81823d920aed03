/*
 * Exercises the drive table against real temporary folders and a blank floppy image: setup,
 * refused setups, disk changes and fault rules. Tables that should accept folders are built with
 * HostFolders(); one test leaves it out on purpose. Calls that should succeed are compared with
 * the empty string, so a failure prints the table's own message.
 */
#include "pc/drives/drive.h"

#include <gtest/gtest.h>

#include "harness/test_pc.h"
#include "pc/drives/fat_format.h"
#include "pc/drives/host_folder.h"

namespace pc {
namespace {

using harness::Config;
using harness::ReadHostFile;
using harness::TempDir;
using harness::WriteHostFile;

TEST(DriveTable, ConfiguresDrivesWithTheirFormats) {
  TempDir a, c;
  DriveTable drives(HostFolders());
  EXPECT_EQ(drives.Configure('A', Config(DriveKind::kFloppy, a.path())), "");
  EXPECT_EQ(drives.Configure('b', Config(DriveKind::kFloppy)), "");  // empty drive
  DriveConfig hard = Config(DriveKind::kHard, c.path());
  // 100 MiB, set explicitly together with the root entries so that the computed format can be
  // checked below.
  hard.size_bytes = 100u << 20;
  hard.root_entries = 256;
  EXPECT_EQ(drives.Configure('C', hard), "");
  ASSERT_NE(drives.Find(0), nullptr);
  EXPECT_EQ(drives.Find(0)->geometry(), (DiskGeometry{512, 1, 2847, 224}));
  ASSERT_NE(drives.Find(1), nullptr);
  EXPECT_EQ(drives.Find(1)->medium(), nullptr);
  EXPECT_TRUE(drives.Find(1)->removable());
  EXPECT_EQ(drives.Find(2)->geometry().sectors_per_cluster, 4);
  EXPECT_EQ(drives.Find(2)->geometry().root_entries, 256);
  // The folder's medium must have been made with the drive's format, since Mount hands it over.
  EXPECT_EQ(drives.Find(2)->medium()->Geometry(), drives.Find(2)->geometry());
  EXPECT_EQ(drives.Find(3), nullptr);
  // C is the third letter, yet the count does not fall below five; G, the seventh, raises it.
  EXPECT_EQ(drives.LetterCount(), 5);
  TempDir g;
  EXPECT_EQ(drives.Configure('G', Config(DriveKind::kHard, g.path())), "");
  EXPECT_EQ(drives.LetterCount(), 7);
}

// C: has to be mounted first, because the overlap check compares only with drives that hold a
// medium. The three overlap rows cover the same folder, one inside it and one around it.
TEST(DriveTable, RefusesConfigurationsThatCannotWork) {
  TempDir a, c;
  std::filesystem::create_directory(c.path() / "INNER");
  DriveTable drives(HostFolders());
  ASSERT_EQ(drives.Configure('C', Config(DriveKind::kHard, c.path())), "");
  DriveConfig odd_clusters = Config(DriveKind::kHard, a.path());
  odd_clusters.sectors_per_cluster = 3;
  struct Case {
    char letter;
    DriveConfig config;
  } cases[] = {
      {'1', Config(DriveKind::kHard, a.path())},
      {'D', Config(DriveKind::kHard)},                          // no folder
      {'D', Config(DriveKind::kHard, a.path() / "none")},       // missing folder
      {'D', Config(DriveKind::kHard, c.path())},                // C:'s folder
      {'D', Config(DriveKind::kHard, c.path() / "INNER")},      // inside C:
      {'D', Config(DriveKind::kHard, c.path().parent_path())},  // holds C:
      {'D', odd_clusters},
  };
  for (const Case& k : cases) {
    EXPECT_NE(drives.Configure(k.letter, k.config), "") << k.letter << " " << k.config.path;
    // Drive D must still be absent after each refusal, which shows that Configure put back the old
    // entry when Mount failed.
    EXPECT_EQ(drives.Find(3), nullptr);
  }
}

// A table given no folder media (the web build's) takes images and refuses folders.
TEST(DriveTable, WithoutFolderMediaTakesOnlyImages) {
  TempDir dir;
  const std::filesystem::path image = dir.path() / "a.img";
  ASSERT_EQ(WriteBlankImage(image, FloppyLayout(FloppyFormat::k1440K), {}), "");
  DriveTable drives;
  EXPECT_EQ(drives.Configure('A', Config(DriveKind::kFloppy, image)), "");
  EXPECT_NE(drives.Find(0)->medium(), nullptr);
  // The folder lies beside the image, not around it, so the overlap check passes and the refusal
  // comes from the missing folder support.
  std::filesystem::create_directory(dir.path() / "folder");
  EXPECT_NE(drives.Configure('C', Config(DriveKind::kHard, dir.path() / "folder"))
                .find("folders are not media here"),
            std::string::npos);
  EXPECT_EQ(drives.Find(2), nullptr);
  EXPECT_NE(drives.Insert('A', dir.path() / "folder", false), "");
  // The refused insertion must leave the image in the drive. The path is compared in canonical
  // form because that is how Mount stores it.
  EXPECT_EQ(drives.Find(0)->path(), std::filesystem::canonical(image));
}

TEST(DriveTable, MediaChangesKeepTheSameDiskForOpenFiles) {
  TempDir one, two;
  DriveTable drives(HostFolders());
  ASSERT_EQ(drives.Configure('A', Config(DriveKind::kFloppy, one.path())), "");
  // The reference stays valid through the disk changes, as drives live in a fixed array and are
  // changed in place.
  Drive& a = *drives.Find(0);
  // This pointer plays the part of an open file. Without it the medium would be destroyed after
  // the eject, and putting the folder back would create a new object.
  std::shared_ptr<Medium> first = a.medium();
  const uint32_t changes = a.media_changes();

  EXPECT_EQ(drives.Eject('A'), "");
  EXPECT_EQ(a.medium(), nullptr);
  EXPECT_EQ(drives.Insert('A', two.path(), true), "");
  EXPECT_NE(a.medium()->Identity(), first->Identity());
  EXPECT_TRUE(a.write_protected());
  EXPECT_EQ(drives.Insert('A', one.path(), false), "");
  EXPECT_EQ(a.medium(), first);  // still held: the same medium object comes back
  // One eject and two insertions make three changes; the returning disk counts like any other.
  EXPECT_EQ(a.media_changes(), changes + 3);

  // Neither C nor Q was configured, so both are absent and fail the floppy check.
  EXPECT_NE(drives.Insert('C', one.path(), false), "");  // no floppy drive C:
  EXPECT_NE(drives.Eject('Q'), "");
}

TEST(DriveTable, FaultsGoToTheirDrive) {
  TempDir c;
  DriveTable drives(HostFolders());
  ASSERT_EQ(drives.Configure('C', Config(DriveKind::kHard, c.path())), "");
  EXPECT_EQ(drives.AddFault("C:full-after=10"), "");
  EXPECT_EQ(drives.Find(2)->faults().bytes_left(), 10u);
  // The refused text is quoted as every other option's is.
  EXPECT_EQ(drives.AddFault("D:full-after=10"),
            "--fault \"D:full-after=10\" names a drive that is not there");
  // The rule text is parsed before the drive is looked up, so a bad rule gives the parser's
  // message even though C: exists.
  EXPECT_EQ(drives.AddFault("C:nonsense"),
            "bad --fault \"C:nonsense\": unknown rule \"nonsense\" (full-after=, eject-at=, read, "
            "write, open, create, delete, rename, mkdir, rmdir, chdir, attr, find)");
  EXPECT_EQ(drives.AddFault("C:open:A.B.C:error=5"),
            "bad --fault \"C:open:A.B.C:error=5\": \"A.B.C\" is not a DOS file name");
}

}  // namespace
}  // namespace pc
