#include "removal/locate_installation.h"

#include <gtest/gtest.h>

#include "harness/product_pc.h"

namespace removal {
namespace {

using harness::Expected;
using harness::Line;
using harness::ProductPc;

constexpr uint8_t kCancelCode = 2;

TEST(RemovalScreen, DriveScreenOnTheRemovalScreen) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  pc.RunRemoval("!dump drive Esc");
  const harness::Snapshot& s = pc.snapshots.at("drive");
  EXPECT_EQ(s.Row(1),
            std::string(17, ' ') + "Quorvane (Version 2.0) Removal Program" + std::string(25, ' '));
  EXPECT_EQ(s.Row(25), std::string(80, ' '));
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(s.Attr(1, col), harness::kTitleAttr) << col;
    EXPECT_EQ(s.Attr(25, col), harness::kTitleAttr) << col;
  }
  // The window on rows 3-23, columns 4-75, its shadow one row lower and two columns further.
  EXPECT_EQ(s.Attr(3, 4), harness::kTextAttr);
  EXPECT_EQ(s.Attr(23, 75), harness::kTextAttr);
  for (auto [row, col] : {std::pair{24, 5}, {24, 77}, {4, 76}, {4, 77}, {23, 77}})
    EXPECT_EQ(s.Attr(row, col), harness::kShadowAttr) << row << "," << col;
  EXPECT_TRUE(harness::ScreenShows(
      s, {
             Line(2, "  Please specify which hard drive contains the Quorvane"),
             Line(3, "  program files."),
             Line(5, "     To accept the hard drive displayed:"),
             Line(6, "        - press the ENTER key"),
             Line(8, "     To specify a different hard drive:"),
             Line(9, "        - type the new drive letter (example: D:)"),
             Line(10, "        - press the ENTER key"),
             Line(14, "     To cancel this removal process and return to DOS:"),
             Line(15, "        - press the ESCAPE key"),
             Expected{15, 39, " C: ", harness::kBarAttr},
         }));
}

TEST(RemovalScreen, EscInTheDriveFieldIsTheCancelExitWithoutABeep) {
  ProductPc pc;
  EXPECT_EQ(pc.RunRemoval("Esc"), kCancelCode);
  EXPECT_EQ(harness::TrimRight(pc.Row(24)), "ESC EXIT");
  EXPECT_EQ(pc.Beeps(), 0);
}

// Each drive check, in order, with its message; the field is resumed after the message.
TEST(DriveChecks, EachFailureReportsItsLinesAndResumesTheField) {
  struct Case {
    const char* name;
    const char* keys;
    char current;
    const char* field;  // what the drive field holds afterwards
    std::vector<std::string> lines;
  };
  const std::vector<std::string> not_hard_disk = {"The drive specified is not a valid hard disk.",
                                                  "Please re-type your entry."};
  const std::vector<Case> cases = {
      {"drive A", "A Enter", 'A', "A", not_hard_disk},
      {"drive B", "B Enter", 'A', "B", not_hard_disk},
      {"a digit", "7 Enter", 'A', "7", not_hard_disk},
      {"a blank", "Alt+C Enter", 'A', " ", not_hard_disk},
      {"the start drive",
       "Enter",
       'C',
       "C",
       {"The source and target drives cannot be the same.", "Please re-type your entry."}},
      {"an unknown drive",
       "Q Enter",
       'A',
       "Q",
       {"The drive specified is not a valid drive.", "Please re-type your entry."}},
      {"an empty drive",
       "F Enter",
       'A',
       "F",
       {"The specified drive is not ready. Please correct", "the problem and re-type your entry."}},
      {"a write-protected drive",
       "E Enter",
       'A',
       "E",
       {"The specified drive is a READ-ONLY drive or is",
        "write protected.  Please re-type your entry."}},
      {"no QVMAIN.EXE on it",
       "D Enter",
       'A',
       "D",
       {"Quorvane not found in drive D:", "Please re-type your entry."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductPc pc;
    harness::WriteProductFiles(pc.c / "QVMAIN");
    pc.builder.Drive('D');
    pc.builder.ConfigOf('E').write_protected = true;
    pc::DriveConfig empty_floppy;
    empty_floppy.kind = pc::DriveKind::kFloppy;
    pc.builder.Configure('F', empty_floppy);
    pc.Build(c.current);
    // QVCOPY itself, which may then start on drive C.
    const int code = pc.RunRemovalInQvcopy(std::string(c.keys) + " !dump box x !dump back Esc");
    EXPECT_EQ(code, kCancelCode);
    EXPECT_EQ(harness::BoxLines(pc.snapshots.at("box")), c.lines);
    EXPECT_EQ(pc.snapshots.at("box").Text(10, 36, 8), "PROBLEM!");
    // Back in the drive field, the screen as it was under the box.
    const harness::Snapshot& back = pc.snapshots.at("back");
    EXPECT_TRUE(harness::ScreenShows(back, {Line(8, "     To specify a different hard drive:"),
                                            Expected{15, 39, " ", harness::kBarAttr},
                                            Expected{15, 40, c.field, harness::kBarAttr},
                                            Expected{15, 41, ": ", harness::kBarAttr}}));
    EXPECT_GE(pc.Beeps(), 1);
  }
}

TEST(DriveChecks, AFailedSearchKeepsTheLetterTheCurrentDriveAndDirectory) {
  ProductPc pc;
  pc.builder.Drive('D');
  std::filesystem::create_directories(pc.c / "DATA" / "SUB");
  harness::WriteProductFiles(pc.c / "QVMAIN");
  pc.Build('A');
  ASSERT_TRUE(pc.builder.files->file_system().ChangeDirectory("D:\\").ok());
  std::filesystem::create_directories(pc.builder.files->file_system().drives().Find(3)->path() /
                                      "WORK");
  ASSERT_TRUE(pc.builder.files->file_system().ChangeDirectory("D:\\WORK").ok());
  pc.RunRemoval("D Enter x !dump back Esc");
  EXPECT_EQ(pc.snapshots.at("back").Text(15, 40, 1), "D");
  EXPECT_EQ(pc.CurrentDrive(), 'A');
  EXPECT_EQ(pc.builder.files->file_system().CurrentDirectoryText(3).value_or("?"), "WORK");
}

TEST(DriveChecks, ASuccessfulSearchPutsTheDriveAndDirectoryBack) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  std::filesystem::create_directories(pc.c / "DATA");
  pc.Build('A');
  ASSERT_TRUE(pc.builder.files->file_system().ChangeDirectory("C:\\DATA").ok());
  pc.RunRemoval("Enter !dump found Esc");
  EXPECT_EQ(pc.CurrentDrive(), 'A');
  EXPECT_EQ(pc.builder.files->file_system().CurrentDirectoryText(2).value_or("?"), "DATA");
}

TEST(FoundScreen, ShowsTheFoundDirectoryAndEditsIt) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  EXPECT_EQ(pc.RunRemoval("Enter !dump found Esc"), kCancelCode);
  const harness::Snapshot& s = pc.snapshots.at("found");
  EXPECT_TRUE(harness::ScreenShows(
      s, {
             Line(2, "  Quorvane appears to be installed on your hard disk in the"),
             Line(3, "  C:\\QVMAIN directory."),
             Line(5, "  To remove Quorvane from this drive and directory:"),
             Line(6, "     - press the ENTER key"),
             Line(8, "  To specify a different directory:"),
             Line(9, "     - type the new directory name (example: C:\\QV)"),
             Line(10, "     - press the ENTER key"),
             Line(14, "  To cancel this removal process and return to DOS:"),
             Line(15, "     - press the ESCAPE key"),
             Expected{15, 7, "C:\\QVMAIN" + std::string(56, ' '), harness::kBarAttr},
         }));
  // Nothing of the drive screen's longer lines is left behind.
  EXPECT_EQ(s.Text(18, 5, 70), harness::Pad("     - press the ESCAPE key"));
  EXPECT_EQ(s.Text(17, 5, 70), harness::Pad("  To cancel this removal process and return to DOS:"));
  EXPECT_EQ(harness::TrimRight(pc.Row(24)), "ESC EXIT");
  EXPECT_EQ(pc.Beeps(), 1);  // the found screen's beep; Esc here has none
}

TEST(DirectoryChecks, EachFailureReportsItsLines) {
  struct Case {
    const char* entry;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"C:QVMAIN",
       {"Bad or missing drive specification.", "Please include a drive and directory name."}},
      {" C:\\QVMAIN",
       {"Bad or missing drive specification.", "Please include a drive and directory name."}},
      {"Q:\\QVMAIN", {"Bad or missing drive specification.", "Please re-type your entry."}},
      {"A:\\QV", {"Quorvane is not installed on drive A:", "Please re-type your entry."}},
      {"B:\\QVMAIN", {"Quorvane is not installed on drive B:", "Please re-type your entry."}},
      {"C:\\DATA", {"Quorvane not found in target directory.", "Please re-type your entry."}},
      {"C:\\NOSUCH", {"Quorvane not found in target directory.", "Please re-type your entry."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ProductPc pc;
    harness::WriteProductFiles(pc.c / "QVMAIN");
    std::filesystem::create_directories(pc.c / "DATA");
    pc::DriveConfig empty_floppy;
    empty_floppy.kind = pc::DriveKind::kFloppy;
    pc.builder.Configure('B', empty_floppy);
    const int code =
        pc.RunRemoval("Enter " + harness::Retype(c.entry) + "Enter !dump box x !dump back Esc");
    EXPECT_EQ(code, kCancelCode);
    EXPECT_EQ(harness::BoxLines(pc.snapshots.at("box")), c.lines);
    // The entry stays in the field as typed.
    EXPECT_EQ(harness::TrimRight(pc.snapshots.at("back").Text(15, 7, 65)), c.entry);
  }
}

// What the erase warning names shows which directory the dialogue goes on with.
TEST(DirectoryChecks, ATrailingBackslashOrTheRootPasses) {
  struct Case {
    const char* entry;
    const char* product_dir;  // under C:, empty for the root
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"C:\\QVMAIN\\", "QVMAIN", "C:\\QVMAIN"},
      {"C:\\QVMAIN\\\\", "QVMAIN", "C:\\QVMAIN"},
      {"C:\\", "", "C:\\"},
      {"C:\\OTHER", "OTHER", "C:\\OTHER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ProductPc pc;
    harness::WriteProductFiles(pc.c / "QVMAIN");
    harness::WriteHostFile(pc.c / c.product_dir / "QVMAIN.EXE", "QVMAIN");
    pc.RunRemoval("Enter " + harness::Retype(c.entry) + "Enter !dump warning Esc");
    EXPECT_EQ(harness::TrimRight(pc.snapshots.at("warning").Text(5, 5, 70)),
              "  All files in " + std::string(c.shown) + " are about to be ERASED!");
  }
}

}  // namespace
}  // namespace removal
