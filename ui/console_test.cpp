#include "ui/console.h"

#include <gtest/gtest.h>

#include "harness/ui_pc.h"

namespace ui {
namespace {

using harness::TestPc;

TEST(Console, PrintLinesFromRow24ScrollUpInLightGreyOnBlack) {
  TestPc t;
  SetConsoleColour(t.s(), 9, 1);
  ClearScreen(t.s());
  SetConsoleColour(t.s(), 7, 0);
  SetCursor(t.s(), 24, 1);
  const char* lines[] = {"one", "two", "three", "", "five", "six", "seven", "eight"};
  for (const char* l : lines) PrintLine(t.s(), l);
  // Row 24 takes line 1, row 25 line 2, and each later break scrolls: eight lines end on
  // rows 17-24 and the cursor waits on row 25.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(lines[i]);
    const std::string want = std::string(lines[i]) + std::string(80 - strlen(lines[i]), ' ');
    EXPECT_EQ(t.Text(17 + i, 1, 80), want);
    for (int c = 1; c <= static_cast<int>(strlen(lines[i])); ++c)
      EXPECT_EQ(t.Attr(17 + i, c), 0x07);
  }
  EXPECT_EQ(t.Text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(t.Attr(25, 1), 0x07);  // scrolled in, in the console colour
  EXPECT_EQ(t.Attr(16, 1), 0x19);  // rows above keep the colour of the clear
  EXPECT_EQ(t.Cursor(), std::make_pair(25, 1));
}

TEST(Console, ClearScreenUsesTheConsoleColourAndHomesTheCursor) {
  TestPc t;
  t.FillPattern();
  t.SetCursorAt(12, 40);
  SetConsoleColour(t.s(), 14, 1);
  ClearScreen(t.s());
  EXPECT_EQ(t.Page(), std::vector<uint16_t>(2000, 0x1E20));
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
  SetConsoleColour(t.s(), 16 + 15, 4);  // 16 and up blink
  EXPECT_EQ(t.s().console_attr, 0xCF);
}

TEST(Console, PrintTextWrapsAndLeavesTheCursorBehindTheText) {
  TestPc t;
  SetCursor(t.s(), 3, 78);
  SetConsoleColour(t.s(), 15, 0);
  PrintText(t.s(), "ABCDE");
  EXPECT_EQ(t.Text(3, 78, 3), "ABC");
  EXPECT_EQ(t.Text(4, 1, 2), "DE");
  EXPECT_EQ(t.Attr(4, 2), 0x0F);
  EXPECT_EQ(t.Cursor(), std::make_pair(4, 3));
}

TEST(Console, PrintNumberPutsASignPlaceAndATrailingBlank) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {{-59, "-59 "},       {120, " 120 "},     {0, " 0 "},
               {-32768, "-32768 "}, {32767, " 32767 "}, {65535, "-1 "}};  // a 16-bit integer
  for (const Case& c : cases) {
    TestPc t;
    SetCursor(t.s(), 24, 60);
    PrintNumber(t.s(), c.value);
    EXPECT_EQ(t.Text(24, 60, static_cast<int>(strlen(c.text))), c.text) << c.value;
    EXPECT_EQ(t.Cursor(), std::make_pair(24, 60 + static_cast<int>(strlen(c.text)))) << c.value;
  }
}

TEST(Console, ShowAndHideKeepPositionAndScanLines) {
  TestPc t;
  SetCursor(t.s(), 10, 20);
  HideCursor(t.s());
  EXPECT_FALSE(t.m().video().CursorVisible());
  EXPECT_EQ(t.Cursor(), std::make_pair(10, 20));
  ShowCursor(t.s());
  EXPECT_TRUE(t.m().video().CursorVisible());
  EXPECT_EQ(t.m().video().CursorShape(), 0x0607);

  pc::Regs r;
  r.set_ah(0x01);
  r.cx = 0x2000;  // hidden with no scan lines
  t.m().Int(0x10, r);
  ShowCursor(t.s());
  EXPECT_EQ(t.m().video().CursorShape(), 0x0607);
}

}  // namespace
}  // namespace ui
