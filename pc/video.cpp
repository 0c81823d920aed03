#include "pc/video.h"

#include <algorithm>
#include <array>

#include "pc/bda.h"

namespace pc {

namespace {

// Switch settings (CL of INT 10h AH=12h): bits 1 and 2 both set mean an enhanced colour display.
constexpr uint8_t kSwitchColour = 0x09;
constexpr uint8_t kSwitchMono = 0x0B;
constexpr uint8_t kSwitchEnhanced = 0x06;

// Display combination codes (BL of INT 10h AX=1A00h).
constexpr uint8_t kDccVgaMono = 0x07;
constexpr uint8_t kDccVgaColour = 0x08;
constexpr uint8_t kDccMcgaMono = 0x0B;
constexpr uint8_t kDccMcgaColour = 0x0C;

constexpr std::array<AdapterProfile, 11> kProfiles = {{
    {Adapter::kMda, 7, false, 0, 0, std::nullopt, 0, false, 1, 14},
    {Adapter::kHercules, 7, false, 0, 0, std::nullopt, 0, true, 1, 14},
    {Adapter::kCga, 3, false, 0, 0, std::nullopt, 0, false, 4, 8},
    {Adapter::kEgaMono, 7, true, 1, kSwitchMono, std::nullopt, 0, false, 8, 14},
    {Adapter::kEga, 3, true, 0, kSwitchColour, std::nullopt, 0, false, 8, 14},
    {Adapter::kEgaEnhanced, 3, true, 0, kSwitchEnhanced, std::nullopt, 0, false, 8, 14},
    {Adapter::kVgaMono, 7, true, 1, kSwitchMono, kDccVgaMono, 0, false, 8, 16},
    {Adapter::kVga, 3, true, 0, kSwitchColour, kDccVgaColour, 0, false, 8, 16},
    {Adapter::kVgaMonoColour, 3, true, 0, kSwitchColour, kDccVgaMono, 0, false, 8, 16},
    {Adapter::kMcga, 3, false, 0, 0, kDccMcgaColour, 0, false, 8, 16},
    {Adapter::kMcgaMono, 3, false, 0, 0, kDccMcgaMono, 0, false, 8, 16},
}};
static_assert(kProfiles.size() == kAdapterNames.size());

constexpr uint16_t kRegenBytes = 0x1000;  // one 80x25 page, rounded up to 4 KB as BIOSes keep it
constexpr uint16_t kMonoCrtc = 0x3B4;
constexpr uint16_t kColourCrtc = 0x3D4;
constexpr uint16_t kShapeMono = 0x0B0C;
constexpr uint16_t kShapeColour = 0x0607;

// The beam model: every fourth read of a status register falls into a horizontal retrace, and
// the Hercules vertical-sync bit flips every 128 reads.
constexpr uint64_t kRetracePeriod = 4;
constexpr uint64_t kVsyncPeriod = 400;
constexpr uint64_t kHerculesFlip = 128;

}  // namespace

const AdapterProfile& ProfileFor(Adapter a) {
  return kProfiles[static_cast<size_t>(a)];
}

std::optional<Adapter> AdapterFromName(std::string_view name) {
  for (size_t i = 0; i < kAdapterNames.size(); ++i)
    if (kAdapterNames[i] == name) return static_cast<Adapter>(i);
  return std::nullopt;
}

VideoBios::VideoBios(Memory& memory, Speaker& speaker, const InterruptFlag& interrupts,
                     Adapter adapter)
    : mem_(memory), speaker_(speaker), interrupts_(interrupts), profile_(ProfileFor(adapter)) {}

void VideoBios::Reset() {
  Memory& mem = mem_;
  uint16_t equip = mem.Peek16(bda::kBase + bda::kEquipment) & ~0x30;
  equip |= profile_.mode == 7 ? 0x30 : 0x20;
  mem.Poke16(bda::kBase + bda::kEquipment, equip);
  mem.Poke(bda::kBase + bda::kEgaSwitches, profile_.ega_switches);
  SetMode(profile_.mode, true);
}

uint8_t VideoBios::mode() const {
  return mem_.Peek(bda::kBase + bda::kVideoMode);
}
int VideoBios::columns() const {
  return mem_.Peek16(bda::kBase + bda::kColumns);
}
uint8_t VideoBios::active_page() const {
  return mem_.Peek(bda::kBase + bda::kActivePage);
}
uint16_t VideoBios::regen_length() const {
  return mem_.Peek16(bda::kBase + bda::kRegenLength);
}

uint16_t VideoBios::VideoSegment() const {
  return (mem_.Peek16(bda::kBase + bda::kCrtcPort) & 0xFF) == 0xB4 ? kMonoVideoSeg
                                                                   : kColourVideoSeg;
}

uint32_t VideoBios::PageBase(uint8_t page) const {
  return (uint32_t{VideoSegment()} << 4) + uint32_t{page} * regen_length();
}

uint32_t VideoBios::CellAddr(uint8_t page, int row, int col) const {
  return PageBase(page) + static_cast<uint32_t>((row * columns() + col) * 2);
}

std::pair<int, int> VideoBios::CursorPos(uint8_t page) const {
  uint16_t w = mem_.Peek16(bda::kBase + bda::kCursorPos + 2 * (page & 7));
  return {w >> 8, w & 0xFF};
}

uint16_t VideoBios::CursorShape() const {
  return mem_.Peek16(bda::kBase + bda::kCursorShape);
}

bool VideoBios::CursorVisible() const {
  return ((CursorShape() >> 8) & 0x60) == 0;
}

void VideoBios::SetMode(uint8_t mode, bool clear) {
  // Monochrome cards know only mode 7, CGA-class cards only the colour modes.
  bool mono_card = profile_.adapter == Adapter::kMda || profile_.adapter == Adapter::kHercules;
  bool colour_only = profile_.adapter == Adapter::kCga || profile_.adapter == Adapter::kMcga ||
                     profile_.adapter == Adapter::kMcgaMono;
  if (mode != 7 && mode != 3 && mode != 2) return;
  if (mono_card && mode != 7) return;
  if (colour_only && mode == 7) return;
  Memory& mem = mem_;
  const uint32_t b = bda::kBase;
  mem.Poke(b + bda::kVideoMode, mode);
  mem.Poke16(b + bda::kColumns, 80);
  mem.Poke16(b + bda::kRegenLength, kRegenBytes);
  mem.Poke16(b + bda::kPageOffset, 0);
  for (int p = 0; p < 8; ++p) mem.Poke16(b + bda::kCursorPos + 2 * p, 0);
  mem.Poke16(b + bda::kCursorShape, mode == 7 ? kShapeMono : kShapeColour);
  mem.Poke(b + bda::kActivePage, 0);
  mem.Poke16(b + bda::kCrtcPort, mode == 7 ? kMonoCrtc : kColourCrtc);
  mem.Poke(b + bda::kModeControl, mode == 7 ? 0x29 : 0x29);
  mem.Poke(b + bda::kPalette, mode == 7 ? 0x00 : 0x30);
  if (profile_.ega_bios || profile_.dcc_active) {
    mem.Poke(b + bda::kRowsMinus1, 24);
    mem.Poke16(b + bda::kCharHeight, profile_.char_height);
    mem.Poke(b + bda::kEgaMisc, 0x60);
  }
  if (clear) {
    uint32_t base = uint32_t{VideoSegment()} << 4;
    for (uint32_t i = 0; i < uint32_t{kRegenBytes} * profile_.pages; i += 2)
      mem.Poke16(base + i, 0x0720);
  }
}

void VideoBios::SetCursor(uint8_t page, int row, int col) {
  mem_.Poke16(bda::kBase + bda::kCursorPos + 2 * (page & 7),
              static_cast<uint16_t>(((row & 0xFF) << 8) | (col & 0xFF)));
}

void VideoBios::Scroll(Regs& r, bool up) {
  int top = r.ch(), left = r.cl(), bottom = std::min<int>(r.dh(), rows() - 1),
      right = std::min<int>(r.dl(), columns() - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int lines = r.al() == 0 || r.al() >= height ? height : r.al();
  uint8_t page = active_page();
  Memory& mem = mem_;
  uint16_t blank = static_cast<uint16_t>((r.bh() << 8) | 0x20);
  for (int i = 0; i < height; ++i) {
    int dst = up ? top + i : bottom - i;
    int src = up ? dst + lines : dst - lines;
    bool from_inside = up ? src <= bottom : src >= top;
    for (int c = left; c <= right; ++c) {
      uint16_t v = from_inside ? mem.Peek16(CellAddr(page, src, c)) : blank;
      mem.Poke16(CellAddr(page, dst, c), v);
    }
  }
}

void VideoBios::Teletype(uint8_t ch) {
  uint8_t page = active_page();
  auto [row, col] = CursorPos(page);
  Memory& mem = mem_;
  switch (ch) {
    case 7:
      speaker_.Beep();
      return;
    case 8:
      if (col > 0) --col;
      break;
    case 13:
      col = 0;
      break;
    case 10:
      ++row;
      break;
    default:
      mem.Poke(CellAddr(page, row, col), ch);
      if (++col >= columns()) {
        col = 0;
        ++row;
      }
  }
  if (row >= rows()) {
    // The new bottom line takes the attribute of the cell under the cursor.
    Regs s;
    s.ax = 0x0601;
    s.set_bh(mem.Peek(CellAddr(page, rows() - 1, col) + 1));
    s.cx = 0;
    s.dx = static_cast<uint16_t>(((rows() - 1) << 8) | (columns() - 1));
    Scroll(s, true);
    row = rows() - 1;
  }
  SetCursor(page, row, col);
}

void VideoBios::Int10(Regs& r) {
  Memory& mem = mem_;
  switch (r.ah()) {
    case 0x00:
      SetMode(r.al() & 0x7F, (r.al() & 0x80) == 0);
      break;
    case 0x01:
      mem.Poke16(bda::kBase + bda::kCursorShape, r.cx);
      break;
    case 0x02:
      SetCursor(r.bh(), r.dh(), r.dl());
      break;
    case 0x03: {
      auto [row, col] = CursorPos(r.bh());
      r.dx = static_cast<uint16_t>((row << 8) | col);
      r.cx = CursorShape();
      break;
    }
    case 0x05:
      if (r.al() < profile_.pages) {
        mem.Poke(bda::kBase + bda::kActivePage, r.al());
        mem.Poke16(bda::kBase + bda::kPageOffset, static_cast<uint16_t>(r.al() * regen_length()));
      }
      break;
    case 0x06:
    case 0x07:
      Scroll(r, r.ah() == 0x06);
      break;
    case 0x08: {
      auto [row, col] = CursorPos(r.bh());
      r.ax = mem.Peek16(CellAddr(r.bh(), row, col));
      break;
    }
    case 0x09:
    case 0x0A: {
      auto [row, col] = CursorPos(r.bh());
      uint32_t a = CellAddr(r.bh(), row, col);
      uint32_t end = PageBase(r.bh()) + static_cast<uint32_t>(rows() * columns() * 2);
      for (uint16_t i = 0; i < r.cx && a < end; ++i, a += 2) {
        mem.Poke(a, r.al());
        if (r.ah() == 0x09) mem.Poke(a + 1, r.bl());
      }
      break;
    }
    case 0x0E:
      Teletype(r.al());
      break;
    case 0x0F:
      r.set_al(mode());
      r.set_ah(static_cast<uint8_t>(columns()));
      r.set_bh(active_page());
      break;
    case 0x12:
      if (r.bl() == 0x10 && profile_.ega_bios) {
        r.set_bh(profile_.ega_bh);
        r.set_bl(3);  // 256 KB on the card
        r.set_ch(0);
        r.set_cl(profile_.ega_switches);
      }
      break;
    case 0x1A:
      if (r.al() == 0x00 && profile_.dcc_active) {
        r.set_al(0x1A);
        r.set_bl(*profile_.dcc_active);
        r.set_bh(profile_.dcc_alternate);
      }
      break;
    default:
      break;
  }
}

uint8_t VideoBios::ReadStatusPort(uint16_t port) {
  bool mono = VideoSegment() == kMonoVideoSeg;
  if ((port == 0x3BA) != mono) return 0xFF;  // no register answers there in this mode
  ++status_reads_;
  ++stats_.status_reads;
  bool retrace = status_reads_ % kRetracePeriod == 0;
  if (retrace && !last_retrace_) fresh_retrace_ = true;
  last_retrace_ = retrace;
  bool vsync = status_reads_ % kVsyncPeriod < 20;
  uint8_t v = static_cast<uint8_t>((retrace ? 0x01 : 0) | (vsync ? 0x08 : 0));
  if (mono) {
    bool bit7 = profile_.hercules_vsync ? (status_reads_ / kHerculesFlip) % 2 == 1 : true;
    v = static_cast<uint8_t>(0x70 | v | (bit7 ? 0x80 : 0));
  } else {
    v |= 0xF0;
  }
  return v;
}

void VideoBios::OnVideoAccess(uint32_t, bool) {
  ++stats_.transfers;
  if (fresh_retrace_ && !interrupts_.enabled) ++stats_.synchronised;
  fresh_retrace_ = false;
}

}  // namespace pc
