#include <gtest/gtest.h>

#include "harness/test_pc.h"

namespace pc {
namespace {

using harness::PcBuilder;

uint16_t ReadKey(Machine& m) {
  Regs r;
  r.set_ah(0x00);
  m.Int(0x16, r);
  return r.ax;
}

bool KeyWaiting(Machine& m, uint16_t* key = nullptr) {
  Regs r;
  r.set_ah(0x01);
  m.Int(0x16, r);
  if (key) *key = r.ax;
  return !r.zero();
}

TEST(Keyboard, ReadsKeysFromTheSourceWhenTheBufferIsEmpty) {
  PcBuilder b;
  auto m = b.Build();
  auto src = std::make_shared<QueueKeySource>();
  src->Key(0x1C0D).Key(0x4800);
  m->keyboard().SetSource(src);
  EXPECT_FALSE(KeyWaiting(*m));  // keys not typed ahead arrive only when the program waits
  EXPECT_EQ(ReadKey(*m), 0x1C0D);
  EXPECT_EQ(ReadKey(*m), 0x4800);
  EXPECT_EQ(m->keyboard().waits(), 2u);
  EXPECT_THROW(ReadKey(*m), KeysRanOut);
}

TEST(Keyboard, TypedAheadKeysAreBufferedBeforeTheProgramLooks) {
  PcBuilder b;
  auto m = b.Build();
  auto src = std::make_shared<QueueKeySource>();
  src->Key(0x1C0D).Ahead(0x1E61).Ahead(0x3062).Key(0x011B);
  m->keyboard().SetSource(src);
  EXPECT_EQ(ReadKey(*m), 0x1C0D);
  // A flush as WaitKey makes it: the typed-ahead keys are dropped, the next read waits.
  uint16_t k = 0;
  int dropped = 0;
  while (KeyWaiting(*m, &k)) {
    ReadKey(*m);
    ++dropped;
  }
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(ReadKey(*m), 0x011B);
}

TEST(Keyboard, AReadWithoutFlushTakesTheTypedAheadKeyAtOnce) {
  PcBuilder b;
  auto m = b.Build();
  auto src = std::make_shared<QueueKeySource>();
  src->Ahead(0x2064).Key(0x1C0D);
  m->keyboard().SetSource(src);
  EXPECT_EQ(ReadKey(*m), 0x2064);
  EXPECT_EQ(m->keyboard().waits(), 0u);
  EXPECT_EQ(ReadKey(*m), 0x1C0D);
}

TEST(Keyboard, RingBufferHoldsFifteenKeysInTheBiosDataArea) {
  PcBuilder b;
  auto m = b.Build();
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(m->keyboard().Push(static_cast<uint16_t>(0x1E00 + i)));
  EXPECT_FALSE(m->keyboard().Push(0x1234));
  EXPECT_EQ(m->keyboard().buffered(), 15);
  EXPECT_EQ(m->memory().Read16(0x41A), 0x1E);
  EXPECT_EQ(m->memory().Read16(0x41E), 0x1E00);  // first slot
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ReadKey(*m), 0x1E00 + i);
  EXPECT_EQ(m->memory().Read16(0x41A), m->memory().Read16(0x41C));
}

TEST(Keyboard, InsFlipsTheInsertStateBit) {
  PcBuilder b;
  auto m = b.Build();
  EXPECT_EQ(m->memory().Read8(0x417) & 0x80, 0);
  m->keyboard().Push(0x5200);
  EXPECT_EQ(m->memory().Read8(0x417) & 0x80, 0x80);
  m->keyboard().Push(0x5200);
  EXPECT_EQ(m->memory().Read8(0x417) & 0x80, 0);
  EXPECT_EQ(ReadKey(*m), 0x5200);
}

TEST(Speaker, ToneLastsWhileTheGateIsOpenOnTheClock) {
  PcBuilder b;
  auto m = b.Build();
  auto tone = [&](uint32_t hz, uint32_t us) {
    uint16_t div = static_cast<uint16_t>((Speaker::kPitHz + hz / 2) / hz);
    m->Out(0x43, 0xB6);
    m->Out(0x42, static_cast<uint8_t>(div));
    m->Out(0x42, static_cast<uint8_t>(div >> 8));
    m->Out(0x61, m->In(0x61) | 3);
    Regs r;
    r.set_ah(0x86);
    r.cx = static_cast<uint16_t>(us >> 16);
    r.dx = static_cast<uint16_t>(us);
    m->Int(0x15, r);
    m->Out(0x61, m->In(0x61) & 0xFC);
  };
  tone(880, 19608);
  tone(699, 19608);
  ASSERT_EQ(m->speaker().tones().size(), 2u);
  EXPECT_EQ(m->speaker().tones()[0].freq_hz, 880u);
  EXPECT_EQ(m->speaker().tones()[1].freq_hz, 699u);
  EXPECT_EQ(m->speaker().tones()[0].duration_us, 19608u);
  EXPECT_EQ(m->log().lines().back(), "tone 699 Hz 19.6 ms");
}

}  // namespace
}  // namespace pc
