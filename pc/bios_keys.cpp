#include "pc/bios_keys.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace pc {
namespace {

// Scan codes of the letter keys A-Z (the US layout's key positions).
constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Scan codes of the keys that type the other printable characters, either shift state.
constexpr std::array<std::pair<char, uint8_t>, 43> kSymbolScan = {{
    {' ', 0x39},  {'1', 0x02}, {'!', 0x02}, {'2', 0x03},  {'@', 0x03}, {'3', 0x04}, {'#', 0x04},
    {'4', 0x05},  {'$', 0x05}, {'5', 0x06}, {'%', 0x06},  {'6', 0x07}, {'^', 0x07}, {'7', 0x08},
    {'&', 0x08},  {'8', 0x09}, {'*', 0x09}, {'9', 0x0A},  {'(', 0x0A}, {'0', 0x0B}, {')', 0x0B},
    {'-', 0x0C},  {'_', 0x0C}, {'=', 0x0D}, {'+', 0x0D},  {'[', 0x1A}, {'{', 0x1A}, {']', 0x1B},
    {'}', 0x1B},  {';', 0x27}, {':', 0x27}, {'\'', 0x28}, {'"', 0x28}, {'`', 0x29}, {'~', 0x29},
    {'\\', 0x2B}, {'|', 0x2B}, {',', 0x33}, {'<', 0x33},  {'.', 0x34}, {'>', 0x34}, {'/', 0x35},
    {'?', 0x35},
}};

// Control characters typed by a key of their own or by Ctrl with a non-letter key.
constexpr std::array<std::pair<uint8_t, uint16_t>, 10> kControlKeys = {{
    {0x00, 0x0300},  // Ctrl+2
    {0x08, 0x0E08},  // Backspace
    {0x09, 0x0F09},  // Tab
    {0x0D, 0x1C0D},  // Enter
    {0x1B, 0x011B},  // Esc
    {0x1C, 0x2B1C},  // Ctrl+backslash
    {0x1D, 0x1B1D},  // Ctrl+]
    {0x1E, 0x071E},  // Ctrl+6
    {0x1F, 0x0C1F},  // Ctrl+-
    {0x7F, 0x0E7F},  // Ctrl+Backspace
}};

struct NamedKey {
  std::string_view name;  // as key scripts write it; read in any case
  uint16_t key;
};

// The keys named one by one. The F keys with their modifiers, Alt and Ctrl with letters and Alt
// with digits follow rules of their own (FunctionScan, kLetterScan, AltDigitScan).
constexpr std::array<NamedKey, 32> kNamedKeys = {{
    {"Enter", 0x1C0D},          {"Esc", 0x011B},        {"Tab", 0x0F09},
    {"Backspace", 0x0E08},      {"Space", 0x3920},      {"Up", 0x4800},
    {"Down", 0x5000},           {"Left", 0x4B00},       {"Right", 0x4D00},
    {"Home", 0x4700},           {"End", 0x4F00},        {"PgUp", 0x4900},
    {"PgDn", 0x5100},           {"Ins", 0x5200},        {"Del", 0x5300},
    {"Shift+Tab", 0x0F00},      {"F11", 0x8500},        {"F12", 0x8600},
    {"Ctrl+Left", 0x7300},      {"Ctrl+Right", 0x7400}, {"Ctrl+Home", 0x7700},
    {"Ctrl+End", 0x7500},       {"Ctrl+PgUp", 0x8400},  {"Ctrl+PgDn", 0x7600},
    {"Ctrl+Backspace", 0x0E7F}, {"Ctrl+2", 0x0300},     {"Ctrl+6", 0x071E},
    {"Ctrl+-", 0x0C1F},         {"Ctrl+]", 0x1B1D},     {"Ctrl+\\", 0x2B1C},
    {"Alt+-", 0x8200},          {"Alt+=", 0x8300},
}};

// F1-F10 give scan codes in four runs of ten: plain, Shift, Ctrl, Alt.
constexpr std::array<std::pair<std::string_view, uint8_t>, 4> kFunctionRuns = {{
    {"", 0x3B},
    {"Shift+", 0x54},
    {"Ctrl+", 0x5E},
    {"Alt+", 0x68},
}};

// Alt with the digit row: 1-9 are 78h-80h, 0 follows them at 81h.
uint8_t AltDigitScan(int digit) {
  return static_cast<uint8_t>(digit == 0 ? 0x81 : 0x78 + digit - 1);
}

// A key word that no name covers, written as Key+ and four hex digits.
constexpr std::string_view kRawPrefix = "Key+";

uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

bool EqualsAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool StartsAnyCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsAnyCase(text.substr(0, prefix.size()), prefix);
}

// F1-F10 by number, from "F1" to "F10" in either case.
std::optional<int> FunctionNumber(std::string_view text) {
  if (text.size() < 2 || text.size() > 3 ||
      std::toupper(static_cast<unsigned char>(text[0])) != 'F')
    return std::nullopt;
  int n = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (text[1] == '0' || n < 1 || n > 10) return std::nullopt;
  return n;
}

// Key+XXXX: any key word but 0000h, four hex digits in any case.
std::optional<uint16_t> RawKey(std::string_view name) {
  if (name.size() != kRawPrefix.size() + 4 || !StartsAnyCase(name, kRawPrefix)) return std::nullopt;
  unsigned word = 0;
  for (char c : name.substr(kRawPrefix.size())) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isxdigit(byte) == 0) return std::nullopt;
    const int digit = std::isdigit(byte) != 0 ? byte - '0' : std::toupper(byte) - 'A' + 10;
    word = word << 4 | static_cast<unsigned>(digit);
  }
  if (word == 0) return std::nullopt;
  return static_cast<uint16_t>(word);
}

// Index 0-25 of a letter in either case, or nullopt.
std::optional<int> LetterIndex(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> KeyForChar(uint8_t c) {
  for (const auto& [character, key] : kControlKeys) {
    if (character == c) return key;
  }
  if (c >= 0x01 && c <= 0x1A) return Word(kLetterScan[c - 1], c);
  if (auto letter = LetterIndex(static_cast<char>(c))) return Word(kLetterScan[*letter], c);
  for (const auto& [character, scan] : kSymbolScan) {
    if (static_cast<uint8_t>(character) == c) return Word(scan, c);
  }
  return std::nullopt;
}

std::optional<uint16_t> KeyForName(std::string_view name) {
  for (const NamedKey& named : kNamedKeys) {
    if (EqualsAnyCase(name, named.name)) return named.key;
  }
  for (const auto& [prefix, scan] : kFunctionRuns) {
    if (!StartsAnyCase(name, prefix)) continue;
    if (auto n = FunctionNumber(name.substr(prefix.size()))) return Word(scan + *n - 1, 0);
  }
  // Alt+letter types no character; Ctrl+letter types 01h-1Ah. Both keep the letter's scan code.
  if (name.size() == 5 && StartsAnyCase(name, "Alt+")) {
    if (auto letter = LetterIndex(name[4])) return Word(kLetterScan[*letter], 0);
    if (name[4] >= '0' && name[4] <= '9') return Word(AltDigitScan(name[4] - '0'), 0);
  }
  if (name.size() == 6 && StartsAnyCase(name, "Ctrl+")) {
    if (auto letter = LetterIndex(name[5])) {
      return Word(kLetterScan[*letter], static_cast<uint8_t>(*letter + 1));
    }
  }
  return RawKey(name);
}

std::string KeyName(uint16_t key) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return std::string(named.name);
  }
  const auto scan = static_cast<uint8_t>(key >> 8);
  const auto character = static_cast<uint8_t>(key & 0xFF);
  if (character == 0) {
    for (const auto& [prefix, first] : kFunctionRuns) {
      if (scan >= first && scan < first + 10) {
        return std::string(prefix) + "F" + std::to_string(scan - first + 1);
      }
    }
    for (int digit = 0; digit <= 9; ++digit) {
      if (AltDigitScan(digit) == scan) return "Alt+" + std::to_string(digit);
    }
  }
  for (size_t letter = 0; letter < kLetterScan.size(); ++letter) {
    if (kLetterScan[letter] != scan) continue;
    const char upper = static_cast<char>('A' + letter);
    if (character == 0) return std::string("Alt+") + upper;
    if (character == letter + 1) return std::string("Ctrl+") + upper;
  }
  return {};
}

std::string RawKeyName(uint16_t key) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string name(kRawPrefix);
  for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(key >> shift) & 0xF];
  return name;
}

}  // namespace pc
