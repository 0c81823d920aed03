#include "world/bmoat_standin.h"

#include <string>

#include "pc/dos_call.h"
#include "pc/machine.h"
#include "pc/psp.h"

namespace world {

namespace {

constexpr std::string_view kDriverFile = "C:\\BMDRVR.SYS";
constexpr std::string_view kLinePrefix = "Bootmoat stand-in: ";
constexpr uint16_t kFileNotFound = 2;
// 40h reports a full disk as fewer bytes written than asked, not as an error.
constexpr uint16_t kWriteFault = 29;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

void Print(pc::Machine& m, std::string text) {
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<uint16_t>(text.size());
  r.ds_host = reinterpret_cast<uint8_t*>(text.data());
  pc::DosCall(m, r);
}

// Returns 0 or the DOS error of the first call that failed.
uint16_t WriteDriverFile(pc::Machine& m, char drive) {
  pc::AsciizName name(kDriverFile);
  pc::Regs r = pc::WithName(0x3C00, name);
  r.cx = 0;
  r = pc::DosCall(m, r);
  if (r.carry()) return r.ax;
  const uint16_t handle = r.ax;
  std::string content = "Bootmoat stand-in: drive " + std::string(1, drive) + ": protected\r\n";
  pc::Regs w;
  w.ax = 0x4000;
  w.bx = handle;
  w.cx = static_cast<uint16_t>(content.size());
  w.ds_host = reinterpret_cast<uint8_t*>(content.data());
  w = pc::DosCall(m, w);
  uint16_t error = w.carry() ? w.ax : (w.ax != content.size() ? kWriteFault : 0);
  pc::Regs c;
  c.ax = 0x3E00;
  c.bx = handle;
  c = pc::DosCall(m, c);
  if (error == 0 && c.carry()) error = c.ax;
  return error;
}

uint16_t DeleteDriverFile(pc::Machine& m) {
  pc::AsciizName name(kDriverFile);
  const pc::Regs r = pc::DosCall(m, pc::WithName(0x4100, name));
  return r.carry() ? r.ax : 0;
}

uint8_t Act(pc::Machine& m, const std::optional<BmoatRequest>& request) {
  std::string line(kLinePrefix);
  if (!request) {
    Print(m, line + "expected /BMI=d or /BMR=d, d a drive letter.\r\n");
    return 1;
  }
  const std::string drive = std::string(1, request->drive) + ":";
  const std::string file(kDriverFile);
  if (request->install) {
    uint16_t error = WriteDriverFile(m, request->drive);
    if (error) {
      Print(m, line + "cannot write " + file + " (DOS error " + std::to_string(error) + ").\r\n");
      return 1;
    }
    Print(m, line + "drive " + drive + " protected; " + file + " written.\r\n");
    return 0;
  }
  uint16_t error = DeleteDriverFile(m);
  if (error == kFileNotFound) {
    Print(m, line + "drive " + drive + " was not protected; there is no " + file + ".\r\n");
    return 0;
  }
  if (error) {
    Print(m, line + "cannot remove " + file + " (DOS error " + std::to_string(error) + ").\r\n");
    return 1;
  }
  Print(m, line + "drive " + drive + " no longer protected; " + file + " removed.\r\n");
  return 0;
}

void RunBmoat(pc::ProgramContext& ctx) {
  pc::Machine& m = ctx.machine;
  const uint32_t tail = (uint32_t{ctx.psp} << 4) + pc::psp::kTail;
  std::string text;
  const uint8_t count = m.memory().Read8(tail);
  for (uint32_t i = 1; i <= count && i < 128; ++i)
    text.push_back(static_cast<char>(m.memory().Read8(tail + i)));
  pc::Regs end;
  end.ax = static_cast<uint16_t>(0x4C00 | Act(m, ParseBmoatTail(text)));
  pc::DosCall(m, end);
}

}  // namespace

std::optional<BmoatRequest> ParseBmoatTail(std::string_view tail) {
  while (!tail.empty() && IsBlank(tail.front())) tail.remove_prefix(1);
  while (!tail.empty() && IsBlank(tail.back())) tail.remove_suffix(1);
  if (tail.size() != 6 || tail[0] != '/' || Upper(tail[1]) != 'B' || Upper(tail[2]) != 'M' ||
      tail[4] != '=')
    return std::nullopt;
  const char action = Upper(tail[3]);
  const char drive = Upper(tail[5]);
  if ((action != 'I' && action != 'R') || drive < 'A' || drive > 'Z') return std::nullopt;
  return BmoatRequest{action == 'I', drive};
}

pc::ProgramInfo BmoatStandIn() {
  return {"BMOAT", RunBmoat, {}};
}

}  // namespace world
