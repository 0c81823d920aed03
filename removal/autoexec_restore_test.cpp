#include "removal/autoexec_restore.h"

#include <gtest/gtest.h>

#include "harness/product_pc.h"

namespace removal {
namespace {

using harness::Expected;
using harness::Line;
using harness::ProductPc;

// From the drive screen through the erase warning, the product in C:\QVMAIN.
constexpr std::string_view kToErasing = "Enter Enter Enter ";
constexpr std::string_view kBatch =
    "ECHO OFF\r\nC:\r\nCD\\QVMAIN\r\nQV\r\nCD\\\r\nPATH C:\\DOS\r\n";
constexpr std::string_view kBackup = "PATH C:\\DOS\r\n";

struct Backup {
  ProductPc pc;
  Backup() {
    harness::WriteProductFiles(pc.c / "QVMAIN");
    harness::WriteHostFile(pc.c / "AUTOEXEC.BAT", kBatch);
    harness::WriteHostFile(pc.c / "AUTOEXEC.QV", kBackup);
  }
  std::string Batch() { return harness::ReadHostFile(pc.c / "AUTOEXEC.BAT"); }
  bool BackupKept() { return std::filesystem::exists(pc.c / "AUTOEXEC.QV"); }
};

TEST(RestoreQuestion, Screen) {
  Backup b;
  b.pc.RunRemoval(std::string(kToErasing) + "!dump question Enter");
  EXPECT_TRUE(harness::ScreenShows(
      b.pc.snapshots.at("question"),
      {
          Line(2, harness::Pad("  The Quorvane program files have been removed from the system.")),
          Line(3, "  If you wish, the removal program can restore your AUTOEXEC.BAT from"),
          Line(4, harness::Pad("  the backup that was made when Quorvane was first installed.")),
          Line(6, "  Do you want to replace AUTOEXEC.BAT with AUTOEXEC.QV? (Y/N) "),
          Expected{9, 67, "Y", harness::kBarAttr},
          Line(9, "  Note: Answer YES to the prompt to overwrite the AUTOEXEC.BAT file"),
          Line(10, "  with the instructions in the AUTOEXEC.QV file.  Answer NO to the"),
          Line(11, harness::Pad("  prompt if the AUTOEXEC.BAT has changed since Quorvane was")),
          Line(12, harness::Pad("  installed.")),
          Line(14, harness::Pad("")),
      }));
}

TEST(RestoreQuestion, EnterOrYRestoresTheBackupOtherKeysAskAgain) {
  for (const char* keys : {"Enter", "Y", "y", "Up 7 Enter", "x Y"}) {
    SCOPED_TRACE(keys);
    Backup b;
    b.pc.RunRemoval(std::string(kToErasing) + keys);
    EXPECT_EQ(b.Batch(), kBackup);
    EXPECT_FALSE(b.BackupKept());
  }
}

TEST(RestoreQuestion, NKeepsBothFilesAndWaitsForAKey) {
  Backup b;
  b.pc.RunRemoval(std::string(kToErasing) + "N !dump notice x");
  EXPECT_TRUE(harness::ScreenShows(
      b.pc.snapshots.at("notice"),
      {
          Line(14, harness::Pad("")),
          Line(15, "  Your AUTOEXEC.BAT file may contain instruction(s) that execute"),
          Line(16, harness::Pad("  Quorvane (QV).  You should remove these instructions to")),
          Line(17, harness::Pad("  complete the removal of Quorvane from your system.")),
          Line(18, harness::Pad("")),
          Line(19, harness::Pad("  Press any key to continue...")),
      }));
  EXPECT_EQ(b.Batch(), kBatch);
  EXPECT_EQ(harness::ReadHostFile(b.pc.c / "AUTOEXEC.QV"), kBackup);
  // Found screen, erase warning, N.
  EXPECT_EQ(b.pc.Beeps(), 3);
}

TEST(RestoreQuestion, AFailedCopyIsReportedAndKeepsTheBackup) {
  Backup b;
  b.pc.Build();
  b.pc.SetAttributes("C:\\AUTOEXEC.BAT", 0x01);
  b.pc.RunRemoval(std::string(kToErasing) + "Y !dump updating x");
  EXPECT_EQ(harness::BoxLines(b.pc.snapshots.at("updating")),
            (std::vector<std::string>{"Unable to access C:\\AUTOEXEC.QV",
                                      "The AUTOEXEC.BAT file will NOT be updated."}));
  EXPECT_EQ(b.pc.snapshots.at("updating").Text(17, 5, 23), "  Updating AUTOEXEC... ");
  EXPECT_EQ(b.Batch(), kBatch);
  EXPECT_EQ(harness::ReadHostFile(b.pc.c / "AUTOEXEC.QV"), kBackup);
}

TEST(RestoreQuestion, AutoexecIsTheBackupOrAsItWasWhateverFails) {
  const std::vector<std::string> kNotAccessed = {"Unable to access C:\\AUTOEXEC.QV",
                                                 "The AUTOEXEC.BAT file will NOT be updated."};
  struct Case {
    std::string name;
    std::vector<std::string> faults;
    std::string backup;
    std::vector<std::string> box;  // empty: restored without a word
  } cases[] = {
      // The backup takes the file's name: no data is moved.
      {"every read fails from the third", {"C:read:3+:device=11"}, std::string(kBackup), {}},
      {"every write fails", {"C:write:1+:device=10"}, std::string(kBackup), {}},
      {"the disk is full", {"C:full-after=0"}, std::string(kBackup), {}},
      {"the first read fails", {"C:read:1:device=11"}, std::string(kBackup), {}},
      // The rename is refused: the backup is copied.
      {"no rename", {"C:rename:AUTOEXEC.QV:error=5"}, std::string(kBackup), {}},
      {"the backup will not take the name", {"C:rename:2:error=5"}, std::string(kBackup), {}},
      {"the backup can neither take the name nor be copied",
       {"C:rename:2:error=5", "C:write:1+:device=10"},
       std::string(kBackup),
       kNotAccessed},
      {"the file will not go",
       {"C:delete:AUTOEXEC.BAT:error=5"},
       std::string(kBackup),
       kNotAccessed},
      {"the file cannot be searched",
       {"C:find:AUTOEXEC.BAT:error=5"},
       std::string(kBackup),
       kNotAccessed},
      // The true copy of an empty AUTOEXEC.BAT.
      {"an empty backup", {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Backup b;
    harness::WriteHostFile(b.pc.c / "AUTOEXEC.QV", c.backup);
    b.pc.Build();
    for (const std::string& f : c.faults) ASSERT_EQ(b.pc.builder.files->drives().AddFault(f), "");
    // A restore ends the removal at once (Bootmoat is not installed); a report waits for a key.
    b.pc.RunRemoval(std::string(kToErasing) + (c.box.empty() ? "Y" : "Y !dump updating x"));
    if (c.box.empty()) {
      EXPECT_EQ(b.Batch(), c.backup);
      EXPECT_FALSE(b.BackupKept());
    } else {
      EXPECT_EQ(harness::BoxLines(b.pc.snapshots.at("updating")), c.box);
      // Erased, and the backup can be neither renamed nor copied: it stays, whole.
      if (c.faults.size() < 2) {
        EXPECT_EQ(b.Batch(), kBatch);
      }
      EXPECT_EQ(harness::ReadHostFile(b.pc.c / "AUTOEXEC.QV"), c.backup);
    }
    EXPECT_FALSE(std::filesystem::exists(b.pc.c / "AUTOEXEC.$QV"));
    EXPECT_FALSE(std::filesystem::exists(b.pc.c / "AUTOEXEC.$QR"));
  }
}

// What a removal stopped while it put the backup back (its disk gone) left: the next removal
// completes it first, or undoes it where AUTOEXEC.BAT was not erased yet and asks again.
TEST(RestoreQuestion, WhatAStoppedRestoreLeftIsCompletedFirst) {
  struct Case {
    std::string name;
    bool batch_there;
    std::string keys;
  } cases[] = {
      {"stopped after the erase", false, "Enter"},  // no backup left: the warning box
      {"stopped before the erase", true, "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Backup b;
    std::filesystem::rename(b.pc.c / "AUTOEXEC.QV", b.pc.c / "AUTOEXEC.$QR");
    if (!c.batch_there) std::filesystem::remove(b.pc.c / "AUTOEXEC.BAT");
    b.pc.RunRemoval(std::string(kToErasing) + c.keys);
    EXPECT_EQ(b.Batch(), kBackup);
    EXPECT_FALSE(b.BackupKept());
    EXPECT_FALSE(std::filesystem::exists(b.pc.c / "AUTOEXEC.$QR"));
  }
}

// A read-only (or hidden, system) backup is one the user keeps: a copy of it takes AUTOEXEC.BAT's
// place, an ordinary file, and the backup stays as it was. What a removal stopped after making
// that copy left is tidied by the next one, which restores again.
TEST(RestoreQuestion, ABackupTheUserKeepsStaysAndACopyOfItIsPutBack) {
  struct Case {
    uint16_t attributes;
    bool stopped_after_the_copy;
  } cases[] = {{0x01, false}, {0x21, false}, {0x02, false}, {0x04, false}, {0x01, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.attributes) + (c.stopped_after_the_copy ? " stopped" : ""));
    Backup b;
    if (c.stopped_after_the_copy) harness::WriteHostFile(b.pc.c / "AUTOEXEC.$QR", kBackup);
    b.pc.Build();
    b.pc.SetAttributes("C:\\AUTOEXEC.QV", c.attributes);
    b.pc.RunRemoval(std::string(kToErasing) + "Y");
    EXPECT_EQ(b.Batch(), kBackup);
    EXPECT_EQ(b.pc.Attributes("C:\\AUTOEXEC.BAT"), 0x20);
    EXPECT_EQ(b.pc.Attributes("C:\\AUTOEXEC.QV"), c.attributes);
    EXPECT_EQ(harness::ReadHostFile(b.pc.c / "AUTOEXEC.QV"), kBackup);
    EXPECT_FALSE(std::filesystem::exists(b.pc.c / "AUTOEXEC.$QR"));
  }
}

TEST(RestoreQuestion, ASearchForTheBackupThatFailsIsReportedNotTakenForNoBackup) {
  Backup b;
  b.pc.Build();
  ASSERT_EQ(b.pc.builder.files->drives().AddFault("C:find:AUTOEXEC.QV:error=5"), "");
  b.pc.RunRemoval(std::string(kToErasing) + "!dump report x");
  EXPECT_EQ(harness::BoxLines(b.pc.snapshots.at("report")),
            (std::vector<std::string>{"Unable to access C:\\AUTOEXEC.QV",
                                      "The AUTOEXEC.BAT file will NOT be updated."}));
  EXPECT_EQ(b.Batch(), kBatch);
  EXPECT_EQ(harness::ReadHostFile(b.pc.c / "AUTOEXEC.QV"), kBackup);
}

TEST(NoBackup, TheWarningBoxClosesOnEnterOnly) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  harness::WriteHostFile(pc.c / "AUTOEXEC.BAT", kBatch);
  pc.Build();
  pc.RunRemoval(std::string(kToErasing) + "!dump warning Esc x Y Space Up !dump still Enter");
  const harness::Snapshot& s = pc.snapshots.at("warning");
  constexpr uint8_t kRed = harness::kRedAttr;
  EXPECT_TRUE(harness::ScreenShows(
      s, {
             Expected{8, 36, "WARNING!", kRed},
             Expected{9, 12, "The removal program cannot update your AUTOEXEC.BAT file", kRed},
             Expected{10, 12, "because the backup file AUTOEXEC.QV was not found.", kRed},
             Expected{12, 12, "Your AUTOEXEC.BAT file may contain instructions that", kRed},
             Expected{13, 12, "execute Quorvane (QV).  You should remove these ", kRed},
             Expected{14, 12, "instructions to complete the removal of Quorvane", kRed},
             Expected{15, 12, "from your system.", kRed}, Expected{17, 36, "<  OK  >", 0x0F},
             Expected{7, 11, "\xCD\xCD", kRed},  // the frame
         }));
  for (auto [row, col] : {std::pair{19, 11}, {19, 71}, {8, 70}, {8, 71}})
    EXPECT_EQ(s.Attr(row, col), harness::kShadowAttr) << row << "," << col;
  EXPECT_EQ(s.Attr(7, 70), harness::kTextAttr);  // no shadow above the box's right edge
  EXPECT_EQ(pc.snapshots.at("still").Row(8), s.Row(8));
  // Found screen and erase warning only: the box's keys make no sound.
  EXPECT_EQ(pc.Beeps(), 2);
  EXPECT_EQ(harness::ReadHostFile(pc.c / "AUTOEXEC.BAT"), kBatch);
}

TEST(NoBackup, TheBoxLeavesTheWindowAsItWas) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  harness::WriteHostFile(pc.c / "BMDRVR.SYS", "driver");
  pc.RunRemoval(std::string(kToErasing) + "!dump box Enter !dump bootmoat Esc");
  // The next screen draws only its own lines: around them the window is back in its colour.
  const harness::Snapshot& s = pc.snapshots.at("bootmoat");
  for (int row = 7; row <= 19; ++row)
    for (int col = 10; col <= 71; ++col)
      EXPECT_EQ(s.Attr(row, col), harness::kTextAttr) << row << "," << col;
  EXPECT_EQ(s.Text(20, 5, 70), std::string(70, ' '));
}

}  // namespace
}  // namespace removal
