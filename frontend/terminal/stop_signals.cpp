#include "frontend/terminal/stop_signals.h"

#include <csignal>

#include "pc/machine.h"

namespace frontend {

namespace {

// The signal that asked the process to stop, 0 for none. A signal handler can reach nothing but
// global state and may safely do little more than set a flag, so this is the one global qvpc
// keeps for it; StopSignals reads it for the run.
volatile std::sig_atomic_t pending_signal = 0;

extern "C" void OnStopSignal(int signo) {
  if (pending_signal != 0) {
    std::signal(signo, SIG_DFL);
    std::raise(signo);
    return;
  }
  pending_signal = signo;
}

std::string SignalName(int signo) {
  switch (signo) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "signal " + std::to_string(signo);
  }
}

}  // namespace

RunQuit StoppedBy(int signo) {
  return RunQuit{"stopped by " + SignalName(signo)};
}

StopSignals::StopSignals() {
  pending_signal = 0;
  for (size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal cuts a wait for input short
    sigaction(kSignals[i], &action, &saved_[i]);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  pending_signal = 0;
}

int StopSignals::pending() const {
  return pending_signal;
}

void StopSignals::EndRunsOn(pc::Machine& machine) const {
  machine.SetActivityHook([] {
    if (int signo = pending_signal; signo != 0) throw StoppedBy(signo);
  });
}

}  // namespace frontend
