#include "ui/console.h"

#include <string>

#include "pc/machine.h"
#include "ui/bios_video.h"

namespace ui {

namespace {

// Bits 5 and 6 of the start line switch the cursor off.
constexpr uint16_t kCursorOffBits = 0x6000;
constexpr uint16_t kCursorHidden = 0x2000;

void ScrollUp(Screen& s, int lines, int columns) {
  pc::Regs r;
  r.set_ah(0x06);
  r.set_al(static_cast<uint8_t>(lines));
  r.set_bh(s.console_attr);
  r.cx = 0;
  r.set_dh(kScreenRows - 1);
  r.set_dl(static_cast<uint8_t>(columns - 1));
  s.machine.Int(0x10, r);
}

}  // namespace

void SetCursor(Screen& s, int row, int col) {
  PlaceCursor(s, ReadVideoMode(s).active_page, (row & 0xFF) - 1, (col & 0xFF) - 1);
}

void ShowCursor(Screen& s) {
  const VideoMode mode = ReadVideoMode(s);
  uint16_t shape = ReadCursor(s, mode.active_page).shape;
  if ((shape & kCursorOffBits) == 0) return;
  shape &= static_cast<uint16_t>(~kCursorOffBits);
  // Hidden with a bare 2000h: no scan lines left to show, so the mode's underline.
  if (shape == 0) shape = mode.mode == 7 ? Shape(12, 13) : Shape(6, 7);
  SetCursorShape(s, shape);
}

void HideCursor(Screen& s) {
  const uint16_t shape = ReadCursor(s, ReadVideoMode(s).active_page).shape;
  if ((shape & kCursorOffBits) == 0) SetCursorShape(s, shape | kCursorHidden);
}

void SetConsoleColour(Screen& s, int foreground, int background) {
  const int blink = (foreground & 0x10) != 0 ? 0x80 : 0;
  s.console_attr = static_cast<uint8_t>(blink | ((background & 7) << 4) | (foreground & 0x0F));
}

void ClearScreen(Screen& s) {
  const VideoMode mode = ReadVideoMode(s);
  ScrollUp(s, 0, mode.columns);
  PlaceCursor(s, mode.active_page, 0, 0);
}

void PrintText(Screen& s, std::string_view text) {
  const VideoMode mode = ReadVideoMode(s);
  const CursorState cur = ReadCursor(s, mode.active_page);
  int row = cur.row, col = cur.col;
  for (char c : text) {
    PlaceCursor(s, mode.active_page, row, col);
    pc::Regs r;
    r.set_ah(0x09);
    r.set_al(static_cast<uint8_t>(c));
    r.set_bh(static_cast<uint8_t>(mode.active_page));
    r.set_bl(s.console_attr);
    r.cx = 1;
    s.machine.Int(0x10, r);
    if (++col >= mode.columns) {
      col = 0;
      ++row;
    }
    if (row >= kScreenRows) {
      ScrollUp(s, 1, mode.columns);
      row = kScreenRows - 1;
    }
  }
  PlaceCursor(s, mode.active_page, row, col);
}

void PrintLine(Screen& s, std::string_view text) {
  PrintText(s, text);
  const VideoMode mode = ReadVideoMode(s);
  int row = ReadCursor(s, mode.active_page).row + 1;
  if (row >= kScreenRows) {
    ScrollUp(s, 1, mode.columns);
    row = kScreenRows - 1;
  }
  PlaceCursor(s, mode.active_page, row, 0);
}

void PrintNumber(Screen& s, int value) {
  const int v = static_cast<int16_t>(value);
  std::string text = v < 0 ? "-" : " ";
  text += std::to_string(v < 0 ? -v : v);
  text += ' ';
  PrintText(s, text);
}

}  // namespace ui
