#pragma once

#include <string>

#include "ui/screen_state.h"

namespace ui {

// Start modes of EditField's key argument.
constexpr int kFieldResume = 1;       // back to the cell where the last edit ended
constexpr int kFieldResumeAtCol = 2;  // back into the field at the given column
// Any other value starts afresh.

// Edits a one-row field in video memory; the screen is the working copy.
//
// A fresh start draws text (its length is the field width) at (row, col) in edit_attr; a resume
// takes the field of the last fresh start as the screen shows it. Editing ends on Enter, Esc and
// the other control codes, on Left from the first cell, Right from the last, Backspace on the
// first cell, a character typed into the last cell and any other key without a character. Then
// key holds that key's code, text the field's characters (trailing blanks included), length the
// cells up to the last non-blank one, and the field is painted in done_attr.
//
// A fresh start with an empty text, or with the field's row off the screen, returns at once
// without touching length or key. A field is cut at the end of its row, and text then comes back
// as long as the field. A resume without an earlier fresh start starts afresh.
void EditField(Screen& s, std::string& text, int& length, int& key, bool numeric_only,
               bool upper_case, int done_attr, int edit_attr, int row, int col);

}  // namespace ui
