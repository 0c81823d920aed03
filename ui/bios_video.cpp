#include "ui/bios_video.h"

#include "pc/machine.h"

namespace ui {

VideoMode ReadVideoMode(Screen& s) {
  pc::Regs r;
  r.set_ah(0x0F);
  s.machine.Int(0x10, r);
  return {r.al(), r.ah(), r.bh()};
}

CursorState ReadCursor(Screen& s, int page) {
  pc::Regs r;
  r.set_ah(0x03);
  r.set_bh(static_cast<uint8_t>(page));
  s.machine.Int(0x10, r);
  return {r.dh(), r.dl(), r.cx};
}

void PlaceCursor(Screen& s, int page, int row, int col) {
  pc::Regs r;
  r.set_ah(0x02);
  r.set_bh(static_cast<uint8_t>(page));
  r.set_dh(static_cast<uint8_t>(row));
  r.set_dl(static_cast<uint8_t>(col));
  s.machine.Int(0x10, r);
}

void SetCursorShape(Screen& s, uint16_t shape) {
  pc::Regs r;
  r.set_ah(0x01);
  r.cx = shape;
  s.machine.Int(0x10, r);
}

}  // namespace ui
