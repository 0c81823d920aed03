#include "world/script_key_source.h"

#include <gtest/gtest.h>

#include "harness/test_pc.h"

namespace world {
namespace {

uint16_t Read(pc::Machine& m) {
  pc::Regs r;
  m.Int(0x16, r);
  return r.ax;
}

void Flush(pc::Machine& m) {
  for (;;) {
    pc::Regs r;
    r.set_ah(1);
    m.Int(0x16, r);
    if (r.zero()) return;
    Read(m);
  }
}

std::unique_ptr<pc::Machine> WithScript(harness::PcBuilder& b, const std::string& text,
                                        std::vector<std::string>* events = nullptr) {
  auto m = b.Build();
  KeyScriptResult parsed = ParseKeyScript(text);
  EXPECT_EQ(parsed.error, "");
  ScriptKeySource::Actions a;
  a.dump = [events](const std::string& n) {
    if (events) events->push_back("dump " + n);
  };
  a.insert = [events](char d, const std::string& p) {
    if (events) events->push_back(std::string("insert ") + d + " " + p);
    return std::string();
  };
  m->keyboard().SetSource(std::make_shared<ScriptKeySource>(parsed.steps, a));
  return m;
}

TEST(ScriptKeySource, TypedAheadKeysAreLostToAFlushButTakenByAPlainRead) {
  harness::PcBuilder b;
  auto m = WithScript(b, "Enter !ahead a b");
  EXPECT_EQ(Read(*m), 0x1C0D);
  Flush(*m);
  EXPECT_EQ(Read(*m), 0x3062);  // b
  harness::PcBuilder b2;
  auto m2 = WithScript(b2, "Enter !ahead a b");
  EXPECT_EQ(Read(*m2), 0x1C0D);
  EXPECT_EQ(Read(*m2), 0x1E61);  // a, at once
  EXPECT_EQ(Read(*m2), 0x3062);
  EXPECT_THROW(Read(*m2), pc::KeysRanOut);
}

TEST(ScriptKeySource, DumpAndMediaChangesHappenBeforeTheNextKey) {
  harness::PcBuilder b;
  std::vector<std::string> events;
  auto m = WithScript(b, "x\n!dump S1\n!insert A: /tmp/disk\ny\n!dump END", &events);
  EXPECT_EQ(Read(*m), 0x2D78);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Read(*m), 0x1579);
  EXPECT_EQ(events, (std::vector<std::string>{"dump S1", "insert A /tmp/disk"}));
  EXPECT_THROW(Read(*m), pc::KeysRanOut);
  EXPECT_EQ(events.back(), "dump END");  // a dump at the end still sees the last wait
}

}  // namespace
}  // namespace world
