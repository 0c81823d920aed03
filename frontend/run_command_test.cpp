#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "frontend/commands.h"
#include "harness/test_pc.h"
#include "world/standard_programs.h"

namespace frontend {
namespace {

using pc::testing::ReadHostFile;

void Spit(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = dir_.path() / "a";
    std::filesystem::create_directories(drive_);
    auto file = pc::BuildProgramFile(world::HelloProgram());
    Spit(drive_ / "HELLO.EXE", std::string(file.begin(), file.end()));
  }

  int Run(const std::string& keys, std::vector<std::string> extra = {}) {
    Spit(dir_.path() / "keys", keys);
    std::vector<std::string> args = {
        "--drive",      "A:" + drive_.string(), "--keys",  (dir_.path() / "keys").string(),
        "--screen",     Out("screen"),          "--attrs", Out("attrs"),
        "--transcript", Out("transcript"),      "--log",   Out("log"),
        "--report",     Out("report")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("HELLO");
    std::ostringstream out;
    err_.str("");
    return RunCommand(args, out, err_);
  }
  std::string Out(const std::string& name) { return (dir_.path() / name).string(); }
  std::string Read(const std::string& name) { return ReadHostFile(dir_.path() / name); }

  pc::testing::TempDir dir_;
  std::filesystem::path drive_;
  std::ostringstream err_;
};

TEST_F(RunTest, WritesScreenAttributesTranscriptLogAndReport) {
  EXPECT_EQ(Run("x\n"), 0);
  std::string screen = Read("screen");
  ASSERT_EQ(screen.size(), 25u * 81u);  // the screen holds only ASCII here
  EXPECT_EQ(screen.substr(0, 81), "Hello from qvpc.  Press a key:" + std::string(50, ' ') + "\n");
  EXPECT_EQ(screen.substr(81, 16), "You pressed 'x'.");
  std::string attrs = Read("attrs");
  ASSERT_EQ(attrs.size(), 25u * 161u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(attrs.substr(2 * i, 2), "07");
  EXPECT_EQ(Read("transcript"), "Hello from qvpc.  Press a key: \r\nYou pressed 'x'.\r\n");
  EXPECT_EQ(Read("log"), "load HELLO.EXE tail \"\" ok\nend HELLO.EXE code 0\n");
  EXPECT_EQ(Read("report"),
            "{\"exit\":0,\"ended\":\"exit\",\"cursor\":{\"row\":3,\"column\":1,\"visible\":true},"
            "\"drive\":\"A\",\"dir\":\"\\\\\"}\n");
}

TEST_F(RunTest, KeysRunningOutEndsWith255) {
  EXPECT_EQ(Run("# nothing to type\n"), 255);
  EXPECT_NE(Read("report").find("\"ended\":\"keys-ran-out\""), std::string::npos);
  EXPECT_NE(err_.str().find("ran out"), std::string::npos);
}

TEST_F(RunTest, DumpIsWrittenWhenTheProgramWaits) {
  EXPECT_EQ(Run("!dump " + Out("first") + "\nEnter\n"), 0);
  std::string first = ReadHostFile(Out("first") + ".screen");
  EXPECT_EQ(first.substr(0, 31), "Hello from qvpc.  Press a key: ");
  EXPECT_EQ(first.substr(81, 10), std::string(10, ' '));  // before the key was delivered
  EXPECT_EQ(ReadHostFile(Out("first") + ".attrs").size(), 25u * 161u);
}

TEST_F(RunTest, BadCommandLinesAndScriptsExitWith2) {
  EXPECT_EQ(Run("x", {"--adapter", "tandy"}), 2);
  EXPECT_NE(err_.str().find("tandy"), std::string::npos);
  EXPECT_EQ(Run("NoSuchKey"), 2);
  EXPECT_NE(err_.str().find("NoSuchKey"), std::string::npos);
}

TEST_F(RunTest, AMissingCommandIsQvpcsFailure) {
  std::filesystem::remove(drive_ / "HELLO.EXE");
  EXPECT_EQ(Run("x"), 255);
  EXPECT_NE(Read("report").find("\"ended\":\"error\""), std::string::npos);
}

}  // namespace
}  // namespace frontend
