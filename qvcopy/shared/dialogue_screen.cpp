#include "qvcopy/shared/dialogue_screen.h"

#include <string>

#include "ui/console.h"
#include "ui/console_dos.h"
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

std::string_view FitToWindow(const QvCopy& q, int col, std::string_view text) {
  const int room = q.win_right - col;
  return text.substr(0, static_cast<size_t>(room > 0 ? room : 0));
}

void BlankLine(QvCopy& q, int offset) {
  WriteLine(q, offset, std::string(kDialogueLineWidth, ' '));
}

void EndWithCode(QvCopy& q, uint8_t code) {
  if (q.ui.set_exit_code) {
    q.ui.set_exit_code(code);
    ui::EndProgram(q.ui);
  } else {
    ui::EndProgramWithCode(q.ui, code);
  }
}

}  // namespace qvcopy
