#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dosfs/dos_file_system.h"
#include "pc/drives/drive.h"
#include "pc/kernel/drive_layer.h"

namespace pc {

class Kernel;
class Machine;

// The INT 21h drive and file functions in registers: 0Eh, 19h, 36h, 39h, 3Ah, 3Bh, 3Ch, 3Dh,
// 41h, 43h, 47h, 4Eh, 4Fh and 56h, each decoding its registers, calling DosFileSystem and
// leaving through the kernel's one exit (Kernel::Finish), which sets carry, the function's
// narrowed error in AX and the true error for 59h. Files opened here go into the kernel's file
// table, where the kernel's handle calls (3Eh, 3Fh, 40h, 42h, 57h) reach them.
class DosFileCalls : public DriveLayer, private CriticalErrorRaiser {
 public:
  DosFileCalls(Machine& machine, DriveTable drives);

  // Makes the drive layer for these drives the machine's file system, with `current` (0 = A)
  // as the current drive. The kernel owns it; the pointer stays valid as long as the machine.
  static DosFileCalls* Install(Machine& machine, DriveTable drives, uint8_t current);

  DriveTable& drives() { return drives_; }
  DosFileSystem& file_system() { return fs_; }

  // Media changes of floppy drives while programs run, logged as events. Empty string on
  // success, else why not.
  std::string InsertMedium(char letter, const std::filesystem::path& folder, bool write_protected);
  std::string EjectMedium(char letter);

  bool Dispatch(Regs& r) override;
  uint16_t ReadProgramFile(std::string_view name, std::vector<uint8_t>& bytes) override;
  char CurrentDrive() const override;
  std::string CurrentDirectory(char drive) const override;

 private:
  CriticalAnswer Raise(const CriticalError& error) override;
  void OpenHandle(Regs& r, DosResult<OpenTarget> opened, bool no_inherit);
  std::string PathAt(const Regs& r, bool es_di);

  Machine& machine_;
  Kernel& kernel_;
  DriveTable drives_;
  DosFileSystem fs_;
};

}  // namespace pc
