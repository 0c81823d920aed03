#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/interrupt_flag.h"
#include "pc/memory.h"
#include "pc/regs.h"
#include "pc/speaker.h"

namespace pc {

enum class Adapter {
  kMda,
  kHercules,
  kCga,
  kEgaMono,
  kEga,
  kEgaEnhanced,
  kVgaMono,
  kVga,
  kVgaMonoColour,  // VGA with an analog monochrome display, running a colour mode
  kMcga,
  kMcgaMono,
};

// The --adapter names of the adapters, in the order of Adapter.
inline constexpr std::array<std::string_view, 11> kAdapterNames = {
    "mda", "hercules",        "cga",  "ega-mono",  "ega", "ega-ecd", "vga-mono",
    "vga", "vga-mono-colour", "mcga", "mcga-mono",
};

namespace adapter_names {
constexpr size_t ListSize() {
  size_t n = 0;
  for (std::string_view name : kAdapterNames) n += name.size() + 1;
  return n - 1;
}
constexpr std::array<char, ListSize()> List() {
  std::array<char, ListSize()> out{};
  size_t at = 0;
  for (std::string_view name : kAdapterNames) {
    if (at != 0) out[at++] = ' ';
    for (char c : name) out[at++] = c;
  }
  return out;
}
inline constexpr std::array<char, ListSize()> kChars = List();
}  // namespace adapter_names

// The names with a blank between: "mda hercules ... mcga-mono".
inline constexpr std::string_view kAdapterNameList{adapter_names::kChars.data(),
                                                   adapter_names::kChars.size()};

// What one display adapter answers: its BIOS's replies to the EGA-information and
// display-combination services, its CRTC, its status register and its memory.
struct AdapterProfile {
  Adapter adapter;
  uint8_t mode;                       // text mode after power-on: 7 (mono) or 3 (colour)
  bool ega_bios;                      // answers INT 10h AH=12h BL=10h
  uint8_t ega_bh;                     // 0 colour mode, 1 mono mode
  uint8_t ega_switches;               // CL: the card's switch setting
  std::optional<uint8_t> dcc_active;  // INT 10h 1A00h: BL, when the BIOS knows the service
  uint8_t dcc_alternate;              // BH
  bool hercules_vsync;                // bit 7 of port 3BAh changes
  int pages;                          // text pages of 4 KB
  uint8_t char_height;                // scan lines per character cell
};

const AdapterProfile& ProfileFor(Adapter a);
inline std::string_view AdapterName(Adapter a) {
  return kAdapterNames[static_cast<size_t>(a)];
}
std::optional<Adapter> AdapterFromName(std::string_view name);

// Counts how programs touch video memory relative to the horizontal retrace: a transfer is
// synchronised when it is the first since the status port showed a retrace starting and
// interrupts are disabled while it happens.
struct RetraceStats {
  uint64_t transfers = 0;
  uint64_t synchronised = 0;
  uint64_t status_reads = 0;
};

// The video BIOS (INT 10h), the status registers and the BIOS data area's video fields.
class VideoBios : public VideoAccessObserver {
 public:
  // The BIOS beeps through the speaker; a transfer counts as synchronised only while the
  // interrupt flag is clear.
  VideoBios(Memory& memory, Speaker& speaker, const InterruptFlag& interrupts, Adapter adapter);

  void Reset();  // power-on state: the adapter's text mode, page 0, cursor home
  void Int10(Regs& r);
  uint8_t ReadStatusPort(uint16_t port);

  const AdapterProfile& profile() const { return profile_; }
  uint8_t mode() const;
  int columns() const;
  int rows() const { return 25; }
  uint8_t active_page() const;
  uint16_t VideoSegment() const;  // of page 0
  uint32_t PageBase(uint8_t page) const;
  uint16_t regen_length() const;
  std::pair<int, int> CursorPos(uint8_t page) const;  // row, column from 0
  uint16_t CursorShape() const;                       // start line high byte, end low byte
  bool CursorVisible() const;

  const RetraceStats& retrace_stats() const { return stats_; }
  void ResetRetraceStats() { stats_ = {}; }
  void OnVideoAccess(uint32_t linear, bool write) override;

 private:
  void SetMode(uint8_t mode, bool clear);
  void SetCursor(uint8_t page, int row, int col);
  void Scroll(Regs& r, bool up);
  void Teletype(uint8_t ch);
  uint32_t CellAddr(uint8_t page, int row, int col) const;

  Memory& mem_;
  Speaker& speaker_;
  const InterruptFlag& interrupts_;
  AdapterProfile profile_;
  uint64_t status_reads_ = 0;
  bool last_retrace_ = false;
  bool fresh_retrace_ = false;
  RetraceStats stats_;
};

}  // namespace pc
