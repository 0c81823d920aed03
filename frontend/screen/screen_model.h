// What the PC's display shows at one moment: the 80x25 cells of the active video page, how the
// monitor reads their attributes, and the cursor. The terminal, the final-screen print and the
// PNG picture all draw from this model and never read the PC's memory themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {
class Machine;
}

namespace frontend {

struct Cell {
  uint8_t ch = 0x20;    // code page 437
  uint8_t attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
};

struct CursorState {
  int row = 0;  // from 0
  int col = 0;
  bool visible = true;
  // Scan lines of the cell that the cursor covers, top first, within 0..cell_height-1.
  int start_line = 14;
  int end_line = 15;
  int cell_height = 16;  // scan lines per character cell on this adapter
};

struct ScreenModel {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  std::array<Cell, kRows * kCols> cells{};
  // Mode 7: attributes mean normal, bright, underline, reverse and blank, not colours.
  bool monochrome = false;
  // The adapter draws 9-dot character cells (MDA, Hercules and the VGA family); the others 8.
  bool nine_dot_cells = true;
  CursorState cursor;

  Cell& at(int row, int col) { return cells[static_cast<std::size_t>(row * kCols + col)]; }
  const Cell& at(int row, int col) const {
    return cells[static_cast<std::size_t>(row * kCols + col)];
  }
};

// A mode-7 attribute as the colour attribute that looks like it (light grey, white or black on
// black, or black on light grey), and whether the cell is underlined: 00h and 08h are blank, 70h
// is reverse, foreground 1 underlines, bit 3 is bright, bit 7 blinks.
uint8_t MonochromeAsColour(uint8_t attr, bool& underline);

// The display of `machine` now: its active page, its mode and its cursor.
ScreenModel CaptureScreen(const pc::Machine& machine);

// The line that tells what a screen is (the key script recorder's "# waits:" comments), without the
// blanks around it: the cursor's row, or the first row that is not blank; characters outside
// printable ASCII as blanks. Empty for a blank screen.
std::string TellingLine(const ScreenModel& screen);

// The scan lines a cursor shape covers, as the adapter's BIOS draws it. `shape` is the BIOS
// word (start line in the high byte, end line in the low byte). In colour modes with cells taller
// than 8 lines, shapes given for the CGA's 8-line cell (both lines below 8) are rescaled the way
// EGA and VGA BIOSes emulate them: 6-7 becomes the underline 13-14 of a 16-line cell, 0-7 the
// full block. Returns false for a shape that shows no cursor (start below end, or outside the
// cell).
bool CursorLines(uint16_t shape, int cell_height, bool emulate_cga, int& start, int& end);

// A small rectangle of cells drawn over the PC's screen by the front end itself (the media
// chooser). It never touches the PC's video memory.
struct CellBox {
  int rows = 0;
  int cols = 0;
  std::vector<Cell> cells;  // rows * cols, row by row

  CellBox(int r, int c, Cell fill)
      : rows(r), cols(c), cells(static_cast<std::size_t>(r * c), fill) {}
  Cell& at(int row, int col) { return cells[static_cast<std::size_t>(row * cols + col)]; }
  const Cell& at(int row, int col) const {
    return cells[static_cast<std::size_t>(row * cols + col)];
  }
};

}  // namespace frontend
