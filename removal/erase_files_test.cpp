#include "removal/erase_files.h"

#include <gtest/gtest.h>

#include "harness/product_pc.h"

namespace removal {
namespace {

using harness::Line;
using harness::ProductPc;

// From the drive screen to the erase warning, the product in C:\QVMAIN.
constexpr std::string_view kToWarning = "Enter Enter ";
// After the erasing: no backup, so the WARNING box, then no C:\BMDRVR.SYS.
constexpr std::string_view kAfterErasing = "Enter ";

using harness::HostNames;

TEST(EraseWarning, ScreenAndKeys) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  const int code = pc.RunRemoval(std::string(kToWarning) + "!dump warning x Up !dump again Esc");
  EXPECT_EQ(code, 2);
  const harness::Snapshot& s = pc.snapshots.at("warning");
  EXPECT_TRUE(harness::ScreenShows(
      s, {
             Line(2, harness::Pad("  All files in C:\\QVMAIN are about to be ERASED!")),
             Line(3, harness::Pad("")),
             Line(4, "  To continue with removal of files from this drive and directory:"),
             Line(5, harness::Pad("     - press the ENTER key")),
             Line(7, harness::Pad("  To cancel this removal process and return to DOS:")),
             Line(8, harness::Pad("     - press the ESCAPE key")),
             Line(12, harness::Pad("")),
         }));
  // The found screen's beep, the warning's, one for each other key and one for Esc.
  EXPECT_EQ(pc.Beeps(), 5);
  EXPECT_EQ(harness::TrimRight(pc.Row(24)), "ESC EXIT");
  EXPECT_EQ(HostNames(pc.c / "QVMAIN").size(), 10u);  // nothing erased
}

TEST(Erasing, OnlyThePresentProductFilesGoAnnouncedInListOrderQvpassLast) {
  ProductPc pc;
  const auto dir = pc.c / "QVMAIN";
  for (const char* name : {"QVMAIN.EXE", "QVSAVE.SCR", "QVLOG", "QVPASS", "LETTER.TXT"})
    harness::WriteHostFile(dir / name, name);
  harness::WriteHostFile(dir / "SUB" / "QV.EXE", "user's own");
  harness::WriteHostFile(pc.c / "QV.EXE", "not in the directory");
  pc.Build();
  harness::RowWatcher watcher(pc.machine(), 12, 30, 22);
  pc.machine().memory().SetVideoObserver(&watcher);
  EXPECT_EQ(pc.RunRemoval(std::string(kToWarning) + "Enter " + std::string(kAfterErasing)), 2);
  pc.machine().memory().SetVideoObserver(&pc.machine().video());

  std::vector<std::string> announced;
  for (const std::string& text : watcher.Finished())
    if (text.rfind("Deleting ", 0) == 0) announced.push_back(text);
  EXPECT_EQ(announced, (std::vector<std::string>{"Deleting QVMAIN.EXE", "Deleting QVSAVE.SCR",
                                                 "Deleting QVLOG.", "Deleting QVPASS."}));
  EXPECT_EQ(HostNames(dir), (std::vector<std::string>{"LETTER.TXT", "SUB"}));
  EXPECT_EQ(harness::ReadHostFile(dir / "SUB" / "QV.EXE"), "user's own");
  EXPECT_TRUE(std::filesystem::exists(pc.c / "QV.EXE"));
}

TEST(Erasing, FromTheRootOnlyTheProductFilesGo) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c);
  harness::WriteHostFile(pc.c / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  harness::WriteHostFile(pc.c / "DOS" / "QV.EXE", "the user's");
  pc.RunRemoval(std::string(kToWarning) + "Enter " + std::string(kAfterErasing));
  EXPECT_EQ(HostNames(pc.c), (std::vector<std::string>{"AUTOEXEC.BAT", "DOS"}));
  EXPECT_TRUE(std::filesystem::exists(pc.c / "DOS" / "QV.EXE"));
}

TEST(Erasing, ReadOnlyHiddenAndSystemProductFilesAreErasedToo) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  pc.Build();
  pc.SetAttributes("C:\\QVMAIN\\QVMAIN.EXE", 0x02);
  pc.SetAttributes("C:\\QVMAIN\\QV.EXE", 0x01);
  pc.SetAttributes("C:\\QVMAIN\\QVPASS", 0x07);
  pc.RunRemoval(std::string(kToWarning) + "Enter " + std::string(kAfterErasing));
  EXPECT_TRUE(std::filesystem::is_empty(pc.c / "QVMAIN"));
  EXPECT_EQ(pc.BottomLines(4).front(),
            "The Quorvane program files have been removed from the system.");
}

// A file the system will not let go of is reported by name, and what the removal says at its
// end does not claim that every file went.
TEST(Erasing, AFileThatCannotBeErasedIsReportedAndNotPassedOver) {
  // A refused erase, and a refused search: that says nothing about the file, which may well
  // still be there. A search that says "no such file" for it: its attributes tell that it is
  // there, and the erase (which searches for its file) answers as DOS does.
  struct Case {
    std::string_view fault, reason;
  } cases[] = {
      {"C:delete:QVLOG:error=5", "Access denied"},
      {"C:find:QVLOG:error=5", "Access denied"},
      {"C:find:QVLOG:error=18", "File not found"},
  };
  for (const auto& [fault, reason] : cases) {
    SCOPED_TRACE(fault);
    ProductPc pc;
    harness::WriteProductFiles(pc.c / "QVMAIN");
    harness::WriteHostFile(pc.c / "AUTOEXEC.QV", "PATH C:\\DOS\r\n");
    pc.Build();
    ASSERT_EQ(pc.builder.files->file_system().drives().AddFault(fault), "");
    pc.RunRemoval(std::string(kToWarning) + "Enter !dump problem x !dump restore N x");
    EXPECT_EQ(harness::BoxLines(pc.snapshots.at("problem")),
              (std::vector<std::string>{"Unable to erase QVLOG.", std::string(reason),
                                        "Please delete it after the removal."}));
    EXPECT_EQ(HostNames(pc.c / "QVMAIN"), (std::vector<std::string>{"QVLOG"}));
    EXPECT_EQ(harness::TrimRight(pc.snapshots.at("restore").Text(5, 5, 70)),
              "  Some of the Quorvane program files could not be removed.");
    EXPECT_EQ(pc.BottomLines(4).front(),
              "Some of the Quorvane program files could not be removed.");
  }
}

// The target directory may lie on a drive that the drive screen did not check.
TEST(Erasing, AWriteProtectedDriveGivesReportsNotDosPrompts) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  pc::DriveConfig d;
  d.path = pc.builder.Folder("d");
  d.write_protected = true;
  harness::WriteHostFile(d.path / "QV" / "QVMAIN.EXE", "QVMAIN");
  harness::WriteHostFile(d.path / "QV" / "QVPASS", "QVPASS");
  pc.builder.Configure('D', d);
  pc.RunRemoval("Enter " + harness::Retype("D:\\QV") + "Enter Enter !dump first x !dump second x " +
                std::string(kAfterErasing));
  EXPECT_EQ(harness::BoxLines(pc.snapshots.at("first")),
            (std::vector<std::string>{"Unable to erase QVMAIN.EXE", "Write protect violation",
                                      "Please delete it after the removal."}));
  EXPECT_EQ(harness::BoxLines(pc.snapshots.at("second")).front(), "Unable to erase QVPASS.");
  EXPECT_EQ(HostNames(d.path / "QV"), (std::vector<std::string>{"QVMAIN.EXE", "QVPASS"}));
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(pc.snapshots.at("first").Row(row).find("Abort"), std::string::npos) << row;
}

}  // namespace
}  // namespace removal
