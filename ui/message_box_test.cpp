#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/ui_pc.h"

namespace ui {
namespace {

using harness::TestPc;

// The screen the box makes over `before`: the black shadow on rows 10-16, columns 16-66, the
// red box on rows 9-15, columns 15-65 with its style-3 frame, the title, the button, and each
// line after its blanks from column 17 of row 10 + i.
std::vector<uint16_t> ExpectedBox(std::vector<uint16_t> cells,
                                  const std::vector<std::pair<int, std::string>>& lines) {
  auto at = [&](int r, int c) -> uint16_t& { return cells[(r - 1) * 80 + c - 1]; };
  for (int r = 10; r <= 16; ++r)
    for (int c = 16; c <= 66; ++c) at(r, c) = 0x0020;
  for (int r = 9; r <= 15; ++r)
    for (int c = 15; c <= 65; ++c) at(r, c) = 0x4F20;
  for (int c = 16; c <= 64; ++c) at(9, c) = at(15, c) = 0x4F00 | 205;
  for (int r = 10; r <= 14; ++r) at(r, 15) = at(r, 65) = 0x4F00 | 179;
  at(9, 15) = 0x4F00 | 213;
  at(9, 65) = 0x4F00 | 184;
  at(15, 15) = 0x4F00 | 212;
  at(15, 65) = 0x4F00 | 190;
  auto text = [&](int r, int c, std::string_view s, int attr) {
    for (char ch : s) at(r, c++) = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(ch));
  };
  text(10, 36, "PROBLEM!", 0x4F);
  text(14, 36, "<  OK  >", 0x0F);
  for (size_t i = 0; i < lines.size(); ++i)
    text(11 + static_cast<int>(i), 17 + lines[i].first, lines[i].second, 0x4F);
  return cells;
}

// The first cell where two screens differ, for a readable failure.
std::string FirstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if (got.at(i) != want[i])
      return "row " + std::to_string(i / 80 + 1) + " col " + std::to_string(i % 80 + 1) + ": " +
             std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
  return "";
}

struct Shown {
  std::vector<uint16_t> during;
  std::pair<int, int> cursor;
  bool cursor_visible = false;
};

Shown Show(TestPc& t, std::vector<std::string> lines, const char* key = "Enter") {
  Shown shown;
  t.m().SetWaitHook([&] {
    shown.during = t.Page();
    shown.cursor = t.Cursor();
    shown.cursor_visible = t.m().video().CursorVisible();
  });
  if (std::string_view(key).size() == 1)
    t.Type(key);
  else
    t.Press(key);
  for (size_t i = 0; i < lines.size(); ++i) t.s().msg_line[i] = lines[i];
  t.s().msg_count = static_cast<int>(lines.size());
  ShowProblem(t.s());
  return shown;
}

TEST(ShowProblem, TheBoxAsDrawn) {
  TestPc t;
  t.FillPattern();
  pc::Regs hide;
  hide.set_ah(0x01);
  hide.cx = 0x2607;
  t.m().Int(0x10, hide);
  const auto before = t.Page();
  const std::string l1 = "The drive specified is not a valid hard disk. ";
  const std::string l2 = "Please re-type your entry.";
  ASSERT_EQ(l1.size(), 46u);
  const Shown s = Show(t, {l1, l2});
  EXPECT_EQ(FirstDifference(s.during, ExpectedBox(before, {{1, l1}, {11, l2}})), "");
  EXPECT_EQ(s.cursor, std::make_pair(14, 39));
  EXPECT_TRUE(s.cursor_visible);
}

TEST(ShowProblem, CentringRoundsHalvesToEven) {
  struct Case {
    size_t length;
    int blanks;
  } cases[] = {{35, 6}, {48, 0}, {47, 0}, {45, 2}, {1, 24}, {0, 24}, {26, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TestPc t;
    t.FillPattern();
    const auto before = t.Page();
    std::string line;
    for (size_t i = 0; i < c.length; ++i) line.push_back(static_cast<char>('a' + i % 26));
    const Shown s = Show(t, {"x", line, "y"});
    EXPECT_EQ(
        FirstDifference(s.during, ExpectedBox(before, {{24, "x"}, {c.blanks, line}, {24, "y"}})),
        "");
  }
}

TEST(ShowProblem, AnyKeyClosesTheBoxAndRestoresTheScreen) {
  for (const char* key : {"Esc", "Enter", "F1", "a"}) {
    SCOPED_TRACE(key);
    TestPc t;
    t.FillPattern();
    const auto before = t.Page();
    t.keys->Ahead(harness::KeyNamed("Enter"));  // typed ahead: flushed, not taken
    Show(t, {"one", "two", "three"}, key);
    EXPECT_EQ(t.Page(), before);
    EXPECT_EQ(t.s().last_key, 0);
    EXPECT_EQ(t.s().window_depth, 0);
    EXPECT_EQ(t.keys->remaining(), 0u);
  }
}

// A line wider than columns 17-64 widens the box around the centre instead of overwriting the
// frame.
TEST(ShowProblem, LongLinesWidenTheBoxAndStayInsideIt) {
  struct Case {
    std::string line;
    int frame_left, frame_right, text_col;
  } cases[] = {
      {std::string(49, 'w'), 14, 65, 16},
      {"The database may be unusable.  If you are unable to correct this", 7, 73, 9},
      {std::string(76, 'v'), 1, 79, 3},
      {std::string(90, 'u'), 1, 79, 3},  // cut to 76
  };
  // The conversion report's three lines in a box on columns 7-73, centred in columns 9-72.
  {
    TestPc t;
    const Shown s = Show(t, {"Error (# 5) encountered trying to convert data files.",
                             "The database may be unusable.  If you are unable to correct this",
                             "problem, please contact technical support."});
    auto row_text = [&](int r, int col, size_t n) {
      std::string text;
      for (size_t i = 0; i < n; ++i)
        text.push_back(static_cast<char>(s.during[(r - 1) * 80 + col - 1 + static_cast<int>(i)]));
      return text;
    };
    EXPECT_EQ(row_text(11, 9, 64),
              "      Error (# 5) encountered trying to convert data files.     ");
    EXPECT_EQ(row_text(12, 9, 64),
              "The database may be unusable.  If you are unable to correct this");
    EXPECT_EQ(row_text(13, 9, 64),
              "           problem, please contact technical support.           ");
    EXPECT_EQ(s.during[12 * 80 + 6], 0x4F00 | 179);
    EXPECT_EQ(s.during[12 * 80 + 72], 0x4F00 | 179);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.size());
    TestPc t;
    t.FillPattern();
    const auto before = t.Page();
    const Shown s = Show(t, {"x", c.line});
    auto cell = [&](int r, int col) { return s.during[(r - 1) * 80 + col - 1]; };
    EXPECT_EQ(cell(9, c.frame_left), 0x4F00 | 213);
    EXPECT_EQ(cell(9, c.frame_right), 0x4F00 | 184);
    for (int r = 10; r <= 14; ++r) {
      EXPECT_EQ(cell(r, c.frame_left), 0x4F00 | 179) << r;
      EXPECT_EQ(cell(r, c.frame_right), 0x4F00 | 179) << r;
    }
    const std::string shown = c.line.substr(0, 76);
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(cell(12, c.text_col + static_cast<int>(i)),
                0x4F00 | static_cast<uint8_t>(shown[i]));
    EXPECT_EQ(cell(10, 36), 0x4F00 | 'P');
    EXPECT_EQ(cell(14, 39), 0x0F00 | 'O');
    // Outside the box and its shadow nothing changes.
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) {
        const bool box = r >= 9 && r <= 15 && col >= c.frame_left && col <= c.frame_right;
        const bool shadow =
            r >= 10 && r <= 16 && col >= c.frame_left + 1 && col <= c.frame_right + 1;
        if (!box && !shadow) {
          ASSERT_EQ(cell(r, col), before[(r - 1) * 80 + col - 1]) << r << "," << col;
        }
      }
    EXPECT_EQ(t.Page(), before);
  }
}

}  // namespace
}  // namespace ui
