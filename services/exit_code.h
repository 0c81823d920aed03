#pragma once

// The return code with which QVCOPY ends: SetExitCode keeps it, and ExitCodeHook, its INT 21h
// filter, gives it to every 4Ch that ends the program.

#include <cstdint>

#include "pc/machine.h"
#include "pc/regs.h"
#include "services/services_state.h"

namespace services {

// Keeps the low byte of code as ExitCode. The first call installs ExitCodeHook on INT 21h
// (3521h, 2521h); it stays until the program ends.
void SetExitCode(Services& s, int16_t code);

// Passes every INT 21h call but 4Ch on to the saved handler unchanged. For 4Ch it puts the saved
// vector back and terminates through it with ExitCode as the return code.
void ExitCodeHook(pc::Machine& machine, const ExitCodeCell& cell, pc::Regs& r);

}  // namespace services
