/*
 * Takes a snapshot of the display, so that drawing needs no further access to the machine.
 * CaptureScreen copies the cells of the active page and works out the cursor, using CursorLines
 * for its shape. MonochromeAsColour and TellingLine serve those who read the snapshot later.
 */
#include "frontend/screen/screen_model.h"

#include <string>

#include "pc/machine.h"

namespace frontend {

namespace {

// Adapters whose character cells are 9 dots wide: the monochrome cards and the VGA, whose 720-dot
// text lines repeat the 8th dot of the line-drawing characters into the 9th.
bool NineDotCells(pc::Adapter a) {
  switch (a) {
    case pc::Adapter::kMda:
    case pc::Adapter::kHercules:
    case pc::Adapter::kVgaMono:
    case pc::Adapter::kVga:
    case pc::Adapter::kVgaMonoColour:
      return true;
    default:
      return false;
  }
}

}  // namespace

uint8_t MonochromeAsColour(uint8_t attr, bool& underline) {
  uint8_t blink = attr & 0x80;
  underline = false;
  // The mask leaves out the bright and blink bits, so 78h is reverse like 70h. 09h goes to the
  // default case and becomes 0Fh with an underline.
  switch (attr & 0x77) {
    case 0x00:
      return blink;  // blank, whatever the bright bit says
    case 0x70:
      return static_cast<uint8_t>(0x70 | blink);
    default:
      underline = (attr & 0x07) == 0x01;
      return static_cast<uint8_t>(0x07 | (attr & 0x08) | blink);
  }
}

bool CursorLines(uint16_t shape, int cell_height, bool emulate_cga, int& start, int& end) {
  start = (shape >> 8) & 0x1F;
  end = shape & 0x1F;
  if (start > end) return false;
  if (emulate_cga && cell_height > 8 && end < 8) {
    if (start >= 4) {
      // An underline: the BIOS puts it on the cell's last lines but one.
      start = cell_height - 3;
      end = cell_height - 2;
    } else {
      // A 2-7 shape in a 16-line cell becomes 4-15.
      start = start * cell_height / 8;
      end = cell_height - 1;
    }
  }
  if (start >= cell_height) return false;
  // A shape that starts inside the cell but ends below it is cut: 11-31 in a 14-line cell becomes
  // 11-13.
  if (end >= cell_height) end = cell_height - 1;
  return true;
}

ScreenModel CaptureScreen(const pc::Machine& machine) {
  const pc::VideoBios& video = machine.video();
  ScreenModel screen;
  uint8_t page = video.active_page();
  auto bytes = machine.memory().Span(video.PageBase(page), screen.cells.size() * 2);
  // Both bytes of a cell must be there; cells past the end of the span keep the default blank.
  for (size_t i = 0; i < screen.cells.size() && 2 * i + 1 < bytes.size(); ++i)
    screen.cells[i] = {bytes[2 * i], bytes[2 * i + 1]};
  screen.monochrome = video.mode() == 7;
  screen.nine_dot_cells = NineDotCells(video.profile().adapter);

  CursorState& cursor = screen.cursor;
  auto [row, col] = video.CursorPos(page);
  cursor.row = row;
  cursor.col = col;
  cursor.cell_height = video.profile().char_height;
  // Called before the visibility test, so the line numbers are set even for a hidden cursor. Mode
  // 7 shapes are not rescaled.
  bool lines = CursorLines(video.CursorShape(), cursor.cell_height, !screen.monochrome,
                           cursor.start_line, cursor.end_line);
  // A cursor beyond the last row or column counts as hidden, because readers index the cells with
  // its position.
  cursor.visible =
      video.CursorVisible() && lines && row < ScreenModel::kRows && col < ScreenModel::kCols;
  return screen;
}

std::string TellingLine(const ScreenModel& screen) {
  auto row_text = [&](int row) {
    std::string text;
    for (int col = 0; col < ScreenModel::kCols; ++col) {
      uint8_t ch = screen.at(row, col).ch;
      // Box-drawing characters become blanks, so a row holding only a frame counts as blank.
      text += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ' ';
    }
    return text;
  };
  auto blank = [](const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
  };
  std::string line = screen.cursor.visible ? row_text(screen.cursor.row) : std::string();
  for (int row = 0; blank(line) && row < ScreenModel::kRows; ++row) line = row_text(row);
  // Needed before the trimming: on a blank line substr would get npos as its start and throw.
  if (blank(line)) return {};
  return line.substr(line.find_first_not_of(' '),
                     line.find_last_not_of(' ') - line.find_first_not_of(' ') + 1);
}

}  // namespace frontend
