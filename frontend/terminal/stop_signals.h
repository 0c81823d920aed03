// The signals that ask qvpc to stop: SIGINT, SIGTERM, SIGHUP and SIGQUIT. While a StopSignals
// exists they do not kill the process: the first only records itself, and the run ends in order
// where it next looks (RunQuit), so that DOS gives back every program's memory and files, open
// files get their stamps and images are synced as the machine goes away. A second signal before
// the run has acted on the first means the run is stuck outside every interrupt: that one is given
// its default action.
#pragma once

#include <signal.h>

#include <array>
#include <string>

namespace pc {
class Machine;
}

namespace frontend {

// Thrown when the user ends the run from the F12 menu or the process is told to stop by a signal.
// Not derived from std::exception, so no program code catches it; like pc::KeysRanOut it ends the
// whole run, and the terminal is given back as the stack unwinds.
struct RunQuit {
  std::string reason;
  bool by_user = false;  // from the F12 menu, not by a signal
};

// "stopped by SIGTERM": how a stop signal ends a run.
RunQuit StoppedBy(int signo);

// Only one exists at a time: the handlers share one flag.
class StopSignals {
 public:
  StopSignals();   // installs the handlers
  ~StopSignals();  // puts back the actions it found
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked the process to stop, 0 for none.
  int pending() const;

  // Makes the machine's run end (StoppedBy) at its next software interrupt once a stop signal has
  // come: the check a run without a terminal makes, where the terminal's run looks for its redraws.
  // Takes the machine's activity hook.
  void EndRunsOn(pc::Machine& machine) const;

 private:
  static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::array<struct sigaction, kSignals.size()> saved_{};
};

}  // namespace frontend
