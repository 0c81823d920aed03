#include "services/drive_services.h"

#include <gtest/gtest.h>

#include "harness/drive_pc.h"
#include "services/error_state.h"

namespace services {
namespace {

using harness::DrivePc;

// A: a floppy with a disk, B: an empty floppy drive, C: the hard disk (current, in its root),
// E: a write-protected floppy, F: a hard disk whose root is full; no drive D or above F.
struct DriveTest : ::testing::Test {
  void SetUp() override {
    pc.Floppy('A');
    pc.EmptyFloppy('B');
    pc.Hard('C');
    pc.Floppy('E', true);
    pc::DriveConfig small_root;
    small_root.root_entries = 16;
    pc.Hard('F', small_root);
    pc.MakeDir('C', "QVMAIN");
    for (int i = 0; i < 16; ++i) pc.Write('F', "F" + std::to_string(i), "");
    pc.Build('C');
  }
  char Current() { return static_cast<char>('A' + pc.Dos({.ax = 0x1900}).al()); }
  DrivePc pc;
};

TEST_F(DriveTest, CurrentDriveGivesTheLettersCode) {
  SetDosError(pc.s(), 71);
  EXPECT_EQ(CurrentDrive(pc.s()), 67);
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
}

TEST_F(DriveTest, DriveValidAsksDosAndLeavesTheCurrentDrive) {
  struct Case {
    std::string drive;
    int16_t valid;
  } cases[] = {
      {"c:\\QVMAIN", -1}, {"C", -1}, {"a", -1}, {"B", -1},  // B holds no disk
      {"E", -1},          {"D", 0},  {"Q", 0},  {"", 0},   {"1", 0}, {"{", 0},
  };
  for (const auto& c : cases) {
    SetDosError(pc.s(), 71);
    EXPECT_EQ(DriveValid(pc.s(), c.drive), c.valid) << c.drive;
    EXPECT_EQ(DosErrorCode(pc.s()), 0) << c.drive;
    EXPECT_EQ(Current(), 'C') << c.drive;
  }
  EXPECT_EQ(pc.transcript(), "");
}

TEST_F(DriveTest, ChangeDriveRefusesEmptyAndUnknownDrives) {
  ChangeDrive(pc.s(), "");
  EXPECT_EQ(DosErrorCode(pc.s()), 82);
  EXPECT_EQ(Current(), 'C');
  ChangeDrive(pc.s(), "Q");
  EXPECT_EQ(DosErrorCode(pc.s()), 77);
  EXPECT_EQ(Current(), 'C');
  ChangeDrive(pc.s(), "a:\\WHATEVER");
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
  EXPECT_EQ(Current(), 'A');
}

TEST_F(DriveTest, DirectoryAndReadinessQueries) {
  struct Case {
    std::string drive;
    std::string directory;
    int16_t ready;
    uint16_t error;
  } cases[] = {
      {"", "\\", -1, 0}, {"c", "\\", -1, 0}, {"A:\\ANY", "\\", -1, 0}, {"B", "", 0, 71},  // no disk
      {"Q", "", 0, 77},  {"1", "", 0, 77},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CurrentDirectory(pc.s(), c.drive), c.directory) << c.drive;
    EXPECT_EQ(DosErrorCode(pc.s()), c.error) << c.drive;
    EXPECT_EQ(DriveReady(pc.s(), c.drive), c.ready) << c.drive;
    EXPECT_EQ(DosErrorCode(pc.s()), c.error) << c.drive;
  }
  pc.ChangeDir("C:\\QVMAIN");
  EXPECT_EQ(CurrentDirectory(pc.s(), ""), "\\QVMAIN");
  EXPECT_EQ(pc.transcript(), "");
}

TEST_F(DriveTest, DiskSizeAndFreeOnRealDrives) {
  const uint32_t floppy = 512u * 1 * 2847;  // 1.44 MB
  EXPECT_EQ(DiskSize(pc.s(), "a"), floppy);
  EXPECT_EQ(DiskFree(pc.s(), "A"), floppy);
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
  for (const char* drive : {"B", "Q"}) {
    for (auto query : {DiskFree, DiskSize}) {
      SetDosError(pc.s(), 0);
      EXPECT_EQ(query(pc.s(), drive), 0u) << drive;
      EXPECT_EQ(DosErrorCode(pc.s()), drive[0] == 'B' ? 71 : 77) << drive;
    }
  }
  EXPECT_EQ(pc.transcript(), "");
}

TEST_F(DriveTest, DiskFiguresMultiplyInFull) {
  struct Case {
    uint16_t sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters;
    uint32_t free, size;
    uint16_t error;
  } cases[] = {
      {4, 20000, 512, 30000, 40'960'000, 61'440'000, 0},
      {16, 8000, 512, 8000, 65'536'000, 65'536'000, 0},
      {0x7FFF, 0xFFFF, 0xFFFF, 1, 0xFFFF'FFFF, 0x7FFF * 0xFFFFu, 0},  // never wraps
      {0xFFFF, 1, 512, 1, 0, 0, 77},
      {0x8001, 1, 512, 1, 0, 0, 77},
  };
  for (const auto& c : cases) {
    pc::FarPtr dos21 = pc.machine().GetVector(0x21);
    pc::FarPtr answer = pc.machine().RegisterHandler(
        [&, dos21](pc::Regs& r) {
          if (r.ah() != 0x36) return pc.machine().CallFar(dos21, r);
          r.ax = c.sectors_per_cluster;
          r.bx = c.free_clusters;
          r.cx = c.bytes_per_sector;
          r.dx = c.total_clusters;
        },
        0, "disk figures");
    pc.machine().SetVector(0x21, answer);
    EXPECT_EQ(DiskFree(pc.s(), "C"), c.free);
    EXPECT_EQ(DosErrorCode(pc.s()), c.error);
    EXPECT_EQ(DiskSize(pc.s(), "C"), c.size);
    EXPECT_EQ(DosErrorCode(pc.s()), c.error);
    pc.machine().SetVector(0x21, dos21);
  }
}

TEST_F(DriveTest, DriveWritableCreatesAndRemovesItsScratchFile) {
  pc.Write('C', "QVMAIN/LIKE-WOW.MAN", "");
  pc.SetAttributes("C:\\QVMAIN\\LIKE-WOW.MAN", 0x01);
  const int entries = pc.OpenEntries();
  struct Case {
    std::string drive;
    int16_t writable;
    uint16_t error;
  } cases[] = {
      {"C", -1, 0}, {"c", -1, 0}, {"", -1, 0},  // the current drive
      {"A", -1, 0}, {"E", 0, 70}, {"B", 0, 71}, {"F", 0, 67}, {"Q", 0, 77},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DriveWritable(pc.s(), c.drive), c.writable) << c.drive;
    EXPECT_EQ(DosErrorCode(pc.s()), c.error) << c.drive;
  }
  for (char d : {'A', 'C', 'E', 'F'}) EXPECT_FALSE(pc.Exists(d, "LIKE-WOW.MAN")) << d;
  EXPECT_EQ(pc.OpenEntries(), entries);
  // A critical error after the create still takes the scratch file away.
  pc.before_dos = [this, armed = true](pc::Regs& r) mutable {
    if (r.ah() != 0x3E || !armed) return;
    armed = false;
    pc.RaiseCritical(2);
  };
  EXPECT_EQ(DriveWritable(pc.s(), "A"), 0);
  EXPECT_EQ(DosErrorCode(pc.s()), 71);
  EXPECT_FALSE(pc.Exists('A', "LIKE-WOW.MAN"));
  EXPECT_EQ(pc.OpenEntries(), entries);
  pc.before_dos = nullptr;
  // In the drive's current directory, where a read-only file of the name is in the way: the
  // create would be refused, and so is the drive (Read-only conflict); the file stays.
  pc.ChangeDir("C:\\QVMAIN");
  EXPECT_EQ(DriveWritable(pc.s(), "C"), 0);
  EXPECT_EQ(DosErrorCode(pc.s()), 87);
  EXPECT_TRUE(pc.Exists('C', "QVMAIN/LIKE-WOW.MAN"));
  EXPECT_EQ(pc.transcript(), "");
}

// A file of the scratch name that the create would empty is the user's: the next free name is
// taken (past LIKE-WOW.M00, taken too), and every file of the user's stays as it was. One the
// create could not replace gives the create's refusal.
TEST_F(DriveTest, DriveWritableNeverTouchesAFileOfItsScratchName) {
  struct Case {
    uint16_t attributes;
    int16_t writable;
    uint16_t error;
  } cases[] = {{0x00, -1, 0}, {0x02, 0, 75}, {0x04, 0, 75}, {0x21, 0, 87}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    pc.Write('A', "LIKE-WOW.MAN", "the user's");
    pc.Write('A', "LIKE-WOW.M00", "the user's too");
    pc.SetAttributes("A:\\LIKE-WOW.MAN", c.attributes);
    EXPECT_EQ(DriveWritable(pc.s(), "A"), c.writable);
    EXPECT_EQ(DosErrorCode(pc.s()), c.error);
    pc.SetAttributes("A:\\LIKE-WOW.MAN", 0);
    EXPECT_EQ(pc.Read('A', "LIKE-WOW.MAN"), "the user's");
    EXPECT_EQ(pc.Read('A', "LIKE-WOW.M00"), "the user's too");
    EXPECT_FALSE(pc.Exists('A', "LIKE-WOW.M01"));
  }
  EXPECT_EQ(pc.transcript(), "");
}

TEST_F(DriveTest, DriveWritableLeavesTheUsersFileOfItsNameAndReportsAScratchFileItCannotDelete) {
  pc.Write('C', "LIKE-WOW.MAN", "the user's own");
  EXPECT_EQ(DriveWritable(pc.s(), "C"), -1);
  EXPECT_EQ(pc.Read('C', "LIKE-WOW.MAN"), "the user's own");
  EXPECT_FALSE(pc.Exists('C', "LIKE-WOW.M00"));
  pc.Fault("C:delete:LIKE-WOW.M00:error=5");
  EXPECT_EQ(DriveWritable(pc.s(), "C"), 0);
  EXPECT_EQ(DosErrorCode(pc.s()), 75);
  EXPECT_EQ(pc.Read('C', "LIKE-WOW.MAN"), "the user's own");
}

}  // namespace
}  // namespace services
