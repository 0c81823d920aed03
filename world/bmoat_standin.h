#pragma once

#include <optional>
#include <string_view>

#include "pc/programs.h"

namespace world {

// A stand-in for BMOAT.EXE, the maker's separate hard-disk protection program, so that the
// installer's hand-off can be run and seen: "/BMI=d" writes C:\BMDRVR.SYS (the file that shows
// the protection is installed), "/BMR=d" deletes it. It prints one line saying what it did and
// returns 0, or 1 when the tail is not one of the two switches or DOS refused the file.
struct BmoatRequest {
  bool install = false;  // false: remove
  char drive = 0;        // 'A' to 'Z'
};

// The command-tail text as DOS puts it at PSP:81h (without count byte and CR): one of the two
// switches, in any case, directly followed by a drive letter; blanks around it are allowed.
std::optional<BmoatRequest> ParseBmoatTail(std::string_view tail);

// BMOAT.EXE for the program registry.
pc::ProgramInfo BmoatStandIn();

}  // namespace world
