#include "pc/kernel/process.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pc/hex.h"
#include "pc/kernel/kernel.h"
#include "pc/machine.h"
#include "pc/programs.h"

// The kernel's processes: load and execute, the environment and PSP of a new program, and the
// end of a program.

namespace pc {

void WritePsp(Memory& mem, const NewPsp& n) {
  const uint32_t p = uint32_t{n.seg} << 4;
  mem.Fill(p, psp::kSize, 0);
  mem.Poke(p + psp::kInt20, 0xCD);
  mem.Poke(p + psp::kInt20 + 1, 0x20);
  mem.Poke16(p + psp::kTopOfMemory, n.top);
  if (n.loaded) {
    mem.Poke(p + psp::kFarCall, 0x9A);
    mem.Poke32(p + psp::kTerminate, n.terminate);
    mem.Poke32(p + psp::kCtrlBreak, n.ctrl_break);
    mem.Poke32(p + psp::kCritical, n.critical);
    mem.Poke32(p + psp::kPrevious, 0xFFFFFFFF);
  }
  mem.Poke16(p + psp::kParent, n.parent);
  for (int h = 0; h < psp::kJftEntries; ++h)
    mem.Poke(p + psp::kJft + h, n.jft[static_cast<size_t>(h)]);
  mem.Poke16(p + psp::kEnvironment, n.environment);
  mem.Poke16(p + psp::kJftSize, psp::kJftEntries);
  mem.Poke16(p + psp::kJftPointer, psp::kJft);
  mem.Poke16(p + psp::kJftPointer + 2, n.seg);
  mem.Poke(p + psp::kDosCall, 0xCD);
  mem.Poke(p + psp::kDosCall + 1, 0x21);
  mem.Poke(p + psp::kDosCall + 2, 0xCB);
  for (size_t i = 0; i < 12 && i < n.fcb1.size(); ++i) mem.Poke(p + psp::kFcb1 + i, n.fcb1[i]);
  for (size_t i = 0; i < 12 && i < n.fcb2.size(); ++i) mem.Poke(p + psp::kFcb2 + i, n.fcb2[i]);
  for (size_t i = 0; i < 128 && i < n.tail.size(); ++i) mem.Poke(p + psp::kTail + i, n.tail[i]);
  if (n.tail.empty()) mem.Poke(p + psp::kTail + 1, 0x0D);
}

DosResult<uint16_t> Kernel::BuildEnvironment(uint16_t source_env, std::string_view program_name,
                                             uint16_t owner) {
  Memory& mem = m_.memory();
  std::vector<uint8_t> env;
  if (source_env != 0) {
    uint32_t a = uint32_t{source_env} << 4;
    for (uint32_t i = 0; i < 0x8000; ++i) {
      uint8_t c = mem.Peek(a + i);
      env.push_back(c);
      if (c == 0 && (i == 0 || mem.Peek(a + i - 1) == 0)) break;
      if (i == 0x7FFF) return {DosStatus::Error(dos_error::kBadEnvironment)};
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
  DosResult<uint16_t> block =
      arena_.Allocate(static_cast<uint16_t>((env.size() + 15) / 16), owner, largest);
  if (!block.ok()) return {DosStatus::Error(dos_error::kNotEnoughMemory)};
  mem.CopyIn(uint32_t{block.value} << 4, env);
  return block;
}

ExecResult Kernel::Exec(std::string_view name, std::span<const uint8_t> tail, uint16_t env_seg,
                        std::span<const uint8_t> fcb1, std::span<const uint8_t> fcb2) {
  Memory& mem = m_.memory();
  std::string tail_text;
  if (!tail.empty())
    for (size_t i = 1; i <= tail[0] && i < tail.size() && i < 128; ++i)
      tail_text.push_back(static_cast<char>(tail[i]));
  auto logged = [&](uint16_t error) {
    m_.log().Add(ProgramLoaded{std::string(name), tail_text, error});
  };
  auto fail = [&](uint16_t code) {
    logged(code);
    ExecResult res;
    res.error = code;
    return res;
  };

  if (!drive_layer_) return fail(dos_error::kFileNotFound);
  std::vector<uint8_t> bytes;
  if (uint16_t err = drive_layer_->ReadProgramFile(name, bytes)) return fail(err);
  auto parsed = ParseProgramFile(bytes);
  if (!parsed || parsed->tag.empty()) return fail(dos_error::kBadFormat);
  const ProgramInfo* info = m_.programs().Find(parsed->tag);
  if (!info) return fail(dos_error::kBadFormat);

  // Memory: the environment first, then the program's block, as DOS 3 does.
  uint16_t parent = current_psp_;
  uint16_t source_env =
      env_seg != 0 ? env_seg : mem.Peek16((uint32_t{parent} << 4) + psp::kEnvironment);
  DosResult<uint16_t> environment = BuildEnvironment(source_env, name, parent);
  if (!environment.ok()) return fail(environment.status.code);
  const uint16_t env = environment.value;
  uint32_t need = uint32_t{parsed->image_paras} + 0x10;
  uint16_t largest = LargestFree();
  uint32_t request = 0;
  if (largest < 0x11 || largest < need) {
    arena_.Free(env);
    return fail(dos_error::kNotEnoughMemory);
  }
  if (parsed->header.max_extra == 0) {
    request = largest;
  } else {
    if (need + parsed->header.min_extra > largest) {
      arena_.Free(env);
      return fail(dos_error::kNotEnoughMemory);
    }
    request = std::min<uint32_t>(need + parsed->header.max_extra, largest);
  }
  uint16_t unused = 0;
  DosResult<uint16_t> block = arena_.Allocate(static_cast<uint16_t>(request), parent, unused);
  if (!block.ok()) {
    arena_.Free(env);
    return fail(dos_error::kNotEnoughMemory);
  }
  const uint16_t child = block.value;
  arena_.SetOwner(env, child);
  arena_.SetOwner(child, child);

  NewPsp made;
  made.seg = child;
  made.top = static_cast<uint16_t>(child + request);
  made.parent = parent;
  made.environment = env;
  made.jft = files_.Inherit(parent);
  made.tail = tail;
  made.fcb1 = fcb1;
  made.fcb2 = fcb2;
  made.terminate = m_.GetVector(0x22).AsDword();
  made.ctrl_break = m_.GetVector(0x23).AsDword();
  made.critical = m_.GetVector(0x24).AsDword();
  WritePsp(mem, made);

  Running run{child, std::string(name), dta_, parent, {}};
  for (int v = 0; v < 256; ++v) run.vectors_before[v] = mem.Peek32(static_cast<uint32_t>(v) * 4);
  running_.push_back(run);
  current_psp_ = child;
  dta_ = {nullptr, {child, psp::kTail}};
  logged(0);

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
    m_.log().Add(ProgramEnded{std::string(name), true, 0, 0});
    throw;
  }
  EndProcess(running_.back());
  running_.pop_back();
  return_code_ = static_cast<uint16_t>((res.type << 8) | res.code);
  m_.log().Add(ProgramEnded{std::string(name), false, res.code, res.type});
  return res;
}

void Kernel::EndProcess(const Running& run) {
  Memory& mem = m_.memory();
  const uint16_t child = run.psp;
  uint32_t p = uint32_t{child} << 4;
  ending_process_ = true;
  files_.CloseAll(child);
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
      m_.log().Add(VectorRestored{static_cast<uint8_t>(v), run.name});
    }
  }
  m_.DropHandlersOf(child);
  arena_.FreeOwnedBy(child);
  current_psp_ = run.parent_psp;
  dta_ = run.parent_dta;
}

void Kernel::Terminate(uint8_t code, uint8_t type) {
  if (running_.empty()) return;  // nothing runs: the shell itself does not end
  throw ProgramTerminated{code, type};
}

DosStatus Kernel::ExecCall(Regs& r) {
  if (r.al() != 0x00) return DosStatus::Error(dos_error::kInvalidFunction);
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
  // 59h gets the code that AX gets.
  if (res.error) return DosStatus::Error(NarrowForFunction(r.ah(), res.error));
  return DosStatus::Ok();
}

ExecResult Kernel::RunCommand(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {dos_error::kFileNotFound, 0, 0};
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
    if (drive_layer_ && drive_layer_->ReadProgramFile(candidate, probe) == 0)
      return Exec(candidate, tail, 0, fcb, fcb);
  }
  return {dos_error::kFileNotFound, 0, 0};
}

}  // namespace pc
