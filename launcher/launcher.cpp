#include "launcher/launcher.h"

#include "pc/dos_call.h"
#include "pc/psp.h"
#include "pc/regs.h"

namespace launcher {

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kHandOffFirst = 129;
constexpr uint8_t kRemoveBit = 0x40;
// A damaged chain (a child may write anywhere) must not keep the launcher walking for ever.
constexpr int kMaxRanges = 16;

void EndLauncher(Launcher& l) {
  pc::Regs r;
  r.ax = 0x4C00;
  pc::DosCall(l.machine, r);
}

// 30h. DOS 1 has no version call and leaves AL = 0, which reads as 1.0.
bool DosIsTooOld(Launcher& l) {
  pc::Regs r;
  r.ax = 0x3000;
  uint8_t major = pc::DosCall(l.machine, r).al();
  if (major == 0) major = 1;
  return major < 3;
}

void RunLauncher(Launcher& l) {
  const DataOffsets& at = kDataImage.at;
  if (DosIsTooOld(l)) return WriteMessage(l, at.too_old);
  WriteMessage(l, at.loading);
  if (!ShrinkMemory(l)) return WriteMessage(l, at.bad_shrink);

  LaunchResult qvcopy = LaunchChild(l, l.Data(at.qvcopy_name), l.Data(at.launcher_switch));
  if (!qvcopy.loaded) return ReportLoadError(l);
  std::optional<uint16_t> bmoat_switch = ChooseBmoatSwitch(l, qvcopy.return_code);
  if (!bmoat_switch) return;

  LaunchResult bmoat = LaunchChild(l, l.Data(at.bmoat_name), l.Data(*bmoat_switch));
  if (!bmoat.loaded) return ReportLoadError(l);
}

}  // namespace

Launcher::Launcher(pc::ProgramContext& ctx) : machine(ctx.machine), psp(ctx.regs.es) {
  cpu.cs = ctx.cs;
  cpu.ds = static_cast<uint16_t>(ctx.load_seg + kCodeParas);
  cpu.ss = cpu.ds;
  cpu.sp = kStackTop;
  // The program file holds only the loader stub; the initialised data goes where DOS would
  // have loaded it.
  pc::Memory& mem = machine.memory();
  for (uint16_t i = 0; i < kDataImage.size; ++i) mem.Write8(Data(i), kDataImage.bytes[i]);
  mem.Write16(pc::FarPtr{cpu.cs, kSavedDs}, cpu.ds);
}

uint16_t ParagraphsToKeep(uint16_t ds, uint16_t psp, uint16_t stack_top) {
  uint16_t below_data = static_cast<uint16_t>(ds - psp);
  uint16_t stack_paras =
      stack_top > 0xFFFF - 15 ? 0x1000 : static_cast<uint16_t>((stack_top + 15) / 16);
  return static_cast<uint16_t>(below_data + stack_paras);
}

bool ShrinkMemory(Launcher& l) {
  uint16_t keep = ParagraphsToKeep(l.cpu.ds, l.psp, kStackTop);
  uint16_t mcb = static_cast<uint16_t>(l.psp - 1);
  uint16_t size_before = l.machine.memory().Read16(pc::FarPtr{mcb, pc::mcb::kSize});
  pc::Regs r;
  r.ax = 0x4A00;
  r.bx = keep;
  r.es = l.psp;
  r = pc::DosCall(l.machine, r);
  if (!r.carry()) return true;
  l.last_dos_error = r.ax;
  // A failed 4Ah has already merged the free blocks that follow into the launcher's block.
  r = pc::Regs{};
  r.ax = 0x4A00;
  r.bx = size_before;
  r.es = l.psp;
  pc::DosCall(l.machine, r);
  return false;
}

LaunchResult LaunchChild(Launcher& l, pc::FarPtr name, pc::FarPtr tail) {
  pc::Memory& mem = l.machine.memory();
  const DataOffsets& at = kDataImage.at;

  // The tail as the child's PSP:80h is to hold it. DOS copies 128 bytes from the tail address,
  // so 126 characters are the most that keep their CR.
  uint16_t count = 0;
  while (count < kMaxTailChars) {
    uint8_t c = mem.Read8(pc::FarPtr{tail.seg, static_cast<uint16_t>(tail.off + count)});
    if (c == 0) break;
    mem.Write8(l.Data(static_cast<uint16_t>(at.tail_buffer + 1 + count)), c);
    ++count;
  }
  mem.Write8(l.Data(at.tail_buffer), static_cast<uint8_t>(count));
  mem.Write8(l.Data(static_cast<uint16_t>(at.tail_buffer + 1 + count)), kCarriageReturn);

  // Environment 0: the child gets a copy of the launcher's. The FCBs are the launcher's own.
  const uint16_t block = at.exec_block;
  mem.Write16(l.Data(block + kExecEnvironment), 0);
  mem.Write16(l.Data(block + kExecTail), at.tail_buffer);
  mem.Write16(l.Data(block + kExecTail + 2), l.cpu.ds);
  mem.Write16(l.Data(block + kExecFcb1), pc::psp::kFcb1);
  mem.Write16(l.Data(block + kExecFcb1 + 2), l.psp);
  mem.Write16(l.Data(block + kExecFcb2), pc::psp::kFcb2);
  mem.Write16(l.Data(block + kExecFcb2 + 2), l.psp);

  pc::Regs r;
  r.ax = 0x2F00;
  r = pc::DosCall(l.machine, r);
  l.saved_dta = {r.es, r.bx};
  r = pc::Regs{};
  r.ax = 0x3300;
  l.saved_ctrl_break = pc::DosCall(l.machine, r).dl();

  // DOS 2 returns from 4B00h with every register destroyed, SS:SP and DS included. Two copies
  // of SS:SP, one of them checked by a sum, and DS kept in the code segment get them back.
  mem.Write16(l.Data(at.stack_copy), l.cpu.sp);
  mem.Write16(l.Data(at.stack_copy + 2), l.cpu.ss);
  mem.Write16(l.Data(at.stack_sum), static_cast<uint16_t>(l.cpu.ss + l.cpu.sp));
  mem.Write16(pc::FarPtr{l.cpu.cs, kStackCopyInCode}, l.cpu.sp);
  mem.Write16(pc::FarPtr{l.cpu.cs, kStackCopyInCode + 2}, l.cpu.ss);
  mem.Write16(pc::FarPtr{l.cpu.cs, kSavedDs}, l.cpu.ds);

  pc::Regs exec;
  exec.ax = 0x4B00;
  exec.ds = name.seg;
  exec.dx = name.off;
  exec.es = l.cpu.ds;
  exec.bx = block;
  exec = pc::DosCall(l.machine, exec);
  const bool failed = exec.carry();
  const uint16_t error = exec.ax;
  l.cpu.ds = l.cpu.ss = l.cpu.sp = 0;  // not trusted after the call

  l.cpu.ds = mem.Read16(pc::FarPtr{l.cpu.cs, kSavedDs});
  uint16_t sp = mem.Read16(l.Data(at.stack_copy));
  uint16_t ss = mem.Read16(l.Data(at.stack_copy + 2));
  if (static_cast<uint16_t>(ss + sp) != mem.Read16(l.Data(at.stack_sum))) {
    sp = mem.Read16(pc::FarPtr{l.cpu.cs, kStackCopyInCode});
    ss = mem.Read16(pc::FarPtr{l.cpu.cs, kStackCopyInCode + 2});
  }
  l.cpu.ss = ss;
  l.cpu.sp = sp;

  r = pc::Regs{};
  r.ax = 0x3301;
  r.set_dl(l.saved_ctrl_break);
  pc::DosCall(l.machine, r);
  r = pc::Regs{};
  r.ax = 0x1A00;
  r.ds = l.saved_dta.seg;
  r.dx = l.saved_dta.off;
  pc::DosCall(l.machine, r);

  LaunchResult result;
  if (failed) {
    l.last_dos_error = error;
    result.error = error;
    return result;
  }
  r = pc::Regs{};
  r.ax = 0x4D00;
  result.loaded = true;
  result.return_code = pc::DosCall(l.machine, r).al();
  return result;
}

std::optional<uint16_t> ChooseBmoatSwitch(Launcher& l, uint8_t code) {
  // 2 is QVCOPY's ordinary end. Codes below 129 come only from a QVCOPY that stopped before it
  // set any code: none of them is a request to touch a disk's protection. Every code from 129 up
  // is taken apart by the same two rules, whatever character they give.
  if (code < kHandOffFirst) return std::nullopt;
  const uint8_t letter = static_cast<uint8_t>(64 + code % 64);
  const DataOffsets& at = kDataImage.at;
  uint16_t bmoat_switch = (code & kRemoveBit) ? at.remove_switch : at.install_switch;
  l.machine.memory().Write8(l.Data(static_cast<uint16_t>(bmoat_switch + kSwitchLetter)), letter);
  return bmoat_switch;
}

uint16_t FindErrorText(const Launcher& l, uint16_t error) {
  const pc::Memory& mem = l.machine.memory();
  uint16_t range = kDataImage.at.error_text_table;
  for (int hops = 0; range != kNone && hops < kMaxRanges; ++hops) {
    uint16_t first = mem.Read16(l.Data(range + kRangeFirst));
    uint16_t count = mem.Read16(l.Data(range + kRangeCount));
    if (error >= first && uint32_t{error} - first < count)
      return mem.Read16(l.Data(static_cast<uint16_t>(range + kRangeTexts + (error - first) * 2)));
    range = mem.Read16(l.Data(range + kRangeLink));
  }
  return kNone;
}

void ReportLoadError(Launcher& l) {
  const DataOffsets& at = kDataImage.at;
  WriteMessage(l, at.error_prefix);
  uint16_t text = FindErrorText(l, l.last_dos_error);
  WriteMessage(l, text == kNone ? at.error_prefix : text);
  WriteMessage(l, at.error_suffix);
}

void WriteMessage(Launcher& l, uint16_t offset) {
  uint16_t length = 0;
  while (l.machine.memory().Read8(l.Data(static_cast<uint16_t>(offset + length))) != 0) ++length;
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = length;
  r.ds = l.cpu.ds;
  r.dx = offset;
  pc::DosCall(l.machine, r);
}

void RunInstall(pc::ProgramContext& ctx) {
  Launcher l(ctx);
  RunLauncher(l);
  EndLauncher(l);
}

pc::ProgramInfo InstallProgram() {
  pc::ProgramLayout layout;
  layout.image_bytes = (kCodeParas + kDataParas) * 16;
  layout.min_extra_paras = kStackBytes / 16;
  layout.max_extra_paras = 0xFFFF;
  layout.ss = kCodeParas;
  layout.sp = kStackTop;
  return {"INSTALL", RunInstall, layout};
}

}  // namespace launcher
