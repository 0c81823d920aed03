/*
 * Checks the code page 437 conversions and the two screen dumps against text written out by hand.
 * The conversion tests compare rows of glyphs and then decode each byte's UTF-8 independently. The
 * dump tests build cells with FilledScreen and Put, dump them, and cut the result with Lines,
 * which also checks the final LF.
 */
#include "frontend/screen/screen_dump.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace frontend {
namespace {

// The glyphs of one row of 16 code page 437 bytes, concatenated.
std::string Row(int first) {
  std::string text;
  for (int c = first; c < first + 16; ++c) text += Cp437ToUtf8(static_cast<uint8_t>(c));
  return text;
}

TEST(Cp437ToUtf8, ShowsTheFontGlyphsOfEveryRow) {
  struct Case {
    int first;
    const char* glyphs;
  };
  const Case cases[] = {
      {0x00, "\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼"},     {0x10, "►◄↕‼¶§▬↨↑↓→←∟↔▲▼"}, {0x20, " !\"#$%&'()*+,-./"},
      {0x50, "PQRSTUVWXYZ[\\]^_"},     {0x70, "pqrstuvwxyz{|}~⌂"}, {0x80, "ÇüéâäàåçêëèïîìÄÅ"},
      {0x90, "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"},      {0xA0, "áíóúñÑªº¿⌐¬½¼¡«»"}, {0xB0, "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"},
      {0xC0, "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"},      {0xD0, "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"}, {0xE0, "αßΓπΣσµτΦΘΩδ∞φε∩"},
      {0xF0, "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
  };
  // The glyph string for row 00h has a NUL of its own at the front, so `+ 1` steps over it and the
  // std::string supplies it instead.
  for (const Case& c : cases) {
    // The first row starts with a NUL byte, which a C string cannot carry.
    std::string expected = c.first == 0 ? std::string(1, '\0') + (c.glyphs + 1) : c.glyphs;
    EXPECT_EQ(Row(c.first), expected) << "row " << std::hex << c.first;
  }
}

// Decodes one UTF-8 character; -1 if `text` is not exactly one well-formed character.
long DecodeOne(std::string_view text) {
  if (text.empty()) return -1;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t length = byte(0) < 0x80             ? 1
                  : (byte(0) & 0xE0) == 0xC0 ? 2
                  : (byte(0) & 0xF0) == 0xE0 ? 3
                                             : 0;
  // The size must match the lead byte exactly, so both a cut-off character and trailing bytes give
  // -1.
  if (length == 0 || text.size() != length) return -1;
  long code_point = length == 1 ? byte(0) : length == 2 ? byte(0) & 0x1F : byte(0) & 0x0F;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return -1;
    code_point = code_point << 6 | (byte(i) & 0x3F);
  }
  // Rejects overlong forms: C0 80 decodes to 0, which is below the 80h that two bytes must reach.
  long smallest = length == 1 ? 0 : length == 2 ? 0x80 : 0x800;
  return code_point < smallest ? -1 : code_point;
}

TEST(Cp437ToUtf8, IsOneWellFormedCharacterPerByteAndNoTwoBytesShare) {
  std::set<long> seen;
  for (int c = 0; c < 256; ++c) {
    long code_point = DecodeOne(Cp437ToUtf8(static_cast<uint8_t>(c)));
    EXPECT_EQ(code_point, static_cast<long>(Cp437ToCodePoint(static_cast<uint8_t>(c))))
        << "byte " << std::hex << c;
    seen.insert(code_point);
  }
  // 256 different code points mean that a dump can be turned back into bytes without doubt, as far
  // as Cp437ToUtf8 goes.
  EXPECT_EQ(seen.size(), 256u);
}

TEST(ScreenGlyph, ShowsNulAndSpaceAsABlank) {
  EXPECT_EQ(ScreenGlyph(0x00), " ");
  EXPECT_EQ(ScreenGlyph(0x20), " ");
  EXPECT_EQ(ScreenGlyph(0x01), "☺");
  // FFh is not folded into the plain space; only 00h is.
  EXPECT_EQ(ScreenGlyph(0xFF), "\u00A0");
}

// A screen of cells with one character and attribute everywhere.
std::vector<uint8_t> FilledScreen(uint8_t character, uint8_t attribute, int rows = 25,
                                  int cols = 80) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < rows * cols; ++i) {
    cells.push_back(character);
    cells.push_back(attribute);
  }
  return cells;
}

// `text` holds raw code page 437 bytes, not UTF-8. Nothing is checked against the size of `cells`,
// so the text must fit, and text that passes the last column goes on in the next row.
void Put(std::vector<uint8_t>& cells, int row, int col, std::string_view text, uint8_t attribute,
         int cols = 80) {
  for (size_t i = 0; i < text.size(); ++i) {
    size_t cell = static_cast<size_t>(row * cols + col) + i;
    cells[2 * cell] = static_cast<uint8_t>(text[i]);
    cells[2 * cell + 1] = attribute;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // After the last LF `start` stands at the end of the text; anything left over is not returned as
  // a line but fails here.
  EXPECT_EQ(start, text.size()) << "text does not end with LF";
  return lines;
}

size_t CountCharacters(std::string_view utf8) {
  size_t count = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, so the nine bytes of "╔═╗" count as 3.
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(ScreenText, WritesTwentyFiveLinesOfEightyCharacters) {
  std::vector<uint8_t> cells = FilledScreen(0x00, 0x07);
  Put(cells, 0, 0, "\xC9\xCD\xBB", 0x1F);
  Put(cells, 12, 30, "Quorvane", 0x70);
  // Columns 77 to 79 of row 24 are the last three cells, so a dump that stops early shows up here.
  Put(cells, 24, 77, "\x01\x20\xDB", 0x07);

  std::vector<std::string> lines = Lines(ScreenText(cells));
  ASSERT_EQ(lines.size(), 25u);
  // Characters are counted, not bytes, since a line with box-drawing glyphs is longer than 80
  // bytes.
  for (const std::string& line : lines) EXPECT_EQ(CountCharacters(line), 80u) << line;
  EXPECT_EQ(lines[0], "╔═╗" + std::string(77, ' '));
  EXPECT_EQ(lines[12], std::string(30, ' ') + "Quorvane" + std::string(42, ' '));
  EXPECT_EQ(lines[24], std::string(77, ' ') + "☺ █");
  EXPECT_EQ(lines[1], std::string(80, ' '));
}

TEST(ScreenText, FollowsTheGivenShapeRowByRow) {
  // The same six cells are read in two shapes, which shows that the row length comes from `cols`
  // and not from a fixed 80.
  const uint8_t cells[] = {'a', 7, 'b', 7, 'c', 7, 'd', 7, 'e', 7, 'f', 7};
  EXPECT_EQ(ScreenText(cells, 2, 3), "abc\ndef\n");
  EXPECT_EQ(ScreenText(cells, 3, 2), "ab\ncd\nef\n");
  EXPECT_EQ(ScreenText(cells, 0, 80), "");
}

TEST(ScreenText, ShowsCellsMissingFromShortMemoryAsBlanks) {
  // Three bytes where a 2x2 screen needs eight: the character that is there still shows, and its
  // lost attribute reads as 00.
  const uint8_t cells[] = {'a', 0x1F, 'b'};  // the second cell has lost its attribute
  EXPECT_EQ(ScreenText(cells, 2, 2), "ab\n  \n");
  EXPECT_EQ(AttrText(cells, 2, 2), "1F00\n0000\n");
}

// Text, unlike a screen cell, keeps its control bytes as they are: only 80h-FFh change.
TEST(Cp437TextToUtf8, KeepsTheAsciiHalfAndConvertsTheRest) {
  // The length of 5 keeps the NUL at the end, which a plain C string would drop. 01h must stay 01h
  // and not become a face as it does on the screen.
  EXPECT_EQ(Cp437TextToUtf8(std::string("A\x01\t\x7F\0", 5)), std::string("A\x01\t\x7F\0", 5));
  EXPECT_EQ(Cp437TextToUtf8("\\CAF\x90\\\xE1\xFF"), "\\CAFÉ\\ß\u00A0");
  EXPECT_EQ(Cp437TextToUtf8(""), "");
}

TEST(AttrText, WritesTwentyFiveLinesOfUpperCaseHex) {
  std::vector<uint8_t> cells = FilledScreen(' ', 0x07);
  Put(cells, 0, 0, "ab", 0x1F);
  Put(cells, 3, 79, "z", 0xAE);

  std::vector<std::string> lines = Lines(AttrText(cells));
  ASSERT_EQ(lines.size(), 25u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 160u);
  EXPECT_EQ(lines[0].substr(0, 6), "1F1F07");
  // Column 79 takes digits 158 and 159, so the last four digits are columns 78 and 79.
  EXPECT_EQ(lines[3].substr(156), "07AE");
  std::string plain_row;
  for (int i = 0; i < 80; ++i) plain_row += "07";
  EXPECT_EQ(lines[24], plain_row);
}

}  // namespace
}  // namespace frontend
