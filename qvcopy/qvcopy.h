#pragma once

#include "pc/programs.h"

namespace qvcopy {

// QVCOPY: the full-screen installation and removal program that INSTALL starts with
// LauncherSwitch. Its program file is QVCOPY.EXE.
void RunQvCopy(pc::ProgramContext& ctx);
pc::ProgramInfo QvCopyProgram();

}  // namespace qvcopy
