/*
 * Boots the DOS kernel and answers its register-level calls. Boot installs the interrupt vectors,
 * then builds the arena, devices, environment and root PSP that later calls rely on. Int21 picks a
 * case by AH: simple services set registers and return directly, while handle, memory and load
 * calls produce a DosStatus that Finish turns into carry, AX and the extended error. Functions
 * with no case here are offered to the drive layer. Handle and memory calls act for the process in
 * current_psp_.
 */
#include "pc/kernel/kernel.h"

#include <algorithm>
#include <stdexcept>

#include "pc/kernel/devices.h"
#include "pc/kernel/process.h"
#include "pc/machine.h"
#include "pc/psp.h"

namespace pc {

namespace {

constexpr uint16_t kRootPspParas = 0x100;  // the resident shell, as COMMAND.COM would be
constexpr std::string_view kRootEnvironment[] = {"COMSPEC=A:\\COMMAND.COM", "PROMPT=$P$G"};

}  // namespace

Kernel::Kernel(Machine& m) : m_(m), arena_(m.memory(), kFirstMcb), files_(m.memory()) {}
Kernel::~Kernel() = default;

uint8_t Kernel::dos_major() const {
  return m_.config().dos_major;
}
uint8_t Kernel::dos_minor() const {
  return m_.config().dos_minor;
}

// ---------------------------------------------------------------------------------------------
// Boot: the memory arena, the resident shell's PSP and the standard devices.

Kernel& BootDos(Machine& m) {
  auto kernel = std::make_unique<Kernel>(m);
  // The reference is taken before the move, since the unique_ptr is empty once the machine owns
  // the kernel.
  Kernel& booted = *kernel;
  m.AttachSystem(std::move(kernel));
  booted.Boot();
  return booted;
}

Kernel& KernelOf(Machine& m) {
  // The cast gives null both when nothing is booted and when the booted system is not this kernel,
  // so one test covers both.
  auto* kernel = dynamic_cast<Kernel*>(m.booted_system());
  if (!kernel) throw std::logic_error("no DOS booted on this machine");
  return *kernel;
}

void Kernel::Boot() {
  uint16_t slot = 0;
  // Each vector gets an address of its own, four bytes after the last: 20h is 0070:0000, 21h is
  // 0070:0004 and 24h is 0070:0010.
  auto dos = [this, &slot](uint8_t vec, std::string name, Handler h) {
    m_.SetSystemVector(vec, FarPtr{kDosSeg, slot}, std::move(h), std::move(name));
    slot = static_cast<uint16_t>(slot + 4);
  };
  dos(0x20, "DOS terminate", [this](Regs& r) { Int20(r); });
  dos(0x21, "DOS", [this](Regs& r) { Int21(r); });
  dos(0x22, "DOS terminate address", [](Regs&) {});
  dos(0x23, "DOS Ctrl-Break", [](Regs&) {});
  dos(0x24, "DOS critical error", [this](Regs& r) { Int24Default(r); });

  Memory& mem = m_.memory();
  // A kilobyte is 64 paragraphs, so 128 KB gives 2000h. The cap at 640 KB keeps the top at A000h
  // or below and the product within 16 bits.
  uint16_t top = static_cast<uint16_t>(std::min<uint32_t>(m_.config().memory_kb, 640) * 64);
  arena_.Init(top);

  // The reference counts must match std_handles below, where three handles name entry 0 and one
  // each names entries 1 and 2.
  files_.Open(0, MakeConsoleDevice(console_context()), 3);
  files_.Open(1, MakeNullDevice(0x80C0), 1);  // AUX
  files_.Open(2, MakeNullDevice(0x80C0), 1);  // PRN

  std::string env_bytes;
  for (auto v : kRootEnvironment) {
    env_bytes.append(v);
    env_bytes.push_back('\0');
  }
  // An empty string ends the environment. The two variables take 23 and 12 bytes, so the block is
  // 36 bytes long, and the next line makes that 3 paragraphs plus a spare one, 4 in all.
  env_bytes.push_back('\0');
  uint16_t env_paras = static_cast<uint16_t>((env_bytes.size() + 15) / 16 + 1);
  uint16_t largest = 0;
  // The environment is allocated before the root PSP exists, so it starts out owned by DOS and
  // gets its real owner once root is known.
  const uint16_t env = arena_.Allocate(env_paras, mcb::kDos, largest).value;
  mem.CopyIn(uint32_t{env} << 4,
             std::span(reinterpret_cast<const uint8_t*>(env_bytes.data()), env_bytes.size()));
  const uint16_t root = arena_.Allocate(kRootPspParas, mcb::kDos, largest).value;
  // Owners name the PSP itself, as for any program.
  arena_.SetOwner(env, root);
  arena_.SetOwner(root, root);

  NewPsp shell;
  shell.seg = root;
  shell.top = top;
  // The shell is its own parent, as no process stands above it.
  shell.parent = root;
  shell.environment = env;
  shell.jft.fill(psp::kFreeHandle);
  const uint8_t std_handles[] = {0, 0, 0, 1, 2};  // CON for 0-2, AUX, PRN
  std::copy(std::begin(std_handles), std::end(std_handles), shell.jft.begin());
  shell.loaded = false;
  WritePsp(mem, shell);
  root_psp_ = current_psp_ = root;
  dta_ = {nullptr, {root, psp::kTail}};
}

// The context holds this kernel's address and references to its transcript and the machine's
// video, so it must not outlive either.
ConsoleContext Kernel::console_context() {
  return {[this](uint8_t n, Regs& r) { m_.Int(n, r); }, m_.video(), transcript_};
}

// ---------------------------------------------------------------------------------------------
// Pointer arguments.

std::span<uint8_t> Kernel::Bytes(Addr a, size_t n) {
  // A host pointer carries no length, so the caller's n is taken as it is. A range in PC memory is
  // cut at the end of memory, and the span can then be shorter than asked.
  if (a.host != nullptr) return {a.host, n};
  uint32_t lin = a.far.Linear();
  n = std::min<size_t>(n, kMemoryBytes - lin);
  return m_.memory().Span(lin, n);
}

// Stops at the zero byte or after max characters, so an unterminated name comes back cut short
// rather than as an error.
std::string Kernel::ReadAsciiz(Addr a, size_t max) {
  std::string s;
  for (size_t i = 0; i < max; ++i) {
    uint8_t c = a.host ? a.host[i] : m_.memory().Peek(a.far.Linear() + static_cast<uint32_t>(i));
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// The console, as handles 0-2 reach it.

void Kernel::WriteConsole(std::string_view s) {
  // Output goes to entry 0 of the file table, not through the process's handle 1, so it still
  // reaches the console after a program has closed or replaced that handle.
  auto con = files_.console();
  uint16_t done = 0;
  con->Write(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), done);
}

uint8_t Kernel::ReadConsoleKey(bool echo) {
  Regs k;
  k.ax = 0;
  m_.Int(0x16, k);
  uint8_t c = k.al();
  // A zero means a key without a character, which is returned to the caller but not echoed.
  if (echo && c != 0) WriteConsole(std::string(1, static_cast<char>(c)));
  return c;
}

// ---------------------------------------------------------------------------------------------
// INT 21h.

void Kernel::Finish(Regs& r, DosStatus status) {
  if (status.ok()) {
    r.set_carry(false);
    return;
  }
  // A successful call leaves the extended error alone, so 59h keeps reporting the last failure.
  SetExtendedError(status.code);
  // AH still holds the function number here and picks the narrowing; the assignment to AX then
  // overwrites it.
  r.ax = NarrowForFunction(r.ah(), status.returned);
  r.set_carry(true);
}

DosStatus Kernel::HandleCall(Regs& r) {
  auto file = FileForHandle(r.bx);
  if (!file) return DosStatus::Error(dos_error::kInvalidHandle);
  switch (r.ah()) {
    case 0x3E:
      // A close that fails in the file (its last write-back) still frees the handle.
      if (!files_.Close(current_psp_, r.bx).ok())
        return DosStatus::Error(dos_error::kInvalidHandle);
      return DosStatus::Ok();
    case 0x3F: {
      uint16_t done = 0;
      if (uint16_t err = file->Read(Bytes(Addr::Ds(r, r.dx), r.cx), done))
        return DosStatus::Error(err);
      r.ax = done;
      return DosStatus::Ok();
    }
    case 0x40: {
      uint16_t done = 0;
      if (uint16_t err = file->Write(Bytes(Addr::Ds(r, r.dx), r.cx), done))
        return DosStatus::Error(err);
      r.ax = done;
      return DosStatus::Ok();
    }
    case 0x42: {
      if (r.al() > 2) return DosStatus::Error(dos_error::kInvalidFunction);
      uint32_t pos = 0;
      // CX:DX is one signed offset: CX = FFFFh with DX = FFF6h means 10 bytes back.
      int32_t off = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
      if (uint16_t err = file->Seek(r.al(), off, pos)) return DosStatus::Error(err);
      r.ax = static_cast<uint16_t>(pos);
      r.dx = static_cast<uint16_t>(pos >> 16);
      return DosStatus::Ok();
    }
    case 0x44:
      if (r.al() != 0x00) return DosStatus::Error(dos_error::kInvalidFunction);
      r.dx = file->DeviceInfo();
      return DosStatus::Ok();
    case 0x45: {
      DosResult<uint16_t> copy = files_.Duplicate(current_psp_, r.bx);
      if (copy.ok()) r.ax = copy.value;
      return copy.status;
    }
    case 0x57: {
      uint16_t err = 0;
      if (r.al() == 0) {
        err = file->GetStamp(r.cx, r.dx);
      } else if (r.al() == 1) {
        err = file->SetStamp(r.cx, r.dx);
      } else {
        return DosStatus::Error(dos_error::kInvalidFunction);
      }
      return err ? DosStatus::Error(err) : DosStatus::Ok();
    }
    default:
      return DosStatus::Error(dos_error::kInvalidFunction);
  }
}

DosStatus Kernel::MemoryCall(Regs& r) {
  // These calls give 59h the code that AX gets.
  auto narrowed = [&r](DosStatus s) {
    return DosStatus::Error(NarrowForFunction(r.ah(), s.returned));
  };
  uint16_t largest = 0;
  switch (r.ah()) {
    case 0x48: {
      DosResult<uint16_t> block = arena_.Allocate(r.bx, current_psp_, largest);
      if (!block.ok()) {
        // A failed request reports the largest block there is, so a program can ask for FFFFh
        // paragraphs just to learn the size.
        r.bx = largest;
        return narrowed(block.status);
      }
      r.ax = block.value;
      return DosStatus::Ok();
    }
    case 0x49: {
      DosStatus freed = arena_.Free(r.es);
      return freed.ok() ? freed : narrowed(freed);
    }
    default: {  // 4Ah
      DosStatus resized = arena_.Resize(r.es, r.bx, current_psp_, largest);
      if (resized.ok()) return resized;
      // BX carries a size only when memory ran short; after other failures it keeps the caller's
      // value.
      if (resized.code == dos_error::kNotEnoughMemory) r.bx = largest;
      return narrowed(resized);
    }
  }
}

void Kernel::Int20(Regs&) {
  Terminate(0, 0);
}

void Kernel::Int21(Regs& r) {
  const uint8_t fn = r.ah();
  switch (fn) {
    case 0x00:
      return Terminate(0, 0);
    case 0x01:
      r.set_al(ReadConsoleKey(true));
      return;
    case 0x02:
      WriteConsole(std::string(1, static_cast<char>(r.dl())));
      return;
    case 0x06:
      if (r.dl() == 0xFF) {
        Regs k;
        // Service 01h of INT 16h looks for a key without waiting or removing it. The key is
        // fetched only once one is known to be there, so this function does not block.
        k.ax = 0x0100;
        m_.Int(0x16, k);
        if (k.zero()) {
          r.set_zero(true);
          r.set_al(0);
        } else {
          r.set_zero(false);
          r.set_al(ReadConsoleKey(false));
        }
      } else {
        WriteConsole(std::string(1, static_cast<char>(r.dl())));
      }
      return;
    case 0x07:
    case 0x08:
      r.set_al(ReadConsoleKey(false));
      return;
    case 0x09: {
      std::string s;
      Addr a = Addr::Ds(r, r.dx);
      for (size_t i = 0; i < 0x10000; ++i) {
        // Fetching byte by byte lets the 16-bit offset wrap within the segment: a string starting
        // at FFFFh goes on at offset 0. The loop bound ends a string that has no '$' after 64 KB.
        uint8_t c = Bytes(
            {a.host ? a.host + i : nullptr, {a.far.seg, static_cast<uint16_t>(a.far.off + i)}},
            1)[0];
        if (c == '$') break;
        s.push_back(static_cast<char>(c));
      }
      WriteConsole(s);
      return;
    }
    case 0x0B: {
      Regs k;
      k.ax = 0x0100;
      m_.Int(0x16, k);
      r.set_al(k.zero() ? 0x00 : 0xFF);
      return;
    }
    case 0x1A:
      dta_ = Addr::Ds(r, r.dx);
      return;
    case 0x25:
      m_.SetVector(r.al(), {r.ds, r.dx});
      return;
    case 0x2A: {
      Clock::DateTime d = m_.clock().Now();
      r.cx = static_cast<uint16_t>(d.year);
      r.set_dh(static_cast<uint8_t>(d.month));
      r.set_dl(static_cast<uint8_t>(d.day));
      r.set_al(0);  // weekday not tracked: Sunday
      return;
    }
    case 0x2C: {
      Clock::DateTime d = m_.clock().Now();
      r.set_ch(static_cast<uint8_t>(d.hour));
      r.set_cl(static_cast<uint8_t>(d.minute));
      r.set_dh(static_cast<uint8_t>(d.second));
      r.set_dl(static_cast<uint8_t>(d.hundredths));
      return;
    }
    case 0x2F:
      r.es = dta_.far.seg;
      r.bx = dta_.far.off;
      r.es_host = dta_.host;
      // The host pointer already includes the offset that 1Ah was given, so BX must be 0 or
      // Addr::Es would add an offset a second time.
      if (dta_.host) r.bx = 0;
      return;
    case 0x30:
      r.set_al(dos_major());
      r.set_ah(dos_minor());
      r.bx = 0;
      r.cx = 0;
      return;
    case 0x33:
      if (r.al() == 0x00) {
        r.set_dl(ctrl_break_ ? 1 : 0);
      } else if (r.al() == 0x01) {
        ctrl_break_ = (r.dl() & 1) != 0;
      } else {
        r.set_al(0xFF);
      }
      return;
    case 0x35: {
      FarPtr v = m_.GetVector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      // A host pointer left in ES would take precedence over the vector's segment in Addr::Es.
      r.es_host = nullptr;
      return;
    }
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42:
    case 0x44:
    case 0x45:
    case 0x57:
      return Finish(r, HandleCall(r));
    case 0x48:
    case 0x49:
    case 0x4A:
      return Finish(r, MemoryCall(r));
    case 0x4B:
      return Finish(r, ExecCall(r));
    case 0x4C:
      return Terminate(r.al(), 0);
    case 0x4D:
      r.ax = return_code_;
      return_code_ = 0;
      return Finish(r, DosStatus::Ok());
    case 0x50:
      // From here on, handle and memory calls act for the process named in BX; the value is not
      // checked.
      current_psp_ = r.bx;
      return;
    case 0x51:
    case 0x62:
      r.bx = current_psp_;
      return;
    case 0x59:
      r.ax = ext_error_.code;
      r.set_bh(ext_error_.error_class);
      r.set_bl(ext_error_.action);
      r.set_ch(ext_error_.locus);
      return;
    default:
      break;
  }
  // The drive layer sets its own results, so nothing may be changed after it accepts a call.
  if (drive_layer_ && drive_layer_->Dispatch(r)) return;
  r.set_al(0);  // DOS answers an unknown function with AL = 0
}

}  // namespace pc
