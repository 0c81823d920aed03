#include "install/settings_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/product_pc.h"

namespace install {
namespace {

using harness::DialogueShows;
using harness::HostNames;
using harness::PlainSettings;
using harness::ProductPc;
using harness::ScrambledSettings;
using harness::Snapshot;
using harness::TextAt;
using harness::TextLines;
using harness::Typed;

constexpr int kText = 0x1F, kBar = 0x70;
constexpr std::string_view kColourQuestion =
    "  Is there a color monitor connected to this system (Y/N)? ";

// A fresh installation into C:\QVMAIN up to the first screen after the copy.
constexpr std::string_view kFreshCopy = "I Enter Enter Enter Enter ";
// Past the AUTOEXEC.BAT question with N, then Esc on the Bootmoat screen.
constexpr std::string_view kSkipTheRest = "N x Esc";

TEST(FreshSettings, ColourQuestionSetsTheColourModeAndTheOtherRulesApply) {
  struct Case {
    pc::Adapter adapter;
    std::string answer;
    char colour;
    int beeps_after;  // the question's beeps and the AUTOEXEC.BAT screen's
  } cases[] = {
      {pc::Adapter::kVga, "Enter", '1', 2}, {pc::Adapter::kVga, "y", '1', 2},
      {pc::Adapter::kVga, "N", '0', 2},     {pc::Adapter::kVga, "x F1 n", '0', 4},
      {pc::Adapter::kCga, "Y", '1', 2},     {pc::Adapter::kMda, "", '0', 1},
      {pc::Adapter::kHercules, "", '0', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.adapter)) + " " + c.answer);
    ProductPc pc(c.adapter);
    pc.Run(std::string(kFreshCopy) + "!dump question " + c.answer + " !dump after " +
           std::string(kSkipTheRest));
    const Snapshot& q = pc.snapshots.at("question");
    if (c.answer.empty()) {
      // A monochrome adapter: no question, straight on to AUTOEXEC.BAT.
      EXPECT_TRUE(TextAt(q, 5, 5, "  The Quorvane program files", 0x0F));
    } else {
      EXPECT_TRUE(DialogueShows(q, kText, {{5, std::string(kColourQuestion) + "Y"}}, {5}));
      EXPECT_TRUE(TextAt(q, 5, 5, kColourQuestion, kText));
      EXPECT_TRUE(TextAt(q, 5, 5 + static_cast<int>(kColourQuestion.size()), "Y", kBar));
      EXPECT_EQ(q.beeps, 1);
    }
    EXPECT_EQ(pc.snapshots.at("after").beeps, c.beeps_after);
    EXPECT_EQ(
        PlainSettings(pc.Read('C', "QVMAIN\\QVPROF")),
        (std::vector<std::string>{std::string("colorMode=") + c.colour, "qvpassDir=C:\\QVMAIN",
                                  "minPasswordLen=4", "blankDelay=300", "logEnabled=1"}));
  }
}

TEST(FreshSettings, EachLineIsRewrittenAtItsOwnWidth) {
  ProductPc pc;
  pc.builder.ConfigOf('D');
  pc.Write('A', "QVPROF",
           ScrambledSettings({"colorMode=1", "", "minPasswordLen=35", "qvpassDir=A:\\X",
                              "colorModeX=7", "minPasswordLen=4", "last=1"}));
  pc.Run("I Enter Alt+C " + Typed("D:\\QV") + "Enter Enter Enter N " + std::string(kSkipTheRest));
  const std::string file = pc.Read('D', "QV\\QVPROF");
  const std::vector<std::string> expected = {
      "colorMode=0",      "",      "minPasswordLen=4", "qvpassDir=D:\\QV", "colorModeX=7",
      "minPasswordLen=4", "last=1"};
  EXPECT_EQ(PlainSettings(file), expected);
  const std::vector<std::string> lines = TextLines(file);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), expected[i].size()) << i;
}

TEST(FreshSettings, SettingsThatCannotBeAdaptedStopTheInstallation) {
  struct Case {
    std::string fault;
    std::string reason;
  } cases[] = {
      // The nine copies read nothing from C:; the first read there is the settings file's.
      {"C:read:1:device=11", "Device I/O error"},
      {"C:open:QVPROF:error=5", "Access denied"},
      // The nine copies write once each; the tenth write on C: is the settings file's.
      {"C:write:10:device=10", "Device fault"},
      {"C:write:10:full", "Disk is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ProductPc pc;
    pc.Fault(c.fault);
    pc.Run(std::string(kFreshCopy) + "Enter !dump problem Enter");
    const Snapshot& s = pc.snapshots.at("problem");
    EXPECT_NE(s.Row(11).find(c.reason), std::string::npos) << s.Row(11);
    EXPECT_NE(s.Row(12).find("Unable to continue.  Please correct the problem"), std::string::npos);
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_TRUE(pc.final_screen.Lines().empty());
    EXPECT_EQ(pc.Read('C', "QVMAIN\\QVNOTES.EXE"), pc.Read('A', "QVNOTES.EXE"));  // all copied
    // The disk's settings stay whole: they are written under a name of their own first.
    EXPECT_EQ(pc.Read('C', "QVMAIN\\QVPROF"), pc.Read('A', "QVPROF"));
    EXPECT_FALSE(pc.Exists('C', "QVMAIN\\QVPROF.$$T"));
    EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.BAT"));
    EXPECT_TRUE(pc.BmoatTails().empty());
  }
}

// An empty settings file cannot be read as lines (the line arrays refuse it with "Input past
// end"): it has no line to adapt, and the installation goes on without a word, the file as the
// disk gave it.
TEST(FreshSettings, AnEmptySettingsFileIsLeftAsItIsWithoutAWord) {
  ProductPc pc;
  pc.Write('A', "QVPROF", "");
  pc.Run(std::string(kFreshCopy) + "Enter !dump next " + std::string(kSkipTheRest));
  const Snapshot& next = pc.snapshots.at("next");
  EXPECT_TRUE(
      TextAt(next, 5, 5, "  The Quorvane program files have been successfully installed.", kText));
  EXPECT_EQ(next.beeps, 2);  // the colour question's and the AUTOEXEC.BAT screen's
  EXPECT_TRUE(pc.Exists('C', "QVMAIN\\QVPROF"));
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVPROF"), "");
  EXPECT_FALSE(pc.Exists('C', "QVMAIN\\QVPROF.$$T"));
  EXPECT_EQ(pc.CurrentDirectory('C'), "\\QVMAIN");
}

// A fresh installation stopped while its adapted settings were taking the settings file's
// name (the disk's file aside, the adapted one whole under its partial name): the next run, an
// update, completes the step, so the settings are this computer's.
TEST(FreshSettings, AStopWhileTheAdaptedSettingsTookTheirNameIsCompletedByTheNextRun) {
  ProductPc pc;
  pc.Run(std::string(kFreshCopy) + "Enter " + std::string(kSkipTheRest));
  const std::string adapted = pc.Read('C', "QVMAIN\\QVPROF");
  ASSERT_NE(adapted, pc.Read('A', "QVPROF"));
  std::filesystem::rename(pc.Host('C', "QVMAIN\\QVPROF"), pc.Host('C', "QVMAIN\\QVPROF.$$T"));
  pc.Write('C', "QVMAIN\\QVPROF.$$O", pc.Read('A', "QVPROF"));
  pc.builder.files->file_system().SelectDisk(0);  // Esc on the Bootmoat screen left C: current
  pc.Run("I Enter Enter Enter Enter Enter " + std::string(kSkipTheRest));
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVPROF"), adapted);
  EXPECT_EQ(HostNames(pc.Host('C', "QVMAIN")),
            (std::vector<std::string>{"QV.EXE", "QVDIM.COM", "QVKEYS.DBF", "QVLOG", "QVMAIN.EXE",
                                      "QVNOTES.EXE", "QVPROF", "QVSAVE.SCR", "QVUSERS.DBF"}));
}

TEST(DataConversion, FilesAlreadyConvertedCountAsSuccess) {
  ProductPc pc;
  // An installation whose data files are the current ones: its log makes the conversion stop
  // with 17, and its settings stay as they are.
  for (std::string_view name : {"QVKEYS.DBF", "QVUSERS.DBF", "QVLOG", "QVPROF"})
    pc.Write('C', "QVMAIN\\" + std::string(name), pc.Read('A', std::string(name)));
  pc.Run("I Enter Enter Enter Enter Enter !dump next " + std::string(kSkipTheRest));
  const Snapshot& next = pc.snapshots.at("next");
  EXPECT_TRUE(
      TextAt(next, 5, 5, "  The Quorvane program files have been successfully installed.", kText));
  EXPECT_EQ(next.beeps, 1);  // the AUTOEXEC.BAT screen's: no problem was reported
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVPROF"), pc.Read('A', "QVPROF"));
  EXPECT_EQ(PlainSettings(pc.Read('C', "QVMAIN\\QVPROF"))[2], "minPasswordLen=3");
  EXPECT_EQ(pc.ExitCode(), 2);
}

TEST(DataConversion, AFailureIsReportedWithItsCodeAndEnds) {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "QVMAIN");
  // A user file whose one record is too short to hold a field.
  pc.Write('C', "QVMAIN\\QVUSERS.DBF", std::string("\x01\x00short", 7));
  pc.Run("I Enter Enter Enter Enter Enter !dump problem Enter");
  const Snapshot& s = pc.snapshots.at("problem");
  EXPECT_NE(s.Row(11).find("Error (# 7) encountered trying to convert data files."),
            std::string::npos)
      << s.Row(11);
  EXPECT_NE(s.Row(12).find("The database may be unusable.  If you are unable to correct this"),
            std::string::npos)
      << s.Row(12);
  EXPECT_NE(s.Row(13).find("problem, please contact technical support."), std::string::npos);
  EXPECT_EQ(s.beeps, 0);
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_TRUE(pc.final_screen.Lines().empty());
  EXPECT_TRUE(pc.BmoatTails().empty());
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVMAIN.EXE"), pc.Read('A', "QVMAIN.EXE"));
  EXPECT_FALSE(pc.Exists('C', "AUTOEXEC.BAT"));
}

}  // namespace
}  // namespace install
