// Text dumps of the PC's screen: the characters as UTF-8 and the attributes as hex.
//
// Video memory holds one cell per screen position, row by row: the character byte (code page 437),
// then the attribute byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace frontend {

// The Unicode code point a code page 437 byte shows: the glyphs the VGA ROM font draws, also for
// 00h-1Fh and 7Fh (01h is U+263A, 7Fh U+2302), 00h being U+0000 and FFh U+00A0.
char32_t Cp437ToCodePoint(uint8_t c);

// The same as UTF-8 (one to three bytes; 00h is a single NUL byte).
std::string_view Cp437ToUtf8(uint8_t c);

// Code page 437 text as UTF-8: its ASCII half as it stands, the bytes 80h-FFh as the characters
// they show. DOS names and paths go through this before they reach host text.
std::string Cp437TextToUtf8(std::string_view text);

// What a dump shows for a character cell: the cell's glyph, with 00h shown as a blank like 20h
// (the font draws 00h blank).
std::string_view ScreenGlyph(uint8_t c);

// The characters of a rows x cols screen: rows lines of exactly cols characters in UTF-8, each
// ended by LF. Cells beyond the end of `cells` count as 00h characters with attribute 00h, as in
// cleared memory, so the dump always has its full shape.
std::string ScreenText(std::span<const uint8_t> cells, int rows = 25, int cols = 80);

// The attributes of the same screen: rows lines of 2 * cols upper-case hex digits, each ended by
// LF.
std::string AttrText(std::span<const uint8_t> cells, int rows = 25, int cols = 80);

}  // namespace frontend
