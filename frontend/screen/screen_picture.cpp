/*
 * Draws a captured screen into an RGB image, with the blink phase deciding whether blinking text
 * and the cursor show. The cells are painted first, each covering its whole rectangle, and the
 * cursor is painted over them last. Mode 7 attributes are first turned into colour attributes, so
 * both kinds of screen share one palette.
 */
#include "frontend/screen/screen_picture.h"

namespace frontend {

namespace {

constexpr int kGlyphHeight = 16;

// The VGA's default palette for the 16 text colours (6-bit DAC values 00h, 15h, 2Ah, 3Fh).
constexpr std::array<std::array<uint8_t, 3>, 16> kVgaColours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},  // brown: the monitor halves the green of dark yellow
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The scan line that mode 7 underlines.
constexpr int kUnderlineLine = 14;

// Three bytes per dot, row by row: in a 720-dot image, x = 1, y = 1 starts at byte 2163. The
// caller keeps x and y inside the image.
void Fill(RgbImage& image, int x, int y, const std::array<uint8_t, 3>& colour) {
  size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
  image.rgb[i] = colour[0];
  image.rgb[i + 1] = colour[1];
  image.rgb[i + 2] = colour[2];
}

}  // namespace

RgbImage RenderScreenPicture(const ScreenModel& screen, const Cp437Font& font, BlinkPhase phase) {
  const int cell_width = screen.nine_dot_cells ? 9 : 8;
  RgbImage image;
  image.width = ScreenModel::kCols * cell_width;
  image.height = ScreenModel::kRows * kGlyphHeight;
  image.rgb.assign(static_cast<size_t>(image.width * image.height) * 3, 0);

  for (int row = 0; row < ScreenModel::kRows; ++row) {
    for (int col = 0; col < ScreenModel::kCols; ++col) {
      const Cell& cell = screen.at(row, col);
      bool underline = false;
      uint8_t attr = screen.monochrome ? MonochromeAsColour(cell.attr, underline) : cell.attr;
      // Three bits only, since bit 7 is the blink bit; backgrounds come from the first eight
      // colours.
      const auto& bg = kVgaColours[(attr >> 4) & 0x07];
      const bool hidden = (attr & 0x80) != 0 && !phase.text_shown;
      // Hidden text is drawn in the background colour, which hides its underline too.
      const auto& fg = hidden ? bg : kVgaColours[attr & 0x0F];
      const auto& glyph = font.glyphs[cell.ch];
      bool line_graphics = cell.ch >= 0xC0 && cell.ch <= 0xDF;
      for (int y = 0; y < kGlyphHeight; ++y) {
        uint8_t bits = glyph[static_cast<size_t>(y)];
        bool all = underline && y == kUnderlineLine;
        for (int x = 0; x < cell_width; ++x) {
          // The ninth dot repeats the eighth for C0h-DFh, so horizontal lines join across cells;
          // for other characters it is background.
          bool on = x < 8 ? (bits >> (7 - x) & 1) != 0 : line_graphics && (bits & 1) != 0;
          Fill(image, col * cell_width + x, row * kGlyphHeight + y, on || all ? fg : bg);
        }
      }
    }
  }

  const CursorState& cursor = screen.cursor;
  // A cell height of 0 would divide by zero below.
  if (cursor.visible && phase.cursor_shown && cursor.cell_height > 0) {
    int top = cursor.start_line * kGlyphHeight / cursor.cell_height;
    int bottom = (cursor.end_line + 1) * kGlyphHeight / cursor.cell_height - 1;
    const Cell& cell = screen.at(cursor.row, cursor.col);
    bool underline = false;
    // The cursor takes the cell's foreground colour even while blinking text is hidden.
    uint8_t attr = screen.monochrome ? MonochromeAsColour(cell.attr, underline) : cell.attr;
    for (int y = top; y <= bottom && y < kGlyphHeight; ++y) {
      for (int x = 0; x < cell_width; ++x)
        Fill(image, cursor.col * cell_width + x, cursor.row * kGlyphHeight + y,
             kVgaColours[attr & 0x0F]);
    }
  }
  return image;
}

}  // namespace frontend
