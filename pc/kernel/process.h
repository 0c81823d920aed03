#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/memory.h"
#include "pc/psp.h"

namespace pc {

// A program segment prefix as DOS makes it: for the resident shell at boot and for every
// program that load-and-execute starts.
struct NewPsp {
  uint16_t seg = 0;
  uint16_t top = 0;  // the segment just past the program's block
  uint16_t parent = 0;
  uint16_t environment = 0;
  std::array<uint8_t, psp::kJftEntries> jft{};
  std::span<const uint8_t> tail;  // count byte, text, CR; empty: an empty tail
  std::span<const uint8_t> fcb1, fcb2;
  // Made by load-and-execute: with the CP/M-style far call to DOS, the vectors 22h-24h to
  // restore at the program's end and no previous PSP. The shell's PSP has none of these.
  bool loaded = true;
  uint32_t terminate = 0, ctrl_break = 0, critical = 0;
};

void WritePsp(Memory& mem, const NewPsp& p);

}  // namespace pc
