// Pictures of the PC's screen as its monitor shows it (the PNG files of --png, the web page's
// canvas).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/screen/psf_font.h"
#include "frontend/screen/screen_model.h"

namespace frontend {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row by row from the top

  std::array<uint8_t, 3> at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The moment of the monitor's blinking that a picture shows. The VGA blinks at a fraction of
// its 70 Hz frame rate: the cursor every 8 frames (shown while frame % 16 < 8), blinking text
// every 16 (shown while frame % 32 < 16). A still picture shows both.
struct BlinkPhase {
  bool cursor_shown = true;
  bool text_shown = true;

  static BlinkPhase AtFrame(uint64_t frame) { return {frame % 16 < 8, frame % 32 < 16}; }
};

// The screen in 8x16 glyphs: 720x400 on adapters with 9-dot cells (the 9th dot repeats the 8th for
// the line-drawing characters C0h-DFh and is background otherwise), 640x400 on the others. The
// 16 colours are the VGA's (mode 7 in light grey and white on black); blinking text is drawn as
// its background while the phase hides it; the cursor, when visible and shown, covers its scan
// lines (rescaled to 16 lines) in the foreground colour of its cell.
RgbImage RenderScreenPicture(const ScreenModel& screen, const Cp437Font& font,
                             BlinkPhase phase = {});

}  // namespace frontend
