#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ui/screen_state.h"

namespace ui {

// Direct-to-video primitives. Rows and columns count from 1; rows, columns, attributes and styles
// use their low byte only. A page is 0-7, or -1 for the active page. The attribute 255 given to
// ShowText, ClearRect or DrawFrame writes characters only and keeps each cell's attribute.
// Cells outside the 25 rows and the mode's columns, and pages outside 0-7, are never touched.
constexpr int kKeepAttr = 255;
constexpr int kActivePage = -1;

// Writes text at the cursor of the active page, cell after cell; the cursor does not move.
void ShowText(Screen& s, std::string_view text, int attr);
// Sets the attribute of every cell, characters untouched; 255 is written like any attribute.
void PaintRect(Screen& s, int top, int left, int bottom, int right, int attr, int page);
// Every cell becomes a blank in attr (with 255 the characters only become blanks).
void ClearRect(Screen& s, int top, int left, int bottom, int right, int attr, int page);
// Style 1 single, 2 double, 3 double horizontal and single vertical, 4 single horizontal and
// double vertical; any other style draws the whole border with the style value as character.
void DrawFrame(Screen& s, int top, int left, int bottom, int right, int style, int attr, int page);
// Rows times columns, each count taken modulo 256.
uint16_t CellCount(int top, int left, int bottom, int right);
// Cells row by row into buffer, one word each as in video memory. At most buffer.size() cells
// are copied.
void SaveRect(Screen& s, int top, int left, int bottom, int right, std::span<uint16_t> buffer,
              int page);
void RestoreRect(Screen& s, int top, int left, int bottom, int right,
                 std::span<const uint16_t> buffer, int page);

// Linear address of the first cell of a page (-1 the active page); nullopt for a page outside
// 0-7. Runs the adapter detection first if needed.
std::optional<uint32_t> PageAddress(Screen& s, int page);

}  // namespace ui
