#include "world/key_script_writer.h"

#include <gtest/gtest.h>

#include "pc/bios_keys.h"
#include "world/key_script.h"

namespace world {
namespace {

// What a writer writes is read back by the key script parser as the same keys, in the same
// order, with the same directives.
TEST(KeyScriptWriter, WhatItWritesParsesBackToTheSameSteps) {
  struct Event {
    enum { kWait, kKey, kAhead, kInsert, kEject } kind;
    uint16_t key = 0;
    std::string text;
  };
  auto ch = [](char c) { return *pc::KeyForChar(static_cast<uint8_t>(c)); };
  auto name = [](const char* n) { return *pc::KeyForName(n); };
  const std::vector<Event> events = {
      {Event::kWait, 0, "  Install Options  "},
      {Event::kKey, ch('I'), ""},
      {Event::kWait, 0, "Path: C:\\QVMAIN"},
      {Event::kKey, name("Alt+C"), ""},
      {Event::kKey, ch('C'), ""},
      {Event::kKey, ch(':'), ""},
      {Event::kKey, ch('\\'), ""},
      {Event::kKey, ch('"'), ""},
      {Event::kKey, ch('#'), ""},
      {Event::kKey, ch(' '), ""},
      {Event::kKey, name("Enter"), ""},
      {Event::kAhead, name("Esc"), ""},
      {Event::kAhead, ch('y'), ""},
      {Event::kWait, 0, "Path: C:\\QVMAIN"},  // the same screen: no new comment
      {Event::kKey, name("Ctrl+A"), ""},
      {Event::kKey, name("F12"), ""},
      {Event::kKey, name("Shift+Tab"), ""},
      {Event::kInsert, 0, "/media/a disk \"of\" mine"},
      {Event::kEject, 0, ""},
      {Event::kKey, name("PgDn"), ""},
  };
  KeyScriptWriter writer("a test");
  std::vector<ScriptStep> expected;
  for (const Event& e : events) {
    ScriptStep step;
    switch (e.kind) {
      case Event::kWait:
        writer.Waiting(e.text);
        continue;
      case Event::kKey:
      case Event::kAhead:
        writer.Key(e.key, e.kind == Event::kAhead);
        step.kind = e.kind == Event::kKey ? ScriptStep::Kind::kKey : ScriptStep::Kind::kAhead;
        step.key = e.key;
        break;
      case Event::kInsert:
      case Event::kEject:
        writer.MediumChanged('A', e.text);
        step.kind = e.kind == Event::kInsert ? ScriptStep::Kind::kInsert : ScriptStep::Kind::kEject;
        step.drive = 'A';
        step.arg = e.text;
        break;
    }
    expected.push_back(step);
  }
  const std::string text = writer.Text();
  KeyScriptResult parsed = ParseKeyScript(text);
  ASSERT_EQ(parsed.error, "") << text;
  ASSERT_EQ(parsed.steps.size(), expected.size()) << text;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parsed.steps[i].kind, expected[i].kind) << text;
    EXPECT_EQ(parsed.steps[i].key, expected[i].key) << text;
    EXPECT_EQ(parsed.steps[i].drive, expected[i].drive);
    EXPECT_EQ(parsed.steps[i].arg, expected[i].arg);
  }
  // A comment at each screen waited on, the keys typed there on the line after it.
  EXPECT_EQ(
      text.rfind("# a test\n# waits: Install Options\nI\n# waits: Path: C:\\QVMAIN\nAlt+C ", 0), 0u)
      << text;
}

TEST(KeyScriptWriter, WritesEachKeyByItsName) {
  EXPECT_EQ(KeyToken(0x1C0D), "Enter");
  EXPECT_EQ(KeyToken(0x2E00), "Alt+C");
  EXPECT_EQ(KeyToken(0x5400), "Shift+F1");
  EXPECT_EQ(KeyToken(0x8100), "Alt+0");
  EXPECT_EQ(KeyToken(0x1E61), "\"a\"");
  EXPECT_EQ(KeyToken(0x0082), "Key+0082");  // a code page 437 character: no key has a name for it
}

}  // namespace
}  // namespace world
