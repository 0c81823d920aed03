#pragma once

#include <ostream>
#include <span>
#include <string>

namespace frontend {

// The subcommands of qvpc. Each takes the arguments after its name and returns the process exit
// status.
int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int DemoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int MkdistCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int InspectCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace frontend
