#include "ui/keyboard.h"

#include "pc/machine.h"
#include "ui/bios_video.h"

namespace ui {

namespace {

bool KeyWaiting(Screen& s) {
  pc::Regs r;
  r.set_ah(0x01);
  s.machine.Int(0x16, r);
  return !r.zero();
}

// INT 10h 09h at the cursor of page: one character and its attribute.
void WriteCharAttr(Screen& s, int page, uint8_t ch, int attr) {
  pc::Regs r;
  r.set_ah(0x09);
  r.set_al(ch);
  r.set_bh(static_cast<uint8_t>(page));
  r.set_bl(static_cast<uint8_t>(attr));
  r.cx = 1;
  s.machine.Int(0x10, r);
}

}  // namespace

uint16_t ReadKeyWord(Screen& s) {
  pc::Regs r;
  r.set_ah(0x00);
  s.machine.Int(0x16, r);
  return r.ax;
}

int WaitKey(Screen& s) {
  while (KeyWaiting(s)) ReadKeyWord(s);
  return KeyCode(ReadKeyWord(s));
}

void AskYesNo(Screen& s, std::string& answer, std::string_view prompt, int& key, int prompt_attr,
              int answer_attr, int row, int col) {
  const VideoMode mode = ReadVideoMode(s);
  const int page = mode.active_page;
  const uint16_t kept_shape = ReadCursor(s, page).shape;
  const int r0 = (row & 0xFF) - 1;
  int c0 = (col & 0xFF) - 1;
  for (char ch : prompt) {
    PlaceCursor(s, page, r0, c0++);
    WriteCharAttr(s, page, static_cast<uint8_t>(ch), prompt_attr);
  }
  if (answer.empty()) answer = " ";

  // Mode 7 is the monochrome card's 14-line cell.
  SetCursorShape(s, mode.mode == 7 ? Shape(12, 13) : Shape(6, 7));
  PlaceCursor(s, page, r0, c0);
  WriteCharAttr(s, page, static_cast<uint8_t>(answer[0]), answer_attr);

  const uint16_t word = ReadKeyWord(s);
  const int masked = word & 0x5F;
  if (masked == 'Y' || masked == 'N') {
    answer[0] = static_cast<char>(masked);
    key = masked;
  } else if (masked == 0) {
    key = -(word >> 8);
  } else {
    key = masked;
  }

  WriteCharAttr(s, page, static_cast<uint8_t>(answer[0]), prompt_attr);
  SetCursorShape(s, kept_shape);
}

}  // namespace ui
