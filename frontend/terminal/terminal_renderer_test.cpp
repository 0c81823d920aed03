#include "frontend/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <map>

#include "harness/test_pc.h"

namespace frontend {
namespace {

TEST(LookForTest, PcColoursOnEachKindOfTerminal) {
  struct Case {
    uint8_t attr;
    bool mono;
    ColourDepth depth;
    CellLook look;
  };
  using D = ColourDepth;
  const Case cases[] = {
      // Brown and the light grey/dark grey pair come from the fixed cube and ramp, not ANSI 3/7/8.
      {0x06, false, D::k256, {130, 16}},
      {0x07, false, D::k256, {248, 16}},
      {0x78, false, D::k256, {240, 248}},
      {0x1F, false, D::k256, {231, 19}},
      {0x4E, false, D::k256, {227, 124}},
      // ANSI order swaps red and blue; bright foregrounds are 8-15, or bold on 8 colours.
      {0x06, false, D::k16, {3, 0}},
      {0x1E, false, D::k16, {11, 4}},
      {0x4E, false, D::k8, {3, 1, true}},
      {0x9C, false, D::k16, {9, 4, false, true}},  // bit 7 blinks
      {0x70, false, D::kNone, {-1, -1, false, false, false, true}},
      {0x1F, false, D::kNone, {-1, -1, true}},
      // Mode 7: the attribute picks normal, bright, underline, reverse or blank.
      {0x07, true, D::k256, {248, 16}},
      {0x0F, true, D::k256, {231, 16}},
      {0x01, true, D::k256, {248, 16, false, false, true}},
      {0x09, true, D::k256, {231, 16, false, false, true}},
      {0x70, true, D::k256, {16, 248}},
      {0x08, true, D::k256, {16, 16}},
      {0xF0, true, D::k256, {16, 248, false, true}},
      {0x1F, true, D::k256, {231, 16}},  // a colour background means nothing on a mono display
  };
  for (const Case& c : cases) {
    CellLook got = LookFor(c.attr, c.mono, c.depth);
    EXPECT_EQ(got, c.look) << "attr " << std::hex << int{c.attr} << " mono " << c.mono << " depth "
                           << static_cast<int>(c.depth) << ": got fg " << std::dec << got.fg
                           << " bg " << got.bg;
  }
}

TEST(CursorTest, ShapesAsTheAdapterDrawsThem) {
  struct Case {
    uint16_t shape;
    int height;
    bool emulate;
    bool shown;
    int start, end;
    CursorForm form;
  };
  const Case cases[] = {
      {0x0607, 16, true, true, 13, 14, CursorForm::kUnderline},  // CGA underline on a VGA
      {0x0007, 16, true, true, 0, 15, CursorForm::kBlock},
      {0x0307, 16, true, true, 6, 15, CursorForm::kBlock},  // the editor's insert shape
      {0x0D0E, 16, true, true, 13, 14, CursorForm::kUnderline},
      {0x0607, 8, true, true, 6, 7, CursorForm::kUnderline},  // a CGA itself
      {0x0C0D, 14, false, true, 12, 13, CursorForm::kUnderline},
      {0x060D, 14, false, true, 6, 13, CursorForm::kBlock},
      {0x0B1F, 14, false, true, 11, 13, CursorForm::kUnderline},  // clipped to the cell
      {0x0706, 16, true, false, 0, 0, CursorForm::kHidden},       // start below the end
      {0x1011, 16, false, false, 0, 0, CursorForm::kHidden},      // below the cell
  };
  for (const Case& c : cases) {
    CursorState cursor;
    cursor.cell_height = c.height;
    cursor.visible = CursorLines(c.shape, c.height, c.emulate, cursor.start_line, cursor.end_line);
    EXPECT_EQ(cursor.visible, c.shown) << std::hex << c.shape;
    if (c.shown) {
      EXPECT_EQ(cursor.start_line, c.start) << std::hex << c.shape;
      EXPECT_EQ(cursor.end_line, c.end) << std::hex << c.shape;
    }
    EXPECT_EQ(CursorFormFor(cursor), c.form) << std::hex << c.shape;
  }
}

// A terminal as a grid of what was put there.
class GridSurface : public TerminalSurface {
 public:
  struct Put {
    char32_t glyph;
    CellLook look;
  };
  void PutCell(int row, int col, char32_t glyph, const CellLook& look) override {
    cells[{row, col}] = {glyph, look};
  }
  void PutCursor(int row, int col, CursorForm form) override {
    cursor_row = row;
    cursor_col = col;
    cursor_form = form;
  }
  Put At(int row, int col) { return cells.at({row, col}); }
  std::map<std::pair<int, int>, Put> cells;
  int cursor_row = -1;
  int cursor_col = -1;
  CursorForm cursor_form = CursorForm::kBlock;
};

TEST(DrawScreenTest, EveryCellWithItsGlyphAndLookAndTheCursor) {
  ScreenModel screen;
  screen.at(0, 0) = {0xC9, 0x1F};   // ╔ white on blue
  screen.at(0, 1) = {0xCD, 0x1F};   // ═
  screen.at(3, 10) = {0x01, 0x8E};  // ☺ blinking yellow
  screen.at(4, 79) = {0x00, 0x70};  // 00h shows as a blank
  screen.at(24, 79) = {0xB1, 0x06};
  screen.cursor = {5, 7, true, 13, 14, 16};
  GridSurface grid;
  DrawScreen(screen, ColourDepth::k16, grid);

  EXPECT_EQ(grid.cells.size(), 2000u);
  EXPECT_EQ(grid.At(0, 0).glyph, U'╔');
  EXPECT_EQ(grid.At(0, 1).glyph, U'═');
  EXPECT_EQ(grid.At(0, 0).look, (CellLook{15, 4}));
  EXPECT_EQ(grid.At(3, 10).glyph, U'☺');
  EXPECT_EQ(grid.At(3, 10).look, (CellLook{11, 0, false, true}));
  EXPECT_EQ(grid.At(4, 79).glyph, U' ');
  EXPECT_EQ(grid.At(4, 79).look, (CellLook{0, 7}));
  EXPECT_EQ(grid.At(24, 79).glyph, U'▒');
  EXPECT_EQ(grid.At(24, 79).look, (CellLook{3, 0}));
  EXPECT_EQ(grid.At(10, 40).glyph, U' ');
  EXPECT_EQ(grid.cursor_row, 5);
  EXPECT_EQ(grid.cursor_col, 7);
  EXPECT_EQ(grid.cursor_form, CursorForm::kUnderline);

  screen.cursor.visible = false;
  DrawScreen(screen, ColourDepth::k16, grid);
  EXPECT_EQ(grid.cursor_form, CursorForm::kHidden);
}

TEST(CaptureScreenTest, ReadsTheActivePageAndTheCursorThroughTheBios) {
  harness::PcBuilder b;
  auto m = b.Build();
  pc::Regs r;
  r.ax = 0x0501;  // show page 1
  m->Int(0x10, r);
  r = {};
  r.ax = 0x0200;
  r.bx = 0x0100;
  r.dx = 0x0203;  // page 1, row 2, column 3
  m->Int(0x10, r);
  r = {};
  r.ax = 0x0941;  // 'A'
  r.bx = 0x014E;  // page 1, yellow on red
  r.cx = 1;
  m->Int(0x10, r);
  r = {};
  r.ax = 0x0100;
  r.cx = 0x0607;
  m->Int(0x10, r);

  ScreenModel screen = CaptureScreen(*m);
  EXPECT_EQ(screen.at(2, 3).ch, 'A');
  EXPECT_EQ(screen.at(2, 3).attr, 0x4E);
  EXPECT_FALSE(screen.monochrome);
  EXPECT_TRUE(screen.nine_dot_cells);
  EXPECT_EQ(screen.cursor.row, 2);
  EXPECT_EQ(screen.cursor.col, 3);
  EXPECT_TRUE(screen.cursor.visible);
  EXPECT_EQ(screen.cursor.start_line, 13);  // 6-7 as the VGA's BIOS shows it
  EXPECT_EQ(screen.cursor.end_line, 14);

  r = {};
  r.ax = 0x0100;
  r.cx = 0x2000;
  m->Int(0x10, r);
  EXPECT_FALSE(CaptureScreen(*m).cursor.visible);
}

TEST(CaptureScreenTest, MonochromeAdapterHasMode7AndItsOwnCells) {
  harness::PcBuilder mda;
  mda.config.adapter = pc::Adapter::kMda;
  ScreenModel screen = CaptureScreen(*mda.Build());
  EXPECT_TRUE(screen.monochrome);
  EXPECT_TRUE(screen.nine_dot_cells);
  EXPECT_EQ(screen.cursor.cell_height, 14);

  harness::PcBuilder cga;
  cga.config.adapter = pc::Adapter::kCga;
  screen = CaptureScreen(*cga.Build());
  EXPECT_FALSE(screen.monochrome);
  EXPECT_FALSE(screen.nine_dot_cells);
}

TEST(AnsiScreenTextTest, RowsUpToTheLastThatShowsSomethingWithoutTrailingBlanks) {
  ScreenModel screen;
  screen.at(0, 0) = {'H', 0x1E};
  screen.at(0, 1) = {'i', 0x1E};
  screen.at(0, 2) = {0xCD, 0x07};
  screen.at(2, 0) = {' ', 0x70};  // a blank on a grey background shows
  EXPECT_EQ(AnsiScreenText(screen, ColourDepth::k256),
            "\x1b[0;38;5;227;48;5;19mHi\x1b[0;38;5;248;48;5;16m═\x1b[0m\n"
            "\x1b[0m\n"
            "\x1b[0;38;5;16;48;5;248m \x1b[0m\n");
  EXPECT_EQ(AnsiScreenText(ScreenModel{}, ColourDepth::k16), "\x1b[0m\n");
  ScreenModel blink;
  blink.at(0, 0) = {'x', 0x8C};
  EXPECT_EQ(AnsiScreenText(blink, ColourDepth::k16), "\x1b[0;91;40;5mx\x1b[0m\n");
}

}  // namespace
}  // namespace frontend
