#include "frontend/terminal/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "frontend/terminal/stop_signals.h"

#undef lines  // term.h defines these as macros
#undef columns

namespace frontend {

namespace {

// DECSCUSR shapes: blinking block and blinking underline, as the PC's hardware cursor blinks.
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// A terminfo string capability, or nullptr when the terminal has none.
const char* StringCap(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  return cap == nullptr || cap == reinterpret_cast<char*>(-1) ? nullptr : cap;
}

// A capability's text as the terminal gets it: without the "$<5>" padding delays that tputs
// would turn into waits.
std::string WithoutPadding(const char* cap) {
  std::string text;
  for (const char* p = cap; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      if (const char* end = std::strchr(p, '>')) {
        p = end;
        continue;
      }
    }
    text.push_back(*p);
  }
  return text;
}

// What gives the terminal back after a crash: plain attributes, the usual cursor shape and the
// visible cursor, the normal screen. The tty modes are put back separately.
std::string CrashRestoreText() {
  std::string text;
  if (const char* sgr0 = StringCap("sgr0")) text += WithoutPadding(sgr0);
  if (StringCap("Ss") != nullptr) {
    const char* se = StringCap("Se");
    text += se ? WithoutPadding(se) : "\x1b[0 q";
  }
  for (const char* name : {"cnorm", "rmcup"}) {
    if (const char* cap = StringCap(name)) text += WithoutPadding(cap);
  }
  return text;
}

void WriteOut(const char* s) {
  std::fputs(s, stdout);
  std::fflush(stdout);
}

}  // namespace

struct CursesTerminal::SavedState {
  std::string locale;
  std::optional<StopSignals> stop_signals;
};

class CursesTerminal::Surface : public TerminalSurface {
 public:
  explicit Surface(CursesTerminal& t) : t_(t) {}
  void PutCell(int row, int col, char32_t glyph, const CellLook& look) override {
    if (row >= LINES || col >= COLS) return;
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.underline) attrs |= A_UNDERLINE;
    if (look.reverse) attrs |= A_REVERSE;
    short pair = look.fg < 0 ? 0 : t_.PairFor(look.fg, look.bg);
    wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    // The bottom right cell cannot advance the cursor and reports an error; it is drawn anyway.
    mvwadd_wch(stdscr, row, col, &cell);
  }
  void PutCursor(int row, int col, CursorForm form) override {
    row_ = row;
    col_ = col;
    form_ = form;
  }
  int row_ = 0;
  int col_ = 0;
  CursorForm form_ = CursorForm::kHidden;

 private:
  CursesTerminal& t_;
};

CursesTerminal::CursesTerminal() : saved_(std::make_unique<SavedState>()) {}

std::unique_ptr<CursesTerminal> CursesTerminal::Open(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::unique_ptr<CursesTerminal> t(new CursesTerminal());
  SavedState& saved = *t->saved_;

  // The PC's screen is drawn with Unicode glyphs; a terminal that is not set up for UTF-8 is
  // very likely to show it anyway, so fall back to C.UTF-8 rather than draw question marks.
  saved.locale = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "");
  if (!IsUtf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");

  // The modes of the shell, for a crash: ncurses keeps its own copy where no signal handler can
  // safely reach it.
  termios shell_modes{};
  const bool have_modes = tcgetattr(STDIN_FILENO, &shell_modes) == 0;

  // Installed before ncurses starts, so that it leaves these signals to us.
  saved.stop_signals.emplace();

  t->screen_ = newterm(nullptr, stdout, stdin);
  // A terminal that cannot put the cursor anywhere (TERM=dumb) would show the screen garbled.
  if (t->screen_ != nullptr && StringCap("cup") == nullptr) {
    endwin();
    delscreen(t->screen_);
    t->screen_ = nullptr;
  }
  if (t->screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal (TERM=") + (term ? term : "") +
            ": unknown, or it cannot move the cursor)";
    saved.stop_signals.reset();
    std::setlocale(LC_CTYPE, saved.locale.c_str());
    return nullptr;
  }
  t->open_ = true;
  if (have_modes) t->crash_guard_ = CrashGuard::Arm(CrashRestoreText(), shell_modes);
  if (const char* crash = std::getenv("QVPC_TEST_CRASH")) t->test_crash_ = crash;
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // the decoder reads the escape sequences itself: Esc needs no delay
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // draw the screen even while keys are waiting
  scrollok(stdscr, FALSE);

  if (has_colors() && start_color() == OK) {
    if (COLORS >= 256 && COLOR_PAIRS >= 128) {
      t->depth_ = ColourDepth::k256;
    } else if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      t->depth_ = ColourDepth::k16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      t->depth_ = ColourDepth::k8;
    }
  }
  if (t->depth_ != ColourDepth::kNone) {
    // Pair 0 is the PC's usual light grey on black, so that all 128 (or 64) pairs fit.
    CellLook plain = LookFor(0x07, false, t->depth_);
    assume_default_colors(plain.fg, plain.bg);
    t->pairs_[{plain.fg, plain.bg}] = 0;
  }
  return t;
}

CursesTerminal::~CursesTerminal() {
  Close(nullptr);
}

short CursesTerminal::PairFor(int fg, int bg) {
  auto it = pairs_.find({fg, bg});
  if (it != pairs_.end()) return it->second;
  if (next_pair_ >= COLOR_PAIRS) return 0;
  short pair = next_pair_++;
  init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
  pairs_[{fg, bg}] = pair;
  return pair;
}

bool CursesTerminal::Fits() const {
  return LINES >= ScreenModel::kRows && COLS >= ScreenModel::kCols;
}

InputEvent CursesTerminal::Read(int timeout_ms) {
  if (int signo = saved_->stop_signals->pending()) return {InputEvent::Kind::kSignal, signo};
  wtimeout(stdscr, timeout_ms);
  int c = wgetch(stdscr);
  if (int signo = saved_->stop_signals->pending()) return {InputEvent::Kind::kSignal, signo};
  if (c == KEY_RESIZE) return {InputEvent::Kind::kResize, 0};
  if (c == ERR || c < 0 || c > 0xFF) return {};
  if (!test_crash_.empty()) CrashForTest(test_crash_);
  return {InputEvent::Kind::kByte, c};
}

void CursesTerminal::ShowTooSmall() {
  werase(stdscr);
  std::array<std::string, 4> lines = {
      "qvpc needs a terminal of at least 80x25 for the PC's screen;",
      "this one is " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".",
      "Make it larger to go on. Keys typed meanwhile are ignored.",
      "F12: disks and ending the run.",
  };
  int top =
      LINES > static_cast<int>(lines.size()) ? (LINES - static_cast<int>(lines.size())) / 2 : 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    int len = static_cast<int>(lines[i].size());
    int left = COLS > len ? (COLS - len) / 2 : 0;
    mvwaddnstr(stdscr, top + static_cast<int>(i), left, lines[i].c_str(), COLS);
  }
}

void CursesTerminal::Show(const ScreenModel& screen, const CellBox* box) {
  Surface surface(*this);
  bool fits = Fits();
  if (fits) {
    DrawScreen(screen, depth_, surface);
  } else {
    ShowTooSmall();
  }
  if (box) {
    int height = fits ? ScreenModel::kRows : LINES;
    int width = fits ? ScreenModel::kCols : COLS;
    int top = height > box->rows ? (height - box->rows) / 2 : 0;
    int left = width > box->cols ? (width - box->cols) / 2 : 0;
    DrawBox(*box, top, left, depth_, surface);
  }
  bool visible = fits && !box && surface.form_ != CursorForm::kHidden;
  if (visible) wmove(stdscr, surface.row_, surface.col_);
  wrefresh(stdscr);
  ApplyCursor(visible, surface.form_);
}

void CursesTerminal::ApplyCursor(bool visible, CursorForm form) {
  bool visibility_changed = visible != cursor_visible_;
  if (visibility_changed) {
    curs_set(visible ? 1 : 0);
    cursor_visible_ = visible;
  }
  if (!visible) return;
  // Showing the cursor again may reset its style (xterm's cnorm stops the blinking), so the shape
  // is sent again after it.
  if (form == cursor_form_ && shape_sent_ && !visibility_changed) return;
  if (const char* ss = StringCap("Ss")) {
    WriteOut(tiparm(ss, form == CursorForm::kUnderline ? kBlinkingUnderline : kBlinkingBlock));
    shape_sent_ = true;
  }
  cursor_form_ = form;
}

void CursesTerminal::Bell() {
  beep();
}

void CursesTerminal::Close(const ScreenModel* final_screen) {
  if (!open_) return;
  open_ = false;
  if (shape_sent_) {
    const char* se = StringCap("Se");
    WriteOut(se ? se : "\x1b[0 q");
  }
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  crash_guard_.reset();
  saved_->stop_signals.reset();
  std::setlocale(LC_CTYPE, saved_->locale.c_str());
  if (final_screen) WriteOut(AnsiScreenText(*final_screen, depth_).c_str());
}

}  // namespace frontend
