#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_error.h"
#include "pc/kernel/critical_error.h"
#include "pc/kernel/devices.h"
#include "pc/kernel/drive_layer.h"
#include "pc/kernel/file_table.h"
#include "pc/kernel/memory_arena.h"
#include "pc/kernel/open_file.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/psp.h"
#include "pc/regs.h"

namespace pc {

// Thrown by DOS to end the running program from any depth (4Ch, INT 20h, 00h, a critical-error
// abort). Caught only by the load-and-execute that started the program; not derived from
// std::exception, so no program code catches it.
struct ProgramTerminated {
  uint8_t code = 0;
  uint8_t type = 0;  // 0 normal, 1 Ctrl-Break, 2 critical-error abort, 3 resident
};

// Where a pointer argument points: host memory or the PC's memory.
struct Addr {
  uint8_t* host = nullptr;
  FarPtr far;
  static Addr Ds(const Regs& r, uint16_t off) {
    return {r.ds_host ? r.ds_host + off : nullptr, {r.ds, off}};
  }
  static Addr Es(const Regs& r, uint16_t off) {
    return {r.es_host ? r.es_host + off : nullptr, {r.es, off}};
  }
};

struct ExecResult {
  uint16_t error = 0;  // DOS error of the load; 0 when the program ran
  uint8_t code = 0;
  uint8_t type = 0;
};

// The DOS kernel: INT 21h and INT 20h in registers and the console (kernel.cpp), processes and
// load-and-execute (process.cpp), the memory arena (MemoryArena), handles and the system file
// table (FileTable), the extended error and INT 24h (critical_error.cpp). Drive and file
// functions go to the DriveLayer.
class Kernel : public BootedSystem {
 public:
  static constexpr uint16_t kDosSeg = 0x0070;
  static constexpr uint16_t kFirstMcb = 0x0C00;
  static constexpr int kSftEntries = FileTable::kEntries;

  explicit Kernel(Machine& m);
  ~Kernel() override;

  // Points the DOS vectors (20h to 24h) at the kernel and sets up the memory arena, the shell's
  // PSP and the standard handles.
  void Boot();
  void SetDriveLayer(std::unique_ptr<DriveLayer> layer) { drive_layer_ = std::move(layer); }
  DriveLayer* drive_layer() { return drive_layer_.get(); }

  void Int21(Regs& r);
  void Int20(Regs& r);
  void Int24Default(Regs& r) { DefaultCriticalHandler(r); }

  // Runs one command line as the shell does: the program is looked up by its name (the
  // extension .COM or .EXE added when it has none) and started with the rest of the line as its
  // tail.
  ExecResult RunCommand(std::string_view line);
  // Load and execute, as 4B00h: program name, the command tail (count byte, text, CR) and the
  // two FCBs (16 bytes each); environment segment 0 copies the parent's.
  ExecResult Exec(std::string_view name, std::span<const uint8_t> tail, uint16_t env_seg,
                  std::span<const uint8_t> fcb1, std::span<const uint8_t> fcb2);

  // Processes.
  uint16_t current_psp() const { return current_psp_; }
  uint16_t root_psp() const { return root_psp_; }
  Addr dta() const { return dta_; }
  void SetDta(Addr a) { dta_ = a; }
  int depth() const { return static_cast<int>(running_.size()); }

  // Handles of the current process.
  // Returns the new handle, or -1 when the process or the system has no free one (DOS error 4).
  int AllocateHandle(std::shared_ptr<OpenFile> file, bool no_inherit = false) {
    return files_.Allocate(current_psp_, std::move(file), no_inherit);
  }
  // Whether AllocateHandle would succeed: open and create check this before touching the disk.
  bool HandleAvailable() const { return files_.Available(current_psp_); }
  std::shared_ptr<OpenFile> FileForHandle(uint16_t handle) const {
    return files_.FileFor(current_psp_, handle);
  }
  int open_entries() const { return files_.open_entries(); }

  // Errors.
  void SetExtendedError(uint16_t code, uint8_t error_class, uint8_t action, uint8_t locus) {
    ext_error_ = {code, error_class, action, locus};
  }
  void SetExtendedError(uint16_t code) { ext_error_ = ExtendedErrorFor(code); }
  const ExtendedError& extended_error() const { return ext_error_; }
  // Raises INT 24h through the vector table and returns what DOS does: ignore, retry or fail.
  // An abort ends the running program (and does not return).
  CriticalAnswer RaiseCriticalError(const CriticalError& e);

  // The memory control blocks.
  uint16_t LargestFree() const { return arena_.LargestFree(); }
  using Block = MemoryArena::Block;
  std::vector<Block> Blocks() const { return arena_.Blocks(); }

  // Bytes a pointer argument addresses.
  std::span<uint8_t> Bytes(Addr a, size_t n);
  std::string ReadAsciiz(Addr a, size_t max = 128);

  // Everything written to the console device, unchanged.
  const std::string& transcript() const { return transcript_; }
  // What a console device of this kernel works with.
  ConsoleContext console_context();

  uint8_t dos_major() const;
  uint8_t dos_minor() const;

  // The one exit of the INT 21h calls that report through carry, the kernel's and the drive
  // layer's: carry clear, or carry set with the function's narrowed error in AX and the true one
  // for 59h.
  void Finish(Regs& r, DosStatus status);

 private:
  struct Running {
    uint16_t psp;
    std::string name;
    Addr parent_dta;
    uint16_t parent_psp;
    std::array<uint32_t, 256> vectors_before;
  };

  DosStatus HandleCall(Regs& r);
  DosStatus MemoryCall(Regs& r);
  DosStatus ExecCall(Regs& r);
  void Terminate(uint8_t code, uint8_t type);
  void DefaultCriticalHandler(Regs& r);
  void WriteConsole(std::string_view s);
  uint8_t ReadConsoleKey(bool echo);
  void EndProcess(const Running& p);
  DosResult<uint16_t> BuildEnvironment(uint16_t source_env, std::string_view program_name,
                                       uint16_t owner);

  Machine& m_;
  std::unique_ptr<DriveLayer> drive_layer_;
  MemoryArena arena_;
  FileTable files_;
  uint16_t root_psp_ = 0;
  uint16_t current_psp_ = 0;
  Addr dta_;
  bool ctrl_break_ = false;
  uint16_t return_code_ = 0;  // type << 8 | code, cleared by the first 4Dh
  ExtendedError ext_error_;
  int critical_depth_ = 0;
  // True while DOS closes the files of a program that ends: an Abort then becomes a Fail.
  bool ending_process_ = false;
  std::vector<Running> running_;
  std::string transcript_;
};

// Boots DOS on a machine: the kernel, owned by the machine from then on.
Kernel& BootDos(Machine& m);

// The kernel booted on a machine by BootDos.
Kernel& KernelOf(Machine& m);

}  // namespace pc
