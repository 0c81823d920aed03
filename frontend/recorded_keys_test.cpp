// Every key the terminal can deliver is written by --record as a token the key script parser
// reads back as the same key: a recording loses no key.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "frontend/terminal/terminal_key_decoder.h"
#include "world/key_script.h"
#include "world/key_script_writer.h"

namespace frontend {
namespace {

void Decode(const std::string& bytes, std::set<uint16_t>& words) {
  KeyDecoder decoder;
  std::vector<TerminalKey> keys;
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), keys);
  decoder.Flush(keys);
  for (const TerminalKey& key : keys) {
    if (key.kind == TerminalKey::Kind::kBios) words.insert(key.bios);
  }
}

std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (cp & 0x3F));
  return out;
}

// The BIOS words the decoder gives for every byte, ESC with every byte, every CSI and SS3
// sequence with the numbers and modifiers keys use, and every character of the BMP.
std::set<uint16_t> EveryDeliverableWord() {
  std::set<uint16_t> words;
  for (int b = 0; b < 0x100; ++b) {
    Decode(std::string(1, static_cast<char>(b)), words);
    Decode("\x1b" + std::string(1, static_cast<char>(b)), words);
    Decode("\x1b[[" + std::string(1, static_cast<char>(b)), words);
  }
  std::vector<std::string> params = {""};
  for (int m = 1; m <= 16; ++m) params.push_back(std::to_string(m));
  for (int n = 1; n <= 34; ++n) {
    params.push_back(std::to_string(n));
    for (int m = 1; m <= 16; ++m) params.push_back(std::to_string(n) + ";" + std::to_string(m));
  }
  for (const std::string& p : params) {
    for (int final_byte = 0x40; final_byte <= 0x7E; ++final_byte) {
      Decode("\x1b[" + p + static_cast<char>(final_byte), words);
      Decode("\x1bO" + p + static_cast<char>(final_byte), words);
    }
  }
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) Decode(Utf8(cp), words);
  }
  return words;
}

std::string Hex(uint16_t key) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", key);
  return text;
}

TEST(RecordedKeys, EveryKeyTheTerminalDeliversIsWrittenAndReadBack) {
  const std::set<uint16_t> words = EveryDeliverableWord();
  // The keys that had no name once: Shift/Ctrl/Alt+F1, Alt+0, F11, Ctrl+Left, Ctrl+2, and a code
  // page 437 character.
  for (uint16_t key : {0x5400, 0x5E00, 0x6800, 0x8100, 0x8500, 0x7300, 0x0300, 0x0082}) {
    EXPECT_TRUE(words.contains(key)) << Hex(key);
  }
  world::KeyScriptWriter writer("every key");
  for (uint16_t key : words) {
    // A key with a name is written by it; only characters outside ASCII take the raw form.
    const std::string token = world::KeyToken(key);
    EXPECT_EQ(token.starts_with("Key+"), key >= 0x0080 && key <= 0x00FF)
        << Hex(key) << " " << token;
    writer.Key(key, false);
    writer.Key(key, true);
  }
  const std::string text = writer.Text();
  const world::KeyScriptResult parsed = world::ParseKeyScript(text);
  ASSERT_EQ(parsed.error, "") << text;
  ASSERT_EQ(parsed.steps.size(), 2 * words.size()) << text;
  size_t i = 0;
  for (uint16_t key : words) {
    for (auto kind : {world::ScriptStep::Kind::kKey, world::ScriptStep::Kind::kAhead}) {
      EXPECT_EQ(parsed.steps[i].kind, kind) << Hex(key);
      EXPECT_EQ(Hex(parsed.steps[i].key), Hex(key)) << world::KeyToken(key);
      ++i;
    }
  }
}

}  // namespace
}  // namespace frontend
