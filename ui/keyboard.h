#pragma once

#include <string>
#include <string_view>

#include "ui/screen_state.h"

namespace ui {

// Key codes: the character code of a key that types one (1-255), otherwise minus its scan code.
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyHome = -0x47;
constexpr int kKeyUp = -0x48;
constexpr int kKeyLeft = -0x4B;
constexpr int kKeyRight = -0x4D;
constexpr int kKeyEnd = -0x4F;
constexpr int kKeyDown = -0x50;
constexpr int kKeyIns = -0x52;
constexpr int kKeyDel = -0x53;
constexpr int kKeyAltC = -0x2E;
constexpr int kKeyAltR = -0x13;

// The key code of an INT 16h key word (scan code high byte, character low byte).
constexpr int KeyCode(uint16_t key_word) {
  const int ch = key_word & 0xFF;
  return ch != 0 ? ch : -(key_word >> 8);
}

// Reads one key with INT 16h 00h, taking a key already in the BIOS buffer first.
uint16_t ReadKeyWord(Screen& s);

// Drops every key typed ahead, then waits for a new one.
int WaitKey(Screen& s);

// Shows prompt at (row, col) in prompt_attr and the first character of answer right after it in
// answer_attr, then takes one key (typed-ahead keys count). Y or N, in either case, becomes the
// answer and the key (89 or 78); a key whose code masked with 5Fh is 0 gives minus its scan code;
// any other key gives its masked code. The answer letter is then shown in prompt_attr. The cursor
// shape is restored; the cursor stays on the answer cell.
void AskYesNo(Screen& s, std::string& answer, std::string_view prompt, int& key, int prompt_attr,
              int answer_attr, int row, int col);

}  // namespace ui
