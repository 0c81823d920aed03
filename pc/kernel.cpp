#include "pc/kernel.h"

#include <algorithm>
#include <cstring>

#include "pc/devices.h"
#include "pc/machine.h"
#include "pc/programs.h"
#include "pc/psp.h"

namespace pc {

namespace {

constexpr uint16_t kRootPspParas = 0x100;  // the resident shell, as COMMAND.COM would be
constexpr std::string_view kRootEnvironment[] = {"COMSPEC=A:\\COMMAND.COM", "PROMPT=$P$G"};

bool Contains(std::initializer_list<uint16_t> list, uint16_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// MS-DOS hands back, for each handle call, only the codes it lists for that call; any other code
// becomes the last one of its list.
uint16_t Narrow(std::initializer_list<uint16_t> passes, uint16_t fallback, uint16_t code) {
  return Contains(passes, code) ? code : fallback;
}

}  // namespace

Kernel::Kernel(Machine& m) : m_(m) {}
Kernel::~Kernel() = default;

uint8_t Kernel::dos_major() const {
  return m_.config().dos_major;
}
uint8_t Kernel::dos_minor() const {
  return m_.config().dos_minor;
}

// ---------------------------------------------------------------------------------------------
// Boot: the memory arena, the resident shell's PSP and the standard devices.

void Kernel::Boot() {
  Memory& mem = m_.memory();
  uint16_t top = static_cast<uint16_t>(std::min<uint32_t>(m_.config().memory_kb, 640) * 64);
  uint32_t first = uint32_t{kFirstMcb} << 4;
  mem.Poke(first + mcb::kSignature, mcb::kLast);
  mem.Poke16(first + mcb::kOwner, mcb::kFree);
  mem.Poke16(first + mcb::kSize, static_cast<uint16_t>(top - kFirstMcb - 1));

  sft_[0] = {MakeConsoleDevice(m_), 3, false};
  sft_[1] = {MakeNullDevice(0x80C0), 1, false};  // AUX
  sft_[2] = {MakeNullDevice(0x80C0), 1, false};  // PRN

  uint16_t env = 0, largest = 0;
  std::string env_bytes;
  for (auto v : kRootEnvironment) {
    env_bytes.append(v);
    env_bytes.push_back('\0');
  }
  env_bytes.push_back('\0');
  uint16_t env_paras = static_cast<uint16_t>((env_bytes.size() + 15) / 16 + 1);
  Allocate(env_paras, mcb::kDos, env, largest);
  mem.CopyIn(uint32_t{env} << 4,
             std::span(reinterpret_cast<const uint8_t*>(env_bytes.data()), env_bytes.size()));
  uint16_t root = 0;
  Allocate(kRootPspParas, mcb::kDos, root, largest);
  // Owners name the PSP itself, as for any program.
  mem.Poke16((uint32_t{env} - 1) * 16 + mcb::kOwner, root);
  mem.Poke16((uint32_t{root} - 1) * 16 + mcb::kOwner, root);

  uint32_t p = uint32_t{root} << 4;
  mem.Fill(p, psp::kSize, 0);
  mem.Poke(p + 0, 0xCD);
  mem.Poke(p + 1, 0x20);
  mem.Poke16(p + psp::kTopOfMemory, top);
  mem.Poke16(p + psp::kParent, root);
  for (int h = 0; h < psp::kJftEntries; ++h) mem.Poke(p + psp::kJft + h, psp::kFreeHandle);
  const uint8_t std_handles[] = {0, 0, 0, 1, 2};
  for (int h = 0; h < 5; ++h) mem.Poke(p + psp::kJft + h, std_handles[h]);
  mem.Poke16(p + psp::kEnvironment, env);
  mem.Poke16(p + psp::kJftSize, psp::kJftEntries);
  mem.Poke16(p + psp::kJftPointer, psp::kJft);
  mem.Poke16(p + psp::kJftPointer + 2, root);
  mem.Poke(p + psp::kDosCall, 0xCD);
  mem.Poke(p + psp::kDosCall + 1, 0x21);
  mem.Poke(p + psp::kDosCall + 2, 0xCB);
  mem.Poke(p + psp::kTail, 0);
  mem.Poke(p + psp::kTail + 1, 0x0D);
  root_psp_ = current_psp_ = root;
  dta_ = {nullptr, {root, psp::kTail}};
}

// ---------------------------------------------------------------------------------------------
// Pointer arguments.

std::span<uint8_t> Kernel::Bytes(Addr a, size_t n) {
  if (a.host != nullptr) return {a.host, n};
  uint32_t lin = a.far.Linear();
  n = std::min<size_t>(n, kMemoryBytes - lin);
  return m_.memory().Span(lin, n);
}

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
// Errors.

void Kernel::SetExtendedError(uint16_t code, uint8_t error_class, uint8_t action, uint8_t locus) {
  ext_error_ = {code, error_class, action, locus};
}

void Kernel::SetExtendedError(uint16_t code) {
  // Class, suggested action and locus as MS-DOS files them.
  uint8_t cls = 13, action = 4, locus = 1;
  switch (code) {
    case 1:
      cls = 7;
      action = 4;
      locus = 1;
      break;
    case 2:
    case 3:
    case 15:
    case 18:
      cls = 8;
      action = 3;
      locus = 2;
      break;
    case 4:
      cls = 1;
      action = 4;
      locus = 1;
      break;
    case 5:
      cls = 3;
      action = 3;
      locus = 2;
      break;
    case 6:
      cls = 7;
      action = 4;
      locus = 1;
      break;
    case 7:
    case 9:
      cls = 7;
      action = 5;
      locus = 5;
      break;
    case 8:
      cls = 1;
      action = 4;
      locus = 5;
      break;
    case 10:
    case 11:
      cls = 9;
      action = 3;
      locus = 1;
      break;
    case 12:
    case 13:
      cls = 9;
      action = 4;
      locus = 1;
      break;
    case 16:
    case 17:
      cls = 8;
      action = 3;
      locus = 2;
      break;
    case 19:
    case 34:
      cls = 11;
      action = 7;
      locus = 2;
      break;
    case 21:
      cls = 5;
      action = 7;
      locus = 2;
      break;
    case 32:
    case 33:
      cls = 10;
      action = 2;
      locus = 2;
      break;
    case 80:
      cls = 12;
      action = 3;
      locus = 2;
      break;
    case 82:
      cls = 1;
      action = 4;
      locus = 2;
      break;
    case 83:
      cls = 13;
      action = 4;
      locus = 1;
      break;
    default:
      if (code >= 20 && code <= 31) {
        cls = 5;
        action = 4;
        locus = 2;
      }
  }
  ext_error_ = {code, cls, action, locus};
}

void Kernel::Fail(Regs& r, uint16_t code) {
  SetExtendedError(code);
  r.ax = code;
  r.set_carry(true);
}

void Kernel::FailNarrowed(Regs& r, uint16_t returned, uint16_t extended) {
  SetExtendedError(extended);
  r.ax = returned;
  r.set_carry(true);
}

CriticalAnswer Kernel::RaiseCriticalError(const CriticalError& e) {
  const char drive = static_cast<char>('A' + e.drive);
  if (critical_depth_ > 0) {
    // DOS fails a critical error that happens inside a critical-error handler without asking.
    m_.log().Add(std::string("critical ") + drive + ": code " + std::to_string(e.code) +
                 " answer fail (nested)");
    return CriticalAnswer::kFail;
  }
  SetExtendedError(e.extended != 0 ? e.extended : static_cast<uint16_t>(e.code + 19));
  Regs r;
  uint8_t ah = static_cast<uint8_t>((e.character_device ? 0x80 : 0) | (e.allow_ignore ? 0x20 : 0) |
                                    (e.allow_retry ? 0x10 : 0) | (e.allow_fail ? 0x08 : 0) |
                                    ((e.area & 3) << 1) | (e.write ? 1 : 0));
  r.set_ah(ah);
  r.set_al(e.drive);
  r.di = e.code;
  ++critical_depth_;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{critical_depth_};
  m_.Int(0x24, r);
  uint8_t al = r.al();
  CriticalAnswer answer;
  switch (al) {
    case 0:
      answer = e.allow_ignore ? CriticalAnswer::kIgnore : CriticalAnswer::kFail;
      break;
    case 1:
      answer = e.allow_retry ? CriticalAnswer::kRetry : CriticalAnswer::kFail;
      break;
    case 3:
      answer = e.allow_fail ? CriticalAnswer::kFail : CriticalAnswer::kAbort;
      break;
    default:
      answer = CriticalAnswer::kAbort;
      break;
  }
  constexpr const char* kNames[] = {"ignore", "retry", "abort", "fail"};
  m_.log().Add(std::string("critical ") + drive + ": code " + std::to_string(e.code) + " answer " +
               kNames[static_cast<int>(answer)]);
  if (answer == CriticalAnswer::kAbort && ending_process_) {
    // The program is already ending (DOS is closing its files): there is nothing left to
    // abort, so the call fails.
    m_.log().Add(std::string("critical ") + drive + ": abort taken as fail while the program ends");
    answer = CriticalAnswer::kFail;
  }
  if (answer == CriticalAnswer::kFail) SetExtendedError(83);
  if (answer == CriticalAnswer::kAbort) Terminate(0, 2);
  return answer;
}

// The kernel's own INT 24h handler: DOS's prompt on the console, answered from the keyboard.
void Kernel::DefaultCriticalHandler(Regs& r) {
  constexpr const char* kTexts[] = {
      "Write protect",   "Bad unit",   "Not ready",      "Bad command",      "Data",
      "Bad call format", "Seek",       "Non-DOS disk",   "Sector not found", "No paper",
      "Write fault",     "Read fault", "General failure"};
  uint8_t code = static_cast<uint8_t>(r.di);
  std::string msg = "\r\n";
  msg += code < 13 ? kTexts[code] : "General failure";
  bool write = (r.ah() & 1) != 0;
  if ((r.ah() & 0x80) == 0) {
    msg += write ? " error writing drive " : " error reading drive ";
    msg.push_back(static_cast<char>('A' + r.al()));
  } else {
    msg += write ? " error writing device" : " error reading device";
  }
  bool ignore = (r.ah() & 0x20) != 0, retry = (r.ah() & 0x10) != 0, fail = (r.ah() & 0x08) != 0;
  msg += "\r\nAbort";
  if (retry) msg += ", Retry";
  if (ignore) msg += ", Ignore";
  if (fail) msg += ", Fail";
  msg += "?";
  WriteConsole(msg);
  for (;;) {
    uint8_t c = ReadConsoleKey(false);
    c = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    uint8_t answer = 0xFF;
    if (c == 'A') answer = 2;
    if (c == 'R' && retry) answer = 1;
    if (c == 'I' && ignore) answer = 0;
    if (c == 'F' && fail) answer = 3;
    if (answer != 0xFF) {
      std::string echo(1, static_cast<char>(c));
      WriteConsole(echo + "\r\n");
      r.set_al(answer);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The console, as handles 0-2 reach it.

void Kernel::WriteConsole(std::string_view s) {
  auto con = sft_[0].file;
  uint16_t done = 0;
  con->Write(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), done);
}

uint8_t Kernel::ReadConsoleKey(bool echo) {
  Regs k;
  k.ax = 0;
  m_.Int(0x16, k);
  uint8_t c = k.al();
  if (echo && c != 0) WriteConsole(std::string(1, static_cast<char>(c)));
  return c;
}

// ---------------------------------------------------------------------------------------------
// Handles.

uint8_t& Kernel::JftSlot(uint16_t psp_seg, int handle) {
  if (handle < 0 || handle >= psp::kJftEntries) return jft_scratch_ = psp::kFreeHandle;
  return m_.memory().Span((uint32_t{psp_seg} << 4) + psp::kJft + handle, 1)[0];
}

bool Kernel::HandleAvailable() const {
  if (FreeSftSlot() < 0) return false;
  for (int h = 0; h < psp::kJftEntries; ++h) {
    if (m_.memory().Peek((uint32_t{current_psp_} << 4) + psp::kJft + h) == psp::kFreeHandle) {
      return true;
    }
  }
  return false;
}

int Kernel::FreeSftSlot() const {
  for (int i = 0; i < kSftEntries; ++i)
    if (!sft_[i].file) return i;
  return -1;
}

int Kernel::AllocateHandle(std::shared_ptr<OpenFile> file, bool no_inherit) {
  int handle = -1;
  for (int h = 0; h < psp::kJftEntries; ++h) {
    if (JftSlot(current_psp_, h) == psp::kFreeHandle) {
      handle = h;
      break;
    }
  }
  int slot = FreeSftSlot();
  if (handle < 0 || slot < 0) return -1;
  sft_[slot] = {std::move(file), 1, no_inherit};
  JftSlot(current_psp_, handle) = static_cast<uint8_t>(slot);
  return handle;
}

std::shared_ptr<OpenFile> Kernel::FileForHandle(uint16_t handle) const {
  if (handle >= psp::kJftEntries) return nullptr;
  uint8_t slot = m_.memory().Peek((uint32_t{current_psp_} << 4) + psp::kJft + handle);
  if (slot >= kSftEntries) return nullptr;
  return sft_[slot].file;
}

uint16_t Kernel::CloseHandle(uint16_t handle) {
  if (handle >= psp::kJftEntries) return 6;
  uint8_t& j = JftSlot(current_psp_, handle);
  if (j >= kSftEntries || !sft_[j].file) return 6;
  SftEntry& e = sft_[j];
  j = psp::kFreeHandle;
  uint16_t err = 0;
  if (--e.refs <= 0) {
    err = e.file->Close();
    e = {};
  }
  return err;
}

int Kernel::open_entries() const {
  return static_cast<int>(
      std::count_if(sft_.begin(), sft_.end(), [](const SftEntry& e) { return e.file != nullptr; }));
}

void Kernel::HandleCall(Regs& r) {
  const uint8_t fn = r.ah();
  auto file = FileForHandle(r.bx);
  if (!file) return Fail(r, 6);
  uint16_t err = 0;
  switch (fn) {
    case 0x3E:
      err = CloseHandle(r.bx);
      if (err) return Fail(r, 6);
      return Ok(r);
    case 0x3F: {
      uint16_t done = 0;
      err = file->Read(Bytes(Addr::Ds(r, r.dx), r.cx), done);
      if (err) return FailNarrowed(r, Narrow({6}, 5, err), err);
      r.ax = done;
      return Ok(r);
    }
    case 0x40: {
      uint16_t done = 0;
      err = file->Write(Bytes(Addr::Ds(r, r.dx), r.cx), done);
      if (err) return FailNarrowed(r, Narrow({6}, 5, err), err);
      r.ax = done;
      return Ok(r);
    }
    case 0x42: {
      if (r.al() > 2) return Fail(r, 1);
      uint32_t pos = 0;
      int32_t off = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
      err = file->Seek(r.al(), off, pos);
      if (err) return FailNarrowed(r, Narrow({6}, 1, err), err);
      r.ax = static_cast<uint16_t>(pos);
      r.dx = static_cast<uint16_t>(pos >> 16);
      return Ok(r);
    }
    case 0x44:
      if (r.al() == 0x00) {
        r.dx = file->DeviceInfo();
        return Ok(r);
      }
      return Fail(r, 1);
    case 0x45: {
      uint8_t slot = JftSlot(current_psp_, r.bx);
      int h = -1;
      for (int i = 0; i < psp::kJftEntries; ++i)
        if (JftSlot(current_psp_, i) == psp::kFreeHandle) {
          h = i;
          break;
        }
      if (h < 0) return Fail(r, 4);
      JftSlot(current_psp_, h) = slot;
      ++sft_[slot].refs;
      r.ax = static_cast<uint16_t>(h);
      return Ok(r);
    }
    case 0x57: {
      if (r.al() == 0) {
        err = file->GetStamp(r.cx, r.dx);
      } else if (r.al() == 1) {
        err = file->SetStamp(r.cx, r.dx);
      } else {
        return Fail(r, 1);
      }
      if (err) return FailNarrowed(r, Narrow({6, 8, 13}, 1, err), err);
      return Ok(r);
    }
    default:
      return Fail(r, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Memory control blocks.

std::vector<Kernel::Block> Kernel::Blocks() const {
  std::vector<Block> out;
  const Memory& mem = m_.memory();
  uint16_t seg = kFirstMcb;
  for (int guard = 0; guard < 0x10000; ++guard) {
    uint32_t a = uint32_t{seg} << 4;
    uint8_t sig = mem.Peek(a);
    if (sig != mcb::kMore && sig != mcb::kLast) break;
    Block b{seg, sig, mem.Peek16(a + mcb::kOwner), mem.Peek16(a + mcb::kSize)};
    out.push_back(b);
    if (sig == mcb::kLast) break;
    seg = static_cast<uint16_t>(seg + b.size + 1);
  }
  return out;
}

uint16_t Kernel::LargestFree() const {
  uint16_t best = 0;
  auto blocks = Blocks();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].owner != mcb::kFree) continue;
    // Free neighbours count as one, as DOS merges them when it allocates.
    uint32_t run = blocks[i].size;
    while (i + 1 < blocks.size() && blocks[i + 1].owner == mcb::kFree) run += blocks[++i].size + 1u;
    best = static_cast<uint16_t>(std::max<uint32_t>(best, std::min<uint32_t>(run, 0xFFFF)));
  }
  return best;
}

namespace {

void WriteMcb(Memory& mem, uint16_t seg, uint8_t sig, uint16_t owner, uint16_t size) {
  uint32_t a = uint32_t{seg} << 4;
  mem.Poke(a + mcb::kSignature, sig);
  mem.Poke16(a + mcb::kOwner, owner);
  mem.Poke16(a + mcb::kSize, size);
}

bool IsMcb(const Memory& mem, uint16_t seg) {
  uint8_t s = mem.Peek(uint32_t{seg} << 4);
  return s == mcb::kMore || s == mcb::kLast;
}

// Joins the free blocks that follow the block at seg into it.
bool MergeFollowing(Memory& mem, uint16_t seg) {
  uint32_t a = uint32_t{seg} << 4;
  while (mem.Peek(a) == mcb::kMore) {
    uint16_t next = static_cast<uint16_t>(seg + mem.Peek16(a + mcb::kSize) + 1);
    if (!IsMcb(mem, next)) return false;
    uint32_t n = uint32_t{next} << 4;
    if (mem.Peek16(n + mcb::kOwner) != mcb::kFree) break;
    mem.Poke16(a + mcb::kSize,
               static_cast<uint16_t>(mem.Peek16(a + mcb::kSize) + mem.Peek16(n + mcb::kSize) + 1));
    mem.Poke(a, mem.Peek(n));
  }
  return true;
}

}  // namespace

uint16_t Kernel::Allocate(uint16_t paras, uint16_t owner, uint16_t& seg, uint16_t& largest) {
  Memory& mem = m_.memory();
  largest = 0;
  uint16_t cur = kFirstMcb;
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (!IsMcb(mem, cur)) return 7;
    uint32_t a = uint32_t{cur} << 4;
    if (mem.Peek16(a + mcb::kOwner) == mcb::kFree) {
      if (!MergeFollowing(mem, cur)) return 7;
      uint16_t size = mem.Peek16(a + mcb::kSize);
      if (size >= paras) {
        uint8_t sig = mem.Peek(a);
        if (size > paras) {
          uint16_t rest = static_cast<uint16_t>(cur + paras + 1);
          WriteMcb(mem, rest, sig, mcb::kFree, static_cast<uint16_t>(size - paras - 1));
          sig = mcb::kMore;
        }
        WriteMcb(mem, cur, sig, owner, paras);
        seg = static_cast<uint16_t>(cur + 1);
        return 0;
      }
      largest = std::max(largest, size);
    }
    if (mem.Peek(a) == mcb::kLast) break;
    cur = static_cast<uint16_t>(cur + mem.Peek16(a + mcb::kSize) + 1);
  }
  return 8;
}

uint16_t Kernel::Resize(uint16_t seg, uint16_t paras, uint16_t owner, uint16_t& largest) {
  Memory& mem = m_.memory();
  uint16_t m = static_cast<uint16_t>(seg - 1);
  if (!IsMcb(mem, m)) return 7;
  uint32_t a = uint32_t{m} << 4;
  if (!MergeFollowing(mem, m)) return 7;
  uint16_t size = mem.Peek16(a + mcb::kSize);
  if (paras > size) {
    largest = size;  // the block keeps every free paragraph it could take
    return 8;
  }
  uint8_t sig = mem.Peek(a);
  if (paras < size) {
    uint16_t rest = static_cast<uint16_t>(m + paras + 1);
    WriteMcb(mem, rest, sig, mcb::kFree, static_cast<uint16_t>(size - paras - 1));
    MergeFollowing(mem, rest);
    sig = mcb::kMore;
  }
  WriteMcb(mem, m, sig, owner, paras);
  return 0;
}

uint16_t Kernel::Free(uint16_t seg) {
  Memory& mem = m_.memory();
  uint16_t m = static_cast<uint16_t>(seg - 1);
  if (!IsMcb(mem, m)) return 9;
  mem.Poke16((uint32_t{m} << 4) + mcb::kOwner, mcb::kFree);
  return 0;
}

void Kernel::MemoryCall(Regs& r) {
  uint16_t largest = 0, seg = 0, err = 0;
  switch (r.ah()) {
    case 0x48:
      err = Allocate(r.bx, current_psp_, seg, largest);
      if (err) {
        r.bx = largest;
        return Fail(r, Narrow({7}, 8, err));
      }
      r.ax = seg;
      return Ok(r);
    case 0x49:
      err = Free(r.es);
      if (err) return Fail(r, Narrow({7}, 9, err));
      return Ok(r);
    case 0x4A:
      err = Resize(r.es, r.bx, current_psp_, largest);
      if (err) {
        if (err == 8) r.bx = largest;
        return Fail(r, Narrow({7, 9}, 8, err));
      }
      return Ok(r);
  }
}

// ---------------------------------------------------------------------------------------------
// Load and execute, and the end of a program.

uint16_t Kernel::BuildEnvironment(uint16_t source_env, std::string_view program_name,
                                  uint16_t owner, uint16_t& seg) {
  Memory& mem = m_.memory();
  std::vector<uint8_t> env;
  if (source_env != 0) {
    uint32_t a = uint32_t{source_env} << 4;
    for (uint32_t i = 0; i < 0x8000; ++i) {
      uint8_t c = mem.Peek(a + i);
      env.push_back(c);
      if (c == 0 && (i == 0 || mem.Peek(a + i - 1) == 0)) break;
      if (i == 0x7FFF) return 10;
    }
    if (env.size() == 1) env.push_back(0);
  } else {
    env = {0, 0};
  }
  env.push_back(1);
  env.push_back(0);
  env.insert(env.end(), program_name.begin(), program_name.end());
  env.push_back(0);
  uint16_t largest = 0;
  uint16_t err = Allocate(static_cast<uint16_t>((env.size() + 15) / 16), owner, seg, largest);
  if (err) return 8;
  mem.CopyIn(uint32_t{seg} << 4, env);
  return 0;
}

ExecResult Kernel::Exec(std::string_view name, std::span<const uint8_t> tail, uint16_t env_seg,
                        std::span<const uint8_t> fcb1, std::span<const uint8_t> fcb2) {
  Memory& mem = m_.memory();
  std::string tail_text;
  if (!tail.empty())
    for (size_t i = 1; i <= tail[0] && i < tail.size() && i < 128; ++i)
      tail_text.push_back(static_cast<char>(tail[i]));
  auto logged = [&](const std::string& result) {
    std::string t;
    for (unsigned char c : tail_text) {
      if (c < 32 || c >= 127 || c == '\\' || c == '"') {
        const char* hex = "0123456789ABCDEF";
        t += "\\x";
        t.push_back(hex[c >> 4]);
        t.push_back(hex[c & 15]);
      } else {
        t.push_back(static_cast<char>(c));
      }
    }
    m_.log().Add("load " + std::string(name) + " tail \"" + t + "\" " + result);
  };
  auto fail = [&](uint16_t code) {
    logged("error " + std::to_string(code));
    ExecResult res;
    res.error = code;
    return res;
  };

  if (!fs_) return fail(2);
  std::vector<uint8_t> bytes;
  if (uint16_t err = fs_->ReadProgramFile(name, bytes)) return fail(err);
  auto parsed = ParseProgramFile(bytes);
  if (!parsed || parsed->tag.empty()) return fail(11);
  const ProgramInfo* info = m_.programs().Find(parsed->tag);
  if (!info) return fail(11);

  // Memory: the environment first, then the program's block, as DOS 3 does.
  uint16_t parent = current_psp_;
  uint16_t source_env =
      env_seg != 0 ? env_seg : mem.Peek16((uint32_t{parent} << 4) + psp::kEnvironment);
  uint16_t env = 0;
  if (uint16_t err = BuildEnvironment(source_env, name, parent, env)) return fail(err);
  uint32_t need = uint32_t{parsed->image_paras} + 0x10;
  uint16_t largest = LargestFree();
  uint32_t request = 0;
  if (largest < 0x11 || largest < need) {
    Free(env);
    return fail(8);
  }
  if (parsed->header.max_extra == 0) {
    request = largest;
  } else {
    if (need + parsed->header.min_extra > largest) {
      Free(env);
      return fail(8);
    }
    request = std::min<uint32_t>(need + parsed->header.max_extra, largest);
  }
  uint16_t block = 0, l2 = 0;
  if (Allocate(static_cast<uint16_t>(request), parent, block, l2)) {
    Free(env);
    return fail(8);
  }
  const uint16_t child = block;
  mem.Poke16((uint32_t{env} - 1) * 16 + mcb::kOwner, child);
  mem.Poke16((uint32_t{block} - 1) * 16 + mcb::kOwner, child);

  // The PSP.
  uint32_t p = uint32_t{child} << 4;
  mem.Fill(p, psp::kSize, 0);
  mem.Poke(p + psp::kInt20, 0xCD);
  mem.Poke(p + psp::kInt20 + 1, 0x20);
  mem.Poke16(p + psp::kTopOfMemory, static_cast<uint16_t>(child + request));
  mem.Poke(p + psp::kFarCall, 0x9A);
  mem.Poke32(p + psp::kTerminate, m_.GetVector(0x22).AsDword());
  mem.Poke32(p + psp::kCtrlBreak, m_.GetVector(0x23).AsDword());
  mem.Poke32(p + psp::kCritical, m_.GetVector(0x24).AsDword());
  mem.Poke16(p + psp::kParent, parent);
  for (int h = 0; h < psp::kJftEntries; ++h) {
    uint8_t slot = mem.Peek((uint32_t{parent} << 4) + psp::kJft + h);
    if (slot < kSftEntries && sft_[slot].file && !sft_[slot].no_inherit) {
      ++sft_[slot].refs;
    } else {
      slot = psp::kFreeHandle;
    }
    mem.Poke(p + psp::kJft + h, slot);
  }
  mem.Poke16(p + psp::kEnvironment, env);
  mem.Poke16(p + psp::kJftSize, psp::kJftEntries);
  mem.Poke16(p + psp::kJftPointer, psp::kJft);
  mem.Poke16(p + psp::kJftPointer + 2, child);
  mem.Poke32(p + psp::kPrevious, 0xFFFFFFFF);
  mem.Poke(p + psp::kDosCall, 0xCD);
  mem.Poke(p + psp::kDosCall + 1, 0x21);
  mem.Poke(p + psp::kDosCall + 2, 0xCB);
  for (size_t i = 0; i < 12 && i < fcb1.size(); ++i) mem.Poke(p + psp::kFcb1 + i, fcb1[i]);
  for (size_t i = 0; i < 12 && i < fcb2.size(); ++i) mem.Poke(p + psp::kFcb2 + i, fcb2[i]);
  for (size_t i = 0; i < 128 && i < tail.size(); ++i) mem.Poke(p + psp::kTail + i, tail[i]);
  if (tail.empty()) mem.Poke(p + psp::kTail + 1, 0x0D);

  Running run{child, std::string(name), dta_, parent, {}};
  for (int v = 0; v < 256; ++v) run.vectors_before[v] = mem.Peek32(static_cast<uint32_t>(v) * 4);
  running_.push_back(run);
  current_psp_ = child;
  dta_ = {nullptr, {child, psp::kTail}};
  logged("ok");

  ProgramContext ctx{m_, 0, 0, 0, 0, 0, 0, Regs{}};
  ctx.psp = child;
  ctx.load_seg = static_cast<uint16_t>(child + 0x10);
  ctx.cs = static_cast<uint16_t>(ctx.load_seg + parsed->header.cs);
  ctx.ip = parsed->header.ip;
  ctx.ss = static_cast<uint16_t>(ctx.load_seg + parsed->header.ss);
  ctx.sp = parsed->header.sp;
  ctx.regs.ds = ctx.regs.es = child;
  ExecResult res;
  try {
    info->entry(ctx);
    // The run time's normal end: terminate through the vectors, so hooks see it.
    Regs end;
    end.ax = 0x4C00;
    m_.Int(0x21, end);
    res.code = 0;
  } catch (const ProgramTerminated& t) {
    res.code = t.code;
    res.type = t.type;
  } catch (...) {
    // The run itself is ending (the keys ran out, the user quit): the program is abandoned, but
    // DOS still takes back its memory, handles and vectors, so the machine stays usable.
    EndProcess(running_.back());
    running_.pop_back();
    m_.log().Add("end " + std::string(name) + " abandoned");
    throw;
  }
  EndProcess(running_.back());
  running_.pop_back();
  return_code_ = static_cast<uint16_t>((res.type << 8) | res.code);
  m_.log().Add("end " + std::string(name) + " code " + std::to_string(res.code) +
               (res.type ? " type " + std::to_string(res.type) : std::string()));
  return res;
}

void Kernel::EndProcess(const Running& run) {
  Memory& mem = m_.memory();
  const uint16_t child = run.psp;
  uint32_t p = uint32_t{child} << 4;
  // Handles.
  ending_process_ = true;
  for (int h = 0; h < psp::kJftEntries; ++h) {
    if (mem.Peek(p + psp::kJft + h) == psp::kFreeHandle) continue;
    uint16_t saved = current_psp_;
    current_psp_ = child;
    CloseHandle(static_cast<uint16_t>(h));
    current_psp_ = saved;
  }
  ending_process_ = false;
  // Vectors 22h-24h from the PSP, then any vector still pointing into the program's handlers.
  m_.SetVector(0x22, FarPtr::FromDword(mem.Peek32(p + psp::kTerminate)));
  m_.SetVector(0x23, FarPtr::FromDword(mem.Peek32(p + psp::kCtrlBreak)));
  m_.SetVector(0x24, FarPtr::FromDword(mem.Peek32(p + psp::kCritical)));
  for (int v = 0; v < 256; ++v) {
    FarPtr now = m_.GetVector(static_cast<uint8_t>(v));
    auto owner = m_.HandlerOwner(now);
    if (owner && *owner == child) {
      m_.SetVector(static_cast<uint8_t>(v), FarPtr::FromDword(run.vectors_before[v]));
      const char* hex = "0123456789ABCDEF";
      std::string vec{hex[v >> 4], hex[v & 15]};
      m_.log().Add("vector " + vec + "h left pointing into " + run.name + "; restored");
    }
  }
  m_.DropHandlersOf(child);
  // Memory.
  for (const Block& b : Blocks())
    if (b.owner == child) Free(static_cast<uint16_t>(b.mcb + 1));
  current_psp_ = run.parent_psp;
  dta_ = run.parent_dta;
}

void Kernel::Terminate(uint8_t code, uint8_t type) {
  if (running_.empty()) return;  // nothing runs: the shell itself does not end
  throw ProgramTerminated{code, type};
}

void Kernel::ExecCall(Regs& r) {
  if (r.al() != 0x00) return Fail(r, 1);
  std::string name = ReadAsciiz(Addr::Ds(r, r.dx));
  auto block = Bytes(Addr::Es(r, r.bx), 14);
  auto word = [&](size_t at) { return static_cast<uint16_t>(block[at] | (block[at + 1] << 8)); };
  uint16_t env = word(0);
  FarPtr tail_ptr{word(4), word(2)};
  FarPtr f1{word(8), word(6)}, f2{word(12), word(10)};
  Memory& mem = m_.memory();
  std::vector<uint8_t> tail(128), fcb1(16), fcb2(16);
  mem.CopyOut(tail_ptr.Linear(), tail);
  mem.CopyOut(f1.Linear(), fcb1);
  mem.CopyOut(f2.Linear(), fcb2);
  ExecResult res = Exec(name, tail, env, fcb1, fcb2);
  if (res.error) return Fail(r, Narrow({3, 1, 2, 4, 11, 10, 8}, 5, res.error));
  Ok(r);
}

ExecResult Kernel::RunCommand(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {2, 0, 0};
  line = line.substr(start);
  size_t end = line.find_first_of(" \t/");
  std::string name(line.substr(0, end));
  std::string rest(end == std::string_view::npos ? std::string_view{} : line.substr(end));
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  std::vector<uint8_t> tail;
  tail.push_back(static_cast<uint8_t>(std::min<size_t>(rest.size(), 126)));
  for (size_t i = 0; i < rest.size() && i < 126; ++i) tail.push_back(static_cast<uint8_t>(rest[i]));
  tail.push_back(0x0D);
  std::vector<uint8_t> fcb(16, 0);
  std::fill(fcb.begin() + 1, fcb.begin() + 12, ' ');
  size_t last = name.find_last_of("\\:");
  bool has_ext = name.find('.', last == std::string::npos ? 0 : last) != std::string::npos;
  if (has_ext) return Exec(name, tail, 0, fcb, fcb);
  std::vector<uint8_t> probe;
  for (const char* ext : {".COM", ".EXE"}) {
    std::string candidate = name + ext;
    if (fs_ && fs_->ReadProgramFile(candidate, probe) == 0)
      return Exec(candidate, tail, 0, fcb, fcb);
  }
  return {2, 0, 0};
}

// ---------------------------------------------------------------------------------------------
// INT 21h.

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
      return HandleCall(r);
    case 0x48:
    case 0x49:
    case 0x4A:
      return MemoryCall(r);
    case 0x4B:
      return ExecCall(r);
    case 0x4C:
      return Terminate(r.al(), 0);
    case 0x4D:
      r.ax = return_code_;
      return_code_ = 0;
      r.set_carry(false);
      return;
    case 0x50:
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
  if (fs_ && fs_->Dispatch(r)) return;
  r.set_al(0);  // DOS answers an unknown function with AL = 0
}

}  // namespace pc
