#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "qvcopy/shared/qvcopy_state.h"

namespace qvcopy {

// The width of a dialogue line of the installation and removal windows (columns 5-74).
inline constexpr int kDialogueLineWidth = 70;

// Writes text at (row, col) with ShowText in attr; the cursor is left at (row, col).
void WriteAt(QvCopy& q, int row, int col, std::string_view text, int attr);

// A dialogue line: at row WinTop + offset, column TextCol, in TextAttr.
void WriteLine(QvCopy& q, int offset, std::string_view text);

struct DialogueLine {
  int offset;  // rows below WinTop
  std::string_view text;
};
void WriteLines(QvCopy& q, std::initializer_list<DialogueLine> lines);

// Clears the inside of the current dialogue window (inside its frame) to blanks in TextAttr.
void ClearInterior(QvCopy& q);

// Sets the current dialogue window and the column of its lines.
void SetWindow(QvCopy& q, int top, int left, int bottom, int right, int text_col);

// text cut so that, written from col, it ends inside the current window's frame: a long target
// path would otherwise run over the frame and on into the next row.
std::string_view FitToWindow(const QvCopy& q, int col, std::string_view text);

// Overwrites the dialogue line at WinTop + offset with 70 blanks in TextAttr.
void BlankLine(QvCopy& q, int offset);

// Ends QVCOPY with a return code, leaving the screen as it is.
void EndWithCode(QvCopy& q, uint8_t code);

}  // namespace qvcopy
