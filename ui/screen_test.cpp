#include "ui/screen.h"

#include <gtest/gtest.h>

#include "harness/ui_pc.h"
#include "ui/adapter.h"
#include "ui/console.h"

namespace ui {
namespace {

using harness::TestPc;

TEST(ShowText, WritesAtTheCursorWithoutMovingIt) {
  TestPc t;
  t.FillPattern();
  t.SetCursorAt(5, 10);
  ShowText(t.s(), "HELLO", 0x1E);
  ShowText(t.s(), "JE", 0x2F);  // the same cursor: over the first two cells
  EXPECT_EQ(t.Text(5, 10, 5), "JELLO");
  EXPECT_EQ(t.Attr(5, 10), 0x2F);
  EXPECT_EQ(t.Attr(5, 12), 0x1E);
  EXPECT_EQ(t.Cursor(), std::make_pair(5, 10));
  ShowText(t.s(), "", 0x1E);
  EXPECT_EQ(t.Text(5, 10, 2), "JE");
}

TEST(ShowText, KeepAttributeWritesCharactersOnly) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  t.SetCursorAt(3, 1);
  ShowText(t.s(), "abc", kKeepAttr);
  EXPECT_EQ(t.Text(3, 1, 3), "abc");
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(t.Attr(3, c), before[2 * 80 + c - 1] >> 8);
}

TEST(ShowText, ContinuesOnTheNextRowAndStopsAtTheLastCell) {
  TestPc t;
  t.SetCursorAt(7, 79);
  ShowText(t.s(), "ABCD", 0x07);
  EXPECT_EQ(t.Text(7, 79, 2), "AB");
  EXPECT_EQ(t.Text(8, 1, 2), "CD");
  t.SetCursorAt(25, 79);
  ShowText(t.s(), "XYZ", 0x4F);
  EXPECT_EQ(t.Text(25, 79, 2), "XY");
  // The cell after the page's last one is not written.
  EXPECT_EQ(t.m().memory().Peek16(0xB8000 + 4000), 0x0720);
}

TEST(Rectangles, PaintClearAndTheKeepAttribute) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  auto old = [&](int r, int c) { return before[(r - 1) * 80 + c - 1]; };

  PaintRect(t.s(), 2, 3, 3, 5, kKeepAttr, 0);  // 255 is an attribute like any other here
  ClearRect(t.s(), 5, 3, 6, 5, kKeepAttr, 0);  // blanks the characters, keeps the colours
  ClearRect(t.s(), 8, 3, 8, 4, 0x1F, 0);
  for (int r = 1; r <= 9; ++r)
    for (int c = 1; c <= 7; ++c) {
      SCOPED_TRACE(::testing::Message() << "row " << r << " col " << c);
      const bool cols = c >= 3 && c <= 5;
      uint16_t want = old(r, c);
      if ((r == 2 || r == 3) && cols) want = static_cast<uint16_t>(0xFF00 | (want & 0xFF));
      if ((r == 5 || r == 6) && cols) want = static_cast<uint16_t>((want & 0xFF00) | 0x20);
      if (r == 8 && (c == 3 || c == 4)) want = 0x1F20;
      EXPECT_EQ(t.Cell(r, c), want);
    }
}

TEST(Rectangles, CellsBeyondTheScreenAreNotTouched) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  ClearRect(t.s(), 24, 79, 26, 82, 0x70, 0);  // 3 x 4 cells, only 2 x 2 of them on the screen
  const auto after = t.Page();
  for (int i = 0; i < 2000; ++i) {
    const int r = i / 80 + 1, c = i % 80 + 1;
    const bool inside = r >= 24 && c >= 79;
    EXPECT_EQ(after[i], inside ? 0x7020 : before[i]) << "row " << r << " col " << c;
  }
  EXPECT_EQ(t.m().memory().Peek16(0xB8000 + 4000), 0x0720);
}

TEST(DrawFrame, StyleThreeCellByCell) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  DrawFrame(t.s(), 9, 15, 15, 65, 3, 0x4F, 0);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      SCOPED_TRACE(::testing::Message() << "row " << r << " col " << c);
      int ch = -1;
      if (r == 9 && c == 15) ch = 213;
      if (r == 9 && c == 65) ch = 184;
      if (r == 15 && c == 15) ch = 212;
      if (r == 15 && c == 65) ch = 190;
      if ((r == 9 || r == 15) && c >= 16 && c <= 64) ch = 205;
      if (r >= 10 && r <= 14 && (c == 15 || c == 65)) ch = 179;
      EXPECT_EQ(t.Cell(r, c), ch < 0 ? before[(r - 1) * 80 + c - 1] : 0x4F00 | ch);
    }
}

TEST(DrawFrame, EveryStyleAndTheAnyOtherValueRule) {
  struct Case {
    int style;
    uint8_t h, v, tl, tr, bl, br;
  } cases[] = {
      {1, 196, 179, 218, 191, 192, 217},  {2, 205, 186, 201, 187, 200, 188},
      {3, 205, 179, 213, 184, 212, 190},  {4, 196, 186, 214, 183, 211, 189},
      {88, 'X', 'X', 'X', 'X', 'X', 'X'}, {0x105, 5, 5, 5, 5, 5, 5},  // low byte only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    TestPc t;
    DrawFrame(t.s(), 2, 2, 5, 6, c.style, 0x1E, 0);
    EXPECT_EQ(t.Text(2, 2, 5),
              std::string({char(c.tl), char(c.h), char(c.h), char(c.h), char(c.tr)}));
    for (int r = 3; r <= 4; ++r)
      EXPECT_EQ(t.Text(r, 2, 5), std::string({char(c.v), ' ', ' ', ' ', char(c.v)}));
    EXPECT_EQ(t.Text(5, 2, 5),
              std::string({char(c.bl), char(c.h), char(c.h), char(c.h), char(c.br)}));
    EXPECT_EQ(t.Attr(5, 6), 0x1E);
    EXPECT_EQ(t.Attr(3, 3), 0x07);
  }
}

TEST(DrawFrame, KeepAttributeDrawsCharactersOnly) {
  TestPc t;
  ClearRect(t.s(), 1, 1, 4, 4, 0x2A, 0);
  DrawFrame(t.s(), 1, 1, 4, 4, 2, kKeepAttr, 0);
  EXPECT_EQ(t.Cell(1, 1), 0x2A00 | 201);
  EXPECT_EQ(t.Cell(2, 4), 0x2A00 | 186);
  EXPECT_EQ(t.Cell(4, 4), 0x2A00 | 188);
}

TEST(CellCount, RowsTimesColumnsInEightBits) {
  struct Case {
    int top, left, bottom, right;
    uint16_t cells;
  } cases[] = {
      {3, 4, 23, 75, 1512},     {1, 1, 25, 80, 2000},
      {9, 15, 15, 65, 357},     {5, 5, 4, 5, 0},  // no rows
      {5, 5, 3, 5, 255},                          // bottom above top wraps to 255 rows
      {0x103, 4, 23, 75, 1512},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellCount(c.top, c.left, c.bottom, c.right), c.cells)
        << c.top << "," << c.left << "," << c.bottom << "," << c.right;
}

TEST(SaveRestore, GivesTheScreenBackExactly) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  std::vector<uint16_t> buf(CellCount(4, 10, 12, 50));
  SaveRect(t.s(), 4, 10, 12, 50, buf, 0);
  // Row by row, one word per cell as in video memory.
  EXPECT_EQ(buf[0], before[3 * 80 + 9]);
  EXPECT_EQ(buf[41], before[4 * 80 + 9]);
  EXPECT_EQ(buf.back(), before[11 * 80 + 49]);
  ClearRect(t.s(), 1, 1, 25, 80, 0x1F, 0);
  DrawFrame(t.s(), 4, 10, 12, 50, 2, 0x4F, 0);
  RestoreRect(t.s(), 4, 10, 12, 50, buf, 0);
  const auto after = t.Page();
  for (int r = 4; r <= 12; ++r)
    for (int c = 10; c <= 50; ++c)
      ASSERT_EQ(after[(r - 1) * 80 + c - 1], before[(r - 1) * 80 + c - 1]);
}

TEST(SaveRestore, NeverGoBeyondTheBuffer) {
  TestPc t;
  t.FillPattern();
  const auto before = t.Page();
  std::vector<uint16_t> small(10, 0xABCD);  // ASan catches a write past its end
  SaveRect(t.s(), 1, 1, 5, 80, small, 0);
  EXPECT_EQ(small[9], before[9]);
  ClearRect(t.s(), 1, 1, 25, 80, 0x07, 0);
  RestoreRect(t.s(), 1, 1, 5, 80, small, 0);
  EXPECT_EQ(t.Cell(1, 10), before[9]);
  EXPECT_EQ(t.Cell(1, 11), 0x0720);
}

TEST(Pages, MinusOneIsTheActivePageAndZeroAlwaysTheFirst) {
  TestPc t;
  pc::Regs r;
  r.ax = 0x0501;  // page 1 becomes active
  t.m().Int(0x10, r);
  ClearRect(t.s(), 1, 1, 1, 2, 0x1F, kActivePage);
  ClearRect(t.s(), 2, 1, 2, 2, 0x2F, 0);
  EXPECT_EQ(t.Cell(1, 1, 1), 0x1F20);
  EXPECT_EQ(t.Cell(1, 1, 0), 0x0720);
  EXPECT_EQ(t.Cell(2, 1, 0), 0x2F20);
  EXPECT_EQ(t.Cell(2, 1, 1), 0x0720);
  t.SetCursorAt(3, 1);
  ShowText(t.s(), "P1", 0x70);
  EXPECT_EQ(t.Text(3, 1, 2, 1), "P1");

  std::vector<uint16_t> buf(2);
  SaveRect(t.s(), 1, 1, 1, 2, buf, kActivePage);
  EXPECT_EQ(buf[0], 0x1F20);
  ClearRect(t.s(), 1, 1, 1, 2, 0x4F, 8);  // no page 8: nothing happens
  EXPECT_EQ(t.m().memory().Peek16(0xB8000 + 8 * 0x1000), 0x0000);
}

TEST(Retrace, OnACgaEveryTransferWaitsForARetraceWithInterruptsOff) {
  TestPc t(pc::Adapter::kCga);
  MonitorType(t.s());
  t.m().video().ResetRetraceStats();
  const uint64_t cli = t.m().cli_count();
  t.SetCursorAt(1, 1);
  ShowText(t.s(), "HELLO", 0x1F);
  const auto& st = t.m().video().retrace_stats();
  EXPECT_EQ(st.transfers, 5u);
  EXPECT_EQ(st.synchronised, 5u);
  EXPECT_EQ(t.m().cli_count() - cli, 5u);
  EXPECT_TRUE(t.m().interrupts_enabled());

  std::vector<uint16_t> buf(CellCount(2, 2, 6, 20));
  SaveRect(t.s(), 2, 2, 6, 20, buf, 0);
  ClearRect(t.s(), 2, 2, 6, 20, 0x1F, 0);
  PaintRect(t.s(), 2, 2, 6, 20, 0x2F, 0);
  DrawFrame(t.s(), 2, 2, 6, 20, 3, 0x2F, 0);
  RestoreRect(t.s(), 2, 2, 6, 20, buf, 0);
  EXPECT_EQ(st.transfers, 5u + 4 * 95 + (2 * 19 + 2 * 3));  // 5 x 19 cells, the frame on 44
  EXPECT_EQ(st.synchronised, st.transfers);
  EXPECT_EQ(t.m().cli_count(), t.m().sti_count());
}

TEST(Retrace, OtherAdaptersTransferAtOnce) {
  for (pc::Adapter a : {pc::Adapter::kVga, pc::Adapter::kMda, pc::Adapter::kEga}) {
    TestPc t(a);
    MonitorType(t.s());
    t.m().video().ResetRetraceStats();
    const uint64_t cli = t.m().cli_count();
    ClearRect(t.s(), 1, 1, 2, 10, 0x1F, 0);
    EXPECT_EQ(t.m().video().retrace_stats().transfers, 20u);
    EXPECT_EQ(t.m().video().retrace_stats().status_reads, 0u);
    EXPECT_EQ(t.m().cli_count(), cli);
  }
}

}  // namespace
}  // namespace ui
