#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/screen_state.h"

namespace ui {

constexpr uint8_t kCancelExitCode = 2;

// ErrorBeep, then the two (or three) lines in the message box.
void ErrorReport(Screen& s, std::string_view line1, std::string_view line2,
                 std::string_view line3 = {});

// Clears the screen, prints the lines from row 24, column 1, records exit_code through
// s.set_exit_code and ends the program. Without the hook the code goes to DOS in AL.
void ExitWithMessage(Screen& s, std::initializer_list<std::string_view> lines, uint8_t exit_code);

// The user's Esc: "ESC EXIT" and return code 2, with ErrorBeep first when beep is set.
void CancelExit(Screen& s, bool beep = false);

// One input field, edited until Enter passes the entry's checks. The field is text padded to
// width with blanks (a one-cell field is never cut); it is edited upper-cased in the bar
// attribute. After Enter, check runs the entry's checks and returns true when they all pass; a
// failing check makes its own error report (or none) and returns false, and editing resumes where
// it stopped, in the console colour light grey on black. Esc is the cancel exit. Any other
// ending key resumes editing.
struct InputField {
  int width = 1;
  int row = 1;
  int col = 1;
  bool beep_on_cancel = false;
};
void InputFieldLoop(Screen& s, std::string& text, const InputField& field,
                    const std::function<bool(Screen&)>& check);

// One Y/N question at (row, col), the prompt in the text attribute, the answer in the bar
// attribute. Enter or the default letter answers the default, the other letter the other answer;
// any other key asks again. Returns true for Y.
bool QuestionLoop(Screen& s, std::string_view question, char default_answer, int row, int col);

}  // namespace ui
