/*
 * Turns the cells of a text screen into UTF-8 lines and lines of hex attributes. The UTF-8 form of
 * each code page 437 byte is computed at compile time into one table, which the character
 * functions read. ScreenText and AttrText walk the same cells in the same order and differ in
 * which byte of the pair they take.
 */
#include "frontend/screen/screen_dump.h"

#include <array>
#include <cstddef>

#include "pc/code_page_437.h"
#include "pc/hex.h"

namespace frontend {
namespace {

struct Utf8Char {
  std::array<char, 4> bytes;
  size_t length;
};

// U+2554 takes the last branch and becomes E2 95 94.
constexpr Utf8Char EncodeUtf8(char32_t code_point) {
  Utf8Char encoded{};
  if (code_point < 0x80) {
    encoded.bytes[0] = static_cast<char>(code_point);
    encoded.length = 1;
  } else if (code_point < 0x800) {
    encoded.bytes[0] = static_cast<char>(0xC0 | code_point >> 6);
    encoded.bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    encoded.length = 2;
  } else {
    // Every code page 437 glyph lies in the Basic Multilingual Plane.
    encoded.bytes[0] = static_cast<char>(0xE0 | code_point >> 12);
    encoded.bytes[1] = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    encoded.bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    encoded.length = 3;
  }
  return encoded;
}

constexpr std::array<Utf8Char, 256> EncodeTable() {
  std::array<Utf8Char, 256> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = EncodeUtf8(pc::kCp437CodePoints[i]);
  return table;
}

// Cp437ToUtf8 returns views into this table, so they stay valid for the whole run.
constexpr std::array<Utf8Char, 256> kCp437Utf8 = EncodeTable();

// The byte at `index` of the cells, 00h past their end.
uint8_t CellByte(std::span<const uint8_t> cells, size_t index) {
  return index < cells.size() ? cells[index] : 0;
}

}  // namespace

char32_t Cp437ToCodePoint(uint8_t c) {
  // The pc:: is needed: without it the function would call itself.
  return pc::Cp437ToCodePoint(c);
}

std::string_view Cp437ToUtf8(uint8_t c) {
  const Utf8Char& encoded = kCp437Utf8[c];
  // The length is passed explicitly because the character for 00h is a NUL, which would otherwise
  // end the text.
  return {encoded.bytes.data(), encoded.length};
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char c : text) {
    // char may be signed, and then 90h would be negative and pass the ASCII test below.
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += Cp437ToUtf8(byte);
    }
  }
  return utf8;
}

std::string_view ScreenGlyph(uint8_t c) {
  return c == 0x00 ? Cp437ToUtf8(0x20) : Cp437ToUtf8(c);
}

std::string ScreenText(std::span<const uint8_t> cells, int rows, int cols) {
  std::string text;
  if (rows <= 0 || cols <= 0) return text;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      text += ScreenGlyph(CellByte(cells, 2 * (static_cast<size_t>(row) * cols + col)));
    }
    text += '\n';
  }
  return text;
}

std::string AttrText(std::span<const uint8_t> cells, int rows, int cols) {
  std::string text;
  if (rows <= 0 || cols <= 0) return text;
  // Exact size: 25 rows of 80 columns take 25 * 161 = 4025 bytes.
  text.reserve(static_cast<size_t>(rows) * (2 * cols + 1));
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      uint8_t attribute = CellByte(cells, 2 * (static_cast<size_t>(row) * cols + col) + 1);
      pc::AppendHex(text, attribute);
    }
    text += '\n';
  }
  return text;
}

}  // namespace frontend
