// Draws the PC's screen model on a character terminal.
//
// The renderer decides what each cell looks like on a terminal with a given colour depth (the
// glyph as Unicode, the terminal colours, blink, underline) and where and how the cursor shows;
// a TerminalSurface (ncurses, or a test's grid) puts it there.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/screen/screen_model.h"

namespace frontend {

// How many colours the terminal can show.
enum class ColourDepth {
  kNone,  // monochrome: bold and reverse only
  k8,     // ANSI 0-7; the bright foregrounds through bold
  k16,    // ANSI 0-15
  k256,   // the xterm 256-colour palette, whose fixed cube gives brown and the PC's greys
};

// The look of one cell. Colours are terminal colour numbers for the depth (ANSI order for k8 and
// k16, palette indices for k256); -1 with kNone.
struct CellLook {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool operator==(const CellLook&) const = default;
};

// The look of attribute `attr`. `monochrome` reads it as a mode-7 attribute: 00h blank, 70h
// reverse, foreground 1 underlined, bit 3 bright, bit 7 blink.
CellLook LookFor(uint8_t attr, bool monochrome, ColourDepth depth);

// What the terminal glyph for a code page 437 byte is: its Unicode code point, 00h as a blank.
char32_t TerminalGlyph(uint8_t ch);

enum class CursorForm { kHidden, kUnderline, kBlock };

// A cursor in the lower half of the cell is an underline, one reaching into the upper half a block
// (a terminal has nothing in between).
CursorForm CursorFormFor(const CursorState& cursor);

class TerminalSurface {
 public:
  virtual ~TerminalSurface() = default;
  virtual void PutCell(int row, int col, char32_t glyph, const CellLook& look) = 0;
  virtual void PutCursor(int row, int col, CursorForm form) = 0;
};

// The whole screen and its cursor.
void DrawScreen(const ScreenModel& screen, ColourDepth depth, TerminalSurface& surface);

// A box of front-end cells with its top left cell at (top, left), over what is there. Colour
// attributes: the box is the front end's own and looks the same on every adapter.
void DrawBox(const CellBox& box, int top, int left, ColourDepth depth, TerminalSurface& surface);

// The screen as UTF-8 text with SGR colours, for the terminal's ordinary scrolling screen once the
// full-screen view has ended: the rows up to the last one that shows something (at least one
// row), each without its trailing plain blanks and ended by an SGR reset and LF.
std::string AnsiScreenText(const ScreenModel& screen, ColourDepth depth);

}  // namespace frontend
