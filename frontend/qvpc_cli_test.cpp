// The qvpc command as outside tests use it: the real binary, its files and its exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pc/test_pc.h"

namespace frontend {
namespace {

using pc::testing::ReadHostFile;

class QvpcCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* qvpc = std::getenv("QVPC");
    if (qvpc == nullptr || *qvpc == '\0') GTEST_SKIP() << "QVPC is not set";
    qvpc_ = qvpc;
    ASSERT_EQ(Run("mkdist " + Q(dir_.path() / "media") + " > /dev/null"), 0);
    std::filesystem::create_directories(dir_.path() / "c");
  }

  static std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

  int Run(const std::string& args) {
    int status = std::system((qvpc_ + " " + args).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pc::testing::TempDir dir_;
  std::string qvpc_;
};

TEST_F(QvpcCli, AScriptedInstallationEndsWithTheLaunchersCodeAndLeavesItsFiles) {
  std::ofstream(dir_.path() / "keys")
      << "I Enter Enter   # menu, warning, C:\\QVMAIN\n"
         "Enter Space     # source drive A:, the disk is in\n"
         "Enter Enter     # colour monitor, AUTOEXEC.BAT\n"
         "Enter !insert A: "
      << (dir_.path() / "media" / "bootmoat").string() << "\nSpace\n";
  const auto d = dir_.path();
  int exit = Run("run --drive A:" + (d / "media" / "quorvane").string() + " --drive C:" +
                 (d / "c").string() + " --keys " + Q(d / "keys") + " --log " + Q(d / "log") +
                 " --report " + Q(d / "report") + " --screen " + Q(d / "screen") + " A:INSTALL");
  EXPECT_EQ(exit, 0);  // INSTALL's own return code
  std::string log = ReadHostFile(d / "log");
  EXPECT_NE(log.find("end QVCOPY.EXE code 131\n"), std::string::npos) << log;
  EXPECT_NE(log.find("load BMOAT.EXE tail \"/BMI=C\" ok\n"), std::string::npos) << log;
  EXPECT_NE(log.find("media A:"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(d / "c" / "QVMAIN" / "QVMAIN.EXE"));
  EXPECT_TRUE(std::filesystem::exists(d / "c" / "BMDRVR.SYS"));
  EXPECT_NE(ReadHostFile(d / "report").find("\"ended\":\"exit\""), std::string::npos);
  EXPECT_EQ(ReadHostFile(d / "screen").size() >= 25u * 81u, true);

  // The inspector reads what the installation left.
  EXPECT_EQ(Run("inspect " + Q(d / "c" / "QVMAIN" / "QVPROF") + " > " + Q(d / "prof")), 0);
  EXPECT_NE(ReadHostFile(d / "prof").find("qvpassDir=C:\\QVMAIN\n"), std::string::npos);
  EXPECT_NE(ReadHostFile(d / "prof").find("minPasswordLen=4\n"), std::string::npos);
}

// The example key scripts of the README stay true: installation, then removal, on one PC.
TEST_F(QvpcCli, TheExampleScriptsInstallAndRemove) {
  const auto d = dir_.path();
  struct Case {
    const char* script;
    const char* qvcopy_end;
    const char* bmoat;
  } cases[] = {
      {"fresh-install.keys", "end QVCOPY.EXE code 131\n", "load BMOAT.EXE tail \"/BMI=C\" ok\n"},
      {"removal.keys", "end QVCOPY.EXE code 195\n", "load BMOAT.EXE tail \"/BMR=C\" ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string keys = ReadHostFile(std::filesystem::path(QV_SOURCE_DIR) / "examples" / c.script);
    const std::string media_in_build = "build/release/media";
    ASSERT_NE(keys.find(media_in_build), std::string::npos);
    keys.replace(keys.find(media_in_build), media_in_build.size(), (d / "media").string());
    std::ofstream(d / "keys") << keys;
    EXPECT_EQ(Run("run --drive A:" + (d / "media" / "quorvane").string() +
                  " --drive C:" + (d / "c").string() + " --keys " + Q(d / "keys") + " --log " +
                  Q(d / "log") + " A:INSTALL"),
              0);
    std::string log = ReadHostFile(d / "log");
    EXPECT_NE(log.find(c.qvcopy_end), std::string::npos) << log;
    EXPECT_NE(log.find(c.bmoat), std::string::npos) << log;
  }
  EXPECT_FALSE(std::filesystem::exists(d / "c" / "QVMAIN" / "QVMAIN.EXE"));
}

TEST_F(QvpcCli, KeysRunningOutAndBadCommandLines) {
  std::ofstream(dir_.path() / "keys") << "I\n";
  const auto d = dir_.path();
  EXPECT_EQ(Run("run --drive A:" + (d / "media" / "quorvane").string() + " --keys " +
                Q(d / "keys") + " --report " + Q(d / "report") + " A:INSTALL 2> /dev/null"),
            255);
  EXPECT_NE(ReadHostFile(d / "report").find("\"ended\":\"keys-ran-out\""), std::string::npos);
  EXPECT_EQ(Run("run --nonsense A:INSTALL 2> /dev/null"), 2);
  EXPECT_EQ(Run("inspect " + Q(d / "nothing-here") + " 2> /dev/null"), 1);
}

}  // namespace
}  // namespace frontend
