// Turns the bytes a terminal sends for key presses into BIOS key words, as a PC keyboard with the
// US layout gives them to INT 16h function 00h.
//
// Understood: printable ASCII and UTF-8 text (characters outside ASCII as their code page 437
// byte with scan code 00h), the control characters (DEL and BS are Backspace, CR and LF Enter),
// ESC followed by a character as Alt with that key, and the cursor, editing and function keys in
// the forms of xterm, tmux/screen, rxvt and the Linux console, with xterm's modifier parameter.
// Keys that function 00h never returns on a PC (Ctrl+Up, Alt+cursor keys, Alt+punctuation,
// Shift/Ctrl/Alt+F11) give nothing. F11 gives its extended code 8500h as the key scripts do.
// F12 is the front end's own key: it gives kMenu and never reaches the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace frontend {

struct TerminalKey {
  enum class Kind { kBios, kMenu };
  Kind kind = Kind::kBios;
  uint16_t bios = 0;  // scan code << 8 | character, for kBios
  bool operator==(const TerminalKey&) const = default;
};

class KeyDecoder {
 public:
  // How long to wait for the rest of a sequence after ESC before taking it as the Esc key. Long
  // enough for a sequence to arrive in pieces, too short for a person to notice.
  static constexpr int kEscapeTimeoutMs = 40;

  // Takes one byte; appends the keys it completes.
  void Feed(uint8_t byte, std::vector<TerminalKey>& out);
  // Nothing more came within kEscapeTimeoutMs: what is pending is taken as it stands (a lone ESC is
  // Esc, ESC O is Alt+O, a cut-off sequence is dropped).
  void Flush(std::vector<TerminalKey>& out);
  // A sequence has begun and is not complete.
  bool pending() const { return state_ != State::kGround; }

 private:
  // kSkip swallows the rest of a sequence too long to be a key, up to its final byte.
  enum class State { kGround, kEscape, kCsi, kSs3, kSkip, kLinuxFunction, kUtf8 };

  void Ground(uint8_t byte, std::vector<TerminalKey>& out);
  void AfterEscape(uint8_t byte, std::vector<TerminalKey>& out);
  void FinishCsi(uint8_t final_byte, std::vector<TerminalKey>& out);
  void FinishSs3(uint8_t final_byte, std::vector<TerminalKey>& out);

  State state_ = State::kGround;
  std::string params_;  // the parameter bytes of a CSI or SS3 sequence
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
};

}  // namespace frontend
