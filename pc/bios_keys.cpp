#include "pc/bios_keys.h"

#include <array>
#include <cctype>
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
  std::string_view name;  // upper case
  uint16_t key;
};

constexpr std::array<NamedKey, 28> kNamedKeys = {{
    {"ENTER", 0x1C0D}, {"ESC", 0x011B},  {"TAB", 0x0F09},  {"BACKSPACE", 0x0E08},
    {"SPACE", 0x3920}, {"UP", 0x4800},   {"DOWN", 0x5000}, {"LEFT", 0x4B00},
    {"RIGHT", 0x4D00}, {"HOME", 0x4700}, {"END", 0x4F00},  {"PGUP", 0x4900},
    {"PGDN", 0x5100},  {"INS", 0x5200},  {"DEL", 0x5300},  {"SHIFT+TAB", 0x0F00},
    {"F1", 0x3B00},    {"F2", 0x3C00},   {"F3", 0x3D00},   {"F4", 0x3E00},
    {"F5", 0x3F00},    {"F6", 0x4000},   {"F7", 0x4100},   {"F8", 0x4200},
    {"F9", 0x4300},    {"F10", 0x4400},  {"F11", 0x8500},  {"F12", 0x8600},
}};

uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

bool EqualsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
  }
  return true;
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
    if (EqualsUpper(name, named.name)) return named.key;
  }
  // Alt+letter types no character; Ctrl+letter types 01h-1Ah. Both keep the letter's scan code.
  if (name.size() == 5 && EqualsUpper(name.substr(0, 4), "ALT+")) {
    if (auto letter = LetterIndex(name[4])) return Word(kLetterScan[*letter], 0);
  }
  if (name.size() == 6 && EqualsUpper(name.substr(0, 5), "CTRL+")) {
    if (auto letter = LetterIndex(name[5])) {
      return Word(kLetterScan[*letter], static_cast<uint8_t>(*letter + 1));
    }
  }
  return std::nullopt;
}

}  // namespace pc
