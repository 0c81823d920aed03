// qvpc-man: qvpc's help as help2man reads it for the man page. --help and --version answer as
// qvpc does, but with every usage line unbroken, which help2man takes whole for the synopsis;
// --synopsis prints the synopsis in roff for help2man's --include, which replaces help2man's
// own (a line a command, an option never parted from its value, no stretched blanks).

#include <iostream>
#include <string_view>

#include "frontend/command_help.h"

int main(int argc, char** argv) {
  const std::string_view option = argc == 2 ? argv[1] : "";
  if (option == "--help") {
    std::cout << frontend::OverviewText(frontend::Commands(), true);
  } else if (option == "--version") {
    std::cout << frontend::VersionText();
  } else if (option == "--synopsis") {
    std::cout << frontend::ManSynopsis(frontend::Commands());
  } else {
    std::cerr << "usage: qvpc-man --help | --version | --synopsis\n";
    return 2;
  }
  return std::cout.good() ? 0 : 1;
}
