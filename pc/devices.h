#pragma once

#include <cstdint>
#include <memory>

#include "pc/open_file.h"

namespace pc {

class Machine;

// CON: reads cooked lines from the keyboard through INT 16h; writes through the BIOS teletype
// (INT 10h 0Eh) with tabs expanded to the next multiple of eight, and keeps every byte written in
// the kernel's transcript.
std::shared_ptr<OpenFile> MakeConsoleDevice(Machine& m);

// NUL, and the stand-ins for AUX and PRN: writes vanish, reads return nothing.
std::shared_ptr<OpenFile> MakeNullDevice(uint16_t device_info = 0x8084);

}  // namespace pc
