#include "ui/console_dos.h"

#include <array>
#include <vector>

#include "pc/dos_call.h"
#include "pc/dos_error.h"
#include "pc/machine.h"
#include "pc/psp.h"

namespace ui {

namespace {

// The find-first block in the DTA: attribute at 15h, the found name (ASCIIZ) at 1Eh.
constexpr size_t kFindBlockBytes = 43;
constexpr size_t kFoundName = 0x1E;
constexpr size_t kFoundNameBytes = 13;
constexpr uint16_t kNormalFiles = 0x00;
constexpr uint8_t kCr = 0x0D;
constexpr int kMaxTail = 127;

std::vector<std::string> FindAll(Screen& s, std::string_view pattern, uint16_t& error) {
  pc::Regs get;
  get.set_ah(0x2F);
  const pc::Regs old_dta = pc::DosCall(s.machine, get);

  std::array<uint8_t, kFindBlockBytes> dta{};
  pc::Regs set;
  set.set_ah(0x1A);
  set.ds_host = dta.data();
  set.dx = 0;
  pc::DosCall(s.machine, set);

  std::vector<std::string> names;
  pc::AsciizName asciiz(pattern);
  pc::Regs r = pc::WithName(0x4E00, asciiz);
  r.cx = kNormalFiles;
  r = pc::DosCall(s.machine, r);
  error = r.carry() ? r.ax : 0;
  while (!r.carry()) {
    std::string name;
    for (size_t i = 0; i < kFoundNameBytes && dta[kFoundName + i] != 0; ++i)
      name.push_back(static_cast<char>(dta[kFoundName + i]));
    names.push_back(name);
    r = {};
    r.set_ah(0x4F);
    r = pc::DosCall(s.machine, r);
  }

  pc::Regs restore;
  restore.set_ah(0x1A);
  restore.ds = old_dta.es;
  restore.dx = old_dta.bx;
  restore.ds_host = old_dta.es_host;
  pc::DosCall(s.machine, restore);
  return names;
}

void Terminate(Screen& s, uint8_t code) {
  pc::Regs r;
  r.set_ah(0x4C);
  r.set_al(code);
  pc::DosCall(s.machine, r);
}

}  // namespace

uint16_t EraseFile(Screen& s, std::string_view name) {
  uint16_t error = 0;
  const std::vector<std::string> found = FindAll(s, name, error);
  if (error != 0) return error;
  const size_t cut = name.find_last_of("\\:");
  const std::string_view dir = cut == std::string_view::npos ? "" : name.substr(0, cut + 1);
  uint16_t first_failure = 0;
  for (const std::string& f : found) {
    pc::AsciizName path(std::string(dir) + f);
    const pc::Regs r = pc::DosCall(s.machine, pc::WithName(0x4100, path));
    if (r.carry() && first_failure == 0) first_failure = r.ax;
  }
  return first_failure;
}

uint16_t ChangeDir(Screen& s, std::string_view path) {
  pc::AsciizName z(path);
  const pc::Regs r = pc::DosCall(s.machine, pc::WithName(0x3B00, z));
  return r.carry() ? r.ax : 0;
}

std::string CommandTail(Screen& s) {
  pc::Regs r;
  r.set_ah(0x62);
  r = pc::DosCall(s.machine, r);
  const uint32_t tail = pc::FarPtr{r.bx, pc::psp::kTail}.Linear();
  const pc::Memory& mem = s.machine.memory();
  const int count = std::min<int>(mem.Read8(tail), kMaxTail);
  std::string text;
  for (int i = 0; i < count; ++i) {
    const uint8_t c = mem.Read8(tail + 1 + static_cast<uint32_t>(i));
    if (c == kCr) break;
    text.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  }
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                 : text.find_first_not_of(' '));
  return text;
}

uint32_t FreeMemory(Screen& s) {
  pc::Regs r;
  r.set_ah(0x48);
  r.bx = 0xFFFF;
  r = pc::DosCall(s.machine, r);
  if (!r.carry()) {
    // More than a megabyte cannot be free; give it back should DOS ever grant it.
    pc::Regs f;
    f.set_ah(0x49);
    f.es = r.ax;
    pc::DosCall(s.machine, f);
    return uint32_t{0xFFFF} * 16;
  }
  return r.ax == pc::dos_error::kNotEnoughMemory ? uint32_t{r.bx} * 16 : 0;
}

uint32_t FreeStringStorage(Screen& s) {
  return s.string_space_bytes;
}

void EndProgram(Screen& s) {
  Terminate(s, 0);
}

void EndProgramWithCode(Screen& s, uint8_t code) {
  Terminate(s, code);
}

}  // namespace ui
