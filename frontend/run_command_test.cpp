#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "frontend/commands.h"
#include "harness/test_pc.h"
#include "pc/drives/fat_format.h"
#include "world/standard_programs.h"

namespace frontend {
namespace {

using harness::ReadHostFile;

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

  harness::TempDir dir_;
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
  // The screen it waited on is named by its cursor's line, as --record's "# waits:" names it.
  EXPECT_EQ(err_.str(),
            "qvpc run: the key script ran out while the program waited for a key, on the screen "
            "showing \"Hello from qvpc.  Press a key:\"\n");
  EXPECT_NE(Read("report").find("on the screen showing \\\"Hello from qvpc.  Press a key:\\\""),
            std::string::npos)
      << Read("report");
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

// Every output file is checked before the run: one that cannot be written stops qvpc at once
// with status 2 and one line, before the program runs, and what is there is left alone.
TEST_F(RunTest, AnOutputFileThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  const std::string missing = Out("no-such-folder") + "/out";
  std::filesystem::create_directories(dir_.path() / "folder");
  Spit(dir_.path() / "kept", "old bytes");
  std::filesystem::permissions(dir_.path() / "kept", std::filesystem::perms::owner_read);
  const bool root = geteuid() == 0;  // root writes a read-only file
  struct Case {
    std::string option;
    std::string path;
    std::string reason;
  } cases[] = {
      {"--screen", missing, "No such file or directory"},
      {"--attrs", Out("folder"), "Is a directory"},
      {"--transcript", missing, "No such file or directory"},
      {"--log", missing, "No such file or directory"},
      {"--report", missing, "No such file or directory"},
      {"--png", missing, "No such file or directory"},
      {"--cast", root ? missing : Out("kept"),
       root ? "No such file or directory" : "Permission denied"},
      // On the terminal only, but checked before qvpc looks for one.
      {"--record", missing, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    std::filesystem::remove(Out("run.log"));
    std::vector<std::string> args = {"--drive", "A:" + drive_.string(), c.option, c.path};
    if (c.option != "--record") {
      Spit(dir_.path() / "keys", "x\n");
      args.insert(args.end(), {"--keys", Out("keys"), "--log", Out("run.log")});
      if (c.option == "--log") args.resize(args.size() - 2);
    }
    args.push_back("HELLO");
    std::ostringstream out, err;
    EXPECT_EQ(RunCommand(args, out, err), 2);
    EXPECT_EQ(err.str(), "qvpc run: cannot write " + c.path + ": " + c.reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(Out("run.log")));  // the program never ran
  }
  EXPECT_EQ(Read("kept"), "old bytes");
  EXPECT_FALSE(std::filesystem::exists(Out("no-such-folder")));

  // An output file is never the run's own disk image or key script, under any name.
  const std::filesystem::path image = dir_.path() / "b.img";
  ASSERT_EQ(pc::WriteBlankImage(image, pc::FloppyLayout(pc::FloppyFormat::k1440K), {}), "");
  const std::string disk = Read("b.img");
  std::filesystem::create_symlink(dir_.path() / "keys", dir_.path() / "keys-link");
  EXPECT_EQ(Run("x\n", {"--drive", "B:" + image.string(), "--png", image.string()}), 2);
  EXPECT_EQ(err_.str(),
            "qvpc run: cannot write " + image.string() + ": it is the disk image of drive B:\n");
  EXPECT_EQ(Read("b.img"), disk);
  EXPECT_EQ(Run("x\n", {"--cast", Out("keys-link")}), 2);
  EXPECT_EQ(err_.str(), "qvpc run: cannot write " + Out("keys-link") + ": it is the key script\n");
  EXPECT_EQ(Read("keys"), "x\n");

  // So are the files of a !dump, named by the script's line.
  EXPECT_EQ(Run("x\n!dump " + missing + "\nEnter\n"), 2);
  EXPECT_EQ(err_.str(), "qvpc run: " + Out("keys") + ": line 2: !dump " + missing +
                            ": cannot write " + missing + ".screen: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(Out("log")));
}

TEST_F(RunTest, AMissingCommandIsQvpcsFailure) {
  std::filesystem::remove(drive_ / "HELLO.EXE");
  EXPECT_EQ(Run("x"), 255);
  EXPECT_NE(Read("report").find("\"ended\":\"error\""), std::string::npos);
}

}  // namespace
}  // namespace frontend
