#include "install/bootmoat_handoff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/product_pc.h"

namespace install {
namespace {

using harness::DialogueShows;
using harness::ProductPc;
using harness::Snapshot;
using harness::TextAt;

constexpr int kText = 0x1F;

// A fresh installation into C:\QVMAIN up to the Bootmoat screen, AUTOEXEC.BAT updated.
constexpr std::string_view kToBootmoat = "I Enter Enter Enter Enter Enter Y ";

TEST(BootmoatInstallCode, IsTheDriveNumberPlus128) {
  EXPECT_EQ(BootmoatInstallCode('A'), 129);
  EXPECT_EQ(BootmoatInstallCode('C'), 131);
  EXPECT_EQ(BootmoatInstallCode('D'), 132);
  EXPECT_EQ(BootmoatInstallCode('Z'), 154);
}

TEST(BootmoatScreen, WaitsForEnterOrEscOnly) {
  ProductPc pc;
  pc.Run(std::string(kToBootmoat) + "!dump screen x F1 Tab !dump ignored Esc");
  const Snapshot& s = pc.snapshots.at("screen");
  EXPECT_TRUE(
      DialogueShows(s, kText,
                    {
                        {5, "  You are now ready to install the hard disk protection program,"},
                        {6, "  Bootmoat, onto your system."},
                        {8, "  Bootmoat secures the hard disk against unauthorized access,"},
                        {9, "  in the event the system is booted from floppy.  When used with"},
                        {10, "  Quorvane, unauthorized users cannot access the system."},
                        {12, "  Bootmoat is transparent to the user.  Once installed, the"},
                        {13, "  only evidence you will have that it is doing its job is a short"},
                        {14, "  message that is displayed during startup."},
                        {16, "     To continue with the installation of Bootmoat:"},
                        {17, "        - press the ENTER key"},
                        {19, "     To cancel this installation process and return to DOS:"},
                        {20, "        - press the ESCAPE key"},
                    }));
  EXPECT_FALSE(s.cursor_visible);
  const Snapshot& ignored = pc.snapshots.at("ignored");
  EXPECT_EQ(ignored.beeps, s.beeps);
  EXPECT_EQ(ignored.cells, s.cells);
}

TEST(BootmoatDisk, TheWrongDiskIsAskedForAgainThenTheCodeHandsOver) {
  ProductPc pc;
  // QVCOPY on its own, so that the screen it leaves is there to see.
  pc.Run(std::string(kToBootmoat) + "Enter !dump prompt x !dump again !insert A: bootmoat Enter",
         "A:QVCOPY /QV");
  const std::initializer_list<harness::WindowLine> prompt = {
      {5, "  Insert the BMOAT PROGRAM DISK in Drive A: and Press a key..."}};
  const Snapshot& first = pc.snapshots.at("prompt");
  const Snapshot& again = pc.snapshots.at("again");
  EXPECT_TRUE(DialogueShows(first, kText, prompt));
  EXPECT_FALSE(first.cursor_visible);
  EXPECT_TRUE(DialogueShows(again, kText, prompt));
  EXPECT_EQ(again.beeps, first.beeps + 1);

  EXPECT_EQ(pc.ExitCode(), 131);
  EXPECT_TRUE(
      DialogueShows(pc.final_screen, kText, {prompt.begin()[0], {7, "  Loading... please wait"}}));
  EXPECT_EQ(pc.final_screen.cursor_row, 25);
  EXPECT_EQ(pc.final_screen.cursor_col, 1);
  EXPECT_EQ(pc.CurrentDrive(), 'A');
  EXPECT_EQ(pc.CurrentDirectory('C'), "\\QVMAIN");
}

TEST(BootmoatDisk, DecliningLeavesTheNoticeOnTheTargetDrive) {
  const std::vector<std::string> notice = {
      "Bootmoat has NOT been installed.  Although the Quorvane program",
      "files have been installed, complete system security cannot be provided",
      "until you install Bootmoat.",
      "",
      "See the manual section 'Logging On for the First Time' for instructions",
      "on how to begin using Quorvane.  When you are ready to complete the",
      "installation of Bootmoat, turn to the 'Hard Disk Protection' section",
      "of the manual for instructions.",
  };
  for (const std::string& keys :
       {std::string("Esc"), std::string("Enter Esc"), std::string("Enter x Esc")}) {
    SCOPED_TRACE(keys);
    ProductPc pc;
    pc.Run(std::string(kToBootmoat) + "!dump screen " + keys);
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_TRUE(pc.BmoatTails().empty());
    EXPECT_EQ(pc.Beeps(), pc.snapshots.at("screen").beeps + (keys == "Enter x Esc" ? 2 : 1));
    int first = 0;
    for (int row = 1; row <= 25 && first == 0; ++row)
      if (pc.final_screen.Row(row).rfind(notice[0], 0) == 0) first = row;
    ASSERT_NE(first, 0);
    for (size_t i = 0; i < notice.size(); ++i) {
      std::string expected = notice[i];
      expected.resize(80, ' ');
      EXPECT_EQ(pc.final_screen.Row(first + static_cast<int>(i)), expected);
    }
    EXPECT_EQ(pc.final_screen.Lines().size(), notice.size() - 1);
    // The user is left in the product's directory.
    EXPECT_EQ(pc.CurrentDrive(), 'C');
    EXPECT_EQ(pc.CurrentDirectory('C'), "\\QVMAIN");
  }
}

TEST(BootmoatDisk, ASourceDriveOtherThanTheStartDriveIsWhereTheLauncherLooks) {
  ProductPc pc;
  const std::filesystem::path b = pc.builder.Drive('B');
  for (const auto& e : std::filesystem::directory_iterator(pc.Medium("quorvane")))
    std::filesystem::copy_file(e.path(), b / e.path().filename());
  pc.Run("I Enter Enter b Enter Enter Enter Y Enter !dump prompt !insert B: bootmoat Enter");
  EXPECT_TRUE(TextAt(pc.snapshots.at("prompt"), 5, 5,
                     "  Insert the BMOAT PROGRAM DISK in Drive B: and Press a key...", kText));
  EXPECT_EQ(pc.ExitCode(), 131);
  EXPECT_EQ(pc.BmoatTails(), (std::vector<std::string>{"/BMI=C"}));
  EXPECT_TRUE(pc.Exists('C', "BMDRVR.SYS"));
}

}  // namespace
}  // namespace install
