#pragma once

#include <cstdint>

#include "ui/screen_state.h"

namespace ui {

// Single transfers to and from video memory at linear addresses. While the video context has a
// snow port (a CGA), each one waits for the start of a horizontal retrace and happens with
// interrupts disabled: one transfer per retrace. Otherwise it happens at once.
uint8_t ReadVideoByte(Screen& s, uint32_t addr);
uint16_t ReadVideoCell(Screen& s, uint32_t addr);
void WriteVideoByte(Screen& s, uint32_t addr, uint8_t v);
void WriteVideoCell(Screen& s, uint32_t addr, uint16_t cell);

// Loops of single transfers, each synchronised by itself.
void FillVideoCells(Screen& s, uint32_t addr, int count, uint16_t cell);
// Copies count cells from `from` to `to`; overlapping ranges are handled in either direction.
void MoveVideoCells(Screen& s, uint32_t from, uint32_t to, int count);

}  // namespace ui
