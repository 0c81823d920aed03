#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {
class Machine;
}

namespace ui {

// The five attributes every dialogue draws with, picked once from the adapter type.
struct ColourSet {
  uint8_t text_attr = 0;
  uint8_t shadow_attr = 0;
  uint8_t hot_key_attr = 0;
  uint8_t bar_attr = 0;
  uint8_t title_attr = 0;
};

constexpr ColourSet kMonochromeColours{0x0F, 0x08, 0x70, 0x70, 0x70};
constexpr ColourSet kColourColours{0x1F, 0x08, 0x1E, 0x70, 0x30};

// Filled by the first adapter detection and never changed afterwards. video_base 0 means the
// detection has not run yet.
struct VideoContext {
  int adapter_type = 0;     // 1-11, see MonitorType
  uint16_t video_base = 0;  // segment of page 0: B000h on a monochrome CRTC, else B800h
  uint16_t snow_port = 0;   // 3DAh on a CGA: every video transfer waits for a retrace
};

constexpr int kMaxWindows = 10;

// One entry of the window table. `save` holds the screen under the window, one cell a word
// (character low byte, attribute high byte), row after row; it exists while the window is open.
struct WindowEntry {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  bool open = false;
  std::vector<uint16_t> save;
};

// What the field editor keeps between a fresh start and the resume calls that follow it.
// Columns and rows are counted from 0; addresses are linear addresses in the PC's memory.
struct FieldState {
  bool started = false;  // a fresh start has set up a field
  int row = 0;
  int first_col = 0;
  int last_col = 0;
  int width = 0;  // cells of the field on the screen
  uint32_t first_cell = 0;
  uint32_t last_cell = 0;
  int page = 0;
  int bytes_per_row = 0;
  bool insert = false;
  bool upper_case = false;
  uint8_t edit_attr = 0;
  int resume_row = 0;
  int resume_col = 0;
  uint16_t saved_shape = 0;  // INT 10h 01h CX: start line high byte, end line low byte
};

// Bytes the program's strings may take: its strings share one 64 KB data segment with the rest
// of its fixed data.
constexpr uint32_t kStringSpaceBytes = 0xF000;

// Every program-wide variable of QVCOPY's text-mode user interface. The program owns exactly one;
// every procedure of ui/ takes it by reference. It touches the PC only through `machine`.
struct Screen {
  explicit Screen(pc::Machine& m) : machine(m) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  pc::Machine& machine;
  VideoContext video;
  ColourSet colours = kMonochromeColours;

  std::array<WindowEntry, kMaxWindows> window_table;  // window n is element n - 1
  int window_depth = 0;  // number of the topmost open window, 0 when none is open

  FieldState field;

  std::array<std::string, 3> msg_line;  // lines 1-3 of the message box are elements 0-2
  int msg_count = 0;
  int last_key = 0;
  int edit_key = 0;

  uint8_t console_attr = 0x07;
  uint32_t string_space_bytes = kStringSpaceBytes;

  // Records the program's return code before it ends (the DOS services' SetExitCode). Empty
  // until the program wires it; an exit then passes its code in AL itself.
  std::function<void(uint8_t code)> set_exit_code;
};

}  // namespace ui
