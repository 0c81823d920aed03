#include "world/standard_programs.h"

#include <string>

#include "launcher/launcher.h"
#include "pc/dos_call.h"
#include "pc/machine.h"
#include "qvcopy/qvcopy.h"
#include "world/bmoat_standin.h"
#include "world/media.h"

namespace world {

namespace {

void Print(pc::Machine& m, const std::string& s) {
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<uint16_t>(s.size());
  std::string copy = s;
  r.ds_host = reinterpret_cast<uint8_t*>(copy.data());
  pc::DosCall(m, r);
}

void RunHello(pc::ProgramContext& ctx) {
  pc::Machine& m = ctx.machine;
  Print(m, "Hello from qvpc.  Press a key: ");
  pc::Regs k;
  m.Int(0x16, k);
  std::string what = k.al() >= 32 && k.al() < 127
                         ? std::string("'") + static_cast<char>(k.al()) + "'"
                         : "scan code " + std::to_string(k.ah());
  Print(m, "\r\nYou pressed " + what + ".\r\n");
  pc::Regs end;
  end.ax = 0x4C00;
  pc::DosCall(m, end);
}

}  // namespace

pc::ProgramInfo HelloProgram() {
  return {"HELLO", RunHello, {}};
}

pc::ProgramRegistry StandardPrograms() {
  pc::ProgramRegistry r;
  r.Add(HelloProgram());
  r.Add(launcher::InstallProgram());
  r.Add(BmoatStandIn());
  r.Add(qvcopy::QvCopyProgram());
  for (const char* tag : {"QV", "QVMAIN", "QVNOTES"}) r.Add(ProductStandIn(tag));
  return r;
}

}  // namespace world
