#pragma once

#include <string_view>

#include "ui/screen_state.h"

namespace ui {

// The plain console: the BIOS cursor and character services on the active page, in the console
// colour. The text area is the whole screen, rows 1-25; a line break on row 25 scrolls it up.

// Row and column from 1.
void SetCursor(Screen& s, int row, int col);
// Visibility only; the position and the scan lines stay.
void ShowCursor(Screen& s);
void HideCursor(Screen& s);
// Foreground 0-15 (16-31 blinking), background 0-7.
void SetConsoleColour(Screen& s, int foreground, int background);
// Blanks every cell in the console colour; the cursor goes to row 1, column 1.
void ClearScreen(Screen& s);
// Characters from the cursor on; the cursor ends behind the last one. A row that fills up
// continues on the next one.
void PrintText(Screen& s, std::string_view text);
// PrintText, then the cursor goes to column 1 of the next row.
void PrintLine(Screen& s, std::string_view text);
// A minus sign or a blank, the decimal digits, a blank: -59 prints "-59 ", 120 prints " 120 ".
void PrintNumber(Screen& s, int value);

}  // namespace ui
