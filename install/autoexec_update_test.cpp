#include "install/autoexec_update.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/product_pc.h"
#include "pc/drives/disk_geometry.h"

namespace install {
namespace {

using harness::DialogueShows;
using harness::HostNames;
using harness::ProductPc;
using harness::Snapshot;
using harness::TextAt;
using harness::Typed;

constexpr int kText = 0x1F, kBar = 0x70;
constexpr std::string_view kQuestion = "  Do you want your AUTOEXEC.BAT file updated now? (Y/N) ";
const std::string kIndent(30, ' ');

// A fresh installation into the directory, up to the AUTOEXEC.BAT question.
std::string ToQuestion(const std::string& dir) {
  return "I Enter Alt+C " + Typed(dir) + "Enter Enter Enter Enter ";
}

const std::initializer_list<harness::WindowLine> kExplanation = {
    {5, "  The Quorvane program files have been successfully installed."},
    {6, "  In order to provide boot-up protection, an instruction calling"},
    {7, "  Quorvane (QV) must be placed in your AUTOEXEC.BAT file."},
    {9, "  This installation program is prepared to make the necessary"},
    {10, "  changes.  The original file will be saved as AUTOEXEC.QV and"},
    {11, "  the following instructions will be added to AUTOEXEC.BAT:"},
};

TEST(AutoexecScreen, ProposesFourLinesForDriveCAndFiveForOthers) {
  struct Case {
    std::string dir;
    std::vector<std::pair<int, std::string>> proposed;
  } cases[] = {
      {"C:\\QVMAIN", {{13, "ECHO OFF"}, {14, "CD\\QVMAIN"}, {15, "QV"}, {16, "CD\\"}}},
      {"D:\\QV", {{12, "ECHO OFF"}, {13, "D:"}, {14, "CD\\QV"}, {15, "QV"}, {16, "CD\\"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    ProductPc pc;
    pc.builder.ConfigOf('D');
    pc.Run(ToQuestion(c.dir) + "!dump question N x Esc");
    const Snapshot& s = pc.snapshots.at("question");
    for (int row = 12; row <= 16; ++row) {
      std::string expected = "";
      for (const auto& [r, text] : c.proposed)
        if (r == row) expected = kIndent + text;
      expected.resize(70, ' ');
      EXPECT_TRUE(TextAt(s, row, 5, expected, kText));
    }
    EXPECT_TRUE(DialogueShows(s, kText, kExplanation, {12, 13, 14, 15, 16, 18}));
    EXPECT_TRUE(TextAt(s, 18, 5, kQuestion, kText));
    EXPECT_TRUE(TextAt(s, 18, 5 + static_cast<int>(kQuestion.size()), "Y", kBar));
    EXPECT_EQ(s.beeps, 2);  // the colour question's and this screen's
  }
}

TEST(AutoexecUpdate, PutsTheFiveLinesOnTopAndKeepsTheOldFile) {
  const std::string c_lines = "ECHO OFF\r\nC:\r\nCD\\QVMAIN\r\nQV\r\nCD\\\r\n";
  struct Case {
    std::string name;
    std::optional<std::string> old_file;
    std::string dir, answer, expected;
  } cases[] = {
      {"none", std::nullopt, "C:\\QVMAIN", "Y", c_lines},
      {"two lines", "PROMPT $P$G\r\nPATH C:\\DOS\r\n", "C:\\QVMAIN", "Enter",
       c_lines + "PROMPT $P$G\r\nPATH C:\\DOS\r\n"},
      {"empty lines at the end", "A\r\nB\r\n\r\n\r\n", "C:\\QVMAIN", "y", c_lines + "A\r\nB\r\n"},
      {"no line end", "ECHO ON", "C:\\QVMAIN", "Y", c_lines + "ECHO ON\r\n"},
      {"empty", "", "C:\\QVMAIN", "Y", c_lines},
      {"target D", "PATH C:\\DOS\r\n", "D:\\QV", "x Y",
       "ECHO OFF\r\nD:\r\nCD\\QV\r\nQV\r\nCD\\\r\nPATH C:\\DOS\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductPc pc;
    pc.builder.ConfigOf('D');
    if (c.old_file) pc.Write('C', "AUTOEXEC.BAT", *c.old_file);
    pc.Run(ToQuestion(c.dir) + c.answer + " !dump bootmoat Esc");
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), c.expected);
    EXPECT_EQ(pc.Exists('C', "AUTOEXEC.QV"), c.old_file.has_value());
    if (c.old_file) {
      EXPECT_EQ(pc.Read('C', "AUTOEXEC.QV"), *c.old_file);
    }
    const Snapshot& s = pc.snapshots.at("bootmoat");
    EXPECT_TRUE(
        TextAt(s, 5, 5, "  You are now ready to install the hard disk protection program,", kText));
    EXPECT_EQ(s.beeps, 2);
  }
}

TEST(AutoexecUpdate, InstallingTwicePutsTheLinesInTwice) {
  ProductPc pc;
  const std::string old_file = "PATH C:\\DOS\r\n";
  const std::string lines = "ECHO OFF\r\nC:\r\nCD\\QVMAIN\r\nQV\r\nCD\\\r\n";
  pc.Write('C', "AUTOEXEC.BAT", old_file);
  pc.Run(ToQuestion("C:\\QVMAIN") + "Y Esc");
  ASSERT_EQ(pc.Read('C', "AUTOEXEC.BAT"), lines + old_file);
  // Declining Bootmoat left the user on drive C; INSTALL is started from A: again.
  pc.builder.files->file_system().SelectDisk(0);
  pc.Run("I Enter Enter Enter Enter Enter Y Esc");  // the update of the first installation
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), lines + lines + old_file);
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.QV"), lines + old_file);
}

// What a run stopped between two renames (its disk gone) or whose last erase was refused left:
// the next run's AUTOEXEC step first completes it, answered Y or N, then goes on as usual.
TEST(AutoexecUpdate, WhatAStoppedRewriteLeftIsCompletedFirst) {
  const std::string lines = "ECHO OFF\r\nC:\r\nCD\\QVMAIN\r\nQV\r\nCD\\\r\n";
  const std::string old_file = "PATH C:\\DOS\r\n", earlier = "an earlier copy\r\n";
  const std::string done = lines + old_file;  // what the stopped run was making
  struct Case {
    std::string name;
    std::map<std::string, std::string> left;
    std::string answer, bat, qv;
  } cases[] = {
      {"stopped before the new file took the name",
       {{"AUTOEXEC.QV", old_file}, {"AUTOEXEC.$QV", done}},
       "Y",
       lines + done,
       done},
      {"the same, answered N",
       {{"AUTOEXEC.QV", old_file}, {"AUTOEXEC.$QV", done}},
       "N x",
       done,
       old_file},
      {"the same, the earlier copy aside",
       {{"AUTOEXEC.QV", old_file}, {"AUTOEXEC.$QV", done}, {"AUTOEXEC.$QB", earlier}},
       "N x",
       done,
       old_file},
      {"stopped with the earlier copy aside",
       {{"AUTOEXEC.BAT", old_file}, {"AUTOEXEC.$QV", done}, {"AUTOEXEC.$QB", earlier}},
       "N x",
       old_file,
       earlier},
      {"the earlier copy's erase refused",
       {{"AUTOEXEC.BAT", done}, {"AUTOEXEC.QV", old_file}, {"AUTOEXEC.$QB", earlier}},
       "Y",
       lines + done,
       done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductPc pc;
    for (const auto& [name, bytes] : c.left) pc.Write('C', name, bytes);
    pc.Run(ToQuestion("C:\\QVMAIN") + c.answer + " Esc");
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), c.bat);
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.QV"), c.qv);
    EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.$QB"));
    if (c.answer == "Y") {
      EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.$QV"));
    }
  }
}

TEST(AutoexecUpdate, NoLeavesDriveCAsItWas) {
  ProductPc pc;
  pc.Write('C', "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  pc.Run(ToQuestion("C:\\QVMAIN") + "N !dump notice x !dump bootmoat Esc");
  const Snapshot& s = pc.snapshots.at("notice");
  EXPECT_TRUE(DialogueShows(
      s, kText,
      {
          {5, "  The Quorvane program files have been successfully installed."},
          {6, "  In order to provide boot-up protection, an instruction calling"},
          {7, "  Quorvane (QV) must be placed in your AUTOEXEC.BAT file."},
          {9, "  This installation program is prepared to make the necessary"},
          {10, "  changes.  The original file will be saved as AUTOEXEC.QV and"},
          {11, "  the following instructions will be added to AUTOEXEC.BAT:"},
          {13, kIndent + "ECHO OFF"},
          {14, kIndent + "CD\\QVMAIN"},
          {15, kIndent + "QV"},
          {16, kIndent + "CD\\"},
          {18, "  The AUTOEXEC file was NOT updated.  Although you can run Quorvane"},
          {19, " from the DOS prompt, you will not get the intended boot-up"},
          {20, "  protection until you make the recommended changes to your AUTOEXEC."},
          {22, "  Press any key to continue..."},
      }));
  EXPECT_EQ(s.beeps, 3);
  EXPECT_TRUE(TextAt(pc.snapshots.at("bootmoat"), 5, 5, "  You are now ready", kText));
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.QV"));
}

TEST(AutoexecUpdate, AFailureIsReportedAndLeavesDriveCAsItWas) {
  // Drive C nearly full, the target on D: the old file fits, the longer new one does not.
  const uint64_t c_size = 200 * 1024;
  const pc::GeometryResult g = pc::ComputeGeometry({true, c_size, 512, 1, std::nullopt});
  ASSERT_TRUE(g.geometry) << g.error;
  std::string long_file;
  for (int i = 0; i < 50; ++i) long_file += "REM 45678901234567\r\n";  // 1000 bytes, 2 clusters
  const size_t filler = (size_t{g.geometry->total_clusters} - 2 - 2) * 512;
  const std::string old_file = "PATH C:\\DOS\r\n";

  struct Case {
    std::string name;
    std::string fault;
    std::string old_file;
    std::optional<std::string> old_copy;  // an AUTOEXEC.QV of an earlier installation
  } cases[] = {
      {"unreadable", "C:open:AUTOEXEC.BAT:error=5", old_file, std::nullopt},
      {"drive not ready while searching", "C:find:AUTOEXEC.BAT:device=2", old_file, std::nullopt},
      // DOS gives the refused search "no more files" in AX; its extended error says 5.
      {"search refused", "C:find:AUTOEXEC.BAT:error=5", old_file, std::nullopt},
      {"disk full while writing", "", long_file, std::nullopt},
      // Room for 41 bytes: the new file of 41 + 14 bytes does not fit beside the old one.
      {"disk full after 41 bytes", "C:full-after=41", old_file, std::nullopt},
      {"read fault", "C:read:1:device=11", old_file, "an earlier copy\r\n"},
      {"the earlier copy will not step aside", "C:rename:AUTOEXEC.QV:error=5", old_file,
       "an earlier copy\r\n"},
      {"the old file will not move", "C:rename:AUTOEXEC.BAT:error=5", old_file, std::nullopt},
      {"the old file will not move, an earlier copy", "C:rename:AUTOEXEC.BAT:error=5", old_file,
       "an earlier copy\r\n"},
      {"the new file will not take the name", "C:rename:AUTOEXEC.$QV:error=5", old_file,
       std::nullopt},
      {"the new file will not take the name, an earlier copy", "C:rename:AUTOEXEC.$QV:error=5",
       old_file, "an earlier copy\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductPc pc;
    pc.builder.ConfigOf('D');
    if (!c.fault.empty()) pc.Fault(c.fault);
    if (c.old_file == long_file) {
      pc::DriveConfig& disk = pc.builder.ConfigOf('C');
      disk.size_bytes = c_size;
      disk.bytes_per_sector = 512;
      disk.sectors_per_cluster = 1;
      pc.Write('C', "FILLER.DAT", std::string(filler, 'f'));
    }
    pc.Write('C', "AUTOEXEC.BAT", c.old_file);
    if (c.old_copy) pc.Write('C', "AUTOEXEC.QV", *c.old_copy);
    pc.Run(ToQuestion("D:\\QV") + "Y !dump problem Enter !dump bootmoat Esc");
    const Snapshot& s = pc.snapshots.at("problem");
    EXPECT_NE(s.Row(11).find("Unable to access C:\\AUTOEXEC.BAT"), std::string::npos) << s.Row(11);
    EXPECT_NE(s.Row(12).find("The AUTOEXEC file will NOT be updated."), std::string::npos);
    EXPECT_EQ(s.beeps, 3);
    EXPECT_TRUE(TextAt(pc.snapshots.at("bootmoat"), 5, 5, "  You are now ready", kText));
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), c.old_file);
    if (c.old_copy) {
      EXPECT_EQ(pc.Read('C', "AUTOEXEC.QV"), *c.old_copy);
    } else {
      EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.QV"));
    }
    EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.$QV"));
    EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.$QB"));
  }
}

// A read-only AUTOEXEC.QV is one the user keeps, and so is a read-only AUTOEXEC.BAT: the copy
// onto the one or the write of the other is refused, the update is reported as not made, and
// both files keep their bytes and attributes. So with a hidden or system file, which DOS's
// create will not replace either.
TEST(AutoexecUpdate, AFileACreateCouldNotReplaceIsKeptAndTheUpdateNotMade) {
  struct Case {
    std::string file;
    uint16_t attributes;
  } cases[] = {
      {"AUTOEXEC.QV", 0x21},
      {"AUTOEXEC.QV", 0x02},
      {"AUTOEXEC.BAT", 0x01},
      {"AUTOEXEC.BAT", 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.attributes));
    ProductPc pc;
    const std::string old_file = "PATH C:\\DOS\r\n", kept = "the copy the user keeps\r\n";
    pc.Write('C', "AUTOEXEC.BAT", old_file);
    pc.Write('C', "AUTOEXEC.QV", kept);
    pc.SetAttributes("C:\\" + c.file, c.attributes);
    const int batch_attributes = pc.Attributes("C:\\AUTOEXEC.BAT");
    const int backup_attributes = pc.Attributes("C:\\AUTOEXEC.QV");
    pc.Run(ToQuestion("C:\\QVMAIN") + "Y !dump problem Enter !dump bootmoat Esc");
    const Snapshot& s = pc.snapshots.at("problem");
    EXPECT_NE(s.Row(11).find("Unable to access C:\\AUTOEXEC.BAT"), std::string::npos) << s.Row(11);
    EXPECT_NE(s.Row(12).find("The AUTOEXEC file will NOT be updated."), std::string::npos);
    EXPECT_TRUE(TextAt(pc.snapshots.at("bootmoat"), 5, 5, "  You are now ready", kText));
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), old_file);
    EXPECT_EQ(pc.Read('C', "AUTOEXEC.QV"), kept);
    EXPECT_EQ(pc.Attributes("C:\\AUTOEXEC.BAT"), batch_attributes);
    EXPECT_EQ(pc.Attributes("C:\\AUTOEXEC.QV"), backup_attributes);
    EXPECT_EQ(HostNames(pc.Host('C', "")),
              (std::vector<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.QV", "QVMAIN"}));
  }
}

}  // namespace
}  // namespace install
