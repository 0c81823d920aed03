#pragma once

#include "ui/screen_state.h"

namespace ui {

constexpr int kOpenWindow = 1;
constexpr int kCloseWindow = 0;

// WINDOMGR: stacked pop-up windows on the active page.
//
// Opening (open 1) saves the rectangle's cells into the window's own buffer, blanks it in attr
// and, when attr is not 0, frames it in style 3 in attr. Window 0 means the next free number.
// Closing (open 0) puts the saved cells back and releases the buffer; window 0 means the topmost
// window; the rectangle restored is the one given when all four corners are non-zero, else the
// one stored at opening. Windows are closed in the reverse order of opening.
//
// Opens beyond the tenth are counted but draw nothing, and their closes restore nothing, so the
// windows below stay balanced. Opening a window number that is already open, and closing one
// that is not open, change nothing.
void ManageWindow(Screen& s, int window, int open, int top, int left, int bottom, int right,
                  int attr);

// The painted shadow of a window on (top, left, bottom, right): one row below it and two columns
// to its right, attributes only.
void PaintShadow(Screen& s, int top, int left, int bottom, int right, int attr);

}  // namespace ui
