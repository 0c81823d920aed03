/*
 * Turns the bytes of a console font file into one 8x16 glyph per code page 437 byte. ParsePsfFont
 * first reads either header into a RawFont, so the rest of the work is the same for both formats.
 * If the font has a Unicode table, a map from code point to glyph number is built and each byte is
 * looked up by its code point; otherwise the byte is itself the glyph number. A header that does
 * not fit gives an error text and no font.
 */
#include "frontend/screen/psf_font.h"

#include <map>
#include <vector>

#include "frontend/screen/screen_dump.h"

namespace frontend {

namespace {

constexpr int kHeight = 16;

// Little-endian, with no bounds check: the caller must have at least four bytes from `at`.
uint32_t Le32(std::span<const uint8_t> d, size_t at) {
  return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 |
         uint32_t{d[at + 3]} << 24;
}

struct RawFont {
  size_t glyph_count = 0;
  size_t bitmaps = 0;  // offset of glyph 0
  bool has_table = false;
  size_t table = 0;  // offset of the Unicode table
};

// PSF1's table: per glyph, 16-bit code points up to FFFFh; FFFEh starts sequences of several code
// points, which draw one glyph together and are not single characters.
void ReadPsf1Table(std::span<const uint8_t> d, const RawFont& f,
                   std::map<char32_t, size_t>& glyph_of) {
  size_t at = f.table;
  for (size_t glyph = 0; glyph < f.glyph_count && at + 1 < d.size(); ++glyph) {
    bool in_sequence = false;
    while (at + 1 < d.size()) {
      char32_t v = d[at] | d[at + 1] << 8;
      at += 2;
      if (v == 0xFFFF) break;
      if (v == 0xFFFE) in_sequence = true;
      // emplace keeps the first entry, so a code point listed under two glyphs stays with the
      // lower one.
      if (!in_sequence) glyph_of.emplace(v, glyph);
    }
  }
}

// PSF2's table: per glyph, UTF-8 code points up to FFh; FEh starts sequences.
void ReadPsf2Table(std::span<const uint8_t> d, const RawFont& f,
                   std::map<char32_t, size_t>& glyph_of) {
  size_t at = f.table;
  for (size_t glyph = 0; glyph < f.glyph_count && at < d.size(); ++glyph) {
    bool in_sequence = false;
    while (at < d.size()) {
      uint8_t b = d[at];
      // FFh and FEh never occur in UTF-8, so they can be tested before a character is decoded.
      if (b == 0xFF) {
        ++at;
        break;
      }
      if (b == 0xFE) {
        in_sequence = true;
        ++at;
        continue;
      }
      // The lead byte gives the number of bytes that follow: E2 95 94 has two, and 02h, 15h, 14h
      // combine to U+2554.
      int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
      ++at;
      for (int i = 0; i < extra && at < d.size(); ++i) cp = cp << 6 | (d[at++] & 0x3F);
      if (!in_sequence) glyph_of.emplace(cp, glyph);
    }
  }
}

}  // namespace

FontResult ParsePsfFont(std::span<const uint8_t> d) {
  RawFont f;
  bool psf1 = d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04;
  bool psf2 = d.size() >= 32 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86;
  if (psf1) {
    if (d[3] != kHeight) return {std::nullopt, "not an 8x16 font"};
    f.glyph_count = d[2] & 0x01 ? 512 : 256;
    f.bitmaps = 4;
    f.has_table = (d[2] & 0x06) != 0;
  } else if (psf2) {
    uint32_t header = Le32(d, 8), flags = Le32(d, 12), length = Le32(d, 16);
    uint32_t charsize = Le32(d, 20), height = Le32(d, 24), width = Le32(d, 28);
    if (width != 8 || height != kHeight || charsize != kHeight)
      return {std::nullopt, "not an 8x16 font"};
    // The cap on `length` keeps the glyph size computed below from overflowing.
    if (length > 0x10000 || header > d.size()) return {std::nullopt, "damaged PSF2 header"};
    f.glyph_count = length;
    f.bitmaps = header;
    f.has_table = (flags & 0x01) != 0;
  } else {
    return {std::nullopt, "not a PC Screen Font (PSF1 or PSF2)"};
  }
  f.table = f.bitmaps + f.glyph_count * kHeight;
  // Every glyph below glyph_count now lies inside the data, which the subspan below relies on.
  if (f.table > d.size()) return {std::nullopt, "the font's glyphs are cut off"};

  std::map<char32_t, size_t> glyph_of;
  if (f.has_table) {
    if (psf1) {
      ReadPsf1Table(d, f, glyph_of);
    } else {
      ReadPsf2Table(d, f, glyph_of);
    }
  }
  Cp437Font font;
  // 00h and FFh are left out and keep their zeroed, blank glyphs.
  for (int b = 1; b < 0xFF; ++b) {
    size_t glyph = static_cast<size_t>(b);
    if (f.has_table) {
      auto it = glyph_of.find(Cp437ToCodePoint(static_cast<uint8_t>(b)));
      if (it == glyph_of.end()) continue;  // the font cannot draw it: blank
      glyph = it->second;
    } else if (glyph >= f.glyph_count) {
      continue;
    }
    auto rows = d.subspan(f.bitmaps + glyph * kHeight, kHeight);
    std::copy(rows.begin(), rows.end(), font.glyphs[static_cast<size_t>(b)].begin());
  }
  return {font, ""};
}

}  // namespace frontend
