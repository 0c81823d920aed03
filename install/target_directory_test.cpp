#include "install/target_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/product_pc.h"

namespace install {
namespace {

using harness::AttrIn;
using harness::DialogueShows;
using harness::FrameAt;
using harness::ProductPc;
using harness::Snapshot;
using harness::TextAt;
using harness::Typed;

constexpr int kText = 0x1F, kShadow = 0x08, kBar = 0x70, kTitle = 0x30;

std::string Field(std::string text) {
  text.resize(65, ' ');
  return text;
}

// From the menu to the path field with an entry of the user's own.
std::string EnterPath(const std::string& path) {
  return "I Enter Alt+C " + Typed(path) + "Enter ";
}

const std::initializer_list<harness::WindowLine> kWarningLines = {
    {4, "  Before installing Quorvane onto your hard disk, you should"},
    {5, "  carefully consider the sensitivity of your data and the computer's"},
    {6, "  physical location to determine if Quorvane is an appropriate"},
    {7, "  security solution for this system."},
    {9, "  Quorvane is an excellent program for protecting sensitive"},
    {10, "  and non-classified data, but it is not invulnerable.  A skilled"},
    {11, "  computer person with an intimate understanding of the internal"},
    {12, "  workings of the DOS operating system, given sufficient time, may"},
    {13, "  be able to circumvent the protection afforded by Quorvane."},
    {15, "  Just like the lock on your front door, Quorvane should only"},
    {16, "  be one component of your total security strategy."},
    {18, "  To continue with the installation of Quorvane:"},
    {19, "     - press the ENTER key"},
    {21, "  To cancel this installation process and return to DOS:"},
    {22, "     - press the ESCAPE key"},
};

TEST(WarningScreen, ShowsTheWarningInTheShadowedDialogueWindow) {
  struct Case {
    pc::Adapter adapter;
    int text, title;
  } cases[] = {{pc::Adapter::kVga, kText, kTitle}, {pc::Adapter::kMda, 0x0F, 0x70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.adapter));
    ProductPc pc(c.adapter);
    pc.Run("I !dump warn x F1 Enter !dump path Esc");
    const Snapshot& s = pc.snapshots.at("warn");
    EXPECT_TRUE(FrameAt(s, 3, 4, 23, 75, c.text));
    EXPECT_TRUE(DialogueShows(s, c.text, kWarningLines));
    // The painted shadow: one row below and two columns to the right of the window.
    EXPECT_TRUE(AttrIn(s, 24, 5, 24, 77, kShadow));
    EXPECT_TRUE(AttrIn(s, 4, 76, 23, 77, kShadow));
    EXPECT_TRUE(AttrIn(s, 24, 1, 24, 4, 0x07));
    EXPECT_TRUE(AttrIn(s, 3, 76, 3, 80, 0x07));
    EXPECT_TRUE(AttrIn(s, 4, 78, 24, 80, 0x07));
    EXPECT_TRUE(TextAt(s, 25, 1, std::string(80, ' '), c.title));
    EXPECT_FALSE(s.cursor_visible);
    // Other keys are ignored without a sound; Enter goes on to the path screen.
    EXPECT_EQ(pc.snapshots.at("path").beeps, 0);
    EXPECT_TRUE(TextAt(pc.snapshots.at("path"), 5, 5, "  Ready to install", c.text));
  }
}

TEST(WarningScreen, EscEndsWithTwoLinesAndCode2) {
  ProductPc pc;
  pc.Run("I Esc");
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_EQ(pc.final_screen.Lines(),
            (std::vector<std::string>{"ESC EXIT", "Quorvane has NOT been installed."}));
  EXPECT_EQ(pc.Beeps(), 1);
  EXPECT_TRUE(pc.BmoatTails().empty());
}

TEST(PathScreen, OffersTheDefaultAndEscEndsWithoutABeep) {
  ProductPc pc;
  pc.Run("I Enter !dump path Esc");
  const Snapshot& s = pc.snapshots.at("path");
  EXPECT_TRUE(
      DialogueShows(s, kText,
                    {
                        {5, "  Ready to install Quorvane onto your hard disk."},
                        {6, "  Enter the full drive and directory pathname where you would like"},
                        {7, "  the program files installed."},
                        {9, "  To accept C:\\QVMAIN as the directory for the new files:"},
                        {10, "     - press the ENTER key"},
                        {12, "  To specify a different directory:"},
                        {13, "     - type the new directory name (example: C:\\QV)"},
                        {14, "     - press the ENTER key"},
                        {18, "  To cancel this installation process and return to DOS:"},
                        {19, "     - press the ESCAPE key"},
                    },
                    {16}));
  EXPECT_TRUE(TextAt(s, 16, 5, "  ", kText));
  EXPECT_TRUE(TextAt(s, 16, 7, Field("C:\\QVMAIN"), kBar));
  EXPECT_EQ(s.cursor_row, 16);
  EXPECT_EQ(s.cursor_col, 7);
  EXPECT_TRUE(s.cursor_visible);

  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_EQ(pc.final_screen.Lines(), (std::vector<std::string>{"ESC EXIT"}));
  EXPECT_EQ(pc.Beeps(), 0);
}

TEST(PathScreen, EachFailedCheckReportsItsLinesAndKeepsTheEntry) {
  struct Case {
    std::string entry;
    std::string line1, line2;
  } cases[] = {
      {"C:", "Bad or missing drive specification.", "Please include a drive and directory name."},
      {" C:\\QV", "Bad or missing drive specification.",
       "Please include a drive and directory name."},
      {"QV\\C:\\", "Bad or missing drive specification.",
       "Please include a drive and directory name."},
      {"Q:\\QV", "Bad or missing drive specification.", "Please re-type your entry."},
      {"Q:\\Q V", "Bad or missing drive specification.", "Please re-type your entry."},
      {"A:\\QV", "Quorvane cannot be installed on drive A:", "Please re-type your entry."},
      {"A:\\Q V", "Quorvane cannot be installed on drive A:", "Please re-type your entry."},
      {"B:\\QV", "Quorvane cannot be installed on drive B:", "Please re-type your entry."},
      {"D:\\QV", "Quorvane cannot be installed on drive D:", "Please re-type your entry."},
      {"E:\\QV",
       "There is not enough space available on drive E:", "Please enter a different pathname."},
      {"C:\\Q V", "Bad character in pathname. (/[]|<>+=;,*? space)", "Please re-type your entry."},
      {"C:\\Q(V", "Bad character in pathname. (/[]|<>+=;,*? space)", "Please re-type your entry."},
      {"C:\\Q\"V", "Bad character in pathname. (/[]|<>+=;,*? space)", "Please re-type your entry."},
      {"C:\\Q/V", "Bad character in pathname. (/[]|<>+=;,*? space)", "Please re-type your entry."},
      {"C:\\Q*", "Bad character in pathname. (/[]|<>+=;,*? space)", "Please re-type your entry."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ProductPc pc;
    pc.builder.ConfigOf('B').kind = pc::DriveKind::kFloppy;
    pc.builder.ConfigOf('D').size_bytes = 720 * 1024;  // a RAM disk
    pc.builder.ConfigOf('E');
    pc.Fault("E:full-after=362495");
    pc.Run(EnterPath(c.entry) + "!dump problem Enter !dump resumed Esc");
    const Snapshot& problem = pc.snapshots.at("problem");
    EXPECT_TRUE(TextAt(problem, 10, 36, "PROBLEM!", 0x4F));
    EXPECT_NE(problem.Row(11).find(c.line1), std::string::npos) << problem.Row(11);
    EXPECT_NE(problem.Row(12).find(c.line2), std::string::npos) << problem.Row(12);
    EXPECT_EQ(problem.beeps, 1);
    // Back in the field with the entry as typed and the cursor where typing stopped.
    const Snapshot& resumed = pc.snapshots.at("resumed");
    EXPECT_TRUE(TextAt(resumed, 16, 7, Field(c.entry), kBar));
    EXPECT_EQ(resumed.cursor_row, 16);
    EXPECT_EQ(resumed.cursor_col, 7 + static_cast<int>(c.entry.size()));
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_TRUE(std::filesystem::is_empty(pc.Host('C', "")));
  }
}

TEST(PathScreen, EntriesThatPassTheChecksAreCreated) {
  struct Case {
    std::string entry;
    std::string host_dir;  // the new directory on its drive
  } cases[] = {
      {"C:\\QVMAIN", "QVMAIN"},
      {"C:\\Q)V", "Q)V"},
      {"D:\\QV", "QV"},    // exactly the least free space
      {"F:\\BIG", "BIG"},  // a drive of 4 GB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ProductPc pc;
    pc.builder.ConfigOf('D');
    pc.Fault("D:full-after=362496");
    pc::DriveConfig& big = pc.builder.ConfigOf('F');
    big.size_bytes = 4'000'000'000ull;
    big.sectors_per_cluster = 128;
    pc.Run(EnterPath(c.entry) + "!dump source Esc");
    const Snapshot& s = pc.snapshots.at("source");
    EXPECT_TRUE(TextAt(s, 5, 5, "  Quorvane will be installed in ", kText));
    EXPECT_TRUE(TextAt(s, 5, 37, c.entry, kBar));
    EXPECT_EQ(s.beeps, 0);
    EXPECT_TRUE(std::filesystem::is_directory(pc.Host(c.entry[0], c.host_dir)));
  }
}

TEST(PathScreen, ATrailingBackslashIsDroppedAndTheFieldRedrawn) {
  ProductPc pc;
  pc.Write('C', "OLD\\README.TXT", "kept");
  pc.Run(EnterPath("C:\\OLD\\") + "!dump question Y !dump source Esc");
  const Snapshot& s = pc.snapshots.at("question");
  EXPECT_TRUE(TextAt(s, 16, 7, Field("C:\\OLD"), kBar));
  EXPECT_TRUE(TextAt(pc.snapshots.at("source"), 5, 37, "C:\\OLD", kBar));
  EXPECT_TRUE(TextAt(pc.snapshots.at("source"), 5, 43, " ", kText));
}

TEST(PathScreen, ExistingDirectoryIsOverwrittenOnlyAfterYes) {
  const std::string notice = " This directory already exists. Any files in it will be overwritten.";
  const std::string question = " Do you wish to install the program in this directory? (Y/N) ";
  struct Case {
    std::string answer;
    bool goes_on;
  } cases[] = {{"Y", true}, {"y", true}, {"N", false}, {"Enter", false}, {"x N", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ProductPc pc;
    pc.Write('C', "OLD\\README.TXT", "kept");
    pc.Run(EnterPath("C:\\OLD") + "!dump question " + c.answer +
           " !dump next Enter !dump path Esc");
    const Snapshot& q = pc.snapshots.at("question");
    EXPECT_TRUE(TextAt(q, 18, 5, notice, kText));
    EXPECT_TRUE(TextAt(q, 19, 5, question, kText));
    EXPECT_TRUE(TextAt(q, 19, 5 + static_cast<int>(question.size()), "N", kBar));
    EXPECT_EQ(q.beeps, 1);
    const Snapshot& next = pc.snapshots.at("next");
    if (c.goes_on) {
      EXPECT_TRUE(TextAt(next, 5, 37, "C:\\OLD", kBar));
    } else {
      // Back at the warning screen, then the path screen with the default entry again.
      EXPECT_TRUE(DialogueShows(next, kText, kWarningLines));
      EXPECT_TRUE(TextAt(pc.snapshots.at("path"), 16, 7, Field("C:\\QVMAIN"), kBar));
    }
    EXPECT_EQ(pc.Read('C', "OLD\\README.TXT"), "kept");
  }
}

TEST(PathScreen, WindowLevelsStayBalancedOverManyRestarts) {
  ProductPc pc;
  pc.Write('C', "OLD\\README.TXT", "kept");
  std::string keys = "I ";
  for (int i = 0; i < 11; ++i) keys += "Enter Alt+C " + Typed("C:\\OLD") + "Enter N ";
  keys += "!dump warn Enter Alt+C " + Typed("C:") + "Enter !dump problem Enter !dump path Esc";
  pc.Run(keys);
  EXPECT_TRUE(DialogueShows(pc.snapshots.at("warn"), kText, kWarningLines));
  const Snapshot& problem = pc.snapshots.at("problem");
  EXPECT_TRUE(TextAt(problem, 10, 36, "PROBLEM!", 0x4F));
  EXPECT_TRUE(TextAt(problem, 14, 36, "<  OK  >", 0x0F));
  // The box has put the path screen back as it was.
  EXPECT_TRUE(TextAt(pc.snapshots.at("path"), 12, 5, "  To specify a different directory:", kText));
  EXPECT_TRUE(TextAt(pc.snapshots.at("path"), 16, 7, Field("C:"), kBar));
}

TEST(PathScreen, ADirectoryThatCannotBeMadeRestartsTheDialogue) {
  std::string deep = "C:";
  for (int i = 0; i < 7; ++i) deep += "\\ABCDEFGH";  // 65 characters, its parents all there
  ASSERT_EQ(deep.size(), 65u);
  for (const std::string& entry : {std::string("C:\\"), std::string("C:\\NOPARENT\\SUB"), deep}) {
    SCOPED_TRACE(entry);
    ProductPc pc;
    std::filesystem::create_directories(pc.Host('C', deep.substr(3, 62 - 9)));
    pc.Run(EnterPath(entry) + "!dump problem Enter !dump warn Esc");
    const Snapshot& problem = pc.snapshots.at("problem");
    EXPECT_NE(problem.Row(11).find("Unable to create directory."), std::string::npos);
    EXPECT_NE(problem.Row(12).find("Please re-enter the target pathname."), std::string::npos);
    EXPECT_EQ(problem.beeps, 1);
    EXPECT_TRUE(DialogueShows(pc.snapshots.at("warn"), kText, kWarningLines));
    EXPECT_TRUE(AttrIn(pc.snapshots.at("warn"), 24, 5, 24, 77, kShadow));
    EXPECT_EQ(pc.ExitCode(), 2);
  }
}

TEST(EarlierInstallation, OffersUpdateOverwriteOrAnotherDirectory) {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "OLDQV");
  pc.Run(EnterPath("C:\\OLDQV") + "!dump update x F1 !dump x Esc !dump path Esc");
  const Snapshot& s = pc.snapshots.at("update");
  // The box over its black block, one row lower and two columns further right.
  EXPECT_TRUE(TextAt(s, 5, 10, "\xD5" + std::string(19, '\xCD'), 0x30));
  EXPECT_TRUE(TextAt(s, 5, 30, " Version 2.0 Update ", 0x0F));
  EXPECT_TRUE(TextAt(s, 5, 50, std::string(21, '\xCD') + "\xB8", 0x30));
  EXPECT_TRUE(TextAt(s, 19, 10, "\xD4" + std::string(60, '\xCD') + "\xBE", 0x30));
  for (int row = 6; row <= 18; ++row) {
    EXPECT_TRUE(TextAt(s, row, 10, "\xB3", 0x30));
    EXPECT_TRUE(TextAt(s, row, 71, "\xB3", 0x30));
  }
  EXPECT_TRUE(TextAt(s, 20, 11, std::string(63, ' '), 0x00));
  EXPECT_TRUE(AttrIn(s, 6, 72, 19, 73, 0x00));
  const std::vector<std::pair<int, std::string>> lines = {
      {7, "An existing copy of Quorvane appears to be installed"},
      {8, "in the C:\\OLDQV directory."},
      {10, "To UPDATE the existing data files to version 2.0:"},
      {11, "   - press the ENTER key"},
      {13, "To OVERWRITE the existing data files with version 2.0:"},
      {14, "   - press the O key"},
      {16, "To specify a different target directory:"},
      {17, "   - press the ESCAPE key"},
  };
  for (int row = 6; row <= 18; ++row) {
    std::string expected(60, ' ');
    for (const auto& [r, text] : lines)
      if (r == row) expected.replace(1, text.size(), text);
    EXPECT_TRUE(TextAt(s, row, 11, expected, 0x30));
  }
  EXPECT_EQ(s.beeps, 0);
  EXPECT_EQ(pc.snapshots.at("x").beeps, 2);
  // Esc: a beep and the path screen drawn anew with the default, not the path typed.
  const Snapshot& path = pc.snapshots.at("path");
  EXPECT_EQ(path.beeps, 3);
  EXPECT_TRUE(TextAt(path, 16, 7, Field("C:\\QVMAIN"), kBar));
  EXPECT_TRUE(
      TextAt(path, 18, 5, "  To cancel this installation process and return to DOS:", kText));
  EXPECT_TRUE(FrameAt(path, 3, 4, 23, 75, kText));
  EXPECT_TRUE(AttrIn(path, 4, 76, 23, 77, kShadow));
}

TEST(EarlierInstallation, ALongPathStaysInsideTheBox) {
  ProductPc pc;
  const std::string dir = "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\OLDQV";
  pc.PutEarlierInstallation('C', dir.substr(3));
  pc.Run(EnterPath(dir) + "!dump update Esc Esc");
  const Snapshot& s = pc.snapshots.at("update");
  const std::string line = "in the " + dir + " directory.";
  EXPECT_TRUE(TextAt(s, 8, 12, line.substr(0, 59), 0x30));
  EXPECT_TRUE(TextAt(s, 8, 71, "\xB3", 0x30));
  EXPECT_TRUE(TextAt(s, 9, 11, std::string(60, ' '), 0x30));
}

}  // namespace
}  // namespace install
