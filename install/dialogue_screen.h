#pragma once

#include <string_view>

#include "install/qvcopy_state.h"

namespace qvcopy {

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

}  // namespace qvcopy
