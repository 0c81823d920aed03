#include "removal/bootmoat_removal.h"

#include <gtest/gtest.h>

#include "harness/product_pc.h"

namespace removal {
namespace {

using harness::Line;
using harness::ProductPc;

// Through the erasing and the WARNING box (no backup) to the Bootmoat screen.
constexpr std::string_view kToBootmoat = "Enter Enter Enter Enter ";

const std::vector<std::string> kNotRemoved = {
    "Bootmoat was NOT removed from your system.  Although the Quorvane",
    "program files have been removed, you will not be able to access",
    "your hard disk after a floppy boot until you remove Bootmoat.",
    "",
    "When you are ready to complete the removal process:",
    " - Insert the Bootmoat installation disk into the floppy drive.",
    " - From the DOS prompt, type BMOAT and press the ENTER key.",
    " - Select 'R' from the menu to remove BMOAT from the system.",
};

struct WithBootmoat {
  ProductPc pc;
  explicit WithBootmoat(char product_drive = 'C') {
    const auto drive = product_drive == 'C' ? pc.c : pc.builder.Drive(product_drive);
    harness::WriteProductFiles(drive / "QVMAIN");
    harness::WriteHostFile(pc.c / "BMDRVR.SYS", "driver");
  }
};

TEST(Bootmoat, WithoutTheDriverTheRemovalEndsWithItsNote) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  EXPECT_EQ(pc.RunRemoval("Enter Enter Enter Enter"), 2);
  EXPECT_EQ(pc.BottomLines(4),
            (std::vector<std::string>{
                "The Quorvane program files have been removed from the system.", "",
                "Note: The hard disk protection program (BMOAT) does not appear to",
                "be installed on the system, so no action was taken to remove it."}));
  // The lines are printed in light grey on black, on a cleared screen.
  EXPECT_EQ(harness::CellAttr(pc.machine(), 22, 1), 0x07);
  EXPECT_EQ(harness::CellAttr(pc.machine(), 2, 40), 0x07);
  EXPECT_EQ(harness::TrimRight(pc.Row(2)), "");
}

TEST(Bootmoat, ASearchForTheDriverThatFailsAsksInsteadOfSayingItIsNotInstalled) {
  WithBootmoat w;
  w.pc.Build();
  ASSERT_EQ(w.pc.builder.files->drives().AddFault("C:find:BMDRVR.SYS:error=5"), "");
  EXPECT_EQ(w.pc.RunRemoval(std::string(kToBootmoat) + "!dump bootmoat Enter" +
                            w.pc.InsertBootmoat() + "x"),
            195);
  EXPECT_EQ(harness::TrimRight(w.pc.snapshots.at("bootmoat").Text(5, 5, 70)),
            "  The removal program will uninstall the hard disk protection");
}

TEST(Bootmoat, TheTwoScreensAndTheHandOffCode) {
  WithBootmoat w;
  // QVCOPY itself, so that the screen it leaves is there to see.
  const int code =
      w.pc.RunRemovalInQvcopy(std::string(kToBootmoat) + "!dump bootmoat x Tab !dump still Enter " +
                              "!dump insert" + w.pc.InsertBootmoat() + "x");
  EXPECT_EQ(code, 195);
  const harness::Snapshot& b = w.pc.snapshots.at("bootmoat");
  EXPECT_TRUE(harness::ScreenShows(
      b, {
             Line(2, harness::Pad("  The removal program will uninstall the hard disk protection")),
             Line(3, harness::Pad("  program, Bootmoat, from your system.")),
             Line(4, harness::Pad("")),
             Line(5, harness::Pad("     To continue with the removal of Bootmoat:")),
             Line(6, harness::Pad("        - press the ENTER key")),
             Line(8, harness::Pad("     To cancel this removal process and return to DOS:")),
             Line(9, harness::Pad("        - press the ESCAPE key")),
             Line(10, harness::Pad("")),
         }));
  // Other keys on the Bootmoat screen change nothing and make no sound.
  EXPECT_EQ(w.pc.snapshots.at("still").Rows(), b.Rows());
  EXPECT_TRUE(harness::ScreenShows(
      w.pc.snapshots.at("insert"),
      {
          Line(2, harness::Pad("  Insert this system's BMOAT INSTALLATION DISK in Drive A: ")),
          Line(3, harness::Pad("  Press a key to continue...")),
          Line(4, harness::Pad("")),
          Line(5, harness::Pad("")),
          Line(6, harness::Pad("")),
      }));
  // The screen stays for the launcher, with the cursor on the last row.
  EXPECT_EQ(harness::TrimRight(w.pc.Row(8).substr(4, 70)), "  Loading... please wait");
  EXPECT_EQ(harness::TrimRight(w.pc.Row(5).substr(4, 70)),
            "  Insert this system's BMOAT INSTALLATION DISK in Drive A:");
  auto [row, col] = w.pc.machine().video().CursorPos(w.pc.machine().video().active_page());
  EXPECT_EQ(row + 1, 25);
  EXPECT_EQ(col + 1, 1);
  EXPECT_EQ(w.pc.Beeps(), 2);  // the found screen and the erase warning
}

TEST(Bootmoat, TheCodeNamesTheProductsDriveAndTheTestStaysOnC) {
  WithBootmoat w('D');
  EXPECT_EQ(w.pc.RunRemoval("D Enter Enter Enter Enter Enter" + w.pc.InsertBootmoat() + "Enter"),
            196);
  EXPECT_FALSE(std::filesystem::exists(w.pc.builder.ConfigOf('D').path / "QVMAIN" / "QV.EXE"));
  EXPECT_EQ(w.pc.BmoatTails(), std::vector<std::string>{"/BMR=D"});
}

TEST(Bootmoat, ADriverOnlyOnTheProductsDriveDoesNotCount) {
  ProductPc pc;
  const auto d = pc.builder.Drive('D');
  harness::WriteProductFiles(d / "QVMAIN");
  harness::WriteHostFile(d / "BMDRVR.SYS", "driver");
  EXPECT_EQ(pc.RunRemoval("D Enter Enter Enter Enter"), 2);
  EXPECT_EQ(pc.BottomLines(4).back(),
            "be installed on the system, so no action was taken to remove it.");
}

TEST(Bootmoat, WithoutTheDiskEachKeyBeepsAndAsksAgain) {
  WithBootmoat w;
  const int code = w.pc.RunRemoval(std::string(kToBootmoat) + "Enter x !dump again Space" +
                                   w.pc.InsertBootmoat() + "x");
  EXPECT_EQ(code, 195);
  EXPECT_EQ(harness::TrimRight(w.pc.snapshots.at("again").Text(5, 5, 70)),
            "  Insert this system's BMOAT INSTALLATION DISK in Drive A:");
  EXPECT_EQ(w.pc.Beeps(), 2 + 2);
}

TEST(Bootmoat, AnEmptyDriveIsAskedForAgainWithoutADosPrompt) {
  WithBootmoat w;
  const int code = w.pc.RunRemoval(std::string(kToBootmoat) + "Enter\n!eject A:\nx !dump empty " +
                                   w.pc.InsertBootmoat() + "x");
  EXPECT_EQ(code, 195);
  EXPECT_EQ(harness::TrimRight(w.pc.snapshots.at("empty").Text(5, 5, 70)),
            "  Insert this system's BMOAT INSTALLATION DISK in Drive A:");
}

TEST(Bootmoat, EscOnEitherScreenIsTheNotRemovedExitOnTheProductsDrive) {
  for (const char* keys : {"Esc", "Enter Esc", "Enter x Esc"}) {
    SCOPED_TRACE(keys);
    WithBootmoat w('D');
    const int code = w.pc.RunRemoval(std::string("D Enter Enter Enter Enter ") + keys);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(w.pc.BottomLines(kNotRemoved.size()), kNotRemoved);
    EXPECT_EQ(w.pc.CurrentDrive(), 'D');
    EXPECT_EQ(w.pc.BmoatTails(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace removal
