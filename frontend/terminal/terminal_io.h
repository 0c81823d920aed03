// What the interactive front end needs from a terminal: bytes in, the PC's screen out. The
// ncurses terminal implements it; tests use a scripted one.
#pragma once

#include "frontend/screen/screen_model.h"

namespace frontend {

struct InputEvent {
  enum class Kind {
    kNone,    // nothing within the time allowed
    kByte,    // value: a byte the terminal sent
    kResize,  // the terminal changed size
    kSignal,  // value: the signal that asked the process to stop
  };
  Kind kind = Kind::kNone;
  int value = 0;
};

class TerminalIo {
 public:
  virtual ~TerminalIo() = default;
  // The next event, waiting at most timeout_ms (0: only what is already there).
  virtual InputEvent Read(int timeout_ms) = 0;
  // Shows the PC's screen, with `box` centred over it when given. A terminal too small for the
  // screen shows a notice instead of the screen (the box still shows).
  virtual void Show(const ScreenModel& screen, const CellBox* box) = 0;
  // The PC's screen fits on the terminal.
  virtual bool Fits() const = 0;
  virtual void Bell() = 0;
};

}  // namespace frontend
