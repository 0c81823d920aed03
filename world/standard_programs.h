#pragma once

#include "pc/programs.h"

namespace world {

// Every program this PC knows, by the tag its program file carries.
pc::ProgramRegistry StandardPrograms();

// A small program for trying the PC out: it greets, waits for a key, names it and ends with
// return code 0. Its program file is HELLO.EXE.
pc::ProgramInfo HelloProgram();

}  // namespace world
