#include "ui/adapter.h"

#include <gtest/gtest.h>

#include "harness/ui_pc.h"
#include "ui/screen.h"

namespace ui {
namespace {

using harness::TestPc;

TEST(MonitorType, EachAdapterFallsIntoItsClass) {
  struct Case {
    const char* name;
    int type;
    uint16_t video_base;
    uint16_t snow_port;
    bool mono_colours;
  } cases[] = {
      {"mda", 1, 0xB000, 0, true},
      {"hercules", 2, 0xB000, 0, true},
      {"cga", 3, 0xB800, 0x3DA, false},
      {"ega-mono", 4, 0xB000, 0, false},
      {"ega", 5, 0xB800, 0, false},
      {"vga-mono", 6, 0xB000, 0, false},
      {"vga", 7, 0xB800, 0, false},
      {"mcga-mono", 8, 0xB800, 0, false},
      {"mcga", 9, 0xB800, 0, false},
      {"ega-ecd", 10, 0xB800, 0, false},
      {"vga-mono-colour", 11, 0xB800, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPc t(*pc::AdapterFromName(c.name));
    EXPECT_EQ(MonitorType(t.s()), c.type);
    EXPECT_EQ(t.s().video.adapter_type, c.type);
    EXPECT_EQ(t.s().video.video_base, c.video_base);
    EXPECT_EQ(t.s().video.snow_port, c.snow_port);
    ChooseColourSet(t.s());
    const ColourSet want = c.mono_colours ? kMonochromeColours : kColourColours;
    EXPECT_EQ(t.s().colours.text_attr, want.text_attr);
    EXPECT_EQ(t.s().colours.hot_key_attr, want.hot_key_attr);
    EXPECT_EQ(t.s().colours.title_attr, want.title_attr);
  }
}

TEST(MonitorType, ColourColumnsAreTheDocumentedAttributes) {
  const ColourSet mono = ColourSetFor(2), colour = ColourSetFor(3);
  EXPECT_EQ((std::vector<int>{mono.text_attr, mono.shadow_attr, mono.hot_key_attr, mono.bar_attr,
                              mono.title_attr}),
            (std::vector<int>{0x0F, 0x08, 0x70, 0x70, 0x70}));
  EXPECT_EQ((std::vector<int>{colour.text_attr, colour.shadow_attr, colour.hot_key_attr,
                              colour.bar_attr, colour.title_attr}),
            (std::vector<int>{0x1F, 0x08, 0x1E, 0x70, 0x30}));
}

TEST(MonitorType, SecondCallDoesNotTouchTheHardware) {
  TestPc t(pc::Adapter::kHercules);
  int video_calls = 0;
  const pc::FarPtr bios = t.m().GetVector(0x10);
  t.m().SetVector(0x10, t.m().RegisterHandler(
                            [&](pc::Regs& r) {
                              ++video_calls;
                              t.m().CallFar(bios, r);
                            },
                            0, "counting INT 10h"));
  EXPECT_EQ(MonitorType(t.s()), 2);
  const uint64_t reads = t.m().video().retrace_stats().status_reads;
  const int calls = video_calls;
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(MonitorType(t.s()), 2);
  EXPECT_EQ(t.m().video().retrace_stats().status_reads, reads);
  EXPECT_EQ(video_calls, calls);
}

TEST(MonitorType, FirstPrimitiveRunsTheDetection) {
  TestPc t(pc::Adapter::kMda);
  ClearRect(t.s(), 1, 1, 1, 3, 0x70, kActivePage);
  EXPECT_EQ(t.s().video.adapter_type, 1);
  EXPECT_EQ(t.m().memory().Peek16(0xB0000), 0x7020);
}

}  // namespace
}  // namespace ui
