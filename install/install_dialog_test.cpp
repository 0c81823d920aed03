#include "install/install_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/product_pc.h"

namespace install {
namespace {

using harness::HostNames;
using harness::PlainSettings;
using harness::ProductPc;
using harness::Typed;

const std::vector<std::string> kProgramFiles = {"QV.EXE", "QVMAIN.EXE", "QVDIM.COM", "QVSAVE.SCR",
                                                "QVNOTES.EXE"};

const std::vector<std::string> kInstalled = {"QV.EXE", "QVDIM.COM",  "QVKEYS.DBF",
                                             "QVLOG",  "QVMAIN.EXE", "QVNOTES.EXE",
                                             "QVPROF", "QVSAVE.SCR", "QVUSERS.DBF"};

TEST(Installation, FreshIntoQvmainEndsWithTheLauncherStartingBootmoat) {
  ProductPc pc;
  pc.Write('C', "AUTOEXEC.BAT", "PROMPT $P$G\r\nPATH C:\\DOS\r\n");
  pc.Run(
      "I "      // the menu
      "Enter "  // the warning
      "Enter "  // C:\QVMAIN
      "Enter "  // from drive A
      "Enter "  // the disk is in
      "Enter "  // a colour monitor
      "Y "      // AUTOEXEC.BAT
      "Enter "  // Bootmoat
      "!insert A: bootmoat\n"
      "Enter");
  EXPECT_FALSE(pc.keys_ran_out);
  EXPECT_EQ(pc.keys_left, 0u);
  EXPECT_EQ(pc.ExitCode(), 131);
  EXPECT_EQ(pc.BmoatTails(), (std::vector<std::string>{"/BMI=C"}));
  EXPECT_TRUE(pc.Exists('C', "BMDRVR.SYS"));

  EXPECT_EQ(HostNames(pc.Host('C', "QVMAIN")), kInstalled);
  for (const std::string& name : kProgramFiles)
    EXPECT_EQ(pc.Read('C', "QVMAIN\\" + name), pc.Read('A', name)) << name;
  for (std::string_view name : {"QVKEYS.DBF", "QVUSERS.DBF", "QVLOG"})
    EXPECT_EQ(pc.Read('C', "QVMAIN\\" + std::string(name)), pc.Read('A', std::string(name)));
  EXPECT_EQ(PlainSettings(pc.Read('C', "QVMAIN\\QVPROF")),
            (std::vector<std::string>{"colorMode=1", "qvpassDir=C:\\QVMAIN", "minPasswordLen=4",
                                      "blankDelay=300", "logEnabled=1"}));
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"),
            "ECHO OFF\r\nC:\r\nCD\\QVMAIN\r\nQV\r\nCD\\\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n");
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.QV"), "PROMPT $P$G\r\nPATH C:\\DOS\r\n");
  EXPECT_EQ(pc.CurrentDrive(), 'A');
  EXPECT_EQ(pc.CurrentDirectory('C'), "\\QVMAIN");
}

TEST(Installation, UpdateOfAnEarlierInstallationConvertsItsDataFiles) {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "QVMAIN");
  const std::string earlier_log = pc.Read('C', "QVMAIN\\QVLOG");
  pc.Run("I Enter Enter Enter Enter Enter Y Enter !insert A: bootmoat\nEnter");
  EXPECT_EQ(pc.ExitCode(), 131);
  EXPECT_EQ(pc.BmoatTails(), (std::vector<std::string>{"/BMI=C"}));
  EXPECT_EQ(HostNames(pc.Host('C', "QVMAIN")), kInstalled);
  for (const std::string& name : kProgramFiles)
    EXPECT_EQ(pc.Read('C', "QVMAIN\\" + name), pc.Read('A', name)) << name;
  // The earlier settings, brought to the current format; neither the colour question nor the
  // fresh installation's rules touched them.
  EXPECT_EQ(PlainSettings(pc.Read('C', "QVMAIN\\QVPROF")),
            (std::vector<std::string>{"colorMode=0", "qvpassDir=C:\\QVMAIN", "minPasswordLen=4",
                                      "blankDelay=120"}));
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVUSERS.DBF").size(), 2u + 2u * 108u);
  const std::string log = pc.Read('C', "QVMAIN\\QVLOG");
  EXPECT_EQ(log.size(), earlier_log.size());
  EXPECT_NE(log, earlier_log);
  EXPECT_NE(log, pc.Read('A', "QVLOG"));
}

TEST(Installation, OverwriteReplacesTheDataFilesAndAdaptsTheSettings) {
  ProductPc pc(pc::Adapter::kMda);
  pc.PutEarlierInstallation('C', "QVMAIN");
  pc.Run("I Enter Enter o Enter Enter N x Enter !insert A: bootmoat\nEnter");
  EXPECT_EQ(pc.ExitCode(), 131);
  EXPECT_EQ(HostNames(pc.Host('C', "QVMAIN")), kInstalled);  // no saved copies left
  for (std::string_view name : {"QVKEYS.DBF", "QVUSERS.DBF", "QVLOG"})
    EXPECT_EQ(pc.Read('C', "QVMAIN\\" + std::string(name)), pc.Read('A', std::string(name)));
  EXPECT_EQ(PlainSettings(pc.Read('C', "QVMAIN\\QVPROF")),
            (std::vector<std::string>{"colorMode=0", "qvpassDir=C:\\QVMAIN", "minPasswordLen=4",
                                      "blankDelay=300", "logEnabled=1"}));
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.BAT"));
}

TEST(Installation, TargetOnDriveDHandsOverDriveD) {
  ProductPc pc;
  pc.builder.ConfigOf('D');
  // A first entry whose parent directory is missing restarts the dialogue; the second is made.
  pc.Run("I Enter Alt+C " + Typed("D:\\PROGS\\QV") + "Enter Enter Enter Alt+C " + Typed("D:\\QV") +
         "Enter Enter Enter Enter Enter Enter !insert A: bootmoat\nEnter");
  EXPECT_EQ(pc.ExitCode(), 132);
  EXPECT_EQ(pc.BmoatTails(), (std::vector<std::string>{"/BMI=D"}));
  EXPECT_EQ(HostNames(pc.Host('D', "QV")), kInstalled);
  EXPECT_EQ(PlainSettings(pc.Read('D', "QV\\QVPROF"))[1], "qvpassDir=D:\\QV");
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.BAT"), "ECHO OFF\r\nD:\r\nCD\\QV\r\nQV\r\nCD\\\r\n");
  EXPECT_EQ(pc.CurrentDirectory('D'), "\\QV");
}

}  // namespace
}  // namespace install
