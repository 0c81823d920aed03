#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/kernel/open_file.h"
#include "pc/regs.h"
#include "pc/video.h"

namespace pc {

// What the console device works with: the BIOS interrupts it reads and prints through, the video
// BIOS's cursor (for tab stops) and the run's transcript.
struct ConsoleContext {
  std::function<void(uint8_t n, Regs& r)> interrupt;
  const VideoBios& video;
  std::string& transcript;
};

// CON: reads cooked lines from the keyboard through INT 16h; writes through the BIOS teletype
// (INT 10h 0Eh) with tabs expanded to the next multiple of eight, and keeps every byte written in
// the transcript.
std::shared_ptr<OpenFile> MakeConsoleDevice(ConsoleContext context);

// NUL, and the stand-ins for AUX and PRN: writes vanish, reads return nothing.
std::shared_ptr<OpenFile> MakeNullDevice(uint16_t device_info = 0x8084);

}  // namespace pc
