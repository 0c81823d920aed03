#include "ui/windomgr.h"

#include <gtest/gtest.h>

#include "harness/ui_pc.h"

namespace ui {
namespace {

using harness::TestPc;

void Close(Screen& s) {
  ManageWindow(s, 0, kCloseWindow, 0, 0, 0, 0, 0);
}

TEST(ManageWindow, OpensAFramedWindowAndClosingRestoresEveryCell) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  ManageWindow(t.s(), 0, kOpenWindow, 10, 21, 15, 59, 0x20);
  EXPECT_EQ(t.s().window_depth, 1);
  for (int r = 10; r <= 15; ++r)
    for (int c = 21; c <= 59; ++c) {
      SCOPED_TRACE(::testing::Message() << "row " << r << " col " << c);
      uint8_t ch = ' ';
      if (r == 10 || r == 15) ch = 205;
      if (c == 21 || c == 59) ch = r == 10 || r == 15 ? 0 : 179;
      if (r == 10 && c == 21) ch = 213;
      if (r == 10 && c == 59) ch = 184;
      if (r == 15 && c == 21) ch = 212;
      if (r == 15 && c == 59) ch = 190;
      EXPECT_EQ(t.Cell(r, c), 0x2000 | ch);
    }
  EXPECT_EQ(t.Cell(9, 21), before[8 * 80 + 20]);
  EXPECT_EQ(t.Cell(10, 60), before[9 * 80 + 59]);
  Close(t.s());
  EXPECT_EQ(t.Page(), before);
  EXPECT_EQ(t.s().window_depth, 0);
  EXPECT_TRUE(t.s().window_table[0].save.empty());
}

TEST(ManageWindow, AttributeZeroIsABlackBlockWithoutFrame) {
  TestPc t;
  t.FillPattern();
  ManageWindow(t.s(), 0, kOpenWindow, 3, 3, 5, 8, 0);
  for (int r = 3; r <= 5; ++r)
    for (int c = 3; c <= 8; ++c) EXPECT_EQ(t.Cell(r, c), 0x0020) << r << "," << c;
}

TEST(ManageWindow, ShadowWindowAndBoxCloseBackToTheScreen) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  ManageWindow(t.s(), 0, kOpenWindow, 10, 16, 16, 66, 0);
  ManageWindow(t.s(), 0, kOpenWindow, 9, 15, 15, 65, 0x4F);
  EXPECT_EQ(t.s().window_depth, 2);
  EXPECT_EQ(t.Cell(16, 66), 0x0020);  // the shadow's corner shows beside the box
  EXPECT_EQ(t.Cell(9, 15), 0x4F00 | 213);
  Close(t.s());
  EXPECT_EQ(t.Cell(9, 15), before[8 * 80 + 14]);
  EXPECT_EQ(t.Cell(10, 16), 0x0020);
  Close(t.s());
  EXPECT_EQ(t.Page(), before);
  EXPECT_EQ(t.s().window_depth, 0);
  Close(t.s());  // nothing open: nothing changes
  EXPECT_EQ(t.Page(), before);
  EXPECT_EQ(t.s().window_depth, 0);
}

TEST(ManageWindow, NestedOverlappingWindowsUnwindExactly) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  ManageWindow(t.s(), 0, kOpenWindow, 3, 4, 23, 75, 0x1F);
  const auto with_one = t.Page();
  ManageWindow(t.s(), 0, kOpenWindow, 6, 11, 20, 73, 0x30);
  ManageWindow(t.s(), 0, kOpenWindow, 1, 60, 12, 80, 0x70);
  EXPECT_EQ(t.s().window_depth, 3);
  Close(t.s());
  Close(t.s());
  EXPECT_EQ(t.Page(), with_one);
  Close(t.s());
  EXPECT_EQ(t.Page(), before);
}

TEST(ManageWindow, CloseOnAGivenRectangleRestoresThere) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  ManageWindow(t.s(), 0, kOpenWindow, 2, 2, 3, 4, 0x1F);  // 2 x 3 cells saved
  ManageWindow(t.s(), 0, kCloseWindow, 12, 12, 13, 14, 0);
  EXPECT_EQ(t.Cell(12, 12), before[1 * 80 + 1]);
  EXPECT_EQ(t.Cell(13, 14), before[2 * 80 + 3]);
  EXPECT_EQ(t.Cell(2, 2), 0x1F00 | 213);  // the window's own place keeps its frame
}

TEST(ManageWindow, OpensBeyondTenDrawNothingAndStayBalanced) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  for (int i = 0; i < 10; ++i)
    ManageWindow(t.s(), 0, kOpenWindow, 1 + i, 1 + i, 10 + i, 30 + i, 0x10 + i);
  const auto ten = t.Page();
  ManageWindow(t.s(), 0, kOpenWindow, 1, 1, 25, 80, 0x4F);
  EXPECT_EQ(t.Page(), ten);
  EXPECT_EQ(t.s().window_depth, 11);
  Close(t.s());
  EXPECT_EQ(t.Page(), ten);
  EXPECT_EQ(t.s().window_depth, 10);
  for (int i = 0; i < 10; ++i) Close(t.s());
  EXPECT_EQ(t.Page(), before);
  EXPECT_EQ(t.s().window_depth, 0);
}

TEST(ManageWindow, AnExplicitNumberAlreadyOpenIsNotOpenedAgain) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  ManageWindow(t.s(), 1, kOpenWindow, 5, 5, 8, 20, 0x1F);
  const auto one = t.Page();
  ManageWindow(t.s(), 1, kOpenWindow, 6, 6, 9, 21, 0x4F);
  EXPECT_EQ(t.Page(), one);
  EXPECT_EQ(t.s().window_depth, 1);
  ManageWindow(t.s(), 4, kCloseWindow, 0, 0, 0, 0, 0);  // window 4 is not open
  EXPECT_EQ(t.s().window_depth, 1);
  ManageWindow(t.s(), 1, kCloseWindow, 0, 0, 0, 0, 0);
  EXPECT_EQ(t.Page(), before);
  EXPECT_EQ(t.s().window_depth, 0);
}

TEST(PaintShadow, DarkensOneRowBelowAndTwoColumnsRightKeepingCharacters) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  PaintShadow(t.s(), 7, 23, 15, 58, 0x08);
  for (int r = 7; r <= 17; ++r)
    for (int c = 23; c <= 61; ++c) {
      const uint16_t old = before[(r - 1) * 80 + c - 1];
      const bool shaded = r >= 8 && r <= 16 && c >= 24 && c <= 60;
      EXPECT_EQ(t.Cell(r, c), shaded ? (0x0800 | (old & 0xFF)) : old) << r << "," << c;
    }
}

}  // namespace
}  // namespace ui
