#include "ui/video_transfer.h"

#include "pc/machine.h"

namespace ui {

namespace {

// A horizontal retrace comes every 64 us; this many status reads without one means the port is
// not a CGA's, and the transfer goes ahead rather than hang.
constexpr int kRetracePollLimit = 1 << 16;

// Status bit 0: a horizontal retrace is running.
void BeginTransfer(Screen& s) {
  const uint16_t port = s.video.snow_port;
  if (port == 0) return;
  pc::Machine& m = s.machine;
  for (int i = 0; i < kRetracePollLimit && (m.In(port) & 1) != 0; ++i) {
  }
  m.Cli();
  for (int i = 0; i < kRetracePollLimit && (m.In(port) & 1) == 0; ++i) {
  }
}

void EndTransfer(Screen& s) {
  if (s.video.snow_port != 0) s.machine.Sti();
}

}  // namespace

uint8_t ReadVideoByte(Screen& s, uint32_t addr) {
  BeginTransfer(s);
  uint8_t v = s.machine.memory().Read8(addr);
  EndTransfer(s);
  return v;
}

uint16_t ReadVideoCell(Screen& s, uint32_t addr) {
  BeginTransfer(s);
  uint16_t v = s.machine.memory().Read16(addr);
  EndTransfer(s);
  return v;
}

void WriteVideoByte(Screen& s, uint32_t addr, uint8_t v) {
  BeginTransfer(s);
  s.machine.memory().Write8(addr, v);
  EndTransfer(s);
}

void WriteVideoCell(Screen& s, uint32_t addr, uint16_t cell) {
  BeginTransfer(s);
  s.machine.memory().Write16(addr, cell);
  EndTransfer(s);
}

void FillVideoCells(Screen& s, uint32_t addr, int count, uint16_t cell) {
  for (int i = 0; i < count; ++i) WriteVideoCell(s, addr + 2 * static_cast<uint32_t>(i), cell);
}

void MoveVideoCells(Screen& s, uint32_t from, uint32_t to, int count) {
  if (count <= 0 || from == to) return;
  if (to > from) {
    for (int i = count - 1; i >= 0; --i) {
      uint32_t off = 2 * static_cast<uint32_t>(i);
      WriteVideoCell(s, to + off, ReadVideoCell(s, from + off));
    }
  } else {
    for (int i = 0; i < count; ++i) {
      uint32_t off = 2 * static_cast<uint32_t>(i);
      WriteVideoCell(s, to + off, ReadVideoCell(s, from + off));
    }
  }
}

}  // namespace ui
