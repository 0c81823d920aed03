// qvpc: an IBM PC with its own DOS, for running the Quorvane installer.

#include <iostream>
#include <string>
#include <vector>

#include "frontend/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: qvpc run [machine options] [run options] COMMAND [TAIL]\n"
    "       qvpc demo [DIR]\n"
    "       qvpc mkdist DIR\n"
    "       qvpc inspect FILE\n"
    "See README.md for the options.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::string sub = args.front();
  std::span<const std::string> rest(args.data() + 1, args.size() - 1);
  if (sub == "run") return frontend::RunCommand(rest, std::cout, std::cerr);
  if (sub == "demo") return frontend::DemoCommand(rest, std::cout, std::cerr);
  if (sub == "mkdist") return frontend::MkdistCommand(rest, std::cout, std::cerr);
  if (sub == "inspect") return frontend::InspectCommand(rest, std::cout, std::cerr);
  if (sub == "--help" || sub == "-h" || sub == "help") {
    std::cout << kUsage;
    return 0;
  }
  std::cerr << "qvpc: unknown command '" << sub << "'\n" << kUsage;
  return 2;
}
