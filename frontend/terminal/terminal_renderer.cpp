#include "frontend/terminal/terminal_renderer.h"

#include <array>

#include "frontend/screen/screen_dump.h"

namespace frontend {

namespace {

// The PC's colour numbers are B-G-R from bit 0; ANSI's are R-G-B, so red and blue trade places
// and the PC's brown (6) is ANSI's yellow (3).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The xterm palette entries nearest to the VGA's 16 colours. The 6x6x6 cube and the grey ramp
// (16-255) are the same on every terminal, unlike ANSI 0-15, which themes redefine; in the cube
// the PC's brown (AA5500h) is 130 (AF5F00h), not the olive that ANSI yellow shows.
constexpr std::array<int, 16> kXterm256OfPc = {16,  19, 34, 37, 124, 127, 130, 248,
                                               240, 63, 83, 87, 203, 207, 227, 231};

bool IsBlankGlyph(char32_t glyph) {
  return glyph == U' ' || glyph == 0x00A0;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Sgr(const CellLook& look, ColourDepth depth) {
  std::string s = "\x1b[0";
  switch (depth) {
    case ColourDepth::k256:
      s += ";38;5;" + std::to_string(look.fg) + ";48;5;" + std::to_string(look.bg);
      break;
    case ColourDepth::k16:
      s += ";" + std::to_string(look.fg < 8 ? 30 + look.fg : 90 + look.fg - 8);
      s += ";" + std::to_string(40 + look.bg);
      break;
    case ColourDepth::k8:
      s += ";" + std::to_string(30 + look.fg) + ";" + std::to_string(40 + look.bg);
      break;
    case ColourDepth::kNone:
      break;
  }
  if (look.bold) s += ";1";
  if (look.underline) s += ";4";
  if (look.blink) s += ";5";
  if (look.reverse) s += ";7";
  return s + "m";
}

}  // namespace

CellLook LookFor(uint8_t attr, bool monochrome, ColourDepth depth) {
  CellLook look;
  if (monochrome) attr = MonochromeAsColour(attr, look.underline);
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  look.blink = (attr & 0x80) != 0;
  switch (depth) {
    case ColourDepth::k256:
      look.fg = kXterm256OfPc[static_cast<size_t>(fg)];
      look.bg = kXterm256OfPc[static_cast<size_t>(bg)];
      break;
    case ColourDepth::k16:
      look.fg = kAnsiOfPc[static_cast<size_t>(fg & 7)] + (fg & 8);
      look.bg = kAnsiOfPc[static_cast<size_t>(bg)];
      break;
    case ColourDepth::k8:
      look.fg = kAnsiOfPc[static_cast<size_t>(fg & 7)];
      look.bg = kAnsiOfPc[static_cast<size_t>(bg)];
      look.bold = (fg & 8) != 0;
      break;
    case ColourDepth::kNone:
      look.bold = (fg & 8) != 0;
      look.reverse = bg != 0 && (fg & 7) < bg;  // a light background: a highlight bar
      break;
  }
  return look;
}

char32_t TerminalGlyph(uint8_t ch) {
  return ch == 0 ? U' ' : Cp437ToCodePoint(ch);
}

CursorForm CursorFormFor(const CursorState& cursor) {
  if (!cursor.visible) return CursorForm::kHidden;
  return 2 * cursor.start_line >= cursor.cell_height ? CursorForm::kUnderline : CursorForm::kBlock;
}

void DrawScreen(const ScreenModel& screen, ColourDepth depth, TerminalSurface& surface) {
  for (int row = 0; row < ScreenModel::kRows; ++row) {
    for (int col = 0; col < ScreenModel::kCols; ++col) {
      const Cell& cell = screen.at(row, col);
      surface.PutCell(row, col, TerminalGlyph(cell.ch),
                      LookFor(cell.attr, screen.monochrome, depth));
    }
  }
  surface.PutCursor(screen.cursor.row, screen.cursor.col, CursorFormFor(screen.cursor));
}

void DrawBox(const CellBox& box, int top, int left, ColourDepth depth, TerminalSurface& surface) {
  for (int row = 0; row < box.rows; ++row) {
    for (int col = 0; col < box.cols; ++col) {
      const Cell& cell = box.at(row, col);
      surface.PutCell(top + row, left + col, TerminalGlyph(cell.ch),
                      LookFor(cell.attr, false, depth));
    }
  }
}

std::string AnsiScreenText(const ScreenModel& screen, ColourDepth depth) {
  const CellLook black = LookFor(0x00, false, depth);
  auto shows_something = [&](const Cell& cell) {
    CellLook look = LookFor(cell.attr, screen.monochrome, depth);
    return !IsBlankGlyph(TerminalGlyph(cell.ch)) || look.bg != black.bg || look.underline ||
           look.reverse;
  };
  std::array<int, ScreenModel::kRows> row_end{};  // one past the last cell that shows something
  int rows = 1;
  for (int row = 0; row < ScreenModel::kRows; ++row) {
    for (int col = ScreenModel::kCols; col > 0; --col) {
      if (shows_something(screen.at(row, col - 1))) {
        row_end[static_cast<size_t>(row)] = col;
        rows = row + 1;
        break;
      }
    }
  }
  std::string out;
  for (int row = 0; row < rows; ++row) {
    bool first = true;
    CellLook last;
    for (int col = 0; col < row_end[static_cast<size_t>(row)]; ++col) {
      const Cell& cell = screen.at(row, col);
      CellLook look = LookFor(cell.attr, screen.monochrome, depth);
      if (first || look != last) out += Sgr(look, depth);
      first = false;
      last = look;
      AppendUtf8(out, TerminalGlyph(cell.ch));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace frontend
