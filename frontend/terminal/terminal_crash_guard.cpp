#include "frontend/terminal/terminal_crash_guard.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#define QV_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_SANITIZER_RUNTIME 1
#endif
#endif
#if defined(QV_SANITIZER_RUNTIME)
#include <sanitizer/common_interface_defs.h>
#endif

namespace frontend {

namespace {

constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kHandlerStackBytes = 64 * 1024;

// What the handlers need, in static storage because a signal handler can reach nothing else.
// It is written only while no handler of the guard is installed: before arming, after disarming.
struct ArmedGuard {
  std::array<char, CrashGuard::kMaxRestoreBytes> restore{};
  size_t restore_bytes = 0;
  termios modes{};
  std::array<struct sigaction, kCrashSignals.size()> previous{};
  std::terminate_handler previous_terminate = nullptr;
  stack_t previous_stack{};
};
ArmedGuard armed;
volatile std::sig_atomic_t guard_armed = 0;
// Set while the terminal still waits to be given back; the first way out clears it, so that
// std::terminate's abort does not do it twice.
volatile std::sig_atomic_t restore_due = 0;

// Async-signal-safe: write(2) and tcsetattr only.
void RestoreTerminal() {
  if (restore_due == 0) return;
  restore_due = 0;
  const int saved_errno = errno;
  const char* at = armed.restore.data();
  size_t left = armed.restore_bytes;
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    left -= static_cast<size_t>(n);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &armed.modes);
  errno = saved_errno;
}

extern "C" void OnCrashSignal(int signo, siginfo_t* info, void* /*context*/) {
  RestoreTerminal();
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == signo) sigaction(signo, &armed.previous[i], nullptr);
  }
  // A fault of the program itself (si_code > 0: the kernel's) comes again when the faulting
  // instruction runs again on return, now to the previous handler and with its true address. A
  // signal that was sent (kill, raise, abort) is sent again; it is blocked until the return.
  const bool fault = info != nullptr && info->si_code > 0 && signo != SIGABRT;
  if (!fault) raise(signo);
}

[[noreturn]] void OnTerminate() {
  RestoreTerminal();
  // The run time's own handler names the exception before it aborts.
  if (armed.previous_terminate != nullptr) armed.previous_terminate();
  std::abort();
}

#if defined(QV_SANITIZER_RUNTIME)
// A sanitizer's report ends the process with _exit, not a signal.
void OnSanitizerDeath() {
  RestoreTerminal();
}
#endif

}  // namespace

std::unique_ptr<CrashGuard> CrashGuard::Arm(std::string_view restore, const termios& modes) {
  if (guard_armed != 0 || restore.size() > kMaxRestoreBytes) return nullptr;
  std::unique_ptr<CrashGuard> guard(new CrashGuard());
  std::memcpy(armed.restore.data(), restore.data(), restore.size());
  armed.restore_bytes = restore.size();
  armed.modes = modes;

  // A stack overflow leaves no stack to handle its fault on.
  stack_t current{};
  sigaltstack(nullptr, &current);
  armed.previous_stack = current;
  if ((current.ss_flags & SS_DISABLE) != 0) {
    guard->stack_ = std::make_unique<char[]>(kHandlerStackBytes);
    stack_t own{};
    own.ss_sp = guard->stack_.get();
    own.ss_size = kHandlerStackBytes;
    sigaltstack(&own, nullptr);
  }

  guard_armed = 1;
  restore_due = 1;
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = OnCrashSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(kCrashSignals[i], &action, &armed.previous[i]);
  }
  armed.previous_terminate = std::set_terminate(OnTerminate);
#if defined(QV_SANITIZER_RUNTIME)
  __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
  return guard;
}

CrashGuard::~CrashGuard() {
#if defined(QV_SANITIZER_RUNTIME)
  __sanitizer_set_death_callback(nullptr);
#endif
  std::set_terminate(armed.previous_terminate);
  for (size_t i = 0; i < kCrashSignals.size(); ++i)
    sigaction(kCrashSignals[i], &armed.previous[i], nullptr);
  restore_due = 0;
  if (stack_) sigaltstack(&armed.previous_stack, nullptr);
  guard_armed = 0;
}

void CrashForTest(std::string_view kind) {
  if (kind == "segv") {
    // The first page of the address space is never mapped. The address is read at run time, so
    // that the compiler sees an ordinary store.
    volatile uintptr_t unmapped = 16;
    *reinterpret_cast<volatile int*>(unmapped) = 0;
  } else if (kind == "terminate") {
    std::terminate();
  }
}

}  // namespace frontend
