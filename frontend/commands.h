#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/options.h"

namespace frontend {

// qvpc itself: `args` are the arguments after the program's name.
int Qvpc(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// The subcommands of qvpc. Each takes the arguments after its name and returns the process exit
// status.
int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int DemoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int MkdistCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int InspectCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// What a run did, for a command that starts one itself.
struct RunOutcome {
  bool started = false;          // COMMAND was started (the setup and the terminal were good)
  bool ended_by_user = false;    // the user ended the run from the F12 menu
  std::vector<std::string> log;  // the run's event log
};

// One run with options made by a program rather than read from a command line. Messages start
// with `command`, the command the user typed ("qvpc demo").
int RunWithOptions(const RunOptions& options, std::string_view command, std::ostream& err,
                   RunOutcome* outcome = nullptr);

}  // namespace frontend
