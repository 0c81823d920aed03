#include "ui/dialogue_idioms.h"

#include <algorithm>

#include "ui/console.h"
#include "ui/console_dos.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

namespace ui {

namespace {
constexpr int kExitMessageRow = 24;
}

void ErrorReport(Screen& s, std::string_view line1, std::string_view line2,
                 std::string_view line3) {
  ErrorBeep(s);
  SetMessage(s, line1, line2, line3);
  ShowProblem(s);
}

void ExitWithMessage(Screen& s, std::initializer_list<std::string_view> lines, uint8_t exit_code) {
  ClearScreen(s);
  SetCursor(s, kExitMessageRow, 1);
  for (std::string_view line : lines) PrintLine(s, line);
  if (s.set_exit_code) {
    s.set_exit_code(exit_code);
    EndProgram(s);
  } else {
    EndProgramWithCode(s, exit_code);
  }
}

void CancelExit(Screen& s, bool beep) {
  if (beep) ErrorBeep(s);
  ExitWithMessage(s, {"ESC EXIT"}, kCancelExitCode);
}

void InputFieldLoop(Screen& s, std::string& text, const InputField& field,
                    const std::function<bool(Screen&)>& check) {
  const size_t width = static_cast<size_t>(std::max(field.width, 1));
  s.edit_key = 0;
  for (;;) {
    if (text.size() < width) text.resize(width, ' ');
    int length = static_cast<int>(text.size());
    const uint8_t bar = s.colours.bar_attr;
    EditField(s, text, length, s.edit_key, false, true, bar, bar, field.row, field.col);
    if (!s.field.started) return;  // the field has no cell on the screen
    if (width > 1) text.resize(static_cast<size_t>(length));
    if (s.edit_key == 27) {
      CancelExit(s, field.beep_on_cancel);
      return;  // only when no program runs
    }
    if (s.edit_key == 13) {
      if (check(s)) return;
      SetConsoleColour(s, 7, 0);
    }
    s.edit_key = 1;
  }
}

bool QuestionLoop(Screen& s, std::string_view question, char default_answer, int row, int col) {
  const char def = default_answer == 'Y' || default_answer == 'y' ? 'Y' : 'N';
  const int other = def == 'Y' ? 'N' : 'Y';
  s.edit_key = 0;
  for (;;) {
    std::string answer(1, def);
    AskYesNo(s, answer, question, s.edit_key, s.colours.text_attr, s.colours.bar_attr, row, col);
    if (s.edit_key == 13 || s.edit_key == def) return def == 'Y';
    if (s.edit_key == other) return other == 'Y';
  }
}

}  // namespace ui
