#include "pc/bios_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pc {
namespace {

std::string Hex(std::optional<uint16_t> key) {
  if (!key) return "none";
  char text[8];
  std::snprintf(text, sizeof text, "%04X", *key);
  return text;
}

struct CharCase {
  uint8_t c;
  const char* expected;  // key word as the reference tables write it, or "none"
};

TEST(KeyForChar, MatchesTheUsLayoutTables) {
  const CharCase cases[] = {
      // Letters, plain and shifted: same scan code, the character in AL.
      {'a', "1E61"},
      {'A', "1E41"},
      {'b', "3062"},
      {'c', "2E63"},
      {'C', "2E43"},
      {'d', "2064"},
      {'e', "1265"},
      {'f', "2166"},
      {'g', "2267"},
      {'h', "2368"},
      {'i', "1769"},
      {'j', "246A"},
      {'k', "256B"},
      {'l', "266C"},
      {'m', "326D"},
      {'n', "316E"},
      {'o', "186F"},
      {'p', "1970"},
      {'q', "1071"},
      {'r', "1372"},
      {'R', "1352"},
      {'s', "1F73"},
      {'t', "1474"},
      {'u', "1675"},
      {'v', "2F76"},
      {'w', "1177"},
      {'x', "2D78"},
      {'y', "1579"},
      {'z', "2C7A"},
      {'Z', "2C5A"},
      // Digit row and punctuation.
      {'1', "0231"},
      {'!', "0221"},
      {'2', "0332"},
      {'@', "0340"},
      {'3', "0433"},
      {'#', "0423"},
      {'4', "0534"},
      {'$', "0524"},
      {'5', "0635"},
      {'%', "0625"},
      {'6', "0736"},
      {'^', "075E"},
      {'7', "0837"},
      {'&', "0826"},
      {'8', "0938"},
      {'*', "092A"},
      {'9', "0A39"},
      {'(', "0A28"},
      {'0', "0B30"},
      {')', "0B29"},
      {'-', "0C2D"},
      {'_', "0C5F"},
      {'=', "0D3D"},
      {'+', "0D2B"},
      {'[', "1A5B"},
      {'{', "1A7B"},
      {']', "1B5D"},
      {'}', "1B7D"},
      {';', "273B"},
      {':', "273A"},
      {'\'', "2827"},
      {'"', "2822"},
      {'`', "2960"},
      {'~', "297E"},
      {'\\', "2B5C"},
      {'|', "2B7C"},
      {',', "332C"},
      {'<', "333C"},
      {'.', "342E"},
      {'>', "343E"},
      {'/', "352F"},
      {'?', "353F"},
      {' ', "3920"},
      // Control characters: the dedicated keys win over Ctrl+H, Ctrl+I, Ctrl+M, Ctrl+[.
      {0x0D, "1C0D"},
      {0x1B, "011B"},
      {0x09, "0F09"},
      {0x08, "0E08"},
      {0x01, "1E01"},
      {0x03, "2E03"},
      {0x0A, "240A"},
      {0x12, "1312"},
      {0x1A, "2C1A"},
      {0x1C, "2B1C"},
      {0x1D, "1B1D"},
      {0x1E, "071E"},
      {0x1F, "0C1F"},
      {0x00, "0300"},
      {0x7F, "0E7F"},
      // No key on the US layout.
      {0x80, "none"},
      {0xE9, "none"},
      {0xFF, "none"},
  };
  for (const CharCase& c : cases) {
    EXPECT_EQ(Hex(KeyForChar(c.c)), c.expected) << "character 0x" << std::hex << int{c.c};
  }
}

TEST(KeyForChar, EveryPrintableCharacterHasAKeyTypingIt) {
  for (int c = 0x20; c <= 0x7E; ++c) {
    auto key = KeyForChar(static_cast<uint8_t>(c));
    ASSERT_TRUE(key) << "character 0x" << std::hex << c;
    EXPECT_EQ(*key & 0xFF, c) << "character 0x" << std::hex << c;
    EXPECT_NE(*key >> 8, 0) << "character 0x" << std::hex << c;
  }
  for (int c = 0x80; c <= 0xFF; ++c) {
    EXPECT_FALSE(KeyForChar(static_cast<uint8_t>(c))) << "character 0x" << std::hex << c;
  }
}

struct NameCase {
  const char* name;
  const char* expected;
};

TEST(KeyForName, KnowsTheDocumentedNamesInAnyCase) {
  const NameCase cases[] = {
      {"Enter", "1C0D"},
      {"ENTER", "1C0D"},
      {"esc", "011B"},
      {"Tab", "0F09"},
      {"Backspace", "0E08"},
      {"Space", "3920"},
      {"Up", "4800"},
      {"Down", "5000"},
      {"Left", "4B00"},
      {"Right", "4D00"},
      {"Home", "4700"},
      {"End", "4F00"},
      {"PgUp", "4900"},
      {"pgdn", "5100"},
      {"Ins", "5200"},
      {"Del", "5300"},
      {"F1", "3B00"},
      {"f2", "3C00"},
      {"F5", "3F00"},
      {"F9", "4300"},
      {"F10", "4400"},
      {"F11", "8500"},
      {"F12", "8600"},
      {"Shift+Tab", "0F00"},
      {"shift+tab", "0F00"},
      {"Alt+A", "1E00"},
      {"Alt+C", "2E00"},
      {"alt+c", "2E00"},
      {"ALT+R", "1300"},
      {"Alt+Z", "2C00"},
      {"Ctrl+A", "1E01"},
      {"Ctrl+C", "2E03"},
      {"ctrl+m", "320D"},
      {"Ctrl+Z", "2C1A"},
      // F1-F10 with a modifier, the digit row and the other Ctrl and Alt keys function 00h gives.
      {"Shift+F1", "5400"},
      {"shift+f10", "5D00"},
      {"Ctrl+F1", "5E00"},
      {"CTRL+F10", "6700"},
      {"Alt+F1", "6800"},
      {"Alt+F10", "7100"},
      {"Alt+1", "7800"},
      {"Alt+9", "8000"},
      {"alt+0", "8100"},
      {"Alt+-", "8200"},
      {"Alt+=", "8300"},
      {"Ctrl+Left", "7300"},
      {"Ctrl+Right", "7400"},
      {"Ctrl+Home", "7700"},
      {"Ctrl+End", "7500"},
      {"Ctrl+PgUp", "8400"},
      {"ctrl+pgdn", "7600"},
      {"Ctrl+Backspace", "0E7F"},
      {"Ctrl+2", "0300"},
      {"Ctrl+6", "071E"},
      {"Ctrl+-", "0C1F"},
      {"Ctrl+]", "1B1D"},
      {"Ctrl+\\", "2B1C"},
      // A raw key word, for the keys with no name.
      {"Key+0082", "0082"},
      {"key+e0ff", "E0FF"},
      // Not names of keys.
      {"", "none"},
      {"F0", "none"},
      {"F13", "none"},
      {"Alt+", "none"},
      {"Alt+F0", "none"},
      {"Shift+F11", "none"},
      {"Ctrl+F01", "none"},
      {"Alt+[", "none"},
      {"Ctrl+1", "none"},
      {"Key+0000", "none"},
      {"Key+082", "none"},
      {"Key+00820", "none"},
      {"Key+0x82", "none"},
      {"Key+-082", "none"},
      {"Ctrl+", "none"},
      {"Ctrl+AB", "none"},
      {"Alt+CC", "none"},
      {"Shift+A", "none"},
      {"Enter ", "none"},
      {"a", "none"},
      {"Escape", "none"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(Hex(KeyForName(c.name)), c.expected) << "name '" << c.name << "'";
  }
}

}  // namespace
}  // namespace pc
