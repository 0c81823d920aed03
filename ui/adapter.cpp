#include "ui/adapter.h"

#include "pc/bda.h"
#include "pc/machine.h"

namespace ui {

namespace {

constexpr uint16_t kMonoCrtc = 0x3B4;
constexpr uint16_t kMonoStatus = 0x3BA;
constexpr uint16_t kCgaStatus = 0x3DA;
// A Hercules card's bit 7 of 3BAh follows vertical sync; an MDA's never changes. 32768 reads
// span several frames on any PC.
constexpr int kHerculesReads = 32768;
// Display combination codes of INT 10h 1A00h.
constexpr uint8_t kDccVgaMono = 0x07;
constexpr uint8_t kDccVgaColour = 0x08;
constexpr uint8_t kDccMcgaMono = 0x0B;

int Detect(Screen& s) {
  pc::Machine& m = s.machine;
  s.video.video_base = pc::kColourVideoSeg;
  const uint16_t crtc = m.memory().Read16(pc::bda::kBase + pc::bda::kCrtcPort);

  if ((crtc & 0xFF) == 0xB4) {
    s.video.video_base = pc::kMonoVideoSeg;
    const uint8_t first = m.In(kMonoStatus) & 0x80;
    for (int i = 0; i < kHerculesReads; ++i)
      if ((m.In(kMonoStatus) & 0x80) != first) return 2;
  }

  pc::Regs r;
  r.ax = 0x1A00;
  m.Int(0x10, r);
  if (r.al() == 0x1A) {
    if (r.bl() == kDccVgaMono) return crtc == kMonoCrtc ? 6 : 11;
    if (r.bl() == kDccVgaColour) return crtc != kMonoCrtc ? 7 : 6;
  }

  r = {};
  r.set_ah(0x12);
  r.set_bl(0x10);
  m.Int(0x10, r);
  if (r.bl() != 0x10) {
    // Switch bits 1 and 2 both set: an enhanced colour display.
    if ((r.cl() & 6) != 6) return r.bh() == 0 ? 5 : 4;
    if (r.bh() == 0) return 10;
  }

  if (crtc == kMonoCrtc) return 1;

  r = {};
  r.ax = 0x1A00;
  m.Int(0x10, r);
  if (r.al() == 0) {
    s.video.snow_port = kCgaStatus;
    return 3;
  }
  s.video.snow_port = 0;
  return r.bl() == kDccMcgaMono ? 8 : 9;
}

}  // namespace

int MonitorType(Screen& s) {
  if (s.video.adapter_type != 0) return s.video.adapter_type;
  s.video.adapter_type = Detect(s);
  return s.video.adapter_type;
}

void EnsureVideoContext(Screen& s) {
  if (s.video.video_base == 0) MonitorType(s);
}

ColourSet ColourSetFor(int adapter_type) {
  return adapter_type < 3 ? kMonochromeColours : kColourColours;
}

void ChooseColourSet(Screen& s) {
  s.colours = ColourSetFor(MonitorType(s));
}

}  // namespace ui
