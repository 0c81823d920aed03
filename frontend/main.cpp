// qvpc: an IBM PC with its own DOS, for running the Quorvane installer.

#include <iostream>
#include <string>
#include <vector>

#include "frontend/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return frontend::Qvpc(args, std::cout, std::cerr);
}
