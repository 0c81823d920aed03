#include "install/dialogue_screen.h"

#include "ui/console.h"
#include "ui/screen.h"

namespace qvcopy {

void WriteAt(QvCopy& q, int row, int col, std::string_view text, int attr) {
  ui::SetCursor(q.ui, row, col);
  ui::ShowText(q.ui, text, attr);
}

void WriteLine(QvCopy& q, int offset, std::string_view text) {
  WriteAt(q, q.win_top + offset, q.text_col, text, q.ui.colours.text_attr);
}

void WriteLines(QvCopy& q, std::initializer_list<DialogueLine> lines) {
  for (const DialogueLine& l : lines) WriteLine(q, l.offset, l.text);
}

void ClearInterior(QvCopy& q) {
  ui::ClearRect(q.ui, q.win_top + 1, q.win_left + 1, q.win_bottom - 1, q.win_right - 1,
                q.ui.colours.text_attr, -1);
}

void SetWindow(QvCopy& q, int top, int left, int bottom, int right, int text_col) {
  q.win_top = top;
  q.win_left = left;
  q.win_bottom = bottom;
  q.win_right = right;
  q.text_col = text_col;
}

}  // namespace qvcopy
