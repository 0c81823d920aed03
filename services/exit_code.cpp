#include "services/exit_code.h"

#include <memory>

#include "pc/dos_call.h"

namespace services {

void SetExitCode(Services& s, int16_t code) {
  s.exit->exit_code = static_cast<uint8_t>(code);
  if (s.exit->hook_installed) return;
  s.exit->hook_installed = true;
  pc::Regs saved{.ax = 0x3521};
  saved = pc::DosCall(s.machine, saved);
  s.exit->saved_int21 = {saved.es, saved.bx};
  // The hook shares the cell: it must still work after the program's objects are gone.
  pc::FarPtr hook = s.machine.RegisterHandler(
      [&machine = s.machine, cell = s.exit](pc::Regs& r) { ExitCodeHook(machine, *cell, r); },
      s.psp, "QVCOPY exit-code hook");
  pc::Regs install{.ax = 0x2521, .dx = hook.off, .ds = hook.seg};
  install = pc::DosCall(s.machine, install);
}

void ExitCodeHook(pc::Machine& machine, const ExitCodeCell& cell, pc::Regs& r) {
  if (r.ah() != 0x4C) {
    machine.CallFar(cell.saved_int21, r);
    return;
  }
  machine.Sti();
  pc::Regs restore{.ax = 0x2521, .dx = cell.saved_int21.off, .ds = cell.saved_int21.seg};
  machine.CallFar(cell.saved_int21, restore);
  pc::Regs end{.ax = static_cast<uint16_t>(0x4C00 | cell.exit_code)};
  machine.CallFar(cell.saved_int21, end);
}

}  // namespace services
