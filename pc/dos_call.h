#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "pc/regs.h"

namespace pc {

// INT 21h with these registers, as a program calls DOS: the registers DOS hands back.
inline Regs DosCall(Machine& m, Regs r) {
  m.Int(0x21, r);
  return r;
}

// A name for DS:DX (or ES:DI): its characters and a NUL, in memory of its own that lasts as
// long as the object. DOS reads the name up to the first NUL.
class AsciizName {
 public:
  explicit AsciizName(std::string_view name) : bytes_(name) { bytes_.push_back('\0'); }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(bytes_.data()); }

 private:
  std::string bytes_;
};

// The registers of function AX with DS:DX at the name.
inline Regs WithName(uint16_t ax, AsciizName& name) {
  Regs r;
  r.ax = ax;
  r.dx = 0;
  r.ds_host = name.data();
  return r;
}

}  // namespace pc
