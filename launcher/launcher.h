#pragma once

// INSTALL, the launcher: checks DOS, gives back the memory it does not occupy, runs QVCOPY.EXE
// and, when QVCOPY's return code asks for it, BMOAT.EXE.

#include <cstdint>
#include <optional>

#include "launcher/data_segment.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/programs.h"

namespace launcher {

// The launcher is a small-model program: one block behind its PSP holding the code, the data
// and a stack of half a kilobyte that lies directly above the data, in the data segment
// (SS = DS). It keeps exactly kKeepParas paragraphs, from its PSP to the top of its stack.
inline constexpr uint16_t kPspParas = 0x10;
inline constexpr uint16_t kKeepParas = 283;
inline constexpr uint16_t kStackBytes = 0x200;
inline constexpr uint16_t kDataParas = (kDataImage.size + 15) / 16;
inline constexpr uint16_t kStackTop = kDataParas * 16 + kStackBytes;  // SP at start, DS-relative
inline constexpr uint16_t kCodeParas = kKeepParas - kPspParas - kDataParas - kStackBytes / 16;
// Two words at the end of the code segment, where they survive whatever happens to the data
// segment and to the registers while a child runs: the launcher's DS and a copy of its SS:SP.
inline constexpr uint16_t kSavedDs = kCodeParas * 16 - 2;
inline constexpr uint16_t kStackCopyInCode = kCodeParas * 16 - 6;

static_assert(kDataImage.size <= kDataCapacity);
static_assert(kCodeParas >= 0x20, "room for the 8086 stub of the program file and the saved words");
static_assert(kCodeParas + kDataParas + kStackBytes / 16 + kPspParas == kKeepParas);

// The registers that the launcher's code depends on.
struct Cpu {
  uint16_t cs = 0, ds = 0, ss = 0, sp = 0;
};

// The launcher's state for one run: created at load, gone when the launcher ends. The data it
// hands to DOS (names, tails, messages, ErrorTextTable, the parameter block) lives in PC memory
// at cpu.ds; what it only keeps for itself lives here.
struct Launcher {
  explicit Launcher(pc::ProgramContext& ctx);

  pc::Machine& machine;
  uint16_t psp = 0;
  Cpu cpu;
  uint16_t last_dos_error = 0xFFFF;
  pc::FarPtr saved_dta;
  uint8_t saved_ctrl_break = 0;

  pc::FarPtr Data(uint16_t offset) const { return {cpu.ds, offset}; }
};

// (DS - PSP) + (stack top + 15) / 16; when adding 15 overflows, a whole segment (1000h) stands
// in for the second term.
uint16_t ParagraphsToKeep(uint16_t ds, uint16_t psp, uint16_t stack_top);

// Gives back to DOS everything above the launcher's stack (4Ah). On failure stores the error in
// last_dos_error and sets the block back to the size its MCB gave before.
bool ShrinkMemory(Launcher& l);

struct LaunchResult {
  bool loaded = false;
  uint8_t return_code = 0;  // the child's code (4Dh AL) when loaded
  uint16_t error = 0;       // the DOS error of 4B00h when not
};

// Runs a program (NUL-terminated name) with a NUL-terminated tail text and waits for it. The
// name is looked up as DOS does: a bare name in the current directory of the current drive.
LaunchResult LaunchChild(Launcher& l, pc::FarPtr name, pc::FarPtr tail);

// The decision on QVCOPY's return code: the Bootmoat switch with its drive letter put into the
// template in place, or nothing when the code asks for no further program.
std::optional<uint16_t> ChooseBmoatSwitch(Launcher& l, uint8_t code);

// The offset of the text for a DOS error number in ErrorTextTable, or kNone.
uint16_t FindErrorText(const Launcher& l, uint16_t error);

// Writes the error report for last_dos_error to standard output.
void ReportLoadError(Launcher& l);

// Writes a NUL-terminated text of the data segment to handle 1.
void WriteMessage(Launcher& l, uint16_t offset);

// The program: ends through 4Ch with return code 0 on every path.
void RunInstall(pc::ProgramContext& ctx);

// INSTALL.EXE for the program registry.
pc::ProgramInfo InstallProgram();

}  // namespace launcher
