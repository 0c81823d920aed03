#include <gtest/gtest.h>

#include "harness/test_pc.h"
#include "pc/bda.h"

namespace pc {
namespace {

using harness::PcBuilder;

// The adapter detection a program makes: the Hercules test on the mono CRTC, the display
// combination, the EGA information, and the display combination again.
int DetectAdapter(Machine& m) {
  uint16_t crtc = m.memory().Read16(0x463);
  if ((crtc & 0xFF) == 0xB4) {
    uint8_t first = m.In(0x3BA) & 0x80;
    for (int i = 0; i < 32768; ++i)
      if ((m.In(0x3BA) & 0x80) != first) return 2;
  }
  Regs r;
  r.ax = 0x1A00;
  m.Int(0x10, r);
  if (r.al() == 0x1A) {
    if (r.bl() == 7) return crtc == 0x3B4 ? 6 : 11;
    if (r.bl() == 8) return crtc != 0x3B4 ? 7 : 6;
  }
  r = {};
  r.set_ah(0x12);
  r.set_bl(0x10);
  m.Int(0x10, r);
  if (r.bl() != 0x10) {
    if ((r.cl() & 6) != 6) return r.bh() == 0 ? 5 : 4;
    if (r.bh() == 0) return 10;
  }
  if (crtc == 0x3B4) return 1;
  r = {};
  r.ax = 0x1A00;
  m.Int(0x10, r);
  if (r.al() == 0) return 3;
  return r.bl() == 0x0B ? 8 : 9;
}

TEST(Video, EachAdapterAnswersAsItsCard) {
  struct Case {
    const char* name;
    int type;
    uint8_t mode;
    uint16_t crtc;
  } cases[] = {
      {"mda", 1, 7, 0x3B4},
      {"hercules", 2, 7, 0x3B4},
      {"cga", 3, 3, 0x3D4},
      {"ega-mono", 4, 7, 0x3B4},
      {"ega", 5, 3, 0x3D4},
      {"vga-mono", 6, 7, 0x3B4},
      {"vga", 7, 3, 0x3D4},
      {"mcga-mono", 8, 3, 0x3D4},
      {"mcga", 9, 3, 0x3D4},
      {"ega-ecd", 10, 3, 0x3D4},
      {"vga-mono-colour", 11, 3, 0x3D4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PcBuilder b;
    b.config.adapter = *AdapterFromName(c.name);
    auto m = b.Build();
    EXPECT_EQ(DetectAdapter(*m), c.type);
    EXPECT_EQ(m->memory().Read8(0x449), c.mode);
    EXPECT_EQ(m->memory().Read16(0x463), c.crtc);
    EXPECT_EQ(m->memory().Read16(0x44C), 0x1000);
    EXPECT_EQ(m->memory().Read16(0x44A), 80);
    Regs r;
    r.set_ah(0x0F);
    m->Int(0x10, r);
    EXPECT_EQ(r.al(), c.mode);
    EXPECT_EQ(r.ah(), 80);
    EXPECT_EQ(r.bh(), 0);
  }
}

TEST(Video, StatusPortShowsRetraceOnlyOnTheCardsOwnRegister) {
  PcBuilder b;
  b.config.adapter = Adapter::kCga;
  auto m = b.Build();
  bool seen[2] = {false, false};
  for (int i = 0; i < 16; ++i) seen[m->In(0x3DA) & 1] = true;
  EXPECT_TRUE(seen[0] && seen[1]);
  EXPECT_EQ(m->In(0x3BA), 0xFF);
}

TEST(Video, CursorPerPageAndPageSelection) {
  PcBuilder b;
  auto m = b.Build();
  Regs r;
  r.set_ah(0x02);
  r.set_bh(1);
  r.dx = 0x0A05;  // row 10, column 5 on page 1
  m->Int(0x10, r);
  r = {};
  r.set_ah(0x03);
  r.set_bh(1);
  m->Int(0x10, r);
  EXPECT_EQ(r.dx, 0x0A05);
  EXPECT_EQ(r.cx, 0x0607);
  r = {};
  r.set_ah(0x03);
  r.set_bh(0);
  m->Int(0x10, r);
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(m->memory().Read16(0x452), 0x0A05);

  r = {};
  r.ax = 0x0501;
  m->Int(0x10, r);
  EXPECT_EQ(m->memory().Read8(0x462), 1);
  EXPECT_EQ(m->memory().Read16(0x44E), 0x1000);
  r = {};
  r.set_ah(0x0F);
  m->Int(0x10, r);
  EXPECT_EQ(r.bh(), 1);
  EXPECT_EQ(m->video().PageBase(1), 0xB9000u);

  r = {};
  r.ax = 0x0509;  // no page 9: nothing changes
  m->Int(0x10, r);
  EXPECT_EQ(m->memory().Read8(0x462), 1);
}

TEST(Video, CursorShapeAndVisibility) {
  PcBuilder b;
  b.config.adapter = Adapter::kMda;
  auto m = b.Build();
  EXPECT_EQ(m->video().CursorShape(), 0x0B0C);
  Regs r;
  r.set_ah(0x01);
  r.cx = 0x2000;
  m->Int(0x10, r);
  EXPECT_FALSE(m->video().CursorVisible());
  r.cx = 0x060D;
  m->Int(0x10, r);
  EXPECT_TRUE(m->video().CursorVisible());
  EXPECT_EQ(m->memory().Read16(0x460), 0x060D);
}

TEST(Video, WriteCharAttributeRepeatsWithoutMovingTheCursor) {
  PcBuilder b;
  auto m = b.Build();
  Regs r;
  r.set_ah(0x02);
  r.dx = 0x0203;
  m->Int(0x10, r);
  r = {};
  r.ax = 0x0958;  // 'X'
  r.bx = 0x001E;
  r.cx = 3;
  m->Int(0x10, r);
  EXPECT_EQ(harness::ScreenRow(*m, 3).substr(2, 5), " XXX ");
  EXPECT_EQ(harness::CellAttr(*m, 3, 4), 0x1E);
  EXPECT_EQ(harness::CellAttr(*m, 3, 7), 0x07);
  r = {};
  r.set_ah(0x08);
  m->Int(0x10, r);
  EXPECT_EQ(r.ax, 0x1E58);
  r = {};
  r.set_ah(0x03);
  m->Int(0x10, r);
  EXPECT_EQ(r.dx, 0x0203);
}

TEST(Video, TeletypeScrollsAtTheBottomRow) {
  PcBuilder b;
  auto m = b.Build();
  Regs r;
  r.set_ah(0x02);
  r.dx = 0x1800;  // row 25
  m->Int(0x10, r);
  for (char c : std::string("AB\r\nC")) {
    r = {};
    r.set_ah(0x0E);
    r.set_al(static_cast<uint8_t>(c));
    m->Int(0x10, r);
  }
  EXPECT_EQ(harness::ScreenRow(*m, 24).substr(0, 3), "AB ");
  EXPECT_EQ(harness::ScreenRow(*m, 25).substr(0, 3), "C  ");
  r = {};
  r.set_ah(0x03);
  m->Int(0x10, r);
  EXPECT_EQ(r.dx, 0x1801);
}

TEST(Video, ScrollUpClearsWithTheGivenAttribute) {
  PcBuilder b;
  auto m = b.Build();
  m->memory().Write16(0xB8000 + 2 * 81, 0x0741);  // 'A' at row 2, column 2
  Regs r;
  r.ax = 0x0601;
  r.bx = 0x1F00;
  r.cx = 0x0000;
  r.dx = 0x0204;
  m->Int(0x10, r);
  EXPECT_EQ(m->memory().Read16(0xB8000 + 2 * 1), 0x0741);
  EXPECT_EQ(m->memory().Read16(0xB8000 + 2 * 81), 0x0720);
  EXPECT_EQ(m->memory().Read16(0xB8000 + 2 * 161), 0x1F20);  // the line that came in
  EXPECT_EQ(m->memory().Read16(0xB8000 + 2 * 86), 0x0720);   // outside the window
}

TEST(Video, RetraceStatsCountSynchronisedTransfers) {
  PcBuilder b;
  b.config.adapter = Adapter::kCga;
  auto m = b.Build();
  m->video().ResetRetraceStats();
  for (int i = 0; i < 5; ++i) {
    while (m->In(0x3DA) & 1) {
    }
    m->Cli();
    while (!(m->In(0x3DA) & 1)) {
    }
    m->memory().Write16(0xB8000 + 2 * static_cast<uint32_t>(i), 0x0741);
    m->Sti();
  }
  m->memory().Write16(0xB8000 + 20, 0x0741);  // one unsynchronised write
  EXPECT_EQ(m->video().retrace_stats().transfers, 6u);
  EXPECT_EQ(m->video().retrace_stats().synchronised, 5u);
  EXPECT_EQ(m->cli_count(), 5u);
}

}  // namespace
}  // namespace pc
