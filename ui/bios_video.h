#pragma once

#include <cstdint>

#include "ui/screen_state.h"

namespace ui {

// The text screen has 25 rows in every mode these programs use.
constexpr int kScreenRows = 25;

struct VideoMode {
  int mode = 0;
  int columns = 80;
  int active_page = 0;
};

struct CursorState {
  int row = 0;         // from 0
  int col = 0;         // from 0
  uint16_t shape = 0;  // start line high byte, end line low byte
};

// INT 10h 0Fh: the mode, the columns (AH) and the active page (BH).
VideoMode ReadVideoMode(Screen& s);
// INT 10h 03h for one page: position and cursor shape.
CursorState ReadCursor(Screen& s, int page);
// INT 10h 02h; row and column from 0.
void PlaceCursor(Screen& s, int page, int row, int col);
// INT 10h 01h.
void SetCursorShape(Screen& s, uint16_t shape);

constexpr uint16_t Shape(int start_line, int end_line) {
  return static_cast<uint16_t>(((start_line & 0xFF) << 8) | (end_line & 0xFF));
}

}  // namespace ui
