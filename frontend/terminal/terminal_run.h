#pragma once

#include <memory>
#include <string>

#include "frontend/terminal/curses_terminal.h"
#include "frontend/terminal/terminal_key_source.h"

namespace pc {
class Machine;
}

namespace frontend {

// One `qvpc run` on the terminal: while it exists, the machine's keyboard, screen and speaker are
// the terminal's (key source, activity hook, tone sink). Destroying it unhooks the machine and
// gives the terminal back, on every way out.
class TerminalRun {
 public:
  // nullptr and a message in `error` when there is no usable terminal.
  static std::unique_ptr<TerminalRun> Start(pc::Machine& machine, TerminalSetup setup,
                                            std::string& error);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // The program has ended: its last screen is drawn, the terminal given back and that screen
  // printed on the terminal's normal screen, where it stays.
  void Finish();

 private:
  TerminalRun(pc::Machine& machine, std::unique_ptr<CursesTerminal> terminal);

  pc::Machine& machine_;
  std::unique_ptr<CursesTerminal> terminal_;
  std::shared_ptr<TerminalKeySource> source_;
};

}  // namespace frontend
