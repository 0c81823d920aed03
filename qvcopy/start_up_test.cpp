#include "qvcopy/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/product_pc.h"
#include "qvcopy/main_menu.h"
#include "ui/keyboard.h"

namespace qvcopy {
namespace {

using harness::AttrIn;
using harness::ProductPc;
using harness::Snapshot;
using harness::TextAt;

struct Colours {
  int text, shadow, hot_key, bar, title;
};
constexpr Colours kColour{0x1F, 0x08, 0x1E, 0x70, 0x30};
constexpr Colours kMono{0x0F, 0x08, 0x70, 0x70, 0x70};

constexpr char kShade = static_cast<char>(177);

std::string Padded(std::string text, size_t width = 80) {
  text.resize(width, ' ');
  return text;
}

TEST(SplitCommandTail, SplitsAtRunsOfBlanksAndTabsUpToTheLimit) {
  struct Case {
    std::string tail;
    int max_words;
    std::vector<std::string> words;
  } cases[] = {
      {"", 2, {}},
      {"/QV", 2, {"/QV"}},
      {"/QVX", 2, {"/QVX"}},
      {"/QV EXTRA", 2, {"/QV", "EXTRA"}},
      {"/QV \t  EXTRA\t", 2, {"/QV", "EXTRA"}},
      {"/QV ONE TWO THREE", 2, {"/QV", "ONE"}},
      {"A B C", 3, {"A", "B", "C"}},
      {"\t/QV", 2, {"/QV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.tail + "\"");
    std::vector<std::string> words;
    EXPECT_EQ(SplitCommandTail(c.tail, words, c.max_words), static_cast<int>(c.words.size()));
    EXPECT_EQ(words, c.words);
  }
}

TEST(StartUp, RunsOnlyWithTheLauncherSwitch) {
  struct Case {
    std::string tail;
    bool accepted;
  } cases[] = {
      {"", false},    {" /QVX", false},   {" X /QV", false},         {" QV", false},
      {" /qv", true}, {"     /QV", true}, {" /QV MORE WORDS", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tail \"" + c.tail + "\"");
    ProductPc pc;
    pc.Run("!dump menu Q", "A:QVCOPY" + c.tail);
    EXPECT_FALSE(pc.keys_ran_out);
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_EQ(pc.snapshots.count("menu"), c.accepted ? 1u : 0u);
    if (c.accepted) continue;
    EXPECT_EQ(
        pc.final_screen.Lines(),
        (std::vector<std::string>{"To install Quorvane, insert a working copy of the program disk",
                                  "into the floppy drive and type INSTALL."}));
    EXPECT_TRUE(AttrIn(pc.final_screen, 1, 1, 25, 80, 0x07));
    EXPECT_EQ(pc.Beeps(), 0);
  }
}

void ExpectMainScreen(const Snapshot& s, const Colours& c) {
  EXPECT_TRUE(TextAt(s, 1, 1,
                     Padded(std::string(14, ' ') + "Quorvane (Version 2.0) Installation Program"),
                     c.title));
  EXPECT_TRUE(TextAt(s, 25, 1,
                     Padded(" Esc-cancel  \x18\x19-move selection bar  Enter-execute command"),
                     c.title));
  // The shade around the window and its shadow: one row lower, two columns further right.
  EXPECT_TRUE(TextAt(s, 2, 1, std::string(80, kShade), 0x07));
  EXPECT_TRUE(TextAt(s, 24, 1, std::string(80, kShade), 0x07));
  EXPECT_TRUE(TextAt(s, 16, 1, std::string(23, kShade), 0x07));
  EXPECT_TRUE(TextAt(s, 16, 24, std::string(37, kShade), c.shadow));
  EXPECT_TRUE(TextAt(s, 16, 61, std::string(20, kShade), 0x07));
  for (int row = 8; row <= 15; ++row) {
    EXPECT_TRUE(TextAt(s, row, 59, std::string(2, kShade), c.shadow)) << row;
    EXPECT_TRUE(TextAt(s, row, 61, std::string(1, kShade), 0x07)) << row;
  }
  EXPECT_TRUE(TextAt(s, 7, 22, std::string(1, kShade), 0x07));
  // The framed window and its title on the top frame line.
  EXPECT_TRUE(TextAt(s, 7, 23, "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD", c.text));
  EXPECT_TRUE(TextAt(s, 7, 33, " Install Options ", c.bar));
  EXPECT_TRUE(TextAt(s, 7, 50, "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8", c.text));
  EXPECT_TRUE(TextAt(s, 15, 23, "\xD4", c.text));
  EXPECT_TRUE(TextAt(s, 15, 58, "\xBE", c.text));
  for (int row : {8, 10, 12, 14}) EXPECT_TRUE(TextAt(s, row, 24, std::string(34, ' '), c.text));
  // The items, the bar on Install.
  EXPECT_TRUE(TextAt(s, 9, 24, "  Install Program on Hard-Drive   ", c.bar));
  EXPECT_TRUE(TextAt(s, 11, 24, "  ", c.text));
  EXPECT_TRUE(TextAt(s, 11, 26, "R", c.hot_key));
  EXPECT_TRUE(TextAt(s, 11, 27, "emove Program from Hard-Drive  ", c.text));
  EXPECT_TRUE(TextAt(s, 13, 24, "  ", c.text));
  EXPECT_TRUE(TextAt(s, 13, 26, "Q", c.hot_key));
  EXPECT_TRUE(TextAt(s, 13, 27, "uit                            ", c.text));
  EXPECT_FALSE(s.cursor_visible);
}

TEST(StartUp, MainScreenOnColourAndMonochromeAdapters) {
  struct Case {
    pc::Adapter adapter;
    Colours colours;
  } cases[] = {{pc::Adapter::kVga, kColour},
               {pc::Adapter::kCga, kColour},
               {pc::Adapter::kMda, kMono},
               {pc::Adapter::kHercules, kMono}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.adapter));
    ProductPc pc(c.adapter);
    pc.Run("!dump menu Q");
    ExpectMainScreen(pc.snapshots.at("menu"), c.colours);
    // Quit: a cleared screen, the cursor on row 24, return code 2, and the launcher ends.
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_TRUE(pc.final_screen.Lines().empty());
    EXPECT_TRUE(AttrIn(pc.final_screen, 1, 1, 25, 80, 0x07));
    EXPECT_EQ(pc.final_screen.cursor_row, 24);
    EXPECT_EQ(pc.final_screen.cursor_col, 1);
    EXPECT_TRUE(pc.final_screen.cursor_visible);
    EXPECT_TRUE(pc.BmoatTails().empty());
  }
}

// Runs DrawMainScreen and MainMenu on QVCOPY's state with a key script.
struct MenuRun {
  MenuChoice choice = MenuChoice::kInstall;
  int menu_row = 0;
};
MenuRun RunMenu(const std::string& keys) {
  ProductPc pc;
  MenuRun run;
  pc.AddTestProgram([&run](qvcopy::QvCopy& q) {
    DrawMainScreen(q);
    run.choice = MainMenu(q);
    run.menu_row = q.menu_row;
  });
  pc.Run(keys, "A:QVTEST");
  EXPECT_FALSE(pc.keys_ran_out);
  EXPECT_EQ(pc.keys_left, 0u);
  return run;
}

TEST(MainMenu, EveryKeyOfTheTable) {
  struct Case {
    std::string keys;
    MenuChoice choice;
    int menu_row;
  } cases[] = {
      {"Enter", MenuChoice::kInstall, 9},
      {"Down Enter", MenuChoice::kRemove, 11},
      {"Down Down Enter", MenuChoice::kQuit, 13},
      {"Up Enter", MenuChoice::kInstall, 9},            // no wrap at the top
      {"Down Down Down Enter", MenuChoice::kQuit, 13},  // nor at the bottom
      {"Down Down Up Enter", MenuChoice::kRemove, 11},
      {"i", MenuChoice::kInstall, 9},
      {"Down Down I", MenuChoice::kInstall, 9},
      {"r", MenuChoice::kRemove, 11},
      {"R", MenuChoice::kRemove, 11},
      {"q", MenuChoice::kQuit, 9},
      {"Q", MenuChoice::kQuit, 9},
      {"Esc Esc", MenuChoice::kQuit, 13},  // the first Esc only moves the bar
      {"Esc Up Enter", MenuChoice::kRemove, 11},
      {"Down Down Esc", MenuChoice::kQuit, 13},
      {"x F1 Tab Enter", MenuChoice::kInstall, 9},  // other keys change nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const MenuRun run = RunMenu(c.keys);
    EXPECT_EQ(run.choice, c.choice);
    EXPECT_EQ(run.menu_row, c.menu_row);
  }
}

TEST(MainMenu, BarMovesAndOtherKeysBeepAndShowTheirCode) {
  ProductPc pc;
  pc.Run("Down !dump down Up Up !dump up x !dump x F1 !dump f1 Esc !dump esc Esc");
  const Colours& c = kColour;
  const Snapshot& down = pc.snapshots.at("down");
  EXPECT_TRUE(TextAt(down, 9, 24, "  ", c.text));
  EXPECT_TRUE(TextAt(down, 9, 26, "I", c.hot_key));
  EXPECT_TRUE(TextAt(down, 11, 24, "  Remove Program from Hard-Drive  ", c.bar));
  EXPECT_TRUE(TextAt(pc.snapshots.at("up"), 9, 24, "  Install Program on Hard-Drive   ", c.bar));
  EXPECT_EQ(pc.snapshots.at("up").beeps, 0);

  const Snapshot& x = pc.snapshots.at("x");
  EXPECT_TRUE(TextAt(x, 24, 75, std::string(1, kShade) + " 120 ", 0x07));
  EXPECT_EQ(x.beeps, 1);
  EXPECT_FALSE(x.cursor_visible);
  const Snapshot& f1 = pc.snapshots.at("f1");
  EXPECT_TRUE(TextAt(f1, 24, 76, "-59  ", 0x07));
  EXPECT_EQ(f1.beeps, 2);
  EXPECT_TRUE(TextAt(f1, 9, 24, "  Install Program on Hard-Drive   ", c.bar));

  const Snapshot& esc = pc.snapshots.at("esc");
  EXPECT_TRUE(TextAt(esc, 13, 24, "  Quit                            ", c.bar));
  EXPECT_TRUE(TextAt(esc, 9, 26, "I", c.hot_key));
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_TRUE(pc.final_screen.Lines().empty());
}

TEST(MainMenu, LeavingClosesTheWindowAndPaintsTheShadowBack) {
  ProductPc pc;
  int depth_after = -1;
  pc.AddTestProgram([&depth_after](qvcopy::QvCopy& q) {
    DrawMainScreen(q);
    MainMenu(q);
    LeaveMenu(q);
    depth_after = q.ui.window_depth;
    ui::WaitKey(q.ui);
  });
  pc.Run("!dump menu Enter !dump left Enter", "A:QVTEST");
  const Snapshot& menu = pc.snapshots.at("menu");
  const Snapshot& left = pc.snapshots.at("left");
  EXPECT_EQ(depth_after, 0);
  for (int row = 2; row <= 24; ++row)
    EXPECT_TRUE(TextAt(left, row, 1, std::string(80, kShade), 0x07));
  EXPECT_EQ(left.Row(1), menu.Row(1));
  EXPECT_EQ(left.Row(25), menu.Row(25));
}

}  // namespace
}  // namespace qvcopy
