#include "ui/tune.h"

#include <gtest/gtest.h>

#include "harness/ui_pc.h"
#include "ui/message_box.h"

namespace ui {
namespace {

using harness::TestPc;

TEST(Tune, ErrorBeepIsTwoTonesOfAbout20MsAt880And699Hz) {
  TestPc t;
  const uint64_t start = t.m().clock().now_us();
  ErrorBeep(t.s());
  const auto& tones = t.m().speaker().tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].freq_hz, 880u);
  EXPECT_EQ(tones[1].freq_hz, 699u);
  EXPECT_EQ(tones[0].duration_us, 19608u);  // 60 / 255 / 12 seconds
  EXPECT_EQ(tones[1].duration_us, 19608u);
  EXPECT_EQ(t.m().clock().now_us() - start, 2 * 19608u);  // returns when both have sounded
  EXPECT_EQ(t.m().In(0x61) & 3, 0);
}

TEST(Tune, OctaveThreeFrequencies) {
  const uint32_t want[12] = {523, 554, 587, 622, 659, 699, 740, 784, 831, 880, 932, 988};
  for (int n = 0; n < 12; ++n) EXPECT_EQ(NoteFrequency(3, n), want[n]) << n;
  EXPECT_EQ(NoteFrequency(6, 0), 4186u);
  EXPECT_EQ(NoteFrequency(2, 9), 440u);
  EXPECT_EQ(NoteFrequency(4, 0), 1047u);  // 4186 / 4 = 1046.5, rounded up
}

struct ToneCase {
  const char* music;
  std::vector<std::pair<uint32_t, uint64_t>> tones;  // Hz, us
  uint64_t total_us;
};

TEST(Tune, MusicStringCommands) {
  const ToneCase cases[] = {
      {"MLT255L48O3AF", {{880, 19608}, {699, 19608}}, 39216},
      {"mlt255l48o3af", {{880, 19608}, {699, 19608}}, 39216},
      {"MLO3C#D-E", {{554, 500000}, {554, 500000}, {659, 500000}}, 1500000},  // tempo 120, L4
      {"MLO3<A>A", {{440, 500000}, {880, 500000}}, 1000000},
      {"MLO3A8A2.", {{880, 250000}, {880, 1500000}}, 1750000},
      {"MLL16O3AP4A", {{880, 125000}, {880, 125000}}, 750000},
      {"MNO3A", {{880, 437500}}, 500000},  // 7/8 sounding
      {"MSO3A", {{880, 375000}}, 500000},  // 3/4 sounding
      {"MLT60L1O3A", {{880, 4000000}}, 4000000},
      {"MLN34", {{440, 500000}}, 500000},
      {"MLT20O3A", {{880, 500000}}, 500000},  // tempo out of range: ignored
      {"ML O3 A F", {{880, 500000}, {699, 500000}}, 1000000},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.music);
    TestPc t;
    const uint64_t start = t.m().clock().now_us();
    PlayTune(t.s(), c.music);
    std::vector<std::pair<uint32_t, uint64_t>> got;
    for (const auto& tone : t.m().speaker().tones())
      got.emplace_back(tone.freq_hz, tone.duration_us);
    EXPECT_EQ(got, c.tones);
    EXPECT_EQ(t.m().clock().now_us() - start, c.total_us);
  }
}

}  // namespace
}  // namespace ui
