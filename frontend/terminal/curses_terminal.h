// The terminal on standard input and output through ncursesw.
//
// Opening it puts the terminal into raw mode (every key, Ctrl+C included, comes as bytes; the
// decoder makes keys of them) on the alternate screen, in UTF-8. Closing it gives everything back:
// tty modes, cursor shape and visibility, the normal screen, the locale and the signal handlers.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT do not kill the process while the terminal is open: Read()
// reports them, so the run can end and close the terminal properly. A crash meanwhile (a fault
// signal, std::terminate) gives back the modes, the cursor and the normal screen before the
// process ends (CrashGuard).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "frontend/terminal/terminal_crash_guard.h"
#include "frontend/terminal/terminal_io.h"
#include "frontend/terminal/terminal_renderer.h"

struct screen;  // ncurses' SCREEN

namespace frontend {

class CursesTerminal : public TerminalIo {
 public:
  // nullptr and a message in `error` when standard input and output are not a usable terminal.
  static std::unique_ptr<CursesTerminal> Open(std::string& error);
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  InputEvent Read(int timeout_ms) override;
  void Show(const ScreenModel& screen, const CellBox* box) override;
  bool Fits() const override;
  void Bell() override;

  // Gives the terminal back. `final_screen`, when given, is then printed on the terminal's normal
  // screen with its colours, so that what the program left on the PC's screen stays in view.
  void Close(const ScreenModel* final_screen);

  ColourDepth depth() const { return depth_; }

 private:
  class Surface;
  struct SavedState;

  CursesTerminal();
  short PairFor(int fg, int bg);
  void ShowTooSmall();
  void ApplyCursor(bool visible, CursorForm form);

  struct screen* screen_ = nullptr;
  std::unique_ptr<SavedState> saved_;
  ColourDepth depth_ = ColourDepth::kNone;
  std::map<std::pair<int, int>, short> pairs_;
  short next_pair_ = 1;
  bool cursor_visible_ = true;
  CursorForm cursor_form_ = CursorForm::kBlock;
  bool shape_sent_ = false;
  bool open_ = false;
  std::unique_ptr<CrashGuard> crash_guard_;
  std::string test_crash_;  // QVPC_TEST_CRASH, for CrashForTest
};

}  // namespace frontend
