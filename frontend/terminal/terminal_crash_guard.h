// Gives the terminal back when qvpc dies of a fault while the terminal is in raw mode on the
// alternate screen: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, std::terminate, and a sanitizer's
// report in the sanitizer builds.
//
// A dying process can do little safely: the handler writes escape strings prepared beforehand
// with write(2) and puts back the terminal modes saved beforehand with tcsetattr, both
// async-signal-safe, and nothing else. Then the signal ends the process as it would have without
// the guard: the handler that was there before (the default action, or a sanitizer's) gets it
// again, so the core dump or the sanitizer's report still comes.
#pragma once

#include <termios.h>

#include <memory>
#include <string_view>

namespace frontend {

class CrashGuard {
 public:
  // Arms the guard: on a crash, `restore` goes to standard output and `modes` to the terminal
  // of standard input. One guard at a time; nullptr while another is armed or when `restore` is
  // longer than kMaxRestoreBytes.
  static std::unique_ptr<CrashGuard> Arm(std::string_view restore, const termios& modes);
  // Disarms it and puts back the handlers it replaced.
  ~CrashGuard();
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;

  static constexpr size_t kMaxRestoreBytes = 512;

 private:
  CrashGuard() = default;

  // The stack the handler runs on when the fault is a stack overflow; null when the thread had
  // one already.
  std::unique_ptr<char[]> stack_;
};

// For the tests of the guard on a real terminal, never set by a user: `kind` "segv" ends qvpc by
// a fault (a write to an address that is never mapped), "terminate" by std::terminate; anything
// else does nothing. The terminal does it on the first byte typed when QVPC_TEST_CRASH is KIND.
void CrashForTest(std::string_view kind);

}  // namespace frontend
