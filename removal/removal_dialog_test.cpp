#include "removal/removal_dialog.h"

#include <gtest/gtest.h>

#include "harness/product_pc.h"

namespace removal {
namespace {

using harness::ProductPc;

constexpr std::string_view kBatch = "PATH C:\\DOS\r\nPROMPT $P$G\r\n";

// The installation dialogue up to its AUTOEXEC.BAT question: Install, the warning, C:\QVMAIN
// (or what replaces it), the start drive A:, the program disk, the colour question.
std::string ToAutoexecQuestion(std::string_view path = {}) {
  std::string keys = "I Enter ";
  if (!path.empty()) keys += harness::Retype(path);
  return keys + "Enter Enter Enter Enter ";
}

struct Installed {
  ProductPc pc;
  explicit Installed(std::string_view install_keys, std::string_view batch = kBatch) {
    harness::WriteHostFile(pc.c / "AUTOEXEC.BAT", batch);
    pc.builder.Drive('D');
    pc.RunKeys(install_keys);
    // The user puts the program disk back into A: and makes A: current for the removal.
    EXPECT_EQ(pc.builder.files->InsertMedium('A', pc.a, false), "");
    pc.builder.files->file_system().SelectDisk(0);
  }
  std::string Batch() { return harness::ReadHostFile(pc.c / "AUTOEXEC.BAT"); }
};

using harness::HostNames;

TEST(WholeRemoval, AfterAnInstallationByTheInstallationDialogue) {
  ProductPc probe;  // for the Bootmoat disk's script line
  Installed i(ToAutoexecQuestion() + "Y Enter" + probe.InsertBootmoat() + "Enter");
  ProductPc& pc = i.pc;
  ASSERT_EQ(pc.ExitCode(), 131);
  ASSERT_TRUE(std::filesystem::exists(pc.c / "BMDRVR.SYS"));
  ASSERT_EQ(harness::ReadHostFile(pc.c / "AUTOEXEC.QV"), kBatch);
  ASSERT_NE(i.Batch(), kBatch);
  harness::WriteHostFile(pc.c / "QVMAIN" / "QVPASS", "kept by the product");
  harness::WriteHostFile(pc.c / "QVMAIN" / "MYNOTES.TXT", "the user's");

  EXPECT_EQ(pc.RunRemoval("Enter Enter Enter Enter Enter" + pc.InsertBootmoat() + "x"), 195);
  EXPECT_EQ(HostNames(pc.c / "QVMAIN"), (std::vector<std::string>{"MYNOTES.TXT"}));
  EXPECT_EQ(i.Batch(), kBatch);
  EXPECT_FALSE(std::filesystem::exists(pc.c / "AUTOEXEC.QV"));
  // The launcher ran Bootmoat's removal for drive C, which took its driver away.
  EXPECT_EQ(pc.BmoatTails(), (std::vector<std::string>{"/BMI=C", "/BMR=C"}));
  EXPECT_FALSE(std::filesystem::exists(pc.c / "BMDRVR.SYS"));
}

// An empty AUTOEXEC.BAT is saved as an empty AUTOEXEC.QV, and the removal puts it back: the
// start-up lines go.
TEST(WholeRemoval, AnEmptyAutoexecIsPutBackEmpty) {
  ProductPc probe;
  Installed i(ToAutoexecQuestion() + "Y Enter" + probe.InsertBootmoat() + "Enter", "");
  ProductPc& pc = i.pc;
  ASSERT_EQ(harness::ReadHostFile(pc.c / "AUTOEXEC.QV"), "");
  ASSERT_EQ(i.Batch(), "ECHO OFF\r\nC:\r\nCD\\QVMAIN\r\nQV\r\nCD\\\r\n");
  EXPECT_EQ(pc.RunRemoval("Enter Enter Enter Enter Enter" + pc.InsertBootmoat() + "x"), 195);
  EXPECT_TRUE(std::filesystem::exists(pc.c / "AUTOEXEC.BAT"));
  EXPECT_EQ(i.Batch(), "");
  EXPECT_FALSE(std::filesystem::exists(pc.c / "AUTOEXEC.QV"));
}

TEST(WholeRemoval, WithoutABackupTheWarningBoxWaitsForEnter) {
  ProductPc probe;
  // N at the AUTOEXEC.BAT question: no backup, AUTOEXEC.BAT as it was.
  Installed i(ToAutoexecQuestion() + "N x Enter" + probe.InsertBootmoat() + "Enter");
  ProductPc& pc = i.pc;
  ASSERT_FALSE(std::filesystem::exists(pc.c / "AUTOEXEC.QV"));
  EXPECT_EQ(pc.RunRemoval("Enter Enter Enter !dump box Esc x Y !dump still Enter Enter" +
                          pc.InsertBootmoat() + "x"),
            195);
  for (const char* name : {"box", "still"})
    EXPECT_EQ(pc.snapshots.at(name).Text(8, 36, 8), "WARNING!") << name;
  EXPECT_EQ(i.Batch(), kBatch);
  EXPECT_EQ(HostNames(pc.c / "QVMAIN"), std::vector<std::string>{});
  EXPECT_EQ(pc.BmoatTails().back(), "/BMR=C");
}

TEST(WholeRemoval, WithoutBootmoatsDriverTheLauncherStartsNothing) {
  // Esc on the installation's Bootmoat screen: Bootmoat is not installed.
  Installed i(ToAutoexecQuestion() + "Y Esc");
  ProductPc& pc = i.pc;
  ASSERT_FALSE(std::filesystem::exists(pc.c / "BMDRVR.SYS"));
  EXPECT_EQ(pc.RunRemoval("Enter Enter Enter Enter"), 2);
  EXPECT_EQ(pc.BmoatTails(), std::vector<std::string>{});
  EXPECT_EQ(i.Batch(), kBatch);
  EXPECT_EQ(HostNames(pc.c / "QVMAIN"), std::vector<std::string>{});
  const std::vector<std::string> note = {
      "The Quorvane program files have been removed from the system.", "",
      "Note: The hard disk protection program (BMOAT) does not appear to",
      "be installed on the system, so no action was taken to remove it."};
  EXPECT_EQ(pc.BottomLines(note.size()), note);
}

TEST(WholeRemoval, AProductDirectoryOnDriveD) {
  ProductPc probe;
  Installed i(ToAutoexecQuestion("D:\\QVMAIN") + "Y Enter" + probe.InsertBootmoat() + "Enter");
  ProductPc& pc = i.pc;
  const auto d = pc.builder.ConfigOf('D').path;
  ASSERT_EQ(pc.ExitCode(), 132);
  ASSERT_TRUE(std::filesystem::exists(d / "QVMAIN" / "QVMAIN.EXE"));
  EXPECT_EQ(
      pc.RunRemoval("D Enter !dump found Enter Enter Enter Enter" + pc.InsertBootmoat() + "x"),
      196);
  EXPECT_EQ(harness::TrimRight(pc.snapshots.at("found").Text(6, 5, 70)), "  D:\\QVMAIN directory.");
  EXPECT_EQ(HostNames(d / "QVMAIN"), std::vector<std::string>{});
  EXPECT_EQ(i.Batch(), kBatch);
  EXPECT_EQ(pc.BmoatTails(), (std::vector<std::string>{"/BMI=D", "/BMR=D"}));
}

}  // namespace
}  // namespace removal
