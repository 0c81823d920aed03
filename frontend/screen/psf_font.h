// 8x16 console fonts in the PC Screen Font formats (PSF1 and PSF2, uncompressed),
// arranged by code page 437 byte for drawing the PC's text screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace frontend {

// One glyph per code page 437 byte: 16 rows of 8 dots, bit 7 the leftmost.
struct Cp437Font {
  std::array<std::array<uint8_t, 16>, 256> glyphs{};
};

struct FontResult {
  std::optional<Cp437Font> font;
  std::string error;  // when there is no font
};

// The font in `data`. With a Unicode table, each byte's glyph is the one the table gives for the
// byte's code point (bytes whose code point the font lacks, and 00h and FFh, are blank); without
// one, glyph i is taken as byte i's.
FontResult ParsePsfFont(std::span<const uint8_t> data);

}  // namespace frontend
