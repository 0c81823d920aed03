#include "frontend/terminal/terminal_key_decoder.h"

#include <gtest/gtest.h>

#include <string_view>

namespace frontend {
namespace {

constexpr uint16_t kMenu = 0xFFFF;  // stands for TerminalKey::Kind::kMenu in the tables

std::vector<uint16_t> Decode(std::string_view bytes, bool flush = true) {
  KeyDecoder decoder;
  std::vector<TerminalKey> keys;
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c), keys);
  if (flush) decoder.Flush(keys);
  std::vector<uint16_t> words;
  for (const TerminalKey& k : keys)
    words.push_back(k.kind == TerminalKey::Kind::kMenu ? kMenu : k.bios);
  return words;
}

struct Case {
  std::string_view bytes;
  std::vector<uint16_t> keys;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (char ch : c.bytes) {
      shown += ch == 0x1B ? std::string("\\e") : std::string(1, ch);
    }
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << shown;
  }
}

TEST(KeyDecoderTest, CharactersAndControlKeys) {
  Check({
      {"a", {0x1E61}},
      {"A", {0x1E41}},
      {"1!", {0x0231, 0x0221}},
      {" ", {0x3920}},
      {"\r", {0x1C0D}},
      {"\n", {0x1C0D}},  // LF: keypad Enter under tmux, Ctrl+J
      {"\t", {0x0F09}},
      {"\x7f", {0x0E08}},  // what Backspace sends
      {"\x08", {0x0E08}},
      {"\x03", {0x2E03}},  // Ctrl+C goes to the program
      {"\x12", {0x1312}},  // Ctrl+R
      {"\x1a", {0x2C1A}},
      {std::string_view("\0", 1), {0x0300}},
      {"\xc3\xa9", {0x0082}},      // é typed as UTF-8: its code page 437 byte
      {"\xe2\x96\x91", {0x00B0}},  // ░
      {"\xce\xb2", {0x00E1}},      // β shares the glyph of ß
      {"\xe2\x82\xac", {}},        // € has no code page 437 byte
      {"\xc3x", {0x2D78}},         // a broken UTF-8 character is dropped, the text goes on
  });
}

TEST(KeyDecoderTest, EscapeAltAndItsAmbiguities) {
  Check({
      {"\x1b", {0x011B}},  // Esc, once the timeout has passed
      {"\x1b\x1b", {0x011B, 0x011B}},
      {"\x1b"
       "c",
       {0x2E00}},  // Alt+C
      {"\x1b"
       "C",
       {0x2E00}},  // Alt+Shift+C is Alt+C
      {"\x1b"
       "r",
       {0x1300}},  // Alt+R
      {"\x1b"
       "1",
       {0x7800}},
      {"\x1b"
       "0",
       {0x8100}},
      {"\x1b"
       "=",
       {0x8300}},
      {"\x1b"
       "O",
       {0x1800}},  // Alt+O: SS3 that never went on
      {"\x1b"
       "[",
       {}},  // Alt+[ is extended only
      {"\x1b"
       ",",
       {}},
      {"\x1b\x7f", {}},  // Alt+Backspace
      {"\x1b\xc3\xa9", {0x011B, 0x0082}},
      {"\x1b[A\x1b", {0x4800, 0x011B}},
  });
}

TEST(KeyDecoderTest, CursorAndEditingKeysInEveryTerminalsForm) {
  Check({
      {"\x1b[A", {0x4800}},
      {"\x1b[B", {0x5000}},
      {"\x1b[C", {0x4D00}},
      {"\x1b[D", {0x4B00}},
      {"\x1bOA", {0x4800}},
      {"\x1bOD", {0x4B00}},
      {"\x1b[H", {0x4700}},
      {"\x1b[F", {0x4F00}},
      {"\x1bOH", {0x4700}},
      {"\x1bOF", {0x4F00}},
      {"\x1b[1~", {0x4700}},
      {"\x1b[4~", {0x4F00}},
      {"\x1b[7~", {0x4700}},
      {"\x1b[8~", {0x4F00}},
      {"\x1b[2~", {0x5200}},
      {"\x1b[3~", {0x5300}},
      {"\x1b[5~", {0x4900}},
      {"\x1b[6~", {0x5100}},
      {"\x1b[Z", {0x0F00}},
      {"\x1bOM", {0x1C0D}},
      {"\x1bOp", {0x0B30}},
      {"\x1bOk", {0x0D2B}},
      {"\x1b[E", {}},
      {"\x1bOE", {}},
      // Modifiers: Shift is ignored, Ctrl has codes for some, Alt for none.
      {"\x1b[1;2A", {0x4800}},
      {"\x1b[1;5D", {0x7300}},
      {"\x1b[1;5C", {0x7400}},
      {"\x1b[1;5H", {0x7700}},
      {"\x1b[1;5F", {0x7500}},
      {"\x1b[5;5~", {0x8400}},
      {"\x1b[6;5~", {0x7600}},
      {"\x1b[1;5A", {}},
      {"\x1b[3;5~", {}},
      {"\x1b[1;3A", {}},
      {"\x1b[2^", {}},
      {"\x1b[5^", {0x8400}},
  });
}

TEST(KeyDecoderTest, FunctionKeys) {
  Check({
      {"\x1bOP", {0x3B00}},     {"\x1bOS", {0x3E00}},     {"\x1b[15~", {0x3F00}},
      {"\x1b[17~", {0x4000}},   {"\x1b[21~", {0x4400}},   {"\x1b[11~", {0x3B00}},
      {"\x1b[[A", {0x3B00}},    {"\x1b[[E", {0x3F00}},    {"\x1b[1;2P", {0x5400}},
      {"\x1b[15;2~", {0x5800}}, {"\x1b[21;2~", {0x5D00}}, {"\x1b[1;5P", {0x5E00}},
      {"\x1b[21;5~", {0x6700}}, {"\x1b[1;3P", {0x6800}},  {"\x1b[21;3~", {0x7100}},
      {"\x1b[1;7P", {0x6800}},  {"\x1bO5P", {0x5E00}},    {"\x1b[25~", {0x5400}},
      {"\x1b[23~", {0x8500}},   {"\x1b[23;2~", {}},       {"\x1b[24~", {kMenu}},
      {"\x1b[24;5~", {kMenu}},
  });
}

TEST(KeyDecoderTest, ReportsAndBrokenSequencesTypeNothing) {
  Check({
      {"\x1b[I", {}},                   // focus in
      {"\x1b[<0;10;5M", {}},            // a mouse report
      {"\x1b[99~", {}},                 // no such key
      {"\x1b[1;5", {}},                 // cut off by the timeout
      {"\x1b[1\r", {0x1C0D}},           // a control character ends it and counts
      {"\x1b[5$", {}},                  // rxvt's Shift+PgUp has no final byte
      {"\x1b[11111111111111111A", {}},  // far too long
  });
}

// Found by the key decoder's fuzzer: ten digits overflowed the number they were read into.
TEST(KeyDecoderTest, NumbersTooLargeForAnyKeyTypeNothing) {
  Check({
      {"\x1b[4444444444~", {}},
      {"\x1b[1;4444444444A", {}},
      {"\x1bO4444444444P", {}},
      {"\x1b[1000~x", {0x2D78}},  // the next key is read as usual
      {"\x1b[24;999~", {kMenu}},  // the largest number a key's sequence may hold
  });
}

TEST(KeyDecoderTest, APendingSequenceWaitsForTheTimeout) {
  KeyDecoder decoder;
  std::vector<TerminalKey> keys;
  decoder.Feed(0x1B, keys);
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(keys.empty());
  decoder.Feed('[', keys);
  decoder.Feed('B', keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(keys, (std::vector<TerminalKey>{{TerminalKey::Kind::kBios, 0x5000}}));
}

}  // namespace
}  // namespace frontend
